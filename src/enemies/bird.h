// Birds: health, the head and body hits a stone makes, the knock-down every hit causes,
// death and what it reports, the floating health bar, helmets and eggs.
//
// A bird is one object tree: its top-level object (`rootObject`, removed 1 s after death);
// the bird object with TheBird, its body, animator, ragdoll, target marker and behaviour
// (bird_behaviour.h); a head and a body collider, each with a BirdHitDetection; and
// optionally a BirdHealthBar, a helmet with a Helmet and, for a bird that hatches, an egg
// with an EggHitDetection.
#pragma once

#include "game/markers.h"
#include "platform/anim.h"
#include "platform/component.h"
#include "platform/ragdoll.h"
#include "platform/rigidbody.h"
#include "platform/ui.h"

namespace pb {

class BirdAnimation;
class BirdAttacking;

class TheBird : public Component {
    PB_COMPONENT(TheBird, Component)
public:
    Ref<Animator> birdAnimator;
    // Strength of the downward push of the knock-down.
    float fallForce = 0.0f;
    Ref<Rigidbody> birdRigidBody;
    Ref<GameObject> rootObject;
    Ref<ActiveRagdoll> activeRagdoll;
    // Death effect, left at the bird for 3 s.
    Ref<GameObject> explodeFxTemplate;
    // Hit effect, left at the bird for 3 s on every counted hit.
    Ref<GameObject> hpDecreaseFx;
    float totalHealth = 2.0f;
    Ref<GameObject> helmet;
    // The designer lets this bird wear a helmet (the level's roll decides).
    bool wearingHelmet = false;
    Ref<EnemyToLookAt> enemyToLookAt;
    bool isDead = false;
    bool hasUnparented = false;
    bool hasFallenOff = false;
    // While set, damage is ignored: the first 0.5 s of the bird's life.
    bool invinsibleDuration = true;

    void fields(FieldVisitor& v) override;
    void checkData(std::vector<DataError>& errors) override;
    void start() override;
    void update() override;

    void decreaseHp(bool isHeadShot, bool externalDeath);
    void KillMeNow(bool isHeadShot);
    bool checkIFIsAlive() const { return !isDead; }
    // The name the level gives the bird, as the trace shows it (see enemies::reportedName).
    std::string_view traceName() const;
    void MakeTheBirdFall();
    void removeTheParentSpline();
    void showHitFx();
    float returnHeadShotsToKill() const { return startingHealth; }
    float returnCurrentHeadShots() const { return totalHealth; }
    void checkForHelmet();
    // What an outside death is, for the trace: "explosion" (the default) or "water".
    void setDeathCause(std::string_view cause) { deathCause_ = cause; }

private:
    Routine invincibility();
    void spawnFx(GameObject* fxTemplate, float lifetime);

    Ref<BirdAnimation> birdAnimation;
    Ref<BirdAttacking> birdAttacking;
    float startingHealth = 2.0f;
    std::string_view deathCause_ = "explosion";
};

class BirdHitDetection : public Component {
    PB_COMPONENT(BirdHitDetection, Component)
public:
    Ref<TheBird> theBird;
    bool isAttackingBird = false;
    Ref<BirdAttacking> birdAttacking;
    bool isHead = false;
    bool readyAfterCoolDown = true;

    void fields(FieldVisitor& v) override;
    void onCollisionEnter(const Collision& contact) override;
    void tellBirdAttackScriptThatWeHitHim();

private:
    Routine coolDown();
};

// The bird's health as a bar that floats over it. Sits on an object with a Canvas; its
// slider carries a WorldAnchor, so the bar is drawn where the camera sees this object.
class BirdHealthBar : public Component {
    PB_COMPONENT(BirdHealthBar, Component)
public:
    Ref<Slider> slider;
    Ref<TheBird> theBird;  // "TheBird" in data
    Ref<GameObject> followObject;
    float lerpSpeed = 5.0f;
    Vec3 differnce{};

    void fields(FieldVisitor& v) override;
    void awake() override;
    void fixedUpdate() override;
    void lateUpdate() override;

private:
    void follow();
    bool removing_ = false;
};

class Helmet : public Component {
    PB_COMPONENT(Helmet, Component)
public:
    Ref<GameObject> shatterChunk;
    bool hasBroken = false;

    void fields(FieldVisitor& v) override;
    void start() override;
    void onCollisionEnter(const Collision& contact) override;
};

class EggHitDetection : public Component {
    PB_COMPONENT(EggHitDetection, Component)
public:
    Ref<GameObject> shatterChunk;
    Ref<GameObject> birdObjectHolder;
    bool hasBroken = false;

    void fields(FieldVisitor& v) override;
    void onCollisionEnter(const Collision& contact) override;
};

}  // namespace pb
