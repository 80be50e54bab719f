// The game's generic singleton component: one component of a type per scene, reached
// through a static accessor that finds it, or makes it on a new object named after the type.
#pragma once

#include <string>

#include "platform/component.h"
#include "platform/world.h"

namespace pb {

template <class T>
class Singleton : public Component {
public:
    using Self = Singleton<T>;
    using Super = Component;
    static constexpr std::string_view kTypeName = "Singleton";

    // The one component of type T in the scene: the one remembered, else the first found,
    // else a new one on a new object named after the type.
    static T* Instance(World& world) {
        if (T* t = instance_.get()) return t;
        T* found = world.findObjectOfType<T>();
        if (!found) found = world.createObject(std::string(T::kTypeName))->template addComponent<T>();
        instance_ = Ref<T>(found);
        return found;
    }
    // Removes this component when another one already is the instance.
    void CheckInstance() {
        T* self = static_cast<T*>(this);
        T* current = instance_.get();
        if (!current)
            instance_ = Ref<T>(self);
        else if (current != self)
            world().destroy(this);
    }

protected:
    Singleton() = default;

private:
    static inline Ref<T> instance_;
};

}  // namespace pb
