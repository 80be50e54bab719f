/*
 * Reaches components of other subsystems by the names of their types, operations and fields. A
 * type name is resolved in the registry, the active object tree is searched for a matching
 * component, and then an operation is invoked or a bool is read or written through the component's
 * own fields() list. A lookup that fails ends in null, false or zero, so callers can go on without
 * checking.
 */
#include "traversal/peers.h"

#include "platform/registry.h"
#include "platform/world.h"

namespace pb::traversal {

namespace {

const ComponentType* typeNamed(World& world, std::string_view name) { return world.registry().find(name); }

// Accepts derived types as well and passes over destroyed components still in the list. Unlike
// inTree, it does not ask whether the object is active.
Component* own(const GameObject& o, const ComponentType& type) {
    for (const auto& c : o.components())
        if (c->alive() && c->type().isA(type.id)) return c.get();
    return nullptr;
}

Component* inTree(const GameObject& o, const ComponentType& type) {
    // An inactive object closes off its whole branch, as nothing below it is active either.
    if (!o.alive() || !o.activeInHierarchy()) return nullptr;
    if (Component* c = own(o, type)) return c;
    for (GameObject* child : o.transform().children())
        if (Component* c = inTree(*child, type)) return c;
    return nullptr;
}

// Counts components, not objects, so two matches on one object add 2, and the search goes on below
// a match.
int countTree(const GameObject& o, const ComponentType& type) {
    if (!o.alive() || !o.activeInHierarchy()) return 0;
    int n = 0;
    for (const auto& c : o.components())
        if (c->alive() && c->type().isA(type.id)) ++n;
    for (GameObject* child : o.transform().children()) n += countTree(*child, type);
    return n;
}

struct BoolField final : NullFieldVisitor {
    std::string_view want;
    bool write = false;
    bool value = false;
    bool found = false;
    using NullFieldVisitor::field;
    // The field arrives by reference, so assigning to it changes the component itself. After the
    // first match, later fields of the same name are ignored.
    void field(std::string_view name, bool& v) override {
        if (found || name != want) return;
        found = true;
        if (write) v = value;
        else value = v;
    }
    // Nested arrays and structs carry their own names; only the top level counts.
    void arrayField(std::string_view, ArrayAccess&) override {}
    void structField(std::string_view, StructAccess&) override {}
};

}  // namespace

Component* findPeer(World& world, std::string_view type) {
    const ComponentType* t = typeNamed(world, type);
    if (!t) return nullptr;
    Component* best = nullptr;
    for (GameObject* root : world.roots()) {
        Component* c = inTree(*root, *t);
        if (c && (!best || c->creationOrder() < best->creationOrder())) best = c;
    }
    return best;
}

bool callPeer(World& world, std::string_view type, std::string_view operation, const Arg& arg) {
    Component* c = findPeer(world, type);
    if (!c) return false;
    // Looked up on the component's actual type, which may derive from the one named.
    const Operation* op = c->type().findOperation(operation);
    if (!op) return false;
    op->invoke(*c, arg);
    return true;
}

bool setPeerBool(World& world, std::string_view type, std::string_view field, bool value) {
    Component* c = findPeer(world, type);
    if (!c) return false;
    BoolField w;
    w.want = field;
    w.write = true;
    w.value = value;
    // The write takes place inside this call, when the visitor meets the field.
    c->fields(w);
    return w.found;
}

Component* componentOn(const GameObject& object, std::string_view type, bool inChildren) {
    const ComponentType* t = typeNamed(object.world(), type);
    if (!t) return nullptr;
    return inChildren ? inTree(object, *t) : own(object, *t);
}

int countInChildren(const GameObject& object, std::string_view type) {
    const ComponentType* t = typeNamed(object.world(), type);
    return t ? countTree(object, *t) : 0;
}

bool readBool(Component& component, std::string_view field) {
    BoolField r;
    r.want = field;
    component.fields(r);
    // Still false when no field matched, so a missing field and a false one look the same to the
    // caller.
    return r.value;
}

}  // namespace pb::traversal
