// The executable as a player and a designer use it: options, headless runs, check-data.
#include "app/cli.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/pebbleshot_run.h"

namespace {

namespace fs = std::filesystem;

using Result = pb::test::ProgramRun;

Result run(const std::string& args, const std::string& prefix = "") { return pb::test::runPebbleshot(args, prefix); }

// A throwaway asset folder with two scenes: Start holds a DemoDirector with 0.5 seconds and Next
// as its next scene, and the test supplies the text of Next. The destructor deletes the folder
// with everything the test added to it.
struct Assets {
    fs::path dir;
    explicit Assets(const std::string& brokenScene) {
        static int n = 0;
        // The process id keeps test processes that run side by side apart, and the counter
        // separates two folders made within one process.
        dir = fs::temp_directory_path() / ("pb-cli-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
        fs::create_directories(dir / "scenes");
        fs::create_directories(dir / "prefabs");
        // Each stream is a temporary that closes at the end of its statement, so the files are
        // complete before a program reads them.
        std::ofstream(dir / "game.json") << R"({"scenes": ["Start", "Next"]})";
        std::ofstream(dir / "scenes/Start.json")
            << R"({"objects": [{"components": [{"type": "DemoDirector", "seconds": 0.5, "nextScene": "Next"}]}]})";
        std::ofstream(dir / "scenes/Next.json") << brokenScene;
    }
    ~Assets() { fs::remove_all(dir); }
};

TEST(Cli, ParsesOptionsAndRejectsBadOnes) {
    std::string error;
    auto o = pb::app::parseOptions({"--headless", "--seconds", "2.5", "--seed", "42", "--scene", "Demo", "--trace",
                                    "t.jsonl", "--data-dir", "/tmp/x"},
                                   error);
    ASSERT_TRUE(o) << error;
    EXPECT_TRUE(o->headless);
    EXPECT_DOUBLE_EQ(*o->seconds, 2.5);
    EXPECT_EQ(o->seed, 42u);
    EXPECT_EQ(o->scene, "Demo");
    EXPECT_EQ(o->dataDir, "/tmp/x");
    // The bot's look at a panel, and a screenshot of the moment a trace line comes.
    auto shot = pb::app::parseOptions({"--autoplay", "--bot", "look=2.5,miss=0", "--screenshot", "a.png", "--after",
                                       "\"name\":\"win\"", "--at", "0.5"},
                                      error);
    ASSERT_TRUE(shot) << error;
    EXPECT_DOUBLE_EQ(shot->bot.look, 2.5);
    EXPECT_DOUBLE_EQ(shot->bot.miss, 0.0);
    EXPECT_EQ(shot->screenshotAfter, "\"name\":\"win\"");
    EXPECT_DOUBLE_EQ(shot->screenshotAt, 0.5);
    const std::vector<std::vector<std::string>> bad = {
        {"--seconds"},         {"--seconds", "soon"}, {"--seed", "-1"},          {"--levels", "0"},
        {"--frobnicate"},      {"check-data", "--seed", "1"},
        // Decimal numbers only: no hexadecimal, exponent, sign, blank, infinity or lone dot.
        {"--seconds", "0x10"}, {"--seconds", "1e3"},  {"--seconds", " 5"},       {"--seconds", "inf"},
        {"--seconds", "."},    {"--seconds", "1.2.3"}, {"--at", "-1"},           {"--levels", "0x2"},
        {"--level", "+3"},     {"--seed", "0x10"},    {"--bot", "miss=0x1"},     {"--trace", ""},
        {"--screenshot", ""}};
    for (const auto& args : bad) EXPECT_FALSE(pb::app::parseOptions(args, error)) << args.back();
}

// Flags that would be silently ignored are refused, with the reason and exit status 2.
TEST(Cli, FlagsThatWouldDoNothingAreRefused) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"--headless --screenshot /tmp/x.png", "--screenshot needs the window; it cannot be used with --headless"},
        {"--headless --at 2", "--at needs --screenshot FILE"},
        {"--headless --after level_won", "--after needs --screenshot FILE"},
        {"--screenshot /tmp/x.png --after ''", "--after needs the text of a trace line to wait for, not an empty one"},
        {"--headless --autoplay --bot look=11", "--bot takes skill=sharp|average|careless and bonus=P,video=P,miss=P,body=P"},
        {"--headless --autoplay --bot miss=0,look=1,look=2", "--bot takes skill="},
        {"--headless --data-dir ''", "--data-dir needs a folder, not an empty name"},
        {"--headless --assets ''", "--assets needs a folder, not an empty name"},
        {"--headless --scene ''", "--scene needs a scene name, not an empty one"},
        {"--headless --seconds 1 --bot miss=0", "--bot sets the bot's chances; it needs --autoplay"},
        {"--headless --levels 1",
         "--levels counts levels played, and headless nobody plays without --autoplay or --replay"},
        {"--headless --seed 1 --seed 2", "--seed is given twice"},
        {"--headless --autoplay --autoplay", "--autoplay is given twice"},
        {"--headless --trace ''", "--trace needs a file name, not an empty one"},
        {"--headless --seconds 0x10", "--seconds needs a number of seconds, not \"0x10\""},
    };
    for (const auto& [args, message] : cases) {
        Result r = run(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.output.find("pebbleshot: " + message), std::string::npos) << r.output;
    }
}

// Files named on the command line get the checks design data has: a pipe or a device is
// refused at once (never waited on or read without end), and so is a trace that is none.
TEST(Cli, ReplayAndTraceFilesThatAreNoneAreRefusedAtOnce) {
    Assets a(R"({"objects": []})");
    ASSERT_EQ(::mkfifo((a.dir / "pipe").c_str(), 0600), 0);
    std::ofstream(a.dir / "garbage.jsonl") << "\x7f"
                                              "ELF and other bytes\n\x01\x02\n";
    std::ofstream(a.dir / "empty.jsonl") << "";
    const std::string common =
        " --headless --seconds 1 --assets " + a.dir.string() + " --data-dir " + (a.dir / "data").string();
    struct Case {
        std::string args;
        int status;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"--replay " + (a.dir / "pipe").string(), 2,
         "--replay: cannot read the trace " + (a.dir / "pipe").string() + ": expected a regular file, found a pipe"},
        {"--replay /dev/zero", 2, "--replay: cannot read the trace /dev/zero: expected a regular file, found a device"},
        {"--replay " + (a.dir / "garbage.jsonl").string(), 2, "garbage.jsonl:1: expected a JSON object"},
        {"--replay " + (a.dir / "empty.jsonl").string(), 2, "found no trace line"},
        {"--trace " + (a.dir / "pipe").string(), 0,
         "cannot write trace file " + (a.dir / "pipe").string() + ": expected a regular file, found a pipe"},
    };
    for (const Case& c : cases) {
        // The watchdog turns a hang into a failure (status 137) instead of a stuck suite.
        Result r = run(c.args + common, "timeout -s KILL 20 ");
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
    }
}

// A trace is written only to a new file, an empty one or an earlier trace: pointed at
// anything else (a design file, a save) it is refused with the reason and the file is kept.
TEST(Cli, ATraceWritesOverNothingButATrace) {
    Assets a(R"({"objects": []})");
    const std::string design = R"({"scenes": ["Start", "Next"]})";
    struct Case {
        const char* what;
        std::string before;  // the file's text, or "(none)"
        bool written;
    };
    const Case cases[] = {
        {"a new file", "(none)", true},
        {"an empty file", "", true},
        {"an earlier trace", "{\"t\":0.0000,\"event\":\"scene_load\",\"scene\":\"Start\",\"index\":0}\n", true},
        {"the game's own data", design, false},
        {"a line of JSON that is no trace line", "{\"event\": \"tap\"}\n", false},
        {"a file of other bytes", "\x7f" "ELF\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = a.dir / "out.jsonl";
        fs::remove(file);
        if (c.before != "(none)") std::ofstream(file) << c.before;
        Result r = run("--headless --seconds 1 --assets " + a.dir.string() + " --data-dir " +
                       (a.dir / "data").string() + " --trace " + file.string());
        EXPECT_EQ(r.status, 0) << r.output;
        std::ifstream in(file);
        std::stringstream now;
        now << in.rdbuf();
        if (c.written) {
            EXPECT_NE(now.str().find("\"event\":\"quit\""), std::string::npos) << now.str();
            EXPECT_EQ(r.output.find("cannot write trace file"), std::string::npos) << r.output;
        } else {
            EXPECT_EQ(now.str(), c.before);
            EXPECT_NE(r.output.find("cannot write trace file " + file.string() +
                                    ": it holds something other than a trace"),
                      std::string::npos)
                << r.output;
        }
    }
}

// The ad SDK key is never quoted, wherever in the data it lands: in a JSON path, as a name, as
// a scene of the build list, as a value quoted back; by check-data and by the game.
TEST(Cli, TheAdSdkKeyIsNeverQuoted) {
    std::string key = "pbTestKey_";
    while (key.size() < 86) key += char('a' + key.size() % 26);
    const std::string scenes = R"("Start", "Next")";
    struct Case {
        const char* what;
        std::string game, next;  // game.json and scenes/Next.json
        const char* shown;       // what the message says in the key's place
    };
    const auto game = [&](const std::string& extraScene, const std::string& units, const std::string& top) {
        return "{\"scenes\": [" + scenes + extraScene + "], " + top +
               R"("services": {"adSdkKey": ")" + key + R"(", "adUnits": {)" + units + "}}}";
    };
    const std::string plain = game("", "", "");
    const std::string director = R"({"objects": [{"id": "d", "components": [{"type": "DemoDirector", )";
    const Case cases[] = {
        {"a key given twice, named by the key", game("", "\"" + key + "\": \"1\", \"" + key + "\": \"2\"", ""),
         R"({"objects": []})", "/services/adUnits/<ad sdk key>: expected each key once"},
        {"a build-list scene named by the key", game(", \"" + key + "\"", "", ""), R"({"objects": []})",
         "one of the build's keys (not shown)"},
        {"a build-list scene holding the key", game(", \"Level" + key + "\"", "", ""), R"({"objects": []})",
         "one of the build's keys (not shown)"},
        {"a setting named by the key", game("", "", "\"" + key + "\": 1, "), R"({"objects": []})",
         "not shown as it may be a key"},
        {"a component type", plain, R"({"objects": [{"components": [{"type": ")" + key + R"("}]}]})",
         "unknown component type \"<ad sdk key>\""},
        {"a number's value", plain, director + R"("seconds": ")" + key + R"("}]}]})", "found a string (\"<ad sdk key>"},
        {"a scene field's value", plain, director + R"("nextScene": ")" + key + R"("}]}]})",
         "found a string (\"<ad sdk key>"},
        {"an id given twice", plain, R"({"objects": [{"id": ")" + key + R"("}, {"id": ")" + key + R"("}]})",
         "found \"<ad sdk key>\" a second time"},
        {"a reference", plain,
         R"({"objects": [{"components": [{"type": "DemoTapper", "counter": "#)" + key + R"("}]}]})",
         "found \"#<ad sdk key>\", which names no object"},
        {"a prefab name", plain, R"({"objects": [{"prefab": ")" + key + R"("}]})", "prefab \"<ad sdk key>\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Assets a(c.next);
        std::ofstream(a.dir / "game.json") << c.game;
        const std::string common = " --assets " + a.dir.string();
        for (const std::string& args : {"check-data" + common, "--headless --seconds 1 --scene Next --data-dir " +
                                                                     (a.dir / "data").string() + common}) {
            Result r = run(args, "timeout -s KILL 60 ");
            const bool checking = args.rfind("check-data", 0) == 0;
            if (checking) {
                EXPECT_EQ(r.status, 1) << r.output;
            }
            // Not the key, nor the part of it a cut quote would show.
            EXPECT_EQ(r.output.find(key.substr(0, 16)), std::string::npos) << args << "\n" << r.output;
            if (checking) {
                EXPECT_NE(r.output.find(c.shown), std::string::npos) << r.output;
            }
        }
    }
}

// The shipped game with its pictures folder replaced by a file: one error that names the
// folder, not one at every picture a widget names.
TEST(Cli, APicturesFolderThatIsNoneIsOneError) {
    const fs::path dir = fs::temp_directory_path() / ("pb-cli-pictures-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::copy(PB_SOURCE_DIR "/assets", dir, fs::copy_options::recursive);
    fs::remove_all(dir / "pictures");
    std::ofstream(dir / "pictures") << "not a folder";
    Result r = run("check-data --assets " + dir.string());
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find((dir / "pictures").string() + ": expected a folder of PNG pictures, found a file"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find(" files checked, 1 error\n"), std::string::npos) << r.output;
    fs::remove_all(dir);
}

// "-" sends the trace to standard output, where a named file must be a regular one: the web
// page reads its trace from the console this way.
TEST(Cli, TraceDashGoesToStandardOutput) {
    Assets a(R"({"objects": []})");
    Result r =
        run("--headless --seconds 1 --trace - --assets " + a.dir.string() + " --data-dir " + (a.dir / "data").string());
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("\"event\":\"scene_load\""), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\"event\":\"quit\""), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(a.dir / "-"));
    EXPECT_FALSE(fs::exists("-"));
}

// The sound list is checked like every design file: each broken form is an error naming it.
TEST(Cli, CheckDataChecksTheSoundList) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"clips": {"shot": {"wave": "sine"})", "sounds.json: 1:"},
        {R"([1, 2])", "sounds.json: expected an object with \"clips\""},
        {R"({"clips": {"shot": 5}})", "sounds.json: /clips/shot: expected an object of clip settings"},
        {R"({"clips": {"shot": {"wave": "kazoo"}}})", "sounds.json: /clips/shot/wave"},
        {R"({"clips": {"shot": {"frequency": "high"}}})", "sounds.json: /clips/shot/frequency"},
        {R"({"clips": {"shot": {"volume": 4}}})", "sounds.json: /clips/shot/volume"},
        {R"({"clips": {"shot": {"pitch": 1}}})", "sounds.json: /clips/shot/pitch: unknown field"},
        {R"({"clips": {}, "extra": 1})", "sounds.json: /extra: unknown field"},
    };
    for (const auto& [text, expected] : cases) {
        Assets a(R"({"objects": []})");
        std::ofstream(a.dir / "sounds.json") << text;
        Result r = run("check-data --assets " + a.dir.string());
        EXPECT_EQ(r.status, 1) << text << "\n" << r.output;
        EXPECT_NE(r.output.find(expected), std::string::npos) << text << "\n" << r.output;
    }
    Assets piped(R"({"objects": []})");
    ASSERT_EQ(::mkfifo((piped.dir / "sounds.json").c_str(), 0600), 0);
    Result r = run("check-data --assets " + piped.dir.string());
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("sounds.json: expected a regular file, found a pipe"), std::string::npos) << r.output;
    Assets linked(R"({"objects": []})");
    std::ofstream(linked.dir / "elsewhere.json") << R"({"clips": {}})";
    fs::create_directories(linked.dir / "assets");
    fs::rename(linked.dir / "game.json", linked.dir / "assets/game.json");
    fs::rename(linked.dir / "scenes", linked.dir / "assets/scenes");
    fs::rename(linked.dir / "prefabs", linked.dir / "assets/prefabs");
    fs::create_symlink(linked.dir / "elsewhere.json", linked.dir / "assets/sounds.json");
    r = run("check-data --assets " + (linked.dir / "assets").string());
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("sounds.json: expected a file inside"), std::string::npos) << r.output;
}

// No remote configuration file is the usual case and says nothing; a broken one is worth a
// warning, once.
TEST(Cli, TheRemoteConfigurationSpeaksOnlyWhenItIsThereAndWrong) {
    struct Case {
        const char* text;  // nullptr: no file
        const char* said;  // nullptr: nothing about it
    };
    const Case cases[] = {
        {nullptr, nullptr},
        {R"({"adTimer": "40"})", nullptr},
        {R"({"adTimer": )", "remote-config.json is not a JSON object of names to values; the game's defaults apply"},
        {R"({"adTimer": "40", "adTimer": "90"})",
         "remote-config.json: /adTimer: expected each key once in an object, found this one a second time"},
    };
    for (const Case& c : cases) {
        Assets a(R"({"objects": []})");
        fs::create_directories(a.dir / "data");
        if (c.text) std::ofstream(a.dir / "data/remote-config.json") << c.text;
        Result r = run("--headless --seconds 8 --scene Loading --assets " + std::string(PB_SOURCE_DIR) +
                       "/assets --data-dir " + (a.dir / "data").string());
        EXPECT_EQ(r.status, 0) << r.output;
        if (c.said) {
            EXPECT_NE(r.output.find(c.said), std::string::npos) << r.output;
            EXPECT_EQ(r.output.find(c.said), r.output.rfind(c.said)) << r.output;
        } else {
            EXPECT_EQ(r.output.find("remote-config"), std::string::npos) << (c.text ? c.text : "no file") << "\n"
                                                                         << r.output;
        }
    }
}

// A run killed at any moment leaves a trace of whole lines: every line reads as JSON.
TEST(Cli, AKilledRunsTraceEndsInAWholeLine) {
    for (int kill_ms : {150, 400, 700, 1100}) {
        Assets a(R"({"objects": []})");
        const fs::path trace = a.dir / "trace.jsonl";
        pid_t pid = fork();
        if (pid == 0) {
            std::string bin = std::string(PB_BINARY_DIR) + "/pebbleshot";
            std::string assets = std::string(PB_SOURCE_DIR) + "/assets", data = (a.dir / "data").string(),
                        t = trace.string();
            execl(bin.c_str(), bin.c_str(), "--headless", "--autoplay", "--seconds", "100000", "--assets",
                  assets.c_str(), "--data-dir", data.c_str(), "--trace", t.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // The kill comes that long after the run has begun its trace (its first scene load),
        // so a slow start (a sanitizer build, a busy machine) still cuts the run mid-story.
        for (int waited = 0; waited < 60000; waited += 5) {
            std::error_code ec;
            if (fs::exists(trace, ec) && fs::file_size(trace, ec) > 0) break;
            usleep(5000);
        }
        usleep(useconds_t(kill_ms) * 1000);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        std::ifstream in(trace);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        ASSERT_FALSE(text.empty()) << kill_ms;
        EXPECT_EQ(text.back(), '\n') << kill_ms << " ms: " << text.substr(text.size() > 200 ? text.size() - 200 : 0);
        std::istringstream lines(text);
        int n = 0;
        for (std::string line; std::getline(lines, line); ++n)
            EXPECT_TRUE(nlohmann::json::accept(line)) << kill_ms << " ms, line " << n + 1 << ": " << line;
    }
}

// A trace that cannot be written says so once; the run itself goes on.
TEST(Cli, UnwritableTraceIsReportedOnce) {
    Assets a(R"({"objects": []})");
    // On Linux /dev/full opens normally and fails each write for lack of space, so the error
    // appears while the run is under way. Two seconds leave time for the change of scene at 0.5.
    Result r = run("--headless --seconds 2 --assets " + a.dir.string() + " --data-dir " + (a.dir / "data").string() +
                   " --trace /dev/full");
    EXPECT_EQ(r.status, 0) << r.output;
    size_t first = r.output.find("cannot write trace file /dev/full");
    ASSERT_NE(first, std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("cannot write trace file", first + 1), std::string::npos) << r.output;
}

// A killed run keeps its trace up to the last scene load: those lines are flushed at once.
TEST(Cli, TraceKeepsSceneLoadsOfAKilledRun) {
    Assets a(R"({"objects": []})");
    const fs::path trace = a.dir / "trace.jsonl";
    pid_t pid = fork();
    if (pid == 0) {
        std::string bin = std::string(PB_BINARY_DIR) + "/pebbleshot";
        std::string assets = a.dir.string(), data = (a.dir / "data").string(), t = trace.string();
        execl(bin.c_str(), bin.c_str(), "--headless", "--seconds", "100000000", "--assets", assets.c_str(),
              "--data-dir", data.c_str(), "--trace", t.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Wait until the second scene has loaded, then kill without any chance to flush.
    std::string text;
    for (int i = 0; i < 400 && text.find("\"scene\":\"Next\"") == std::string::npos; ++i) {
        usleep(10000);
        std::ifstream in(trace);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_NE(text.find("\"event\":\"scene_load\",\"scene\":\"Start\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"scene\":\"Next\""), std::string::npos) << text;
}

// A broken collider in a prefab that a scene uses twice is one error, at the field.
TEST(Cli, CheckDataReportsABrokenPrefabFieldOnce) {
    Assets a(R"({"objects": [{"prefab": "box"}, {"prefab": "box"}]})");
    std::ofstream(a.dir / "prefabs/box.json")
        << R"({"root": {"components": [{"type": "BoxCollider", "size": [1, -2, 1]}]}})";
    Result r = run("check-data --assets " + a.dir.string());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(
        r.output.find(
            "box.json: /root/components/0/size: BoxCollider: size must be finite and not negative, found [1, -2, 1]"),
        std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find(" checked, 1 error\n"), std::string::npos) << r.output;
}

TEST(Cli, HeadlessRunExitsNonZeroWhenASceneItLoadsIsBroken) {
    Assets good(R"({"objects": []})");
    Result ok =
        run("--headless --seconds 1 --assets " + good.dir.string() + " --data-dir " + (good.dir / "data").string());
    EXPECT_EQ(ok.status, 0) << ok.output;

    Assets broken(R"({"objects": [{"components": [{"type": "DemoSpinner", "degreesPerSecond": "fast"}]}]})");
    Result r =
        run("--headless --seconds 2 --assets " + broken.dir.string() + " --data-dir " + (broken.dir / "data").string());
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("Next.json: /objects/0/components/0/degreesPerSecond: expected [x, y, z], found a string"),
              std::string::npos)
        << r.output;
}

TEST(Cli, CheckDataReportsEveryErrorAndFailsOnAny) {
    // Two unrelated mistakes in different objects show that checking goes on after the first one.
    Assets broken(R"({"objects": [{"components": [{"type": "Spinnr"}]}, {"nmae": 1}]})");
    Result r = run("check-data --assets " + broken.dir.string());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("unknown component type \"Spinnr\""), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("unknown field \"nmae\""), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("2 errors"), std::string::npos) << r.output;

    Result shipped = run("check-data");
    EXPECT_EQ(shipped.status, 0) << shipped.output;
    Result list = run("check-data --list");
    EXPECT_EQ(list.status, 0);
    EXPECT_NE(list.output.find("DemoDirector"), std::string::npos);
}

}  // namespace
