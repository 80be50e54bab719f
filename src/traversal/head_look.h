// Turns the character's head toward its look-at point (the nearest target, or straight
// ahead), within what a neck allows.
#pragma once

#include "platform/component.h"

namespace pb {

class HeadLook : public Component {
    PB_COMPONENT(HeadLook, Component)
public:
    Ref<GameObject> target;
    // Furthest turn left or right of the body's heading, degrees.
    float maxYaw = 60.0f;
    // Furthest tilt up or down, degrees.
    float maxPitch = 30.0f;
    // Fraction of the remaining turn covered per second (0..1 per frame).
    float turnRate = 8.0f;

    void fields(FieldVisitor& v) override {
        v.field("target", target);
        v.field("maxYaw", maxYaw);
        v.field("maxPitch", maxPitch);
        v.field("turnRate", turnRate);
    }
    void lateUpdate() override;
};

}  // namespace pb
