/*
 * Evaluates keyframe curves by a binary search for the surrounding pair of keys and a cubic
 * Hermite blend between them. evaluate() relies on keys in ascending time, so unsorted data needs
 * sort() first.
 */
#include "platform/curve.h"

#include <algorithm>
#include <cmath>

namespace pb {

float AnimationCurve::evaluate(float time) const {
    if (keys.empty()) return 0.0f;
    if (time <= keys.front().time) return keys.front().value;
    if (time >= keys.back().time) return keys.back().value;
    // First key strictly after `time`; the piece starts at the key before it.
    auto next = std::upper_bound(keys.begin(), keys.end(), time, [](float t, const Keyframe& k) { return t < k.time; });
    // With sorted keys the early returns leave front.time < time < back.time, so next is neither
    // begin nor end and both neighbours exist.
    const Keyframe& k1 = *next;
    const Keyframe& k0 = *(next - 1);
    float dt = k1.time - k0.time;
    if (dt <= 0.0f) return k1.value;
    if (!std::isfinite(k0.outTangent) || !std::isfinite(k1.inTangent)) return k0.value;
    // u runs from 0 to 1 across the piece; slopes are per second, hence the factor dt. From (0, 0)
    // to (2, 10) with flat slopes, time 1 gives u 0.5, h01 0.5 and value 5.
    float u = (time - k0.time) / dt;
    float u2 = u * u, u3 = u2 * u;
    float h00 = 2.0f * u3 - 3.0f * u2 + 1.0f;
    float h10 = u3 - 2.0f * u2 + u;
    float h01 = -2.0f * u3 + 3.0f * u2;
    float h11 = u3 - u2;
    return h00 * k0.value + h10 * k0.outTangent * dt + h01 * k1.value + h11 * k1.inTangent * dt;
}

bool AnimationCurve::isSorted() const {
    return std::is_sorted(keys.begin(), keys.end(),
                          [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
}

void AnimationCurve::sort() {
    std::stable_sort(keys.begin(), keys.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
}

AnimationCurve AnimationCurve::linear(float t0, float v0, float t1, float v1) {
    float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0.0f;
    AnimationCurve c;
    c.keys = {{t0, v0, slope, slope}, {t1, v1, slope, slope}};
    return c;
}

AnimationCurve AnimationCurve::easeInOut(float t0, float v0, float t1, float v1) {
    AnimationCurve c;
    c.keys = {{t0, v0, 0.0f, 0.0f}, {t1, v1, 0.0f, 0.0f}};
    return c;
}

}  // namespace pb
