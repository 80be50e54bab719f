// Level01 as the player meets it: the loading scene loads it, the character waits for the
// first tap, idles standing and swings its limbs walking, halts at each zone until its targets are down, walks on, and
// the plain finish wins the level a second after the path's end with 50 coins. Also the path end's hand-over order,
// through stand-ins that log what reaches them.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ending/ending_road.h"
#include "flow/core_loop_ui.h"
#include "level_game.h"
#include "platform/anim.h"
#include "sling/fever_mode.h"
#include "sling/moves.h"
#include "sling/sling_controller.h"
#include "traversal/character_movement.h"
#include "traversal_scene.h"

namespace pb::test {
namespace {

TEST(Level01, WalksItsZonesToAPlainFinishAndIsWonThere) {
    LevelGame game;
    ASSERT_TRUE(game.runUntil([&] { return !game.events("level_start").empty(); }, 3.0));
    game.run(0.5);
    CharacterMovement* player = CharacterMovement::instance.get();
    ASSERT_NE(player, nullptr);
    const Vec3 start = player->transform().position();
    game.run(2.0);
    EXPECT_EQ(player->transform().position(), start);

    ASSERT_TRUE(CoreLoopUi::instance);
    CoreLoopUi::instance->hideTutorial();
    EXPECT_FLOAT_EQ(player->bezierWalker->normalizedT(), 0.025f);

    // At each stop, bring its targets down; the character then walks on.
    int stops = 0;
    const bool finished = game.runUntil(
        [&] {
            if (player->hasWon) return true;
            if (player->isStoppedAtPoint() && player->walkerSpeed() < 0.01f) {
                for (int z = 1; z <= 3; ++z) {
                    GameObject* targets = game.world().find("Zone" + std::to_string(z) + "/Targets");
                    if (!targets || targets->transform().childCount() == 0) continue;
                    for (GameObject* t : targets->transform().children()) game.world().destroy(t);
                    ++stops;
                    break;
                }
            }
            return false;
        },
        120.0);
    ASSERT_TRUE(finished);
    EXPECT_LE(stops, 3);
    EXPECT_EQ(game.events("zone_cleared").size(), 3u);
    EXPECT_GT(player->transform().position().z, 55.0f);

    ASSERT_EQ(game.events("finale").size(), 1u);
    EXPECT_NE(game.events("finale")[0].find(R"("kind":"none")"), std::string::npos);
    ASSERT_EQ(game.events("win_signal").size(), 1u);
    EXPECT_NE(game.events("win_signal")[0].find(R"("source":"path_end","delay":1)"), std::string::npos)
        << game.events("win_signal")[0];
    EXPECT_EQ(CoreLoopUi::instance->coins, 50);
    // The sling is ready for the final shot.
    ASSERT_TRUE(SlingController::instance);
    EXPECT_TRUE(SlingController::instance->isFinalShot);
    GameObject* winPanel = CoreLoopUi::instance->WinPanel.get();
    ASSERT_NE(winPanel, nullptr);
    game.run(0.9);
    EXPECT_FALSE(winPanel->activeSelf());
    game.run(0.2);
    EXPECT_TRUE(winPanel->activeSelf());
}

TEST(Level01, TheCharacterIdlesStandingAndSwingsItsLimbsWalking) {
    LevelGame game;
    ASSERT_TRUE(game.runUntil([&] { return !game.events("level_start").empty(); }, 3.0));
    game.run(0.5);
    CharacterMovement* player = CharacterMovement::instance.get();
    ASSERT_NE(player, nullptr);
    Animator* animator = player->getComponent<Animator>();
    ASSERT_NE(animator, nullptr);
    GameObject* leg = player->gameObject().transform().find("Figure/HipL");
    ASSERT_NE(leg, nullptr);
    EXPECT_EQ(animator->currentStateName(), "Idle");

    CoreLoopUi::instance->hideTutorial();
    game.run(1.0);
    EXPECT_EQ(animator->currentStateName(), "Walk");
    // The legs swing: the hip turns back and forth about x.
    float lowest = 360.0f, highest = -360.0f;
    for (int i = 0; i < 45; ++i) {
        game.world().frame(1.0 / 60.0);
        float x = leg->transform().localEulerAngles().x;
        if (x > 180.0f) x -= 360.0f;
        lowest = std::min(lowest, x);
        highest = std::max(highest, x);
    }
    EXPECT_LT(lowest, -15.0f);
    EXPECT_GT(highest, 15.0f);

    // Held at the first stop, it stands again.
    ASSERT_TRUE(game.runUntil([&] { return player->isStoppedAtPoint() && player->walkerSpeed() < 0.05f; }, 10.0));
    game.run(0.5);
    EXPECT_EQ(animator->currentStateName(), "Idle");
}

TEST(PathEnd, HandsOverOnceAndSetsUpTheFinalShot) {
    WalkFixture f(shippedAssets());
    // The finale and fever lines written since the trace was last cleared.
    auto handOver = [&] {
        std::vector<std::string> out;
        for (const std::string& line : f.trace())
            if (line.find("\"finale\"") != std::string::npos || line.find("\"fever\"") != std::string::npos)
                out.push_back(line);
        return out;
    };
    f.load(walkScene(R"(,
  {"name": "Road", "components": [{"type": "EndingRoadManager", "isRouletteEnding": true}]},
  {"name": "Hud", "components": [{"type": "BonusShotsUi"}, {"type": "SlingController", "isInputPaused": true}, {"type": "PowerShotUi"}]},
  {"name": "Interface", "components": [{"type": "Canvas"}], "children": [{"prefab": "hud_fever"}]})",
                     // A second component on the character: its run along the finale's road.
                     R"(}, {"type": "EndingMovement")"));
    f.frame();
    // The shipped fever: a full meter takes its own object off the screen, then the fever
    // button starts the fever.
    FeverMode* fever = FeverMode::instance.get();
    ASSERT_TRUE(fever);
    fever->increaseTheFeverMeter(fever->headShotsToActivate);
    f.frame();
    ASSERT_FALSE(fever->gameObject().activeInHierarchy());
    fever->onClickingFeverButton();
    ASSERT_TRUE(fever->inFeverMode);
    f.player().startTheMovement();
    f.player().bezierWalker->setNormalizedT(0.995f);
    f.clearTrace();
    f.world().frame(0.02);
    const std::vector<std::string> lines = handOver();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(R"("event":"finale")"), std::string::npos);
    EXPECT_NE(lines[1].find(R"("action":"end","reason":"path_end")"), std::string::npos) << lines[1];
    EXPECT_FALSE(fever->inFeverMode);
    ASSERT_TRUE(BonusShotsUi::instance && SlingController::instance && PowerShotUi::instance);
    EXPECT_TRUE(BonusShotsUi::instance->isInBonusMode);
    EXPECT_TRUE(SlingController::instance->isFinalShot);
    EXPECT_FALSE(SlingController::instance->isInputPaused);
    EXPECT_TRUE(PowerShotUi::instance->isEnabled);
    // The finale's run along the road starts a second later.
    EndingMovement* run = f.player().getComponent<EndingMovement>();
    EXPECT_FALSE(run->canMove);
    f.runGame(1.1);
    EXPECT_TRUE(run->canMove);
    f.clearTrace();
    f.runGame(0.5);
    EXPECT_TRUE(handOver().empty()) << "the hand-over happens once";
}

}  // namespace
}  // namespace pb::test
