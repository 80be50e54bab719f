/*
 * Eases the object's local rotation toward its target in the late step, with yaw and pitch each
 * held within a limit.
 */
#include "traversal/head_look.h"

#include <algorithm>
#include <cmath>

#include "platform/world.h"

namespace pb {

void HeadLook::lateUpdate() {
    GameObject* t = target.get();
    if (!t) return;
    // The turn is measured in the parent's frame, so the body's own heading is "ahead".
    GameObject* parent = gameObject().transform().parent();
    Vec3 dir = t->transform().position() - transform().position();
    if (parent) dir = parent->transform().inverseTransformDirection(dir);
    const float flat = std::sqrt(dir.x * dir.x + dir.z * dir.z);
    // A target at the head's own position gives no direction, so the last rotation stays.
    if (flat < 1e-4f && std::fabs(dir.y) < 1e-4f) return;
    const float yaw = std::clamp(std::atan2(dir.x, dir.z) * kRadToDeg, -maxYaw, maxYaw);
    // A target above gives a negative pitch: 1 up at 1 away is -45 degrees, held to -30 by
    // default.
    const float pitch = std::clamp(-std::atan2(dir.y, flat) * kRadToDeg, -maxPitch, maxPitch);
    const Quat goal = Quat::euler(pitch, yaw, 0);
    transform().setLocalRotation(slerp(transform().localRotation(), goal, turnRate * world().time().deltaTime));
}

}  // namespace pb
