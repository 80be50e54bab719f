// `pebbleshot new-level` as a designer runs it on a copy of the shipped assets: the worked
// example of docs/data-format.md, taken from the document's own text, becomes a level the
// bot wins; bad names change nothing.
#include <algorithm>
#include <array>
#include <cstdio>
#include <regex>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "support/edited_assets.h"
#include "support/pebbleshot_run.h"

namespace {

using nlohmann::json;
using pb::test::EditedAssets;

using Ran = pb::test::ProgramRun;

// The arguments form one command line, so a name with a space or semicolon needs its own quotes,
// as 'Level 11;rm' has below.
Ran pebbleshot(const std::string& args) { return pb::test::runPebbleshot(args); }

// The JSON text of the worked example, as the document shows it.
std::string workedExampleFromTheDocs() {
    const std::string doc = EditedAssets::read(std::string(PB_SOURCE_DIR) + "/docs/data-format.md");
    const std::string open = "### The worked example";
    const size_t section = doc.find(open);
    // Searching from the heading skips JSON blocks earlier in the document. The opening fence with
    // its line break is 8 characters, so the example begins at start + 8.
    const size_t start = doc.find("```json\n", section);
    const size_t end = doc.find("```\n", start + 8);
    // Any missing marker gives an empty text, which the test reports as a missing example. The
    // check must come before the cut, as the positions mean nothing until then.
    if (section == std::string::npos || start == std::string::npos || end == std::string::npos) return "";
    return doc.substr(start + 8, end - start - 8);
}

// The order matters: a scene's place in this list, counted from 0, is the number the test passes
// to --level.
std::vector<std::string> buildList(const EditedAssets& a) {
    return json::parse(EditedAssets::read(a.dir() / "game.json"))["scenes"].get<std::vector<std::string>>();
}

// A scene without a LevelLoader gives -1, which equals no place in the list, so the comparison
// fails cleanly instead of following a null pointer.
int totalLevels(const EditedAssets& a) {
    json doc = a.scene("Loading");
    json* loader = EditedAssets::componentIn(doc["objects"], "LevelLoader");
    return loader ? (*loader)["totalLevels"].get<int>() : -1;
}

// Follows the designer's whole path: create the level, check the data, then have the bot play it.
// Each step needs the one before to have worked, hence the ASSERTs on the exit status.
TEST(NewLevel, TheDocsWorkedExampleBecomesALevelTheBotWins) {
    EditedAssets assets("new-level");
    const std::string text = workedExampleFromTheDocs();
    ASSERT_FALSE(text.empty()) << "no worked example in docs/data-format.md";
    // The designer's draft is the document's text; new-level copies it into the game.
    assets.writeSceneText("Draft", text);
    const auto before = buildList(assets);
    Ran made = pebbleshot("new-level Meadow --from Draft --assets " + assets.path());
    ASSERT_EQ(made.status, 0) << made.output;

    const auto after = buildList(assets);
    ASSERT_EQ(after.size(), before.size() + 1);
    const auto bonus = std::find(after.begin(), after.end(), "BonusLevel");
    ASSERT_NE(bonus, after.end());
    EXPECT_EQ(*(bonus - 1), "Meadow") << "just before the bonus level";
    // In a list of Loading, Level01, Meadow, BonusLevel, the bonus is at 3, so index is 2, and the
    // loader's totalLevels must be 2 as well.
    const int index = int(bonus - 1 - after.begin());
    EXPECT_EQ(totalLevels(assets), index) << "the loader counts the new level";
    EXPECT_EQ(EditedAssets::read(assets.sceneFile("Meadow")), text);
    EXPECT_NE(made.output.find("pebbleshot --level " + std::to_string(index)), std::string::npos) << made.output;
    EXPECT_NE(made.output.find("F5"), std::string::npos) << made.output;

    // Checks the whole folder, so the changed build list and loader have to agree with the new
    // scene too.
    Ran checked = pebbleshot("check-data --assets " + assets.path());
    EXPECT_EQ(checked.status, 0) << checked.output;

    // The trace and the data folder lie inside the temporary copy, so the run neither reads nor
    // changes a player's own saved progress.
    const std::string trace = (assets.dir() / "run.jsonl").string();
    Ran played = pebbleshot("--headless --autoplay --levels 1 --bot miss=0.2,video=0,bonus=0 --level " +
                            std::to_string(index) + " --assets " + assets.path() + " --data-dir " +
                            (assets.dir() / "data").string() + " --trace " + trace);
    ASSERT_EQ(played.status, 0) << played.output;
    const std::string lines = EditedAssets::read(trace);
    // The level number expected is 1 whatever index was passed, so it is the scene name that
    // proves Meadow was played.
    EXPECT_NE(lines.find("\"event\":\"level_start\",\"level\":1,\"scene\":\"Meadow\""), std::string::npos) << lines;
    EXPECT_NE(lines.find("\"event\":\"level_won\""), std::string::npos) << played.output;
    EXPECT_EQ(lines.find("\"event\":\"level_lost\""), std::string::npos);
    // These names come from the document's example, so renaming a bird there means renaming it
    // here.
    for (const char* bird : {"Robin", "Finch", "Wren"})
        EXPECT_NE(lines.find(std::string("\"event\":\"kill\",\"target\":\"") + bird + "\""), std::string::npos) << bird;
}

TEST(NewLevel, RefusesBadNamesAndChangesNothing) {
    struct Case {
        const char* args;
        const char* says;
    };
    // Level03 and BonusLevel are also scenes that exist, so their cases fix which reason is given
    // first. Draft has a file but no place in the build list, which gets a different message.
    const Case cases[] = {
        {"new-level ../Escape", "is not a scene name"},
        {"new-level sub/Level", "is not a scene name"},
        {"new-level ..", "is not a scene name"},
        {"new-level 'Level 11;rm'", "is not a scene name"},
        {"new-level Level03", "already in the build list"},
        {"new-level Draft", "already exists"},
        {"new-level BonusLevel", "bonus level's own name"},
        {"new-level Meadow --from ../Loading", "--from needs a scene name"},
        {"new-level Meadow --from Nowhere", "cannot read"},
        {"new-level Meadow --from Broken", "would not pass check-data"},
    };
    EditedAssets assets("new-level-bad");
    assets.writeSceneText("Draft", "{\"objects\": []}");
    // Valid JSON that can be read but is no playable level, so the refusal has to come from the
    // data check and not from parsing.
    assets.writeSceneText("Broken",
                          R"({"objects": [{"name": "Redirect", "components": [{"type": "PlayFromAnyScene"}]}]})");
    // Taken once before the loop, and all cases share one copy, so a change left by any case fails
    // the comparisons from then on.
    const std::string list = EditedAssets::read(assets.dir() / "game.json");
    const std::string loading = EditedAssets::read(assets.sceneFile("Loading"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Ran r = pebbleshot(std::string(c.args) + " --assets " + assets.path());
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("nothing was changed"), std::string::npos) << r.output;
        EXPECT_EQ(EditedAssets::read(assets.dir() / "game.json"), list);
        EXPECT_EQ(EditedAssets::read(assets.sceneFile("Loading")), loading);
        // Matters most for the --from cases: Meadow is an acceptable name there, so a half-done
        // copy could have been left behind.
        EXPECT_FALSE(std::filesystem::exists(assets.sceneFile("Meadow")));
    }
    // Leaving out the name is a usage error with status 2, distinct from the status 1 of a name
    // that was refused.
    Ran usage = pebbleshot("new-level --assets " + assets.path());
    EXPECT_EQ(usage.status, 2) << usage.output;
    EXPECT_NE(usage.output.find("needs the NAME"), std::string::npos);
}

}  // namespace
