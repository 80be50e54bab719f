// The game from a fresh install: the loading scene sets up the store, loads the stored
// level, and a won level leads through the loading scene to the next one.
#include <gtest/gtest.h>

#include "flow/core_loop_ui.h"
#include "flow/level_loader.h"
#include "flow/leveling_system.h"
#include "flow_game.h"
#include "platform/scene.h"

namespace pb {
namespace {

TEST(FirstRun, FreshStoreGetsEveryStartingValueAndALaterPassChangesNothing) {
    test::FlowGame game;
    ASSERT_TRUE(game.runUntil([&] { return game.inScene("Level01"); }, 2.0));
    const std::vector<std::pair<std::string_view, int>> expected = {{"start", 1},
                                                                    {"CURRENTLEVEL", 1},
                                                                    {"NEXTLEVEL", 2},
                                                                    {"COINS", 0},
                                                                    {"COLOR", 0},
                                                                    {"SOUND", 1},
                                                                    {"VIBRATION", 1},
                                                                    {"BEST", 0},
                                                                    {"SCENEX", 1},
                                                                    {"LOCATION", 0},
                                                                    {"LEVEL_PASSED_TO_REACH_LOCATION", 0},
                                                                    {"WORLD", 1}};
    for (auto [k, v] : expected) {
        EXPECT_TRUE(game.store().hasKey(k)) << k;
        EXPECT_EQ(game.key(k), v) << k;
    }
    // A player who turned sound off and earned coins keeps both when the loading scene
    // (and a new LevelingSystem) comes again.
    game.store().setInt("SOUND", 0);
    game.store().setInt("COINS", 75);
    CoreLoopUi::instance->restartTheLevel(false);
    ASSERT_TRUE(game.runUntil([&] { return game.events("level_start").size() == 2; }, 3.0));
    EXPECT_EQ(game.key("SOUND"), 0);
    EXPECT_EQ(game.key("COINS"), 75);
    EXPECT_EQ(game.key("CURRENTLEVEL"), 1);
}

TEST(FirstRun, LevelStartNamesTheLevelTheSceneAndItsIndex) {
    test::FlowGame game;
    ASSERT_TRUE(game.runUntil([&] { return !game.events("level_start").empty(); }, 2.0));
    EXPECT_NE(game.events("level_start")[0].find(R"("level":1,"scene":"Level01","index":1)"), std::string::npos)
        << game.events("level_start")[0];
    ASSERT_TRUE(LevelLoader::instance);
    GameObject* loading = LevelLoader::instance->loadingScreen.get();
    ASSERT_NE(loading, nullptr);
    EXPECT_FALSE(loading->activeSelf());
}

}  // namespace
}  // namespace pb
