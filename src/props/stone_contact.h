// How props recognise a stone: by its TheStone component or the stones' physics layer, on
// the object itself, on one of its ancestors or on its root, as each prop's rule asks.
#pragma once

#include "platform/component.h"

namespace pb {

// The physics layer every stone flies on.
inline constexpr int kStoneLayer = 10;

// The object itself when it is a stone, else null.
GameObject* stoneOn(GameObject* object);
// The object or its nearest ancestor that is a stone, else null.
GameObject* stoneInParents(GameObject* object);
// The object's root when it is a stone, else null.
GameObject* stoneAtRoot(GameObject* object);

}  // namespace pb
