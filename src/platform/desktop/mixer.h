// Mixes playing clips into interleaved stereo floats. It takes no locks: the device that
// calls mix() from its own thread guards play/stop/mix with its lock (SdlAudio does).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pb::desktop {

class Mixer {
public:
    // At most this many clips sound at once; a new one replaces the oldest.
    static constexpr int kMaxVoices = 32;

    explicit Mixer(int sampleRate = 48000) : sampleRate_(sampleRate) {}
    int sampleRate() const { return sampleRate_; }

    void addClip(const std::string& name, std::vector<float> monoSamples);
    bool hasClip(std::string_view name) const { return clips_.find(name) != clips_.end(); }
    size_t clipCount() const { return clips_.size(); }
    // Seconds the clip lasts; 0 when unknown.
    double clipSeconds(std::string_view name) const;

    // Starts the clip from its beginning at `volume` (0..1), overlapping whatever already
    // plays. False for an unknown clip.
    bool play(std::string_view clip, float volume, uint64_t channelId = 0);
    // Silences the voices of a channel (0: every voice).
    void stop(uint64_t channelId);
    // Adds `frames` frames of the playing voices to silence in `out` (2 floats a frame),
    // clamped to -1..1, and advances them.
    void mix(float* out, int frames);
    int activeVoices() const;

private:
    struct Voice {
        std::shared_ptr<const std::vector<float>> samples;
        size_t position = 0;
        float volume = 0;
        uint64_t channel = 0;
        uint64_t started = 0;  // play order, to find the oldest
    };
    int sampleRate_;
    std::map<std::string, std::shared_ptr<const std::vector<float>>, std::less<>> clips_;
    Voice voices_[kMaxVoices];
    uint64_t plays_ = 0;
};

}  // namespace pb::desktop
