#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/desktop/mixer.h"
#include "platform/desktop/sdl_audio.h"
#include "platform/desktop/synth.h"

namespace pb::desktop {
namespace {

// --- clip definitions ---

TEST(ClipData, ReadsClipsWithDefaults) {
    std::vector<DataError> errors;
    auto clips = parseClipParams(R"({"clips": {
        "coin": {"wave": "square", "frequency": 880, "endFrequency": 1320, "duration": 0.12, "volume": 0.5},
        "thud": {}}})",
                                 "sounds.json", errors);
    ASSERT_TRUE(errors.empty()) << errors[0].text();
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips["coin"].wave, Wave::Square);
    EXPECT_EQ(clips["coin"].endFrequency, 1320.0f);
    EXPECT_EQ(clips["coin"].volume, 0.5f);
    EXPECT_EQ(clips["thud"].duration, ClipParams{}.duration);
}

TEST(ClipData, EachMistakeIsNamedAndGoodClipsSurvive) {
    struct Case {
        const char* json;
        const char* path;
        const char* says;
    } cases[] = {
        {R"({"clips": {"a": {"volum": 1}, "ok": {}}})", "/clips/a/volum", "unknown field"},
        {R"({"clips": {"a": {"frequency": "high"}, "ok": {}}})", "/clips/a/frequency", "expected a number"},
        {R"({"clips": {"a": {"duration": 60}, "ok": {}}})", "/clips/a/duration", "from 0.001 to 5"},
        {R"({"clips": {"a": {"volume": -0.5}, "ok": {}}})", "/clips/a/volume", "from 0 to 1"},
        {R"({"clips": {"a": {"wave": "organ"}, "ok": {}}})", "/clips/a/wave", "sine, square"},
        {R"({"clips": {"a": 3, "ok": {}}})", "/clips/a", "expected an object"},
        {R"({"clips": {"ok": {}}, "extra": 1})", "/extra", "unknown field"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        std::vector<DataError> errors;
        auto clips = parseClipParams(c.json, "sounds.json", errors);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].file, "sounds.json");
        EXPECT_EQ(errors[0].path, c.path);
        EXPECT_NE(errors[0].message.find(c.says), std::string::npos) << errors[0].message;
        EXPECT_EQ(clips.count("a"), 0u);
        EXPECT_EQ(clips.count("ok"), 1u);
    }
    for (const char* broken : {"{\"clips\": ", "[1, 2]", "{\"clip\": {}}"}) {
        std::vector<DataError> errors;
        EXPECT_TRUE(parseClipParams(broken, "sounds.json", errors).empty());
        EXPECT_EQ(errors.size(), 1u) << broken;
    }
    std::vector<DataError> errors;
    EXPECT_TRUE(loadClipParams("/nonexistent/sounds.json", errors).empty());
    EXPECT_TRUE(errors.empty());  // no file: no clips, no complaint
}

// --- synthesis ---

int zeroCrossings(const std::vector<float>& s, size_t from, size_t to) {
    int n = 0;
    for (size_t i = from + 1; i < to; ++i) n += (s[i - 1] < 0) != (s[i] < 0);
    return n;
}

TEST(Synth, ToneLengthPitchEnvelopeAndSweep) {
    ClipParams p;
    p.frequency = 1000;
    p.duration = 0.5f;
    p.volume = 0.6f;
    p.attack = 0.01f;
    std::vector<float> s = synthesize(p, 48000);
    ASSERT_EQ(s.size(), 24000u);
    float peak = 0;
    for (float x : s) peak = std::max(peak, std::fabs(x));
    EXPECT_LE(peak, 0.6f + 1e-6f);
    EXPECT_GT(peak, 0.5f);
    EXPECT_LT(std::fabs(s[0]), 0.01f);                    // fades in ...
    EXPECT_LT(std::fabs(s.back()), 0.01f);                // ... and out, so it never clicks
    EXPECT_NEAR(zeroCrossings(s, 0, s.size()), 1000, 4);  // 2 per cycle, 500 cycles

    p.endFrequency = 4000;  // rising sweep: more cycles at the end than at the start
    s = synthesize(p, 48000);
    EXPECT_GT(zeroCrossings(s, 18000, 24000), 2 * zeroCrossings(s, 0, 6000));

    p.wave = Wave::Noise;
    EXPECT_EQ(synthesize(p, 48000, 7), synthesize(p, 48000, 7));
    EXPECT_NE(synthesize(p, 48000, 7), synthesize(p, 48000, 8));
}

TEST(Synth, JinglesFiltersAndOvertones) {
    // Two notes: the first half at 500 Hz, the second at 2000 Hz, each fading in and out.
    ClipParams p;
    p.notes = {500, 2000};
    p.duration = 0.4f;
    p.attack = 0.005f;
    std::vector<float> s = synthesize(p, 48000);
    ASSERT_EQ(s.size(), 19200u);
    EXPECT_NEAR(zeroCrossings(s, 0, 9600), 200, 4);
    EXPECT_NEAR(zeroCrossings(s, 9600, 19200), 800, 6);
    EXPECT_LT(std::fabs(s[9599]), 0.02f);  // the first note has died away where the second starts
    EXPECT_LT(std::fabs(s[9600]), 0.02f);

    // A low-pass keeps the low tone of noisy clips and takes the hiss away.
    ClipParams hiss;
    hiss.wave = Wave::Noise;
    hiss.decay = 0;
    hiss.duration = 0.2f;
    const std::vector<float> raw = synthesize(hiss, 48000, 3);
    hiss.lowpass = 400;
    const std::vector<float> soft = synthesize(hiss, 48000, 3);
    EXPECT_LT(zeroCrossings(soft, 0, soft.size()), zeroCrossings(raw, 0, raw.size()) / 4);

    ClipParams bell;
    bell.overtone = 0.5f;
    EXPECT_NE(synthesize(bell, 48000), synthesize(ClipParams{}, 48000));

    std::vector<DataError> errors;
    auto clips = parseClipParams(R"({"clips": {"j": {"notes": [523, 659], "lowpass": 900, "overtone": 0.2},
        "bad": {"notes": [523, 5]}, "empty": {"notes": []}}})",
                                 "sounds.json", errors);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].path, "/clips/bad/notes/1");
    EXPECT_EQ(errors[1].path, "/clips/empty/notes");
    ASSERT_EQ(clips.count("j"), 1u);
    EXPECT_EQ(clips["j"].notes, (std::vector<float>{523, 659}));
    EXPECT_EQ(clips["j"].lowpass, 900.0f);
}

// --- mixing ---

TEST(MixerVoices, OverlapClampStopAndSteal) {
    Mixer m(100);
    m.addClip("a", std::vector<float>(10, 0.5f));
    m.addClip("b", std::vector<float>(4, 0.75f));
    EXPECT_FALSE(m.play("missing", 1.0f));
    ASSERT_TRUE(m.play("a", 1.0f, 1));
    ASSERT_TRUE(m.play("b", 0.5f, 2));
    float out[16];
    m.mix(out, 8);
    EXPECT_FLOAT_EQ(out[0], 0.875f);  // 0.5 + 0.75 x 0.5, both ears
    EXPECT_FLOAT_EQ(out[1], 0.875f);
    EXPECT_FLOAT_EQ(out[8], 0.5f);  // b ended after 4 frames
    EXPECT_EQ(m.activeVoices(), 1);

    m.play("a", 1.0f, 3);
    m.play("a", 1.0f, 3);
    m.mix(out, 1);
    EXPECT_FLOAT_EQ(out[0], 1.0f);  // 1.5 clamped
    m.stop(3);
    EXPECT_EQ(m.activeVoices(), 1);  // channel 1 still sounds
    m.stop(0);
    EXPECT_EQ(m.activeVoices(), 0);
    m.mix(out, 8);
    for (float x : out) EXPECT_EQ(x, 0.0f);

    // Past the voice limit the oldest voice makes room.
    m.play("a", 0.1f, 99);
    for (int i = 0; i < Mixer::kMaxVoices; ++i) m.play("a", 0.0f, 1);
    EXPECT_EQ(m.activeVoices(), Mixer::kMaxVoices);
    m.mix(out, 1);
    EXPECT_FLOAT_EQ(out[0], 0.0f);  // the 0.1 voice was the one replaced
}

// --- the SDL device ---

struct EnvOverride {
    std::string name, old;
    bool had;
    EnvOverride(const char* n, const char* value) : name(n) {
        const char* o = std::getenv(n);
        had = o != nullptr;
        if (had) old = o;
        setenv(n, value, 1);
    }
    ~EnvOverride() {
        if (had)
            setenv(name.c_str(), old.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

TEST(SdlAudioDevice, PlaysTheMixIntoTheDevice) {
    // SDL's disk driver writes what the device is fed: the mixed clip must be in it.
    auto file = std::filesystem::temp_directory_path() / ("pb_audio_" + std::to_string(getpid()) + ".raw");
    EnvOverride driver("SDL_AUDIODRIVER", "disk"), out("SDL_DISKAUDIOFILE", file.c_str());
    SdlAudio audio;
    std::vector<float> clip(4800);
    for (size_t i = 0; i < clip.size(); ++i) clip[i] = float(i % 100) / 100.0f - 0.5f;
    audio.mixer().addClip("ramp", clip);
    ASSERT_TRUE(audio.open());
    EXPECT_EQ(audio.driver(), "disk");
    audio.play("ramp", 0.5f, 1);
    for (int i = 0; i < 200 && std::filesystem::file_size(file) < clip.size() * 8 + 4096; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    audio.close();

    std::ifstream in(file, std::ios::binary);
    std::vector<float> written(std::filesystem::file_size(file) / sizeof(float));
    in.read(reinterpret_cast<char*>(written.data()), std::streamsize(written.size() * sizeof(float)));
    std::filesystem::remove(file);
    // The device may have written silence before the play arrived: find the clip's start.
    size_t start = 0;
    while (start < written.size() && written[start] == 0.0f) ++start;
    ASSERT_GE(written.size(), start + clip.size() * 2);
    for (size_t i = 1; i < clip.size(); i += 97) {
        EXPECT_FLOAT_EQ(written[start + i * 2], clip[i] * 0.5f) << i;
        EXPECT_FLOAT_EQ(written[start + i * 2 + 1], clip[i] * 0.5f) << i;
    }
}

// On a machine without a sound card (a virtual display, a server) ALSA's own complaints
// stay out of the console: the game's one line says it all.
TEST(SdlAudioDevice, WithoutASoundCardOnlyTheGamesOwnLineIsPrinted) {
    EnvOverride driver("SDL_AUDIODRIVER", "alsa");
    EnvOverride config("ALSA_CONFIG_PATH", (std::string(PB_TEST_DATA) + "/no_such_alsa.conf").c_str());
    SdlAudio audio;
    testing::internal::CaptureStderr();
    const bool opened = audio.open();
    audio.close();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("ALSA lib"), std::string::npos) << said;
    if (!opened) {
        EXPECT_NE(said.find("no sound"), std::string::npos) << said;
    }
}

TEST(SdlAudioDevice, WithoutADeviceItIsSilentAndSaysSoOnce) {
    EnvOverride driver("SDL_AUDIODRIVER", "no-such-driver");
    SdlAudio audio;
    audio.mixer().addClip("beep", std::vector<float>(10, 0.5f));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(audio.open());
    audio.play("beep", 1.0f, 1);
    audio.play("nothing", 1.0f, 1);
    audio.play("nothing", 1.0f, 1);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(audio.isOpen());
    EXPECT_EQ(audio.activeVoices(), 0);
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t p = said.find(what); p != std::string::npos; p = said.find(what, p + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("sound effects are silent"), 1u) << said;
    EXPECT_EQ(count("\"nothing\" is not defined"), 1u) << said;
}

}  // namespace
}  // namespace pb::desktop
