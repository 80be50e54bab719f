/*
 * Runs a charge meter that buys a burst of shots, a drifting bubble, and a moving bar that sets
 * the smash target. Kills add to currentHeadShots; at headShotsToActivate the button unlocks, and
 * its click trades the charge for bulletsLeft, which thrown stones use up until endFeverMode. A
 * full meter deactivates its own object, and the bubble's onDisable activates the object it refers
 * to again. The bar swings until the first shot after enableTheBar stops it, and the slider's
 * value at that moment becomes maxToSmash.
 */
#include "sling/fever_mode.h"

#include <cmath>
#include <string>

#include "game/signals.h"
#include "platform/rect_transform.h"
#include "platform/tween.h"
#include "platform/tween_animation.h"
#include "platform/world.h"
#include "sling/sling_controller.h"

namespace pb {

namespace {
const Color kFlashReady{255.0f / 255.0f, 235.0f / 255.0f, 4.0f / 255.0f, 1.0f};
}

// --- fever ---

Ref<FeverMode> FeverMode::instance;

void FeverMode::fields(FieldVisitor& v) {
    v.field("headShotsToActivate", headShotsToActivate);
    v.field("mainButton", mainButton);
    v.field("slider", slider);
    v.field("counterTxt", counterTxt);
    v.field("feverBullets", feverBullets);
    v.field("flashImage", flashImage);
    v.field("currentHeadShots", currentHeadShots);
    v.field("inFeverMode", inFeverMode);
    v.field("bulletsLeft", bulletsLeft);
    v.op("increaseTheFeverMeter", &FeverMode::increaseTheFeverMeter);
    v.op("onClickingFeverButton", &FeverMode::onClickingFeverButton);
    v.op("decreaseBullets", &FeverMode::decreaseBullets);
    v.op("endFeverMode", static_cast<void (FeverMode::*)()>(&FeverMode::endFeverMode));
    v.op("RestartFeverMode", &FeverMode::RestartFeverMode);
}

// The charge as a share of a full meter: 2 of 8 gives 0.25. A threshold of zero or less counts as
// full, which also keeps the division away from zero.
float FeverMode::meterTarget() const { return headShotsToActivate > 0 ? currentHeadShots / headShotsToActivate : 1.0f; }

void FeverMode::showMeter(bool on) {
    if (Slider* s = slider.get()) s->gameObject().setActive(on);
}

void FeverMode::showCounter(bool on) {
    if (Text* t = counterTxt.get()) t->gameObject().setActive(on);
}

void FeverMode::start() {
    showMeter(false);
    // Set directly, so the slider does not ease in from whatever value the scene saved.
    if (Slider* s = slider.get()) s->setValue(meterTarget());
    if (Text* t = counterTxt.get()) t->text = "X" + std::to_string(feverBullets);
}

void FeverMode::update() {
    // Closes part of the remaining gap each frame: with a deltaTime of 0.02 the share is 0.1, so a
    // slider at 0 heading for 0.5 moves to 0.05.
    if (Slider* s = slider.get()) s->setValue(lerp(s->value(), meterTarget(), world().time().deltaTime * 5.0f));
    // A full meter leaves the screen (with whatever the scene put under this object).
    if (!inFeverMode && currentHeadShots >= headShotsToActivate) gameObject().setActive(false);
}

void FeverMode::increaseTheFeverMeter(float amountToIncrease) {
    // Kills during a fever do not charge the next one.
    if (inFeverMode) return;
    currentHeadShots += amountToIncrease;
    if (currentHeadShots > 0) showMeter(true);
    // The charge is not capped, so a further kill with a full meter adds to it and runs this
    // branch again.
    if (currentHeadShots >= headShotsToActivate) {
        if (Button* b = mainButton.get()) {
            b->interactable = true;
            playTweens(b->gameObject(), "Haptic");
        }
        if (Image* f = flashImage.get()) f->color = kFlashReady;
    }
}

void FeverMode::onClickingFeverButton() {
    // Without this test, a second click during a fever would refill bulletsLeft.
    if (inFeverMode) return;
    inFeverMode = true;
    // The charge is spent at the start. Since increaseTheFeverMeter adds nothing while inFeverMode
    // is set, the next meter begins at zero.
    currentHeadShots = 0;
    if (Button* b = mainButton.get()) pauseTweens(b->gameObject(), "Haptic");
    showMeter(false);
    if (SlingController* sling = SlingController::instance.get()) sling->switchElectricEffect(true);
    bulletsLeft = feverBullets;
    showCounter(true);
    world().trace().event("fever").field("action", "start").field("reason", "button");
    if (Image* f = flashImage.get()) f->color = Color::white();
}

void FeverMode::decreaseBullets() {
    if (!inFeverMode) return;
    // The last bullet ends the fever inside this call, so a caller that tests running() afterwards
    // already gets false. With feverBullets at 3 the counter goes X2, X1, X0, and endFeverMode
    // then puts it back to X3 for the next fever.
    --bulletsLeft;
    if (Text* t = counterTxt.get()) t->text = "X" + std::to_string(bulletsLeft);
    if (bulletsLeft <= 0) endFeverMode("bullets");
}

void FeverMode::endFeverMode(std::string_view reason) {
    // Only a fever that was running is traced. The steps below run either way, so RestartFeverMode
    // can use this method to lock the button when the meter was merely charged.
    if (inFeverMode) world().trace().event("fever").field("action", "end").field("reason", reason);
    inFeverMode = false;
    showCounter(false);
    if (SlingController* sling = SlingController::instance.get()) sling->switchElectricEffect(false);
    if (Text* t = counterTxt.get()) t->text = "X" + std::to_string(feverBullets);
    if (Button* b = mainButton.get()) b->interactable = false;
}

void FeverMode::RestartFeverMode() {
    currentHeadShots = 0;
    if (Image* f = flashImage.get()) f->color = Color::white();
    showMeter(false);
    bulletsLeft = 0;
    endFeverMode("restart");
}

// --- bubble ---

void BubbleMovement::fields(FieldVisitor& v) {
    v.field("totalDuration", totalDuration);
    v.field("timer", timer);
    v.field("flash", flash);
    v.field("feverModeStats", feverModeStats);
    v.field("scaleDamp", scaleDamp);
    v.field("scaleTarget", scaleTarget);
    v.field("ht", ht);
    v.field("amp", amp);
    v.field("timeToChangeDirection", timeToChangeDirection);
    v.field("xDirection", xDirection);
    v.field("yDirection", yDirection);
    v.op("onBubblePress", &BubbleMovement::onBubblePress);
}

void BubbleMovement::update() {
    const float t = world().time().deltaTime;
    timer += t;
    if (timer < totalDuration) {
        if (GameObject* f = flash.get()) {
            Transform& ft = f->transform();
            const Vec3 small{0.7f, 0.7f, 1.0f}, big{1.0f, 1.0f, 1.0f};
            // The damped scale only creeps up on its target, so coming within 0.05 counts as
            // arrival and turns the pulse round.
            if ((ft.localScale() - scaleTarget).length() <= 0.05f) scaleTarget = scaleTarget == small ? big : small;
            // The pulses quicken as the time runs out.
            const float smoothing = std::clamp((totalDuration - timer) / totalDuration, 0.05f, 1.0f);
            // At 3 of 15 seconds the smoothing time is 0.8; in the last 0.75 seconds it stays at
            // its floor of 0.05.
            ft.setLocalScale(smoothDamp(ft.localScale(), scaleTarget, scaleDamp, smoothing, t));
        }
    }
    // Picks a new sideways speed, not a direction. At timer 6 of 15 the next change falls between
    // 6 and 15; past totalDuration, std::max keeps the upper bound from dropping below the lower
    // one.
    if (timer > timeToChangeDirection) {
        Random& r = world().random();
        timeToChangeDirection = r.range(timer, std::max(timer, totalDuration));
        ht = float(r.range(10, 100));
        amp = float(r.range(5, 10));
    }
    RectTransform* rect = getComponent<RectTransform>();
    if (!rect) return;
    Vec2 p = rect->anchoredPosition;
    // The edges set a direction instead of flipping it, so a bubble still outside on the next
    // frame keeps heading back rather than jittering.
    if (p.x < -1100.0f)
        xDirection = 1;
    else if (p.x > -95.0f)
        xDirection = -1;
    if (p.y < -1100.0f)
        yDirection = 1;
    else if (p.y > 1200.0f)
        yDirection = -1;
    // The absolute value leaves the sign to xDirection alone. With t 0.02, ht 50 and amp 10, the
    // step is 10 * sin(1) * 0.1, about 0.84.
    p.x += std::abs(amp * std::sin(ht * t) * clamp01(5.0f * t)) * float(xDirection);
    p.y += 120.0f * t * float(yDirection);
    rect->anchoredPosition = p;
}

void BubbleMovement::onDisable() {
    // Disabled at 9 of 15 seconds, the bubble only brings the meter's object back; at 15 or later
    // it also clears the charge.
    GameObject* stats = feverModeStats.get();
    if (!stats) return;
    stats->setActive(true);
    // A bubble left until its time ran out costs the charged meter.
    if (timer >= totalDuration)
        if (FeverMode* fever = stats->getComponent<FeverMode>()) fever->RestartFeverMode();
}

// --- power shot ---

Ref<PowerShotUi> PowerShotUi::instance;

void PowerShotUi::fields(FieldVisitor& v) {
    v.field("holder", holder);
    v.field("indicator", indicator);
    v.field("slider", slider);
    v.field("handIndicator", handIndicator);
    v.field("isEnabled", isEnabled);
    v.field("canPingPong", canPingPong);
    v.field("maxToSmash", maxToSmash);
    v.field("tapHint", tapHint);
    v.op("enableTheBar", &PowerShotUi::enableTheBar);
    v.op("onGettingFirstTap", &PowerShotUi::onGettingFirstTap);
}

void PowerShotUi::fixedUpdate() {
    if (!canPingPong) return;
    // A triangle wave of game time: 0 at even seconds, 1 at odd ones.
    const double T = world().time().time;
    // At T = 2.25 the remainder is 0.25, its distance from 1 is 0.75, and the slider gets 0.25.
    if (Slider* s = slider.get()) s->setValue(float(1.0 - std::abs(std::fmod(T, 2.0) - 1.0)));
}

void PowerShotUi::enableTheBar() {
    isEnabled = true;
    const game::EndingKind ending = game::signals().ending.ask();
    // isEnabled is set for every ending, but only these two show the bar here. In the others the
    // first shot still goes through onGettingFirstTap and raises finaleFirstTap.
    if ((ending.glass || ending.chicken) && holder) holder->setActive(true);
}

float PowerShotUi::smashFor(float v) {
    float m = v <= 0.5f ? v * 100.0f : (1.0f - v) * 100.0f;
    // Applied last, so it overrides the slope near the ends: 0.3 gives 30, while 0.04 gives 10
    // instead of 4.
    if (v <= 0.1f || v >= 0.9f) m = 10.0f;
    return m;
}

void PowerShotUi::onGettingFirstTap() {
    if (!isEnabled) return;
    // Each thrown stone calls this method. Once the bar has stopped, later shots only put the hand
    // away and leave maxToSmash as it was.
    if (!canPingPong) {
        if (handIndicator) handIndicator->setActive(false);
        return;
    }
    // Cleared first, because fixedUpdate moves the slider only while this is set; the value read
    // below is then the one the player sees. With no slider the value is 0, which gives 10.
    canPingPong = false;
    if (GameObject* hint = tapHint.get()) hint->setActive(false);
    if (GameObject* i = indicator.get())
        if (auto* tween = i->getComponent<TweenAnimation>()) tween->pause();
    maxToSmash = smashFor(slider ? slider->value() : 0.0f);
    game::signals().finaleFirstTap.raise();
    if (game::signals().ending.ask().chicken && handIndicator) handIndicator->setActive(true);
    startRoutine(hideTheStoppedBar());
}

Routine PowerShotUi::hideTheStoppedBar() {
    co_await wait(kStoppedBarShown);
    // The holder is looked up after the wait, as it may have been destroyed in the meantime.
    if (GameObject* h = holder.get()) h->setActive(false);
}

int PowerShotUi::returnMaxToSmash() const { return int(std::floor(maxToSmash)); }

}  // namespace pb
