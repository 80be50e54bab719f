// Taps on things in the world: the collider that this frame's tap lands on, found with the
// ray from the main camera through the tap point. Taps on the interface belong to the
// interface and reach nothing behind it.
#pragma once

#include "platform/physics.h"

namespace pb {

// The collider under a tap that went down this frame (mouse press, or a finger touching
// down), or null: no tap, no main camera, over a widget, or nothing hit. Asked several times
// in a frame with the same mask, it casts one ray.
Collider* tappedCollider(World& world, uint32_t layerMask = kDefaultRaycastLayers);

// Whether this frame's tap landed on `object` or on one of its descendants.
bool tappedOn(World& world, const GameObject& object, uint32_t layerMask = kDefaultRaycastLayers);

}  // namespace pb
