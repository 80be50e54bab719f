// Components: behaviour attached to a GameObject, called by the world in the frame order
// (see world.h). Override only the callbacks you need; the world calls update, fixedUpdate
// and lateUpdate only on types that override them.
//
// Every component class starts with PB_COMPONENT(Class, Parent) so that the engine knows its
// name and its place in the type tree (scene-wide searches by base type use it).
// Overridden callbacks must be public.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/fields.h"
#include "platform/game_object.h"
#include "platform/routine.h"

namespace pb {

struct Collision;
struct DataError;
class Collider;

// Which per-frame callbacks a type overrides.
enum CallbackFlags : uint32_t {
    kHasUpdate = 1u << 0,
    kHasFixedUpdate = 1u << 1,
    kHasLateUpdate = 1u << 2,
};

// Run-time description of a component type. One per C++ type, made on first use.
struct ComponentType {
    uint32_t id = 0;
    std::string name;
    std::vector<uint32_t> ancestry;  // own id first, then each registered base up to Component
    uint32_t callbacks = 0;
    Component* (*create)() = nullptr;  // nullptr for abstract types
    bool isA(uint32_t typeId) const {
        for (uint32_t a : ancestry)
            if (a == typeId) return true;
        return false;
    }
    // Operations declared in fields(v), collected once from a default instance.
    const std::vector<Operation>& operations() const;
    const Operation* findOperation(std::string_view name) const;

    mutable std::vector<Operation> operations_;
    mutable bool operationsCollected_ = false;
};

uint32_t nextComponentTypeId();

class Component : public Object {
public:
    using Self = Component;
    static constexpr std::string_view kTypeName = "Component";

    ~Component() override;

    GameObject& gameObject() const { return *gameObject_; }
    Transform& transform() const { return gameObject_->transform(); }
    const ComponentType& type() const { return *type_; }

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isActiveAndEnabled() const { return enabled_ && gameObject_->activeInHierarchy(); }
    uint64_t creationOrder() const { return order_; }

    // --- callbacks, in the order the world calls them ---
    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    virtual void fixedUpdate() {}
    virtual void update() {}
    virtual void lateUpdate() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}
    virtual void onCollisionEnter(const Collision&) {}
    virtual void onTriggerEnter(Collider&) {}
    // The application went to the background (true) or came back (false).
    virtual void onApplicationPause(bool) {}
    // Fields and operations for data, copies and bindings.
    virtual void fields(FieldVisitor&) {}
    // Called by the loader once a tree is built and its references resolved, before anything
    // wakes: adds problems that only show with the whole tree in place (names of operations
    // or children used later). Errors without a file get the component's file and path.
    virtual void checkData(std::vector<DataError>&) {}

    // --- routines and delayed calls ---
    // Runs the routine synchronously up to its first wait. Does nothing on an inactive object.
    RoutineHandle startRoutine(Routine routine);
    void stopRoutine(RoutineHandle handle);
    void stopAllRoutines();
    // Calls fn after `seconds` of game time unless this component is destroyed first.
    void invoke(float seconds, std::function<void()> fn);
    // Calls this object's operation by name after `seconds` of game time.
    void invoke(float seconds, std::string operation);
    void cancelInvokes();

    // --- lookups relative to this component's object ---
    template <class T>
    T* getComponent() const {
        return gameObject_->getComponent<T>();
    }
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const {
        return gameObject_->getComponentInChildren<T>(includeInactive);
    }
    template <class T>
    T* getComponentInParent(bool includeInactive = false) const {
        return gameObject_->getComponentInParent<T>(includeInactive);
    }

protected:
    Component() = default;

private:
    friend class World;
    friend class GameObject;
    friend class Scheduler;
    GameObject* gameObject_ = nullptr;
    const ComponentType* type_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enableCalled_ = false;  // onEnable ran and onDisable has not
    bool startQueued_ = false;
    bool destroyCalled_ = false;
    uint64_t order_ = 0;  // creation order, for stable searches
    int32_t listSlot_[3] = {-1, -1, -1};
    std::vector<uint32_t> routines_;  // scheduler slots this component owns
};

namespace detail {
template <class T>
concept HasOwnSelf = std::is_same_v<typename T::Self, T>;

template <class T>
void collectAncestry(std::vector<uint32_t>& out);

template <class T>
uint32_t flagsOf() {
    uint32_t f = 0;
    if constexpr (!std::is_same_v<decltype(&T::update), void (Component::*)()>) f |= kHasUpdate;
    if constexpr (!std::is_same_v<decltype(&T::fixedUpdate), void (Component::*)()>) f |= kHasFixedUpdate;
    if constexpr (!std::is_same_v<decltype(&T::lateUpdate), void (Component::*)()>) f |= kHasLateUpdate;
    return f;
}

template <class T>
std::string typeNameOf() {
    if constexpr (HasOwnSelf<T>)
        return std::string(T::kTypeName);
    else
        return typeid(T).name();
}
}  // namespace detail

// The ComponentType of T (made on first use; thread-safe).
template <class T>
const ComponentType& typeOf() {
    static_assert(std::is_base_of_v<Component, T>);
    static const ComponentType type = [] {
        ComponentType t;
        t.id = nextComponentTypeId();
        t.name = detail::typeNameOf<T>();
        t.callbacks = detail::flagsOf<T>();
        if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>)
            t.create = []() -> Component* { return new T(); };
        t.ancestry.push_back(t.id);
        detail::collectAncestry<T>(t.ancestry);
        return t;
    }();
    return type;
}

namespace detail {
template <class T>
void collectAncestry(std::vector<uint32_t>& out) {
    if constexpr (std::is_same_v<T, Component>) {
        return;
    } else if constexpr (HasOwnSelf<T>) {
        using Parent = typename T::Super;
        if constexpr (!std::is_same_v<Parent, void>) {
            for (uint32_t id : typeOf<Parent>().ancestry) out.push_back(id);
        }
    } else {
        // A class without its own PB_COMPONENT: its nearest declared ancestor is T::Self.
        for (uint32_t id : typeOf<typename T::Self>().ancestry) out.push_back(id);
    }
}
}  // namespace detail

template <class T>
RefKind refKindOf() {
    if constexpr (std::is_same_v<T, GameObject>)
        return RefKind{nullptr};
    else
        return RefKind{&typeOf<T>()};
}

#define PB_COMPONENT(ClassName, ParentName)                   \
public:                                                       \
    using Self = ClassName;                                   \
    using Super = ParentName;                                 \
    static constexpr std::string_view kTypeName = #ClassName; \
                                                              \
public:

// --- GameObject templates, here because they need Component ---

template <class T>
T* GameObject::addComponent() {
    return static_cast<T*>(addComponent(typeOf<T>()));
}

template <class T>
T* GameObject::getComponent() const {
    const uint32_t want = typeOf<T>().id;
    for (const auto& c : components_)
        if (c->alive() && c->type().isA(want)) return static_cast<T*>(c.get());
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::getComponents() const {
    std::vector<T*> out;
    const uint32_t want = typeOf<T>().id;
    for (const auto& c : components_)
        if (c->alive() && c->type().isA(want)) out.push_back(static_cast<T*>(c.get()));
    return out;
}

template <class T, class Visit>
void GameObject::forEachInChildren(bool includeInactive, Visit&& visit) const {
    if (!includeInactive && !activeInHierarchy_) return;
    if (!alive()) return;
    const uint32_t want = typeOf<T>().id;
    for (const auto& c : components_)
        if (c->alive() && c->type().isA(want))
            if (!visit(static_cast<T*>(c.get()))) return;
    for (GameObject* child : transform_.children()) child->forEachInChildren<T>(includeInactive, visit);
}

template <class T>
T* GameObject::getComponentInChildren(bool includeInactive) const {
    T* found = nullptr;
    forEachInChildren<T>(includeInactive, [&](T* t) {
        if (!found) found = t;
        return found == nullptr;
    });
    return found;
}

template <class T>
std::vector<T*> GameObject::getComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    forEachInChildren<T>(includeInactive, [&](T* t) {
        out.push_back(t);
        return true;
    });
    return out;
}

template <class T>
T* GameObject::getComponentInParent(bool includeInactive) const {
    for (const GameObject* o = this; o; o = o->transform_.parent()) {
        if (!includeInactive && !o->activeInHierarchy_) continue;
        if (T* t = o->getComponent<T>()) return t;
    }
    return nullptr;
}

}  // namespace pb
