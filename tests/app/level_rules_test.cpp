// check-data refuses the shipped levels edited into designs that would start and then wait
// for ever, each with the file, the JSON path and what was expected and found.
#include <array>
#include <cstdio>
#include <regex>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "support/edited_assets.h"
#include "support/game_session.h"
#include "support/pebbleshot_run.h"

namespace {

using nlohmann::json;
using pb::test::EditedAssets;

using Checked = pb::test::ProgramRun;

// Runs the real program rather than calling the checker, so the tests below see what a designer
// sees: the exit status and the printed text, which they match piece by piece.
Checked checkData(const std::string& assets) { return pb::test::runPebbleshot("check-data --assets " + assets); }

// Gives a reference into the scene document itself, so assigning through it edits the scene. The
// pointer found is followed without a test, so use it only on scenes that have an
// EndingRoadManager, and not after erasing root objects.
json& road(json& doc) { return *EditedAssets::componentIn(doc["objects"], "EndingRoadManager"); }

// Each case breaks one rule in a fresh copy of the assets, and the checker must report that one
// fault, at the right place, and nothing else.
TEST(LevelRules, RefusesEveryDesignThatCannotBeFinished) {
    struct Case {
        // Only a label: it names the case in the failure output and plays no part in the check.
        const char* design;
        const char* scene;
        std::function<void(json&)> edit;
        // The one error line expected: after the scene file, "JSON path: message" (a part of it).
        std::string path;
        // Looked for anywhere in the text after the path, so a case may give just the telling part
        // of a long message.
        std::string message;
    };
    // The numbers in the paths are places in the shipped scenes, so adding, removing or reordering
    // root objects there means updating them here. A missing root object is reported at
    // "/objects", since no element is left to point at.
    const Case cases[] = {
        {"a level without LevelObjectives", "Level01",
         [](json& d) { d["objects"].erase(size_t(EditedAssets::rootWith(d, "LevelObjectives"))); }, "/objects",
         "expected an object with LevelObjectives in a level scene"},
        {"a level without an EndingRoadManager", "Level01",
         [](json& d) { d["objects"].erase(size_t(EditedAssets::rootWith(d, "EndingRoadManager"))); }, "/objects",
         "expected an object with EndingRoadManager"},
        {"no finale flag and nothing placed to play", "Level01", [](json& d) { road(d)["isNoEnding"] = false; },
         "/objects/7/components/0", "expected a finale: one of the flags"},
        {
            "a glass finale with fewer panes than the largest smash target",
            "Level03",
            [](json& d) { pb::test::keepGlassPanes(d["objects"][10]["children"], 12); },
            "/objects/11/components/0/glass",
            "expected at least 50 glass panes under \"GlassRun\"",
        },
        {"a chicken finale without its chicken", "Level02", [](json& d) { road(d)["chicken"] = nullptr; },
         "/objects/10/components/0/chicken", "expected the chicken of the chicken finale"},
        {"a chest without its hinge", "Level02",
         [](json& d) {
             // Replaces the whole overrides list with a single entry, which is why the expected
             // path runs through overrides/0. The key is spelled "hing" in the data and has to
             // match it.
             d["objects"][8]["overrides"] =
                 json::parse(R"([{"path": "Chest", "component": "EndingChest", "set": {"hing": null}}])");
         },
         "/objects/8/overrides/0/set/hing", "expected the chest's hinge"},
        {"a negative totalRoads", "Level02", [](json& d) { road(d)["totalRoads"] = -3; },
         "/objects/10/components/0/totalRoads", "expected 0 or more numbered platforms (dummies to knock), found -3"},
        {"a negative amount per platform", "Level02", [](json& d) { road(d)["amountAdditionPerPlatfrom"] = -20; },
         "/objects/10/components/0/amountAdditionPerPlatfrom", "expected an amount of 0 or more per platform"},
        {"a gallery without ducks", "Level05",
         [](json& d) {
             // The first two arrangements should pass, so the error must name the third, at index
             // 2. This shows that each entry is judged by itself and that one good arrangement
             // does not excuse an empty one.
             d["objects"][17]["overrides"] = json::parse(
                 R"([{"path": ".", "component": "EndingGallery", "set": {"allObstacleVariations": ["GalleryHolder/RowOfThree", "GalleryHolder/TwoRows", "GalleryHolder/Back"]}}])");
         },
         "/objects/17/overrides/0/set/allObstacleVariations/2",
         "expected an arrangement holding at least one duck (EndingTarget; a gallery without ducks never ends), "
         "found none under \"Back\""},
        {"a zone whose holder holds only a prop", "Level01",
         [](json& d) {
             // Swaps the targets for a lone barrel, so the holder is not empty but has nothing the
             // zone counts. The error is expected at the zone's birdsHolder field, not at the
             // holder.
             json* targets = EditedAssets::find(d["objects"], "Zone1");
             (*targets)["children"][1]["children"] = json::parse(R"([{"prefab": "barrel", "position": [0, 0, 17]}])");
         },
         "/objects/4/components/0/birdsHolder",
         "expected a holder with at least one bird or hunter active at the start (the zone counts only those, not "
         "props, and vanishes with its stop when it finds none), found none under \"Targets\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.design);
        // Made anew in each round, so one case's edit cannot add a second error to the next.
        EditedAssets assets("rules");
        assets.editScene(c.scene, c.edit);
        Checked r = checkData(assets.path());
        EXPECT_EQ(r.status, 1) << r.output;
        // The closing ": " ends the path, so an error at "/objects/7/components/0" cannot pass for
        // one expected at "/objects".
        const std::string line = assets.sceneFile(c.scene).string() + ": " + c.path + ": ";
        const size_t at = r.output.find(line);
        // Has to stop the test here, because the position is used to cut the text below.
        ASSERT_NE(at, std::string::npos) << "expected an error at " << line << "\n" << r.output;
        // Keeps only the rest of that line, so a message from another error cannot match. With the
        // prefix at 10, 30 characters long, and the line break at 100, it takes 60 characters from
        // 40. Without a line break the length is huge and substr stops at the end of the output.
        const std::string text = r.output.substr(at + line.size(), r.output.find('\n', at) - at - line.size());
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        // The comma or line break after "error" rules out "errors", and the space before the 1
        // rules out counts such as 11.
        EXPECT_TRUE(std::regex_search(r.output, std::regex("check-data: [0-9]+ files checked, 1 error[,\n]")))
            << "the design's fault is the only error\n"
            << r.output;
    }
}

// An enemy whose trigger can never fire from where the player stands is refused, with the
// distance its trigger needs and the nearest the player's camera or sling comes. The found
// distances are those measured in play (the camera of a player held at the stop): Level07's
// Raider as shipped before it was retuned came no nearer than 22.7.
TEST(LevelRules, RefusesAnEnemyThatCanNeverAct) {
    struct Case {
        const char* design;
        const char* scene;
        std::function<void(json&)> edit;
        std::string path;
        std::string needed;  // the message up to the distance found
        // Kept as a number, apart from the message, so that it can be compared with a tolerance.
        double found;
    };
    // Sets one value in the object's first override. An object without overrides first gets an
    // entry suited to its prefab: Bird with BirdAttacking for "bird_attacking", otherwise Body
    // with Thehunter. An existing first entry is taken as it is, so it must already address the
    // right component.
    auto set = [](json& d, const char* name, const char* key, double v) {
        json& o = *EditedAssets::find(d["objects"], name);
        if (!o.contains("overrides")) {
            const bool bird = o["prefab"] == "bird_attacking";
            o["overrides"] = json::array({{{"path", bird ? "Bird" : "Body"},
                                           {"component", bird ? "BirdAttacking" : "Thehunter"},
                                           {"set", json::object()}}});
        }
        o["overrides"][0]["set"][key] = v;
    };
    // Two cases lower the start distance and two move the enemy away. Raider is a near miss: the
    // camera comes to 22.7 and the limit is set to 22. For Diver only the position changes, yet
    // the error is expected at its start distance, while the dog's is expected at the object
    // itself.
    const Case cases[] = {
        {"an attacking bird whose start distance the camera never comes within", "Level07",
         [&](json& d) { set(d, "Raider", "startMovingAtDistance", 22); },
         "/objects/17/children/1/children/2/overrides/0/set/startMovingAtDistance",
         "expected the camera at the bird's stop nearer than 22.0 (startMovingAtDistance) to the attacking bird "
         "\"Raider\", found ",
         22.7},
        {"an attacking bird moved back beyond the reach of its stop", "Level10",
         [&](json& d) {
             (*EditedAssets::find(d["objects"], "Diver"))["position"] = json::array({2.0, 2.4, 74});
         },
         "/objects/19/children/1/children/1/children/0/overrides/0/set/startMovingAtDistance",
         "expected the camera at the bird's stop nearer than 23.0 (startMovingAtDistance) to the attacking bird "
         "\"Diver\", found ",
         30.7},
        {"a walking hunter whose start distance the sling never comes within", "Level07",
         [&](json& d) { set(d, "Stalker", "startMovingAtDistance", 9); },
         "/objects/19/children/1/children/1/overrides/0/set/startMovingAtDistance",
         "expected the sling at the hunter's stop nearer than 9.0 (startMovingAtDistance) to the walking hunter "
         "\"Stalker\", found ",
         13.4},
        {"a dog beyond what the camera sees", "Level10",
         [](json& d) {
             (*EditedAssets::find(d["objects"], "Rex"))["position"] = json::array({8.6, 0, 260});
         },
         "/objects/18",
         "expected the dog \"Rex\" within 190.0 of the camera at a stop (the farthest the player sees, to strike it "
         "and wake it), found ",
         216.9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.design);
        EditedAssets assets("inert");
        assets.editScene(c.scene, c.edit);
        Checked r = checkData(assets.path());
        EXPECT_EQ(r.status, 1) << r.output;
        // Unlike the test above, the message must match in full from its first word. Each needed
        // text ends in "found ", so the measured number starts right after the match.
        const std::string line = assets.sceneFile(c.scene).string() + ": " + c.path + ": " + c.needed;
        const size_t at = r.output.find(line);
        ASSERT_NE(at, std::string::npos) << "expected " << line << "\n" << r.output;
        // stod reads the leading number and ignores the words after it, but throws if no number is
        // there. For Raider, values from about 22.55 to 22.85 pass.
        EXPECT_NEAR(std::stod(r.output.substr(at + line.size())), c.found, 0.15) << r.output;
        EXPECT_TRUE(std::regex_search(r.output, std::regex("check-data: [0-9]+ files checked, 1 error[,\n]")))
            << r.output;
    }
}

// The shipped levels keep every rule; an explosive level without slow motion is only a warning.
TEST(LevelRules, TheShippedLevelsPassAndMissingSlowMotionIsAWarning) {
    // One copy serves both halves: it must pass untouched first, so the warning afterwards can be
    // put down to the edit.
    EditedAssets assets("rules-ok");
    Checked r = checkData(assets.path());
    EXPECT_EQ(r.status, 0) << r.output;
    assets.editScene("Level04",
                     [](json& d) { d["objects"].erase(size_t(EditedAssets::rootWith(d, "SlowMotionController"))); });
    r = checkData(assets.path());
    // A warning leaves the exit status at 0, so only the output shows that it was given.
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("warning: " + assets.sceneFile("Level04").string()), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("expected a SlowMotionController in a level with explosives"), std::string::npos);
}

// F5 keeps the level running when the saved file breaks a level rule, and says which.
TEST(LevelRules, TheReloadRefusesALevelThatCannotBeFinished) {
    EditedAssets assets("rules-reload-assets");
    pb::test::GameSession run("rules-reload", {}, [&](pb::app::Options& o) {
        o.assetsDir = assets.path();
        o.level = 1;
    });
    ASSERT_TRUE(run.runUntil([&] { return run.inScene("Level01"); }, 5.0));
    // Edited only once Level01 is in play: the running level came from the good file, and the
    // reload is the first to meet the broken one.
    assets.editScene("Level01",
                     [](json& d) { d["objects"].erase(size_t(EditedAssets::rootWith(d, "LevelObjectives"))); });
    std::vector<std::string> errors;
    EXPECT_FALSE(run.session().reloadLevel(errors));
    // Guards the errors[0] below as well as checking that a single fault is reported.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Level01.json: /objects: expected an object with LevelObjectives"), std::string::npos)
        << errors[0];
    // Plays on for a while after the refusal, so a level that was torn down or left by the failed
    // reload would be noticed.
    run.run(1.0);
    EXPECT_TRUE(run.inScene("Level01"));
}

}  // namespace
