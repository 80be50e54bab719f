/*
 * Turns hits on the finale targets into coins and, for the chicken and the glass ball, into a win.
 * A stone or a timeout launches the chicken, which ends the level when it slows down and pays the
 * platform it touched last; the ball ends it when enough panes are broken. Slices and hub destroy
 * the stone that hits them, the one paying its reward and the other counting a miss. Results leave
 * through game::signals(), and flags such as hasWinTriggered and recahedMax keep an end from
 * firing twice.
 */
#include "ending/finale_targets.h"

#include <cmath>

#include "ending/ending_road.h"
#include "ending/finale_dead_ends.h"
#include "feedback/audio_manager.h"
#include "feedback/gameplay_feedback.h"
#include "game/signals.h"
#include "game/strike_trace.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/registry.h"
#include "platform/tween.h"
#include "platform/world.h"
#include "sling/fever_mode.h"
#include "sling/the_stone.h"

namespace pb {

namespace {
// The smash target the power bar's first tap fixed, as a whole number (0 without a bar).
int maxToSmash() {
    // Read afresh at each use. A result of 0 gives the chicken no impulse and counts as a target
    // the ball has already reached.
    const PowerShotUi* power = PowerShotUi::instance.get();
    return power ? power->returnMaxToSmash() : 0;
}
}  // namespace

// --- BouncyChicken ---

void BouncyChicken::fields(FieldVisitor& v) {
    v.field("rb", rb);
    v.field("forceMultipler", forceMultipler);
    v.field("winTriggerVelocity", winTriggerVelocity);
    v.field("boingTrigger", boingTrigger);
    v.field("boingSfx", boingSfx);
    v.field("currentBonusAmount", currentBonusAmount);
    v.field("gotHit", gotHit);
    v.field("postDelay", postDelay);
    v.field("hasWinTriggered", hasWinTriggered);
    v.field("boingCoolDown", boingCoolDown);
    v.field("letGoAfter", letGoAfter);
    v.field("calledIn", calledIn);
}

// The bonus follows the latest platform touched, not the highest: touching X40 and then bouncing
// back onto X30 leaves 30. Platforms are looked up from the collider's own object, whereas the
// stone is identified by its rigidbody's object when it has one.
void BouncyChicken::onCollisionEnter(const Collision& collision) {
    GameObject* other = collision.rigidbody ? &collision.rigidbody->gameObject() : collision.gameObject;
    if (collision.gameObject)
        if (EndingPlatform* p = collision.gameObject->getComponentInParent<EndingPlatform>(true))
            currentBonusAmount = p->returnAmount();
    // boingCoolDown is true when a sound may play; boingRecover sets it again, so a quick run of
    // bounces gives one sound.
    if (collision.relativeVelocity.length() >= boingTrigger && boingCoolDown) {
        boingCoolDown = false;
        if (GameObject* sfx = boingSfx.get()) {
            // A copy plays and is destroyed, which leaves the original for the next bounce.
            GameObject* copy = world().instantiate(*sfx, sfx->transform().parent());
            copy->setActive(true);
            for (AudioChannel* ch : copy->getComponents<AudioChannel>()) playGameSound(ch, ch->clip);
            world().destroy(copy, 2.0f);
        }
        startRoutine(boingRecover());
    }
    if (!other || other->layer() != kStoneLayer || gotHit) return;
    game::traceHit(world(), gameObject().name(), "chicken");
    launch();
    world().destroy(other);
}

// Shared by the stone hit and the timeout, so both flights follow the same rules. With
// forceMultipler 5 and a smash target of 8 the impulse is 40 along +z.
void BouncyChicken::launch() {
    gotHit = true;
    if (Rigidbody* body = rb.get()) {
        // A kinematic body ignores forces, so this has to come before the impulse.
        body->setIsKinematic(false);
        body->addForce(Vec3{0, 0, 1} * (forceMultipler * float(maxToSmash())), ForceMode::Impulse);
    }
    game::signals().followShot.raise(gameObject());
    startRoutine(armEndTest());
}

// called_ is set at the call and blocks a second countdown; calledIn follows only when the slide
// is over.
void BouncyChicken::callIn(float arriveIn) {
    if (called_) return;
    called_ = true;
    startRoutine(comeAndWait(arriveIn));
}

Routine BouncyChicken::comeAndWait(float arriveIn) {
    co_await wait(arriveIn);
    calledIn = true;
    co_await wait(letGoAfter);
    // The player may have shot, or the level may have ended, during the wait; a second launch
    // would add another impulse.
    if (gotHit || game::signals().levelWon.ask() || game::signals().levelLost.ask()) co_return;
    world().trace().event("finale_timeout").field("kind", "chicken").field("seconds", letGoAfter);
    launch();
}

Routine BouncyChicken::boingRecover() {
    co_await wait(kBoingCoolDown);
    boingCoolDown = true;
}

// Just after launch the chicken can still be slow, and update would take that for coming to rest.
Routine BouncyChicken::armEndTest() {
    co_await wait(kEndTestDelay);
    postDelay = true;
}

void BouncyChicken::update() {
    // A chicken that opened the chest still ends its flight here: the first of the two wins
    // to come decides, and the chest has paid its 200 already.
    if (!postDelay || !gotHit || hasWinTriggered) return;
    Rigidbody* body = rb.get();
    if (!body) return;
    if (body->velocity().length() > winTriggerVelocity) {
        // Fallen past every ground it would never slow down: it has landed nowhere.
        if (!finale::fellOffTheWorld(gameObject())) return;
        // A fall still pays the last platform touched before it.
        finale::traceDeadEnd(world(), "chicken", "fell_off", currentBonusAmount);
    }
    hasWinTriggered = true;
    game::signals().win.raise(kWinDelay, "chicken");
    game::signals().coinsSet.raise(currentBonusAmount);
    body->setVelocity({});
    body->setAngularVelocity({});
}

// --- LastBall ---

void LastBall::fields(FieldVisitor& v) {
    v.field("currentSmahsed", currentSmahsed);
    v.field("recahedMax", recahedMax);
    v.op("increaseSmashes", &LastBall::increaseSmashes);
}

void LastBall::increaseSmashes() { ++currentSmahsed; }

void LastBall::update() {
    if (recahedMax) return;
    // With a target of 6 but only 4 panes on the road, the ball rolls on until no unbroken pane is
    // ahead and then pays 4. When the target is met, it pays the actual count, which can be higher
    // if several panes break between two updates.
    if (currentSmahsed < maxToSmash()) {
        // Fewer panes than the target: it pays the panes it smashed once none is left ahead.
        if (!finale::noPaneLeftAhead(*this)) return;
        finale::traceDeadEnd(world(), "glass", "no_panes_left", currentSmahsed);
    }
    recahedMax = true;
    game::signals().coinsSet.raise(currentSmahsed);
    game::signals().win.raise(kWinDelay, "glass");
    world().destroy(&gameObject());
}

// --- Roulette ---

void Roulette::fields(FieldVisitor& v) { v.field("tweenObject", tweenObject); }

void Roulette::start() {
    // Picks one of the tween sets S1 to S<kSpinVariants>; the + 1 treats the upper end of the
    // range as exclusive.
    spin_ = "S" + std::to_string(world().random().range(1, kSpinVariants + 1));
    if (GameObject* wheel = tweenObject.get()) playTweens(*wheel, spin_);
}

// --- BonusSlice ---

void BonusSlice::fields(FieldVisitor& v) {
    v.field("allMats", allMats);
    v.field("whiteMat", whiteMat);
    v.field("meshRenderer", meshRenderer);
    v.field("hitFx", hitFx);
    v.field("rewardTxt", rewardTxt);
    v.field("minReward", minReward);
    v.field("maxReward", maxReward);
    v.field("currentReward", currentReward);
}

// Rounds down to a multiple of ten: 47.3 gives 40, 50 stays 50 and 9.9 gives 0.
int BonusSlice::rewardFor(float r) { return 10 * int(std::floor(r / 10.0f)); }

void BonusSlice::start() {
    currentReward = rewardFor(world().random().range(minReward, maxReward));
    if (Text3D* t = rewardTxt.get()) t->setText(std::to_string(currentReward));
    updateColor();
}

void BonusSlice::updateColor() {
    // Each top belongs to its own bracket, so 40 takes the second colour and 50 the third. A
    // reward above 100, or a bracket with no entry in allMats, leaves the surface as it is.
    static constexpr int kBracketTops[] = {20, 40, 60, 80, 100};
    MeshRenderer* m = meshRenderer.get();
    if (!m) return;
    for (size_t i = 0; i < std::size(kBracketTops); ++i)
        if (currentReward <= kBracketTops[i]) {
            if (i < allMats.size()) m->setColor(allMats[i]);
            return;
        }
}

void BonusSlice::onCollisionEnter(const Collision& collision) {
    GameObject* stone = collision.rigidbody ? &collision.rigidbody->gameObject() : collision.gameObject;
    if (!stone || stone->layer() != kStoneLayer) return;
    // Destroying the stone keeps it from rolling on and paying at another slice.
    world().destroy(stone);
    if (MeshRenderer* m = meshRenderer.get()) m->setColor(whiteMat);
    // A new hit restarts the blink, so two blinks never fight over the colour.
    stopRoutine(blink_);
    blink_ = startRoutine(blink());
    if (GameObject* fx = hitFx.get()) {
        GameObject* copy =
            world().instantiate(*fx, fx->transform().position(), fx->transform().rotation(), fx->transform().parent());
        copy->setActive(true);
        world().destroy(copy, 2.0f);
    }
    game::traceHit(world(), gameObject().name(), "slice");
    // Raises this slice's reward alone, so each stone that hits pays separately, unlike the ball
    // and the chicken, which set one final amount.
    game::signals().coinsEarned.raise(currentReward);
    if (GameplayUiFeedback* g = GameplayUiFeedback::instance.get()) g->showCustomText(std::to_string(currentReward));
}

// Expects the surface to be white already, as the hit leaves it. Three steps give reward colour,
// white, reward colour, so kBlinkSteps must be odd for the slice to end in its own colour.
Routine BonusSlice::blink() {
    bool white = true;
    for (int i = 0; i < kBlinkSteps; ++i) {
        co_await wait(kBlinkStep);
        if (white) {
            updateColor();
            white = false;
        } else {
            if (MeshRenderer* m = meshRenderer.get()) m->setColor(whiteMat);
            white = true;
        }
    }
}

// --- RouletteHub ---

void RouletteHub::fields(FieldVisitor& v) {
    v.field("missFx", missFx);
    v.field("missTxt", missTxt);
    v.field("missSound", missSound);
    v.field("misses", misses);
}

void RouletteHub::onCollisionEnter(const Collision& collision) {
    GameObject* stone = collision.rigidbody ? &collision.rigidbody->gameObject() : collision.gameObject;
    if (!stone || stone->layer() != kStoneLayer) return;
    // Stopped here, so that it cannot roll on into a slice and pay after all.
    const Vec3 at = stone->transform().position();
    world().destroy(stone);
    ++misses;
    if (GameObject* fx = missFx.get()) {
        // The effect appears where the stone struck, using the position read before the stone was
        // destroyed.
        GameObject* copy = world().instantiate(*fx, at, fx->transform().rotation(), fx->transform().parent());
        copy->setActive(true);
        world().destroy(copy, 2.0f);
    }
    if (GameObject* t = missTxt.get()) {
        t->setActive(true);
        // Without this, the timer of an earlier miss would hide the text too soon for the new one.
        stopRoutine(hide_);
        hide_ = startRoutine(hideTheMiss());
    }
    ShakeSettings shake;
    shake.strength = {0.15f, 0.15f, 0.15f};
    tweenShakeScale(gameObject(), 0.3f, shake);
    if (PlayAudioClip* sound = missSound.get()) sound->playTheClip();
    world().trace().event("miss").field("target", gameObject().name()).field("kind", "hub");
}

Routine RouletteHub::hideTheMiss() {
    co_await wait(kMissShown);
    if (GameObject* t = missTxt.get()) t->setActive(false);
}

void registerFinaleTargetTypes(TypeRegistry& r) {
    r.add<BouncyChicken>();
    r.add<LastBall>();
    r.add<Roulette>();
    r.add<BonusSlice>();
    r.add<RouletteHub>();
}

namespace {
// The glass finale's big ball counts the panes it breaks.
[[maybe_unused]] const bool kBallCounts = [] {
    // The breaker can be another object, such as a stone; only panes broken by an object that
    // carries LastBall itself are counted.
    game::signals().paneSmashed.listen([](GameObject& breaker) {
        if (LastBall* ball = breaker.getComponent<LastBall>()) ball->increaseSmashes();
    });
    return true;
}();
}  // namespace

}  // namespace pb
