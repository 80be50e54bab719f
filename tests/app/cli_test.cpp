// The executable as a player and a designer use it: options, headless runs, check-data.
#include <gtest/gtest.h>

#include <sys/wait.h>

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

Result run(const std::string& args) {
    std::string cmd = std::string(PB_BINARY_DIR) + "/pebbleshot " + args + " 2>&1";
    Result r{0, ""};
    FILE* p = popen(cmd.c_str(), "r");
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

struct Assets {
    fs::path dir;
    explicit Assets(const std::string& brokenScene) {
        static int n = 0;
        dir = fs::temp_directory_path() / ("pb-cli-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
        fs::create_directories(dir / "scenes");
        fs::create_directories(dir / "prefabs");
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
    const std::vector<std::vector<std::string>> bad = {
        {"--seconds"}, {"--seconds", "soon"}, {"--seed", "-1"}, {"--levels", "0"}, {"--frobnicate"}, {"check-data", "--seed", "1"}};
    for (const auto& args : bad) EXPECT_FALSE(pb::app::parseOptions(args, error)) << args.back();
}

TEST(Cli, HeadlessRunExitsNonZeroWhenASceneItLoadsIsBroken) {
    Assets good(R"({"objects": []})");
    Result ok = run("--headless --seconds 1 --assets " + good.dir.string() + " --data-dir " + (good.dir / "data").string());
    EXPECT_EQ(ok.status, 0) << ok.output;

    Assets broken(R"({"objects": [{"components": [{"type": "DemoSpinner", "degreesPerSecond": "fast"}]}]})");
    Result r = run("--headless --seconds 2 --assets " + broken.dir.string() + " --data-dir " + (broken.dir / "data").string());
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("Next.json: /objects/0/components/0/degreesPerSecond: expected [x, y, z], found a string"),
              std::string::npos)
        << r.output;
}

TEST(Cli, CheckDataReportsEveryErrorAndFailsOnAny) {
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
