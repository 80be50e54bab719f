// Sound effects of the game: the persistent effect player and clips played a moment after
// their object appears. Clips are named in data (see sound_clips.h for the game's set).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/audio.h"
#include "platform/component.h"

namespace pb {

// Plays effects while the player has sound on ("SOUND" 1): ordinary ones overlapping on one
// channel, and crashes, which come in bursts, at most once per short cool-down on the other.
// One lives for the whole run; a later copy removes itself.
class AudioManager : public Component {
    PB_COMPONENT(AudioManager, Component)
public:
    static Ref<AudioManager> instance;

    Ref<AudioChannel> fxSource;
    Ref<AudioChannel> secondaryFxSource;
    std::string fiveXCoin;  // the five-times coin payout
    bool isReadyAfterCoolDown = true;
    // Heard on every click of an interface control, in every scene ("": silent controls).
    std::string buttonClip;

    void playMyClip(const std::string& clip);
    void playCooledDownSound(const std::string& clip);

    void fields(FieldVisitor& v) override;
    void checkData(std::vector<DataError>& errors) override;
    void awake() override;

private:
    Routine coolDown();
};

// Plays a clip on a channel under the player's choice: nothing with "SOUND" off. Every
// effect of the game goes through here (the effect player's two channels, and the channels
// of props that carry their own, like a launcher or the chicken), so a sound that is heard
// is also traced as `sound`. Returns whether it played.
bool playGameSound(AudioChannel* channel, std::string_view clip);

// Plays its clip through the effect player `delay` seconds after it is created; with
// `playOnAwake` off it waits for playTheClip (an animation event, a button's binding).
class PlayAudioClip : public Component {
    PB_COMPONENT(PlayAudioClip, Component)
public:
    std::string audioClip;
    float delay = 0.0f;
    bool playOnAwake = true;

    void playTheClip();

    void fields(FieldVisitor& v) override;
    void checkData(std::vector<DataError>& errors) override;
    void awake() override;

private:
    Routine playLater();
};

}  // namespace pb
