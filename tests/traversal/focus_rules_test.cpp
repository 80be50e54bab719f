// The sling's focus rule on the shipped levels and their prefabs: the rule reads the object
// two levels above a target marker, so every marker must sit where that object is its own
// target's (a bird's with its own attack, a hunter's with its `Thehunter`).
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "enemies/bird.h"
#include "enemies/bird_behaviour.h"
#include "enemies/hunter.h"
#include "game/markers.h"
#include "platform/scene.h"
#include "props/triggered_props.h"
#include "support/game_session.h"
#include "traversal/character_movement.h"

namespace pb {
namespace {

const std::vector<std::string> kLevels = {"Level01", "Level02", "Level03", "Level04", "Level05",   "Level06",
                                          "Level07", "Level08", "Level09", "Level10", "BonusLevel"};

GameObject* grandparent(const GameObject& o) {
    GameObject* p = o.transform().parent();
    return p ? p->transform().parent() : nullptr;
}

// Every target marker of every shipped level, hatched birds' included.
TEST(FocusRule, EveryMarkerOfTheShippedLevelsReadsItsOwnTarget) {
    test::GameSession game("focus");
    ASSERT_TRUE(game.runUntil([&] { return !game.events("level_start").empty(); }, 3.0));
    for (const std::string& level : kLevels) {
        SCOPED_TRACE(level);
        game.world().scenes().load(std::string_view(level));
        game.run(0.1);
        int markers = 0;
        std::vector<EnemyToLookAt*> all;
        for (GameObject* root : game.world().roots())
            for (EnemyToLookAt* m : root->getComponentsInChildren<EnemyToLookAt>(true)) all.push_back(m);
        for (EnemyToLookAt* m : all) {
            const GameObject& marker = m->gameObject();
            SCOPED_TRACE(marker.transform().parent() ? marker.transform().parent()->name() + "/" + marker.name()
                                                     : marker.name());
            ++markers;
            GameObject* g = grandparent(marker);
            EXPECT_TRUE(g) << "the rule never looks at a marker without a grandparent";
            if (!g) continue;
            if (const TheBird* bird = marker.getComponentInParent<TheBird>(true)) {
                const BirdAttacking* own = bird->gameObject().getComponent<BirdAttacking>();
                EXPECT_EQ(g->getComponentInChildren<BirdAttacking>(true), own) << "reads another bird's attack";
                EXPECT_EQ(bird->enemyToLookAt.get(), m) << "the bird does not write this marker";
            } else if (const Thehunter* hunter = marker.getComponentInParent<Thehunter>(true)) {
                EXPECT_EQ(g->getComponent<Thehunter>(), hunter) << "the hunter clause cannot fire";
                EXPECT_EQ(hunter->enemyToLookAt.get(), m) << "the hunter does not write this marker";
            } else {
                // An egg or a button: no attack under it to read, and no hunter.
                EXPECT_TRUE(marker.getComponentInParent<EggHitDetection>(true) ||
                            marker.getComponentInParent<ButtonTrigger>(true));
                EXPECT_EQ(g->getComponentInChildren<BirdAttacking>(true), nullptr);
                EXPECT_EQ(g->getComponent<Thehunter>(), nullptr);
            }
        }
        EXPECT_GT(markers, 0);
    }
}

// The bot plays a level; each kind of target the level holds takes the focus at its stop:
// hunters, every button and the birds that come at the player.
TEST(FocusRule, EachKindOfTargetTakesTheFocusInPlay) {
    struct Case {
        int level;
        std::vector<std::string> kinds;  // each must take the focus at least once
        int buttons;                     // focus lines on buttons, one per button
        std::vector<std::string> names;  // targets that must take the focus
    };
    const Case cases[] = {
        {4, {"hunter"}, 0, {}},
        {6, {"bird", "button"}, 2, {}},
        {7, {"bird", "hunter", "button", "egg"}, 1, {"Raider", "Trapper", "Stalker"}},
        {8, {"hunter"}, 0, {"Rolf", "Kurt"}},
        {10, {"bird", "hunter"}, 0, {"Raider", "Walt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("Level" + std::to_string(c.level));
        test::GameSession game("focus-play", {}, [&](app::Options& o) {
            o.autoplay = true;
            o.level = c.level;
            // A run where no stray stone pushes a button before its stop (a pushed button
            // needs no focus): the count of button focuses then shows the rule.
            o.seed = 2;
            o.bot.miss = 0.2;
            o.bot.bonus = 0.0;
        });
        ASSERT_TRUE(game.runUntil([&] { return !game.events("level_won").empty(); }, 400.0)) << "never won";
        std::set<std::string> kinds, names;
        int buttons = 0;
        for (const std::string& l : game.events("focus")) {
            auto field = [&](const std::string& key) {
                const size_t at = l.find("\"" + key + "\":\"") + key.size() + 4;
                return l.substr(at, l.find('"', at) - at);
            };
            kinds.insert(field("kind"));
            names.insert(field("target"));
            buttons += field("kind") == "button";
        }
        for (const std::string& k : c.kinds) EXPECT_TRUE(kinds.count(k)) << k << " never took the focus";
        for (const std::string& n : c.names) EXPECT_TRUE(names.count(n)) << n << " never took the focus";
        EXPECT_EQ(buttons, c.buttons);
    }
}

}  // namespace
}  // namespace pb
