/*
 * Evaluates a chain of cubic Bezier segments at a normalized position and measures or walks real
 * distance along it. Point, tangent and rotation queries go through locate, which turns t into a
 * segment index and a local parameter u. Lengths come from numerical integration of the derivative
 * over control points already moved to world space, and moveAlong inverts that length by Newton's
 * method, one segment at a time. Nothing is cached, so edits to the points or the transform show
 * in the next call.
 */
#include "platform/spline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace pb {

namespace {

Vec3 bezier(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, float u) {
    float v = 1.0f - u;
    return p0 * (v * v * v) + p1 * (3.0f * v * v * u) + p2 * (3.0f * v * u * u) + p3 * (u * u * u);
}

// The derivative is per unit of u within one segment; getTangent scales it by the segment count to
// make it per unit of t.
Vec3 bezierDerivative(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, float u) {
    float v = 1.0f - u;
    return (p1 - p0) * (3.0f * v * v) + (p2 - p1) * (6.0f * v * u) + (p3 - p2) * (3.0f * u * u);
}

// Five-point Gauss-Legendre rule on [-1, 1].
constexpr float kNodes[5] = {0.0f, -0.5384693101f, 0.5384693101f, -0.9061798459f, 0.9061798459f};
// The weights sum to 2, the width of [-1, 1], so a weighted sum must be multiplied by half the
// real interval.
constexpr float kWeights[5] = {0.5688888889f, 0.4786286705f, 0.4786286705f, 0.2369268851f, 0.2369268851f};

// Floor for speeds used as divisors: coinciding control points can make the derivative zero.
constexpr float kMinSpeed = 1e-6f;
constexpr int kExtraSteps = 8;

}  // namespace

// A loop has one more segment, from the last point to the first: 4 points give 3 segments open and
// 4 looped.
int BezierSpline::segmentCount() const {
    int n = int(points.size());
    if (n < 2) return 0;
    return loop ? n : n - 1;
}

Vec3 BezierSpline::handleOut(int i) const {
    const BezierPoint& p = points[size_t(i)];
    if (!p.autoHandles) return p.outHandle;
    int n = int(points.size());
    bool hasPrev = loop || i > 0, hasNext = loop || i < n - 1;
    Vec3 prev = points[size_t((i - 1 + n) % n)].position, next = points[size_t((i + 1) % n)].position;
    if (!hasNext) return {};
    if (!hasPrev) return (next - p.position) * autoSmoothness;
    return (next - prev).normalized() * (distance(next, p.position) * autoSmoothness);
}

Vec3 BezierSpline::handleIn(int i) const {
    const BezierPoint& p = points[size_t(i)];
    if (!p.autoHandles) return p.inHandle;
    int n = int(points.size());
    bool hasPrev = loop || i > 0, hasNext = loop || i < n - 1;
    Vec3 prev = points[size_t((i - 1 + n) % n)].position, next = points[size_t((i + 1) % n)].position;
    if (!hasPrev) return {};
    if (!hasNext) return (prev - p.position) * autoSmoothness;
    return (prev - next).normalized() * (distance(prev, p.position) * autoSmoothness);
}

BezierSpline::Segment BezierSpline::segment(int i) const {
    int n = int(points.size());
    int j = (i + 1) % n;
    Vec3 a = points[size_t(i)].position, b = points[size_t(j)].position;
    return {a, a + handleOut(i), b + handleIn(j), b};
}

// Needs at least one segment, so callers test for that first. With 4 segments, t = 0.625 gives s =
// 2.5, hence segment 2 and u = 0.5. On an open spline t = 1 gives s = 4, which the min turns into
// the end of segment 3 (u = 1) instead of an index past the last segment.
int BezierSpline::locate(float t, float& u) const {
    int segs = segmentCount();
    if (loop)
        t -= std::floor(t);
    else
        t = clamp01(t);
    float s = t * float(segs);
    int i = std::min(int(s), segs - 1);
    u = s - float(i);
    return i;
}

Vec3 BezierSpline::getPoint(float t) const {
    if (points.empty()) return transform().position();
    if (segmentCount() == 0) return transform().transformPoint(points[0].position);
    float u;
    Segment s = segment(locate(t, u));
    return transform().transformPoint(bezier(s.p0, s.p1, s.p2, s.p3, u));
}

Vec3 BezierSpline::getTangent(float t) const {
    int segs = segmentCount();
    if (segs == 0) return {};
    float u;
    Segment s = segment(locate(t, u));
    return transform().localToWorld().transformVector(bezierDerivative(s.p0, s.p1, s.p2, s.p3, u) * float(segs));
}

Quat BezierSpline::getRotation(float t) const {
    if (points.empty()) return transform().rotation();
    if (segmentCount() == 0) return transform().rotation() * points[0].rotation;
    float u;
    int i = locate(t, u);
    int j = (i + 1) % int(points.size());
    return transform().rotation() * slerp(points[size_t(i)].rotation, points[size_t(j)].rotation, u);
}

float BezierSpline::speedAt(float t) const { return getTangent(t).length(); }

namespace {

// Control points in world space: the derivative of their curve is the world derivative.
struct WorldSegment {
    Vec3 p0, p1, p2, p3;
    // Only this speed is floored; length() integrates the raw derivative, so a collapsed segment
    // still measures zero.
    float speed(float u) const { return std::max(bezierDerivative(p0, p1, p2, p3, u).length(), kMinSpeed); }
    float length(float u0, float u1) const {
        if (u1 <= u0) return 0.0f;
        // Up to four Gauss-Legendre pieces per segment: one rule alone misjudges sharp bends.
        int pieces = std::max(1, int(std::ceil((u1 - u0) * 4.0f - 1e-4f)));
        float width = (u1 - u0) / float(pieces), half = width * 0.5f, sum = 0.0f;
        for (int p = 0; p < pieces; ++p) {
            float mid = u0 + width * (float(p) + 0.5f);
            for (int k = 0; k < 5; ++k)
                sum += kWeights[k] * bezierDerivative(p0, p1, p2, p3, mid + half * kNodes[k]).length();
        }
        return sum * half;
    }
};

}  // namespace

float BezierSpline::segmentLength(int i, float u0, float u1, const Mat4& m) const {
    Segment s = segment(i);
    WorldSegment w{m.transformPoint(s.p0), m.transformPoint(s.p1), m.transformPoint(s.p2), m.transformPoint(s.p3)};
    return w.length(u0, u1);
}

// The straight runs are added first and cut off the range, leaving only the part on the curve. For
// a = 1.2, b = 1.5 the run is 0.3 times the end speed, b becomes 1 and the function returns. A
// loop skips this, so a range over several laps counts each lap.
float BezierSpline::arcLength(float a, float b) const {
    if (b < a) return -arcLength(b, a);
    int segs = segmentCount();
    if (segs == 0 || a == b) return 0.0f;
    float len = 0.0f;
    if (!loop) {
        // Straight on past the ends, at the end speed.
        if (a < 0.0f) {
            len += (std::min(b, 0.0f) - a) * speedAt(0.0f);
            a = 0.0f;
        }
        if (b > 1.0f) {
            len += (b - std::max(a, 1.0f)) * speedAt(1.0f);
            b = 1.0f;
        }
        if (a >= b) return len;
    }
    const Mat4& m = transform().localToWorld();
    double sa = double(a) * segs, sb = double(b) * segs;
    // k is the unwrapped segment number and may be negative on a loop. With 4 segments, a = -0.25
    // and b = 0.375 cover k = -1 (segment 3), k = 0, and half of k = 1.
    for (auto k = int64_t(std::floor(sa)); double(k) < sb; ++k) {
        int i = int(((k % segs) + segs) % segs);
        float u0 = float(std::max(sa - double(k), 0.0)), u1 = float(std::min(sb - double(k), 1.0));
        len += segmentLength(i, u0, u1, m);
    }
    return len;
}

BezierSpline::Step BezierSpline::stepIn(int i, const Mat4& m, bool forward, float u, float left, int accuracy) const {
    Segment seg = segment(i);
    WorldSegment w{m.transformPoint(seg.p0), m.transformPoint(seg.p1), m.transformPoint(seg.p2),
                   m.transformPoint(seg.p3)};
    const float lo = forward ? u : 0.0f, hi = forward ? 1.0f : u;
    // `accuracy` steps, and a few more while a step still corrects more than 1 % of the
    // distance (a poor first guess where the speed changes fast along the segment).
    auto newton = [&](float v) {
        for (int n = 0; n < accuracy + kExtraSteps; ++n) {
            // The length changes with v at the rate speed(v), hence the division; walking
            // backward, a larger v shortens the stretch, so the sign flips.
            float err = (forward ? w.length(u, v) : w.length(v, u)) - left;
            v = std::clamp(v + (forward ? -err : err) / w.speed(v), lo, hi);
            if (n + 1 >= accuracy && std::fabs(err) <= 0.01f * left) break;
        }
        return v;
    };
    // The usual short step ends well inside the segment: guess from the local speed.
    float v = forward ? u + left / w.speed(u) : u - left / w.speed(u);
    if (v > lo && v < hi) {
        v = newton(v);
        // A result on a bound may mean the walk leaves the segment, so the full remaining length
        // decides below.
        if (v > lo && v < hi) return {true, v, 0.0f};
    }
    const float rest = forward ? w.length(u, 1.0f) : w.length(0.0f, u);
    if (left > rest || rest <= 0.0f) return {false, 0.0f, rest};
    // The second guess takes the share of the remaining length: u = 0.2, left = 3, rest = 6 starts
    // at 0.6. The test above keeps rest from being zero here.
    return {true, newton(forward ? u + (1.0f - u) * left / rest : u - u * left / rest), 0.0f};
}

// On an open spline t may end outside 0..1 while the returned point stays at the end, because
// getPoint clamps. On a loop t is not wrapped either.
Vec3 BezierSpline::moveAlong(float& t, float distance, int accuracy) const {
    const int segs = segmentCount();
    if (segs == 0 || distance == 0.0f) return getPoint(t);
    const Mat4& m = transform().localToWorld();
    const bool forward = distance > 0.0f;
    float left = std::fabs(distance);
    double s = double(t) * segs;  // position in segments
    // speedAt is per unit of t; dividing by the segment count makes it per unit of s.
    auto endSpeed = [&](bool atEnd) { return std::max(speedAt(atEnd ? 1.0f : 0.0f) / float(segs), kMinSpeed); };
    // Whole segments (and the straight runs past the ends of an open spline) are taken at
    // once; the segment where the walk ends is solved by Newton's method.
    for (int guard = 0; guard < 1 << 20; ++guard) {
        if (!loop) {
            if (forward ? s >= segs : s <= 0.0) {
                s += (forward ? left : -left) / endSpeed(forward);
                break;
            }
            // Outside but heading back in, the straight run is used up first: at s = -0.5 with end
            // speed 4 it is 2 units, so a walk of 5 enters the curve with 3 left.
            if (forward ? s < 0.0 : s > segs) {
                double gap = forward ? -s : s - segs;
                float run = float(gap) * endSpeed(!forward);
                if (left <= run) {
                    s += (forward ? left : -left) / endSpeed(!forward);
                    break;
                }
                left -= run;
                s = forward ? 0.0 : segs;
            }
        }
        // On a joint the direction picks the segment: from s = 3, forward takes segment 3 at u = 0
        // and backward segment 2 at u = 1. A plain floor would leave a backward walk with no
        // length to cross.
        const double k = forward ? std::floor(s) : std::ceil(s) - 1.0;
        const int i = int(((int64_t(k) % segs) + segs) % segs);
        const float u = float(s - k);
        const Step step = stepIn(i, m, forward, u, left, accuracy);
        if (step.inside) {
            s = k + step.v;
            break;
        }
        left -= step.rest;
        s = forward ? k + 1.0 : k;
        if (left <= 0.0f) break;
    }
    t = float(s / segs);
    return getPoint(t);
}

}  // namespace pb
