// The payoff of a won level as the player sees it, on the shipped interface with the bot at
// the controls: the in-play win text, then the ranking's climb, then the win card with its
// stars and reward offer, each once, in that order, with nothing stale left behind it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "feedback/gameplay_feedback.h"
#include "feedback/result_ui.h"
#include "flow/core_loop_ui.h"
#include "support/game_session.h"

namespace pb::test {
namespace {

TEST(WinCards, EachCardOnceInOneOrderWithNothingStaleBehindIt) {
    // Level 1 ends on its path, level 2 on the chicken road, level 3 on the glass smash.
    GameSession g("win-cards", {}, [](app::Options& o) {
        o.autoplay = true;
        o.levels = 3;
    });
    struct Level {
        std::string order;  // first showing of each card: T(ext), R(anking), C(ard)
        int shows[3] = {0, 0, 0};
    };
    std::vector<Level> levels;
    bool was[3] = {false, false, false};
    bool winning = false;
    ASSERT_TRUE(g.runUntil(
        [&] {
            CoreLoopUi* loop = CoreLoopUi::instance.get();
            GameplayUiFeedback* feedback = GameplayUiFeedback::instance.get();
            if (!loop || !feedback) return g.session().finished();
            if (!loop->hasWon) {
                winning = was[0] = was[1] = was[2] = false;
                return g.session().finished();
            }
            if (!winning) levels.push_back({});
            winning = true;
            const GameObject* text = feedback->winTxt.get();
            const GameObject* ranking = loop->leaderBoard ? &loop->leaderBoard->gameObject() : nullptr;
            const GameObject* card = loop->winCard.get();
            const bool now[3] = {
                text && text->activeInHierarchy(),
                ranking && ranking->activeInHierarchy(),
                card && card->activeInHierarchy() && card->transform().localScale().x > 0.01f,
            };
            Level& l = levels.back();
            for (int i = 0; i < 3; ++i) {
                if (now[i] && !was[i]) {
                    ++l.shows[i];
                    l.order += "TRC"[i];
                }
                was[i] = now[i];
            }
            EXPECT_LE(int(now[0]) + int(now[1]) + int(now[2]), 1) << "two payoff cards at once: " << l.order;
            if (now[2]) {
                EXPECT_FALSE(loop->navButtonsContainer->activeInHierarchy()) << "NEXT shows before the reward choice";
            }
            return g.session().finished();
        },
        300.0));
    ASSERT_EQ(levels.size(), 3u);
    for (const Level& l : levels) {
        EXPECT_EQ(l.order.substr(0, 3), "TRC");
        for (int n : l.shows) EXPECT_EQ(n, 1) << l.order;
    }
    // The trace tells the same story: the ranking, then its closing, then no second showing.
    int rankings = 0;
    for (const std::string& line : g.events("panel"))
        if (line.find("\"name\":\"ranking\",\"shown\":true") != std::string::npos) ++rankings;
    EXPECT_EQ(rankings, 3);
}

}  // namespace
}  // namespace pb::test
