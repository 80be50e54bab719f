// The sound output: SDL's default audio device fed by a Mixer from SDL's audio thread.
// Without a device (no sound card, a server without audio) the game stays silent and says
// so once; nothing about sound is ever fatal.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "platform/desktop/mixer.h"

namespace pb::desktop {

class SdlAudio {
public:
    static constexpr int kSampleRate = 48000;

    SdlAudio() : mixer_(kSampleRate) {}
    ~SdlAudio() { close(); }
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // Clips are added before open().
    Mixer& mixer() { return mixer_; }

    // Opens the default output and starts it. False (after one message naming the reason)
    // when no device opens; plays are then dropped.
    bool open();
    void close();
    bool isOpen() const { return device_ != 0; }
    // The driver in use ("alsa", "pulseaudio", "dummy", ...), or "" when closed.
    std::string driver() const;

    // Starts a clip; an unknown name is reported once and plays nothing.
    void play(std::string_view clip, float volume, uint64_t channelId);
    void stop(uint64_t channelId);
    int activeVoices();

private:
    static void fill(void* self, uint8_t* stream, int bytes);
    Mixer mixer_;
    uint32_t device_ = 0;
    bool initialised_ = false;
    std::set<std::string, std::less<>> unknownReported_;
};

}  // namespace pb::desktop
