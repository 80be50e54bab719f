// The win and fail outcomes as the player meets them in the shipped game: the bot plays a
// real level from the loading scene, and the checks read the trace and the live win panel.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "feedback/result_ui.h"
#include "flow/core_loop_ui.h"
#include "flow/leveling_system.h"
#include "platform/input.h"
#include "platform/settings.h"
#include "sling/moves.h"
#include "support/game_session.h"

namespace pb {
namespace {

// The shipped game with the bot playing from the first level, as `--autoplay` does.
class BotGame : public test::GameSession {
public:
    explicit BotGame(uint64_t seed, double miss = 0.2)
        : GameSession("outcome", {}, [seed, miss](app::Options& o) {
              o.autoplay = true;
              o.seed = seed;
              o.bot.miss = miss;
              o.bot.bonus = 0.0;
          }) {}

    bool playUntilWon(double seconds = 240.0) {
        return runUntil([&] { return CoreLoopUi::instance && CoreLoopUi::instance->hasWon; }, seconds);
    }
    int count(std::string_view event, std::string_view needle) const {
        int n = 0;
        for (const std::string& l : events(event)) n += l.find(needle) != std::string::npos;
        return n;
    }
};

int litCount(const std::vector<Ref<GameObject>>& objects) {
    int n = 0;
    for (const Ref<GameObject>& o : objects) n += o && o->activeSelf();
    return n;
}

// The stars and ticks of the win panel light for each objective the level's headshots met,
// although the win sequence hides the interface the counter's objectives sit in.
TEST(WinPanel, StarsLightForTheObjectivesTheHeadshotsMet) {
    for (uint64_t seed : {3u, 8u}) {
        SCOPED_TRACE(seed);
        BotGame game(seed);
        ASSERT_TRUE(game.playUntilWon());
        HeadShotCounter* counter = HeadShotCounter::instance.get();
        ASSERT_TRUE(counter);
        ASSERT_TRUE(game.runUntil([&] { return !game.events("stars").empty(); }, 5.0)) << "no stars were lit";
        const int heads = counter->currentHeadShots;
        int met = 0;
        for (int need : {counter->firstObjectiveCount, counter->secondObjectiveCount, counter->thirdObjectiveCount})
            met += heads >= need;
        ASSERT_GT(heads, 0) << "the bot scored no headshot: the run shows nothing";
        EXPECT_EQ(litCount(counter->innerStars), met);
        EXPECT_EQ(litCount(counter->allTicks), met);
        EXPECT_EQ(game.count("stars", "\"count\":" + std::to_string(met) + ","), 1);
        EXPECT_EQ(counter->winScreenHeadShotText->text, "You Scored: " + std::to_string(heads) + " HeadShots!");
    }
}

// A loss and a win in one level: the player sees one outcome, the first one raised.
TEST(Outcome, TheFirstOfAWinAndALossStands) {
    struct Case {
        const char* name;
        bool lossFirst;
    };
    for (const Case& c : {Case{"loss then win", true}, Case{"win then loss", false}}) {
        SCOPED_TRACE(c.name);
        BotGame game(5);
        ASSERT_TRUE(game.runUntil([&] { return !game.events("first_tap").empty(); }, 10.0));
        CoreLoopUi* loop = CoreLoopUi::instance.get();
        ASSERT_TRUE(loop);
        // As a hunter reaching the player and the last target falling would raise them.
        if (c.lossFirst) {
            loop->onLoosingGame("hunter");
            game.run(0.5);
            loop->onWinningGame(1.0f, "path_end");
        } else {
            loop->onWinningGame(1.0f, "path_end");
            game.run(0.5);
            loop->onLoosingGame("hunter");
        }
        // Past the death panel's 2.1 s, before the bot's retry.
        game.run(1.8);
        const bool win = !c.lossFirst;
        EXPECT_EQ(loop->WinPanel->activeSelf(), win);
        EXPECT_EQ(loop->deathPanel->activeSelf(), !win);
        EXPECT_EQ(game.events("level_won").size() + game.events("level_lost").size(), 1u);
        EXPECT_EQ(game.count("panel", "\"name\":\"win\",\"shown\":true"), win ? 1 : 0);
        EXPECT_EQ(game.count("panel", "\"name\":\"death\",\"shown\":true"), win ? 0 : 1);
        // The fail ads come with the death panel only.
        EXPECT_EQ(game.count("ad", "\"format\":\"mrec\",\"action\":\"show\""), win ? 0 : 1);
    }
}

// The development skip key during the 1 s return after a win moves on by one level, not two.
TEST(Return, TheSkipKeyDuringTheReturnDoesNotAdvanceAgain) {
    BotGame game(2);
    ASSERT_TRUE(game.playUntilWon());
    const int before = game.key(keys::currentLevel);
    ASSERT_TRUE(game.runUntil([&] { return CoreLoopUi::instance && CoreLoopUi::instance->isReturning(); }, 30.0));
    game.world().system<Input>().pushKey(Key::N, true);
    game.run(0.1);
    game.world().system<Input>().pushKey(Key::N, false);
    ASSERT_TRUE(game.runUntil([&] { return game.events("level_start").size() >= 2; }, 10.0));
    EXPECT_EQ(game.key(keys::currentLevel), before + 1);
    EXPECT_EQ(game.count("level_start", "\"level\":" + std::to_string(before + 2)), 0);
}

// Each showing of the ranking climbs the stored rank by the climb it shows, even when the
// player leaves the screen before the climb has played out.
TEST(Ranking, TheClimbIsStoredWhenItIsDecided) {
    BotGame game(4);
    std::vector<int> ranks;
    for (int won = 0; won < 3; ++won) {
        ASSERT_TRUE(game.playUntilWon());
        ASSERT_TRUE(game.runUntil([&] { return CoreLoopUi::instance->isReturning(); }, 30.0));
        ranks.push_back(game.key("RankPlayerIndex"));
        ASSERT_TRUE(game.runUntil([&] { return CoreLoopUi::instance && !CoreLoopUi::instance->hasWon; }, 10.0));
    }
    for (size_t i = 1; i < ranks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(ranks[i - 1] - ranks[i], 97);
        EXPECT_LE(ranks[i - 1] - ranks[i], 102);
    }
}

}  // namespace
}  // namespace pb
