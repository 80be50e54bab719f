// What the birds' and the hunters' floating health bars share: how a bar is hung over its
// target and how its value eases to the target's health.
#pragma once

#include "platform/game_object.h"
#include "platform/math.h"
#include "platform/ui.h"

namespace pb::enemies {

// Keeps the bar's offset from the object it follows, fills it, and takes it off its parent,
// so it hangs over the target without turning or tilting with it.
inline void hangHealthBar(Transform& bar, const GameObject* follow, Vec3& offset, Slider* slider) {
    if (follow) offset = bar.position() - follow->transform().position();
    if (slider) slider->setValue(1.0f);
    bar.setParent(nullptr, true);
    bar.setRotation(Quat::identity());
}

// Puts the bar at its offset over the object it follows (none: it stays).
inline void followHealthBar(Transform& bar, const GameObject* follow, Vec3 offset) {
    if (follow) bar.setPosition(follow->transform().position() + offset);
}

// Eases the bar toward the health left (current / to kill) by `rate` of the gap.
inline void easeHealthBar(Slider* slider, float current, float toKill, float rate) {
    if (!slider || toKill <= 0.0f) return;
    slider->setValue(clamp01(lerp(slider->value(), current / toKill, rate)));
}

}  // namespace pb::enemies
