// Drives the character's idle and walk motion: the animator's walking flag follows the
// speed of the walker that carries the character.
#pragma once

#include "platform/anim.h"
#include "platform/component.h"

namespace pb {

class WalkCycle : public Component {
    PB_COMPONENT(WalkCycle, Component)
public:
    Ref<Animator> animator;
    // Walker speed (units per second) from which the legs swing.
    float walkingSpeed = 0.5f;

    void fields(FieldVisitor& v) override {
        v.field("animator", animator);
        v.field("walkingSpeed", walkingSpeed);
    }
    void update() override;

private:
    bool walking_ = false;
    bool set_ = false;
};

}  // namespace pb
