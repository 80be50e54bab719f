// Audio, haptics and the browser: what reaches their back ends.
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/audio.h"
#include "platform/browser.h"
#include "platform/haptics.h"
#include "platform/world.h"

namespace pb {
namespace {

// Checks what the audio, haptics and browser systems hand to their back ends, with recorders
// standing in for the devices. Each test builds its own World, fetches a system from it and calls
// record(), which installs a recorder and returns a reference to it. Requests made after that are
// read back from the recorder's lists, while earlier ones do not appear there, so record() has to
// come before the calls under test.
constexpr double kDt = 1.0 / 60.0;

TEST(Audio, ChannelsPlayOnceWithTheirVolumeAndOnlyWhenLive) {
    World world;
    RecordingAudio& rec = world.system<Audio>().record();
    GameObject* fx = world.createObject("FxSource");
    auto* channel = fx->addComponent<AudioChannel>();
    channel->volume = 0.5f;
    // play() uses this clip, while playOneShot is given its clip by the caller.
    channel->clip = "crash";
    GameObject* other = world.createObject("FxSource");  // same name, another channel
    auto* second = other->addComponent<AudioChannel>();

    EXPECT_TRUE(channel->playOneShot("coin", 0.5f));
    EXPECT_TRUE(channel->play());
    EXPECT_TRUE(second->playOneShot("coin"));
    // Set after three plays, so it scales only the fourth; the volumes already recorded stay as
    // they were.
    world.system<Audio>().setMasterVolume(0.5f);
    EXPECT_TRUE(channel->playOneShot("coin", 4.0f));  // play volume is capped at 1

    // The cases share one channel, so undo must fully reverse set, or the next case would be
    // silent for the wrong reason.
    struct Case {
        const char* name;
        std::function<void()> set, undo;
    };
    const Case silent[] = {
        {"muted", [&] { channel->mute = true; }, [&] { channel->mute = false; }},
        {"disabled", [&] { channel->setEnabled(false); }, [&] { channel->setEnabled(true); }},
        {"inactive", [&] { fx->setActive(false); }, [&] { fx->setActive(true); }},
    };
    for (const Case& c : silent) {
        c.set();
        EXPECT_FALSE(channel->playOneShot("coin")) << c.name;
        c.undo();
    }
    // The channel is live again here, so the empty name alone causes the refusal.
    EXPECT_FALSE(channel->playOneShot(""));

    // The four accepted plays; the three silent cases and the empty name have left no record.
    ASSERT_EQ(rec.played.size(), 4u);
    EXPECT_EQ(rec.clips(), (std::vector<std::string>{"coin", "crash", "coin", "coin"}));
    // The recorded volume is play volume, capped at 1, times channel volume times master volume.
    // The first is 0.5 * 0.5 = 0.25 and play() counts as 1, giving 0.5. The second channel has
    // full volume, giving 1. The last is 1 * 0.5 * 0.5 = 0.25, where an uncapped 4 would have
    // given 1.
    EXPECT_FLOAT_EQ(rec.played[0].volume, 0.25f);
    EXPECT_FLOAT_EQ(rec.played[1].volume, 0.5f);
    EXPECT_FLOAT_EQ(rec.played[2].volume, 1.0f);
    EXPECT_FLOAT_EQ(rec.played[3].volume, 0.25f);
    EXPECT_EQ(rec.played[0].channel, "FxSource");
    EXPECT_EQ(rec.played[2].channel, "FxSource");
    // Both channels report the name FxSource, so only the id tells them apart; it stays the same
    // over the plays of one channel.
    EXPECT_NE(rec.played[0].channelId, rec.played[2].channelId);
    EXPECT_EQ(rec.played[0].channelId, rec.played[1].channelId);
}

TEST(Audio, ADestroyedChannelStopsItsSoundsAndACopyPlaysLikeTheOriginal) {
    World world;
    RecordingAudio& rec = world.system<Audio>().record();
    GameObject* source = world.createObject("Shooter");
    auto* channel = source->addComponent<AudioChannel>();
    channel->clip = "shoot";
    channel->volume = 0.8f;
    // Clip and volume are set before copying, so the copy can play "shoot" at 0.8 only if both
    // were carried over.
    GameObject* copy = world.instantiate(*source);
    auto* copied = copy->getComponent<AudioChannel>();
    EXPECT_TRUE(copied->play());
    ASSERT_EQ(rec.played.size(), 1u);
    EXPECT_EQ(rec.played[0].clip, "shoot");
    EXPECT_FLOAT_EQ(rec.played[0].volume, 0.8f);
    world.destroy(copy);
    // The stop is looked for after a frame, so it may come with destroy itself or while the frame
    // runs.
    world.frame(kDt);
    ASSERT_EQ(rec.stopped.size(), 1u);
    EXPECT_EQ(rec.stopped[0].channelId, rec.played[0].channelId);
}

TEST(Audio, WithoutABackEndNothingIsPlayedAndNothingFails) {
    World world;
    auto* channel = world.createObject("Fx")->addComponent<AudioChannel>();
    EXPECT_TRUE(channel->playOneShot("coin"));  // sent, to a silent system
    world.system<Audio>().playOneShot("coin");
    EXPECT_EQ(world.system<Audio>().backend(), nullptr);
    // A back end set later sees only what comes after it.
    RecordingAudio& rec = world.system<Audio>().record();
    world.system<Audio>().playOneShot("win", 0.3f);
    ASSERT_EQ(rec.played.size(), 1u);
    // Played on the system and not through a channel: it is recorded under id 0, with no channel
    // volume to scale the 0.3.
    EXPECT_EQ(rec.played[0].channelId, 0u);
    EXPECT_FLOAT_EQ(rec.played[0].volume, 0.3f);
}

TEST(Audio, ClipNamesAreCheckedAgainstTheSoundsFile) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("pb_clip_names_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The temporary stream closes the file at the end of the statement, before the World that
    // needs it is built. The keys under "clips" are the names; an empty entry such as coin's still
    // defines one.
    std::ofstream(dir / "sounds.json") << R"({"clips": {"coin": {}, "crate": {"wave": "noise"}}})";
    WorldConfig config;
    config.assetsDir = dir.string();
    World world(config);
    for (const char* name : {"coin", "crate"}) EXPECT_TRUE(world.system<Audio>().clipDefined(name)) << name;
    // A near miss, an empty name and a different case all fail, so names must match exactly.
    for (const char* name : {"coins", "", "Coin"}) EXPECT_FALSE(world.system<Audio>().clipDefined(name)) << name;
    World bare;  // no sounds file to judge by
    EXPECT_TRUE(bare.system<Audio>().clipDefined("anything"));
    fs::remove_all(dir);
}

TEST(Haptics, ImpactsReachTheBackEndInOrder) {
    World world;
    Haptics& haptics = world.system<Haptics>();
    haptics.play(HapticImpact::Heavy);  // no back end yet: nothing, no failure
    RecordingHaptics& rec = haptics.record();
    for (HapticImpact i : {HapticImpact::Light, HapticImpact::Medium, HapticImpact::Heavy, HapticImpact::Soft})
        haptics.play(i);
    // Four entries, not five: the Heavy played before record() is not passed on to a back end that
    // comes later.
    EXPECT_EQ(rec.played, (std::vector<HapticImpact>{HapticImpact::Light, HapticImpact::Medium, HapticImpact::Heavy,
                                                     HapticImpact::Soft}));
    EXPECT_STREQ(hapticImpactName(HapticImpact::Soft), "soft");
}

TEST(Haptics, TheDeviceFamilyIsTheBuildsUntilSet) {
    World world;
    Haptics& haptics = world.system<Haptics>();
    EXPECT_EQ(haptics.deviceFamily(), DeviceFamily::Desktop);  // this build runs on a desktop
    // A family set by hand replaces the build's own, so a desktop run can take on a phone's
    // identity.
    haptics.setDeviceFamily(DeviceFamily::Android);
    EXPECT_EQ(haptics.deviceFamily(), DeviceFamily::Android);
    EXPECT_STREQ(deviceFamilyName(DeviceFamily::Ios), "ios");
}

TEST(Browser, OnlyWebAddressesAreOpened) {
    struct Case {
        std::string url;
        bool opens;
    };
    // An address needs an http or https scheme, in either case, and a host. A port, a user name or
    // a slash does not make up for a missing host, and an open bracket must be closed. Blanks,
    // line breaks and bytes outside ASCII are refused wherever they stand, as is an address of
    // 3020 characters.
    const Case cases[] = {
        {"https://example.org/privacy", true},
        {"http://example.org", true},
        {"HTTPS://Example.org/a?b=1&c=2#top", true},
        {"https://user@example.org:8443/p", true},
        {"https://[::1]:8080/", true},
        {"", false},
        {"example.org/privacy", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.org", false},
        {"https://", false},
        {"https:///path", false},
        {"https://:80/", false},
        {"https://user@/x", false},
        {"https://[/x", false},
        {"https://example.org/a b", false},
        {"https://example.org/\n--help", false},
        {"https://example.org/\xc3\xa9", false},
        {"https://example.org/" + std::string(3000, 'a'), false},
    };
    World world;
    std::vector<std::string> trace;
    world.trace().setSink([&](const std::string& l) { trace.push_back(l); });
    Browser& browser = world.system<Browser>();
    RecordingBrowser& rec = browser.record();
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        EXPECT_EQ(browser.openUrl(c.url), c.opens) << c.url;
        // The check must agree with openUrl: its result is empty for an address that opens and not
        // empty for one that is refused.
        EXPECT_EQ(checkWebAddress(c.url).empty(), c.opens) << c.url;
        if (c.opens) expected.push_back(c.url);
    }
    // Addresses arrive in order and as written; the one in capitals is not turned into lower case.
    EXPECT_EQ(rec.opened, expected);
    // One trace line for each opened address, so a refusal leaves none.
    EXPECT_EQ(trace.size(), expected.size());
}

}  // namespace
}  // namespace pb
