// Sound effects: clips named by the game's data, played once on audio channels.
//
// A channel is a component (the game's effect sources are objects in its scenes); the Audio
// system hands each play to a back end: none (silent) until one is set, a recording one in
// tests, the desktop mixer in the game. Plays overlap: playing a clip does not cut one
// already sounding on the same channel.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/world.h"

namespace pb {

struct AudioPlay {
    std::string clip;
    std::string channel;     // the channel object's name ("" when played without a channel)
    uint64_t channelId = 0;  // tells channels of the same name apart (0: no channel)
    float volume = 1.0f;     // 0..1, channel volume x play volume x master volume
};

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual void play(const AudioPlay& play) = 0;
    // Silences what is still sounding on a channel (0: everything).
    virtual void stop(uint64_t channelId) = 0;
};

// Keeps every request, for tests and the headless trace.
class RecordingAudio final : public AudioBackend {
public:
    struct Stop {
        uint64_t channelId;
    };
    std::vector<AudioPlay> played;
    std::vector<Stop> stopped;
    void play(const AudioPlay& p) override { played.push_back(p); }
    void stop(uint64_t channelId) override { stopped.push_back({channelId}); }
    // Clip names in order of play.
    std::vector<std::string> clips() const;
};

class Audio final : public WorldSystem {
public:
    using WorldSystem::WorldSystem;

    // Plays a clip once on no particular channel. Unknown or empty clip names are the back
    // end's to judge; an empty name plays nothing.
    void playOneShot(std::string_view clip, float volume = 1.0f);
    void stopAll();

    // Multiplies every play; 0..1.
    float masterVolume() const { return master_; }
    void setMasterVolume(float volume);

    // Replaces the back end (null: silent). Returns the new one.
    AudioBackend* setBackend(std::unique_ptr<AudioBackend> backend);
    AudioBackend* backend() const { return backend_.get(); }
    // Installs a fresh recording back end and returns it.
    RecordingAudio& record();

    // Whether `<assets>/sounds.json` defines a clip of this name (for data checks; the
    // file is read once). Without an assets folder or a sounds file every name passes.
    bool clipDefined(std::string_view clip);

    // Used by AudioChannel.
    void send(AudioPlay play);
    void sendStop(uint64_t channelId);

private:
    std::unique_ptr<AudioBackend> backend_;
    float master_ = 1.0f;
    bool clipsRead_ = false;
    bool haveClipList_ = false;
    std::vector<std::string> clipNames_;
};

// An audio channel on a scene object: a default clip and a volume.
class AudioChannel : public Component {
    PB_COMPONENT(AudioChannel, Component)
public:
    // Played by play(); playOneShot names its own clip.
    std::string clip;
    float volume = 1.0f;  // 0..1
    bool mute = false;

    // Plays `clip` once at `volumeScale` x this channel's volume. A channel on an inactive
    // object, disabled or muted plays nothing; returns whether the play was sent.
    bool playOneShot(std::string_view clip, float volumeScale = 1.0f);
    bool play() { return playOneShot(clip); }
    void stop();

    void fields(FieldVisitor& v) override;
    void onDestroy() override { stop(); }
};

}  // namespace pb
