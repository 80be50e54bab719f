// The game's sound as the speaker gets it, with no sound card: a back end that plays every
// request through the desktop mixer with the shipped clips (assets/sounds.json) and mixes
// it in step with the virtual clock, measuring the output as it goes. With PB_MIX_WAV set
// to a path, the mix is also written there as a 16-bit stereo WAV, to listen to (run one
// test: each new MixedSound starts the file again).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/audio.h"
#include "platform/desktop/mixer.h"
#include "platform/desktop/synth.h"

namespace pb::test {

// Peak, loudness and clipping of a stretch of output.
struct MixLevels {
    long samples = 0;
    long clipped = 0;  // samples at or past full scale: a speaker would square them off
    double peak = 0, squares = 0;

    void add(const float* s, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            const double a = std::fabs(double(s[i]));
            peak = std::max(peak, a);
            squares += a * a;
            clipped += a >= 1.0;
        }
        samples += long(n);
    }
    static double dbfs(double v) { return v > 0 ? 20.0 * std::log10(v) : -200.0; }
    double peakDbfs() const { return dbfs(peak); }
    double rmsDbfs() const { return samples ? dbfs(std::sqrt(squares / double(samples))) : -200.0; }
};

class MixedSound final : public AudioBackend {
public:
    static constexpr int kRate = 48000;

    explicit MixedSound(const std::string& soundsFile = std::string(PB_SOURCE_DIR) + "/assets/sounds.json")
        : mixer_(kRate) {
        std::vector<DataError> errors;
        desktop::fillMixer(mixer_, desktop::loadSounds(soundsFile, errors));
        for (const DataError& e : errors) ADD_FAILURE() << e.text();
        if (const char* wav = std::getenv("PB_MIX_WAV"); wav && *wav) {
            wav_.open(wav, std::ios::binary);
            wav_.write(std::string(44, '\0').data(), 44);  // the header, written at the end
        }
    }
    ~MixedSound() override {
        if (!wav_) return;
        const uint32_t data = uint32_t(wavSamples_ * 2);
        wav_.seekp(0);
        auto u32 = [&](uint32_t v) { wav_.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](uint16_t v) { wav_.write(reinterpret_cast<const char*>(&v), 2); };
        wav_.write("RIFF", 4);
        u32(36 + data);
        wav_.write("WAVEfmt ", 8);
        u32(16);
        u16(1);
        u16(2);
        u32(kRate);
        u32(kRate * 4);
        u16(4);
        u16(16);
        wav_.write("data", 4);
        u32(data);
    }

    void play(const AudioPlay& p) override { mixer_.play(p.clip, p.volume, p.channelId); }
    void stop(uint64_t channelId) override { mixer_.stop(channelId); }
    desktop::Mixer& mixer() { return mixer_; }

    // Mixes on up to `seconds` of sound since the start; sound runs on the real clock, not
    // on the game's (slow motion does not slow it).
    void mixUntil(double seconds) {
        const long target = std::lround(seconds * kRate);
        if (target > frames_) mixFrames(int(target - frames_));
    }
    void mixFrames(int frames) {
        buffer_.resize(size_t(frames) * 2);
        mixer_.mix(buffer_.data(), frames);
        frames_ += frames;
        levels.add(buffer_.data(), buffer_.size());
        if (keep) kept.insert(kept.end(), buffer_.begin(), buffer_.end());
        if (wav_) {
            for (float x : buffer_) {
                const int16_t v = int16_t(std::lround(std::clamp(x, -1.0f, 1.0f) * 32767.0f));
                wav_.write(reinterpret_cast<const char*>(&v), 2);
            }
            wavSamples_ += long(buffer_.size());
        }
    }
    double seconds() const { return double(frames_) / kRate; }

    MixLevels levels;         // everything mixed so far
    bool keep = false;        // keep the samples in `kept` (short runs only)
    std::vector<float> kept;  // 2 floats a frame
    // The levels of the kept samples from `from` to `to` seconds.
    MixLevels levelsBetween(double from, double to) const {
        MixLevels l;
        const size_t a = std::min(kept.size(), size_t(std::max(0.0, from) * kRate) * 2);
        const size_t b = std::min(kept.size(), size_t(std::max(0.0, to) * kRate) * 2);
        if (b > a) l.add(kept.data() + a, b - a);
        return l;
    }

private:
    desktop::Mixer mixer_;
    long frames_ = 0;
    std::vector<float> buffer_;
    std::ofstream wav_;
    long wavSamples_ = 0;
};

}  // namespace pb::test
