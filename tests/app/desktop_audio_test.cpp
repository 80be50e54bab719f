#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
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
    // Each document holds one mistake, which must give exactly one error at its own path. A faulty
    // clip is left out while its neighbour "ok" is kept.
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
    // Text cut short, a list at the top and a misspelt main key each spoil the whole document: one
    // error and no clips.
    for (const char* broken : {"{\"clips\": ", "[1, 2]", "{\"clip\": {}}"}) {
        std::vector<DataError> errors;
        EXPECT_TRUE(parseClipParams(broken, "sounds.json", errors).empty());
        EXPECT_EQ(errors.size(), 1u) << broken;
    }
    std::vector<DataError> errors;
    EXPECT_TRUE(loadClipParams("/nonexistent/sounds.json", errors).empty());
    EXPECT_TRUE(errors.empty());  // no file: no clips, no complaint
}

TEST(MixData, ReadsTheMixAndEachClipsPlaceInIt) {
    std::vector<DataError> errors;
    SoundList list = parseSounds(R"({"clips": {
        "boom": {"gain": -6.0206, "maxVoices": 3, "steal": "quietest"}, "tick": {}},
        "mix": {"master": 6.0206, "knee": -6.0206, "ceiling": -1, "release": 0.2,
                "ducking": [{"when": ["boom"], "duck": ["tick"], "by": -12.0412, "hold": 0.3, "release": 0.1}]}})",
                                 "sounds.json", errors);
    ASSERT_TRUE(errors.empty()) << errors[0].text();
    EXPECT_NEAR(list.clips["boom"].mix.gain, 0.5f, 1e-5f);
    EXPECT_EQ(list.clips["boom"].mix.maxVoices, 3);
    EXPECT_EQ(list.clips["boom"].mix.steal, ClipMix::Steal::Quietest);
    EXPECT_EQ(list.clips["tick"].mix.maxVoices, 0);
    EXPECT_NEAR(list.mix.master, 2.0f, 1e-5f);
    EXPECT_NEAR(list.mix.knee, 0.5f, 1e-5f);
    EXPECT_NEAR(list.mix.ceiling, 0.891251f, 1e-5f);
    ASSERT_EQ(list.mix.ducking.size(), 1u);
    EXPECT_EQ(list.mix.ducking[0].duck, std::vector<std::string>{"tick"});
    EXPECT_NEAR(list.mix.ducking[0].gain, 0.25f, 1e-5f);
    EXPECT_FLOAT_EQ(list.mix.ducking[0].hold, 0.3f);
}

TEST(MixData, EachMistakeIsNamedAndTheMixKeepsItsDefaults) {
    struct Case {
        const char* json;
        const char* path;
        const char* says;
    } cases[] = {
        {R"({"clips": {"a": {"maxVoices": 2.5}}})", "/clips/a/maxVoices", "whole number"},
        {R"({"clips": {"a": {"maxVoices": 99}}})", "/clips/a/maxVoices", "from 0 to 32"},
        {R"({"clips": {"a": {"steal": "newest"}}})", "/clips/a/steal", "oldest"},
        {R"({"clips": {"a": {"gain": 60}}})", "/clips/a/gain", "from -40 to 24"},
        {R"({"clips": {"a": {}}, "mix": {"loud": 1}})", "/mix/loud", "unknown field"},
        {R"({"clips": {"a": {}}, "mix": {"ceiling": 3}})", "/mix/ceiling", "from -20 to 0"},
        {R"({"clips": {"a": {}}, "mix": {"knee": -1, "ceiling": -2}})", "/mix/knee", "below the ceiling"},
        {R"({"clips": {"a": {}}, "mix": {"ducking": {}}})", "/mix/ducking", "expected an array"},
        {R"({"clips": {"a": {}}, "mix": {"ducking": [{"when": ["a"], "duck": ["b"]}]}})", "/mix/ducking/0/duck/0",
         "a clip of this list"},
        {R"({"clips": {"a": {}}, "mix": {"ducking": [{"when": ["a"], "duck": ["a"]}]}})", "/mix/ducking/0",
         "cannot duck itself"},
        {R"({"clips": {"a": {}}, "mix": {"ducking": [{"when": ["a"]}]}})", "/mix/ducking/0", "both"},
        {R"({"clips": {"a": {}}, "mix": {"ducking": [{"when": ["a"], "duck": []}]}})", "/mix/ducking/0/duck",
         "clip names"},
        {R"({"clips": {"a": {}, "b": {}}, "mix": {"ducking": [{"when": ["a"], "duck": ["b"], "by": 3}]}})",
         "/mix/ducking/0/by", "from -60 to 0"},
        {R"({"clips": {"a": {}}, "mix": {"ducking": [{"when": ["a"], "duck": ["a"], "for": 1}]}})",
         "/mix/ducking/0/for", "unknown field"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        std::vector<DataError> errors;
        SoundList list = parseSounds(c.json, "sounds.json", errors);
        ASSERT_GE(errors.size(), 1u);
        EXPECT_EQ(errors[0].path, c.path);
        EXPECT_NE(errors[0].message.find(c.says), std::string::npos) << errors[0].message;
        EXPECT_EQ(list.mix.master, MixSettings{}.master);
        EXPECT_TRUE(list.mix.ducking.empty());
    }
}

// --- synthesis ---

int zeroCrossings(const std::vector<float>& s, size_t from, size_t to) {
    // Counts sign changes between neighbouring samples from index from up to, but not including,
    // to. Zero counts as positive, and a steady tone changes sign twice per cycle.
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

TEST(MixerVoices, OverlapLimitStopAndSteal) {
    Mixer m(100);  // too slow a rate for a look-ahead: the mix comes out at once
    ASSERT_EQ(m.latencyFrames(), 0);
    m.addClip("a", std::vector<float>(10, 0.25f));
    m.addClip("b", std::vector<float>(4, 0.4f));
    EXPECT_FALSE(m.play("missing", 1.0f));
    ASSERT_TRUE(m.play("a", 1.0f, 1));
    ASSERT_TRUE(m.play("b", 0.5f, 2));
    float out[16];
    m.mix(out, 8);
    EXPECT_FLOAT_EQ(out[0], 0.45f);  // 0.25 + 0.4 x 0.5, both ears, under the limiter's knee
    EXPECT_FLOAT_EQ(out[1], 0.45f);
    EXPECT_FLOAT_EQ(out[8], 0.25f);  // b ended after 4 frames
    EXPECT_EQ(m.activeVoices(), 1);

    m.addClip("loud", std::vector<float>(10, 0.75f));
    m.play("loud", 1.0f, 3);
    m.play("loud", 1.0f, 3);
    m.mix(out, 1);
    EXPECT_LE(out[0], m.mixSettings().ceiling);  // 1.75 bent under the ceiling
    EXPECT_GT(out[0], m.mixSettings().knee);
    m.stop(3);
    EXPECT_EQ(m.activeVoices(), 1);  // channel 1 still sounds
    m.stop(0);
    EXPECT_EQ(m.activeVoices(), 0);
    m.mix(out, 8);
    for (float x : out) EXPECT_EQ(x, 0.0f);

    // Past the voice limit the oldest voice makes room.
    m.play("a", 0.4f, 99);
    for (int i = 0; i < Mixer::kMaxVoices; ++i) m.play("a", 0.0f, 1);
    EXPECT_EQ(m.activeVoices(), Mixer::kMaxVoices);
    m.mix(out, 1);
    EXPECT_FLOAT_EQ(out[0], 0.0f);  // the loud voice was the one replaced
}

// A clip past its own limit gives way: the oldest voice, or the quietest (which may be the
// new play itself). Clips of 1.0 at `volume` make the sum of the voices left readable.
TEST(MixerVoices, AClipPastItsLimitDropsTheOldestOrTheQuietest) {
    struct Case {
        const char* name;
        ClipMix::Steal steal;
        std::vector<float> plays;
        float left;  // the voices still heard
    } cases[] = {
        {"oldest goes", ClipMix::Steal::Oldest, {0.05f, 0.15f, 0.1f}, 0.25f},
        {"quietest goes", ClipMix::Steal::Quietest, {0.15f, 0.05f, 0.1f}, 0.25f},
        {"a quieter newcomer is not heard", ClipMix::Steal::Quietest, {0.15f, 0.1f, 0.05f}, 0.25f},
        {"under the limit all sound", ClipMix::Steal::Oldest, {0.15f, 0.1f}, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mixer m(1000);
        m.addClip("tick", std::vector<float>(500, 1.0f), {1.0f, 2, c.steal});
        m.addClip("other", std::vector<float>(500, 1.0f));
        for (float v : c.plays) m.play("tick", v);
        m.play("other", 0.1f);  // another clip is not held by tick's limit
        EXPECT_EQ(m.voicesOf("tick"), 2);
        std::vector<float> out(2 * 100);
        m.mix(out.data(), 100);  // past the look-ahead and the fade of the voice that gave way
        EXPECT_NEAR(out[2 * 99], c.left + 0.1f, 1e-5f);
    }
    // A clip's gain scales every voice of it.
    Mixer m(100);
    m.addClip("soft", std::vector<float>(4, 0.5f), {fromDecibels(-6.0206f)});
    m.play("soft", 0.8f);
    float out[2];
    m.mix(out, 1);
    EXPECT_NEAR(out[0], 0.2f, 1e-5f);
}

// Whatever is played together, every sample stays under the ceiling and a peak comes out
// where the soft curve puts it; what stays under the knee passes untouched, only late by
// the look-ahead.
TEST(MixerLimiter, LoudMixesBendUnderTheCeilingAndQuietOnesPassUntouched) {
    std::vector<float> tone(4800);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = float(std::sin(2.0 * std::numbers::pi * 110.0 * double(i) / 48000.0));
    struct Case {
        const char* name;
        float volume;
        int voices;
        float master;
    } cases[] = {
        {"quiet", 0.3f, 1, 1.0f},
        {"just over the knee", 0.6f, 1, 1.0f},
        {"full scale", 1.0f, 1, 1.0f},
        {"four at once", 1.0f, 4, 1.0f},
        {"every voice", 1.0f, Mixer::kMaxVoices, 1.0f},
        {"raised master", 0.5f, 3, 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mixer m(48000);
        m.addClip("tone", tone);
        MixSettings mix;
        mix.master = c.master;
        m.setMix(mix);
        for (int v = 0; v < c.voices; ++v) m.play("tone", c.volume);
        std::vector<float> out(2 * 6000);
        m.mix(out.data(), 6000);
        const int late = m.latencyFrames();
        EXPECT_EQ(late, 72);
        float peak = 0;
        for (float x : out) peak = std::max(peak, std::fabs(x));
        EXPECT_LE(peak, mix.ceiling);
        const float sum = c.volume * float(c.voices) * c.master;
        if (sum <= mix.knee) {
            for (int i = 0; i < 4800; i += 37) ASSERT_EQ(out[size_t(i + late) * 2], tone[size_t(i)] * sum) << i;
        } else {
            // The soft curve: knee + room x / (1 + x), x the overshoot in rooms.
            const float room = mix.ceiling - mix.knee, over = (sum - mix.knee) / room;
            EXPECT_NEAR(peak, mix.knee + room * over / (1.0f + over), 0.01f) << "limited more or less than the curve";
        }
    }
}

// Under a big moment the lesser clips step down, the big one itself and clips not named
// keep their level, and the ducked ones come back after the hold and the release.
TEST(MixerDucking, LesserClipsStepDownUnderABigOneAndComeBack) {
    Mixer m(1000);
    m.addClip("big", std::vector<float>(300, 1.0f));
    m.addClip("small", std::vector<float>(2000, 1.0f));
    m.addClip("aside", std::vector<float>(2000, 1.0f));
    MixSettings mix;
    mix.ducking = {{{"big"}, {"small"}, fromDecibels(-12.0412f), 0.4f, 0.2f}};
    m.setMix(mix);
    m.play("small", 0.2f);
    std::vector<float> out(2 * 2000);
    m.mix(out.data(), 100);
    m.play("big", 0.1f);
    m.mix(out.data() + 200, 1900);
    const int late = m.latencyFrames();
    auto at = [&](int frame) { return out[size_t(frame + late) * 2]; };
    struct Check {
        int frame;
        float level;
        const char* what;
    } checks[] = {
        {50, 0.2f, "before the big clip"},
        {150, 0.1f + 0.05f, "small at a quarter under big"},
        {450, 0.05f, "big over, small still held down"},
        {900, 0.2f, "back after the hold and the release"},
    };
    for (const Check& c : checks) EXPECT_NEAR(at(c.frame), c.level, 2e-3f) << c.what;

    // A clip the rule does not name is not lowered.
    Mixer plain(1000);
    plain.addClip("big", std::vector<float>(300, 1.0f));
    plain.addClip("aside", std::vector<float>(2000, 1.0f));
    plain.setMix(mix);
    plain.play("aside", 0.2f);
    plain.play("big", 0.1f);
    plain.mix(out.data(), 200);
    EXPECT_NEAR(out[size_t(150 + plain.latencyFrames()) * 2], 0.3f, 1e-5f);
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
    // Declared before the audio object and so destroyed after it: the variables stay in force for
    // as long as the device may need them.
    EnvOverride driver("SDL_AUDIODRIVER", "disk"), out("SDL_DISKAUDIOFILE", file.c_str());
    SdlAudio audio;
    std::vector<float> clip(4800);
    // A ramp from -0.5 to 0.49 that repeats every 100 samples. Its first sample is not zero, which
    // lets the search below tell the clip from leading silence.
    for (size_t i = 0; i < clip.size(); ++i) clip[i] = float(i % 100) / 100.0f - 0.5f;
    audio.mixer().addClip("ramp", clip);
    ASSERT_TRUE(audio.open());
    EXPECT_EQ(audio.driver(), "disk");
    audio.play("ramp", 0.5f, 1);
    // A stereo frame of floats takes 8 bytes, so this waits for 4800 x 8 + 4096 = 42496 bytes, the
    // extra allowing for some silence first. It gives up after about 2 seconds.
    for (int i = 0; i < 200 && std::filesystem::file_size(file) < clip.size() * 8 + 4096; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Closing comes before reading, so the device no longer adds to the file while its size is
    // taken.
    audio.close();

    std::ifstream in(file, std::ios::binary);
    std::vector<float> written(std::filesystem::file_size(file) / sizeof(float));
    in.read(reinterpret_cast<char*>(written.data()), std::streamsize(written.size() * sizeof(float)));
    std::filesystem::remove(file);
    // The device may have written silence before the play arrived: find the clip's start.
    size_t start = 0;
    while (start < written.size() && written[start] == 0.0f) ++start;
    // Both ears need 4800 x 2 = 9600 floats after the start; a shorter file stops the test before
    // the loop reads past the end.
    ASSERT_GE(written.size(), start + clip.size() * 2);
    // The stride of 97 against a period of 100 meets the ramp at varying heights. Even offsets are
    // the left ear and odd ones the right, both at half volume.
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
    // Asked for twice, so that the count below proves the complaint is not repeated.
    audio.play("nothing", 1.0f, 1);
    audio.play("nothing", 1.0f, 1);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(audio.isOpen());
    EXPECT_EQ(audio.activeVoices(), 0);
    auto count = [&](const std::string& what) {
        size_t n = 0;
        // Moves on by one character after each find, so every occurrence is counted until none is
        // left.
        for (size_t p = said.find(what); p != std::string::npos; p = said.find(what, p + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("sound effects are silent"), 1u) << said;
    EXPECT_EQ(count("\"nothing\" is not defined"), 1u) << said;
}

}  // namespace
}  // namespace pb::desktop
