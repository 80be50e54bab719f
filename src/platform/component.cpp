/*
 * Backs components with type ids, named operations, argument conversion, default field visiting
 * and calls into the world and its scheduler. A type's operations are gathered on first request by
 * running fields() on a throwaway instance; Binding::call then looks an operation up by name and
 * invokes it with the stored argument. Routines and delayed calls go to the scheduler with the
 * component as their owner, so they can be stopped by owner later.
 */
#include "platform/component.h"

#include <atomic>
#include <memory>

#include "platform/world.h"

namespace pb {

// Ids start at 0 and grow by one per call. The counter is atomic because typeOf<T>() for different
// types may have its first use on different threads.
uint32_t nextComponentTypeId() {
    static std::atomic<uint32_t> next{0};
    return next++;
}

namespace {
class OperationCollector final : public NullFieldVisitor {
public:
    explicit OperationCollector(std::vector<Operation>& out) : out_(out) {}
    void operation(Operation&& op) override { out_.push_back(std::move(op)); }
    using NullFieldVisitor::field;

private:
    std::vector<Operation>& out_;
};
}  // namespace

const std::vector<Operation>& ComponentType::operations() const {
    if (!operationsCollected_) {
        operationsCollected_ = true;
        // An abstract type has no create function and keeps an empty list. The probe belongs to no
        // GameObject, so a component's fields() must not reach for gameObject() or the world.
        if (create) {
            std::unique_ptr<Component> probe(create());
            OperationCollector collector(operations_);
            probe->fields(collector);
        }
    }
    return operations_;
}

const Operation* ComponentType::findOperation(std::string_view name) const {
    for (const Operation& op : operations())
        if (op.name == name) return &op;
    return nullptr;
}

const char* argKindName(ArgKind k) {
    switch (k) {
        case ArgKind::None: return "none";
        case ArgKind::Bool: return "bool";
        case ArgKind::Int: return "int";
        case ArgKind::Float: return "float";
        case ArgKind::String: return "string";
        case ArgKind::Object: return "object";
    }
    return "?";
}

bool Arg::asBool() const {
    switch (kind()) {
        case ArgKind::Bool: return std::get<bool>(value);
        case ArgKind::Int: return std::get<int>(value) != 0;
        case ArgKind::Float: return std::get<float>(value) != 0.0f;
        default: return false;
    }
}

int Arg::asInt() const {
    switch (kind()) {
        case ArgKind::Bool: return std::get<bool>(value) ? 1 : 0;
        case ArgKind::Int: return std::get<int>(value);
        case ArgKind::Float: return int(std::get<float>(value));
        default: return 0;
    }
}

float Arg::asFloat() const {
    switch (kind()) {
        case ArgKind::Bool: return std::get<bool>(value) ? 1.0f : 0.0f;
        case ArgKind::Int: return float(std::get<int>(value));
        case ArgKind::Float: return std::get<float>(value);
        default: return 0.0f;
    }
}

std::string Arg::asString() const {
    if (kind() == ArgKind::String) return std::get<std::string>(value);
    return {};
}

GameObject* Arg::asObject() const {
    if (kind() == ArgKind::Object) return std::get<Ref<GameObject>>(value).get();
    return nullptr;
}

void FieldVisitor::enumField(std::string_view name, int& value, std::span<const std::string_view> names) {
    if (names.empty()) return;
    // An index outside the names is shown as names[0]. With names {none, box} and value 1 the
    // visitor gets "box"; if it changes the text to "none", value becomes 0, and text that matches
    // no name leaves value alone.
    std::string text(value >= 0 && size_t(value) < names.size() ? names[size_t(value)] : names[0]);
    field(name, text);
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == text) {
            value = int(i);
            return;
        }
}

void FieldVisitor::field(std::string_view name, std::vector<bool>& vec) {
    struct Access final : ArrayAccess {
        std::vector<bool>& vec;
        explicit Access(std::vector<bool>& v_) : vec(v_) {}
        size_t size() const override { return vec.size(); }
        void resize(size_t n) override { vec.resize(n); }
        void visitElement(size_t i, FieldVisitor& v) override {
            // vector<bool> packs its bits and cannot hand out a bool&, so the visitor works on a
            // local copy that is written back.
            bool b = vec[i];
            v.field("", b);
            vec[i] = b;
        }
    } access(vec);
    arrayField(name, access);
}

bool Binding::call() const {
    GameObject* o = target.get();
    if (!o || operation.empty()) return false;
    for (const auto& c : o->components()) {
        if (!c->alive()) continue;
        if (!component.empty() && c->type().name != component) continue;
        // The first live component that has the operation gets the call. Returning at once also
        // ends the walk before a change the operation made to the component list can matter.
        if (const Operation* op = c->type().findOperation(operation)) {
            op->invoke(*c, arg);
            return true;
        }
    }
    return false;
}

// --- Component ---

Component::~Component() = default;

void Component::setEnabled(bool enabled) {
    if (enabled_ == enabled || !alive()) return;
    enabled_ = enabled;
    // While the object is inactive or loading, just the flag changes here and the world is not
    // asked to activate or deactivate anything.
    if (!gameObject_->activeInHierarchy() || gameObject_->loading_) return;
    if (enabled)
        world().activateComponent(this);
    else
        world().deactivateComponent(this);
}

RoutineHandle Component::startRoutine(Routine routine) {
    if (!alive() || !gameObject_->activeInHierarchy()) return {};
    return world().scheduler().start(std::move(routine), this);
}

void Component::stopRoutine(RoutineHandle handle) {
    if (!handle.valid()) return;
    world().scheduler().stop(handle);
}

void Component::stopAllRoutines() {
    Scheduler& s = world().scheduler();
    // Stopping edits routines_, so work on a copy.
    std::vector<uint32_t> slots = routines_;
    for (uint32_t slot : slots) s.stop({slot, s.slots_[slot].generation});
}

void Component::invoke(float seconds, std::function<void()> fn) {
    if (!alive()) return;
    world().scheduler().invoke(seconds, std::move(fn), this);
}

void Component::invoke(float seconds, std::string operation) {
    if (!alive()) return;
    // The Ref lets the delayed call find out that the object is gone, where a plain pointer would
    // dangle.
    Ref<GameObject> target(gameObject_);
    world().scheduler().invoke(
        seconds,
        [target, op = std::move(operation)] {
            if (GameObject* o = target.get()) o->callOperation(op, Arg{});
        },
        this);
}

void Component::cancelInvokes() { world().scheduler().cancelInvokes(this); }

}  // namespace pb
