// Mixes playing clips into interleaved stereo floats. It takes no locks: the device that
// calls mix() from its own thread guards play/stop/mix with its lock (SdlAudio does).
//
// The mix never clips: each clip has its own gain and a limit on how many of it sound at
// once, the big moments (a headshot, an explosion) lower the lesser clips for a moment,
// and a soft limiter on the master bus bends every peak under the ceiling.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pb::desktop {

// How one clip sits in the mix.
struct ClipMix {
    enum class Steal { Oldest, Quietest };
    float gain = 1.0f;  // linear, on top of the play's volume
    int maxVoices = 0;  // of this clip at once (0: only the mixer's own limit)
    // Which voice of this clip gives way to a new one past maxVoices. With Quietest a new
    // play quieter than every voice already sounding is the one dropped.
    Steal steal = Steal::Oldest;
};

// While a `when` clip starts, the `duck` clips are lowered to `gain` for `hold` seconds and
// then come back over `release` seconds.
struct DuckRule {
    std::vector<std::string> when;
    std::vector<std::string> duck;
    float gain = 0.5f;  // linear
    float hold = 0.2f;
    float release = 0.2f;
};

struct MixSettings {
    float master = 1.0f;  // linear gain of the whole mix before the limiter
    // The limiter leaves levels up to `knee` alone and bends louder ones smoothly towards
    // `ceiling`, which no sample ever passes: a peak x rooms (ceiling - knee) over the knee
    // comes out at knee + room x / (1 + x). Linear, 0 < knee < ceiling <= 1.
    float knee = 0.5011872f;     // -6 dBFS
    float ceiling = 0.8709636f;  // -1.2 dBFS
    float release = 0.12f;       // seconds for the gain to come back after a peak
    std::vector<DuckRule> ducking;
};

class Mixer {
public:
    // At most this many clips sound at once; a new one replaces the oldest.
    static constexpr int kMaxVoices = 32;
    // The limiter looks this far ahead, so the mix comes out this late (1.5 ms).
    static constexpr double kLookaheadSeconds = 0.0015;

    explicit Mixer(int sampleRate = 48000);
    int sampleRate() const { return sampleRate_; }
    // Frames between a play and its first sample in mix()'s output.
    int latencyFrames() const { return lookahead_; }

    void addClip(const std::string& name, std::vector<float> monoSamples, ClipMix mix = {});
    bool hasClip(std::string_view name) const { return index_.find(name) != index_.end(); }
    size_t clipCount() const { return clips_.size(); }
    // Seconds the clip lasts; 0 when unknown.
    double clipSeconds(std::string_view name) const;
    // Rules naming unknown clips are kept and match nothing.
    void setMix(MixSettings settings);
    const MixSettings& mixSettings() const { return settings_; }

    // Starts the clip from its beginning at `volume` (0..1), overlapping whatever already
    // plays, within the clip's voice limit. False for an unknown clip.
    bool play(std::string_view clip, float volume, uint64_t channelId = 0);
    // Silences the voices of a channel (0: every voice).
    void stop(uint64_t channelId);
    // Writes the next `frames` frames of the mix to `out` (2 floats a frame), every sample
    // inside -ceiling..ceiling, and advances the voices.
    void mix(float* out, int frames);
    int activeVoices() const;
    // Voices of one clip sounding now (a voice fading out after giving way not counted).
    int voicesOf(std::string_view clip) const;

private:
    static constexpr int kChunk = 256;  // frames mixed per pass

    struct Clip {
        std::string name;
        std::shared_ptr<const std::vector<float>> samples;
        ClipMix mix;
        // Loudest sample from each block of kPeakBlock to the clip's end: how loud a voice
        // still is at its position.
        std::vector<float> peakFrom;
        // Ducking: the gain now, where it heads, frames left at the target, and the step
        // back to full gain once the hold is over.
        float duck = 1.0f, duckTarget = 1.0f, duckRelease = 1.0f;
        long duckHold = 0;
        std::vector<float> envelope;  // this pass's duck gain per frame
        bool ducked = false;          // the envelope differs from 1 in this pass
    };
    struct Voice {
        int clip = -1;  // -1: free
        size_t position = 0;
        float volume = 0;
        uint64_t channel = 0;
        uint64_t started = 0;  // play order, to find the oldest
        int fadeLeft = 0;      // > 0: giving way, silent after this many frames
    };
    static constexpr size_t kPeakBlock = 256;

    struct Rule {
        std::vector<int> targets;  // clip indices lowered
        float gain;
        long holdFrames;
        float releaseStep;
    };

    float loudness(const Voice& v) const;
    void resolveRules();
    void startDucks(int clip);
    void advanceDucks(int frames);
    void limit(float* out, int frames);

    int sampleRate_;
    std::vector<Clip> clips_;
    std::map<std::string, int, std::less<>> index_;
    MixSettings settings_;
    std::vector<Rule> rules_;
    std::vector<std::vector<int>> ducksOf_;  // per clip: the rules its start sets off
    Voice voices_[kMaxVoices];
    uint64_t plays_ = 0;
    int fadeFrames_;

    // The limiter: the last lookahead_+1 frames wait in `delay_` while the gain they need is
    // known; `need_` holds each one's gain and `window_` the indices of its running minimum.
    int lookahead_;
    std::vector<float> delay_;  // 2 floats a frame
    std::vector<float> need_;
    std::vector<long> window_;  // frame numbers, a ring of lookahead_+1
    int windowHead_ = 0, windowSize_ = 0;
    long frameCount_ = 0;
    float gain_ = 1.0f;
    float attack_, release_, duckAttack_;
    std::vector<float> bus_;  // one pass's sum, 2 floats a frame
};

// dB to a linear gain and back.
float fromDecibels(float db);
float toDecibels(float linear);

}  // namespace pb::desktop
