/*
 * Reads a JSON list of sound clips with its mix settings, and renders each clip's parameters into
 * mono samples for the mixer. Loading checks the file and passes its text to the parser, which
 * reads the clips first because the ducking rules are checked against the clips that were
 * accepted. Errors gather in one shared vector: a clip with an error is left out while the others
 * stay, and an error in the mix leaves the default mix. Filling the mixer then synthesizes the
 * accepted clips at the mixer's sample rate.
 */
#include "platform/desktop/synth.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/json_data.h"
#include "platform/safe_file.h"

namespace pb::desktop {

using json = nlohmann::json;

namespace {

// Gathers the errors of one clip, or of the mix section, and remembers in `ok` that there was one.
// Callers use `ok` to drop the whole object at the end, so reading goes on after an error and one
// run reports several. It holds references, so the file name and the vector must outlive it.
struct Reader {
    const std::string& file;
    std::vector<DataError>& errors;
    bool ok = true;

    void error(const std::string& path, const std::string& message) {
        errors.push_back({file, path, message});
        ok = false;
    }
    void number(const json& j, const std::string& path, float& out, float lo, float hi) {
        if (!j.is_number()) {
            error(path, "expected a number, found " + std::string(j.type_name()));
            return;
        }
        double v = j.get<double>();
        // Both ends of the range pass. Written as a negation so that a NaN would fail too. On
        // failure `out` keeps its earlier value, usually the default.
        if (!(v >= lo && v <= hi)) {
            std::ostringstream m;
            m << "expected a number from " << lo << " to " << hi << ", found " << v;
            error(path, m.str());
            return;
        }
        out = float(v);
    }
};

// parseSounds casts the index of a name to Wave, so this order must match the enum's values, and
// the loop there counts to 5.
const char* kWaveNames[] = {"sine", "square", "triangle", "saw", "noise"};
constexpr size_t kMaxNotes = 32;
constexpr size_t kMaxDuckRules = 32;

// `phase` is in turns, 0 to 1, and the result lies in -1..1. The triangle starts at its top: phase
// 0 gives 1, 0.5 gives -1 and 0.75 gives 0. Noise ignores the phase and returns the caller's
// random value.
double waveAt(Wave wave, double phase, double white) {
    switch (wave) {
        case Wave::Sine: return std::sin(2.0 * std::numbers::pi * phase);
        case Wave::Square: return phase < 0.5 ? 1.0 : -1.0;
        case Wave::Triangle: return 4.0 * std::fabs(phase - 0.5) - 1.0;
        case Wave::Saw: return 2.0 * phase - 1.0;
        case Wave::Noise: return white;
    }
    return 0.0;
}

// The "mix" section. Every clip it names must be one of the list's good clips.
bool readMix(const json& j, const std::string& file, const std::map<std::string, ClipParams>& clips,
             std::vector<DataError>& errors, MixSettings& mix) {
    Reader r{file, errors};
    if (!j.is_object()) {
        r.error("/mix", "expected an object of mix settings, found " + std::string(j.type_name()));
        return false;
    }
    // The file gives levels in dB while MixSettings holds linear gains. Starting from the defaults
    // in dB lets an absent field come through the conversion at the end unchanged; master starts
    // at 0 dB, a gain of 1.
    float knee = toDecibels(mix.knee), ceiling = toDecibels(mix.ceiling), master = 0;
    for (auto& [key, v] : j.items()) {
        const std::string path = "/mix/" + key;
        if (key == "master") {
            r.number(v, path, master, -24.0f, 24.0f);
        } else if (key == "knee") {
            r.number(v, path, knee, -40.0f, 0.0f);
        } else if (key == "ceiling") {
            r.number(v, path, ceiling, -20.0f, 0.0f);
        } else if (key == "release") {
            r.number(v, path, mix.release, 0.001f, 5.0f);
        } else if (key == "ducking") {
            if (!v.is_array() || v.size() > kMaxDuckRules) {
                r.error(path, "expected an array of at most " + std::to_string(kMaxDuckRules) +
                                  " rules {when, duck, by, hold, release}, found " + std::string(v.type_name()));
                continue;
            }
            for (size_t i = 0; i < v.size(); ++i) {
                const std::string rulePath = path + "/" + std::to_string(i);
                const json& rule = v[i];
                if (!rule.is_object()) {
                    r.error(rulePath,
                            "expected a rule {when, duck, by, hold, release}, found " + std::string(rule.type_name()));
                    continue;
                }
                DuckRule d;
                float by = toDecibels(d.gain);
                // Set as soon as the field is seen, even when its value is bad, so a malformed
                // list is not reported a second time as missing.
                bool hasWhen = false, hasDuck = false;
                for (auto& [field, value] : rule.items()) {
                    const std::string at = rulePath + "/" + field;
                    if (field == "when" || field == "duck") {
                        std::vector<std::string>& names = field == "when" ? d.when : d.duck;
                        (field == "when" ? hasWhen : hasDuck) = true;
                        if (!value.is_array() || value.empty()) {
                            r.error(at, "expected an array of clip names, found " + value.dump());
                            continue;
                        }
                        for (size_t k = 0; k < value.size(); ++k) {
                            const std::string one = value[k].is_string() ? value[k].get<std::string>() : "";
                            // A clip rejected for its own errors is not in `clips`, so a rule
                            // naming it fails here and the mix section is dropped with it.
                            if (!clips.count(one))
                                r.error(at + "/" + std::to_string(k),
                                        "expected a clip of this list, found " + value[k].dump());
                            else
                                names.push_back(one);
                        }
                    } else if (field == "by") {
                        r.number(value, at, by, -60.0f, 0.0f);
                    } else if (field == "hold") {
                        r.number(value, at, d.hold, 0.0f, kMaxClipSeconds);
                    } else if (field == "release") {
                        r.number(value, at, d.release, 0.0f, kMaxClipSeconds);
                    } else {
                        r.error(at, "unknown field \"" + field +
                                        "\" of a ducking rule (expected one of: when, duck, by, hold, release)");
                    }
                }
                if (!hasWhen || !hasDuck) r.error(rulePath, "a ducking rule needs both \"when\" and \"duck\"");
                // With when [a, b] and duck [b, c], b is reported: its own start would lower it.
                for (const std::string& w : d.when)
                    if (std::find(d.duck.begin(), d.duck.end(), w) != d.duck.end())
                        r.error(rulePath, "\"" + w + "\" cannot duck itself");
                // -6 dB becomes a gain of about 0.5. A rule with errors is still added, which does
                // no harm because the caller discards the mix when this function returns false.
                d.gain = fromDecibels(by);
                mix.ducking.push_back(std::move(d));
            }
        } else {
            r.error(path, "unknown field \"" + key +
                              "\" of the mix (expected one of: master, knee, ceiling, release, ducking)");
        }
    }
    // Equal levels are refused too, since the limiter's curve needs room between knee and ceiling.
    // Defaults take part: a file that sets just the knee, to -1 dB, fails against the default
    // ceiling of -1.2 dB.
    if (r.ok && !(knee < ceiling)) r.error("/mix/knee", "expected the knee below the ceiling");
    mix.master = fromDecibels(master);
    mix.knee = fromDecibels(knee);
    mix.ceiling = fromDecibels(ceiling);
    return r.ok;
}

// One second-order section, direct form I.
struct Biquad {
    // The default coefficients pass the input through unchanged. The second row is the memory of
    // the last two inputs and outputs, so each section needs its own object for each clip.
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    static Biquad lowpass(double cutoff, int sampleRate, double q) {
        Biquad f;
        if (cutoff <= 0) return f;
        // The cutoff is held to 0.45 of the sample rate, 21600 Hz at 48000, to keep w below pi.
        // Beyond that sin(w), and alpha with it, would turn negative and the filter would become
        // unstable.
        const double w = 2.0 * std::numbers::pi * std::min(cutoff, 0.45 * sampleRate) / double(sampleRate);
        const double alpha = std::sin(w) / (2.0 * q), c = std::cos(w), a0 = 1.0 + alpha;
        f.b0 = (1.0 - c) / 2.0 / a0;
        f.b1 = (1.0 - c) / a0;
        f.b2 = f.b0;
        f.a1 = -2.0 * c / a0;
        f.a2 = (1.0 - alpha) / a0;
        return f;
    }
    double step(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        // The older value is moved before the newer one overwrites it; the other order would lose
        // a sample of history.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

}  // namespace

// Returns what could be read. Text that does not parse, or has no "clips" object, gives an empty
// list; an unknown top-level field is reported but does not stop the reading.
SoundList parseSounds(std::string_view text, const std::string& file, std::vector<DataError>& errors) {
    SoundList list;
    std::map<std::string, ClipParams>& out = list.clips;
    auto parsed = parseJsonText(text, file, errors);
    if (!parsed) return list;
    json& root = *parsed;
    if (!root.is_object() || !root.contains("clips") || !root["clips"].is_object()) {
        errors.push_back({file, "", "expected an object with \"clips\": {name: {...}}"});
        return list;
    }
    for (auto it = root.begin(); it != root.end(); ++it)
        if (it.key() != "clips" && it.key() != "mix")
            errors.push_back({file, "/" + it.key(), "unknown field (expected only \"clips\" and \"mix\")"});
    for (auto& [name, def] : root["clips"].items()) {
        // A fresh reader for each clip, so one bad clip does not drop the next.
        Reader r{file, errors};
        const std::string base = "/clips/" + name;
        if (!def.is_object()) {
            r.error(base, "expected an object of clip settings, found " + std::string(def.type_name()));
            continue;
        }
        ClipParams p;
        for (auto& [key, v] : def.items()) {
            const std::string path = base + "/" + key;
            if (key == "wave") {
                bool found = false;
                if (v.is_string())
                    for (int i = 0; i < 5; ++i)
                        if (v.get<std::string>() == kWaveNames[i]) {
                            p.wave = Wave(i);
                            found = true;
                        }
                if (!found) r.error(path, "expected one of sine, square, triangle, saw, noise, found " + v.dump());
            } else if (key == "frequency") {
                r.number(v, path, p.frequency, 20.0f, 20000.0f);
            } else if (key == "endFrequency") {
                r.number(v, path, p.endFrequency, 20.0f, 20000.0f);
            } else if (key == "duration") {
                r.number(v, path, p.duration, 0.001f, kMaxClipSeconds);
            } else if (key == "attack") {
                r.number(v, path, p.attack, 0.0f, kMaxClipSeconds);
            } else if (key == "decay") {
                r.number(v, path, p.decay, 0.0f, 20.0f);
            } else if (key == "volume") {
                r.number(v, path, p.volume, 0.0f, 1.0f);
            } else if (key == "noise") {
                r.number(v, path, p.noise, 0.0f, 1.0f);
            } else if (key == "notes") {
                if (!v.is_array() || v.empty() || v.size() > kMaxNotes) {
                    r.error(path, "expected an array of 1 to " + std::to_string(kMaxNotes) + " pitches in Hz, found " +
                                      std::string(v.type_name()));
                } else {
                    // Sized first so each pitch is written in place. A bad one stays 0, but its
                    // error drops the whole clip, so that 0 does not reach synthesize() from here.
                    p.notes.assign(v.size(), 0.0f);
                    for (size_t i = 0; i < v.size(); ++i)
                        r.number(v[i], path + "/" + std::to_string(i), p.notes[i], 20.0f, 20000.0f);
                }
            } else if (key == "lowpass") {
                r.number(v, path, p.lowpass, 0.0f, 20000.0f);
            } else if (key == "overtone") {
                r.number(v, path, p.overtone, 0.0f, 1.0f);
            } else if (key == "gain") {
                float db = 0;
                r.number(v, path, db, -40.0f, 24.0f);
                p.mix.gain = fromDecibels(db);
            } else if (key == "maxVoices") {
                // The type is tested first because get() throws on a string. The range is tested
                // as long long, since 4294967297 narrowed to int could pass as 1.
                if (!v.is_number_integer() || v.get<long long>() < 0 || v.get<long long>() > Mixer::kMaxVoices)
                    r.error(path, "expected a whole number from 0 to " + std::to_string(Mixer::kMaxVoices) +
                                      ", found " + v.dump());
                else
                    p.mix.maxVoices = v.get<int>();
            } else if (key == "steal") {
                // Comparing a JSON value of another type with a string is simply false, so a
                // number ends in the error branch instead of throwing.
                if (v == "oldest")
                    p.mix.steal = ClipMix::Steal::Oldest;
                else if (v == "quietest")
                    p.mix.steal = ClipMix::Steal::Quietest;
                else
                    r.error(path, "expected \"oldest\" or \"quietest\", found " + v.dump());
            } else {
                r.error(path,
                        "unknown field \"" + key +
                            "\" of a clip (expected one of: wave, frequency, endFrequency, duration, attack, decay, "
                            "volume, noise, notes, lowpass, overtone, gain, maxVoices, steal)");
            }
        }
        if (r.ok) out[name] = p;
    }
    if (root.contains("mix")) {
        MixSettings mix;
        if (readMix(root["mix"], file, out, errors, mix)) list.mix = std::move(mix);
    }
    return list;
}

// The mix section is still read, so its errors are reported here too; just its settings are
// dropped.
std::map<std::string, ClipParams> parseClipParams(std::string_view text, const std::string& file,
                                                  std::vector<DataError>& errors) {
    return parseSounds(text, file, errors).clips;
}

SoundList loadSounds(const std::string& path, std::vector<DataError>& errors) {
    std::string text, why;
    if (!readRegularFile(path, kMaxSoundsFileBytes, text, why)) {
        // No file: a build without sounds plays silence. Anything else is a broken file.
        if (why != "missing") errors.push_back({path, "", why});
        return {};
    }
    // The list lives in the assets folder; a link out of it is refused like any design file's.
    const std::string folder = std::filesystem::path(path).parent_path().string();
    // A bare file name has an empty parent path, so the current folder stands in for it.
    if (!staysInside(path, folder.empty() ? "." : folder)) {
        errors.push_back({path, "", "expected a file inside " + folder + ", found a link that leads out of it"});
        return {};
    }
    return parseSounds(text, path, errors);
}

std::map<std::string, ClipParams> loadClipParams(const std::string& path, std::vector<DataError>& errors) {
    return loadSounds(path, errors).clips;
}

void fillMixer(Mixer& mixer, const SoundList& sounds) {
    // The seed comes from the clip's name, so its noise is the same on each run whatever else the
    // list holds.
    for (const auto& [name, params] : sounds.clips)
        mixer.addClip(name, synthesize(params, mixer.sampleRate(), clipSeed(name)), params.mix);
    mixer.setMix(sounds.mix);
}

// Each sample goes from pitch to phase to wave, then through overtone, noise, filter and envelope.
// The envelope comes after the filter so that it also shapes the filter's ringing. Equal arguments
// give equal samples.
std::vector<float> synthesize(const ClipParams& p, int sampleRate, uint32_t seed) {
    // At least one sample, however short the clip; 0.5 s at 48000 gives 24000.
    const int n = std::max(1, int(std::lround(std::min(p.duration, kMaxClipSeconds) * float(sampleRate))));
    std::vector<float> out(static_cast<size_t>(n));
    // An end frequency of 0 means no sweep: the ratio is then 1. A sweep from 400 to 100 Hz passes
    // 200 Hz halfway through the clip.
    const double f0 = p.frequency, f1 = p.endFrequency > 0 ? p.endFrequency : p.frequency;
    const size_t notes = p.notes.size();
    // Each note of a jingle shapes its own share of the clip.
    const double span = notes ? double(p.duration) / double(notes) : double(p.duration);
    // An attack longer than a note is cut to the note's length, so the ramp still reaches its top.
    const double attack = std::min<double>(p.attack, span);
    // Fourth-order Butterworth low-pass (two sections): a gentler one lets white noise hiss
    // on far above the cut.
    Biquad lowpass[2] = {Biquad::lowpass(p.lowpass, sampleRate, 0.5411961),
                         Biquad::lowpass(p.lowpass, sampleRate, 1.3065630)};
    uint32_t state = seed ? seed : 1;
    double phase = 0, overPhase = 0;  // in turns
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / double(n);  // 0..1 over the clip
        const double seconds = double(i) / double(sampleRate);
        double f, local;
        if (notes) {
            // Four notes at t = 0.6 give 2.4, so note 2. The min keeps the index inside the list
            // if rounding reaches its end.
            const size_t k = std::min(notes - 1, size_t(t * double(notes)));
            f = p.notes[k];
            // Time since this note began, so the envelope starts again with each note. In a 0.4 s
            // clip of four notes, 0.24 s is 0.04 s into note 2.
            local = seconds - span * double(k);
        } else {
            // Exponential sweep: equal musical steps per second.
            f = f0 * std::pow(f1 / f0, t);
            local = seconds;
        }
        // The phase is summed step by step, so the wave does not jump when the pitch changes. 480
        // Hz at 48000 adds 0.01 turns a sample, and the floor below keeps the phase in the 0..1
        // that waveAt expects.
        phase += f / double(sampleRate);
        phase -= std::floor(phase);
        // The overtone needs its own phase: 2.76 is not a whole number, so a tone derived from the
        // wrapped main phase would jump at each wrap.
        overPhase += 2.76 * f / double(sampleRate);
        overPhase -= std::floor(overPhase);
        state = state * 1664525u + 1013904223u;
        // Uses the upper 24 bits, as the low bits of such a generator repeat quickly. Dividing by
        // 2^23 gives 0 to just under 2, and subtracting 1 centres it on zero.
        const double white = double(state >> 8) / double(1u << 23) - 1.0;
        double tone = waveAt(p.wave, phase, white);
        // A crossfade, not a sum, so the tone stays within -1..1; the noise is blended in the same
        // way below.
        if (p.overtone > 0)
            tone = tone * (1.0 - p.overtone) + std::sin(2.0 * std::numbers::pi * overPhase) * p.overtone;
        const double mixed = tone * (1.0 - p.noise) + white * p.noise;
        double filtered = mixed;
        if (p.lowpass > 0) filtered = lowpass[1].step(lowpass[0].step(mixed));
        double env;
        // Linear rise: 0.004 s into a 0.01 s attack gives 0.4. Without an attack the note starts
        // at full level.
        if (attack > 0 && local < attack) {
            env = local / attack;
        } else {
            const double rest = span - attack;
            // `u` runs from 0 to 1 over what follows the attack, and the level is (1 - u) to the
            // power of decay: halfway, a decay of 2 gives 0.25, and 0 holds the level flat. The
            // min stops a negative base, which would give NaN with a fractional decay, and a
            // `rest` of 0 is not divided by.
            const double u = rest > 0 ? std::min(1.0, (local - attack) / rest) : 1.0;
            env = std::pow(1.0 - u, double(p.decay));
        }
        out[size_t(i)] = float(filtered * env * p.volume);
    }
    return out;
}

// The 32-bit FNV-1a hash, relying on unsigned wrap-around. Reading bytes as unsigned char gives
// names with non-ASCII letters the same seed whether or not the platform's char is signed.
uint32_t clipSeed(std::string_view name) {
    uint32_t h = 2166136261u;
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    return h;
}

}  // namespace pb::desktop
