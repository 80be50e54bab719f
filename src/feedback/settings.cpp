/*
 * Runs the settings panel and its two toggles. One component flips the panel's visibility and sets
 * the time scale to match; the other flips a stored 0/1 setting and swaps the on and off sprites.
 * A toggle press is spread over three calls that share isSound and clickedImage, so the switch
 * must come last.
 */
#include "feedback/settings.h"

#include "game/stored_keys.h"
#include "platform/browser.h"
#include "platform/build_settings.h"
#include "platform/input.h"
#include "platform/settings.h"
#include "platform/world.h"

namespace pb {

// --- SettingsManager ---

void SettingsManager::fields(FieldVisitor& v) {
    v.field("settingsPanel", settingsPanel);
    v.op("On_ToggleSettings", &SettingsManager::On_ToggleSettings);
    v.op("On_ShowPrivacyPolicy", &SettingsManager::On_ShowPrivacyPolicy);
}

void SettingsManager::start() {
    if (GameObject* panel = settingsPanel.get()) panel->setActive(false);
}

void SettingsManager::update() {
    if (world().system<Input>().keyDown(Key::Escape)) On_ToggleSettings();
}

void SettingsManager::On_ToggleSettings() {
    GameObject* panel = settingsPanel.get();
    // Without a panel the time scale stays untouched, so the game is never paused with nothing on
    // screen to close.
    if (!panel) return;
    panel->setActive(!panel->activeSelf());
    // Open means paused: every wait, tween and cool-down on game time holds.
    world().setTimeScale(panel->activeSelf() ? 0.0f : 1.0f);
}

void SettingsManager::On_ShowPrivacyPolicy() {
    world().system<Browser>().openUrl(world().system<BuildSettings>().getString("privacyPolicyUrl"));
}

// --- HapticAndSounds ---

void HapticAndSounds::fields(FieldVisitor& v) {
    v.field("isSound", isSound);
    v.field("clickedImage", clickedImage);
    v.field("soundImage", soundImage);
    v.field("vibrationImage", vibrationImage);
    v.field("onSprite", onSprite);
    v.field("offSprite", offSprite);
    v.op("onGettingTheButtonType", &HapticAndSounds::onGettingTheButtonType);
    v.op("onGettingTheImage", &HapticAndSounds::onGettingTheImage);
    v.op("onSwitchingState", &HapticAndSounds::onSwitchingState);
    v.op("showCorrectSettingsOnEnbale", &HapticAndSounds::showCorrectSettingsOnEnbale);
}

void HapticAndSounds::onGettingTheButtonType(bool _isSound) { isSound = _isSound; }

// A null object clears the image; the next switch then still changes the setting but swaps no
// sprite.
void HapticAndSounds::onGettingTheImage(GameObject* img) { clickedImage = img ? img->getComponent<Image>() : nullptr; }

void HapticAndSounds::onSwitchingState() {
    StoredSettings& store = world().settings();
    const std::string_view key = isSound ? keys::sound : keys::vibration;
    // Only 1 counts as on, so a stored 0 or 5 becomes 1 on the first press and 0 on the second.
    const bool wasOn = store.getInt(key) == 1;
    store.setInt(key, wasOn ? 0 : 1);
    // wasOn holds the state before the flip, hence the off sprite when it is true.
    if (Image* image = clickedImage.get()) image->sprite = wasOn ? offSprite : onSprite;
}

void HapticAndSounds::showCorrectSettingsOnEnbale() {
    const StoredSettings& store = world().settings();
    if (Image* image = soundImage.get()) image->sprite = store.getInt(keys::sound) == 1 ? onSprite : offSprite;
    if (Image* image = vibrationImage.get()) image->sprite = store.getInt(keys::vibration) == 1 ? onSprite : offSprite;
}

}  // namespace pb
