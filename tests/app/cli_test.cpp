// The executable as a player and a designer use it: options, headless runs, check-data.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/cli.h"

namespace {

namespace fs = std::filesystem;

struct Result {
    int status;
    std::string output;
};

// Runs the built program through the shell and collects its output until the pipe closes. The
// arguments are pasted in as they are, so callers do their own shell quoting.
Result run(const std::string& args) {
    // Standard error joins standard output in the one pipe, so tests can search messages from both
    // in a single string.
    std::string cmd = std::string(PB_BINARY_DIR) + "/pebbleshot " + args + " 2>&1";
    Result r{0, ""};
    FILE* p = popen(cmd.c_str(), "r");
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
    int st = pclose(p);
    // WEXITSTATUS means something only after a normal exit; another ending becomes -1, which no
    // real status from 0 to 255 can equal.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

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
    // In turn: a missing value, a value that is no number, a negative seed, zero levels, an
    // unknown flag, and a seed given to check-data.
    const std::vector<std::vector<std::string>> bad = {
        {"--seconds"}, {"--seconds", "soon"}, {"--seed", "-1"}, {"--levels", "0"}, {"--frobnicate"}, {"check-data", "--seed", "1"}};
    for (const auto& args : bad) EXPECT_FALSE(pb::app::parseOptions(args, error)) << args.back();
}

// Flags that would be silently ignored are refused, with the reason and exit status 2.
TEST(Cli, FlagsThatWouldDoNothingAreRefused) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"--headless --screenshot /tmp/x.png", "--screenshot needs the window; it cannot be used with --headless"},
        {"--headless --at 2", "--at needs --screenshot FILE"},
        {"--headless --data-dir ''", "--data-dir needs a folder, not an empty name"},
    };
    for (const auto& [args, message] : cases) {
        Result r = run(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.output.find("pebbleshot: " + message), std::string::npos) << r.output;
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
    // run() returns only after the program has ended, so this test forks to get a process id that
    // it can kill.
    pid_t pid = fork();
    if (pid == 0) {
        std::string bin = std::string(PB_BINARY_DIR) + "/pebbleshot";
        std::string assets = a.dir.string(), data = (a.dir / "data").string(), t = trace.string();
        execl(bin.c_str(), bin.c_str(), "--headless", "--seconds", "100000000", "--assets", assets.c_str(), "--data-dir",
              data.c_str(), "--trace", t.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails; _exit ends the child without running the exit handlers it
        // inherited from the test process.
        _exit(127);
    }
    // Wait until the second scene has loaded, then kill without any chance to flush.
    std::string text;
    // Polls at most 400 times 10 ms, about 4 seconds. The text checked below is read while the
    // program still runs, so nothing written on exit can be in it.
    for (int i = 0; i < 400 && text.find("\"scene\":\"Next\"") == std::string::npos; ++i) {
        usleep(10000);
        std::ifstream in(trace);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    kill(pid, SIGKILL);
    // Reaps the child before the asset folder it was writing to is deleted.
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
    EXPECT_NE(r.output.find("box.json: /root/components/0/size: BoxCollider: size must be finite and not negative, found [1, -2, 1]"),
              std::string::npos)
        << r.output;
    // The text before and after the number pins the total to one error, although the scene uses
    // the prefab twice.
    EXPECT_NE(r.output.find(" checked, 1 error\n"), std::string::npos) << r.output;
}

TEST(Cli, HeadlessRunExitsNonZeroWhenASceneItLoadsIsBroken) {
    Assets good(R"({"objects": []})");
    Result ok = run("--headless --seconds 1 --assets " + good.dir.string() + " --data-dir " + (good.dir / "data").string());
    EXPECT_EQ(ok.status, 0) << ok.output;

    // The mistake is in Next, so the run starts well and meets it after Start's 0.5 seconds,
    // inside the 2 seconds allowed.
    Assets broken(R"({"objects": [{"components": [{"type": "DemoSpinner", "degreesPerSecond": "fast"}]}]})");
    Result r = run("--headless --seconds 2 --assets " + broken.dir.string() + " --data-dir " + (broken.dir / "data").string());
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
