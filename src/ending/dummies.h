// The dummy finale: training dummies on their platforms, standing or patrolling; a stone
// in the bull's-eye knocks one down, and once one has fallen the others run at the player.
// The finale ends when a dummy reaches the player.
#pragma once

#include "platform/anim.h"
#include "platform/component.h"
#include "platform/tween.h"

namespace pb {

class DummyPatroling;
class TypeRegistry;

class EndingDummy : public Component {
    PB_COMPONENT(EndingDummy, Component)
public:
    static constexpr float kWinDelay = 1.0f;
    static constexpr float kAttackSlide = 0.2f;

    Ref<Animator> animator;  // states "Die", "TakeDamage", "JumpForward", "Attack"
    float chaseSpeed = 0;
    float startMovingAtDistance = 0;
    float stopAtDistance = 0;
    Ref<GameObject> hitFx;
    Vec3 killForce{};
    bool isDead = false;
    bool isInAttackMode = false;
    float distance = 0;
    Ref<DummyPatroling> dummyPatroling;

    void fields(FieldVisitor& v) override;
    void start() override;
    void update() override;

    void onGettingHit(bool isBullsEye);

private:
    void stopPatrol();
    bool anyStanding();
    void play(std::string_view state);
};

class DummyPatroling : public Component {
    PB_COMPONENT(DummyPatroling, Component)
public:
    float time = 0;          // longest duration of one patrol leg
    float amountToMove = 0;  // half the patrol width
    float minRandom = 0;
    float maxRandom = 0;
    bool hasStopped = false;
    Sequence mySequence;

    void fields(FieldVisitor& v) override;
    void start() override;

    // Stands still at a random sideways offset.
    void RandomPositionSet();
    void stopMoving();
    // 1 in m of the dummies patrol, m falling as the player advances.
    static int patrolOdds(int level);
    bool patrols() const { return patrols_; }

private:
    void patrol();
    bool patrols_ = false;
};

// On each collider of a dummy.
class DummyHitDetection : public Component {
    PB_COMPONENT(DummyHitDetection, Component)
public:
    Ref<EndingDummy> dummy;
    bool isBullsEye = false;

    void fields(FieldVisitor& v) override;
    void onCollisionEnter(const Collision& collision) override;
};

void registerDummyTypes(TypeRegistry& registry);

}  // namespace pb
