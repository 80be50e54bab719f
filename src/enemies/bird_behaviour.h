// What a living bird does: the animation it shows (standing, walking or flying, by a ray
// to the ground), dying over water, riding a spline that waits for the camera, aiming a
// look-at target at the sling and, for an attacking bird, turning to the player, flying at
// the camera while the player stands at a zone, and losing the level when it arrives.
#pragma once

#include <array>
#include <string_view>

#include "platform/anim.h"
#include "platform/component.h"
#include "platform/rigidbody.h"

namespace pb {

class TheBird;
class BirdAttacking;
class SplineSpeedWalker;

class BirdAnimation : public Component {
    PB_COMPONENT(BirdAnimation, Component)
public:
    // Played as the animator state of the same name.
    enum class AllAnimationStates { Idle = 0, Flying = 1, Walking = 2 };
    static constexpr std::array<std::string_view, 3> kStateNames = {"Idle", "Flying", "Walking"};
    static std::string_view stateName(AllAnimationStates s) { return kStateNames[static_cast<int>(s)]; }

    // Set once the water check has fired (it fires at most once).
    bool isDead = false;
    bool knockedOnce = false;
    Ref<Animator> birdAnimator;
    AllAnimationStates startAnimation = AllAnimationStates::Idle;
    AllAnimationStates knockedOnceAnimation = AllAnimationStates::Flying;
    // Length of the ground ray.
    float radius = 1.0f;
    // Height above the origin where both rays start.
    float offset = 0.0f;
    // Layers that count as ground.
    int mask = -1;
    // Layers searched for water; 0 (the default) means no water check.
    int waterLayer = 0;
    Ref<GameObject> rayStart;

    void fields(FieldVisitor& v) override;
    void start() override;
    void update() override;

    void hasKnockedOnce() { knockedOnce = true; }
    void killedTheBird();

private:
    Vec3 origin() const;

    Ref<TheBird> theBird;
    Ref<BirdAttacking> birdAttacking;
};

class BirdAttacking : public Component {
    PB_COMPONENT(BirdAttacking, Component)
public:
    Ref<Animator> birdAnimator;
    // Feathers of a hit reaction, left at the bird for 3 s.
    Ref<GameObject> singleHitFeatherFX;
    Ref<GameObject> rootObject;
    Ref<Rigidbody> rb;
    bool hasAttackPlayer = false;
    float lookAtSpeed = 25.0f;
    float moveSpeed = 4.0f;
    float startMovingAtDistance = 30.0f;
    float stopAtDistance = 2.5f;
    float distance = 0.0f;
    bool isInAttackMode = false;
    // A hit reaction is playing.
    bool hitCoolDownDelay = false;
    Vec3 startingPos{};

    void fields(FieldVisitor& v) override;
    void start() override;
    void fixedUpdate() override;

    bool HasAttackPlayer() const { return hasAttackPlayer; }
    bool checkIFChasingPlayer() const { return hasAttackPlayer; }
    bool isGivingHitReaction() const { return hitCoolDownDelay; }
    void onHittingBird(bool isHeadShot);

private:
    Routine hitReaction();

    Ref<BirdAnimation> birdAnimation;
    Ref<TheBird> theBird;
    // Its flight at the player has begun (traced once).
    bool flying_ = false;
};

// Keeps a look-at target on the sling once the bird is near enough along the path.
class BirdLookAt : public Component {
    PB_COMPONENT(BirdLookAt, Component)
public:
    Ref<GameObject> lookAt;
    float distanceToStartFollowing = 10.0f;
    bool canLookAT = true;

    void fields(FieldVisitor& v) override;
    void fixedUpdate() override;
};

// On the object that carries a bird's spline walker: holds the walker until the camera
// comes within `distanceBeforeStartMoving` along the path, when asked to.
class BirdMovementActivator : public Component {
    PB_COMPONENT(BirdMovementActivator, Component)
public:
    bool isDistanecBasedActivation = false;
    float distanceBeforeStartMoving = 13.0f;
    float startingSpeed = 0.0f;
    bool hasStartedMoving = false;

    void fields(FieldVisitor& v) override;
    void start() override;

private:
    Routine checkDistance();
    Ref<SplineSpeedWalker> walker;
};

}  // namespace pb
