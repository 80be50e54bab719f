// The settings panel: opening it holds the game (time scale 0), its two toggles switch
// sound effects and vibration, and a control opens the privacy policy in the browser.
#pragma once

#include <string>

#include "platform/component.h"
#include "platform/ui.h"

namespace pb {

class SettingsManager : public Component {
    PB_COMPONENT(SettingsManager, Component)
public:
    Ref<GameObject> settingsPanel;

    // Opens or closes the panel; the Escape key does the same on a desktop.
    void On_ToggleSettings();
    // Opens the page named by the build setting "privacyPolicyUrl" (http or https only).
    void On_ShowPrivacyPolicy();

    void fields(FieldVisitor& v) override;
    void start() override;
    void update() override;
};

// The sound and vibration toggles. A press calls, in order, onGettingTheButtonType,
// onGettingTheImage and onSwitchingState (bound on each toggle control).
class HapticAndSounds : public Component {
    PB_COMPONENT(HapticAndSounds, Component)
public:
    bool isSound = false;
    Ref<Image> clickedImage;
    Ref<Image> soundImage;
    Ref<Image> vibrationImage;
    std::string onSprite;
    std::string offSprite;

    void onGettingTheButtonType(bool _isSound);
    // The image on `img` (a toggle's object).
    void onGettingTheImage(GameObject* img);
    void onSwitchingState();
    void showCorrectSettingsOnEnbale();

    void fields(FieldVisitor& v) override;
    void start() override { showCorrectSettingsOnEnbale(); }
};

}  // namespace pb
