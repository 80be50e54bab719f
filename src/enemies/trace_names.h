// The name the trace reports for a bird or a hunter.
#pragma once

#include <string_view>

namespace pb {
class GameObject;
namespace enemies {

// The prefab instance the level scene names (a `bird_spline` placed as "Swift" is "Swift",
// not its inner "Flyer"), when that instance holds this one enemy only; otherwise the
// enemy's own top-level object `root` (or the object itself).
std::string_view reportedName(const GameObject& self, const GameObject* root);

}  // namespace enemies
}  // namespace pb
