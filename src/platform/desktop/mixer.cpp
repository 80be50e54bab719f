/*
 * Keeps named clips and a fixed pool of voices, where null samples mark a voice as free. play()
 * claims a voice, mix() sums the busy ones and frees those that reach their end, and stop() frees
 * them early.
 */
#include "platform/desktop/mixer.h"

#include <algorithm>
#include <cstring>

namespace pb::desktop {

void Mixer::addClip(const std::string& name, std::vector<float> samples) {
    // Voices share ownership of the samples, so replacing a name leaves a playing voice on its old
    // data.
    clips_[name] = std::make_shared<const std::vector<float>>(std::move(samples));
}

double Mixer::clipSeconds(std::string_view name) const {
    auto it = clips_.find(name);
    return it == clips_.end() ? 0.0 : double(it->second->size()) / double(sampleRate_);
}

bool Mixer::play(std::string_view clip, float volume, uint64_t channelId) {
    auto it = clips_.find(clip);
    if (it == clips_.end()) return false;
    Voice* slot = nullptr;
    for (Voice& v : voices_) {
        if (!v.samples) {
            slot = &v;
            break;
        }
        // Reached only while no free voice has turned up: with started values 5 to 36, the voice
        // holding 5 is taken.
        if (!slot || v.started < slot->started) slot = &v;
    }
    *slot = {it->second, 0, std::clamp(volume, 0.0f, 1.0f), channelId, ++plays_};
    return true;
}

void Mixer::stop(uint64_t channelId) {
    for (Voice& v : voices_)
        if (v.samples && (channelId == 0 || v.channel == channelId)) v.samples.reset();
}

void Mixer::mix(float* out, int frames) {
    std::memset(out, 0, sizeof(float) * size_t(frames) * 2);
    for (Voice& v : voices_) {
        if (!v.samples) continue;
        const std::vector<float>& s = *v.samples;
        size_t n = std::min(size_t(frames), s.size() - v.position);
        for (size_t i = 0; i < n; ++i) {
            float x = s[v.position + i] * v.volume;
            out[i * 2] += x;
            out[i * 2 + 1] += x;
        }
        v.position += n;
        if (v.position >= s.size()) v.samples.reset();
    }
    // Clamped after summing: 0.8 + 0.8 - 0.7 gives 0.9, while clamping at each step would give
    // 0.3.
    for (int i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

int Mixer::activeVoices() const {
    int n = 0;
    for (const Voice& v : voices_) n += v.samples ? 1 : 0;
    return n;
}

}  // namespace pb::desktop
