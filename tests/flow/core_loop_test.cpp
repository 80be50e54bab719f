// One level's flow on the real loading scene over a small test level: the first tap, the
// win and fail sequences, the payouts, the returns and the bonus offer.
#include <algorithm>

#include <gtest/gtest.h>

#include "feedback/audio_manager.h"
#include "flow/core_loop_ui.h"
#include "flow/level_loader.h"
#include "flow/leveling_system.h"
#include "flow_game.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/scene.h"
#include "services/ads_manager.h"
#include "sling/moves.h"
#include "traversal/character_movement.h"

namespace pb {
namespace {

using test::FlowGame;

// Looked up on each call instead of being kept, because a return goes back through the loading
// scene and a kept pointer could outlive its object. There is no null check, so the loading scene
// must be up first; FlowGame's constructor loads it.
CoreLoopUi& loop() { return *CoreLoopUi::instance.get(); }

// Analytics lines of the trace with these fields, in order ("complete", "Level1").
size_t analytics(FlowGame& game, const std::string& fields) {
    // A plain substring match on the raw trace line, so the brackets and quotes in `fields`
    // matter: the closing ones in ["complete","Level1"] keep it from also counting "completed" or
    // "Level10".
    size_t n = 0;
    for (const auto& l : game.events("analytics"))
        if (l.find(fields) != std::string::npos) ++n;
    return n;
}

// Waits for the next level to be loaded and announced.
void waitForLevel(FlowGame& game, size_t startsBefore, double maxSeconds = 3.0) {
    // `startsBefore` is the total of level_start lines already in the trace: 0 waits for the first
    // level, 1 for the second. A failed ASSERT returns from this helper but not from the calling
    // test, which carries on.
    ASSERT_TRUE(game.runUntil([&] { return game.events("level_start").size() > startsBefore; }, maxSeconds))
        << "no level started";
}

// Wins the level and runs until the reward choice is on the screen.
void winToChoice(FlowGame& game) {
    // With a zero delay the panel comes at once, and 0.7 s covers the further wait before the
    // reward buttons. A level must already be running.
    loop().onWinningGame(0.0f, "test");
    game.run(0.7);
    ASSERT_TRUE(loop().rewardButtonsContainer->activeSelf());
}

// Counts the coins in flight as active siblings of the template that share its name. The template
// itself is skipped, so the result is 0 before a payout.
int flyingCopies() {
    GameObject* tmpl = loop().flyingCoin.get();
    int n = 0;
    for (GameObject* child : tmpl->transform().parent()->transform().children())
        if (child != tmpl && child->name() == tmpl->name() && child->activeSelf()) ++n;
    return n;
}

// Asks about the whole parent chain, so an object under a hidden panel counts as inactive. An
// empty reference also gives false, which means EXPECT_FALSE(active(x)) holds for an object that
// isn't there.
bool active(const Ref<GameObject>& o) { return o && o->activeInHierarchy(); }

TEST(FirstTap, IgnoredUntilTheCharacterExistsThenStartsTheWalkOnce) {
    FlowGame game(2);
    // The loading scene is up but the level (and its character) is not.
    ASSERT_TRUE(CoreLoopUi::instance);
    // A tap this early must leave `firstClick` unset; otherwise the real tap after loading would
    // be ignored and the character would never start walking.
    loop().hideTutorial();
    EXPECT_FALSE(loop().firstClick);
    EXPECT_TRUE(active(loop().startingPanel));
    waitForLevel(game, 0);
    loop().hideTutorial();
    // The second tap must add no further first_tap line, which the count of 1 below checks.
    loop().hideTutorial();
    EXPECT_TRUE(loop().firstClick);
    EXPECT_FALSE(active(loop().startingPanel));
    EXPECT_EQ(game.events("first_tap").size(), 1u);
    ASSERT_TRUE(CharacterMovement::instance);
    EXPECT_TRUE(CharacterMovement::instance->isAfterFirstTap);
}

TEST(WinAndLoss, SignalsAfterTheFirstAreIgnored) {
    struct Case {
        const char* name;
        std::vector<char> signals;  // 'w' win, 'l' loss, '.' one second passes
        // The panel that must be showing after the last signal, then how many level_won,
        // level_lost and ignored lines the trace must hold.
        bool winPanel, deathPanel;
        int wins, losses, ignored;
    };
    // The dots must outlast the sequence being tested. A win here needs 0.5 s, so two dots are
    // enough; the death panel needs 2.1 s, so the loss cases have at least three. In "win during
    // the fail sequence" the win arrives at 1 s, before the panel; in the last case it arrives at
    // 3 s, after it.
    const std::vector<Case> cases = {
        {"loss after a win", {'w', 'l', '.', '.', '.'}, true, false, 1, 0, 1},
        {"two wins", {'w', 'w', '.', '.'}, true, false, 1, 0, 1},
        {"two losses", {'l', 'l', '.', '.', '.'}, false, true, 0, 1, 1},
        // The loss stands: the player sees one outcome.
        {"win during the fail sequence", {'l', '.', 'w', '.', '.'}, false, true, 0, 1, 1},
        {"win on the death panel", {'l', '.', '.', '.', 'w', '.', '.'}, false, true, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new game for each case, since both the outcome and the trace counts last as long as
        // the game does.
        FlowGame game(2);
        waitForLevel(game, 0);
        for (char s : c.signals) {
            if (s == 'w') loop().onWinningGame(0.5f, "test");
            if (s == 'l') loop().onLoosingGame("test");
            if (s == '.') game.run(1.0);
        }
        EXPECT_EQ(active(loop().WinPanel), c.winPanel);
        EXPECT_EQ(active(loop().deathPanel), c.deathPanel);
        EXPECT_FALSE(active(loop().hudCanvas));
        EXPECT_EQ(game.events("level_won").size(), size_t(c.wins));
        EXPECT_EQ(game.events("level_lost").size(), size_t(c.losses));
        // Counted over the whole trace and not one event type, so an ignored signal is found
        // whichever event reports it.
        int ignored = 0;
        for (const auto& l : game.trace())
            if (l.find("\"ignored\":true") != std::string::npos) ++ignored;
        EXPECT_EQ(ignored, c.ignored);
    }
}

TEST(WinSequence, PanelStarsRankingAndRewardButtonsInOrder) {
    FlowGame game(2);
    waitForLevel(game, 0);
    loop().IncreaseCoinAmount(50);
    EXPECT_EQ(loop().collectedCoinText->text, "+50");
    loop().setCoinAmount(200);  // the finale's amount does not replace coins already won
    EXPECT_EQ(loop().coins, 50);
    EXPECT_EQ(loop().rewardedVideoBtnText->text, "5X");
    loop().onWinningGame(1.0f, "test");
    // The two runs straddle the 1 s win delay: the panel is still hidden at 0.95 s and showing at
    // 1.05 s. The reward buttons follow by 1.65 s.
    game.run(0.95);
    EXPECT_FALSE(active(loop().WinPanel));
    game.run(0.1);
    EXPECT_TRUE(active(loop().WinPanel));
    EXPECT_FALSE(active(loop().rewardButtonsContainer));
    game.run(0.6);
    EXPECT_TRUE(active(loop().rewardButtonsContainer));
    EXPECT_FALSE(active(loop().navButtonsContainer));
    // The first rewarded video of the run is still loading: the button is dimmed and says
    // so, "No thanks" stays live; once the video is in, the button comes alive.
    ASSERT_NE(AdsManager::instance.get(), nullptr);
    // A precondition for the checks on the dimmed button: if the video were already in, they would
    // be testing the wrong state.
    ASSERT_FALSE(AdsManager::instance->CheckForRewardedAdAvailability());
    EXPECT_FALSE(loop().rewardButton->interactable);
    EXPECT_TRUE(active(loop().noVideoText));
    ASSERT_TRUE(game.runUntil([&] { return AdsManager::instance->CheckForRewardedAdAvailability(); }, 5.0));
    game.run(0.05);
    EXPECT_TRUE(loop().rewardButton->interactable);
    EXPECT_FALSE(active(loop().noVideoText));
    // Both services hear of the completed level once.
    EXPECT_EQ(analytics(game, R"(["complete","Level1"])"), 1u);
    EXPECT_EQ(analytics(game, R"(["completed","Levels","Level1"])"), 1u);
}

TEST(FailSequence, OutOfBallsOnlyWithNoShotsLeftThenTheDeathPanelAndItsAds) {
    // Both sides of the rule: with 0 shots left the text is shown, with 3 it stays off while the
    // rest of the sequence is the same.
    for (int moves : {0, 3}) {
        SCOPED_TRACE(moves);
        FlowGame game(2);
        waitForLevel(game, 0);
        ASSERT_TRUE(MovesUiManager::instance);
        // Level 1 grants its shots at start; set what is left.
        MovesUiManager::instance->availableMoves = moves;
        loop().onLoosingGame("test");
        game.run(0.2);
        // Reads the text's own flag, since the choice is already made at 0.2 s while the death
        // panel is still hidden. The 2.0 s run below then passes the panel's 2.1 s mark.
        EXPECT_EQ(loop().outOfBallsText->activeSelf(), moves == 0);  // shown with the death panel
        EXPECT_FALSE(active(loop().deathPanel));
        game.run(2.0);
        EXPECT_TRUE(active(loop().deathPanel));
        EXPECT_EQ(analytics(game, R"(["fail","Level1"])"), 1u);
        EXPECT_EQ(analytics(game, R"(["failed","Levels","Level1"])"), 1u);
    }
}

TEST(Payout, MultipliedDeclinedAndFailedVideosPayWhatTheyShould) {
    struct Case {
        const char* name;
        int coins;
        char choice;  // 'v' video completed, 'f' video failed to show, 'n' no thanks
        // `atOnce` is added to COINS in the choice itself; `flying` is the number of coin copies
        // launched.
        int atOnce, flying;
        bool sound;
    };
    // A completed video pays five times the coins won, split in two: 50 gives 250 as 200 at once
    // and 50 flying, and 200 gives 1000 as 800 and 200. For 20 the whole 100 flies and nothing is
    // paid at once. A decline or a failed video pays the plain amount, all of it flying.
    const std::vector<Case> cases = {
        {"usual level with video", 50, 'v', 200, 50, true},
        {"small amount with video", 20, 'v', 0, 100, true},
        {"nothing won", 0, 'v', 0, 0, false},
        {"big chest with video", 200, 'v', 800, 200, true},
        {"declined", 50, 'n', 0, 50, true},
        {"video failed", 30, 'f', 0, 30, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlowGame game(2);
        waitForLevel(game, 0);
        if (c.coins > 0) loop().IncreaseCoinAmount(c.coins);
        winToChoice(game);
        RecordingAudio& audio = game.world().system<Audio>().record();
        const int before = game.key("COINS");
        if (c.choice == 'n') {
            loop().On_NoThanks();
        } else {
            loop().On_WatchRewardedVideo();
            EXPECT_FALSE(loop().rewardButton->interactable);
            // The result is handed over directly, so the case doesn't depend on how an ad plays
            // out.
            loop().WatchRewardedVideoCallback(c.choice == 'v');
        }
        // No frame has run since the choice, so the difference holds just the part paid at once
        // and the copies are counted before they can land.
        EXPECT_EQ(game.key("COINS") - before, c.atOnce);
        EXPECT_EQ(flyingCopies(), c.flying);
        EXPECT_EQ(loop().coins, c.coins);
        ASSERT_EQ(game.events("payout").size(), 1u);
        // The four fields must stand next to each other in this order in the trace line, for
        // example "coins":50,"video":true,"at_once":200,"flying":50.
        const std::string want = "\"coins\":" + std::to_string(c.coins) +
                                 ",\"video\":" + (c.choice == 'v' ? "true" : "false") +
                                 ",\"at_once\":" + std::to_string(c.atOnce) + ",\"flying\":" + std::to_string(c.flying);
        EXPECT_NE(game.events("payout")[0].find(want), std::string::npos) << game.events("payout")[0];
        ASSERT_TRUE(AudioManager::instance);
        const auto clips = audio.clips();
        // One clip for the whole payout, not one per coin, and silence when nothing was won.
        EXPECT_EQ(std::count(clips.begin(), clips.end(), AudioManager::instance->fiveXCoin), c.sound ? 1 : 0);
        // The win screen's buttons go away while coins fly; with nothing won they stay.
        EXPECT_EQ(active(loop().collectedcoins), c.coins == 0);
        waitForLevel(game, 1);
        EXPECT_EQ(game.key("CURRENTLEVEL"), 2);
    }
}

TEST(Returns, RetryReloadsTheSameSceneAndWinningLeadsToTheNext) {
    FlowGame game(3);
    waitForLevel(game, 0);
    loop().onLoosingGame("test");
    game.run(2.5);
    // A retry after a loss must leave the counters alone, so the level number stays 1 and no
    // passed level is counted.
    loop().restartTheLevel(false);
    waitForLevel(game, 1);
    EXPECT_TRUE(game.inScene("Level01"));
    EXPECT_EQ(game.key("CURRENTLEVEL"), 1);
    EXPECT_EQ(game.key("LEVEL_PASSED_TO_REACH_LOCATION"), 0);
    winToChoice(game);
    loop().On_NoThanks();
    waitForLevel(game, 2);
    EXPECT_TRUE(game.inScene("Level02"));
    EXPECT_EQ(game.key("CURRENTLEVEL"), 2);
}

TEST(Returns, ASecondRequestDuringAReturnAdvancesAndPaysNothingMore) {
    struct Case {
        const char* name;
        std::vector<std::string> taps;
    };
    const std::vector<Case> cases = {
        {"double tap on decline", {"no", "no"}},           {"decline then a late video result", {"no", "video"}},
        {"video result twice", {"video", "video"}},        {"decline then retry", {"no", "retry"}},
        {"decline then the bonus offer", {"no", "bonus"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlowGame game(3);
        waitForLevel(game, 0);
        loop().IncreaseCoinAmount(50);
        winToChoice(game);
        // The first tap starts the return and the second comes 0.1 s later, while it is still
        // under way.
        for (const std::string& t : c.taps) {
            if (t == "no") loop().On_NoThanks();
            if (t == "video") loop().WatchRewardedVideoCallback(true);
            if (t == "retry") loop().restartTheLevel(false);
            if (t == "bonus") loop().PlayBonusLevel();
            game.run(0.1);
        }
        EXPECT_EQ(game.events("payout").size(), 1u);
        waitForLevel(game, 1);
        // Each counter moves by exactly one step from its fresh value: level and scene from 1 to
        // 2, colour and passed levels from 0 to 1. A second advance would show as 3 or 2.
        EXPECT_EQ(game.key("CURRENTLEVEL"), 2);
        EXPECT_EQ(game.key("SCENEX"), 2);
        EXPECT_EQ(game.key("COLOR"), 1);
        EXPECT_EQ(game.key("LEVEL_PASSED_TO_REACH_LOCATION"), 1);
        EXPECT_TRUE(game.inScene("Level02"));
    }
}

TEST(Waits, EveryWaitStretchesWithTheTimeScaleAndHoldsAtZero) {
    struct Case {
        const char* name;
        char signal;         // 'w' win with a 1 s delay, 'l' loss
        double gameSeconds;  // until the panel shows
    };
    for (Case c : {Case{"win panel", 'w', 1.0}, Case{"death panel", 'l', 2.1}}) {
        for (float scale : {1.0f, 0.5f, 0.25f, 0.0f}) {
            SCOPED_TRACE(std::string(c.name) + " at scale " + std::to_string(scale));
            FlowGame game(2);
            waitForLevel(game, 0);
            game.world().setTimeScale(scale);
            if (c.signal == 'w')
                loop().onWinningGame(1.0f, "test");
            else
                loop().onLoosingGame("test");
            const Ref<GameObject>& panel = c.signal == 'w' ? loop().WinPanel : loop().deathPanel;
            const double t0 = game.world().time().realtime;
            // The limit is in real time, which runs on even at scale 0, so the held case ends too.
            // It leaves room for the slowest one, 2.1 / 0.25 = 8.4 s.
            const bool shown = game.runUntil([&] { return active(panel); }, 12.0);
            if (scale == 0.0f) {
                EXPECT_FALSE(shown);
                // The settings panel closes: the sequence goes on from where it was held.
                game.world().setTimeScale(1.0f);
                EXPECT_TRUE(game.runUntil([&] { return active(panel); }, c.gameSeconds + 0.1));
            } else {
                ASSERT_TRUE(shown);
                // Waits are counted in game time, so a 1 s wait at scale 0.25 takes 4 s of real
                // time. The tolerance of one and a half frames stretches the same way, to 0.1 s
                // there.
                EXPECT_NEAR(game.world().time().realtime - t0, c.gameSeconds / scale, 1.5 / 60.0 / scale);
            }
        }
    }
}

TEST(Waits, TheReturnRunsAtNormalSpeedAndHoldsWhileTheGameIsPaused) {
    FlowGame game(2);
    waitForLevel(game, 0);
    winToChoice(game);
    game.world().setTimeScale(0.3f);  // a slow motion still running
    loop().On_NoThanks();
    EXPECT_EQ(game.world().time().timeScale, 1.0f);
    // Paused after the choice, because On_NoThanks has just set the scale back to 1. Three real
    // seconds must then bring no new level.
    game.world().setTimeScale(0.0f);
    game.run(3.0);
    EXPECT_EQ(game.events("level_start").size(), 1u);
    game.world().setTimeScale(1.0f);
    waitForLevel(game, 1, 1.5);
}

TEST(BonusOffer, OfferedOnEveryFifthLevelAndPlayedThroughTheLoadingScene) {
    struct Case {
        int level;
        bool offered;
    };
    for (Case c : {Case{9, false}, Case{10, true}, Case{11, false}, Case{5, true}}) {
        SCOPED_TRACE(c.level);
        FlowGame game(5);
        // Written before the first frame runs, so the loading scene picks its level from these
        // values. Level number and scene are separate: level 10 here plays in Level04.
        game.store().setInt("CURRENTLEVEL", c.level);
        game.store().setInt("SCENEX", 4);
        waitForLevel(game, 0);
        EXPECT_TRUE(game.inScene("Level04"));
        EXPECT_EQ(active(LevelLoader::instance->bonusLevelPanel), c.offered);
        if (!c.offered) continue;
        loop().PlayBonusLevel();
        waitForLevel(game, 1);
        EXPECT_TRUE(game.inScene("BonusLevel"));
        // The request is a static that outlives the scene, so it must be cleared once used or the
        // next load would go to the bonus level again.
        EXPECT_FALSE(LevelLoader::PlayBonusLevel);
        EXPECT_FALSE(active(LevelLoader::instance->bonusLevelPanel));
        // Playing the bonus level is not an advance.
        EXPECT_EQ(game.key("CURRENTLEVEL"), c.level);
        // The index is the place in the build list: Loading is 0, the five levels are 1 to 5 and
        // BonusLevel comes last at 6.
        EXPECT_NE(game.events("level_start").back().find(R"("scene":"BonusLevel","index":6)"), std::string::npos);
    }
}

TEST(BonusOffer, NoThanksClosesTheOffer) {
    FlowGame game(5);
    game.store().setInt("CURRENTLEVEL", 5);
    waitForLevel(game, 0);
    GameObject* panel = LevelLoader::instance->bonusLevelPanel.get();
    ASSERT_TRUE(panel->activeSelf());
    GameObject* skip = nullptr;
    for (auto* b : panel->getComponentsInChildren<Button>())
        if (b->gameObject().name() == "Skip") skip = &b->gameObject();
    ASSERT_NE(skip, nullptr);
    // Clicks the scene's own button instead of calling a method, so the wiring in the scene data
    // is tested as well.
    ASSERT_TRUE(skip->getComponent<Button>()->click());
    EXPECT_FALSE(panel->activeSelf());
}

}  // namespace
}  // namespace pb
