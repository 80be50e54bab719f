// What the walk, the zones and the turning need of the other subsystems: the core loop,
// the sling and its bars, the birds and hunters. They are reached by the names their types,
// operations and fields carry in design data, so a level plays with whichever of them its
// scene holds; an absent one (not registered, not in the scene, inactive, destroyed) is
// skipped and the call does nothing, a query on it reads false.
#pragma once

#include <string_view>

#include "platform/component.h"
#include "platform/fields.h"

namespace pb {

class World;

namespace traversal {

// The first active component of the type registered under `type`, in creation order.
Component* findPeer(World& world, std::string_view type);
// Calls `operation` on that component; false when there is none or it lacks the operation.
bool callPeer(World& world, std::string_view type, std::string_view operation, const Arg& arg = {});
// Writes a bool field of that component by its data name; false when there is none.
bool setPeerBool(World& world, std::string_view type, std::string_view field, bool value);

// The first component registered under `type` on `object` (with `inChildren`, on it or an
// active descendant), or null.
Component* componentOn(const GameObject& object, std::string_view type, bool inChildren = false);
// The components registered under `type` on `object` and its descendants, active objects only.
int countInChildren(const GameObject& object, std::string_view type);
// A bool field of a component by its data name (false when it has none).
bool readBool(Component& component, std::string_view field);

}  // namespace traversal
}  // namespace pb
