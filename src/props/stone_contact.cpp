/*
 * Tests an object, its ancestors or its root for being a stone; the two wider searches both rest
 * on stoneOn, so null and dead objects never count.
 */
#include "props/stone_contact.h"

#include "sling/the_stone.h"

namespace pb {

namespace {
bool isStone(const GameObject* o) { return o->getComponent<TheStone>() != nullptr || o->layer() == kStoneLayer; }
}  // namespace

GameObject* stoneOn(GameObject* object) {
    if (!object || !object->alive()) return nullptr;
    return isStone(object) ? object : nullptr;
}

GameObject* stoneInParents(GameObject* object) {
    // Begins with the object itself, so that one wins over its ancestors.
    for (GameObject* o = object; o; o = o->transform().parent())
        if (GameObject* s = stoneOn(o)) return s;
    return nullptr;
}

GameObject* stoneAtRoot(GameObject* object) { return object ? stoneOn(&object->transform().root()) : nullptr; }

}  // namespace pb
