#include "platform/desktop/synth.h"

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
        if (!(v >= lo && v <= hi)) {
            std::ostringstream m;
            m << "expected a number from " << lo << " to " << hi << ", found " << v;
            error(path, m.str());
            return;
        }
        out = float(v);
    }
};

const char* kWaveNames[] = {"sine", "square", "triangle", "saw", "noise"};
constexpr size_t kMaxNotes = 32;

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

}  // namespace

std::map<std::string, ClipParams> parseClipParams(std::string_view text, const std::string& file,
                                                  std::vector<DataError>& errors) {
    std::map<std::string, ClipParams> out;
    auto parsed = parseJsonText(text, file, errors);
    if (!parsed) return out;
    json& root = *parsed;
    if (!root.is_object() || !root.contains("clips") || !root["clips"].is_object()) {
        errors.push_back({file, "", "expected an object with \"clips\": {name: {...}}"});
        return out;
    }
    for (auto it = root.begin(); it != root.end(); ++it)
        if (it.key() != "clips") errors.push_back({file, "/" + it.key(), "unknown field (expected only \"clips\")"});
    for (auto& [name, def] : root["clips"].items()) {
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
                    p.notes.assign(v.size(), 0.0f);
                    for (size_t i = 0; i < v.size(); ++i)
                        r.number(v[i], path + "/" + std::to_string(i), p.notes[i], 20.0f, 20000.0f);
                }
            } else if (key == "lowpass") {
                r.number(v, path, p.lowpass, 0.0f, 20000.0f);
            } else if (key == "overtone") {
                r.number(v, path, p.overtone, 0.0f, 1.0f);
            } else {
                r.error(path,
                        "unknown field \"" + key +
                            "\" of a clip (expected one of: wave, frequency, endFrequency, duration, attack, decay, "
                            "volume, noise, notes, lowpass, overtone)");
            }
        }
        if (r.ok) out[name] = p;
    }
    return out;
}

std::map<std::string, ClipParams> loadClipParams(const std::string& path, std::vector<DataError>& errors) {
    std::string text, why;
    if (!readRegularFile(path, kMaxSoundsFileBytes, text, why)) {
        // No file: a build without sounds plays silence. Anything else is a broken file.
        if (why != "missing") errors.push_back({path, "", why});
        return {};
    }
    // The list lives in the assets folder; a link out of it is refused like any design file's.
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (!staysInside(path, folder.empty() ? "." : folder)) {
        errors.push_back({path, "", "expected a file inside " + folder + ", found a link that leads out of it"});
        return {};
    }
    return parseClipParams(text, path, errors);
}

std::vector<float> synthesize(const ClipParams& p, int sampleRate, uint32_t seed) {
    const int n = std::max(1, int(std::lround(std::min(p.duration, kMaxClipSeconds) * float(sampleRate))));
    std::vector<float> out(static_cast<size_t>(n));
    const double f0 = p.frequency, f1 = p.endFrequency > 0 ? p.endFrequency : p.frequency;
    const size_t notes = p.notes.size();
    // Each note of a jingle shapes its own share of the clip.
    const double span = notes ? double(p.duration) / double(notes) : double(p.duration);
    const double attack = std::min<double>(p.attack, span);
    // One-pole low-pass: y += a (x - y).
    const double lowpassGain =
        p.lowpass > 0 ? 1.0 - std::exp(-2.0 * std::numbers::pi * double(p.lowpass) / double(sampleRate)) : 1.0;
    uint32_t state = seed ? seed : 1;
    double phase = 0, overPhase = 0;  // in turns
    double filtered = 0;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / double(n);  // 0..1 over the clip
        const double seconds = double(i) / double(sampleRate);
        double f, local;
        if (notes) {
            const size_t k = std::min(notes - 1, size_t(t * double(notes)));
            f = p.notes[k];
            local = seconds - span * double(k);
        } else {
            // Exponential sweep: equal musical steps per second.
            f = f0 * std::pow(f1 / f0, t);
            local = seconds;
        }
        phase += f / double(sampleRate);
        phase -= std::floor(phase);
        overPhase += 2.76 * f / double(sampleRate);
        overPhase -= std::floor(overPhase);
        state = state * 1664525u + 1013904223u;
        const double white = double(state >> 8) / double(1u << 23) - 1.0;
        double tone = waveAt(p.wave, phase, white);
        if (p.overtone > 0)
            tone = tone * (1.0 - p.overtone) + std::sin(2.0 * std::numbers::pi * overPhase) * p.overtone;
        const double mixed = tone * (1.0 - p.noise) + white * p.noise;
        filtered += lowpassGain * (mixed - filtered);
        double env;
        if (attack > 0 && local < attack) {
            env = local / attack;
        } else {
            const double rest = span - attack;
            const double u = rest > 0 ? std::min(1.0, (local - attack) / rest) : 1.0;
            env = std::pow(1.0 - u, double(p.decay));
        }
        out[size_t(i)] = float(filtered * env * p.volume);
    }
    return out;
}

uint32_t clipSeed(std::string_view name) {
    uint32_t h = 2166136261u;
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    return h;
}

}  // namespace pb::desktop
