// Replays: the taps of a trace fed back at the same frames give the same trace, and the
// bot's chances and the level flags are read as the help says.
#include "app/replay.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "app/cli.h"
#include "app/session.h"
#include "support/pebbleshot_run.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

int run(const std::string& args) {
    std::string cmd = std::string(PB_BINARY_DIR) + "/pebbleshot " + args + " >/dev/null 2>&1";
    int st = std::system(cmd.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST(Replay, TapsFedBackGiveTheSameTrace) {
    const fs::path dir = fs::temp_directory_path() / ("pb-replay-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Taps on the demo's props and on empty sky, by mouse and by finger.
    std::ofstream(dir / "taps.jsonl") << R"({"t":0.5,"event":"tap","x":540,"y":700,"frame":30,"finger":-1}
{"t":1.0,"event":"tap","x":300,"y":900,"frame":60,"finger":0}
{"t":1.5,"event":"tap","x":800,"y":640,"frame":90,"finger":-1}
)";
    const std::string common = " --headless --seconds 3 --scene Demo --seed 7 --data-dir ";
    ASSERT_EQ(run("--replay " + (dir / "taps.jsonl").string() + common + (dir / "d1").string() + " --trace " +
                  (dir / "first.jsonl").string()),
              0);
    ASSERT_EQ(run("--replay " + (dir / "first.jsonl").string() + common + (dir / "d2").string() + " --trace " +
                  (dir / "second.jsonl").string()),
              0);
    const std::string first = slurp(dir / "first.jsonl"), second = slurp(dir / "second.jsonl");
    // Each tap took effect at the frame it was given for.
    pb::app::TapReplay taps;
    std::string error;
    ASSERT_TRUE(taps.load((dir / "first.jsonl").string(), error)) << error;
    ASSERT_EQ(taps.taps().size(), 3u) << first;
    EXPECT_EQ(taps.taps()[0].frame, 30u);
    EXPECT_EQ(taps.taps()[1].frame, 60u);
    EXPECT_EQ(taps.taps()[1].finger, 0);
    EXPECT_NEAR(taps.taps()[2].canvas.x, 800, 1.0);
    EXPECT_NEAR(taps.taps()[2].canvas.y, 640, 1.0);
    // Apart from where the data folder is, the two runs tell the same story byte for byte.
    EXPECT_EQ(first, second);
    fs::remove_all(dir);
}

// A replay asked for more levels than its taps play ends once the taps are spent and nothing
// moves on, with a line saying so and the bot's stuck status, instead of waiting for ever in
// a level nobody taps.
TEST(Replay, TapsThatRunOutShortOfTheLevelsEndTheRun) {
    const fs::path dir = fs::temp_directory_path() / ("pb-replay-short-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string played = (dir / "played.jsonl").string();
    const pb::test::ProgramRun bot = pb::test::runPebbleshot("--headless --autoplay --levels 1 --bot miss=0 --data-dir " +
                                                             (dir / "d0").string() + " --trace " + played);
    ASSERT_EQ(bot.status, 0) << bot.output;
    // The same run cut after the first two of its taps, as a run killed early leaves it.
    {
        std::ifstream in(played);
        std::ofstream cut(dir / "cut.jsonl");
        int taps = 0;
        for (std::string line; std::getline(in, line) && taps < 2;) {
            cut << line << "\n";
            if (line.find("\"event\":\"tap\"") != std::string::npos) ++taps;
        }
        ASSERT_EQ(taps, 2);
    }
    struct Case {
        const char* what;
        std::string trace;
        int levels;
        const char* played;
    };
    const Case cases[] = {
        {"a one-level trace asked for two", played, 2, "with 1 of 2 levels played"},
        {"a cut trace asked for one", (dir / "cut.jsonl").string(), 1, "with 0 of 1 level played"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string data = (dir / ("d" + std::to_string(c.levels))).string();
        const pb::test::ProgramRun r =
            pb::test::runPebbleshot("--headless --replay " + c.trace + " --levels " + std::to_string(c.levels) +
                                        " --data-dir " + data + " --trace " + (dir / "again.jsonl").string(),
                                    "timeout -s KILL 120 ");
        EXPECT_EQ(r.status, pb::app::kExitStuck) << r.output;
        EXPECT_NE(r.output.find("replay: the taps of " + c.trace + " ran out " + c.played), std::string::npos)
            << r.output;
        EXPECT_NE(slurp(dir / "again.jsonl").find("\"cause\":\"replay_taps_ran_out\""), std::string::npos);
    }
    fs::remove_all(dir);
}

TEST(Replay, BrokenTracesAreRefusedWithTheLine) {
    const fs::path dir = fs::temp_directory_path() / ("pb-replay-bad-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"event":"tap","x":1,"y":2})", ":1: expected a tap with numbers x, y, frame"},
        {"{\"event\":\"scene_load\"}\n{\"event\":\"tap\",\"x\":\"a\",\"y\":2,\"frame\":3}", ":2: expected a tap"},
        {R"(not json but "tap")", ":1: expected a JSON object"},
        {"{\"event\":\"tap\",\"x\":1,\"y\":2,\"frame\":9}\n{\"event\":\"tap\",\"x\":1,\"y\":2,\"frame\":3}",
         "not in frame order"},
    };
    for (const auto& [text, expected] : cases) {
        std::ofstream(dir / "t.jsonl") << text;
        pb::app::TapReplay r;
        std::string error;
        EXPECT_FALSE(r.load((dir / "t.jsonl").string(), error)) << text;
        EXPECT_NE(error.find(expected), std::string::npos) << error;
    }
    pb::app::TapReplay missing;
    std::string error;
    EXPECT_FALSE(missing.load((dir / "none.jsonl").string(), error));
    fs::remove_all(dir);
}

TEST(Replay, BotChancesAndLevelFlags) {
    std::string error;
    auto o =
        pb::app::parseOptions({"--autoplay", "--bot", "bonus=1,miss=0.25", "--level", "4", "--levels", "2"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_DOUBLE_EQ(o->bot.bonus, 1.0);
    EXPECT_DOUBLE_EQ(o->bot.video, 0.5);  // the default stays
    EXPECT_DOUBLE_EQ(o->bot.miss, 0.25);
    EXPECT_EQ(*o->level, 4);
    EXPECT_EQ(*o->levels, 2);
    const std::vector<std::vector<std::string>> bad = {{"--bot", "bonus=2"},
                                                       {"--bot", "luck=0.5"},
                                                       {"--bot", "miss=0.1,miss=0.2"},
                                                       {"--bot", "video"},
                                                       {"--bot", ""},
                                                       {"--level", "0"},
                                                       {"--replay", ""},
                                                       {"--autoplay", "--replay", "t.jsonl"}};
    for (const auto& args : bad) EXPECT_FALSE(pb::app::parseOptions(args, error)) << args.back();
}

}  // namespace
