// Short-lived feedback during play: pop-up texts copied from inactive templates (headshots,
// long shots, rewards, zone completion), a confetti burst, the danger flash and the win
// text; the filling danger overlay; objects that switch themselves off.
#pragma once

#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/ui.h"

namespace pb {

class GameplayUiFeedback : public Component {
    PB_COMPONENT(GameplayUiFeedback, Component)
public:
    static Ref<GameplayUiFeedback> instance;

    Ref<GameObject> winTxt;
    Ref<GameObject> outOfBAlls;
    Ref<GameObject> dangerEffect;
    Ref<GameObject> customText;
    Ref<GameObject> zoneCompleteTxt;
    Ref<GameObject> confettiBlast;
    Ref<GameObject> sharpShooterTxt;
    // Only the first is used, for the headshot pop-up.
    std::vector<Ref<GameObject>> complimentTexts;
    float longShotRange = 30.0f;

    void onGameWin();
    // Counts the headshot and shows the running count; nothing for a body kill.
    void showComplimentText(bool isHeadShot);
    void showSharpShooterText(float shotDistance);
    void showCustomText(const std::string& text);
    void showDangerEffect();
    void showOutOfBalls();
    void showZoneCompletedText();
    void spawnConfettiBlast();

    void fields(FieldVisitor& v) override;
    void awake() override { instance = this; }

    // The copy made by the last pop-up (tests and effects that follow it).
    GameObject* lastPopup() const { return lastPopup_.get(); }

private:
    // Copies the template next to itself, shows `text` on it when given, shrinks it away
    // after `shrinkAfter` seconds (none when negative) and removes it after `lifetime`.
    GameObject* popup(GameObject* templ, const std::string* text, float shrinkAfter, float lifetime);
    Routine shrinkLater(Ref<GameObject> copy, float after);
    Ref<GameObject> lastPopup_;
};

// The danger overlay: an image that fills over `timeToFill` seconds while the player is in
// trouble, with its warning text.
class DangerEffect : public Component {
    PB_COMPONENT(DangerEffect, Component)
public:
    static Ref<DangerEffect> instance;

    float timeToFill = 2.0f;
    bool canFill = false;
    Ref<Image> myImage;
    Ref<GameObject> textOutOFMoves;

    void startingTheEffect(float duration);
    void stopTheEffect();

    void fields(FieldVisitor& v) override;
    void awake() override { instance = this; }
    void start() override;
    void update() override;
};

// Switches its object off `timeToDisable` seconds after it first appears.
class DisableItSelf : public Component {
    PB_COMPONENT(DisableItSelf, Component)
public:
    float timeToDisable = 1.0f;

    void fields(FieldVisitor& v) override { v.field("timeToDisable", timeToDisable); }
    void start() override { startRoutine(disableLater()); }

private:
    Routine disableLater();
};

}  // namespace pb
