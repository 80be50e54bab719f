// The path's end as the player meets it in the shipped levels with finales: the bot walks
// and shoots, and the checks read the trace and the live fever.
#include <string>

#include <gtest/gtest.h>

#include "sling/fever_mode.h"
#include "sling/sling_controller.h"
#include "support/game_session.h"
#include "traversal/character_movement.h"
#include "traversal/zone.h"

namespace pb {
namespace {

class BotLevel : public test::GameSession {
public:
    BotLevel(int level, uint64_t seed)
        : GameSession("path-end", {}, [level, seed](app::Options& o) {
              o.autoplay = true;
              o.level = level;
              o.seed = seed;
              o.bot.miss = 0.1;
              o.bot.bonus = 0.0;
          }) {}
};

// A fever started on the last walk (its meter filled, which hides the meter's object, then
// its button pressed) ends at the path's end: no free explosive shot, no fever sky and no
// electric sling in the finale.
TEST(PathEnd, AFeverRunningWhenThePathEndsEndsThere) {
    for (int level : {2, 3, 7}) {
        SCOPED_TRACE("Level" + std::to_string(level));
        BotLevel game(level, 6);
        ASSERT_TRUE(game.runUntil(
            [&] {
                const CharacterMovement* c = CharacterMovement::instance.get();
                return c && c->isAfterFirstTap && !c->hasWon && game.world().findObjectsOfType<Zone>().empty();
            },
            240.0))
            << "the zones were never cleared";
        FeverMode* fever = FeverMode::instance.get();
        ASSERT_TRUE(fever);
        fever->increaseTheFeverMeter(fever->headShotsToActivate);
        game.run(0.1);
        ASSERT_FALSE(fever->gameObject().activeSelf()) << "a full meter leaves the screen";
        if (!fever->inFeverMode) fever->onClickingFeverButton();
        ASSERT_TRUE(game.runUntil([&] { return !game.events("finale").empty(); }, 60.0));
        game.run(0.2);
        EXPECT_FALSE(fever->inFeverMode);
        EXPECT_EQ(fever->counterTxt->gameObject().activeSelf(), false);
        if (SlingController* sling = SlingController::instance.get()) {
            EXPECT_TRUE(!sling->electricFx || !sling->electricFx->activeSelf());
        }
        int ends = 0;
        for (const std::string& l : game.events("fever")) ends += l.find(R"("reason":"path_end")") != std::string::npos;
        EXPECT_EQ(ends, 1);
        // No fever shot from the finale on.
        bool afterFinale = false;
        for (const std::string& l : game.trace()) {
            afterFinale = afterFinale || l.find(R"("event":"finale")") != std::string::npos;
            if (afterFinale && l.find(R"("event":"shot")") != std::string::npos) {
                EXPECT_EQ(l.find(R"("fever":true)"), std::string::npos) << l;
            }
        }
        game.run(8.0);
        EXPECT_FALSE(fever->inFeverMode);
    }
}

}  // namespace
}  // namespace pb
