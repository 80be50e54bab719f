// The trace's story of what the player sees, from the shipped game with the bot: the panels
// and cards as they show and hide, and the enemies as they come at the player.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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

// The coins of a won level as the trace tells them: `level_won` counts what the level had
// when it was won (a finale that pays as it ends adds its coins just after), and `payout`
// says what the win card paid, `paid` being what reached the stored total.
TEST(TraceCoins, ThePayoutSaysWhatTheLevelPaidIntoTheStoredTotal) {
    struct Case {
        int level;
        double video;
        int card;  // the win card's coins
    };
    const Case cases[] = {{1, 0.0, 50}, {1, 1.0, 50}, {7, 0.0, 50}, {2, 1.0, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE("Level" + std::to_string(c.level) + (c.video > 0 ? " with the video" : ""));
        test::GameSession game(
            "coins",
            [](const std::filesystem::path& data) {
                std::ofstream(data / "ads.json") << R"({"loadSeconds": 0.5, "rewardRate": 1, "displayFailRate": 0})";
            },
            [&](app::Options& o) {
                o.autoplay = true;
                o.level = c.level;
                o.seed = 5;
                o.bot.miss = 0.0;
                o.bot.bonus = 0.0;
                o.bot.video = c.video;
            });
        ASSERT_TRUE(game.runUntil([&] { return !game.events("payout").empty(); }, 300.0));
        // The flying coins land before the return to the loading scene.
        ASSERT_TRUE(game.runUntil([&] { return game.events("scene_load").size() >= 3; }, 20.0));
        const auto won = nlohmann::json::parse(game.events("level_won").at(0));
        EXPECT_FALSE(won.contains("coins")) << won.dump();
        EXPECT_TRUE(won.contains("coins_so_far")) << won.dump();
        const auto payout = nlohmann::json::parse(game.events("payout").at(0));
        EXPECT_EQ(payout["coins"], c.card) << payout.dump();
        EXPECT_EQ(payout["video"], c.video > 0) << payout.dump();
        EXPECT_EQ(payout["paid"], c.card * (c.video > 0 ? 5 : 1)) << payout.dump();
        EXPECT_EQ(game.key("COINS"), payout["paid"].get<int>());
    }
}

}  // namespace
}  // namespace pb
