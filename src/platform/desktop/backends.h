// The engine's device interfaces (audio.h, haptics.h, browser.h) served by SDL on the
// desktop. installDesktopDevices() puts all three into a world.
#pragma once

#include <memory>
#include <string>

#include "platform/audio.h"
#include "platform/browser.h"
#include "platform/desktop/sdl_audio.h"
#include "platform/desktop/sdl_devices.h"
#include "platform/haptics.h"

namespace pb::desktop {

class SdlAudioBackend final : public AudioBackend {
public:
    // Synthesizes the clips of `<assetsDir>/sounds.json` (errors go to the console; the
    // good clips are kept) and opens the output.
    explicit SdlAudioBackend(const std::string& assetsDir);
    void play(const AudioPlay& play) override { audio_.play(play.clip, play.volume, play.channelId); }
    void stop(uint64_t channelId) override { audio_.stop(channelId); }
    SdlAudio& device() { return audio_; }

private:
    SdlAudio audio_;
};

// Each preset is a strength and a length of rumble.
struct RumblePreset {
    float strength;
    int milliseconds;
};
RumblePreset rumblePreset(HapticImpact impact);

class SdlHapticsBackend final : public HapticsBackend {
public:
    explicit SdlHapticsBackend(std::unique_ptr<SdlRumble> rumble) : rumble_(std::move(rumble)) {}
    void play(HapticImpact impact) override;

private:
    std::unique_ptr<SdlRumble> rumble_;
};

class SdlBrowserBackend final : public BrowserBackend {
public:
    void open(const std::string& url) override;
};

struct DesktopDevices {
    bool sound = false;   // an audio device opened
    bool rumble = false;  // a haptic device opened (otherwise the world has no haptics back end)
};
DesktopDevices installDesktopDevices(World& world, const std::string& assetsDir);

}  // namespace pb::desktop
