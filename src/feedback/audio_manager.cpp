#include "feedback/audio_manager.h"

#include "platform/data.h"
#include "platform/settings.h"
#include "platform/world.h"

namespace pb {

namespace {
// A crash burst lets one sound through per this many seconds of game time.
constexpr float kCoolDownSeconds = 0.1f;

bool soundOn(World& world) { return world.settings().getInt("SOUND") == 1; }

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
    v.op("playMyClip", &AudioManager::playMyClip);
    v.op("playCooledDownSound", &AudioManager::playCooledDownSound);
}

void AudioManager::checkData(std::vector<DataError>& errors) { checkClip(world(), fiveXCoin, "fiveXCoin", errors); }

void AudioManager::awake() {
    if (instance && instance.get() != this) {
        world().destroy(&gameObject());
        return;
    }
    instance = this;
    world().dontDestroyOnLoad(&gameObject());
}

void AudioManager::playMyClip(const std::string& clip) {
    if (!soundOn(world())) return;
    if (AudioChannel* fx = fxSource.get()) fx->playOneShot(clip);
}

void AudioManager::playCooledDownSound(const std::string& clip) {
    if (!isReadyAfterCoolDown || !soundOn(world())) return;
    isReadyAfterCoolDown = false;
    if (AudioChannel* fx = secondaryFxSource.get()) fx->playOneShot(clip);
    startRoutine(coolDown());
}

Routine AudioManager::coolDown() {
    co_await wait(kCoolDownSeconds);
    isReadyAfterCoolDown = true;
}

void PlayAudioClip::fields(FieldVisitor& v) {
    v.field("audioClip", audioClip);
    v.field("delay", delay);
    v.op("playTheClip", &PlayAudioClip::playTheClip);
}

void PlayAudioClip::checkData(std::vector<DataError>& errors) { checkClip(world(), audioClip, "audioClip", errors); }

// Awake runs once per creation, so every copy made from a template plays its own clip once.
void PlayAudioClip::awake() { startRoutine(playLater()); }

Routine PlayAudioClip::playLater() {
    co_await wait(delay);
    playTheClip();
}

void PlayAudioClip::playTheClip() {
    if (AudioManager* audio = AudioManager::instance.get()) audio->playMyClip(audioClip);
}

}  // namespace pb
