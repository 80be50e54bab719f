// Component types known to design data by name.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"

namespace pb {

class TypeRegistry {
public:
    template <class T>
    void add() {
        add(typeOf<T>());
    }
    void add(const ComponentType& type);
    const ComponentType* find(std::string_view name) const;
    // Every registered type, sorted by name.
    std::vector<const ComponentType*> all() const;
    // Names close to `name` (for "did you mean" in data errors).
    std::string suggest(std::string_view name) const;

private:
    std::map<std::string, const ComponentType*, std::less<>> byName_;
};

// The engine's own component types (physics, tweens, animation, interface, ...).
void registerPlatformTypes(TypeRegistry& registry);

}  // namespace pb
