// Props that react to what touches them: balloon bunches that drop their weight, target
// buttons that release the walk and show a hidden object, water, the back wall that tidies
// up what leaves the play area, self-removal behind the camera, and severable limbs.
#pragma once

#include "platform/component.h"
#include "platform/physics.h"
#include "platform/tween_animation.h"

namespace pb {

// A bunch of balloons holding a weight; a stone through the bunch pops it and the weight falls.
class BallonProp : public Component {
    PB_COMPONENT(BallonProp, Component)
public:
    bool hasPopped = false;
    Ref<GameObject> allBallons;
    Ref<GameObject> popFx;   // inactive until the pop
    Ref<GameObject> weight;  // its body is kinematic until the pop

    void fields(FieldVisitor& v) override;
    void onTriggerEnter(Collider& other) override;
};

// Marks the weight a balloon bunch holds.
class weightProp : public Component {
    PB_COMPONENT(weightProp, Component)
};

// A target the character stops at; hitting it with a stone pushes it in, lets the walk go
// on and, after a delay, shows its hidden object.
class ButtonTrigger : public Component {
    PB_COMPONENT(ButtonTrigger, Component)
public:
    Ref<GameObject> objectToActivate;
    float delayToActivate = 0.0f;
    Ref<GameObject> indicatorFx;
    Ref<GameObject> HitFx;
    Ref<GameObject> aimableScriptObject;
    Ref<TweenAnimation> buttonPushInAnimation;
    bool hasTriggered = false;

    void fields(FieldVisitor& v) override;
    void start() override;
    void onCollisionEnter(const Collision& c) override;

private:
    Routine activate();
};

// A water volume: what falls in splashes; a bird in it stops being a target.
class WaterCollider : public Component {
    PB_COMPONENT(WaterCollider, Component)
public:
    Ref<GameObject> splashFx;  // template
    float coolDown = 0.0f;
    bool readyAfterCoolDown = true;

    void fields(FieldVisitor& v) override;
    void onTriggerEnter(Collider& other) override;

private:
    Routine coolingDown();
};

// The volume behind the play area: stones, fast crates and dead hunters that reach it go.
class BackWall : public Component {
    PB_COMPONENT(BackWall, Component)
public:
    void onTriggerEnter(Collider& other) override;
};

// Removes its object once it is left far enough behind the camera along the path.
class DestroyOffscreen : public Component {
    PB_COMPONENT(DestroyOffscreen, Component)
public:
    float deltaBeforeKill = 10.0f;

    void fields(FieldVisitor& v) override;
    void onEnable() override;

private:
    Routine watch();
};

// A limb that a stone can knock off: it hides (with everything on it) and leaves an effect.
class LimbDismember : public Component {
    PB_COMPONENT(LimbDismember, Component)
public:
    Ref<GameObject> fx;  // template
    bool hasChopped = false;

    void fields(FieldVisitor& v) override;
    void onCollisionEnter(const Collision& c) override;
    void dismemberNow();
};

// Knocks off every limb it touches.
class LimbChecker : public Component {
    PB_COMPONENT(LimbChecker, Component)
public:
    void onCollisionEnter(const Collision& c) override;
};

}  // namespace pb
