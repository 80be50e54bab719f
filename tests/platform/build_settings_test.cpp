// Build settings read from game.json beside the scene list.
#include "platform/build_settings.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "platform/scene.h"
#include "platform/service_settings.h"
#include "platform/world.h"

namespace pb {
namespace {

namespace fs = std::filesystem;

// Writes a game.json into a temporary folder, builds a world on it and checks what the build
// settings answer and what is reported about a bad file. One test looks up keys of several kinds,
// including a value set by hand. The other damages a copy of the shipped file in several ways,
// passes it to the service settings, the scene list and the build settings, and searches the
// gathered messages for pieces of the keys.
TEST(BuildSettings, StringsComeFromGameJsonAndAnythingElseReadsEmpty) {
    const fs::path dir = fs::temp_directory_path() / ("pb_build_settings_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "game.json")
        << R"({"scenes": ["A"], "privacyPolicyUrl": "https://example.org/p", "retries": 3})";
    WorldConfig config;
    config.assetsDir = dir.string();
    World world(config);
    BuildSettings& build = world.system<BuildSettings>();

    struct Case {
        const char* key;
        // True for a key that is present, whatever its type: "retries" holds 3, so has() says yes
        // while getString() gives "".
        bool has;
        const char* value;
    };
    const Case cases[] = {
        {"privacyPolicyUrl", true, "https://example.org/p"},
        {"retries", true, ""},  // not a string
        {"missing", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(build.has(c.key), c.has) << c.key;
        EXPECT_EQ(build.getString(c.key), c.value) << c.key;
    }
    build.setString("missing", "given");
    EXPECT_EQ(build.getString("missing"), "given");

    World bare;  // no assets folder: nothing, and no failure
    EXPECT_EQ(bare.system<BuildSettings>().getString("privacyPolicyUrl"), "");
    fs::remove_all(dir);
}

// game.json holds the ad SDK key and the analytics secrets: no message about it quotes them,
// whether the file is cut mid-value, a key is pasted where a name belongs, or a setting has
// the wrong type.
TEST(BuildSettings, MessagesAboutTheBuildSettingsNeverQuoteTheirKeys) {
    const fs::path shipped = fs::path(PB_SOURCE_DIR) / "assets/game.json";
    std::ifstream in(shipped);
    const std::string good((std::istreambuf_iterator<char>(in)), {});
    const nlohmann::json doc = nlohmann::json::parse(good);
    const std::string key = doc["services"]["adSdkKey"];
    const std::string secret = doc["services"]["analyticsA"]["secretKey"];
    // Swaps the first match only. If the text to replace is missing the test fails, since the file
    // would otherwise go through undamaged and its case would prove nothing.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) t.replace(at, from.size(), to);
        return t;
    };
    struct Case {
        const char* what;
        std::string text;
    };
    // A raw line break inside a JSON string is a syntax error, which is how the second case cuts
    // the secret after 20 characters.
    const Case cases[] = {
        {"a syntax error just after the SDK key", replaced("\"" + key + "\"", "\"" + key + "\" ,,")},
        {"a syntax error inside the secret", replaced(secret, secret.substr(0, 20) + "\n" + secret.substr(20))},
        {"the SDK key pasted as a name", replaced("\"interstitial\":", "\"" + key + "\":")},
        {"the secret pasted as the privacy address, in a list",
         replaced("\"https://www.example.com/pebbleshot/privacy\"", "[\"" + secret + "\"]")},
    };
    const fs::path dir = fs::temp_directory_path() / ("pb_build_secrets_" + std::to_string(::getpid()));
    for (const Case& c : cases) {
        fs::create_directories(dir);
        std::ofstream(dir / "game.json") << c.text;
        std::vector<DataError> errors;
        ServiceSettings settings;
        loadServiceSettings(dir.string(), settings, errors);
        WorldConfig cfg;
        cfg.assetsDir = dir.string();
        World w(cfg);
        w.scenes().loadBuildList(dir.string(), &errors);
        // The lookup's own messages go to stderr, while the two loaders above fill errors; both
        // are joined into one text to search.
        testing::internal::CaptureStderr();
        w.system<BuildSettings>().getString("privacyPolicyUrl");
        std::string all = testing::internal::GetCapturedStderr();
        for (const DataError& e : errors) all += e.text() + "\n";
        // Silence would pass the search below without proving anything, so each case must produce
        // some message.
        EXPECT_FALSE(all.empty()) << c.what;
        // An 8-character window slides over each key: one of 20 characters gives starts 0 to 12,
        // 13 pieces, and a message holding any of them fails.
        for (const std::string& s : {key, secret})
            for (size_t i = 0; i + 8 <= s.size(); ++i)
                ASSERT_EQ(all.find(s.substr(i, 8)), std::string::npos) << c.what << " quotes a piece of a key:\n"
                                                                       << all;
        fs::remove_all(dir);
    }
}

}  // namespace
}  // namespace pb
