// The whole game as the bot plays it, headless from a fresh install: the shipped levels in
// order with their stored progress and analytics, a lost level retried and won, the bonus
// level, repeatable runs and replays, and a long soak.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include "app/session.h"
#include "enemies/bird.h"
#include "flow/core_loop_ui.h"
#include "flow/level_loader.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/world.h"
#include "support/edited_assets.h"
#include "support/world_fixture.h"
#include "traversal/character_movement.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

fs::path freshDir(const std::string& tag) { return pb::test::freshTempPath("game-" + tag); }

// One bot run in this process; every trace line is kept.
struct BotRun {
    fs::path data = freshDir("data");
    pb::app::Options options;
    std::unique_ptr<pb::app::Session> session;
    std::vector<json> lines;

    explicit BotRun(int levels, const std::string& chances = "bonus=0,video=0.5,miss=0.1", uint64_t seed = 1) {
        std::string error;
        auto o = pb::app::parseOptions({"--headless", "--autoplay", "--levels", std::to_string(levels), "--bot",
                                        chances, "--seed", std::to_string(seed), "--data-dir", data.string()},
                                       error);
        EXPECT_TRUE(o) << error;
        options = *o;
        options.assetsDir = std::string(PB_SOURCE_DIR) + "/assets";
        pb::LevelLoader::PlayBonusLevel = false;
        session = std::make_unique<pb::app::Session>(options, nullptr);
        session->world().trace().addListener(
            [this](std::string_view, const std::string& line) { lines.push_back(json::parse(line, nullptr, false)); });
    }
    ~BotRun() {
        session.reset();
        fs::remove_all(data);
    }
    pb::World& world() { return session->world(); }
    // Plays until the run's level count is done, or `maxGameSeconds` pass; `eachFrame` looks
    // at the world after every frame.
    bool play(double maxGameSeconds = 3600, const std::function<void()>& eachFrame = {}) {
        if (!session->start()) return false;
        while (!session->finished() && world().time().time < maxGameSeconds) {
            session->beforeFrame();
            world().frame(1.0 / 60.0);
            if (eachFrame) eachFrame();
        }
        world().settings().flush();
        if (!session->finished())
            ADD_FAILURE() << "stopped at " << world().time().time << " s of game time after "
                          << session->levelsStarted() << " level starts";
        return session->finished();
    }
    std::vector<json> events(const std::string& name) const {
        std::vector<json> out;
        for (const json& l : lines)
            if (l.is_object() && l.value("event", "") == name) out.push_back(l);
        return out;
    }
    int64_t key(const char* k) { return world().settings().getInt(k); }
    int totalLevels() {
        const auto& list = world().scenes().buildList();
        return int(
            std::count_if(list.begin(), list.end(), [](const std::string& n) { return n.rfind("Level", 0) == 0; }));
    }
};

// The levels (by the stored counter) during which the bonus offer was on the screen.
std::set<int64_t> offeredOn(BotRun& run, std::set<int64_t>& into) {
    if (pb::CoreLoopUi* loop = pb::CoreLoopUi::instance.get())
        if (loop->bonusLevelPanel && loop->bonusLevelPanel->activeInHierarchy()) into.insert(run.key("CURRENTLEVEL"));
    return into;
}

TEST(BotGame, WinsTheLevelsInOrderWithTheirProgressAndAnalytics) {
    BotRun run(10);
    std::set<int64_t> offers;
    ASSERT_TRUE(run.play(3600, [&] { offeredOn(run, offers); })) << "the bot did not finish ten levels";
    const auto played = run.events("bot_level");
    ASSERT_EQ(played.size(), 10u);
    const int total = run.totalLevels();
    for (size_t i = 0; i < played.size(); ++i) {
        EXPECT_TRUE(played[i].value("won", false)) << played[i].dump();
        EXPECT_EQ(played[i].value("level", 0), int(i) + 1);
        // Level scene i + 1 of the build list, looping after the last.
        EXPECT_EQ(run.events("level_start")[i].value("index", 0), int(i % size_t(total)) + 1);
    }
    // The stored progress of ten won levels.
    EXPECT_EQ(run.key("CURRENTLEVEL"), 11);
    EXPECT_EQ(run.key("NEXTLEVEL"), 12);
    EXPECT_EQ(run.key("SCENEX"), 10 % total + 1);
    EXPECT_EQ(run.key("WORLD"), 3);
    EXPECT_EQ(run.key("LOCATION"), 2);
    EXPECT_EQ(run.key("LEVEL_PASSED_TO_REACH_LOCATION"), 0);
    EXPECT_GT(run.key("COINS"), 0);
    // Each level's start and complete events reach both services, in that order.
    for (int level = 1; level <= 10; ++level) {
        const std::string name = "Level" + std::to_string(level);
        int started = -1, completed = -1, i = 0;
        for (const json& l : run.lines) {
            ++i;
            if (!l.is_object() || l.value("event", "") != "analytics") continue;
            const json f = l.value("fields", json::array());
            if (f.size() >= 2 && f[0] == "start" && f[1] == name && started < 0) started = i;
            if (f.size() >= 2 && f[0] == "complete" && f[1] == name && completed < 0) completed = i;
        }
        EXPECT_GT(started, 0) << name;
        EXPECT_GT(completed, started) << name;
    }
    // The bonus offer comes on levels 5 and 10 only (declined here).
    EXPECT_EQ(offers, (std::set<int64_t>{5, 10}));
}

TEST(BotGame, TheBonusLevelIsOfferedOnEveryFifthLevelAndPlayedWhenTaken) {
    BotRun run(7, "bonus=1,video=0,miss=0");
    ASSERT_TRUE(run.play());
    const auto starts = run.events("level_start");
    ASSERT_EQ(starts.size(), 8u);  // seven levels played, and level 5 left for the offer
    // Level 5 is loaded with the offer over it; taking the offer plays the bonus level (still
    // level 5 by the counter), whose win advances the counter: level 6 follows.
    EXPECT_EQ(starts[4].value("level", 0), 5);
    EXPECT_NE(starts[4].value("scene", ""), "BonusLevel");
    EXPECT_EQ(starts[5].value("level", 0), 5);
    EXPECT_EQ(starts[5].value("scene", ""), "BonusLevel");
    EXPECT_EQ(starts[6].value("level", 0), 6);
    const auto played = run.events("bot_level");
    ASSERT_EQ(played.size(), 7u);  // the level left for the offer has no result of its own
    EXPECT_EQ(played[4].value("scene", ""), "BonusLevel");
    for (const json& l : played) EXPECT_TRUE(l.value("won", false)) << l.dump();
    EXPECT_EQ(run.key("CURRENTLEVEL"), 8);
    EXPECT_FALSE(pb::LevelLoader::PlayBonusLevel);
}

TEST(BotGame, ALostLevelEndsOnTheDeathScreenIsRetriedAndWon) {
    // Missing everything while birds fly at the player loses the level.
    BotRun run(2, "bonus=0,video=0,miss=1");
    // The shipped assets whose level 3 starts at its first zone of attacking birds.
    pb::test::EditedAssets assets("attack-assets");
    assets.editScene("Level03", pb::test::keepOnlyAttackingZones);
    run.options.assetsDir = assets.path();
    run.options.level = 3;
    run.session = std::make_unique<pb::app::Session>(run.options, nullptr);
    run.session->world().trace().addListener(
        [&run](std::string_view, const std::string& line) { run.lines.push_back(json::parse(line, nullptr, false)); });
    ASSERT_TRUE(run.play());
    const auto played = run.events("bot_level");
    ASSERT_EQ(played.size(), 2u);
    EXPECT_FALSE(played[0].value("won", true));
    EXPECT_TRUE(played[1].value("won", false));
    EXPECT_EQ(run.events("level_lost").size(), 1u);
    // The loss left the counter alone and the retry played the same scene.
    EXPECT_EQ(run.events("level_start")[1].value("level", 0), 1);
    EXPECT_EQ(run.events("level_start")[1].value("index", 0), 3);
    EXPECT_EQ(run.key("CURRENTLEVEL"), 2);
}

// The skill profiles play as their kinds of players: on the same level with the same seed a
// careless player waits longer after the first stop before its first stone, misses more and
// hits more bodies than a sharp one; a knob written beside a profile overrides it.
TEST(BotGame, SkillProfilesPlayAsTheirKindsOfPlayers) {
    struct Played {
        double firstShotDelay = -1;  // game seconds from the first stop to the first stone
        int shots = 0, hits = 0, bodyHits = 0;
    };
    auto play = [](const std::string& knobs) {
        BotRun run(1, knobs + ",bonus=0,video=0", 4);
        run.options.level = 1;
        run.session = std::make_unique<pb::app::Session>(run.options, nullptr);
        run.session->world().trace().addListener([&run](std::string_view, const std::string& line) {
            run.lines.push_back(json::parse(line, nullptr, false));
        });
        double stoppedAt = -1;
        EXPECT_TRUE(run.play(600, [&] {
            const pb::CharacterMovement* who = pb::CharacterMovement::instance.get();
            if (stoppedAt < 0 && who && who->isStoppedAtPoint() && !run.events("shot").empty())
                stoppedAt = run.world().time().time;
        }));
        Played p;
        const auto shots = run.events("shot");
        // The first tap's stone leaves before the walk; the first one after the stop counts.
        for (const json& shot : shots)
            if (stoppedAt >= 0 && shot.value("t", 0.0) > stoppedAt) {
                p.firstShotDelay = shot.value("t", 0.0) - stoppedAt;
                break;
            }
        p.shots = int(shots.size());
        for (const json& h : run.events("hit")) {
            if (h.value("kind", "") != "bird") continue;
            ++p.hits;
            p.bodyHits += h.value("part", "") == "body";
        }
        return p;
    };
    const Played sharp = play("skill=sharp"), careless = play("skill=careless"),
                 quick = play("skill=careless,reaction=0");
    EXPECT_GE(sharp.firstShotDelay, 0.3);
    EXPECT_GE(careless.firstShotDelay, 1.4);
    EXPECT_LT(quick.firstShotDelay, 1.0) << "reaction=0 overrides the careless profile's";
    EXPECT_GT(careless.shots, sharp.shots + 3);
    ASSERT_GT(sharp.hits, 0);
    ASSERT_GT(careless.hits, 0);
    EXPECT_GT(double(careless.bodyHits) / careless.hits, double(sharp.bodyHits) / sharp.hits);

    std::string error;
    const auto o = pb::app::parseOptions({"--autoplay", "--bot", "miss=0.5,skill=average"}, error);
    ASSERT_TRUE(o) << error;
    const pb::app::BotChances average = pb::app::withSkill({}, pb::app::BotSkill::Average);
    EXPECT_DOUBLE_EQ(o->bot.miss, 0.5) << "a knob overrides the profile in any order";
    EXPECT_DOUBLE_EQ(o->bot.body, average.body);
    EXPECT_DOUBLE_EQ(o->bot.reaction, average.reaction);
    EXPECT_DOUBLE_EQ(o->bot.pace, average.pace);
    for (const char* bad : {"skill=expert", "skill=sharp,skill=average", "reaction=11", "pace=-1", "body=1.5"})
        EXPECT_FALSE(pb::app::parseOptions({"--autoplay", "--bot", bad}, error)) << bad;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The first line where two traces part, for a readable failure.
std::string firstDifference(const std::string& a, const std::string& b) {
    std::istringstream x(a), y(b);
    std::string l, m;
    for (int n = 1;; ++n) {
        const bool more1 = bool(std::getline(x, l)), more2 = bool(std::getline(y, m));
        if (!more1 && !more2) return "no difference";
        if (l != m || more1 != more2) return "line " + std::to_string(n) + ":\n  " + l + "\n  " + m;
    }
}

int runGame(const std::string& args) {
    const std::string cmd = std::string(PB_BINARY_DIR) + "/pebbleshot " + args + " >/dev/null 2>&1";
    const int st = std::system(cmd.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST(BotGame, SameSeedSameTraceAndTheReplayOfARunTellsTheSameStory) {
    const fs::path dir = freshDir("replay");
    fs::create_directories(dir);
    auto trace = [&](const char* name) { return (dir / name).string(); };
    const std::string common = " --headless --levels 2 --seed 5";
    // The bot's chances go with the bot: a replay has none.
    const std::string bot = "--autoplay --bot bonus=0,video=1,miss=0.3";
    ASSERT_EQ(runGame(bot + common + " --data-dir " + trace("d1") + " --trace " + trace("a.jsonl")), 0);
    ASSERT_EQ(runGame(bot + common + " --data-dir " + trace("d2") + " --trace " + trace("b.jsonl")), 0);
    ASSERT_EQ(runGame("--replay " + trace("a.jsonl") + common + " --data-dir " + trace("d3") + " --trace " +
                      trace("c.jsonl")),
              0);
    const std::string a = slurp(dir / "a.jsonl"), b = slurp(dir / "b.jsonl"), c = slurp(dir / "c.jsonl");
    ASSERT_NE(a.find("\"event\":\"payout\""), std::string::npos);
    EXPECT_TRUE(a == b) << firstDifference(a, b);
    // The replay has no bot: it tells the same story without the bot's own report lines.
    std::string withoutBot;
    std::istringstream in(a);
    for (std::string line; std::getline(in, line);)
        if (line.find("\"event\":\"bot_level\"") == std::string::npos) withoutBot += line + "\n";
    EXPECT_TRUE(c == withoutBot) << firstDifference(withoutBot, c);
    fs::remove_all(dir);
}

// A run that cannot go on ends: a bot whose every stone flies into the sky makes no hit and
// clears no zone, and after 5 minutes of play it says what still holds the level and the
// game exits with status 3, however many levels were asked for.
TEST(BotGame, ARunWithNoProgressForFiveMinutesSaysWhatIsLeftAndExitsWithStatusThree) {
    const fs::path dir = freshDir("stuck");
    fs::create_directories(dir);
    const std::string trace = (dir / "t.jsonl").string();
    ASSERT_EQ(runGame("--headless --autoplay --level 6 --levels 3 --seed 1 --bot bonus=0,video=0,miss=1 --data-dir " +
                      (dir / "d").string() + " --trace " + trace),
              3);
    std::vector<json> stuck;
    double lastHit = 0;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        json j = json::parse(line, nullptr, false);
        if (j.value("event", "") == "stuck") stuck.push_back(j);
        if (j.value("event", "") == "hit") lastHit = j.value("t", 0.0);
    }
    ASSERT_EQ(stuck.size(), 1u);
    EXPECT_EQ(stuck[0].value("level", 0), 1);
    EXPECT_GE(stuck[0].value("seconds", 0.0), 300.0);
    EXPECT_GE(stuck[0].value("t", 0.0) - lastHit, 300.0);
    // Level06 is held by its crows and its two buttons.
    const json left = stuck[0].value("left", json::array());
    EXPECT_EQ(std::count(left.begin(), left.end(), "Crow (bird)"), 5) << left.dump();
    EXPECT_EQ(std::count(left.begin(), left.end(), "Button (button)"), 2) << left.dump();
    fs::remove_all(dir);
}

// Stones that miss a low button fly off the screen and hit nothing; the bot then looks for
// another target, and a button still out is one: Level06's second button is hit in the end
// and the run goes on (these seeds stalled there for ever). Level06's attacking bird is taken
// out: a bot missing this often would lose to it, and the run is about the buttons.
TEST(BotGame, ABotMissingAButtonTriesItAgainAndPlaysOn) {
    pb::test::EditedAssets assets("button-assets");
    assets.editScene("Level06", [](json& d) {
        json& targets = (*pb::test::EditedAssets::find(d["objects"], "Zone2"))["children"][1]["children"];
        for (size_t i = 0; i < targets.size(); ++i)
            if (targets[i].value("prefab", "") == "bird_attacking") targets.erase(i--);
    });
    for (int seed : {1, 4, 11}) {
        const fs::path dir = freshDir("button");
        fs::create_directories(dir);
        const std::string trace = (dir / "t.jsonl").string();
        EXPECT_EQ(runGame("--headless --autoplay --level 6 --levels 3 --seed " + std::to_string(seed) +
                          " --bot miss=0.6,video=0.5,bonus=0 --assets " + assets.path() + " --data-dir " +
                          (dir / "d").string() + " --trace " + trace),
                  0)
            << "seed " << seed;
        int won = 0;
        std::ifstream in(trace);
        for (std::string line; std::getline(in, line);) {
            json j = json::parse(line, nullptr, false);
            if (j.value("event", "") == "bot_level" && j.value("won", false)) ++won;
        }
        EXPECT_EQ(won, 3) << "seed " << seed;
        fs::remove_all(dir);
    }
}

// Resident memory of a running process, in MB (0 once it is gone).
double residentMb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// Hundreds of levels in a row, as a practised player's long session (the later levels are
// made for an average player to lose now and then): the game's memory stays flat once every
// level scene has been met (the parsed scene data is kept for the next load) and no level sticks.
TEST(BotGame, SoakManyLevelsFlatMemoryNoStuckLevel) {
#if defined(__SANITIZE_ADDRESS__)
    int levels = 20;  // the sanitizers are many times slower; their leak checks cover the rest
#else
    int levels = 500;
#endif
    // PB_SOAK_LEVELS makes the soak longer or shorter by hand.
    if (const char* n = std::getenv("PB_SOAK_LEVELS"); n && std::atoi(n) > 10) levels = std::atoi(n);
    const fs::path dir = freshDir("soak");
    fs::create_directories(dir);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        const std::string bin = std::string(PB_BINARY_DIR) + "/pebbleshot", data = (dir / "data").string();
        // A stuck level ends the run at 5 minutes of game time a level, so the test ends too.
        const std::string n = std::to_string(levels), limit = std::to_string(levels * 300);
        dup2(out[1], 1);
        const int quiet = ::open("/dev/null", O_WRONLY);
        dup2(quiet, 2);
        close(out[0]);
        execl(bin.c_str(), bin.c_str(), "--headless", "--autoplay", "--levels", n.c_str(), "--seconds", limit.c_str(),
              "--bot", "skill=sharp,bonus=0,video=0.5", "--data-dir", data.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    // Each level the bot leaves is one line ("bot: level 12 (Level05): won with 23 shots in
    // 20.5 s of play"); the game's memory is read as each arrives.
    std::vector<double> rss;
    std::vector<std::string> scenes;
    double longest = 0;
    int won = 0, unretried = 0;
    std::string lostScene;  // the scene of a level just lost: the next one must be its retry, won
    std::string pending;
    char buf[4096];
    for (ssize_t got; (got = read(out[0], buf, sizeof buf)) > 0;) {
        pending.append(buf, size_t(got));
        for (size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1)) {
            const std::string line = pending.substr(0, nl);
            if (line.rfind("bot: level ", 0) != 0) continue;
            rss.push_back(residentMb(pid));
            const size_t open = line.find('('), close = line.find(')');
            const std::string scene = open < close ? line.substr(open + 1, close - open - 1) : "";
            const bool wonIt = line.find("): won with ") != std::string::npos;
            if (!lostScene.empty() && !(wonIt && scene == lostScene)) ++unretried;
            lostScene = wonIt ? "" : scene;
            won += wonIt;
            scenes.push_back(scene);
            const size_t in = line.rfind(" in ");
            if (in != std::string::npos) longest = std::max(longest, std::atof(line.c_str() + in + 4));
        }
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the game did not end cleanly";
    EXPECT_EQ(int(rss.size()), levels) << "levels reported";
    // The bot misses now and then, as a person does, and may lose a level (a stone that wakes
    // the dog): that level is retried at once and won.
    EXPECT_EQ(unretried, 0) << "a lost level was not won at its retry";
    // A sharp player wins each level in 95 % of tries or more (docs/balance.md).
    EXPECT_GE(won, levels * 95 / 100);
    EXPECT_LT(longest, 300.0) << "a level took more than 5 minutes of game time";
#if !defined(__SANITIZE_ADDRESS__)
    // Each level scene is set against itself as first met after the first round of every
    // scene (whose parsed data is then kept): what a level holds differs from level to level,
    // growth would not.
    const size_t kinds = std::set<std::string>(scenes.begin(), scenes.end()).size();
    size_t warm = 0;
    for (std::set<std::string> met; warm < scenes.size() && met.size() < kinds; ++warm) met.insert(scenes[warm]);
    ASSERT_GT(rss.size(), warm + 20);
    std::map<std::string, size_t> first;
    double growth = 0;
    size_t worst = 0, since = 0;
    for (size_t i = warm; i < rss.size(); ++i) {
        const auto [at, added] = first.emplace(scenes[i], i);
        if (!added && rss[i] - rss[at->second] > growth)
            growth = rss[i] - rss[at->second], worst = i, since = at->second;
    }
    EXPECT_LT(growth, 2.0) << "resident memory grew by " << growth << " MB between levels " << since + 1 << " and "
                           << worst + 1 << " (" << scenes[worst] << ")";
#endif
    fs::remove_all(dir);
}

}  // namespace

namespace {

// F5 in the window: a broken level file leaves the level running with the error; a sound one
// is played again from the loading scene with the stored progress as it was.
TEST(BotGame, ReloadingTheLevelFromDiskKeepsTheProgressAndRefusesABrokenFile) {
    const fs::path assets = freshDir("reload");
    fs::copy(fs::path(PB_SOURCE_DIR) / "assets", assets, fs::copy_options::recursive);
    BotRun run(5);
    run.options.assetsDir = assets.string();
    run.session = std::make_unique<pb::app::Session>(run.options, nullptr);
    ASSERT_TRUE(run.session->start());
    pb::World& w = run.world();
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            run.session->beforeFrame();
            w.frame(1.0 / 60.0);
        }
    };
    frames(300);
    ASSERT_EQ(w.scenes().activeSceneName(), "Level01");
    const std::string good = slurp(assets / "scenes/Level01.json");

    std::ofstream(assets / "scenes/Level01.json") << good.substr(0, good.size() / 2);
    std::vector<std::string> errors;
    EXPECT_FALSE(run.session->reloadLevel(errors));
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].find("Level01.json"), std::string::npos) << errors[0];
    frames(60);
    EXPECT_EQ(w.scenes().activeSceneName(), "Level01");

    std::ofstream(assets / "scenes/Level01.json") << good;
    errors.clear();
    const int64_t level = run.key("CURRENTLEVEL"), coins = run.key("COINS");
    EXPECT_TRUE(run.session->reloadLevel(errors)) << (errors.empty() ? "" : errors[0]);
    bool sawLoading = false;
    for (int i = 0; i < 600 && !(sawLoading && w.scenes().activeSceneName() == "Level01"); ++i) {
        frames(1);
        sawLoading = sawLoading || w.scenes().activeSceneName() == "Loading";
    }
    EXPECT_TRUE(sawLoading);
    EXPECT_EQ(w.scenes().activeSceneName(), "Level01");
    EXPECT_EQ(run.key("CURRENTLEVEL"), level);
    EXPECT_EQ(run.key("COINS"), coins);
    run.session.reset();
    fs::remove_all(assets);
}

}  // namespace
