/*
 * Turns play requests into AudioPlay records and hands them to whichever back end is installed;
 * with none, plays and stops simply vanish. Plays with and without a channel both end in send,
 * where the master volume is multiplied in. Stops travel by channel id, and id 0 stands for
 * everything.
 */
#include "platform/audio.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/json_data.h"

namespace pb {

namespace {
// NaN becomes 0 here, so a bad number cannot spread through the volume products below.
float unit(float v) { return std::isnan(v) ? 0.0f : clamp01(v); }
}  // namespace

std::vector<std::string> RecordingAudio::clips() const {
    std::vector<std::string> out;
    out.reserve(played.size());
    for (const AudioPlay& p : played) out.push_back(p.clip);
    return out;
}

void Audio::playOneShot(std::string_view clip, float volume) {
    if (clip.empty()) return;
    send({std::string(clip), "", 0, unit(volume)});
}

void Audio::stopAll() { sendStop(0); }

void Audio::setMasterVolume(float volume) { master_ = unit(volume); }

AudioBackend* Audio::setBackend(std::unique_ptr<AudioBackend> backend) {
    backend_ = std::move(backend);
    return backend_.get();
}

RecordingAudio& Audio::record() {
    auto rec = std::make_unique<RecordingAudio>();
    // Moving the pointer leaves the recorder where it is, so this reference holds for as long as
    // this back end stays installed.
    RecordingAudio& out = *rec;
    backend_ = std::move(rec);
    return out;
}

bool Audio::clipDefined(std::string_view clip) {
    if (!clipsRead_) {
        // Set before the read, so a missing or broken file is not tried again on each call.
        clipsRead_ = true;
        const std::string& dir = world().config().assetsDir;
        const std::string file = dir + "/sounds.json";
        std::error_code ec;
        if (!dir.empty() && std::filesystem::exists(file, ec)) {
            std::vector<DataError> errors;  // the sound loader reports a broken file itself
            if (auto doc = parseJsonFile(file, errors, dir); doc && doc->is_object()) {
                auto clips = doc->find("clips");
                if (clips != doc->end() && clips->is_object()) {
                    // Set even when "clips" is empty: then no name passes, whereas without a list
                    // every name does.
                    haveClipList_ = true;
                    for (auto it = clips->begin(); it != clips->end(); ++it) clipNames_.push_back(it.key());
                }
            }
        }
    }
    return !haveClipList_ || std::find(clipNames_.begin(), clipNames_.end(), clip) != clipNames_.end();
}

void Audio::send(AudioPlay play) {
    // With channel volume 0.5, volumeScale 0.5 and master 0.8, play.volume arrives as 0.25 and
    // leaves as 0.2.
    play.volume = unit(play.volume) * master_;
    if (backend_) backend_->play(play);
}

void Audio::sendStop(uint64_t channelId) {
    if (backend_) backend_->stop(channelId);
}

bool AudioChannel::playOneShot(std::string_view name, float volumeScale) {
    if (name.empty() || mute || !alive() || !isActiveAndEnabled()) return false;
    world().system<Audio>().send(
        {std::string(name), gameObject().name(), creationOrder(), unit(volume) * unit(volumeScale)});
    // True means sent, not heard: a volume of 0 or an absent back end still counts.
    return true;
}

void AudioChannel::stop() {
    // Looked up, not made: a channel going away with its world needs no audio system.
    if (Audio* audio = world().findSystem<Audio>()) audio->sendStop(creationOrder());
}

void AudioChannel::fields(FieldVisitor& v) {
    v.field("clip", clip);
    v.field("volume", volume);
    v.field("mute", mute);
}

}  // namespace pb
