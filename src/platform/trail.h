// A trail: a ribbon through the last positions of its object, narrowing and fading with
// the age of each point, drawn facing the camera. Points live in world space and age in
// game time, so slow motion stretches a trail like everything else.
//
// Switching the object off hides the trail and forgets its points (a trail switched on
// again starts where the object is, not where it was). With `emitting` off the trail
// takes no new points and the ones it has fade out.
#pragma once

#include <vector>

#include "platform/component.h"
#include "platform/math.h"

namespace pb {

class TypeRegistry;

class TrailRenderer : public Component {
    PB_COMPONENT(TrailRenderer, Component)
public:
    // Points older than this many seconds are gone.
    float time = 0.35f;
    // Width across the ribbon at the newest point and at the point about to go.
    float startWidth = 0.2f;
    float endWidth = 0.0f;
    // Colour at the head; the tail fades to `endColor` (by default the same, see-through).
    Color color{1.0f, 1.0f, 1.0f, 0.8f};
    Color endColor{1.0f, 1.0f, 1.0f, 0.0f};
    // A new point is laid once the object has moved this far from the last one.
    float minVertexDistance = 0.05f;
    bool emitting = true;

    // More points than this are never kept (the oldest go first).
    static constexpr size_t kMaxPoints = 256;

    struct Point {
        Vec3 position;
        float age = 0;
    };

    void fields(FieldVisitor& v) override;
    void onEnable() override;
    void onDisable() override;
    void lateUpdate() override;

    void setEmitting(bool on) { emitting = on; }
    void clear() { points_.clear(); }
    // Oldest first; the last point follows the object while it emits.
    const std::vector<Point>& points() const { return points_; }
    // Width and colour of a point of this age.
    float widthAt(float age) const;
    Color colorAt(float age) const;

private:
    std::vector<Point> points_;
};

// Ribbon triangles of a trail for a camera at `eye`: three vertices each, appended to
// `positions` and `colors`.
void buildTrailRibbon(const TrailRenderer& trail, Vec3 eye, std::vector<Vec3>& positions, std::vector<Color>& colors);

void registerTrailTypes(TypeRegistry& registry);

}  // namespace pb
