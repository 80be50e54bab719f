// Hunters: human targets on an active ragdoll. A stone makes a hunter go limp and stand up
// again; a hunter may walk to the sling and lose the level when it gets there; a killed
// hunter turns into a dead ragdoll with a changed look. Health follows the birds' rules
// (1 per body hit, 2 per headshot), without their first-moments grace.
//
// A hunter is one object tree: its top-level object (`rootObject`, moved and turned when
// walking), the object with Thehunter, its animator, its ActiveRagdoll with a
// RagdollEffect, its target marker, head and body colliders with a HunterHit each, a
// HunterGroundCheck, and optionally a HunterHealthBar and a helmet.
#pragma once

#include <vector>

#include "game/markers.h"
#include "platform/anim.h"
#include "platform/component.h"
#include "platform/ragdoll.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace pb {

class RagdollEffect : public Component {
    PB_COMPONENT(RagdollEffect, Component)
public:
    Ref<ActiveRagdoll> activeRagdoll;
    // How fast the body firms up again after a hit.
    float lerpSpeed = 2.0f;
    // Pin weight of a standing hunter.
    float StandingWeight = 1.0f;

    void fields(FieldVisitor& v) override;
    void fixedUpdate() override;

    void setNewPinWeight(float value);
    bool checkIfCloseToFullWeight() const;
};

class Thehunter : public Component {
    PB_COMPONENT(Thehunter, Component)
public:
    Ref<Animator> hunterAnimator;
    Ref<GameObject> rootObject;
    // Kill effect, left where the stone struck for 3 s.
    Ref<GameObject> KillFx;
    // Effect of every stone that strikes a living hunter (its puff and its sound), left
    // where the stone struck for 2 s; none when unset.
    Ref<GameObject> hitFx;
    std::vector<Ref<MeshRenderer>> bodyMeshes;
    // The colour of a dead hunter's body.
    Color killedMat{0.55f, 0.55f, 0.58f, 1.0f};
    Ref<ActiveRagdoll> activeRagdoll;
    Ref<RagdollEffect> ragdollEffect;
    bool hasAttackPlayer = false;
    float lookAtSpeed = 25.0f;
    float moveSpeed = 1.5f;
    float startMovingAtDistance = 25.0f;
    float stopAtDistance = 2.0f;
    float totalHealth = 4.0f;
    Ref<GameObject> helmet;
    bool wearingHelmet = false;
    Ref<EnemyToLookAt> enemyToLookAt;
    float distance = 0.0f;
    bool isAlive = true;
    bool isInAttackMode = false;

    void fields(FieldVisitor& v) override;
    void checkData(std::vector<DataError>& errors) override;
    void start() override;
    void fixedUpdate() override;

    void onHittingHunter(bool isHeadShot, bool externalDeath, Vec3 stonePos);
    bool AmIAlive() const { return isAlive; }
    // The name the level gives the hunter, as the trace shows it (see enemies::reportedName).
    std::string_view traceName() const;
    float returnHeadShotsToKill() const { return startingHealth; }
    float returnCurrentHeadShots() const { return totalHealth; }
    void checkForHelmet();
    // What an outside death is, for the trace: "explosion" (the default) or "water".
    void setDeathCause(std::string_view cause) { deathCause_ = cause; }

private:
    void killEffect(Vec3 stonePos, bool isHeadShot);
    void spawnFxAt(const GameObject* fxTemplate, Vec3 at, float lifetime);
    Routine physicsRoutine();

    float startingHealth = 4.0f;
    // Its walk at the player has begun (traced once).
    bool walking_ = false;
    std::string_view deathCause_ = "explosion";
};

class HunterHit : public Component {
    PB_COMPONENT(HunterHit, Component)
public:
    Ref<Thehunter> theHunter;
    Ref<RagdollEffect> ragdollEffect;
    // Pin weight a hit leaves the body at.
    float weightToPin = 0.15f;
    bool isHead = false;
    bool readyAfterCoolDown = true;

    void fields(FieldVisitor& v) override;
    void onCollisionEnter(const Collision& contact) override;
    Thehunter* returnTheHunter() const { return theHunter.get(); }

private:
    Routine coolDown();
};

// Drowns a hunter that stands over water.
class HunterGroundCheck : public Component {
    PB_COMPONENT(HunterGroundCheck, Component)
public:
    float radius = 1.0f;
    float offset = 0.5f;
    Ref<GameObject> root;
    Ref<Thehunter> hunter;
    int waterLayer = 0;
    Ref<GameObject> rayStart;

    void fields(FieldVisitor& v) override;
    void update() override;

private:
    bool isDead = false;
};

// The hunter's health as a bar that floats over it (as the bird's bar).
class HunterHealthBar : public Component {
    PB_COMPONENT(HunterHealthBar, Component)
public:
    Ref<Slider> slider;
    Ref<Thehunter> theHunter;
    Ref<GameObject> followObject;
    float lerpSpeed = 5.0f;
    Vec3 differnce{};

    void fields(FieldVisitor& v) override;
    void onEnable() override;
    void fixedUpdate() override;
    void lateUpdate() override;

private:
    void follow();
    bool placed_ = false;
    bool removing_ = false;
};

// The dog: a stone provokes it; it barks, runs at the player and the level is lost.
class DogEnemy : public Component {
    PB_COMPONENT(DogEnemy, Component)
public:
    enum class AllAnimationStates { Idle = 0, Walking = 1 };
    static constexpr std::array<std::string_view, 2> kStateNames = {"Idle", "Walking"};

    bool isAttacking = false;
    Ref<Animator> dogAnimator;
    AllAnimationStates allAnimations = AllAnimationStates::Idle;

    void fields(FieldVisitor& v) override;
    void start() override;
    void onCollisionEnter(const Collision& contact) override;

private:
    Routine attack();
};

}  // namespace pb
