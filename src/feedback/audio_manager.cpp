#include "feedback/audio_manager.h"

#include "game/stored_keys.h"
#include "platform/data.h"
#include "platform/settings.h"
#include "platform/ui_system.h"
#include "platform/world.h"

namespace pb {

namespace {
// A crash burst lets one sound through per this many seconds of game time.
constexpr float kCoolDownSeconds = 0.1f;

bool soundOn(World& world) { return world.settings().getInt(keys::sound) == 1; }

// A clip named in data must be one that sounds.json makes, or it would play silence.
void checkClip(World& world, const std::string& clip, const char* field, std::vector<DataError>& errors) {
    if (!clip.empty() && !world.system<Audio>().clipDefined(clip))
        errors.push_back({"", std::string("/") + field, "no sound clip \"" + clip + "\" in sounds.json"});
}
}  // namespace

Ref<AudioManager> AudioManager::instance;

void AudioManager::fields(FieldVisitor& v) {
    v.field("fxSource", fxSource);
    v.field("secondaryFxSource", secondaryFxSource);
    v.field("fiveXCoin", fiveXCoin);
    v.field("isReadyAfterCoolDown", isReadyAfterCoolDown);
    v.field("buttonClip", buttonClip);
    v.op("playMyClip", &AudioManager::playMyClip);
    v.op("playCooledDownSound", &AudioManager::playCooledDownSound);
}

void AudioManager::checkData(std::vector<DataError>& errors) {
    checkClip(world(), fiveXCoin, "fiveXCoin", errors);
    checkClip(world(), buttonClip, "buttonClip", errors);
}

void AudioManager::awake() {
    if (instance && instance.get() != this) {
        world().destroy(&gameObject());
        return;
    }
    instance = this;
    world().dontDestroyOnLoad(&gameObject());
    // A player that is gone reads null, and the controls fall silent with it.
    world().system<UiSystem>().setClickListener([self = Ref<AudioManager>(this)](Button&) {
        if (AudioManager* audio = self.get()) audio->playMyClip(audio->buttonClip);
    });
}

bool playGameSound(AudioChannel* channel, std::string_view clip) {
    if (!channel || !soundOn(channel->world())) return false;
    if (!channel->playOneShot(clip)) return false;
    channel->world().trace().event("sound").field("clip", clip);
    return true;
}

void AudioManager::playMyClip(const std::string& clip) { playGameSound(fxSource.get(), clip); }

void AudioManager::playCooledDownSound(const std::string& clip) {
    if (!isReadyAfterCoolDown || !soundOn(world())) return;
    isReadyAfterCoolDown = false;
    playGameSound(secondaryFxSource.get(), clip);
    startRoutine(coolDown());
}

Routine AudioManager::coolDown() {
    co_await wait(kCoolDownSeconds);
    isReadyAfterCoolDown = true;
}

void PlayAudioClip::fields(FieldVisitor& v) {
    v.field("audioClip", audioClip);
    v.field("delay", delay);
    v.field("playOnAwake", playOnAwake);
    v.op("playTheClip", &PlayAudioClip::playTheClip);
}

void PlayAudioClip::checkData(std::vector<DataError>& errors) { checkClip(world(), audioClip, "audioClip", errors); }

// Awake runs once per creation, so every copy made from a template plays its own clip once.
// Without a delay it plays at once: an effect that removes itself in its first frame (a
// fever stone's blast) is still heard.
void PlayAudioClip::awake() {
    if (!playOnAwake) return;
    if (delay <= 0.0f)
        playTheClip();
    else
        startRoutine(playLater());
}

Routine PlayAudioClip::playLater() {
    co_await wait(delay);
    playTheClip();
}

void PlayAudioClip::playTheClip() {
    if (AudioManager* audio = AudioManager::instance.get()) audio->playMyClip(audioClip);
}

}  // namespace pb
