// One description of a component's data: its fields and its callable operations.
//
// A component lists them in `void fields(FieldVisitor& v)`:
//     v.field("speed", speed);          // scalars, vectors, colours, strings
//     v.field("target", target);        // Ref<GameObject> or Ref<SomeComponent>
//     v.field("points", points);        // std::vector of any of these, or of structs
//     v.op("PlayBonusLevel", &LevelLoader::PlayBonusLevel);  // at most one argument
// The same visitor serves loading from data, copying templates, remapping references,
// resolving bindings by name and listing the format for designers.
#pragma once

#include <array>
#include <concepts>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/math.h"
#include "platform/ref.h"

namespace pb {

class Component;
class GameObject;
struct ComponentType;
class FieldVisitor;

// The single argument of an operation called by name.
enum class ArgKind { None, Bool, Int, Float, String, Object };
const char* argKindName(ArgKind k);

struct Arg {
    std::variant<std::monostate, bool, int, float, std::string, Ref<GameObject>> value;
    Arg() = default;
    Arg(bool b) : value(b) {}
    Arg(int i) : value(i) {}
    Arg(float f) : value(f) {}
    Arg(const char* s) : value(std::string(s)) {}
    Arg(std::string s) : value(std::move(s)) {}
    Arg(Ref<GameObject> o) : value(std::move(o)) {}
    ArgKind kind() const { return static_cast<ArgKind>(value.index()); }
    bool asBool() const;
    int asInt() const;
    float asFloat() const;
    std::string asString() const;
    GameObject* asObject() const;
};

struct Operation {
    std::string name;
    ArgKind arg = ArgKind::None;
    std::function<void(Component&, const Arg&)> invoke;
};

// What a reference field points at: an object, or a component of a given type on it.
struct RefKind {
    const ComponentType* component = nullptr;  // nullptr: a GameObject reference
};
template <class T>
RefKind refKindOf();

// A call of an operation by name, set in data (button clicks, scene events).
struct Binding {
    Ref<GameObject> target;
    std::string component;  // type name; empty means the first component that has `operation`
    std::string operation;
    Arg arg;
    // Calls the operation; false when the target or the operation is gone.
    bool call() const;
};

// Type-erased access to a std::vector field.
class ArrayAccess {
public:
    virtual ~ArrayAccess() = default;
    virtual size_t size() const = 0;
    virtual void resize(size_t n) = 0;
    // Visits element i as a field named "" (the current value).
    virtual void visitElement(size_t i, FieldVisitor& v) = 0;
};

// Type-erased access to a nested struct with its own fields(v).
class StructAccess {
public:
    virtual ~StructAccess() = default;
    virtual void visit(FieldVisitor& v) = 0;
};

template <class S>
concept HasFields = requires(S& s, FieldVisitor& v) {
    s.fields(v);
};

class FieldVisitor {
public:
    virtual ~FieldVisitor() = default;

    virtual void field(std::string_view name, bool& v) = 0;
    virtual void field(std::string_view name, int& v) = 0;
    virtual void field(std::string_view name, float& v) = 0;
    virtual void field(std::string_view name, std::string& v) = 0;
    virtual void field(std::string_view name, Vec2& v) = 0;
    virtual void field(std::string_view name, Vec3& v) = 0;
    virtual void field(std::string_view name, Quat& v) = 0;  // Euler degrees in data
    virtual void field(std::string_view name, Color& v) = 0;
    virtual void field(std::string_view name, Binding& v) = 0;
    virtual void refField(std::string_view name, RefBase& ref, RefKind kind) = 0;
    virtual void arrayField(std::string_view name, ArrayAccess& a) = 0;
    virtual void structField(std::string_view name, StructAccess& s) = 0;
    // An enumeration written by name in data; `value` indexes `names`. The loader rejects
    // names not in the list.
    virtual void enumField(std::string_view name, int& value, std::span<const std::string_view> names);
    // The name of a scene of the build list (a scene to load later): the loader refuses a
    // name the build list does not hold, so a typo is found at load time, not when played.
    virtual void sceneField(std::string_view name, std::string& v) { field(name, v); }
    // Operations are seen only by visitors that collect them.
    virtual void operation(Operation&&) {}

    template <class E, size_t N>
    requires std::is_enum_v<E>
    void field(std::string_view name, E& e, const std::array<std::string_view, N>& names) {
        int i = static_cast<int>(e);
        enumField(name, i, std::span<const std::string_view>(names.data(), N));
        e = static_cast<E>(i);
    }

    template <class T>
    void field(std::string_view name, Ref<T>& ref) {
        refField(name, ref, refKindOf<T>());
    }
    template <class E>
    requires std::is_enum_v<E>
    void field(std::string_view name, E& e) {
        int i = static_cast<int>(e);
        field(name, i);
        e = static_cast<E>(i);
    }
    template <class S>
    requires HasFields<S>
    void field(std::string_view name, S& s) {
        struct Access final : StructAccess {
            S& s;
            explicit Access(S& s_) : s(s_) {}
            void visit(FieldVisitor& v) override { s.fields(v); }
        } access(s);
        structField(name, access);
    }
    template <class T>
    void field(std::string_view name, std::vector<T>& vec) {
        struct Access final : ArrayAccess {
            std::vector<T>& vec;
            explicit Access(std::vector<T>& v_) : vec(v_) {}
            size_t size() const override { return vec.size(); }
            void resize(size_t n) override { vec.resize(n); }
            void visitElement(size_t i, FieldVisitor& v) override { v.field("", vec[i]); }
        } access(vec);
        arrayField(name, access);
    }
    // std::vector<bool> has no addressable elements.
    void field(std::string_view name, std::vector<bool>& vec);

    template <class C>
    void op(std::string_view name, void (C::*fn)()) {
        operation({std::string(name), ArgKind::None, [fn](Component& c, const Arg&) { (static_cast<C&>(c).*fn)(); }});
    }
    template <class C>
    void op(std::string_view name, void (C::*fn)(bool)) {
        operation({std::string(name), ArgKind::Bool,
                   [fn](Component& c, const Arg& a) { (static_cast<C&>(c).*fn)(a.asBool()); }});
    }
    template <class C>
    void op(std::string_view name, void (C::*fn)(int)) {
        operation({std::string(name), ArgKind::Int,
                   [fn](Component& c, const Arg& a) { (static_cast<C&>(c).*fn)(a.asInt()); }});
    }
    template <class C>
    void op(std::string_view name, void (C::*fn)(float)) {
        operation({std::string(name), ArgKind::Float,
                   [fn](Component& c, const Arg& a) { (static_cast<C&>(c).*fn)(a.asFloat()); }});
    }
    template <class C>
    void op(std::string_view name, void (C::*fn)(std::string)) {
        operation({std::string(name), ArgKind::String,
                   [fn](Component& c, const Arg& a) { (static_cast<C&>(c).*fn)(a.asString()); }});
    }
    template <class C>
    void op(std::string_view name, void (C::*fn)(const std::string&)) {
        operation({std::string(name), ArgKind::String,
                   [fn](Component& c, const Arg& a) { (static_cast<C&>(c).*fn)(a.asString()); }});
    }
    template <class C>
    void op(std::string_view name, void (C::*fn)(GameObject*)) {
        operation({std::string(name), ArgKind::Object,
                   [fn](Component& c, const Arg& a) { (static_cast<C&>(c).*fn)(a.asObject()); }});
    }
};

// A visitor that ignores everything; derive and override what you need.
class NullFieldVisitor : public FieldVisitor {
public:
    void field(std::string_view, bool&) override {}
    void field(std::string_view, int&) override {}
    void field(std::string_view, float&) override {}
    void field(std::string_view, std::string&) override {}
    void field(std::string_view, Vec2&) override {}
    void field(std::string_view, Vec3&) override {}
    void field(std::string_view, Quat&) override {}
    void field(std::string_view, Color&) override {}
    void field(std::string_view, Binding&) override {}
    void refField(std::string_view, RefBase&, RefKind) override {}
    void arrayField(std::string_view, ArrayAccess& a) override {
        for (size_t i = 0; i < a.size(); ++i) a.visitElement(i, *this);
    }
    void structField(std::string_view, StructAccess& s) override { s.visit(*this); }
    using FieldVisitor::field;
};

}  // namespace pb
