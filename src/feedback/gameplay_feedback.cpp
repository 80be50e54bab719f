/*
 * Shows brief messages and effects by copying templates, and runs the danger overlay. Every pop-up
 * goes through popup, which fills in the text, activates the copy and schedules its shrinking and
 * removal, so the templates themselves stay unchanged for the next use. DangerEffect works
 * differently: it reuses one image, with canFill as the switch that its start, update and stop
 * methods share. Both classes publish themselves through a static instance.
 */
#include "feedback/gameplay_feedback.h"

#include "game/signals.h"
#include "platform/tween.h"
#include "platform/world.h"

namespace pb {

namespace {
// The shrink has to end before the copy is removed: one begun at 1.5 s is done at 1.9 s, ahead of
// the 2 s lifetime.
constexpr float kShrinkSeconds = 0.4f;
constexpr float kNoShrink = -1.0f;

// An object with no Text is left as it is.
void setTextOn(GameObject& object, const std::string& text) {
    if (Text* t = object.getComponentInChildren<Text>(true)) t->text = text;
}

}  // namespace

Ref<GameplayUiFeedback> GameplayUiFeedback::instance;
Ref<DangerEffect> DangerEffect::instance;

// --- GameplayUiFeedback ---

void GameplayUiFeedback::fields(FieldVisitor& v) {
    v.field("winTxt", winTxt);
    v.field("outOfBAlls", outOfBAlls);
    v.field("dangerEffect", dangerEffect);
    v.field("customText", customText);
    v.field("zoneCompleteTxt", zoneCompleteTxt);
    v.field("confettiBlast", confettiBlast);
    v.field("sharpShooterTxt", sharpShooterTxt);
    v.field("complimentTexts", complimentTexts);
    v.field("longShotRange", longShotRange);
    v.op("onGameWin", &GameplayUiFeedback::onGameWin);
    v.op("showComplimentText", &GameplayUiFeedback::showComplimentText);
    v.op("showSharpShooterText", &GameplayUiFeedback::showSharpShooterText);
    v.op("showCustomText", &GameplayUiFeedback::showCustomText);
    v.op("showDangerEffect", &GameplayUiFeedback::showDangerEffect);
    v.op("showOutOfBalls", &GameplayUiFeedback::showOutOfBalls);
    v.op("showZoneCompletedText", &GameplayUiFeedback::showZoneCompletedText);
    v.op("spawnConfettiBlast", &GameplayUiFeedback::spawnConfettiBlast);
}

GameObject* GameplayUiFeedback::popup(GameObject* templ, const std::string* text, float shrinkAfter, float lifetime) {
    // An unset template means no pop-up, so callers pass their references unchecked.
    if (!templ) return nullptr;
    GameObject* copy = world().instantiate(*templ, templ->transform().parent());
    if (text) setTextOn(*copy, *text);
    // Activated only after the text is set, so the template's own wording is not shown first.
    copy->setActive(true);
    if (shrinkAfter >= 0) startRoutine(shrinkLater(copy, shrinkAfter));
    world().destroy(copy, lifetime);
    lastPopup_ = copy;
    return copy;
}

Routine GameplayUiFeedback::shrinkLater(Ref<GameObject> copy, float after) {
    co_await wait(after);
    // The copy may have been destroyed during the wait, for example with its parent; the reference
    // then reads null and there is nothing to shrink.
    if (GameObject* o = copy.get()) tweenScale(*o, 0.0f, kShrinkSeconds);
}

void GameplayUiFeedback::onGameWin() {
    if (GameObject* t = winTxt.get()) t->setActive(true);
}

void GameplayUiFeedback::showComplimentText(bool isHeadShot) {
    if (!isHeadShot) return;
    // Every headshot kill is counted here, then the pop-up shows the new total.
    game::signals().headshotKill.raise();
    // Asked after the raise, so that the number includes this kill.
    const int count = game::signals().headshots.ask();
    const std::string shown = std::to_string(count) + " HeadShots!";
    // With no template the list gives null and no text appears, but the headshot has already been
    // counted.
    GameObject* templ = complimentTexts.empty() ? nullptr : complimentTexts.front().get();
    popup(templ, &shown, 1.5f, 2.0f);
}

void GameplayUiFeedback::showSharpShooterText(float shotDistance) {
    // The limit itself qualifies: with a range of 30, a shot of exactly 30 is praised and one of
    // 29.9 is not.
    if (shotDistance < longShotRange) return;
    popup(sharpShooterTxt.get(), nullptr, 2.0f, 3.0f);
}

void GameplayUiFeedback::showCustomText(const std::string& text) {
    const std::string shown = "+" + text;
    popup(customText.get(), &shown, 1.5f, 2.0f);
}

void GameplayUiFeedback::showOutOfBalls() { popup(outOfBAlls.get(), nullptr, 1.5f, 2.0f); }

void GameplayUiFeedback::showZoneCompletedText() { popup(zoneCompleteTxt.get(), nullptr, 1.5f, 2.0f); }

void GameplayUiFeedback::spawnConfettiBlast() { popup(confettiBlast.get(), nullptr, kNoShrink, 2.0f); }

void GameplayUiFeedback::showDangerEffect() { popup(dangerEffect.get(), nullptr, kNoShrink, 2.0f); }

// --- DangerEffect ---

void DangerEffect::fields(FieldVisitor& v) {
    v.field("timeToFill", timeToFill);
    v.field("canFill", canFill);
    v.field("myImage", myImage);
    v.field("textOutOFMoves", textOutOFMoves);
    v.op("startingTheEffect", &DangerEffect::startingTheEffect);
    v.op("stopTheEffect", &DangerEffect::stopTheEffect);
}

void DangerEffect::start() {
    myImage = getComponent<Image>();
    // Hidden until a start; one asked for before this first frame stays on.
    if (Image* image = myImage.get(); image && !canFill) image->setEnabled(false);
}

void DangerEffect::startingTheEffect(float duration) {
    // A start during a running effect is ignored, so its duration is dropped and the fill does not
    // jump back to zero.
    if (canFill) return;
    timeToFill = duration;
    // This can be called before start has looked up the image, so it is fetched here if needed.
    if (!myImage) myImage = getComponent<Image>();
    if (Image* image = myImage.get()) {
        image->setFillAmount(0.0f);
        image->setEnabled(true);
    }
    canFill = true;
    if (GameObject* t = textOutOFMoves.get()) t->setActive(true);
}

void DangerEffect::update() {
    if (!canFill) return;
    Image* image = myImage.get();
    if (!image) return;
    // A fill time of zero or less shows the overlay full at once.
    const float step = timeToFill > 0 ? world().time().deltaTime / timeToFill : 1.0f;
    // The share added follows game time: with a 2 s fill, a 0.02 s frame adds 0.01, so a hundred
    // such frames fill the image.
    image->setFillAmount(image->fillAmount() + step);
}

void DangerEffect::stopTheEffect() {
    if (!canFill) return;
    // Cleared first of all the state, which stops update and allows a new start. The fill amount
    // stays as it was, since startingTheEffect resets it.
    canFill = false;
    if (Image* image = myImage.get()) image->setEnabled(false);
    if (GameObject* t = textOutOFMoves.get()) t->setActive(false);
}

// --- DisableItSelf ---

Routine DisableItSelf::disableLater() {
    co_await wait(timeToDisable);
    // Switched off rather than destroyed, so the object can be shown again.
    gameObject().setActive(false);
}

}  // namespace pb
