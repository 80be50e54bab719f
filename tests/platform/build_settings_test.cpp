// Build settings read from game.json beside the scene list.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/build_settings.h"
#include "platform/world.h"

namespace pb {
namespace {

namespace fs = std::filesystem;

TEST(BuildSettings, StringsComeFromGameJsonAndAnythingElseReadsEmpty) {
    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("pb_build_settings_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // world is created.
    std::ofstream(dir / "game.json") << R"({"scenes": ["A"], "privacyPolicyUrl": "https://example.org/p", "retries": 3})";
    WorldConfig config;
    config.assetsDir = dir.string();
    World world(config);
    BuildSettings& build = world.system<BuildSettings>();

    struct Case {
        const char* key;
        bool has;
        const char* value;
    };
    // has asks only whether the key is present, while getString also needs a string: "retries" is
    // there but reads as empty.
    const Case cases[] = {
        {"privacyPolicyUrl", true, "https://example.org/p"},
        {"retries", true, ""},  // not a string
        {"missing", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(build.has(c.key), c.has) << c.key;
        EXPECT_EQ(build.getString(c.key), c.value) << c.key;
    }
    // A value set in code is found even though the file has no such key.
    build.setString("missing", "given");
    EXPECT_EQ(build.getString("missing"), "given");

    World bare;  // no assets folder: nothing, and no failure
    EXPECT_EQ(bare.system<BuildSettings>().getString("privacyPolicyUrl"), "");
    // The checks are all EXPECT, so a failed one still lets the test reach this cleanup.
    fs::remove_all(dir);
}

}  // namespace
}  // namespace pb
