/*
 * Connects a world's Audio, Haptics and Browser systems to desktop devices. installDesktopDevices
 * gives the systems their backends and reports whether sound and rumble opened. Bad sound data or
 * a page that fails to open is only logged, so neither stops the game.
 */
#include "platform/desktop/backends.h"

#include "platform/desktop/synth.h"
#include "platform/log.h"

namespace pb::desktop {

SdlAudioBackend::SdlAudioBackend(const std::string& assetsDir) {
    std::vector<DataError> errors;
    const SoundList sounds = loadSounds(assetsDir + "/sounds.json", errors);
    for (const DataError& e : errors) logError("data", e.text());
    // Filled before the device opens, so the sounds are in place when playback can start.
    fillMixer(audio_.mixer(), sounds);
    audio_.open();
}

RumblePreset rumblePreset(HapticImpact impact) {
    switch (impact) {
        case HapticImpact::Light: return {0.25f, 25};
        case HapticImpact::Medium: return {0.5f, 40};
        case HapticImpact::Heavy: return {1.0f, 70};
        case HapticImpact::Soft: return {0.3f, 90};
    }
    // Reached only by a value outside the four cases; it feels like Medium.
    return {0.5f, 40};
}

void SdlHapticsBackend::play(HapticImpact impact) {
    RumblePreset p = rumblePreset(impact);
    rumble_->rumble(p.strength, p.milliseconds);
}

void SdlBrowserBackend::open(const std::string& url) {
    std::string why;
    if (!openWebPage(url, &why)) logWarning("browser", "cannot open " + url + ": " + why);
}

DesktopDevices installDesktopDevices(World& world, const std::string& assetsDir) {
    DesktopDevices d;
    auto* audio =
        static_cast<SdlAudioBackend*>(world.system<Audio>().setBackend(std::make_unique<SdlAudioBackend>(assetsDir)));
    d.sound = audio->device().isOpen();
    auto rumble = std::make_unique<SdlRumble>();
    // Without a rumble device, Haptics keeps the backend it already had.
    if (rumble->open()) {
        world.system<Haptics>().setBackend(std::make_unique<SdlHapticsBackend>(std::move(rumble)));
        d.rumble = true;
    }
    world.system<Browser>().setBackend(std::make_unique<SdlBrowserBackend>());
    return d;
}

}  // namespace pb::desktop
