#include "platform/trail.h"

#include <algorithm>

#include "platform/registry.h"
#include "platform/world.h"

namespace pb {

void TrailRenderer::fields(FieldVisitor& v) {
    v.field("time", time);
    v.field("startWidth", startWidth);
    v.field("endWidth", endWidth);
    v.field("color", color);
    v.field("endColor", endColor);
    v.field("minVertexDistance", minVertexDistance);
    v.field("emitting", emitting);
    v.op("Clear", &TrailRenderer::clear);
    v.op("SetEmitting", &TrailRenderer::setEmitting);
}

void TrailRenderer::onEnable() { points_.clear(); }
void TrailRenderer::onDisable() { points_.clear(); }

void TrailRenderer::lateUpdate() {
    const float dt = world().time().deltaTime;
    for (Point& p : points_) p.age += dt;
    const float life = std::max(time, 0.0f);
    // The head (the point riding on the object) stays while the trail emits, so a
    // resting stone keeps a dot rather than nothing.
    const size_t keepHead = emitting && !points_.empty() ? 1 : 0;
    size_t drop = 0;
    while (drop + keepHead < points_.size() && points_[drop].age >= life) ++drop;
    points_.erase(points_.begin(), points_.begin() + std::ptrdiff_t(drop));
    if (!emitting) {
        if (!points_.empty() && points_.back().age >= life) points_.clear();
        return;
    }
    const Vec3 here = transform().position();
    // The newest point follows the object until it is far enough from the one before it,
    // then stays put and a new head starts.
    if (points_.size() >= 2) {
        Point& head = points_.back();
        const Point& prev = points_[points_.size() - 2];
        if ((head.position - prev.position).length() < std::max(minVertexDistance, 0.0f)) {
            head.position = here;
            head.age = 0;
            return;
        }
    }
    if (!points_.empty() && (here - points_.back().position).length() <= 0.0f) {
        points_.back().age = 0;
        return;
    }
    if (points_.size() >= kMaxPoints) points_.erase(points_.begin());
    points_.push_back({here, 0.0f});
}

float TrailRenderer::widthAt(float age) const {
    const float t = time > 0 ? age / time : 1.0f;
    return std::max(0.0f, lerp(startWidth, endWidth, t));
}

Color TrailRenderer::colorAt(float age) const {
    const float t = time > 0 ? age / time : 1.0f;
    return lerp(color, endColor, t);
}

void buildTrailRibbon(const TrailRenderer& trail, Vec3 eye, std::vector<Vec3>& positions, std::vector<Color>& colors) {
    const auto& pts = trail.points();
    if (pts.size() < 2) return;
    // Each point gets two edge vertices across the ribbon, perpendicular to the path and
    // to the line of sight, so the ribbon shows its face from wherever it is seen.
    auto across = [&](size_t i) {
        const Vec3 a = pts[i > 0 ? i - 1 : i].position;
        const Vec3 b = pts[i + 1 < pts.size() ? i + 1 : i].position;
        Vec3 side = cross(b - a, eye - pts[i].position);
        const float len = side.length();
        return len > 1e-6f ? side / len : Vec3{};
    };
    Vec3 prevL, prevR;
    Color prevC;
    for (size_t i = 0; i < pts.size(); ++i) {
        const float half = trail.widthAt(pts[i].age) * 0.5f;
        const Vec3 side = across(i) * half;
        const Vec3 l = pts[i].position - side, r = pts[i].position + side;
        const Color c = trail.colorAt(pts[i].age);
        if (i > 0) {
            positions.insert(positions.end(), {prevL, prevR, r, prevL, r, l});
            colors.insert(colors.end(), {prevC, prevC, c, prevC, c, c});
        }
        prevL = l;
        prevR = r;
        prevC = c;
    }
}

void registerTrailTypes(TypeRegistry& r) { r.add<TrailRenderer>(); }

}  // namespace pb
