/*
 * Finds a component by its registered type name, then calls operations or reads fields on it by
 * name. Peer resolves and caches the component, and the free functions do the work on any
 * component they are given. Failure comes back as null, false or an empty optional.
 */
#include "sling/sling_peers.h"

#include "platform/registry.h"
#include "platform/world.h"

namespace pb::sling {

Component* Peer::get(World& world) {
    // A cached component that was deactivated is dropped too, so another active one can take its
    // place. A failed search is not remembered: while the peer is missing, each call searches
    // again.
    if (Component* c = cached_.get(); c && c->gameObject().activeInHierarchy()) return c;
    cached_ = nullptr;
    const ComponentType* t = world.registry().find(type_);
    if (!t) return nullptr;
    // isA also accepts types derived from the registered one.
    for (Component* c : world.findObjectsOfType<Component>())
        if (c->type().isA(t->id)) {
            cached_ = Ref<Component>(c);
            return c;
        }
    return nullptr;
}

bool Peer::call(World& world, std::string_view operation, const Arg& arg) {
    return callOperation(get(world), operation, arg);
}

std::optional<bool> Peer::readBool(World& world, std::string_view field) {
    Component* c = get(world);
    return c ? readBoolField(*c, field) : std::nullopt;
}

std::optional<size_t> Peer::readCount(World& world, std::string_view field) {
    Component* c = get(world);
    return c ? readArrayCount(*c, field) : std::nullopt;
}

bool callOperation(Component* c, std::string_view operation, const Arg& arg) {
    if (!c || !c->alive()) return false;
    const Operation* op = c->type().findOperation(operation);
    if (!op) return false;
    // True means the operation was found and invoked; it says nothing about its outcome.
    op->invoke(*c, arg);
    return true;
}

namespace {
struct FieldReader final : NullFieldVisitor {
    std::string_view want;
    std::optional<bool> flag;
    std::optional<size_t> count;
    using NullFieldVisitor::field;
    void field(std::string_view name, bool& v) override {
        if (name == want && !flag) flag = v;
    }
    void arrayField(std::string_view name, ArrayAccess& a) override {
        if (name == want && !count) count = a.size();
    }
    // Left empty so that a nested field with the same name is not mistaken for the component's
    // own.
    void structField(std::string_view, StructAccess&) override {}
};
}  // namespace

std::optional<bool> readBoolField(Component& c, std::string_view field) {
    FieldReader r;
    r.want = field;
    c.fields(r);
    return r.flag;
}

std::optional<size_t> readArrayCount(Component& c, std::string_view field) {
    FieldReader r;
    r.want = field;
    c.fields(r);
    return r.count;
}

}  // namespace pb::sling
