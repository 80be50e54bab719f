// Sound effects made at start-up from a few numbers each, so the game ships no audio files.
//
// assets/sounds.json:
//   {"clips": {"coin": {"wave": "square", "frequency": 880, "endFrequency": 1320,
//                       "duration": 0.12, "volume": 0.5},
//              "win": {"wave": "triangle", "notes": [523, 659, 784, 1047], "duration": 0.8},
//              "boom": {"wave": "noise", "lowpass": 600, "duration": 0.6, "gain": 3,
//                       "maxVoices": 3, "steal": "quietest"}, ...},
//    "mix": {"master": 4, "knee": -6, "ceiling": -1.2, "release": 0.12,
//            "ducking": [{"when": ["boom"], "duck": ["coin"], "by": -9, "hold": 0.3,
//                         "release": 0.25}]}}
// Every field but the clip's name has a default (see ClipParams and MixSettings); unknown
// fields, wrong types and values out of range are errors that name the file and the JSON
// path. Gains are in dB, levels in dBFS, times in seconds.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data.h"
#include "platform/desktop/mixer.h"

namespace pb::desktop {

enum class Wave { Sine, Square, Triangle, Saw, Noise };

struct ClipParams {
    Wave wave = Wave::Sine;
    float frequency = 440.0f;    // Hz at the start
    float endFrequency = -1.0f;  // Hz at the end (a sweep); below 0: same as frequency
    float duration = 0.2f;       // seconds, at most kMaxClipSeconds
    float attack = 0.005f;       // seconds to full level
    float decay = 2.0f;          // fade after the attack: level = (1 - t)^decay
    float volume = 0.8f;         // 0..1
    float noise = 0.0f;          // 0..1 of white noise mixed in
    // Pitches in Hz played one after another, each for an equal share of the duration and
    // each with the attack and decay (a jingle); empty: one tone from frequency to
    // endFrequency.
    std::vector<float> notes;
    float lowpass = 0.0f;   // Hz: cuts everything above it, 24 dB an octave (0: off)
    float overtone = 0.0f;  // 0..1 of a bell-like partial at 2.76 x the pitch
    // How the clip sits in the mix (not its sound): "gain" dB on every voice, "maxVoices"
    // of it at once (0: no limit of its own), "steal": "oldest" or "quietest" gives way.
    ClipMix mix;
};

// The whole sound list: the clips and the mix they play in.
struct SoundList {
    std::map<std::string, ClipParams> clips;
    MixSettings mix;
};

inline constexpr float kMaxClipSeconds = 5.0f;
// A clip is a few numbers: a sound list this large is not one.
inline constexpr uintmax_t kMaxSoundsFileBytes = uintmax_t(1) << 20;

// Reads clip definitions. A missing file is no error (no clips). Broken clips are left out,
// each with its errors; the good ones are kept.
std::map<std::string, ClipParams> loadClipParams(const std::string& path, std::vector<DataError>& errors);
std::map<std::string, ClipParams> parseClipParams(std::string_view json, const std::string& file,
                                                  std::vector<DataError>& errors);
// The same, with the "mix" section; a broken mix section is reported and the defaults kept.
SoundList loadSounds(const std::string& path, std::vector<DataError>& errors);
SoundList parseSounds(std::string_view json, const std::string& file, std::vector<DataError>& errors);
// Synthesizes every clip of the list into the mixer and sets its mix.
void fillMixer(Mixer& mixer, const SoundList& sounds);

// Mono samples in -1..1. The same parameters always give the same samples (the noise is
// seeded from `seed`).
std::vector<float> synthesize(const ClipParams& params, int sampleRate, uint32_t seed = 1);
// A stable seed per clip name, so a clip's noise is the same on every run and two noisy
// clips do not share theirs.
uint32_t clipSeed(std::string_view name);

}  // namespace pb::desktop
