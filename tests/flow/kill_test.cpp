// The game killed during a return (a second process, killed outright, nothing flushed on
// the way out) and started again on the same data: the stored counters hold either the
// whole advance of the won level or none of it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "flow/core_loop_ui.h"
#include "flow_game.h"

namespace pb {
namespace {

using test::FlowGame;

struct KillPoint {
    const char* name;
    bool video;          // the player watched the video (else declined)
    bool choose;         // the player chose at all before the kill
    double afterChoice;  // seconds of play between the choice and the kill
};

// Runs in the child: plays level 1 to the choice and dies at the kill point.
// The assets are the parent's: a killed child cleans nothing up.
[[noreturn]] void playAndDie(const std::filesystem::path& assets, const std::filesystem::path& data,
                             const KillPoint& k) {
    FlowGame game(assets.string(), data);
    game.keepData();
    if (!game.runUntil([&] { return !game.events("level_start").empty(); }, 3.0)) _exit(3);
    CoreLoopUi* loop = CoreLoopUi::instance.get();
    loop->IncreaseCoinAmount(50);
    loop->onWinningGame(0.0f, "test");
    game.run(0.7);
    if (k.choose) {
        if (k.video) {
            loop->On_WatchRewardedVideo();
            loop->WatchRewardedVideoCallback(true);
        } else {
            loop->On_NoThanks();
        }
    }
    if (k.afterChoice > 0) game.run(k.afterChoice);
    ::raise(SIGKILL);
    _exit(4);
}

TEST(KilledDuringReturn, RestartHoldsOneWholeAdvanceOrNone) {
    const std::vector<KillPoint> points = {
        {"on the reward choice", false, false, 0.0},         {"in the frame of the decline", false, true, 0.0},
        {"half a second into the return", false, true, 0.5}, {"while the loading scene comes back", false, true, 1.02},
        {"half a second after the video", true, true, 0.5},
    };
    for (const KillPoint& k : points) {
        SCOPED_TRACE(k.name);
        const auto data = test::freshDataDir("kill");
        const auto assets = test::flowAssets(3);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) playAndDie(assets, data, k);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the game ended otherwise: " << status;

        FlowGame again(assets.string(), data);
        const bool advanced = k.choose;
        EXPECT_EQ(again.key("CURRENTLEVEL"), advanced ? 2 : 1);
        EXPECT_EQ(again.key("NEXTLEVEL"), advanced ? 3 : 2);
        EXPECT_EQ(again.key("SCENEX"), advanced ? 2 : 1);
        EXPECT_EQ(again.key("COLOR"), advanced ? 1 : 0);
        EXPECT_EQ(again.key("LEVEL_PASSED_TO_REACH_LOCATION"), advanced ? 1 : 0);
        // The multiplied part of a watched video is paid with the advance.
        if (k.video) {
            EXPECT_GE(again.key("COINS"), 200);
        }
        ASSERT_TRUE(again.runUntil([&] { return !again.events("level_start").empty(); }, 3.0));
        EXPECT_TRUE(again.inScene(advanced ? "Level02" : "Level01"));
        std::filesystem::remove_all(assets);
    }
}

}  // namespace
}  // namespace pb
