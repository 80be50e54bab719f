// Active ragdoll: how firmly a character's body follows its animation (the pin weight,
// 0..1) and whether it is dead.
//
// The body shows it: every direct child of the ragdoll's object is turned as one about the
// object's right axis through `pivot` (the feet). A loosened body leans by `limpLean`
// scaled by how far the pin weight is below `uprightWeight`; a dead body falls from its
// lean to `deadLean` over `collapseSeconds`, faster as it goes. The turn is applied after
// the animation and tweens of the frame, on top of whatever they wrote, so even a plain
// renderer that draws transforms shows a staggering or collapsing body.
#pragma once

#include <vector>

#include "platform/component.h"

namespace pb {

class ActiveRagdoll : public Component {
    PB_COMPONENT(ActiveRagdoll, Component)

    // --- design data ---
    float pinWeight = 1.0f;
    bool dead = false;
    // Pin weight from which the body stands straight (a standing character's weight).
    float uprightWeight = 1.0f;
    // Degrees a fully loosened body leans about its right axis; negative leans back.
    float limpLean = -25.0f;
    // Degrees a dead body ends up at (-90: flat on its back).
    float deadLean = -90.0f;
    float collapseSeconds = 0.6f;
    // Point in the object's space the body turns about.
    Vec3 pivot;
    // Run-time: the lean the children carry now. Copies read it so that a copy of a leaning
    // body does not lean twice; leave it out of design data.
    float appliedLean = 0.0f;

    void awake() override;
    void onDisable() override;
    void lateUpdate() override;
    void fields(FieldVisitor& v) override;

    // Clamped to 0..1; a value that is not a number is refused with a warning.
    void setPinWeight(float weight);
    float getPinWeight() const { return pinWeight; }
    // Dying starts the collapse from the current lean; coming back to life stands up at once.
    void setDead(bool isDead);
    bool isDead() const { return dead; }

    // What the body shows this frame (the renderer and tests read these).
    // Lean in degrees about the object's right axis.
    float leanAngle() const;
    // 0 standing or alive, rising to 1 when a dead body lies flat.
    float collapse() const { return dead ? collapse_ : 0.0f; }

private:
    struct Bone {
        Ref<GameObject> object;
        Vec3 basePosition;  // the pose without our lean
        Quat baseRotation;
        Vec3 writtenPosition;  // what we left there, to notice when others move it
        Quat writtenRotation;
    };
    void syncBones(float undo);
    void pose(float angle);
    void restore();

    std::vector<Bone> bones_;
    bool bonesSynced_ = false;
    float collapse_ = 0.0f;
    float deathStartLean_ = 0.0f;
};

}  // namespace pb
