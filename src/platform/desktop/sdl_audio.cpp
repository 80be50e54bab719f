#include "platform/desktop/sdl_audio.h"

#include <SDL.h>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <dlfcn.h>
#endif

#include "platform/log.h"

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
extern "C" {
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt, ...);
static void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}
}
#endif

namespace pb::desktop {

namespace {
// SDL reaches the sound card through the ALSA library, which prints its own lines about a
// machine without one (a virtual display, a server) before SDL gives up. The game says
// once, in its own words, that it plays silent; the library's lines are dropped. The
// library is the one SDL loads, so the handler set here is the one it reports through.
void quietenAlsa() {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    static bool done = false;
    if (done) return;
    done = true;
    void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);  // kept: SDL shares it
    if (!library) return;
    using SetHandler = int (*)(AlsaErrorHandler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(library, "snd_lib_error_set_handler"))) set(&ignoreAlsaError);
#endif
}
}  // namespace

bool SdlAudio::open() {
    close();
    quietenAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        logWarning("audio", std::string("no sound: the audio system did not start (") + SDL_GetError() +
                                "); sound effects are silent");
        return false;
    }
    initialised_ = true;
    SDL_AudioSpec want{}, have{};
    want.freq = kSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 512;  // about 11 ms: effects start close to the hit that made them
    want.callback = &SdlAudio::fill;
    want.userdata = this;
    // SDL converts if the device wants another format, so the mixer always sees its own.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        logWarning("audio", std::string("no sound: no audio output device opened (") + SDL_GetError() +
                                "); sound effects are silent");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        initialised_ = false;
        return false;
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlAudio::close() {
    // Closing the device ends the callbacks, so it must happen before mixer_ is destroyed; the
    // destructor gets that order by calling close().
    if (device_) SDL_CloseAudioDevice(device_);
    device_ = 0;
    if (initialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    initialised_ = false;
}

std::string SdlAudio::driver() const {
    const char* d = device_ ? SDL_GetCurrentAudioDriver() : nullptr;
    return d ? d : "";
}

void SdlAudio::play(std::string_view clip, float volume, uint64_t channelId) {
    if (clip.empty()) return;
    if (!mixer_.hasClip(clip)) {
        if (unknownReported_.insert(std::string(clip)).second)
            logWarning("audio",
                       "sound clip \"" + std::string(clip) + "\" is not defined in sounds.json; it plays nothing");
        return;
    }
    if (!device_) return;
    SDL_LockAudioDevice(device_);
    mixer_.play(clip, volume, channelId);
    SDL_UnlockAudioDevice(device_);
}

void SdlAudio::stop(uint64_t channelId) {
    if (!device_) return;
    SDL_LockAudioDevice(device_);
    mixer_.stop(channelId);
    SDL_UnlockAudioDevice(device_);
}

int SdlAudio::activeVoices() {
    if (!device_) return 0;
    SDL_LockAudioDevice(device_);
    int n = mixer_.activeVoices();
    SDL_UnlockAudioDevice(device_);
    return n;
}

// A stereo float frame takes 8 bytes, so a 4096-byte request becomes 512 frames.
void SdlAudio::fill(void* self, uint8_t* stream, int bytes) {
    // SDL holds the device lock around this call.
    static_cast<SdlAudio*>(self)->mixer_.mix(reinterpret_cast<float*>(stream), bytes / int(2 * sizeof(float)));
}

}  // namespace pb::desktop
