// Stored progress over many levels: the location bar, the choice of the next scene, the
// level's shot budget and helmet roll, the loader's single pass, the skip key.
#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "flow/core_loop_ui.h"
#include "flow/level_loader.h"
#include "flow/leveling_system.h"
#include "flow_game.h"
#include "platform/input.h"
#include "platform/scene.h"
#include "sling/moves.h"
#include "sling/sling_controller.h"
#include "support/game_fixture.h"
#include "traversal/character_movement.h"

namespace pb {
namespace {

using test::FlowGame;

// Runs small games with a chosen number of level scenes and checks what progress leaves behind in
// the key store, the interface singletons and the event log. A typical test waits for the first
// level_start, acts through an instance pointer or a key press, then reads the keys back. Level
// starts arrive some frames after the action, so tests count level_start events and wait for the
// count to grow. Keys meant to shape the first level are stored between building the game and the
// first wait.
CoreLoopUi& loop() { return *CoreLoopUi::instance.get(); }

// startsBefore is how many level_start events have already been seen; the wait ends when there is
// at least one more. A timeout fails the test, but ASSERT_TRUE returns from this helper alone, so
// the calling test carries on.
void waitForLevel(FlowGame& game, size_t startsBefore) {
    ASSERT_TRUE(game.runUntil([&] { return game.events("level_start").size() > startsBefore; }, 3.0));
}

TEST(WorldProgress, LocationsAdvanceEveryFiveWonLevelsAndCycleThroughFourPictures) {
    FlowGame game(3);
    waitForLevel(game, 0);
    // The slider is passed / 5: two wins give 0.4, and the fifth resets passed to 0 and moves
    // location on. location wraps from 3 to 0 at win 20, while world keeps counting and reaches 5.
    struct After {
        int passed, location, world;
        float slider;
        const char *current, *next;
    };
    // One row per won level from a fresh install.
    const std::vector<After> rows = {
        {1, 0, 1, 0.2f, "location_meadow", "location_forest"}, {2, 0, 1, 0.4f, "location_meadow", "location_forest"},
        {3, 0, 1, 0.6f, "location_meadow", "location_forest"}, {4, 0, 1, 0.8f, "location_meadow", "location_forest"},
        {0, 1, 2, 0.0f, "location_forest", "location_lake"},   {1, 1, 2, 0.2f, "location_forest", "location_lake"},
        {0, 2, 3, 0.0f, "location_lake", "location_mountain"}, {0, 3, 4, 0.0f, "location_mountain", "location_meadow"},
        {0, 0, 5, 0.0f, "location_meadow", "location_forest"},
    };
    // Runs parallel to rows and must stay ascending, because won never goes back. Levels missing
    // here, such as 7 to 9, are still won but not compared.
    const std::vector<int> wonLevel = {1, 2, 3, 4, 5, 6, 10, 15, 20};
    int won = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("after won level " + std::to_string(wonLevel[i]));
        while (won < wonLevel[i]) {
            // Counted before the win, so the wait below can't be satisfied by the level being
            // left.
            const size_t starts = game.events("level_start").size();
            loop().onWinningGame(0.0f, "test");
            game.run(0.7);
            loop().On_NoThanks();
            ++won;
            // Leaves before the next level starts, so the bar is read right after the win that the
            // row describes.
            if (won == wonLevel[i]) break;
            waitForLevel(game, starts);
        }
        const After& a = rows[i];
        EXPECT_EQ(game.key("LEVEL_PASSED_TO_REACH_LOCATION"), a.passed);
        EXPECT_EQ(game.key("LOCATION"), a.location);
        EXPECT_EQ(game.key("WORLD"), a.world);
        LocationsProgressBar* bar = LocationsProgressBar::instance.get();
        ASSERT_NE(bar, nullptr);
        EXPECT_FLOAT_EQ(bar->slider->value(), a.slider);
        EXPECT_EQ(bar->worldTxt->text, "Location " + std::to_string(a.world));
        EXPECT_EQ(bar->currentLocationImage->sprite, a.current);
        EXPECT_EQ(bar->nextLocationImage->sprite, a.next);
        // The count is read here, with the next level still to start, so this waits for exactly
        // the start that the break above skipped.
        waitForLevel(game, game.events("level_start").size());
    }
    // A fresh install begins at level 1, and 20 wins take it to 21.
    EXPECT_EQ(game.key("CURRENTLEVEL"), 21);
}

TEST(WorldProgress, ALostLevelOnlyRefreshesTheBar) {
    FlowGame game(2);
    waitForLevel(game, 0);
    // Written behind the bar's back: a slider of 3 / 5 = 0.6 later proves that losing made the bar
    // read the store again.
    game.store().setInt("LEVEL_PASSED_TO_REACH_LOCATION", 3);
    std::map<std::string, int64_t> before;
    for (const char* k :
         {"CURRENTLEVEL", "NEXTLEVEL", "SCENEX", "COLOR", "LOCATION", "LEVEL_PASSED_TO_REACH_LOCATION", "WORLD"})
        before[k] = game.key(k);
    loop().onLoosingGame("test");
    game.run(2.5);
    ASSERT_TRUE(LocationsProgressBar::instance);
    EXPECT_FLOAT_EQ(LocationsProgressBar::instance->slider->value(), 0.6f);
    loop().restartTheLevel(false);
    // One level has started so far, so this waits for the second start, the replay. The keys are
    // compared after it, which also covers changes made while reloading.
    waitForLevel(game, 1);
    for (auto& [k, v] : before) EXPECT_EQ(game.key(k), v) << k;
}

TEST(Advance, TheSceneAfterTheLastDependsOnTheLoop) {
    struct Case {
        int sceneX;
        bool loop;
        int lo, hi;  // the next scene lies in lo..hi
    };
    // With ten level scenes, scene 10 is the last. Looping leads from it to 1; without the loop
    // the next scene is drawn from 1..9, so 10 never follows itself.
    const std::vector<Case> cases = {
        {9, true, 10, 10}, {10, true, 1, 1}, {9, false, 10, 10}, {10, false, 1, 9}, {3, false, 4, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE("SCENEX " + std::to_string(c.sceneX) + (c.loop ? " loop" : " no loop"));
        std::set<int> seen;
        // A new game for each case puts the counters back at their first values, which the totals
        // after the draws rely on.
        FlowGame game(10);
        waitForLevel(game, 0);
        LevelingSystem::instance->loopFromFirstLevel = c.loop;
        for (int draw = 0; draw < 60; ++draw) {
            // UpdateLevelCounters overwrites SCENEX, so the starting scene is put back before each
            // draw.
            game.store().setInt("SCENEX", c.sceneX);
            LevelingSystem::instance->UpdateLevelCounters();
            const int next = game.key("SCENEX");
            EXPECT_GE(next, c.lo);
            EXPECT_LE(next, c.hi);
            seen.insert(next);
        }
        // The counters move once per call whatever the scene does: 60 calls take the level from 1
        // to 61 and the colour from 0 to 60.
        EXPECT_EQ(game.key("CURRENTLEVEL"), 61);
        EXPECT_EQ(game.key("NEXTLEVEL"), 62);
        EXPECT_EQ(game.key("COLOR"), 60);
        // Without the loop every scene but the last one comes up.
        if (c.lo != c.hi) {
            EXPECT_EQ(seen.size(), size_t(c.hi - c.lo + 1));
        }
    }
}

TEST(Advance, AGameOfOneLevelSceneReplaysIt) {
    // Scene 1 is both first and last here, so a draw that leaves out the last scene would have
    // nothing to choose from. Both settings must still give 1.
    for (bool loopOn : {true, false}) {
        FlowGame game(1);
        waitForLevel(game, 0);
        LevelingSystem::instance->loopFromFirstLevel = loopOn;
        LevelingSystem::instance->UpdateLevelCounters();
        EXPECT_EQ(game.key("SCENEX"), 1);
    }
}

TEST(LevelSetUp, ShotBudgetFromMarkedTargetsAndTheLevelNumber) {
    struct Case {
        int level;
        int shots;  // the test level has 10 active marked targets
    };
    // Levels 1 and 21 expect 1000017 shots, levels 2 and 3 expect 1000002. The targets stay at 10,
    // so the difference of 15 comes from the level number alone.
    for (Case c : {Case{3, 999999 + 3}, Case{21, 999999 + 3 + 15}, Case{1, 999999 + 3 + 15}, Case{2, 999999 + 3}}) {
        SCOPED_TRACE(c.level);
        FlowGame game(2);
        game.store().setInt("start", 1);  // not a fresh install: keep the level below
        game.store().setInt("SCENEX", 1);
        game.store().setInt("CURRENTLEVEL", c.level);
        waitForLevel(game, 0);
        ASSERT_TRUE(LevelObjectives::instance);
        EXPECT_FALSE(LevelObjectives::instance->LimitedMoves);
        EXPECT_EQ(LevelObjectives::instance->markedTargets(), 10);
        EXPECT_EQ(LevelObjectives::instance->startingShots(), c.shots);
        ASSERT_TRUE(MovesUiManager::instance);
        // The moves display must hold the same budget that the objectives worked out.
        EXPECT_EQ(MovesUiManager::instance->availableMoves, c.shots);
        ASSERT_TRUE(BonusShotsUi::instance);
        EXPECT_EQ(BonusShotsUi::instance->totalShots, 3);
        ASSERT_TRUE(HeadShotCounter::instance);
        EXPECT_EQ(HeadShotCounter::instance->secondObjectiveCount, 2);
        EXPECT_EQ(HeadShotCounter::instance->thirdObjectiveCount, 3);
    }
}

TEST(LevelSetUp, HelmetRollGrantsOneInHelmetRandomness) {
    FlowGame game(1);
    waitForLevel(game, 0);
    LevelObjectives& o = *LevelObjectives::instance.get();
    struct Case {
        int randomness;
        int lo, hi;  // helmets in 4000 rolls
    };
    // One in 4 gives about 1000 helmets in 4000 rolls and one in 10 about 400; the bounds lie over
    // five standard deviations away, so chance rarely breaks them. A randomness of 0 must grant
    // each roll, just as 1 does.
    for (Case c : {Case{0, 4000, 4000}, Case{1, 4000, 4000}, Case{4, 850, 1150}, Case{10, 300, 500}}) {
        o.helmetRandomness = c.randomness;
        int helmets = 0;
        for (int i = 0; i < 4000; ++i) helmets += o.enbaleHelmetOrNot() ? 1 : 0;
        EXPECT_GE(helmets, c.lo) << c.randomness;
        EXPECT_LE(helmets, c.hi) << c.randomness;
    }
    o.randomHelmet = true;
    EXPECT_TRUE(o.checkIfCanUseRanodmness());
}

TEST(Loader, ASecondLoaderRemovesItsObjectAndLoadsNothing) {
    FlowGame game(2);
    waitForLevel(game, 0);
    LevelLoader* first = LevelLoader::instance.get();
    // The loading scene loaded again without the shared root going first.
    ASSERT_TRUE(game.world().scenes().load(0));
    // Gives a second loader time to start a level if it wrongly tried to; the count of one
    // level_start below shows it did not.
    game.run(1.0);
    EXPECT_EQ(LevelLoader::instance.get(), first);
    EXPECT_EQ(game.world().findObjectsOfType<LevelLoader>().size(), 1u);
    EXPECT_EQ(game.events("level_start").size(), 1u);
    EXPECT_TRUE(game.inScene("Loading"));
}

TEST(Loader, ALevelOpenedOnItsOwnGoesThroughTheLoadingScene) {
    FlowGame game(3);
    waitForLevel(game, 0);
    // Differs from the scene opened below, so the final check can tell a level chosen from the
    // store from the one opened by hand.
    game.store().setInt("SCENEX", 2);
    // A designer opens level 3 directly: there is no core loop yet.
    game.world().destroy(&LevelLoader::instance->gameObject());
    // Lets the destruction take effect before the level scene loads, so that the scene finds no
    // loader.
    game.run(0.1);
    ASSERT_TRUE(game.world().scenes().load("Level03"));
    waitForLevel(game, 1);
    EXPECT_TRUE(game.inScene("Level02"));
}

TEST(SkipKey, NAdvancesAndLoadsTheNextLevel) {
    FlowGame game(3);
    waitForLevel(game, 0);
    game.world().system<Input>().pushKey(Key::N, true);
    // The key stays down during this run, yet the level goes from 1 to 2: one press advances once.
    // The keys are checked before waiting, as they change ahead of the next start.
    game.run(0.05);
    game.world().system<Input>().pushKey(Key::N, false);
    EXPECT_EQ(game.key("CURRENTLEVEL"), 2);
    EXPECT_EQ(game.key("SCENEX"), 2);
    // The skip key is a quick advance: the location bar is left as it was.
    EXPECT_EQ(game.key("LEVEL_PASSED_TO_REACH_LOCATION"), 0);
    waitForLevel(game, 1);
    EXPECT_TRUE(game.inScene("Level02"));
}

TEST(ContinueButton, ResumesInputAndWalkingAndHidesItself) {
    test::GameFixture f;
    auto roots = f.load(R"({"objects": [
        {"name": "AB", "components": [{"type": "ABTestingManager", "continueButton": "/Continue"}]},
        {"name": "AB2", "components": [{"type": "ABTestingManager"}]},
        {"name": "Continue", "components": []},
        {"name": "Player", "components": [{"type": "CharacterMovement", "canMove": false}]}
    ]})");
    ASSERT_EQ(roots.size(), 4u);
    ASSERT_TRUE(ABTestingManager::Instance);
    // The first object loaded keeps the Instance; roots follow the order of the JSON list.
    EXPECT_EQ(&ABTestingManager::Instance->gameObject(), roots[0]);
    // The second copy removes its component; its object stays.
    EXPECT_EQ(roots[1]->getComponent<ABTestingManager>(), nullptr);
    EXPECT_TRUE(roots[1]->alive());
    ABTestingManager::Instance->onClickingContinue();
    EXPECT_FALSE(roots[2]->activeSelf());
    EXPECT_TRUE(roots[3]->getComponent<CharacterMovement>()->canMove);
}

TEST(Loader, TotalLevelsMustMatchTheBuildList) {
    struct Case {
        int totalLevels;
        const char* error;  // "" loads
    };
    // An empty error means the scene must load. Three level scenes are built, so 2 and 4 miss the
    // count on either side, and 0 breaks the lower limit first.
    for (Case c : {Case{3, ""}, Case{2, "expected 3 (the level scenes"}, Case{4, "expected 3"}, Case{0, "at least 1"},
                   Case{-1, "1..4), found 9"}}) {
        SCOPED_TRACE(c.totalLevels);
        const auto assets = test::flowAssets(3);
        std::string loading = test::readFile(assets / "scenes/Loading.json");
        // -1: the right count, but a debug scene the build list does not have.
        const std::string set = c.totalLevels < 0 ? "\"totalLevels\": 3, \"isDebug\": true, \"levelIndex\": 9"
                                                  : "\"totalLevels\": " + std::to_string(c.totalLevels);
        loading = std::regex_replace(loading, std::regex("\"totalLevels\": *[0-9]+"), set);
        // The temporary stream closes at the end of this statement, so the edited scene is fully
        // on disk before the world reads it.
        std::ofstream(assets / "scenes/Loading.json") << loading;
        WorldConfig cfg;
        cfg.registry = &test::flowRegistry();
        cfg.assetsDir = assets.string();
        World world(cfg);
        ASSERT_TRUE(world.scenes().loadBuildList(assets.string(), nullptr));
        // Keeps the expected complaints out of the test output; the checks below read lastErrors
        // instead.
        testing::internal::CaptureStderr();
        const bool loaded = world.scenes().load(0);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(loaded, std::string(c.error).empty());
        if (!loaded) {
            ASSERT_FALSE(world.scenes().lastErrors().empty());
            const std::string& path = world.scenes().lastErrors()[0].path;
            // Compares the last part of the error's path, so the message must point at the field
            // that is wrong, wherever its component sits in the scene.
            EXPECT_EQ(path.substr(path.rfind('/')), c.totalLevels < 0 ? "/levelIndex" : "/totalLevels");
            EXPECT_NE(world.scenes().lastErrors()[0].message.find(c.error), std::string::npos)
                << world.scenes().lastErrors()[0].text();
        }
        std::filesystem::remove_all(assets);
    }
}

TEST(ContinueButton, TheLoadingScenesManagerOutlivesEveryReturnAndStaysAlone) {
    test::FlowGame game(2);
    waitForLevel(game, 0);
    ABTestingManager* first = ABTestingManager::Instance.get();
    ASSERT_NE(first, nullptr);
    for (int pass = 1; pass <= 2; ++pass) {
        CoreLoopUi::instance->restartTheLevel(false);
        // pass equals the number of levels started so far: the first restart waits for a second
        // start, the next for a third.
        waitForLevel(game, size_t(pass));
        EXPECT_EQ(ABTestingManager::Instance.get(), first);
        EXPECT_EQ(game.world().findObjectsOfType<ABTestingManager>().size(), 1u);
    }
}

TEST(Loader, AStoredSceneThisBuildDoesNotHaveStartsFromTheFirstLevel) {
    // Three level scenes make 1..3 valid, so 0 and 4 sit just outside the range, with 99 and -3
    // further off.
    for (int stored : {0, 4, 99, -3}) {
        SCOPED_TRACE(stored);
        test::FlowGame game(3);
        game.store().setInt("SCENEX", stored);
        // Capturing begins before the first level is awaited, because the message comes out while
        // that level is being chosen.
        testing::internal::CaptureStderr();
        waitForLevel(game, 0);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(game.inScene("Level01"));
        // The bad number is replaced in the store too, not just passed over for this run.
        EXPECT_EQ(game.key("SCENEX"), 1);
        EXPECT_NE(said.find("stored level scene " + std::to_string(stored)), std::string::npos) << said;
    }
}

}  // namespace
}  // namespace pb
