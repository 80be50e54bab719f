// A finale whose end can no longer come ends by its nearest rule and says so: the shipped
// levels, edited into designs check-data refuses, played to their end by the bot.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "finale_world.h"
#include "flow/core_loop_ui.h"
#include "support/edited_assets.h"
#include "support/game_session.h"

namespace pb {
namespace {

using nlohmann::json;
using test::EditedAssets;

json lastEvent(const test::GameSession& run, std::string_view name) {
    auto lines = run.events(name);
    return lines.empty() ? json() : json::parse(lines.back());
}

TEST(FinaleDeadEnds, TheBotFinishesLevelsWhoseFinaleCannotEndByItsOwnRule) {
    struct Case {
        const char* design;
        const char* scene;
        int index;
        std::function<void(json&)> edit;
        const char* kind;
        const char* reason;
        const char* winSource;
        const char* finaleKind;  // as the path end names it
    };
    const Case cases[] = {
        {"a glass finale with 12 panes: the ball passes them all", "Level03", 3,
         [](json& d) { test::keepGlassPanes(d["objects"][10]["children"], 12); }, "glass", "no_panes_left", "glass",
         "glass"},
        {"a chicken finale without its chicken", "Level02", 2,
         [](json& d) { (*EditedAssets::componentIn(d["objects"], "EndingRoadManager"))["chicken"] = nullptr; },
         "chicken", "no_chicken", "chicken", "chicken"},
        {"a gallery whose arrangements hold no duck", "Level05", 5,
         [](json& d) {
             d["objects"][17]["overrides"] = json::parse(R"([{"path": ".", "component": "EndingGallery", "set":
                 {"allObstacleVariations": ["GalleryHolder/Back", "GalleryHolder/Counter", "GalleryHolder/Awning"]}}])");
         },
         "gallery", "no_ducks", "gallery", "none"},
        {"no finale flag and nothing placed to play", "Level01", 1,
         [](json& d) { (*EditedAssets::componentIn(d["objects"], "EndingRoadManager"))["isNoEnding"] = false; }, "none",
         "no_finale", "path_end", "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.design);
        EditedAssets assets("dead-end-assets");
        assets.editScene(c.scene, c.edit);
        test::GameSession run("dead-end", {}, [&](app::Options& o) {
            o.assetsDir = assets.path();
            o.autoplay = true;
            o.level = c.index;
            o.bot.miss = 0;
            o.bot.video = 0;
            o.bot.bonus = 0;
        });
        // The coins the level holds of its own when its path ends (Level05's gallery brings some).
        int before = 0;
        const bool decided = run.runUntil(
            [&] {
                if (run.events("finale").empty() && CoreLoopUi::instance) before = CoreLoopUi::instance->coins;
                return !run.events("payout").empty() || !run.events("level_lost").empty();
            },
            600.0);
        ASSERT_TRUE(decided) << "the level still waits";
        ASSERT_EQ(run.events("level_won").size(), 1u) << "lost instead";
        const json end = lastEvent(run, "finale_dead_end");
        ASSERT_TRUE(end.is_object()) << "no finale_dead_end line";
        EXPECT_EQ(end["kind"], c.kind);
        EXPECT_EQ(end["reason"], c.reason);
        EXPECT_EQ(lastEvent(run, "finale")["kind"], c.finaleKind);
        bool sourced = false;
        for (const std::string& l : run.events("win_signal"))
            if (l.find("\"ignored\"") == std::string::npos) sourced = json::parse(l)["source"] == c.winSource;
        EXPECT_TRUE(sourced) << "won by its own finale's rule (" << c.winSource << ")";
        // What the dead end paid, over what the level held, is what the level pays (the bot
        // declines the video).
        EXPECT_EQ(lastEvent(run, "payout")["coins"].get<int>(), before + end["coins"].get<int>());
        if (std::string(c.reason) == "no_panes_left") {
            EXPECT_GT(end["coins"].get<int>(), 0) << "the panes it smashed";
            EXPECT_LE(end["coins"].get<int>(), 12);
        }
    }
}

// The shipped chicken and road prefabs, the chest's hinge taken away: a full-power shot still
// opens the chest, when the lid would have finished turning, and pays its 200.
TEST(FinaleDeadEnds, AChestWithoutItsHingeOpensWhenTheLidWouldHaveTurned) {
    finaletest::FinaleWorld fw(1, true);
    fw.addGame();
    fw.power->maxToSmash = 50;
    auto roots = fw.chickenRoadReady(R"([{"path": "Chest", "component": "EndingChest", "set": {"hing": null}}])");
    ASSERT_TRUE(EndingRoadManager::instance);
    const Vec3 at = roots[1]->transform().position();
    fw.stone(at + Vec3{0, 1, -2}, {0, 0, 30});
    ASSERT_GT(fw.until([&] { return !fw.events("finale_dead_end").empty(); }, 20.0), 0)
        << "the chest was never reached";
    const json end = json::parse(fw.events("finale_dead_end").back());
    EXPECT_EQ(end["reason"], "no_hinge");
    EndingPlatform* last = EndingRoadManager::instance->lastPlatform.get();
    ASSERT_TRUE(last && last->fillerMesh);
    const double touched = fw.w.time().time;
    EXPECT_NE(last->fillerMesh->color, last->lastGroundMat) << "not before the lid's time";
    const double opened = fw.until([&] { return last->fillerMesh->color == last->lastGroundMat; }, 1.5);
    EXPECT_NEAR(opened - touched, 1.0, 0.05);
    ASSERT_GT(fw.until([&] { return fw.core->hasWon; }, 3.0), 0);
    EXPECT_EQ(fw.core->coins, 200);
}

}  // namespace
}  // namespace pb
