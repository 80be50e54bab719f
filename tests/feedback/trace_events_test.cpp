// The trace's story of what the player sees, from the shipped game with the bot: the panels
// and cards as they show and hide, and the enemies as they come at the player.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/input.h"
#include "sling/sling_controller.h"
#include "support/game_session.h"

namespace pb {
namespace {

class Played : public test::GameSession {
public:
    Played(std::optional<int> level, double miss, uint64_t seed = 3)
        : GameSession("trace", {}, [level, miss, seed](app::Options& o) {
              o.autoplay = true;
              o.level = level;
              o.seed = seed;
              o.bot.miss = miss;
              o.bot.bonus = 0.0;
          }) {}
    // The index of the first line from `from` on with all of `needles`, or -1.
    int find(const std::vector<std::string>& needles, int from = 0) const {
        for (size_t i = size_t(from); i < trace().size(); ++i) {
            bool all = true;
            for (const std::string& n : needles) all = all && trace()[i].find(n) != std::string::npos;
            if (all) return int(i);
        }
        return -1;
    }
    int panel(const std::string& name, bool shown, int from = 0) const {
        return find({R"("event":"panel")", "\"name\":\"" + name + "\"", shown ? R"("shown":true)" : R"("shown":false)"},
                    from);
    }
};

TEST(TracePanels, EachPanelShowsAndHidesInTheOrderThePlayerSeesIt) {
    Played game(std::nullopt, 0.1);
    // The first five levels: the fifth offers the bonus level.
    ASSERT_TRUE(game.runUntil([&] { return game.events("level_won").size() >= 5; }, 600.0));
    const int win = game.panel("win", true);
    ASSERT_GE(win, 0);
    const int ranking = game.panel("ranking", true, win);
    EXPECT_GT(ranking, win) << "the ranking comes over the win panel";
    EXPECT_GT(game.panel("ranking", false, ranking), ranking);
    EXPECT_GT(game.panel("win", false, win), win) << "the win panel goes with the return";
    EXPECT_EQ(game.panel("death", true), -1);
    // The offer comes as the fifth level is loaded.
    const int fourth = game.find({R"("event":"level_won")", R"("level":4,)"});
    const int fifth = game.find({R"("event":"level_won")", R"("level":5,)"});
    ASSERT_GE(fourth, 0);
    const int offer = game.panel("bonus_offer", true);
    EXPECT_GT(offer, fourth) << "offered on the fifth level only";
    EXPECT_LT(offer, fifth);
    EXPECT_GT(game.panel("bonus_offer", false, offer), offer) << "declined";

    // The settings: Escape opens and closes them.
    for (bool open : {true, false}) {
        game.world().system<Input>().pushKey(Key::Escape, true);
        game.run(1.0 / 60.0);
        game.world().system<Input>().pushKey(Key::Escape, false);
        game.run(1.0 / 60.0);
        EXPECT_GE(game.panel("settings", open), 0) << (open ? "opened" : "closed");
    }
}

TEST(TraceEnemies, TheAttackersOfLevel07ComeAtThePlayer) {
    Played game(7, 0.2);
    // Once an attacker is on its way the sling is held, as when the dog comes: it arrives.
    ASSERT_TRUE(game.runUntil([&] { return !game.events("enemy").empty(); }, 200.0));
    ASSERT_TRUE(SlingController::instance);
    SlingController::instance->pauseTheInput();
    ASSERT_TRUE(game.runUntil([&] { return !game.events("level_lost").empty(); }, 60.0));
    const int walk = game.find({R"("event":"enemy")", R"("kind":"hunter")", R"("action":"walk")"});
    const int fly = game.find({R"("event":"enemy")", R"("target":"Raider")", R"("action":"fly")"});
    const int attack = game.find({R"("event":"enemy")", R"("action":"attack")"});
    const int loss = game.find({R"("event":"loss_signal")"});
    EXPECT_TRUE(walk >= 0 || fly >= 0) << "nobody came at the player";
    ASSERT_GE(attack, 0);
    EXPECT_LT(attack, loss) << "the attack raises the loss";
    EXPECT_LT(std::max(walk, fly), attack);
}

}  // namespace
}  // namespace pb
