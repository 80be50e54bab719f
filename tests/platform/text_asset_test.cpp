// Text assets: safe names, line splitting, reading and keeping files under texts/.
#include "platform/text_asset.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/world.h"

namespace pb {
namespace {

namespace fs = std::filesystem;

TEST(TextAsset, OnlyNamesInsideTheTextsFolderAreAccepted) {
    struct Case {
        const char* name;
        bool ok;
    };
    const Case cases[] = {
        {"names", true},        {"ranking/names_en", true},
        {"v1.2-list", true},    {"", false},
        {"../game", false},     {"a/../../x", false},
        {"/etc/passwd", false}, {"a//b", false},
        {"names/", false},      {"a b", false},
        {"a\\b", false},        {".", false},
    };
    // The check returns the reason for a refusal, so an empty string means the name is accepted.
    for (const Case& c : cases) EXPECT_EQ(checkTextAssetName(c.name).empty(), c.ok) << c.name;
}

TEST(TextAsset, LinesSplitAtLineFeedsKeepingEmptyEntries) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    // The number of entries is one more than the number of line feeds: "Ada\nBo\n" has two feeds
    // and gives three entries, the last one empty. A carriage return before a feed is dropped.
    const Case cases[] = {
        {"", {""}},
        {"Ada", {"Ada"}},
        {"Ada\nBo\n", {"Ada", "Bo", ""}},
        {"Ada\n\nBo", {"Ada", "", "Bo"}},
        {"Ada\r\nBo\r\n", {"Ada", "Bo", ""}},
    };
    for (const Case& c : cases) EXPECT_EQ(splitLines(c.text), c.lines) << c.text;
}

TEST(TextAsset, FilesAreReadOnceAndMissingOnesSayWhy) {
    // The process id keeps test runs that go on at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("pb_text_asset_" + std::to_string(::getpid()));
    fs::create_directories(dir / "texts" / "lists");
    // The temporary stream closes at the end of the statement, so the text is on disk before find
    // reads it.
    std::ofstream(dir / "texts" / "lists" / "names.txt") << "Ada\nBo\n";
    WorldConfig config;
    config.assetsDir = dir.string();
    World world(config);
    TextAssets& texts = world.system<TextAssets>();

    std::string error;
    const std::string* names = texts.find("lists/names", &error);
    ASSERT_NE(names, nullptr) << error;
    EXPECT_EQ(*names, "Ada\nBo\n");
    // Kept: a later change on disk does not reach this run.
    std::ofstream(dir / "texts" / "lists" / "names.txt") << "Cy\n";
    EXPECT_EQ(*texts.find("lists/names"), "Ada\nBo\n");

    EXPECT_EQ(texts.find("lists/other", &error), nullptr);
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
    // This path leads back to a file that exists, so the refusal must come from the name and not
    // from a failed read.
    EXPECT_EQ(texts.find("../texts/lists/names", &error), nullptr);
    EXPECT_NE(error.find("step out"), std::string::npos) << error;

    World bare;  // no assets folder: only texts put in place
    EXPECT_EQ(bare.system<TextAssets>().find("names", &error), nullptr);
    // The lookup just before failed for this same name, and that failure must not hide a text set
    // later.
    bare.system<TextAssets>().set("names", "Zed");
    EXPECT_EQ(*bare.system<TextAssets>().find("names"), "Zed");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace pb
