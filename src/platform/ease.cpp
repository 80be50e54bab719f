/*
 * Turns a time fraction into a progress value with one closed formula per ease, and converts eases
 * to and from their names. The small helpers build families of curves: the power functions cover
 * quad to quint, the bounce and elastic pieces are mirrored or halved to give the in, out and
 * in-out forms. Flash is handled before the common end clamps because it may finish at 0. No state
 * is kept between calls, so a result depends on the arguments alone.
 */
#include "platform/ease.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace pb {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kBackDefault = 1.70158f;

// Four parabolas with the time axis cut at 1/d, 2/d and 2.5/d. Since n equals d squared, each
// piece reaches 1 at its cuts: the second is centred on 1.5/d, so half a unit away it gives 0.25 +
// 0.75 = 1. Changing n or d alone breaks the joins.
float outBounce(float t) {
    constexpr float n = 7.5625f, d = 2.75f;
    if (t < 1.0f / d) return n * t * t;
    if (t < 2.0f / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

// Elastic terms: amplitude below 1 cannot reach the end values, so it is raised to 1.
struct Elastic {
    float a, p, s;
    Elastic(float amplitude, float period, float defaultPeriod) {
        p = period > 0.0f ? period : defaultPeriod;
        a = amplitude >= 1.0f ? amplitude : 1.0f;
        // The phase shift makes wave(0) equal -1 for whatever amplitude is used. That is what lets
        // the out form start at -1 + 1 = 0 and the two in-out halves meet at 0.5. An amplitude
        // under 1 would also put asin outside its domain.
        s = p / (2.0f * kPi) * std::asin(1.0f / a);
    }
    float wave(float x) const { return a * std::sin((x - s) * (2.0f * kPi) / p); }
};

float powi(float x, int n) {
    float r = 1.0f;
    for (int i = 0; i < n; ++i) r *= x;
    return r;
}
float inPow(float t, int n) { return powi(t, n); }
float outPow(float t, int n) { return 1.0f - powi(1.0f - t, n); }
float inOutPow(float t, int n) {
    // Both halves give 0.5 at t = 0.5. With n = 2 and t = 0.25 the first half yields 2 * 0.0625 =
    // 0.125.
    return t < 0.5f ? powi(2.0f, n - 1) * powi(t, n) : 1.0f - powi(-2.0f * t + 2.0f, n) * 0.5f;
}

// Indexed by the enum's numeric value, so the order must match Ease exactly; the two name lookups
// below cast between index and enum.
constexpr std::array<std::string_view, kEaseCount> kNames = {
    "linear",    "inSine",     "outSine",     "inOutSine", "inQuad",    "outQuad",    "inOutQuad",
    "inCubic",   "outCubic",   "inOutCubic",  "inQuart",   "outQuart",  "inOutQuart", "inQuint",
    "outQuint",  "inOutQuint", "inExpo",      "outExpo",   "inOutExpo", "inCirc",     "outCirc",
    "inOutCirc", "inBack",     "outBack",     "inOutBack", "inElastic", "outElastic", "inOutElastic",
    "inBounce",  "outBounce",  "inOutBounce", "flash",     "curve",
};
static_assert(kNames.size() == size_t(Ease::Curve) + 1);

}  // namespace

float easeValue(Ease ease, float t, float overshoot, float period) {
    if (ease == Ease::Flash) {
        // The count is rounded, so 2.4 gives 2 sweeps, while 0 or 0.4 is raised to 1.
        int flashes = overshoot < 0.0f ? 1 : std::max(1, int(std::lround(overshoot)));
        if (t <= 0.0f) return 0.0f;
        if (t >= 1.0f) return flashes % 2 == 1 ? 1.0f : 0.0f;
        // A triangle wave: each flash is one straight sweep, alternating direction.
        float s = t * float(flashes);
        // The cap keeps k on the last sweep if rounding brings s up to flashes. For two flashes at
        // t = 0.6, s is 1.2 and k is 1, so the result falls back to 0.8.
        int k = std::min(int(s), flashes - 1);
        float f = s - float(k);
        return k % 2 == 0 ? f : 1.0f - f;
    }
    // Exact ends are needed because some formulas miss them: InExpo at t = 0 would give 2^-10,
    // about 0.001.
    if (t <= 0.0f) return 0.0f;
    if (t >= 1.0f) return 1.0f;
    // An explicit 0 is kept and turns InBack into a plain cubic; only negative values select the
    // default.
    const float back = overshoot < 0.0f ? kBackDefault : overshoot;
    switch (ease) {
        case Ease::Linear:
        case Ease::Curve: return t;
        case Ease::InSine: return 1.0f - std::cos(t * kPi * 0.5f);
        case Ease::OutSine: return std::sin(t * kPi * 0.5f);
        case Ease::InOutSine: return -(std::cos(kPi * t) - 1.0f) * 0.5f;
        case Ease::InQuad: return inPow(t, 2);
        case Ease::OutQuad: return outPow(t, 2);
        case Ease::InOutQuad: return inOutPow(t, 2);
        case Ease::InCubic: return inPow(t, 3);
        case Ease::OutCubic: return outPow(t, 3);
        case Ease::InOutCubic: return inOutPow(t, 3);
        case Ease::InQuart: return inPow(t, 4);
        case Ease::OutQuart: return outPow(t, 4);
        case Ease::InOutQuart: return inOutPow(t, 4);
        case Ease::InQuint: return inPow(t, 5);
        case Ease::OutQuint: return outPow(t, 5);
        case Ease::InOutQuint: return inOutPow(t, 5);
        case Ease::InExpo: return std::exp2(10.0f * t - 10.0f);
        case Ease::OutExpo: return 1.0f - std::exp2(-10.0f * t);
        case Ease::InOutExpo:
            return t < 0.5f ? std::exp2(20.0f * t - 10.0f) * 0.5f : (2.0f - std::exp2(-20.0f * t + 10.0f)) * 0.5f;
        case Ease::InCirc: return 1.0f - std::sqrt(1.0f - t * t);
        case Ease::OutCirc: return std::sqrt(1.0f - (t - 1.0f) * (t - 1.0f));
        case Ease::InOutCirc:
            return t < 0.5f ? (1.0f - std::sqrt(1.0f - 4.0f * t * t)) * 0.5f
                            : (std::sqrt(1.0f - (-2.0f * t + 2.0f) * (-2.0f * t + 2.0f)) + 1.0f) * 0.5f;
        case Ease::InBack: return (back + 1.0f) * t * t * t - back * t * t;
        case Ease::OutBack: {
            float u = t - 1.0f;
            return 1.0f + (back + 1.0f) * u * u * u + back * u * u;
        }
        case Ease::InOutBack: {
            // The in-out form enlarges the overshoot because each half is scaled to half height.
            float c = back * 1.525f;
            if (t < 0.5f) return (4.0f * t * t * ((c + 1.0f) * 2.0f * t - c)) * 0.5f;
            float u = 2.0f * t - 2.0f;
            return (u * u * ((c + 1.0f) * u + c) + 2.0f) * 0.5f;
        }
        case Ease::InElastic: {
            Elastic e(overshoot, period, 0.3f);
            return -std::exp2(10.0f * (t - 1.0f)) * e.wave(t - 1.0f);
        }
        case Ease::OutElastic: {
            Elastic e(overshoot, period, 0.3f);
            return std::exp2(-10.0f * t) * e.wave(t) + 1.0f;
        }
        case Ease::InOutElastic: {
            Elastic e(overshoot, period, 0.45f);
            float u = 2.0f * t - 1.0f;
            if (u < 0.0f) return -0.5f * std::exp2(10.0f * u) * e.wave(u);
            return 0.5f * std::exp2(-10.0f * u) * e.wave(u) + 1.0f;
        }
        case Ease::InBounce: return 1.0f - outBounce(1.0f - t);
        case Ease::OutBounce: return outBounce(t);
        case Ease::InOutBounce:
            return t < 0.5f ? (1.0f - outBounce(1.0f - 2.0f * t)) * 0.5f : (1.0f + outBounce(2.0f * t - 1.0f)) * 0.5f;
        case Ease::Flash: break;  // handled above
    }
    // Reached by values outside the enumeration, which therefore act as linear.
    return t;
}

const std::array<std::string_view, kEaseCount>& easeNames() { return kNames; }

std::string_view easeName(Ease ease) {
    size_t i = size_t(ease);
    // An out-of-range value reads as "linear" instead of indexing past the table.
    return i < kNames.size() ? kNames[i] : kNames[0];
}

// Matches the exact spelling, including case; an unknown or empty name gives nullopt.
std::optional<Ease> easeFromName(std::string_view name) {
    for (size_t i = 0; i < kNames.size(); ++i)
        if (kNames[i] == name) return Ease(i);
    return std::nullopt;
}

}  // namespace pb
