/*
 * Mixes mono clips into interleaved stereo floats, with voice limits, ducking of some clips under
 * others, and a look-ahead limiter. play() claims a voice and starts the clip's ducks; mix() then
 * works chunk by chunk, advancing the duck envelopes, summing the voices into bus_ and passing
 * that through limit() to the output. Voices, rules and index_ all refer to clips by their
 * position in clips_, so a clip keeps its index once added.
 */
#include "platform/desktop/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pb::desktop {

float fromDecibels(float db) { return std::pow(10.0f, db / 20.0f); }
// Zero and below give -1000 instead of infinity or NaN; fromDecibels(-1000) underflows back to 0.
float toDecibels(float linear) { return linear > 0 ? 20.0f * std::log10(linear) : -1000.0f; }

namespace {
// One-pole step that covers most of the way (e^-4) in `frames`.
float stepOver(double frames) { return frames > 1.0 ? float(1.0 - std::exp(-4.0 / frames)) : 1.0f; }
}  // namespace

// Members initialise in the order the class declares them, so sampleRate_, settings_ and
// lookahead_ must come before those computed from them. At 48000 Hz the fade is 240 frames. The
// rings have lookahead_ + 1 slots to hold both the newest frame and the one lookahead_ frames
// older.
Mixer::Mixer(int sampleRate)
    : sampleRate_(sampleRate),
      fadeFrames_(std::max(1, int(std::lround(0.005 * sampleRate)))),
      lookahead_(std::max(0, int(std::lround(kLookaheadSeconds * sampleRate)))),
      delay_(size_t(lookahead_ + 1) * 2, 0.0f),
      need_(size_t(lookahead_ + 1), 1.0f),
      window_(size_t(lookahead_ + 1), 0),
      attack_(stepOver(lookahead_)),
      release_(stepOver(settings_.release * sampleRate)),
      duckAttack_(stepOver(0.003 * sampleRate)),
      bus_(size_t(kChunk) * 2, 0.0f) {}

void Mixer::addClip(const std::string& name, std::vector<float> samples, ClipMix mix) {
    auto found = index_.find(name);
    int idx;
    if (found == index_.end()) {
        idx = int(clips_.size());
        clips_.emplace_back();
        clips_.back().name = name;
        clips_.back().envelope.assign(kChunk, 1.0f);
        index_.emplace(name, idx);
    } else {
        // A replaced clip keeps its index, but its voices are stopped because their positions
        // belong to the old samples.
        idx = found->second;
        for (Voice& v : voices_)
            if (v.clip == idx) v.clip = -1;
    }
    Clip& c = clips_[size_t(idx)];
    // One entry per started block plus a closing zero: 10 samples in blocks of 4 give 3 + 1
    // entries. An empty clip still gets one, so play() can read peakFrom[0].
    c.peakFrom.assign((samples.size() + kPeakBlock - 1) / kPeakBlock + 1, 0.0f);
    for (size_t i = 0; i < samples.size(); ++i)
        c.peakFrom[i / kPeakBlock] = std::max(c.peakFrom[i / kPeakBlock], std::fabs(samples[i]));
    // Running backwards turns block peaks into the loudest level from each block to the end: 0.2,
    // 0.9, 0.4, 0 becomes 0.9, 0.9, 0.4, 0.
    for (size_t b = c.peakFrom.size() - 1; b-- > 0;) c.peakFrom[b] = std::max(c.peakFrom[b], c.peakFrom[b + 1]);
    c.samples = std::make_shared<const std::vector<float>>(std::move(samples));
    c.mix = mix;
    // ducksOf_ needs an entry for each clip, and a rule may name a clip that has only now been
    // added.
    resolveRules();
}

double Mixer::clipSeconds(std::string_view name) const {
    auto it = index_.find(name);
    return it == index_.end() ? 0.0 : double(clips_[size_t(it->second)].samples->size()) / double(sampleRate_);
}

void Mixer::setMix(MixSettings settings) {
    settings_ = std::move(settings);
    release_ = stepOver(double(settings_.release) * sampleRate_);
    resolveRules();
}

// Turns the clip names in the ducking rules into indices, skipping unknown names. Ducks under way
// carry on, since each clip holds its own target, hold and release.
void Mixer::resolveRules() {
    rules_.clear();
    ducksOf_.assign(clips_.size(), {});
    for (const DuckRule& r : settings_.ducking) {
        Rule rule{{}, r.gain, std::lround(double(r.hold) * sampleRate_), stepOver(double(r.release) * sampleRate_)};
        for (const std::string& d : r.duck)
            if (auto it = index_.find(d); it != index_.end()) rule.targets.push_back(it->second);
        const int n = int(rules_.size());
        rules_.push_back(std::move(rule));
        for (const std::string& w : r.when)
            if (auto it = index_.find(w); it != index_.end()) ducksOf_[size_t(it->second)].push_back(n);
    }
}

// Rates a voice by the loudest sample it still has to play, not by its level now; ducking and
// fades are not counted.
float Mixer::loudness(const Voice& v) const {
    const Clip& c = clips_[size_t(v.clip)];
    const size_t block = v.position / kPeakBlock;
    return block < c.peakFrom.size() ? v.volume * c.peakFrom[block] : 0.0f;
}

// False means only that the name is unknown; a newcomer dropped for being too quiet still returns
// true, but starts no ducks.
bool Mixer::play(std::string_view clip, float volume, uint64_t channelId) {
    auto it = index_.find(clip);
    if (it == index_.end()) return false;
    const int idx = it->second;
    const Clip& c = clips_[size_t(idx)];
    volume = std::clamp(volume, 0.0f, 1.0f) * c.mix.gain;

    if (c.mix.maxVoices > 0) {
        Voice* victim = nullptr;
        int count = 0;
        for (Voice& v : voices_) {
            // Fading voices have already given up their place; counting them would steal another
            // voice for the same newcomer.
            if (v.clip != idx || v.fadeLeft > 0) continue;
            ++count;
            const bool better = !victim || (c.mix.steal == ClipMix::Steal::Oldest ? v.started < victim->started
                                                                                  : loudness(v) < loudness(*victim));
            if (better) victim = &v;
        }
        if (count >= c.mix.maxVoices && victim) {
            // A quieter newcomer than everything of its kind already sounding is not heard.
            if (c.mix.steal == ClipMix::Steal::Quietest && volume * c.peakFrom[0] <= loudness(*victim)) return true;
            victim->fadeLeft = fadeFrames_;  // a short fade: a voice cut dead clicks
        }
    }

    Voice* slot = nullptr;
    for (Voice& v : voices_) {
        if (v.clip < 0) {
            slot = &v;
            break;
        }
        // Past the mixer's limit: a voice already fading goes first, else the oldest.
        if (!slot || (v.fadeLeft > 0) > (slot->fadeLeft > 0) ||
            ((v.fadeLeft > 0) == (slot->fadeLeft > 0) && v.started < slot->started))
            slot = &v;
    }
    *slot = {idx, 0, volume, channelId, ++plays_, 0};
    startDucks(idx);
    return true;
}

void Mixer::startDucks(int clip) {
    for (int r : ducksOf_[size_t(clip)]) {
        const Rule& rule = rules_[size_t(r)];
        for (int t : rule.targets) {
            Clip& c = clips_[size_t(t)];
            // Overlapping ducks: the deepest and the longest win.
            c.duckTarget = c.duckHold > 0 ? std::min(c.duckTarget, rule.gain) : rule.gain;
            c.duckHold = std::max(c.duckHold, rule.holdFrames);
            // Unlike the depth and the hold, the release follows the rule started last.
            c.duckRelease = rule.releaseStep;
        }
    }
}

// Writes each ducked clip's gain per frame into its envelope, which has kChunk entries, so frames
// must not exceed that. Clips at rest are skipped and marked so that mix() ignores their stale
// envelope.
void Mixer::advanceDucks(int frames) {
    for (Clip& c : clips_) {
        if (c.duckHold == 0 && c.duck == 1.0f) {
            c.ducked = false;
            continue;
        }
        c.ducked = true;
        for (int i = 0; i < frames; ++i) {
            if (c.duckHold > 0) {
                --c.duckHold;
                c.duck += duckAttack_ * (c.duckTarget - c.duck);
            } else {
                c.duck += c.duckRelease * (1.0f - c.duck);
                // The approach slows as it nears 1, so it is snapped there to let the clip count
                // as at rest.
                if (1.0f - c.duck < 1e-4f) c.duck = 1.0f;
            }
            c.envelope[size_t(i)] = c.duck;
        }
    }
}

// Channel 0 stops every voice. The cut is immediate, and ducks already started run on.
void Mixer::stop(uint64_t channelId) {
    for (Voice& v : voices_)
        if (v.clip >= 0 && (channelId == 0 || v.channel == channelId)) v.clip = -1;
}

void Mixer::mix(float* out, int frames) {
    for (int done = 0; done < frames;) {
        const int n = std::min(kChunk, frames - done);
        advanceDucks(n);
        std::fill(bus_.begin(), bus_.begin() + 2 * n, 0.0f);
        for (Voice& v : voices_) {
            if (v.clip < 0) continue;
            const Clip& c = clips_[size_t(v.clip)];
            const std::vector<float>& s = *c.samples;
            // The inner min keeps the unsigned subtraction from wrapping. With n = 100, position
            // 950 and 1000 samples, m is 50.
            size_t m = std::min(size_t(n), s.size() - std::min(s.size(), v.position));
            if (v.fadeLeft > 0) m = std::min(m, size_t(v.fadeLeft));
            for (size_t i = 0; i < m; ++i) {
                float g = v.volume;
                if (c.ducked) g *= c.envelope[i];
                if (v.fadeLeft > 0) g *= float(v.fadeLeft - int(i)) / float(fadeFrames_);
                const float x = s[v.position + i] * g;
                bus_[i * 2] += x;
                bus_[i * 2 + 1] += x;
            }
            v.position += m;
            if (v.fadeLeft > 0) {
                v.fadeLeft -= int(m);
                if (v.fadeLeft <= 0) v.clip = -1;
            }
            if (v.position >= s.size()) v.clip = -1;
        }
        // Runs even when no voice sounds, because delayed frames must still come out and the gain
        // must recover.
        limit(out + size_t(done) * 2, n);
        done += n;
    }
}

// The master bus: the mix's gain, then a look-ahead limiter. Each frame waits lookahead_
// frames; meanwhile the gain follows the lowest gain any frame in the window needs, so it
// is already down when a peak comes out, and the soft curve keeps that peak under the
// ceiling.
void Mixer::limit(float* out, int frames) {
    const size_t ring = size_t(lookahead_) + 1;
    // The knee must lie below the ceiling, as room is a divisor. With knee 0.8, ceiling 1 and peak
    // 1.2, over is 2, the level becomes 0.933 and need 0.778.
    const float knee = settings_.knee, room = settings_.ceiling - settings_.knee;
    for (int i = 0; i < frames; ++i) {
        const float l = bus_[size_t(i) * 2] * settings_.master, r = bus_[size_t(i) * 2 + 1] * settings_.master;
        const float peak = std::max(std::fabs(l), std::fabs(r));
        // Above the knee the level follows knee + room * x / (1 + x): smooth at the knee and
        // never quite at the ceiling, so even a huge peak keeps its shape instead of a flat top.
        const float over = (peak - knee) / room;
        const float need = peak > knee ? (knee + room * over / (1.0f + over)) / peak : 1.0f;

        const long t = frameCount_++;
        const size_t at = size_t(t % long(ring));
        // At most one frame expires per step. It must leave before need_[at] is overwritten, since
        // that slot held its value.
        if (windowSize_ > 0 && window_[size_t(windowHead_)] < t - lookahead_) {
            windowHead_ = int((size_t(windowHead_) + 1) % ring);
            --windowSize_;
        }
        need_[at] = need;
        // Older entries needing no less reduction can go only if their gain is not below the new
        // one: 0.5, 0.8, 0.9 followed by 0.7 leaves 0.5, 0.7. The head is therefore the lowest.
        while (windowSize_ > 0) {
            const size_t back = (size_t(windowHead_) + size_t(windowSize_) - 1) % ring;
            if (need_[size_t(window_[back] % long(ring))] < need) break;
            --windowSize_;
        }
        window_[(size_t(windowHead_) + size_t(windowSize_)) % ring] = t;
        ++windowSize_;
        const float lowest = need_[size_t(window_[size_t(windowHead_)] % long(ring))];
        gain_ += (lowest < gain_ ? attack_ : release_) * (lowest - gain_);

        delay_[at * 2] = l;
        delay_[at * 2 + 1] = r;
        // With lookahead_ 3 the ring has 4 slots: frame 10 is written to slot 2 and frame 7 read
        // from slot 3.
        const size_t outAt = size_t((t + 1) % long(ring));  // the frame lookahead_ frames back
        // The clamp only trims the last bit of rounding: the gain has already done the work.
        const float g = std::min(gain_, need_[outAt]), top = settings_.ceiling;
        out[size_t(i) * 2] = std::clamp(delay_[outAt * 2] * g, -top, top);
        out[size_t(i) * 2 + 1] = std::clamp(delay_[outAt * 2 + 1] * g, -top, top);
    }
}

int Mixer::activeVoices() const {
    int n = 0;
    for (const Voice& v : voices_) n += v.clip >= 0 ? 1 : 0;
    return n;
}

// Leaves out fading voices, as the limit in play() does, while activeVoices() includes them.
int Mixer::voicesOf(std::string_view clip) const {
    auto it = index_.find(clip);
    if (it == index_.end()) return 0;
    int n = 0;
    for (const Voice& v : voices_) n += v.clip == it->second && v.fadeLeft == 0 ? 1 : 0;
    return n;
}

}  // namespace pb::desktop
