#include "platform/web/page.h"

#include <emscripten.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/desktop/backends.h"
#include "platform/desktop/synth.h"
#include "platform/log.h"

namespace pb::web {

void TabBrowserBackend::open(const std::string& url) {
    // noopener: the new tab cannot reach back into the game's page.
    EM_ASM({ window.open(UTF8ToString($0), "_blank", "noopener,noreferrer"); }, url.c_str());
}

void VibrationBackend::play(HapticImpact impact) {
    const int ms = desktop::rumblePreset(impact).milliseconds;
    EM_ASM(
        {
            // Browsers refuse (and complain) before the player has touched the page.
            const active = !navigator.userActivation || navigator.userActivation.hasBeenActive;
            if (navigator.vibrate && active) {
                try {
                    navigator.vibrate($0);
                } catch (e) {
                }
            }
        },
        ms);
}

PageAudioBackend::PageAudioBackend(const std::string& assetsDir) : mixer_(kSampleRate) {
    std::vector<DataError> errors;
    auto clips = desktop::loadClipParams(assetsDir + "/sounds.json", errors);
    for (const DataError& e : errors) logError("data", e.text());
    for (const auto& [name, params] : clips)
        mixer_.addClip(name, desktop::synthesize(params, kSampleRate, desktop::clipSeed(name)));
}

void PageAudioBackend::play(const AudioPlay& play) {
    // Nothing sounds until the worklet runs: a clip started now would burst out at the tap.
    if (!EM_ASM_INT({ return Module.pbAudioRunning ? 1 : 0; })) return;
    mixer_.play(play.clip, play.volume, play.channelId);
}

void PageAudioBackend::pump() {
    // How many frames the worklet needs to stay a few blocks ahead of the browser's clock.
    const int frames = EM_ASM_INT({ return Module.pbAudioFramesWanted ? Module.pbAudioFramesWanted() : 0; });
    if (frames <= 0) return;
    block_.assign(size_t(frames) * 2, 0.0f);
    mixer_.mix(block_.data(), frames);
    EM_ASM({ Module.pbAudioSend(HEAPF32.subarray($0 >> 2, ($0 >> 2) + $1 * 2)); }, block_.data(), frames);
}

void installPageDevices(World& world, const std::string& assetsDir) {
    world.system<Audio>().setBackend(std::make_unique<PageAudioBackend>(assetsDir));
    world.system<Browser>().setBackend(std::make_unique<TabBrowserBackend>());
    world.system<Haptics>().setBackend(std::make_unique<VibrationBackend>());
}

void pumpPageAudio(World& world) {
    if (auto* audio = dynamic_cast<PageAudioBackend*>(world.system<Audio>().backend())) audio->pump();
}

std::string storageRefusal() {
    char text[512] = {};
    EM_ASM(
        {
            const s = Module.pbStorageError || Module.pbWriteError || "";
            stringToUTF8(s, $0, $1);
        },
        text, int(sizeof text));
    return text;
}

void PageStorage::reportRefusal() {
    if (reported_) return;
    const std::string why = storageRefusal();
    if (why.empty()) return;
    reported_ = true;
    logError("settings", "progress is not being saved: " + why + "; the game keeps going and tries again at each save");
}

void PageStorage::afterFrame(StoredSettings& settings) {
    reportRefusal();
    // No storage at all: nothing to copy to. A refused write is tried again at the next save.
    if (EM_ASM_INT({ return Module.pbStorageError ? 1 : 0; }) || !settings.persistent()) return;
    // Every commit bumps the file's change counter (bytes 24..27 of its header; the web
    // build's SQLite keeps a rollback journal, which always does); its size covers a fresh file.
    int64_t stamp = 0;
    if (int fd = ::open(settings.path().c_str(), O_RDONLY); fd >= 0) {
        unsigned char header[28] = {};
        if (::pread(fd, header, sizeof header, 0) == ssize_t(sizeof header))
            stamp = (int64_t(header[24]) << 24) | (int64_t(header[25]) << 16) | (int64_t(header[26]) << 8) | header[27];
        struct stat st {};
        if (::fstat(fd, &st) == 0) stamp += int64_t(st.st_size) << 32;
        ::close(fd);
    }
    if (stamp == lastStamp_) return;
    lastStamp_ = stamp;
    EM_ASM({ Module.pbSyncStorage(); });
}

void PageStorage::saveNow(StoredSettings& settings) {
    settings.flush();
    lastStamp_ = -1;
    afterFrame(settings);
}

extern "C" void pb_web_runtime_ready();  // page_library.js

void announceRuntime() { pb_web_runtime_ready(); }

void announceFirstFrame() {
    EM_ASM({
        if (Module.pbFirstFrame) Module.pbFirstFrame();
    });
}

void showPageMessage(const std::string& text) {
    EM_ASM({ Module.pbShowMessage(UTF8ToString($0)); }, text.c_str());
}

}  // namespace pb::web
