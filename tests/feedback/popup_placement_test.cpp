// The headshot and long-shot pop-ups come up while the player is still aiming: the bot plays
// the ten shipped levels, tapping where the targets are, and no tap lands inside a pop-up
// that is on screen at that moment.
#include <nlohmann/json.hpp>

#include "feedback/gameplay_feedback.h"
#include "platform/ui.h"
#include "platform/ui_system.h"
#include "support/game_session.h"

namespace pb::test {
namespace {

TEST(PopupPlacement, NoShotIsTappedThroughAHeadshotOrLongShotPopup) {
    GameSession g("popups", {}, [](app::Options& o) {
        o.autoplay = true;
        o.levels = 10;
    });
    World& w = g.world();
    size_t tapsSeen = 0;
    int tapsUnderPopups = 0, popupsSeen = 0;
    std::vector<const GameObject*> counted;
    ASSERT_TRUE(g.runUntil(
        [&] {
            GameplayUiFeedback* feedback = GameplayUiFeedback::instance.get();
            // The pop-ups on screen now: live copies of the two templates, beside them.
            std::vector<std::pair<std::string, Rect>> popups;
            if (feedback) {
                std::vector<const GameObject*> templates{feedback->sharpShooterTxt.get()};
                if (!feedback->complimentTexts.empty()) templates.push_back(feedback->complimentTexts[0].get());
                for (const GameObject* t : templates) {
                    if (!t || !t->transform().parent()) continue;
                    for (const GameObject* c : t->transform().parent()->transform().children()) {
                        Rect r;
                        if (c == t || c->name() != t->name() || !c->activeInHierarchy()) continue;
                        if (!w.system<UiSystem>().canvasRect(*c, r) || r.width <= 0) continue;
                        popups.push_back({c->name(), r});
                        if (std::find(counted.begin(), counted.end(), c) == counted.end()) {
                            counted.push_back(c);
                            ++popupsSeen;
                        }
                    }
                }
            }
            const auto taps = g.events("tap");
            for (; tapsSeen < taps.size(); ++tapsSeen) {
                if (popups.empty()) continue;
                const auto tap = nlohmann::json::parse(taps[tapsSeen]);
                const Vec2 p{tap.value("x", 0.0f), tap.value("y", 0.0f)};
                ++tapsUnderPopups;
                for (const auto& [name, r] : popups)
                    EXPECT_FALSE(r.contains(p)) << "a shot at (" << p.x << ", " << p.y << ") through " << name;
            }
            return g.session().finished();
        },
        1200.0));
    // The run really aimed while pop-ups were up.
    EXPECT_GT(popupsSeen, 20);
    EXPECT_GT(tapsUnderPopups, 20);
}

}  // namespace
}  // namespace pb::test
