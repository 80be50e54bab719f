#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/desktop/backends.h"
#include "platform/world.h"

namespace pb::desktop {
namespace {

namespace fs = std::filesystem;

// A missing file gives an empty list, because getline fails at once on an unopened stream. The
// polling loop below relies on that until the log exists.
std::vector<std::string> readLines(const fs::path& p) {
    std::vector<std::string> out;
    std::ifstream in(p);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// A stand-in xdg-open, first on PATH while it lives, that writes each address it is asked to
// open as one line of its log.
struct StandInOpener {
    explicit StandInOpener(const std::string& name)
        : dir(fs::temp_directory_path() / (name + std::to_string(getpid()))) {
        fs::create_directories(dir);
        {
            std::ofstream script(dir / "xdg-open");
            script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log().string() << "'\n";
        }
        fs::permissions(dir / "xdg-open", fs::perms::owner_all);
        oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (dir.string() + ":" + oldPath).c_str(), 1);
    }
    ~StandInOpener() {
        setenv("PATH", oldPath.c_str(), 1);
        fs::remove_all(dir);
    }
    fs::path log() const { return dir / "opened.log"; }
    // The addresses opened so far, waiting up to 3 s for at least `n` (the opener runs apart).
    std::vector<std::string> opened(size_t n) const {
        for (int i = 0; i < 300 && readLines(log()).size() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return readLines(log());
    }

    fs::path dir;
    std::string oldPath;
};

// The game's check and the desktop's are one: an address with its scheme in capitals is
// accepted by both and handed on in the form browsers expect.
TEST(DesktopBrowser, TheSchemeIsMatchedInAnyCaseByTheGameAndTheDesktopAlike) {
    StandInOpener opener("pb_browser_case_");
    World world;
    installDesktopDevices(world, "");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"HTTPS://example.org/Privacy", "https://example.org/Privacy"},
        {"Http://example.org", "http://example.org"},
    };
    for (const auto& [given, opened] : cases) {
        EXPECT_EQ(checkWebAddress(given), "") << given;
        EXPECT_TRUE(world.system<Browser>().openUrl(given)) << given;
    }
    auto lines = opener.opened(cases.size());
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{cases[1].second, cases[0].second}));  // sorted
}

TEST(DesktopBrowser, HandsWebAddressesToTheDesktopAndNothingElse) {
    // A stand-in xdg-open first on PATH records what it was asked to open.
    StandInOpener opener("pb_browser_");

    World world;
    installDesktopDevices(world, "");
    Browser& browser = world.system<Browser>();
    const std::string page = "https://example.org/privacy?a=1&b=two";
    EXPECT_TRUE(browser.openUrl(page));
    for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "https://a b", "http://x\n--help"}) {
        EXPECT_FALSE(browser.openUrl(bad)) << bad;
        std::string why;
        EXPECT_FALSE(openWebPage(bad, &why)) << bad;
        EXPECT_FALSE(why.empty());
    }
    // One argument, `?` and `&` intact: no shell came between.
    EXPECT_EQ(opener.opened(1), std::vector<std::string>{page});
}

TEST(DesktopDevices, InstallsSoundAndBrowserAndNoRumbleWithoutADevice) {
    World world;
    fs::path assets = fs::temp_directory_path() / ("pb_sounds_" + std::to_string(getpid()));
    fs::create_directories(assets);
    // The temporary stream closes at the end of this statement, so the JSON is on disk before the
    // install reads it.
    std::ofstream(assets / "sounds.json") << R"({"clips": {"coin": {"wave": "square", "duration": 0.1},
                                                          "bad": {"duration": "long"}}})";
    testing::internal::CaptureStderr();
    DesktopDevices d = installDesktopDevices(world, assets.string());
    std::string said = testing::internal::GetCapturedStderr();
    fs::remove_all(assets);
    // The broken clip is reported with its path; the good one is made.
    EXPECT_NE(said.find("/clips/bad/duration"), std::string::npos) << said;
    auto* audio = dynamic_cast<SdlAudioBackend*>(world.system<Audio>().backend());
    ASSERT_NE(audio, nullptr);
    EXPECT_TRUE(audio->device().mixer().hasClip("coin"));
    EXPECT_FALSE(audio->device().mixer().hasClip("bad"));
    // Holds with or without a working sound device; only playback needs an open one.
    EXPECT_EQ(d.sound, audio->device().isOpen());
    if (d.sound) {
        world.system<Audio>().playOneShot("coin");
        EXPECT_EQ(audio->device().activeVoices(), 1);
    }
    EXPECT_NE(dynamic_cast<SdlBrowserBackend*>(world.system<Browser>().backend()), nullptr);
    // This machine has no rumble device: haptics stay without a back end (and cost nothing).
    if (!d.rumble) {
        EXPECT_EQ(world.system<Haptics>().backend(), nullptr);
    }
    // Called even when no back end is attached, where it must simply return.
    world.system<Haptics>().play(HapticImpact::Heavy);

    // Stronger presets rumble harder.
    EXPECT_LT(rumblePreset(HapticImpact::Light).strength, rumblePreset(HapticImpact::Medium).strength);
    EXPECT_LT(rumblePreset(HapticImpact::Medium).strength, rumblePreset(HapticImpact::Heavy).strength);
}

}  // namespace
}  // namespace pb::desktop
