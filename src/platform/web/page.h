// The browser's own pieces of the web build, beside the desktop back ends it shares (SDL2's
// window, input and audio, the GL renderer): opening the privacy page in a new tab, the
// phone's vibration, and keeping the stored settings in the browser's persistent storage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/browser.h"
#include "platform/desktop/mixer.h"
#include "platform/haptics.h"
#include "platform/settings.h"
#include "platform/world.h"

namespace pb::web {

// Opens an address (already checked to be http or https by Browser) in a new tab, with no
// link back to the game's page.
class TabBrowserBackend final : public BrowserBackend {
public:
    void open(const std::string& url) override;
};

// navigator.vibrate, where the browser has it (phones); a no-op elsewhere, said nowhere.
class VibrationBackend final : public HapticsBackend {
public:
    void play(HapticImpact impact) override;
};

// The game's sound in the page: the desktop's mixer, mixed here a little ahead of the
// browser's clock each frame and handed to the page's AudioWorklet (page.js), which the
// first tap opens. Before that tap, and while the page is hidden, plays are dropped as a
// phone would not sound them either.
class PageAudioBackend final : public AudioBackend {
public:
    static constexpr int kSampleRate = 48000;
    explicit PageAudioBackend(const std::string& assetsDir);
    void play(const AudioPlay& play) override;
    void stop(uint64_t channelId) override { mixer_.stop(channelId); }
    // After each frame: mixes what the worklet will need next and sends it.
    void pump();

private:
    desktop::Mixer mixer_;
    std::vector<float> block_;
};

// Puts the page's sound, browser and vibration back ends into the world.
void installPageDevices(World& world, const std::string& assetsDir);
// The page's sound after each frame (nothing when it has none).
void pumpPageAudio(World& world);

// Copies the stored settings to IndexedDB after each commit of the store, and says once when
// the browser refuses to keep them (the game plays on with the store in memory).
class PageStorage {
public:
    // After each frame: notices a commit of the store and has the file copied.
    void afterFrame(StoredSettings& settings);
    // Flushes the store now and copies it (the page is being hidden or closed).
    void saveNow(StoredSettings& settings);
    bool refusedReported() const { return reported_; }

private:
    void reportRefusal();
    int64_t lastStamp_ = -1;
    bool reported_ = false;
};

// "" when the browser keeps the storage; otherwise why not.
std::string storageRefusal();

// Tells the page's script the game's runtime has started (before the window opens).
void announceRuntime();
// Tells the page's script the first frame is drawn (it removes the loading text).
void announceFirstFrame();
// Shows a line of text over the page (a bad address parameter, a failed start).
void showPageMessage(const std::string& text);

}  // namespace pb::web
