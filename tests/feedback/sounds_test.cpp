// The game's sound effects: every clip the game plays is defined in assets/sounds.json and
// comes out short, audible, free of clicks and unlike the others.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "feedback/sound_clips.h"
#include "platform/desktop/mixer.h"
#include "platform/desktop/synth.h"

namespace pb {
namespace {

// Samples per second, used both to synthesize the clips and to turn sample counts into seconds.
// The two uses must agree or the measured durations are wrong.
constexpr int kRate = 48000;

// Measurements of one clip. All but seconds are amplitudes in the units of the samples: edge is
// the size of the first sample and tail the root mean square of the closing stretch.
struct Stats {
    double seconds = 0, peak = 0, rms = 0, edge = 0, tail = 0;
};

// Needs at least one sample, because it reads the first one and divides by the length.
Stats statsOf(const std::vector<float>& s) {
    Stats st;
    st.seconds = double(s.size()) / kRate;
    double sum = 0;
    for (float v : s) {
        st.peak = std::max(st.peak, double(std::fabs(v)));
        sum += double(v) * v;
    }
    st.rms = std::sqrt(sum / double(s.size()));
    st.edge = std::fabs(s.front());
    // At 48000 samples a second this is 240 samples. A shorter clip is measured whole, which keeps
    // the start index below from wrapping under zero.
    const size_t last = std::min<size_t>(s.size(), kRate / 200);  // the final 5 ms
    double tail = 0;
    for (size_t i = s.size() - last; i < s.size(); ++i) tail += double(s[i]) * s[i];
    st.tail = std::sqrt(tail / double(last));
    return st;
}

// Cosine similarity of the two clips over their common length.
double likeness(const std::vector<float>& a, const std::vector<float>& b) {
    // The clips are compared from their first samples without shifting either in time. Dividing by
    // both energies removes loudness, so a clip and the same clip at half volume score 1.
    const size_t n = std::min(a.size(), b.size());
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < n; ++i) {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    // The absolute value makes an inverted copy count as alike. A silent clip would divide by
    // zero, so it scores 1.0, which fails the limit of 0.6.
    return aa > 0 && bb > 0 ? std::fabs(ab) / std::sqrt(aa * bb) : 1.0;
}

TEST(SoundClips, EveryClipOfTheGameIsShortAudibleCleanAndDistinct) {
    std::vector<DataError> errors;
    auto params = desktop::loadClipParams(std::string(PB_SOURCE_DIR) + "/assets/sounds.json", errors);
    for (const DataError& e : errors) ADD_FAILURE() << e.text();

    std::map<std::string, std::vector<float>> samples;
    for (std::string_view name : kGameClips) {
        auto it = params.find(std::string(name));
        if (it == params.end()) {
            ADD_FAILURE() << "sounds.json does not define \"" << name << "\"";
            continue;
        }
        std::vector<float> s = desktop::synthesize(it->second, kRate, desktop::clipSeed(name));
        const Stats st = statsOf(s);
        SCOPED_TRACE(std::string(name) + ": " + std::to_string(st.seconds) + " s, peak " + std::to_string(st.peak) +
                     ", rms " + std::to_string(st.rms) + ", first " + std::to_string(st.edge) + ", tail " +
                     std::to_string(st.tail));
        EXPECT_LE(st.seconds, 1.0);  // effects, not music
        EXPECT_GE(st.peak, 0.2);     // heard over the others
        EXPECT_LE(st.peak, 0.95);    // headroom for overlapping effects
        EXPECT_GE(st.rms, 0.03);
        EXPECT_LT(st.edge, 0.02);            // starts from silence: no click
        EXPECT_LT(st.tail, 0.05 * st.peak);  // dies away instead of stopping dead
        samples.emplace(name, std::move(s));
    }
    for (auto a = samples.begin(); a != samples.end(); ++a)
        for (auto b = std::next(a); b != samples.end(); ++b)
            EXPECT_LT(likeness(a->second, b->second), 0.6) << a->first << " sounds like " << b->first;
}

// Energy of a clip between two frequencies: a Hann-windowed DFT of its first 8192 samples,
// sampled every 100 Hz.
double bandEnergy(const std::vector<float>& clip, double from, double to) {
    const size_t n = std::min<size_t>(clip.size(), 8192);
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = clip[i] * (0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(n - 1)));
    double energy = 0;
    for (double f = from; f < to; f += 100.0) {
        const double w = 2.0 * std::numbers::pi * f / kRate;
        const double c = std::cos(w), sn = std::sin(w);
        double re = 0, im = 0, turnRe = 1, turnIm = 0;  // e^{-iwk}, turned one step a sample
        for (size_t k = 0; k < n; ++k) {
            re += x[k] * turnRe;
            im += x[k] * turnIm;
            const double r = turnRe * c + turnIm * sn;
            turnIm = turnIm * c - turnRe * sn;
            turnRe = r;
        }
        energy += re * re + im * im;
    }
    return energy;
}

// A clip's low-pass really cuts: far above the cut (from 8 kHz, and at least 1.2 octaves up)
// there is less than a ten-thousandth of the energy below it. The shot's noise is the one
// that hissed to 20 kHz.
TEST(SoundClips, ALowPassedClipHasNoHissFarAboveItsCut) {
    std::vector<DataError> errors;
    auto params = desktop::loadClipParams(std::string(PB_SOURCE_DIR) + "/assets/sounds.json", errors);
    ASSERT_TRUE(errors.empty()) << errors[0].text();
    ASSERT_EQ(params.count("shot"), 1u);
    EXPECT_EQ(params["shot"].lowpass, 3500.0f);
    int filtered = 0;
    for (const auto& [name, p] : params) {
        if (p.lowpass <= 0) continue;
        ++filtered;
        const std::vector<float> s = desktop::synthesize(p, kRate, desktop::clipSeed(name));
        const double below = bandEnergy(s, 0, p.lowpass);
        const double above = bandEnergy(s, std::max(8000.0, 2.3 * p.lowpass), kRate / 2);
        EXPECT_LT(above, 1e-4 * below) << name << " (low-pass " << p.lowpass
                                       << " Hz): " << 10.0 * std::log10(above / below) << " dB above the cut";
    }
    EXPECT_GE(filtered, 5);
}

// A headshot kill starts four clips in one instant (headshot, hit, kill, thud). Together they
// stay under -1 dBFS, and the shipped ducking lowers the other three under the headshot.
// How loud each clip is inside the mix is read by projecting the mix on that clip played
// alone: with the rule the headshot keeps most of its level and the others are well down.
TEST(SoundClips, AHeadshotKillsFourClipsAtOnceStayUnderTheCeilingWithTheHeadshotOnTop) {
    std::vector<DataError> errors;
    const desktop::SoundList sounds = desktop::loadSounds(std::string(PB_SOURCE_DIR) + "/assets/sounds.json", errors);
    ASSERT_TRUE(errors.empty()) << errors[0].text();
    auto render = [&](const desktop::MixSettings& mix, std::vector<std::string> clips) {
        desktop::Mixer m(kRate);
        desktop::fillMixer(m, sounds);
        m.setMix(mix);
        for (const std::string& clip : clips) EXPECT_TRUE(m.play(clip, 1.0f)) << clip;
        std::vector<float> stereo(static_cast<size_t>(kRate)), left(static_cast<size_t>(kRate) / 2);
        m.mix(stereo.data(), kRate / 2);
        for (size_t i = 0; i < left.size(); ++i) left[i] = stereo[i * 2];
        return left;
    };
    auto share = [](const std::vector<float>& mix, const std::vector<float>& part) {
        double dot = 0, own = 0;
        for (size_t i = 0; i < part.size(); ++i) {
            dot += double(mix[i]) * part[i];
            own += double(part[i]) * part[i];
        }
        return dot / own;
    };
    desktop::MixSettings unducked = sounds.mix;
    std::erase_if(unducked.ducking, [](const desktop::DuckRule& r) {
        return std::find(r.when.begin(), r.when.end(), "headshot") != r.when.end();
    });
    ASSERT_LT(unducked.ducking.size(), sounds.mix.ducking.size()) << "no ducking under a headshot";
    const std::vector<std::string> kill = {"hit", "thud", "kill", "headshot"};
    const std::vector<float> ducked = render(sounds.mix, kill), plain = render(unducked, kill);
    const Stats st = statsOf(ducked);
    EXPECT_LE(st.peak, std::pow(10.0, -1.0 / 20.0));
    EXPECT_GE(st.peak, 0.5) << "the moment is hardly heard";
    // Without the rule the limiter squashes all four, the headshot with them.
    const std::vector<float> headshot = render(sounds.mix, {"headshot"});
    EXPECT_GE(share(ducked, headshot), 0.85);
    EXPECT_GT(share(ducked, headshot), share(plain, headshot) + 0.05);
    for (const char* lesser : {"hit", "thud", "kill"}) {
        const std::vector<float> alone = render(sounds.mix, {lesser});
        EXPECT_LT(share(ducked, alone), 0.7 * share(plain, alone)) << lesser << " is not lowered under the headshot";
    }
}

// Every clip that a scene or prefab names is one the game synthesizes, so nothing plays
// silence.
TEST(SoundClips, EveryClipNamedInTheShippedDataIsDefined) {
    namespace fs = std::filesystem;
    std::vector<DataError> errors;
    const std::string assets = std::string(PB_SOURCE_DIR) + "/assets";
    auto params = desktop::loadClipParams(assets + "/sounds.json", errors);
    // Fields are recognised by key alone, whatever component they sit in. A new field that holds a
    // clip name has to be added here or its values go unchecked.
    const std::set<std::string> clipFields = {"clip", "audioClip", "fiveXCoin", "crashAudioSFx"};
    // A std::function held by name lets the lambda call itself. It walks the whole tree, and where
    // carries the file name along for the failure message.
    std::function<void(const nlohmann::json&, const std::string&)> visit = [&](const nlohmann::json& j,
                                                                               const std::string& where) {
        if (j.is_object()) {
            for (auto it = j.begin(); it != j.end(); ++it) {
                // An empty name or a value that is not a string is passed over, though the walk
                // still descends into nested values.
                if (clipFields.count(it.key()) && it->is_string() && !it->get<std::string>().empty()) {
                    EXPECT_EQ(params.count(it->get<std::string>()), 1u)
                        << where << ": " << it.key() << " \"" << it->get<std::string>() << "\" is not in sounds.json";
                }
                visit(*it, where);
            }
        } else if (j.is_array()) {
            for (const auto& e : j) visit(e, where);
        }
    };
    for (const char* folder : {"scenes", "prefabs"})
        for (const auto& entry : fs::directory_iterator(fs::path(assets) / folder)) {
            if (entry.path().extension() != ".json") continue;
            std::ifstream in(entry.path());
            // With exceptions turned off, text that is not JSON becomes a discarded value. That is
            // neither object nor array, so the walk ends at once.
            visit(nlohmann::json::parse(in, nullptr, false), entry.path().filename().string());
        }
}

}  // namespace
}  // namespace pb
