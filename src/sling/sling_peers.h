// The shots reach the core loop, the character, the ending road, the camera follower and
// the haptics through the names their types, operations and fields carry in design data.
// So a level runs with whichever of them its scenes hold: a peer that is absent (not in
// the game, not in the scene, destroyed or inactive) reads as absent, a call on it does
// nothing and a query on it gives nothing.
#pragma once

#include <optional>
#include <string_view>

#include "platform/component.h"
#include "platform/fields.h"

namespace pb {

class World;

namespace sling {

// The first active component of the type registered under `type`, or null. The handle
// remembers it between calls, and searches again once it has gone.
class Peer {
public:
    explicit Peer(std::string_view type) : type_(type) {}
    Component* get(World& world);
    // Calls an operation; false when there is no peer or no such operation.
    bool call(World& world, std::string_view operation, const Arg& arg = {});
    std::optional<bool> readBool(World& world, std::string_view field);
    // Entries in an array field.
    std::optional<size_t> readCount(World& world, std::string_view field);

private:
    std::string_view type_;
    Ref<Component> cached_;
};

bool callOperation(Component* component, std::string_view operation, const Arg& arg = {});
std::optional<bool> readBoolField(Component& component, std::string_view field);
std::optional<size_t> readArrayCount(Component& component, std::string_view field);

}  // namespace sling
}  // namespace pb
