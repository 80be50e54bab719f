// Two rewards for good shooting. The fever: kills fill a meter, and once it is full the
// fever button starts a burst of free electric shots. The bubble: a floating, flashing
// element that brings the meter back when it goes away. The power shot: after the path's
// end in the glass and chicken finales, a bar runs up and down and the finale's first shot
// stops it; the nearer the middle, the bigger the smash target.
#pragma once

#include <string_view>

#include "platform/component.h"
#include "platform/ui.h"

namespace pb {

class FeverMode : public Component {
    PB_COMPONENT(FeverMode, Component)
public:
    static Ref<FeverMode> instance;
    // Whether a fever is running in this scene.
    static bool running() { return instance && instance->inFeverMode; }

    float headShotsToActivate = 8.0f;
    Ref<Button> mainButton;
    Ref<Slider> slider;
    Ref<Text> counterTxt;
    int feverBullets = 0;
    Ref<Image> flashImage;
    float currentHeadShots = 0.0f;
    bool inFeverMode = false;
    int bulletsLeft = 0;

    void fields(FieldVisitor& v) override;
    void awake() override { instance = this; }
    void start() override;
    void update() override;

    void increaseTheFeverMeter(float amountToIncrease);
    void onClickingFeverButton();
    void decreaseBullets();
    void endFeverMode() { endFeverMode("data"); }
    // `reason` names the ender in the trace ("path_end", "bullets", ...).
    void endFeverMode(std::string_view reason);
    void RestartFeverMode();
    bool checkIfIsInFeverMode() const { return inFeverMode; }

private:
    void showMeter(bool on);
    void showCounter(bool on);
    float meterTarget() const;
};

class BubbleMovement : public Component {
    PB_COMPONENT(BubbleMovement, Component)
public:
    float totalDuration = 15.0f;
    float timer = 0.0f;
    Ref<GameObject> flash;
    Ref<GameObject> feverModeStats;
    Vec3 scaleDamp{};
    Vec3 scaleTarget{0.7f, 0.7f, 1.0f};
    float ht = 0.0f;
    float amp = 0.0f;
    float timeToChangeDirection = 0.0f;
    int xDirection = 1;
    int yDirection = 1;

    void fields(FieldVisitor& v) override;
    void update() override;
    void onDisable() override;
    // A tap on the bubble: what it does is up to the scene (it may hide it).
    void onBubblePress() {}
};

class PowerShotUi : public Component {
    PB_COMPONENT(PowerShotUi, Component)
public:
    static Ref<PowerShotUi> instance;

    Ref<GameObject> holder;
    Ref<GameObject> indicator;
    Ref<Slider> slider;
    Ref<GameObject> handIndicator;
    bool isEnabled = false;
    bool canPingPong = false;
    float maxToSmash = 0.0f;
    // The "TAP IN THE GREEN!" line: it asks for the tap that stops the bar, so it goes
    // once the bar has stopped.
    Ref<GameObject> tapHint;

    void fields(FieldVisitor& v) override;
    void awake() override { instance = this; }
    void start() override { canPingPong = true; }
    void fixedUpdate() override;

    void enableTheBar();
    void onGettingFirstTap();
    int returnMaxToSmash() const;
    // The smash target for a bar stopped at `value`: 50 in the middle, falling to 10 near
    // either end.
    static float smashFor(float value);
    // Seconds the stopped bar stays, to show where it stopped, before it leaves the road
    // clear for the finale.
    static constexpr float kStoppedBarShown = 0.6f;

private:
    Routine hideTheStoppedBar();
};

}  // namespace pb
