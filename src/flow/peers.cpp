/*
 * Lets the level flow reach components of other subsystems by name instead of by C++ type. A type
 * name is looked up in the registry, a live component of that type is found, and its operation or
 * field is then matched by name. A failed step yields null, false or an empty optional.
 */
#include "flow/peers.h"

#include <cmath>

#include "platform/registry.h"
#include "platform/world.h"

namespace pb {

Component* findPeer(World& world, std::string_view type) {
    const ComponentType* t = world.registry().find(type);
    return t ? world.findObjectOfType(*t) : nullptr;
}

std::vector<Component*> findPeers(World& world, std::string_view type) {
    const ComponentType* t = world.registry().find(type);
    return t ? world.findObjectsOfType(*t) : std::vector<Component*>{};
}

namespace {
// True means the operation was found and invoked; it says nothing about what the operation
// achieved.
bool invokeOn(Component* c, std::string_view operation, const Arg& arg) {
    if (!c || !c->alive()) return false;
    const Operation* op = c->type().findOperation(operation);
    if (!op) return false;
    // An operation without an argument ignores the one given; one with an argument gets
    // the default of its kind when none is given.
    op->invoke(*c, arg);
    return true;
}
}  // namespace

bool callPeer(World& world, std::string_view type, std::string_view operation, const Arg& arg) {
    return invokeOn(findPeer(world, type), operation, arg);
}

bool callPeerOn(GameObject* on, std::string_view type, std::string_view operation, const Arg& arg) {
    if (!on || !on->alive()) return false;
    const ComponentType* t = on->world().registry().find(type);
    if (!t) return false;
    // isA also accepts types derived from the named one. Only the first live match is tried, so if
    // it lacks the operation the result is false, even when a later component has it.
    for (const auto& c : on->components())
        if (c->alive() && c->type().isA(t->id)) return invokeOn(c.get(), operation, arg);
    return false;
}

// Runs the component's own fields() with a visitor that keeps the first int or float of the wanted
// name and writes nothing back.
std::optional<int> readIntField(Component& component, std::string_view field) {
    struct Reader final : NullFieldVisitor {
        std::string_view want;
        std::optional<int> found;
        using NullFieldVisitor::field;
        void field(std::string_view name, int& v) override {
            if (name == want && !found) found = v;
        }
        void field(std::string_view name, float& v) override {
            // Floor rounds towards minus infinity, so 2.7 reads as 2 and -2.5 as -3. Infinite and
            // NaN values leave the result empty.
            if (name == want && !found && std::isfinite(v)) found = int(std::floor(v));
        }
    } reader;
    reader.want = field;
    component.fields(reader);
    return reader.found;
}

std::optional<int> peerInt(World& world, std::string_view type, std::string_view field) {
    Component* c = findPeer(world, type);
    if (!c) return std::nullopt;
    return readIntField(*c, field);
}

}  // namespace pb
