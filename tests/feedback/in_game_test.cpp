// The feedback pieces inside the running game: the loading scene's settings panel on a fresh
// install, the sound and haptic players kept across scene loads, and the ranking screen
// shown by the win sequence.
#include <string>

#include <gtest/gtest.h>

#include "feedback/audio_manager.h"
#include "feedback/haptic_manager.h"
#include "feedback/result_ui.h"
#include "feedback/settings.h"
#include "flow/core_loop_ui.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/world.h"
#include "support/game_session.h"

namespace pb::test {
namespace {

// The game as the player starts it: the shipped scenes, headless, with a fresh data folder.
class Game : public GameSession {
public:
    Game() : GameSession("feedback-game") {}
    bool runUntilScene(std::string_view name, double maxSeconds) {
        return runUntil([&] { return inScene(name); }, maxSeconds);
    }
};

TEST(InGame, AFreshInstallShowsBothTogglesOnAndThePlayersOutliveTheLevelLoad) {
    Game game;
    ASSERT_TRUE(game.runUntilScene("Level01", 5.0));
    World& world = game.world();
    // Exactly one of each after the change of scene: a player that was lost would give 0, and a
    // duplicate that stayed would give 2.
    EXPECT_EQ(world.findObjectsOfType<AudioManager>().size(), 1u);
    EXPECT_EQ(world.findObjectsOfType<HapticManager>().size(), 1u);
    ASSERT_TRUE(AudioManager::instance);
    EXPECT_EQ(AudioManager::instance->fiveXCoin, "fiveXCoin");

    auto* settings = world.findObjectOfType<SettingsManager>();
    ASSERT_NE(settings, nullptr);
    // Opening the panel stops game time. The short run after it still gives the toggles frames in
    // which to pick their pictures from the stored choices.
    settings->On_ToggleSettings();
    game.run(0.1);
    auto* toggles = world.findObjectOfType<HapticAndSounds>();
    ASSERT_NE(toggles, nullptr);
    EXPECT_EQ(toggles->soundImage->sprite, "toggleOn");
    EXPECT_EQ(toggles->vibrationImage->sprite, "toggleOn");
    EXPECT_EQ(world.time().timeScale, 0.0f);
    settings->On_ToggleSettings();
    EXPECT_EQ(world.time().timeScale, 1.0f);
}

TEST(InGame, TheWinShowsTheRankingScreenFromTheFirstRank) {
    Game game;
    ASSERT_TRUE(game.runUntilScene("Level01", 5.0));
    ASSERT_TRUE(CoreLoopUi::instance);
    CoreLoopUi::instance->onWinningGame(0.0f, "test");
    game.run(0.5);
    auto* ranking = game.world().findObjectOfType<ResultUI>();
    ASSERT_NE(ranking, nullptr);
    EXPECT_EQ(game.key("FirstTimeResult"), 1);
    ASSERT_EQ(ranking->listPlayerResult.size(), 120u);
    EXPECT_EQ(ranking->listPlayerResult[0]->sttText->text, "#17794");
    // Long enough for the whole sequence. Even with three stars it takes 0.8 + 0.3 + 1.0 + 0.5 +
    // 3.0 = 5.6 s until the climb ends.
    game.run(6.0);
    // Dropping the leading '#' leaves the number. The climb ends on one of the rows 8 to 13 of a
    // board starting at 17794, which gives 17802 to 17807.
    const int rank = std::stoi(ranking->myResult->sttText->text.substr(1));
    EXPECT_GE(rank, 17802);
    EXPECT_LE(rank, 17807);
    ranking->OnClick_NextLevel();
    EXPECT_FALSE(ranking->gameObject().activeSelf());
}

TEST(InGame, EveryFlyingCoinOfAWonLevelReachesTheStoredTotal) {
    Game game;
    ASSERT_TRUE(game.runUntilScene("Level01", 5.0));
    ASSERT_TRUE(CoreLoopUi::instance);
    CoreLoopUi::instance->setCoinAmount(50);
    CoreLoopUi::instance->onWinningGame(0.0f, "test");
    game.run(1.0);
    CoreLoopUi::instance->On_NoThanks();  // 50 coins, all of them flying
    game.run(0.9);                        // before the return to the loading scene
    // The fresh data folder starts the total at zero, so 50 means that no flying coin was lost or
    // counted twice.
    EXPECT_EQ(game.key("COINS"), 50);
}

}  // namespace
}  // namespace pb::test
