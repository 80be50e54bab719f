// Generation-checked handles to engine objects.
//
// Every GameObject and Component owns a slot in its world's HandleTable. A Ref<T> keeps
// {table, index, generation}; destroying the target bumps the slot's generation, so every
// Ref to it reads as null from the moment destroy is called. Refs may outlive their world
// (a game's `instance` statics do): the table stays allocated while any Ref points at it.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

namespace pb {

class World;
class Object;

// Slot table shared by a world and every Ref into it. Single-threaded, like the world.
class HandleTable {
public:
    struct Slot {
        Object* object = nullptr;
        uint32_t generation = 1;
        uint32_t nextFree = UINT32_MAX;
    };

    uint32_t allocate(Object* object);
    // Invalidates every Ref to the slot; the index is reused later with a new generation.
    void release(uint32_t index);
    Object* resolve(uint32_t index, uint32_t generation) const {
        if (index >= slots_.size()) return nullptr;
        const Slot& s = slots_[index];
        return s.generation == generation ? s.object : nullptr;
    }
    uint32_t generationOf(uint32_t index) const { return slots_[index].generation; }
    // Called by the world when it goes away: every slot becomes null.
    void releaseAll();

    void retain() { ++refs_; }
    void releaseRef() {
        if (--refs_ == 0) delete this;
    }
    static HandleTable* create() { return new HandleTable(); }

private:
    HandleTable() = default;
    std::vector<Slot> slots_;
    uint32_t freeHead_ = UINT32_MAX;
    uint32_t refs_ = 1;  // the world's own reference
};

// Base of everything a handle can name.
class Object {
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() = default;

    World& world() const { return *world_; }
    // False from the moment the object is destroyed.
    bool alive() const { return alive_; }
    uint32_t handleIndex() const { return handleIndex_; }
    uint32_t handleGeneration() const { return handleGeneration_; }

private:
    friend class World;
    World* world_ = nullptr;
    HandleTable* table_ = nullptr;
    uint32_t handleIndex_ = UINT32_MAX;
    uint32_t handleGeneration_ = 0;
    bool alive_ = true;

    friend class RefBase;
};

// Untyped handle; Ref<T> adds the type. Refs compare by identity.
class RefBase {
public:
    RefBase() = default;
    explicit RefBase(const Object* o) { assign(o); }
    RefBase(const RefBase& o) : table_(o.table_), index_(o.index_), generation_(o.generation_) {
        if (table_) table_->retain();
    }
    RefBase(RefBase&& o) noexcept : table_(o.table_), index_(o.index_), generation_(o.generation_) {
        o.table_ = nullptr;
    }
    RefBase& operator=(const RefBase& o) {
        if (this != &o) {
            if (o.table_) o.table_->retain();
            reset();
            table_ = o.table_;
            index_ = o.index_;
            generation_ = o.generation_;
        }
        return *this;
    }
    RefBase& operator=(RefBase&& o) noexcept {
        if (this != &o) {
            reset();
            table_ = o.table_;
            index_ = o.index_;
            generation_ = o.generation_;
            o.table_ = nullptr;
        }
        return *this;
    }
    ~RefBase() { reset(); }

    void reset() {
        if (table_) table_->releaseRef();
        table_ = nullptr;
    }
    void assign(const Object* o) {
        reset();
        if (o && o->table_ && o->alive()) {
            table_ = o->table_;
            table_->retain();
            index_ = o->handleIndex_;
            generation_ = o->handleGeneration_;
        }
    }
    Object* getObject() const { return table_ ? table_->resolve(index_, generation_) : nullptr; }
    // True when the ref was set to something (alive or not).
    bool wasSet() const { return table_ != nullptr; }
    bool operator==(const RefBase& o) const { return getObject() == o.getObject(); }

private:
    HandleTable* table_ = nullptr;
    uint32_t index_ = 0;
    uint32_t generation_ = 0;
};

template <class T>
class Ref : public RefBase {
public:
    using Target = T;
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(const T* t) : RefBase(static_cast<const Object*>(t)) {}
    template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
    Ref(const Ref<U>& o) : RefBase(o) {}

    Ref& operator=(const T* t) {
        assign(static_cast<const Object*>(t));
        return *this;
    }
    Ref& operator=(std::nullptr_t) {
        reset();
        return *this;
    }
    // The target, or nullptr once it is destroyed.
    T* get() const { return static_cast<T*>(getObject()); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const T* t) const { return get() == t; }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
};

}  // namespace pb
