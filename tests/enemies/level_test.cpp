// Level02 and Level03 as the player meets them: the loading scene loads the level, and the
// player taps through the camera at the head of each living bird of the zone the character
// stands at, as the bot does. Stones fly from the sling, birds die and go, zones clear, the
// finale (a chicken road, a glass smash) is tapped through and the level is won; in Level03
// an attacking bird left alone loses it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "enemies/bird.h"
#include "enemies/bird_behaviour.h"
#include "flow/core_loop_ui.h"
#include "platform/camera.h"
#include "platform/input.h"
#include "platform/settings.h"
#include "traversal/character_movement.h"
#include "traversal/level_game.h"

namespace pb::test {

struct EnemyLevel : LevelGame {
    explicit EnemyLevel(int scene) {
        world().settings().setInt("SCENEX", scene);
        world().settings().setInt("CURRENTLEVEL", scene);
        EXPECT_TRUE(runUntil([&] { return !events("level_start").empty(); }, 3.0));
        run(0.5);
        player = CharacterMovement::instance.get();
    }
    // Living birds ahead of the character, nearest first.
    std::vector<TheBird*> birdsAhead() {
        std::vector<TheBird*> out;
        for (TheBird* b : world().findObjectsOfType<TheBird>())
            if (b->checkIFIsAlive()) out.push_back(b);
        const float z = player->transform().position().z;
        std::erase_if(out, [&](TheBird* b) { return b->transform().position().z < z; });
        std::sort(out.begin(), out.end(),
                  [](TheBird* a, TheBird* b) { return a->transform().position().z < b->transform().position().z; });
        return out;
    }
    // A tap on the head of the nearest living bird, when the character stands at a stop.
    bool tapNearestHead() {
        if (!player->isStoppedAtPoint()) return false;
        std::vector<TheBird*> birds = birdsAhead();
        Camera* cam = Camera::main(world());
        if (birds.empty() || !cam) return false;
        const GameObject* head = birds.front()->transform().find("Head");
        const Vec3 s =
            cam->worldToScreenPoint(head ? head->transform().position() : birds.front()->transform().position());
        if (s.z <= 0) return false;
        world().system<Input>().pushTap({s.x, s.y});
        return true;
    }
    // At the path's end, the finale's tap: the middle of the playfield (the power bar's
    // stop, the final shot).
    bool tapFinale() {
        if (!player->checkIfHasWon()) return false;
        const Screen& screen = world().system<Screen>();
        world().system<Input>().pushTap({screen.width * 0.5f, screen.height * 0.55f});
        return true;
    }
    // Plays until won or lost, a tap every `every` seconds; false when neither came.
    bool play(double every, double maxSeconds) {
        double next = 0;
        return runUntil(
            [&] {
                if (CoreLoopUi::instance->checkIfWon() || CoreLoopUi::instance->checkIfLost()) return true;
                if (world().time().realtime >= next && (tapNearestHead() || tapFinale()))
                    next = world().time().realtime + every;
                return false;
            },
            maxSeconds);
    }
    CharacterMovement* player = nullptr;
};

namespace {

TEST(Level02, EveryBirdFallsToTappedStonesAndTheLevelIsWon) {
    EnemyLevel game(2);
    ASSERT_NE(game.player, nullptr);
    ASSERT_NE(game.events("level_start")[0].find("\"scene\":\"Level02\""), std::string::npos);
    const size_t birds = game.world().findObjectsOfType<TheBird>().size();
    EXPECT_EQ(birds, 9u);
    // Flight loops wait for the camera: none has set off at the start of the path.
    for (BirdMovementActivator* a : game.world().findObjectsOfType<BirdMovementActivator>())
        EXPECT_FALSE(a->hasStartedMoving) << a->gameObject().name();
    CoreLoopUi::instance->hideTutorial();
    ASSERT_TRUE(game.play(0.7, 150.0));
    EXPECT_TRUE(CoreLoopUi::instance->checkIfWon());
    EXPECT_EQ(game.events("kill").size(), birds);
    EXPECT_EQ(game.events("zone_cleared").size(), 3u);
    EXPECT_TRUE(game.events("loss_signal").empty());
    EXPECT_GE(game.events("hit").size(), birds);
    const auto finale = game.events("finale");
    ASSERT_EQ(finale.size(), 1u);
    EXPECT_NE(finale[0].find("\"kind\":\"chicken\""), std::string::npos);
}

TEST(Level03, HelmetsCostAStoneAndAnAttackerLeftAloneLosesTheLevel) {
    {
        EnemyLevel game(3);
        ASSERT_NE(game.player, nullptr);
        CoreLoopUi::instance->hideTutorial();
        ASSERT_TRUE(game.play(0.6, 180.0));
        EXPECT_TRUE(CoreLoopUi::instance->checkIfWon()) << "every loss: " << game.events("loss_signal").size();
        EXPECT_GE(game.events("zone_cleared").size(), 3u);
        bool helmetBroken = false;
        for (const std::string& h : game.events("hit"))
            helmetBroken |= h.find("\"kind\":\"helmet\"") != std::string::npos;
        EXPECT_TRUE(helmetBroken);
        const auto win = game.events("win_signal");
        ASSERT_FALSE(win.empty());
        EXPECT_NE(win[0].find("\"source\":\"glass\""), std::string::npos) << win[0];
    }
    {
        EnemyLevel game(3);
        CoreLoopUi::instance->hideTutorial();
        // Clear the first zone, then stand at the second without shooting.
        ASSERT_TRUE(game.runUntil(
            [&] {
                if (game.events("zone_cleared").size() >= 1 && game.player->isStoppedAtPoint()) return true;
                game.tapNearestHead();
                game.run(0.6);
                return false;
            },
            90.0));
        ASSERT_TRUE(game.runUntil([&] { return CoreLoopUi::instance->checkIfLost(); }, 30.0));
        const auto losses = game.events("loss_signal");
        ASSERT_FALSE(losses.empty());
        EXPECT_NE(losses[0].find("\"source\":\"bird\""), std::string::npos);
    }
}

}  // namespace
}  // namespace pb::test
