#include "props/stone_contact.h"

namespace pb {

GameObject* stoneOn(GameObject* object) {
    if (!object || !object->alive()) return nullptr;
    return object->layer() == kStoneLayer ? object : nullptr;
}

GameObject* stoneInParents(GameObject* object) {
    for (GameObject* o = object; o; o = o->transform().parent())
        if (GameObject* s = stoneOn(o)) return s;
    return nullptr;
}

GameObject* stoneAtRoot(GameObject* object) { return object ? stoneOn(&object->transform().root()) : nullptr; }

}  // namespace pb
