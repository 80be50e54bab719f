#include "platform/registry.h"

#include <algorithm>

#include "platform/anim.h"
#include "platform/camera.h"
#include "platform/physics.h"
#include "platform/rect_transform.h"
#include "platform/render.h"
#include "platform/spline.h"
#include "platform/trail.h"
#include "platform/tween_animation.h"
#include "platform/ui.h"

namespace pb {

// Only the address is kept, so the type must outlive the registry. A second type of the same name
// replaces the first.
void TypeRegistry::add(const ComponentType& type) { byName_[type.name] = &type; }

const ComponentType* TypeRegistry::find(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

std::vector<const ComponentType*> TypeRegistry::all() const {
    std::vector<const ComponentType*> out;
    for (const auto& [name, type] : byName_) out.push_back(type);
    return out;
}

// Edit distance, for "did you mean" hints on misspelt type names.
static size_t editDistance(std::string_view a, std::string_view b) {
    // Two rows are enough, since a cell needs only the row above and the cell to its left.
    std::vector<size_t> prev(b.size() + 1), cur(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) prev[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        cur[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t sub = prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, sub});
        }
        std::swap(prev, cur);
    }
    return prev[b.size()];
}

std::string TypeRegistry::suggest(std::string_view name) const {
    std::string best;
    size_t bestD = 3;
    // A hint is at most two edits away, so the lengths differ by at most two: a name far
    // longer than any type (a pasted blob) costs nothing, and neither does a far shorter one.
    for (const auto& [n, type] : byName_) {
        const size_t apart = name.size() > n.size() ? name.size() - n.size() : n.size() - name.size();
        if (apart >= bestD) continue;
        size_t d = editDistance(name, n);
        if (d < bestD) {
            bestD = d;
            best = n;
        }
    }
    return best;
}

void registerPlatformTypes(TypeRegistry& r) {
    r.add<Camera>();
    r.add<RectTransform>();
    registerInterfaceTypes(r);
    registerAnimationTypes(r);
    registerTweenTypes(r);
    registerSplineTypes(r);
    registerRenderTypes(r);
    registerTrailTypes(r);
    registerPhysicsTypes(r);
}

}  // namespace pb
