// How props recognise a stone: by its TheStone component or the stones' physics layer, on
// the object itself, on one of its ancestors or on its root, as each prop's rule asks.
#pragma once

#include "platform/component.h"
#include "sling/the_stone.h"  // kStoneLayer

namespace pb {

// The object itself when it is a stone, else null.
GameObject* stoneOn(GameObject* object);
// The object or its nearest ancestor that is a stone, else null.
GameObject* stoneInParents(GameObject* object);
// The object's root when it is a stone, else null.
GameObject* stoneAtRoot(GameObject* object);

}  // namespace pb
