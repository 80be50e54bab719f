// Components of the other subsystems that the level flow calls: the character, the shot
// budget, the ranking screen, the ad manager, the audio manager. They are reached by the
// names their types, operations and fields carry in design data, so the flow runs with
// whichever of them a scene holds; one that is absent (not registered, not in the scene,
// destroyed, inactive) is skipped and the call does nothing.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/fields.h"

namespace pb {

class World;

// The first active component of the type registered under `type`, or null.
Component* findPeer(World& world, std::string_view type);
// Every active component of that type, in creation order.
std::vector<Component*> findPeers(World& world, std::string_view type);
// Calls `operation` on that component (or, when `on` is given, on the first component of
// that type on `on`); false when there is no such component or operation.
bool callPeer(World& world, std::string_view type, std::string_view operation, const Arg& arg = {});
bool callPeerOn(GameObject* on, std::string_view type, std::string_view operation, const Arg& arg = {});
// Reads an int (or a float, rounded down) field of that component by its data name.
std::optional<int> peerInt(World& world, std::string_view type, std::string_view field);
std::optional<int> readIntField(Component& component, std::string_view field);

}  // namespace pb
