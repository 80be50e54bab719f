// The targets of the road finales and the roulette: the chicken shot down the road, the
// big ball that smashes glass, the roulette wheel and its reward slices.
#pragma once

#include <vector>

#include "platform/component.h"
#include "platform/render.h"
#include "platform/rigidbody.h"
#include "platform/text3d.h"

namespace pb {

class TypeRegistry;

// The chicken: kinematic until a stone hits it, then flung down the road; where it comes
// to rest decides the pay.
class BouncyChicken : public Component {
    PB_COMPONENT(BouncyChicken, Component)
public:
    static constexpr float kEndTestDelay = 1.0f;
    static constexpr float kWinDelay = 1.25f;
    static constexpr float kBoingCoolDown = 0.2f;

    Ref<Rigidbody> rb;
    float forceMultipler = 0;  // launch impulse per unit of the power bar's target
    float winTriggerVelocity = 1.0f;
    float boingTrigger = 2.0f;  // contact speed from which a bounce sounds
    Ref<GameObject> boingSfx;   // sound object copied on a loud bounce
    int currentBonusAmount = 0;
    bool gotHit = false;
    bool postDelay = false;
    bool hasWinTriggered = false;
    bool boingCoolDown = true;
    // Seconds the chicken waits for its stone once called in; then it goes by itself, with
    // the power the bar was stopped at, so the finale never waits for ever.
    float letGoAfter = 15.0f;
    bool calledIn = false;  // standing on the road, waiting for its stone

    void fields(FieldVisitor& v) override;
    void onCollisionEnter(const Collision& collision) override;
    void update() override;

    bool checkIfChickenIsflying() const { return gotHit; }
    // The bar has been stopped: the chicken comes onto the road, `arriveIn` seconds from
    // now, and waits there for its stone.
    void callIn(float arriveIn);
    // Called in and not yet flying: the player is to tap it.
    bool isWaitingForTheShot() const { return calledIn && !gotHit; }

private:
    // Flung down the road with the bar's power.
    void launch();
    Routine boingRecover();
    Routine armEndTest();
    Routine comeAndWait(float arriveIn);
    bool called_ = false;
};

// The big ball of the glass finale: counts the panes it smashes and ends the finale at
// the power bar's target.
class LastBall : public Component {
    PB_COMPONENT(LastBall, Component)
public:
    static constexpr float kWinDelay = 2.0f;

    int currentSmahsed = 0;
    bool recahedMax = false;

    void fields(FieldVisitor& v) override;
    void update() override;
    void increaseSmashes();
};

// The wheel: one of its four spins ("S1" … "S4") when it is first shown.
class Roulette : public Component {
    PB_COMPONENT(Roulette, Component)
public:
    static constexpr int kSpinVariants = 4;

    Ref<GameObject> tweenObject;

    void fields(FieldVisitor& v) override;
    void start() override;
    // The spin played, "" before it starts.
    const std::string& spinPlayed() const { return spin_; }

private:
    std::string spin_;
};

// One reward slice of the roulette: a random reward in tens, coloured by its bracket; every
// stone that hits it pays again.
class BonusSlice : public Component {
    PB_COMPONENT(BonusSlice, Component)
public:
    static constexpr int kBlinkSteps = 10;
    static constexpr float kBlinkStep = 0.1f;

    std::vector<Color> allMats;  // one per bracket: up to 20, 40, 60, 80, 100
    Color whiteMat = Color::white();
    Ref<MeshRenderer> meshRenderer;
    Ref<GameObject> hitFx;  // effect template placed in the scene
    Ref<Text3D> rewardTxt;
    float minReward = 0;
    float maxReward = 0;
    int currentReward = 0;

    void fields(FieldVisitor& v) override;
    void start() override;
    void onCollisionEnter(const Collision& collision) override;

    // The bracket colour for `currentReward`; above 100 the slice keeps its colour.
    void updateColor();
    // 10 × ⌊r / 10⌋.
    static int rewardFor(float r);

private:
    Routine blink();
    RoutineHandle blink_;
};

class PlayAudioClip;

// The roulette's hub, where the eye aims first: it pays nothing, and says so. A stone on it
// is stopped with a puff, a "MISS" over the wheel and a dull sound.
class RouletteHub : public Component {
    PB_COMPONENT(RouletteHub, Component)
public:
    static constexpr float kMissShown = 1.0f;

    Ref<GameObject> missFx;   // effect template placed in the scene, copied at each miss
    Ref<GameObject> missTxt;  // shown for a moment over the wheel, which does not turn it
    Ref<PlayAudioClip> missSound;
    int misses = 0;

    void fields(FieldVisitor& v) override;
    void onCollisionEnter(const Collision& collision) override;

private:
    Routine hideTheMiss();
    RoutineHandle hide_;
};

void registerFinaleTargetTypes(TypeRegistry& registry);

}  // namespace pb
