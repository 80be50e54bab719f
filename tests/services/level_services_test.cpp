// The services in the real game: the analytics events of whole levels in the order the trace
// records them, and a game whose ad network never fills that still plays level after level.
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "flow/core_loop_ui.h"
#include "platform/service_settings.h"
#include "services/service_game.h"

namespace pb {
namespace {

using test::ServiceGame;

// The number of an analytics event by its service and leading fields.
int eventNumber(const std::string& service, const std::vector<std::string>& f) {
    // The head is matched as a prefix and the fields after it are ignored, so {"start", "Level1"}
    // and {"start", "Level12"} from A both give 1.
    struct Known {
        const char* service;
        std::vector<std::string> head;
        int number;
    };
    static const std::vector<Known> known = {
        {"A", {"start"}, 1},
        {"B", {"started", "Levels"}, 2},
        {"A", {"complete"}, 3},
        {"B", {"completed", "Levels"}, 4},
        {"A", {"fail"}, 5},
        {"B", {"failed", "Levels"}, 6},
        {"A", {"show", "banner"}, 7},
        {"B", {"Banner", "BottomScreen"}, 8},
        {"A", {"show", "app_open"}, 9},
        {"B", {"AppOpen", "Pause"}, 10},
        {"A", {"show", "interstitial"}, 11},
        {"B", {"interstitial", "AdBreak"}, 12},
        {"A", {"failed_show", "interstitial"}, 13},
        {"B", {"Rewarded", "Revive"}, 14},
        {"B", {"MREC", "Gameover"}, 15},
    };
    // The size test must come before std::equal, which would otherwise read past the end of an
    // event shorter than the head.
    for (const Known& k : known)
        if (service == k.service && f.size() >= k.head.size() && std::equal(k.head.begin(), k.head.end(), f.begin()))
            return k.number;
    // An event outside the table gives 0 and so still takes a place in the compared lists, where
    // it makes the comparison fail instead of going unnoticed.
    return 0;
}

// The list covers the whole run so far and is not drained between calls, so the tests compare
// growing lists or cut off the part they already know.
std::vector<int> eventNumbers(const ServiceGame& game) {
    std::vector<int> out;
    for (const std::string& line : game.events("analytics")) {
        auto j = nlohmann::json::parse(line);
        out.push_back(eventNumber(j["service"], j["fields"].get<std::vector<std::string>>()));
    }
    return out;
}

// A level scene (any of them) is in and announced.
bool levelRunning(ServiceGame& g) {
    // The tests call CoreLoopUi::instance directly once this holds, so the instance is checked
    // along with the scene and the level_start line.
    return !g.inScene("Loading") && CoreLoopUi::instance.get() && !g.events("level_start").empty();
}

TEST(LevelServices, AWonLevelSendsItsEventsInOrder) {
    ServiceGame game;
    ASSERT_TRUE(game.runUntil([&] { return levelRunning(game); }, 5));
    // The banner's events come first (7, 8, 7), then the level start to A and B (1, 2). The other
    // tests count on these five as the fixed beginning.
    EXPECT_EQ(eventNumbers(game), (std::vector<int>{7, 8, 7, 1, 2}));
    CoreLoopUi::instance->onWinningGame(1.0f, "test");
    // The win is given a delay of 1 s. At 1.05 s the events are still missing, and by 1.25 s both
    // must be there.
    game.run(1.05);
    EXPECT_EQ(eventNumbers(game).size(), 5u) << "nothing before the win panel";
    game.run(0.2);
    EXPECT_EQ(eventNumbers(game), (std::vector<int>{7, 8, 7, 1, 2, 3, 4}));
    for (const std::string& line : game.events("analytics"))
        if (line.find("\"A\",\"fields\":[\"complete\"") != std::string::npos) {
            EXPECT_NE(line.find("Level1"), std::string::npos) << line;
        }
}

TEST(LevelServices, ALostLevelAsksForAnInterstitialShowsTheMrecAndSendsItsEvents) {
    struct Case {
        const char* name;
        double lossAt;  // game time of the loss
        std::vector<int> afterLoad;
    };
    // The ads fill and display without fail, so the time of the loss decides: at 3 s the
    // interstitial is refused (13), at 32 s it shows and is reported to both services (11, 12).
    // The MREC and the fail events follow in both cases.
    const Case cases[] = {
        {"before the first-ad delay", 3.0, {13, 15, 5, 6}},
        {"after it, with one loaded", 32.0, {11, 12, 15, 5, 6}},
    };
    for (const Case& c : cases) {
        ServiceGame game(R"({"fillRate": 1, "displayFailRate": 0, "loadSeconds": 1})");
        ASSERT_TRUE(game.runUntil([&] { return levelRunning(game); }, 5));
        // lossAt is a point on the game clock, not a wait from the level's start.
        game.runUntil([&] { return game.world().time().time >= c.lossAt; }, 60);
        CoreLoopUi::instance->onLoosingGame("test");
        // The loss events come between 2.0 and 2.2 s after the loss.
        game.run(2.0);
        EXPECT_EQ(eventNumbers(game).size(), 5u) << c.name;
        game.run(0.2);
        std::vector<int> all = eventNumbers(game);
        // This cuts off the five start events, so it needs a list of at least five; the size check
        // above reports when there are not exactly that many.
        std::vector<int> after(all.begin() + 5, all.end());
        EXPECT_EQ(after, c.afterLoad) << c.name;
    }
}

TEST(LevelServices, TheRewardedVideoPaysFiveTimesAndAFailedOnePaysThePlainCoins) {
    struct Case {
        const char* ads;
        bool video;
        int coins;
    };
    // The second setup loads a video but fails to display it, so the payout must come without the
    // video.
    const Case cases[] = {
        {R"({"fillRate": 1, "displayFailRate": 0, "rewardRate": 1, "loadSeconds": 1})", true, 250},
        {R"({"fillRate": 1, "displayFailRate": 1, "loadSeconds": 1})", false, 50},
    };
    for (const Case& c : cases) {
        ServiceGame game(c.ads);
        ASSERT_TRUE(game.runUntil([&] { return levelRunning(game); }, 5));
        game.run(3.0);  // the video has loaded
        CoreLoopUi* loop = CoreLoopUi::instance.get();
        loop->IncreaseCoinAmount(50);
        loop->onWinningGame(0.5f, "test");
        game.run(1.5);
        loop->On_WatchRewardedVideo();
        std::vector<int> numbers = eventNumbers(game);
        // The rewarded event is the newest in both cases, so it goes out when the video is asked
        // for, whether or not it can be displayed.
        EXPECT_EQ(numbers.back(), 14) << c.ads;
        ASSERT_TRUE(game.runUntil([&] { return !game.events("payout").empty(); }, 15)) << c.ads;
        auto payout = nlohmann::json::parse(game.events("payout")[0]);
        EXPECT_EQ(payout["video"], c.video) << c.ads;
        // The traced coins must be the plain 50 in both cases; the factor is applied here, 50 x 5
        // = 250 with the video and 50 x 1 without.
        EXPECT_EQ(payout["coins"].get<int>() * (c.video ? 5 : 1), c.coins) << c.ads;
    }
}

// A file that can't be opened gives an empty text and no error, so callers must check for content
// they expect.
std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The result holds stdout and stderr together, and is empty if the program can't be started. The
// exit status is dropped, so callers judge by the output and the files. The arguments pass through
// a shell, so paths in them must hold no spaces.
std::string runGame(const std::string& args) {
    std::string out;
    FILE* p = popen((std::string(PB_BINARY_DIR) + "/pebbleshot " + args + " 2>&1").c_str(), "r");
    if (!p) return out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    // pclose waits for the program to end, so its trace and analytics files are finished when the
    // caller reads them.
    pclose(p);
    return out;
}

TEST(LevelServices, TheProgramPrintsTracesAndFilesNoSecretWhateverTheAdsDo) {
    ServiceSettings settings;
    std::vector<DataError> errors;
    ASSERT_TRUE(loadServiceSettings(std::string(PB_SOURCE_DIR) + "/assets", settings, errors));
    for (const char* ads : {R"({"fillRate": 0})", R"({"fillRate": 1, "displayFailRate": 0.5, "loadSeconds": 0.2})",
                            R"({"fillRate": 2})"}) {
        // The process id keeps test processes running at the same time out of each other's
        // folders.
        auto dir = std::filesystem::temp_directory_path() / ("pb-secrets-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the game starts.
        std::ofstream(dir / "ads.json") << ads;
        std::string written = runGame("--headless --seconds 70 --data-dir " + dir.string() + " --trace " +
                                      (dir / "trace.jsonl").string());
        written += runGame("check-data");
        const std::string trace = readAll(dir / "trace.jsonl");
        // Without this check a run that wrote nothing would pass the search for secrets below.
        EXPECT_NE(trace.find("\"event\":\"level_start\""), std::string::npos) << ads;
        written += trace + readAll(dir / "analytics-a.jsonl") + readAll(dir / "analytics-b.jsonl");
        // A failure prints the label and the position found, not the secret itself, so the test's
        // own log stays free of it.
        for (const auto& [secret, label] : settings.secrets())
            EXPECT_EQ(written.find(secret), std::string::npos) << label << " with " << ads;
        std::filesystem::remove_all(dir);
    }
}

// The real game's assets with one level scene, so the bot plays it over and over.
std::filesystem::path oneLevelAssets(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    fs::copy(fs::path(PB_SOURCE_DIR) / "assets", dir, fs::copy_options::recursive);
    nlohmann::json game = nlohmann::json::parse(readAll(dir / "game.json"));
    // Loading and BonusLevel stay in the list, and Level01 is the one level left between them.
    game["scenes"] = {"Loading", "Level01", "BonusLevel"};
    std::ofstream(dir / "game.json") << game.dump(2);
    // The level count is replaced in the text to agree with the shortened scene list. A file
    // without that key would come out unchanged.
    const std::string loading = std::regex_replace(readAll(dir / "scenes/Loading.json"),
                                                   std::regex("\"totalLevels\": *[0-9]+"), "\"totalLevels\": 1");
    std::ofstream(dir / "scenes/Loading.json") << loading;
    return dir;
}

TEST(LevelServices, WithoutAnyFillTheBotPlaysTenLevelsOnPlainCoins) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("pb-nofill-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    const fs::path assets = oneLevelAssets(root / "assets");
    fs::create_directories(root / "data");
    std::ofstream(root / "data/ads.json") << R"({"fillRate": 0})";
    const std::string out =
        runGame("--headless --autoplay --bot bonus=0,video=1 --levels 10 --seconds 3000 --assets " + assets.string() +
                " --data-dir " + (root / "data").string() + " --trace " + (root / "trace.jsonl").string());
    const std::string trace = readAll(root / "trace.jsonl");
    int started = 0, paid = 0, plain = 0, shownAds = 0;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        auto j = nlohmann::json::parse(line);
        // The comparisons add 0 or 1 to the counters. A payout counts as plain when it came
        // without a video and still paid more than 0 coins.
        started += j["event"] == "level_start";
        if (j["event"] == "payout") {
            ++paid;
            plain += j["video"] == false && j["coins"].get<int>() > 0;
        }
        shownAds += j["event"] == "ad" && j["action"] == "shown";
    }
    // The start count may go past 10, because another level can begin before the program stops.
    // Payouts must be exactly 10, and with plain also at 10 none of them used a video.
    EXPECT_GE(started, 10) << out;
    EXPECT_EQ(paid, 10) << out;
    EXPECT_EQ(plain, 10) << out;
    EXPECT_EQ(shownAds, 0);
    ServiceSettings settings;
    std::vector<DataError> errors;
    // The settings are read from the copied assets, the same ones the game ran with, so the
    // secrets searched for are the ones it had loaded.
    ASSERT_TRUE(loadServiceSettings(assets.string(), settings, errors));
    const std::string written =
        out + trace + readAll(root / "data/analytics-a.jsonl") + readAll(root / "data/analytics-b.jsonl");
    for (const auto& [secret, label] : settings.secrets()) EXPECT_EQ(written.find(secret), std::string::npos) << label;
    fs::remove_all(root);
}

}  // namespace
}  // namespace pb
