// Easing functions: map a tween's time fraction (0..1) to its progress (0 at the start
// value, 1 at the end value). Pure functions, usable outside tweens.
//
// Every ease gives exactly 0 at t = 0 and exactly 1 at t = 1, except Flash with an even
// number of flashes, which ends back at 0. Back and Elastic overshoot in between.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pb {

enum class Ease : uint8_t {
    Linear,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InBack,
    OutBack,
    InOutBack,
    InElastic,
    OutElastic,
    InOutElastic,
    InBounce,
    OutBounce,
    InOutBounce,
    // Sweeps to the end and back `overshoot` times (rounded, at least 1): an odd count ends
    // on the end value, an even one on the start value.
    Flash,
    // Progress read from an animation curve (the tween holds the curve); without one it
    // behaves as Linear.
    Curve,
};

// What tweens use when nothing else is asked for.
inline constexpr Ease kDefaultEase = Ease::OutQuad;

// Pass as `overshoot` or `period` to get the ease's own default: Back overshoots by
// 1.70158; Elastic has amplitude 1 and period 0.3 (0.45 in-out); Flash flashes once.
inline constexpr float kEaseDefault = -1.0f;

// Progress at time fraction t (clamped to 0..1).
float easeValue(Ease ease, float t, float overshoot = kEaseDefault, float period = kEaseDefault);

inline constexpr size_t kEaseCount = size_t(Ease::Curve) + 1;
// Names as design data writes them ("linear", "outQuad", "inOutSine", "flash", "curve" ...),
// indexed by the enumeration.
const std::array<std::string_view, kEaseCount>& easeNames();
std::string_view easeName(Ease ease);
std::optional<Ease> easeFromName(std::string_view name);

}  // namespace pb
