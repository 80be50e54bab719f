// The settings pause against the slow-motion queue in a shipped level: while the panel is
// open the game stays stopped, whatever slow motions were queued before it opened.
#include <string>

#include <gtest/gtest.h>

#include "feedback/settings.h"
#include "platform/input.h"
#include "platform/scene.h"
#include "props/slow_motion.h"
#include "support/game_session.h"

namespace pb {
namespace {

TEST(SettingsPause, HoldsAgainstQueuedSlowMotions) {
    for (int queued : {1, 2, 3}) {
        SCOPED_TRACE(queued);
        test::GameSession game("pause");
        ASSERT_TRUE(game.runUntil([&] { return !game.events("level_start").empty(); }, 3.0));
        game.world().scenes().load(std::string_view("Level04"));
        game.run(0.5);
        ASSERT_TRUE(SlowMotionController::that) << "Level04 has explosives and its slow motion";
        SettingsManager* settings = game.world().findObjectOfType<SettingsManager>();
        ASSERT_TRUE(settings && settings->settingsPanel);
        // Barrels going off one after another queue their slow motions.
        for (int i = 0; i < queued; ++i) SlowMotionController::AddSlowMotion(0.4f, 0.3f);
        game.run(0.1);
        auto escape = [&] {
            game.world().system<Input>().pushKey(Key::Escape, true);
            game.run(1.0 / 60.0);
            game.world().system<Input>().pushKey(Key::Escape, false);
            game.run(1.0 / 60.0);
        };
        escape();
        ASSERT_TRUE(settings->settingsPanel->activeSelf());
        for (int i = 0; i < 4; ++i) {
            game.run(0.5);  // real time: every queued span would have run out by now
            EXPECT_EQ(game.world().time().timeScale, 0.0f) << "after " << (i + 1) * 0.5 << " s";
        }
        escape();
        EXPECT_FALSE(settings->settingsPanel->activeSelf());
        game.run(0.4 * queued + 0.5);
        EXPECT_EQ(game.world().time().timeScale, 1.0f);
    }
}

}  // namespace
}  // namespace pb
