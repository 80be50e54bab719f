// The outside services: build settings, the ad simulator behind the ad service, analytics
// files, remote configuration, the review prompt and the window's overlay.
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/ad_simulator.h"
#include "platform/ads.h"
#include "platform/analytics.h"
#include "platform/browser.h"
#include "platform/build_settings.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/review_prompt.h"
#include "platform/service_overlay.h"
#include "platform/service_settings.h"
#include "platform/trace.h"
#include "platform/ui.h"
#include "platform/ui_system.h"
#include "platform/world.h"

namespace pb {
namespace {

namespace fs = std::filesystem;
// Runs the outside services inside a World, mostly with simulated or recording back ends, and
// checks what comes out: events, trace lines, files, opened pages and overlay widgets. The
// settings tests start from goodGame and break one thing at a time, while the later tests step
// game time by frame and runFor, so no delay depends on the wall clock. Tests that use the ad
// simulator call startService first, since it applies the settings and waits out the
// initialization. Results come through queues, so a request or a tap is followed by at least one
// frame before its effect is checked.
constexpr double kDt = 1.0 / 60.0;

// The length is 86: 26 lower-case letters, 26 capitals, 10 digits, an underscore and the 23
// letters from a to w. The fault cases below rely on this, cutting it to 85.
const char* kKey = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_abcdefghijklmnopqrstuvw";

// Returns a fresh document on each call, so a test may edit its copy freely. The ad units differ
// in their first digit, so a value read into the wrong field shows up.
nlohmann::json goodGame() {
    return nlohmann::json::parse(std::string(R"({"scenes": ["A"], "services": {
        "adSdkKey": ")") + kKey + R"(", "adUserId": "USER_ID",
        "adUnits": {"interstitial": "0123456789abcdef", "rewarded": "1123456789abcdef",
                    "banner": "2123456789abcdef", "mrec": "3123456789abcdef", "appOpen": "4123456789abcdef"},
        "adNetwork": "sim", "analyticsA": {"gameKey": "gamekey-aaaa", "secretKey": "secret-bbbb"},
        "analyticsB": {"appId": "appid-cccc"}}})");
}

// The directory name has no counter, so two of these alive at once in one process need different
// names.
struct TempDir {
    fs::path path;
    explicit TempDir(const std::string& name) {
        path = fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
        // Clears what an earlier process with the same id may have left; the analytics test
        // appends to its files and needs to start with none.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
    void write(const std::string& file, const std::string& text) const { std::ofstream(path / file) << text; }
    // A file that can't be opened reads as an empty string, so a missing file shows up in the
    // caller's checks and not here.
    std::string read(const std::string& file) const {
        std::ifstream in(path / file);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST(ServiceSettings, GoodSettingsReadWhole) {
    ServiceSettings s;
    std::vector<DataError> errors;
    ASSERT_TRUE(readServiceSettings(goodGame(), "game.json", s, errors));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(s.adSdkKey, kKey);
    EXPECT_EQ(s.adUserId, "USER_ID");
    EXPECT_EQ(s.adUnits.interstitial, "0123456789abcdef");
    EXPECT_EQ(s.adUnits.appOpen, "4123456789abcdef");
    EXPECT_EQ(s.adNetwork, "sim");
    EXPECT_EQ(s.analyticsBAppId, "appid-cccc");
}

TEST(ServiceSettings, EachFaultIsReportedAtItsPathWithoutQuotingTheValue) {
    struct Case {
        const char* path;
        std::function<void(nlohmann::json&)> edit;
        // Left empty where there is no bad text to look for. The search is then skipped, since an
        // empty string is found at position 0 of any message.
        std::string secret;  // the bad value, which no message may show
    };
    // One character short, with every character still acceptable, so only the length is at fault.
    const std::string shortKey = std::string(kKey).substr(0, 85);
    // Back at 86 characters but ending in a dash, so only the character is at fault; the
    // underscore in kKey is accepted.
    const std::string dashKey = std::string(kKey).substr(0, 85) + "-";
    // Each edit makes a single fault. The banner has the right length but capital hex digits, and
    // the mrec has 15 digits in place of 16. The misspelt appopen is added beside a good appOpen,
    // so it is the unknown name that is reported, as with fill in adSimulator. A fillRate of 1.5
    // is a known name with a value out of range.
    const Case cases[] = {
        {"/services/adSdkKey", [&](nlohmann::json& g) { g["services"]["adSdkKey"] = shortKey; }, shortKey},
        {"/services/adSdkKey", [&](nlohmann::json& g) { g["services"]["adSdkKey"] = dashKey; }, dashKey},
        {"/services/adUnits/banner", [](nlohmann::json& g) { g["services"]["adUnits"]["banner"] = "2123456789ABCDEF"; },
         "2123456789ABCDEF"},
        {"/services/adUnits/mrec", [](nlohmann::json& g) { g["services"]["adUnits"]["mrec"] = "3123456789abcde"; },
         "3123456789abcde"},
        {"/services/adUnits/rewarded", [](nlohmann::json& g) { g["services"]["adUnits"].erase("rewarded"); }, ""},
        {"/services/adUnits/appopen",
         [](nlohmann::json& g) { g["services"]["adUnits"]["appopen"] = "5123456789abcdef"; }, "5123456789abcdef"},
        {"/services/adNetwork", [](nlohmann::json& g) { g["services"]["adNetwork"] = ""; }, ""},
        {"/services/analyticsA", [](nlohmann::json& g) { g["services"].erase("analyticsA"); }, ""},
        {"/services/analyticsB/appId", [](nlohmann::json& g) { g["services"]["analyticsB"]["appId"] = 7; }, ""},
        {"/services/adSimulator/fillRate",
         [](nlohmann::json& g) {
             g["services"]["adSimulator"] = {{"fillRate", 1.5}};
         },
         ""},
        {"/services/adSimulator/fill",
         [](nlohmann::json& g) {
             g["services"]["adSimulator"] = {{"fill", 1}};
         },
         ""},
        {"/services", [](nlohmann::json& g) { g.erase("services"); }, ""},
    };
    for (const Case& c : cases) {
        nlohmann::json game = goodGame();
        c.edit(game);
        ServiceSettings s;
        std::vector<DataError> errors;
        EXPECT_FALSE(readServiceSettings(game, "game.json", s, errors)) << c.path;
        // One fault must give one error, with no follow-up reports. The assertion also guards the
        // reads of errors[0] below.
        ASSERT_EQ(errors.size(), 1u) << c.path;
        EXPECT_EQ(errors[0].path, c.path);
        EXPECT_EQ(errors[0].file, "game.json");
        const std::string text = errors[0].text();
        if (!c.secret.empty()) {
            EXPECT_EQ(text.find(c.secret), std::string::npos) << text;
        }
        // The good key stays in the document in most cases, and a message about some other field
        // must not quote it either.
        EXPECT_EQ(text.find(kKey), std::string::npos) << text;
    }
}

TEST(ServiceSettings, CheckDataLooksAtTheServicesOnlyWhereTheBuildHasThem) {
    TempDir dir("pb-check-services");
    nlohmann::json bad = goodGame();
    // This has 16 characters like a good unit, so it fails for its letters and dashes and not for
    // its length.
    bad["services"]["adUnits"]["banner"] = "nothex-nothex-00";
    struct Case {
        std::string game;
        size_t errors;
    };
    // The last case has no services block and passes with 0 errors, though readServiceSettings
    // reports the same absence as a fault at /services. That difference is what this test pins
    // down.
    const Case cases[] = {{goodGame().dump(), 0}, {bad.dump(), 1}, {R"({"scenes": ["A"]})", 0}};
    for (const Case& c : cases) {
        dir.write("game.json", c.game);
        std::vector<DataError> errors;
        checkServiceSettings(dir.path.string(), errors);
        EXPECT_EQ(errors.size(), c.errors) << c.game;
    }
}

TEST(ServiceSettings, AdsFileOverridesTheSimulatorOnlyWhenWhollyGood) {
    TempDir dir("pb-ads-json");
    struct Case {
        const char* text;  // nullptr: no file
        bool ok;
        double fill, load;
    };
    // A rejected file must leave 0.9 and 2.0 as they were. Several bad files begin with a valid
    // fillRate of 0, so a reader that applied values as it went would leave 0 behind and fail
    // here. A missing file counts as success and changes nothing.
    const Case cases[] = {
        {nullptr, true, 0.9, 2.0},
        {R"({"fillRate": 0, "loadSeconds": 0.5, "displayFailRate": 0.5, "rewardRate": 0})", true, 0.0, 0.5},
        {R"({"fillRate": 0, "loadSeconds": -1})", false, 0.9, 2.0},
        {R"({"fillRate": 0, "typo": 1})", false, 0.9, 2.0},
        {R"({"fillRate": "none"})", false, 0.9, 2.0},
        {R"({"fillRate": 0,)", false, 0.9, 2.0},
        {R"([0.5])", false, 0.9, 2.0},
    };
    for (const Case& c : cases) {
        // Removes the file of the case before; when there is none, fs::remove just returns false.
        fs::remove(dir.path / "ads.json");
        if (c.text) dir.write("ads.json", c.text);
        AdSimulatorSettings sim;
        // Set by hand to tell an untouched value from an applied one; loadSeconds keeps its
        // default, which the table expects to be 2.0.
        sim.fillRate = 0.9;
        std::vector<DataError> errors;
        EXPECT_EQ(applyAdSimulatorFile((dir.path / "ads.json").string(), sim, errors), c.ok)
            << (c.text ? c.text : "none");
        EXPECT_EQ(errors.empty(), c.ok) << (c.text ? c.text : "none");
        EXPECT_DOUBLE_EQ(sim.fillRate, c.fill);
        EXPECT_DOUBLE_EQ(sim.loadSeconds, c.load);
    }
}

TEST(ServiceSettings, RedactReplacesEverySecretEvenInsideOtherText) {
    ServiceSettings s;
    std::vector<DataError> errors;
    ASSERT_TRUE(readServiceSettings(goodGame(), "game.json", s, errors));
    const auto secrets = s.secrets();
    EXPECT_EQ(redact("0123456789abcdef", secrets), "<interstitial ad unit>");
    // The banner unit appears twice, so replacing only the first match would fail.
    EXPECT_EQ(redact(std::string("k=") + kKey + ";u=2123456789abcdef,2123456789abcdef", secrets),
              "k=<ad sdk key>;u=<banner ad unit>,<banner ad unit>");
    EXPECT_EQ(redact("Level3", secrets), "Level3");
}

// Once game.json is read, its keys are hidden from every console line, data error and trace
// line, even in a name or a path where a key was pasted; short values are never taken.
TEST(ServiceSettings, BuildKeysAreHiddenInEveryMessageOnceTheBuildFileIsRead) {
    TempDir dir("pb-build-keys");
    const std::string unit = "9f8e7d6c5b4a3f2e";
    // Most ad units are absent and mrec is malformed, yet parseBuildFile accepts the file: hiding
    // keys doesn't wait for the settings to be complete. The value "short" is also an ordinary
    // word, used below to show that it isn't hidden.
    dir.write("game.json", std::string(R"({"scenes": ["S"], "services": {"adSdkKey": ")") + kKey +
                               R"(", "adUnits": {"banner": ")" + unit + R"(", "mrec": "short"}}})");
    std::vector<DataError> errors;
    // The call hands back no list of keys, yet DataError, Trace and logError all hide them below,
    // so the list is state shared across the process.
    ASSERT_TRUE(parseBuildFile(dir.path.string(), errors));
    const DataError e{"scenes/" + std::string(kKey) + ".json", "/objects/0/" + unit, "found \"" + unit + "\""};
    // The key is replaced in the file name, the path and the message alike. The label is the plain
    // "ad unit" here, while ServiceSettings::secrets gives a label for each kind of unit.
    EXPECT_EQ(e.text(), "scenes/<ad sdk key>.json: /objects/0/<ad unit>: found \"<ad unit>\"");
    EXPECT_EQ(withoutHidden("a short value stays"), "a short value stays");
    Trace trace;
    std::vector<std::string> lines;
    trace.setSink([&](const std::string& line) { lines.push_back(line); });
    trace.event("hit").field("target", std::string("Bird_") + kKey);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\"target\":\"Bird_<ad sdk key>\""), std::string::npos) << lines[0];
    testing::internal::CaptureStderr();
    logError("data", std::string("named ") + kKey);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "data: error: named <ad sdk key>\n");
}

// Every event the ad service delivers, as "time kind format".
struct AdLog {
    std::vector<std::string> lines;
    // The handlers hold this log and the world by reference, so both must stay in place while
    // events are delivered. The null owner means that no object's death ends the subscription.
    void listen(World& w) {
        // Walks every pair of format and kind. The inner loop counts from 1 and relies on the
        // kinds being numbered without gaps up to Collapsed; a kind added after that would go
        // unlogged.
        for (AdFormat f :
             {AdFormat::Banner, AdFormat::Mrec, AdFormat::Interstitial, AdFormat::Rewarded, AdFormat::AppOpen})
            for (int k = 1; k <= int(AdEventKind::Collapsed); ++k)
                w.system<AdService>().subscribe(f, AdEventKind(k), nullptr, [this, &w](const AdEvent& e) {
                    char t[16];
                    std::snprintf(t, sizeof t, "%.2f", w.time().time);
                    lines.push_back(std::string(t) + " " + adEventKindName(e.kind) + " " + adFormatName(e.format));
                });
    }
};

// Needs a world whose ad back end is the simulator, as the pointer from simulator() is used
// directly. Settings go in before initialization starts, and frames run until it is done, so the
// clock has moved on when this returns and callers measure from a fresh start time.
void startService(World& w, const AdSimulatorSettings& s) {
    AdService& ads = w.system<AdService>();
    ads.simulator()->setSettings(s);
    ads.initializeSdk();
    while (!ads.isInitialized()) w.frame(kDt);
}

TEST(AdSimulator, LoadsShowsAndClosesByItsSettingsInGameTime) {
    struct Case {
        const char* name;
        AdFormat format;
        // The cases use only 0 and 1 here, so each random draw has a certain outcome and the
        // expected times hold for any seed.
        double fill, displayFail, reward;
        std::vector<std::string> expected;  // times relative to the load request
    };
    // The gaps between displayed and hidden come from the simulator's default durations: 5 seconds
    // for an interstitial (2 to 7), 10 for a rewarded ad (2 to 12) and 4 for app-open (2 to 6).
    // With no fill, the later show has nothing to display and reports display_failed.
    const Case cases[] = {
        {"interstitial",
         AdFormat::Interstitial,
         1,
         0,
         1,
         {"2.00 loaded interstitial", "2.00 displayed interstitial", "2.00 revenue_paid interstitial",
          "7.00 hidden interstitial"}},
        {"rewarded pays at its end",
         AdFormat::Rewarded,
         1,
         0,
         1,
         {"2.00 loaded rewarded", "2.00 displayed rewarded", "2.00 revenue_paid rewarded",
          "12.00 reward_received rewarded", "12.00 hidden rewarded"}},
        {"rewarded without pay",
         AdFormat::Rewarded,
         1,
         0,
         0,
         {"2.00 loaded rewarded", "2.00 displayed rewarded", "2.00 revenue_paid rewarded", "12.00 hidden rewarded"}},
        {"app-open",
         AdFormat::AppOpen,
         1,
         0,
         1,
         {"2.00 loaded app_open", "2.00 displayed app_open", "2.00 revenue_paid app_open", "6.00 hidden app_open"}},
        {"no fill",
         AdFormat::Interstitial,
         0,
         0,
         1,
         {"2.00 load_failed interstitial", "2.00 display_failed interstitial"}},
        {"display fails", AdFormat::Rewarded, 1, 1, 1, {"2.00 loaded rewarded", "2.00 display_failed rewarded"}},
    };
    for (const Case& c : cases) {
        World w;
        AdSimulatorSettings s;
        s.fillRate = c.fill;
        s.displayFailRate = c.displayFail;
        s.rewardRate = c.reward;
        startService(w, s);
        // Taken after startService, so the time spent on initialization isn't counted in the
        // expected times.
        const double t0 = w.time().time;
        AdLog log;
        log.listen(w);
        AdService& ads = w.system<AdService>();
        ads.load(c.format, "0123456789abcdef");
        bool shown = false;
        // Fourteen seconds leaves room for the longest case, whose last event comes at 12.
        while (w.time().time < t0 + 14) {
            w.frame(kDt);
            // The first logged line is the load's result, good or bad. The flag keeps the show to
            // a single call, as the log stays non-empty from then on.
            if (!shown && !log.lines.empty()) {
                shown = true;
                ads.show(c.format, "0123456789abcdef");  // at once when the load reports
                // A shown ad is used up by the call itself, before the frame that reports it as
                // displayed.
                EXPECT_FALSE(ads.isReady(c.format, "0123456789abcdef")) << c.name;
            }
        }
        // Each result arrives in the first frame after its moment: half seconds are exact enough.
        std::vector<std::string> relative;
        // std::stod reads the leading time and stops at the space, and the text from that space on
        // is kept unchanged.
        for (const std::string& line : log.lines) {
            char t[16];
            // Rounds down to a half second. A result one frame late, 2.02, gives 4.04 + 0.1, floor
            // 4, so 2.00. The 0.1 catches times that printing has rounded just below the mark:
            // 1.99 gives 3.98 + 0.1, again 4.
            std::snprintf(t, sizeof t, "%.2f", std::floor((std::stod(line) - t0) * 2 + 0.1) / 2);
            relative.push_back(std::string(t) + line.substr(line.find(' ')));
        }
        EXPECT_EQ(relative, c.expected) << c.name;
    }
}

TEST(AdSimulator, TheSameSeedDrawsTheSameFills) {
    // Builds a whole new world for each run, so nothing but the seed can carry a difference from
    // one run to the next.
    auto run = [](uint64_t seed) {
        WorldConfig cfg;
        cfg.seed = seed;
        World w(cfg);
        AdSimulatorSettings s;
        s.fillRate = 0.5;
        s.loadSeconds = 0.1;
        startService(w, s);
        std::string outcomes;
        w.system<AdService>().subscribe(AdFormat::Rewarded, AdEventKind::Loaded, nullptr,
                                        [&](const AdEvent&) { outcomes += 'L'; });
        w.system<AdService>().subscribe(AdFormat::Rewarded, AdEventKind::LoadFailed, nullptr,
                                        [&](const AdEvent&) { outcomes += 'F'; });
        for (int i = 0; i < 40; ++i) {
            w.system<AdService>().load(AdFormat::Rewarded, "u" + std::to_string(i));
            // Ten frames are about 0.17 seconds, longer than the 0.1 second load, so each result
            // arrives before the next request and the letters stand in request order.
            for (int f = 0; f < 10; ++f) w.frame(kDt);
        }
        return outcomes;
    };
    const std::string a = run(7);
    EXPECT_EQ(a, run(7));
    // Both letters must occur; otherwise two runs could match simply because every load ended the
    // same way.
    EXPECT_NE(a.find('L'), std::string::npos);
    EXPECT_NE(a.find('F'), std::string::npos);
    EXPECT_NE(a, run(8));
}

// Notes its updates, to show where in the frame results arrive.
struct UpdateNoter : Component {
    PB_COMPONENT(UpdateNoter, Component)
    std::vector<std::string>* seen = nullptr;
    // Uses seen unchecked, so it must be set before the first frame that updates this component.
    void update() override { seen->push_back("update"); }
};

TEST(AdService, ResultsPostedFromAnyThreadArriveBeforeUpdateAndSkipDeadOwners) {
    World w;
    w.system<AdService>().record();
    std::vector<std::string> seen;
    GameObject* o = w.createObject("Reader");
    o->addComponent<UpdateNoter>()->seen = &seen;
    GameObject* gone = w.createObject("Gone");
    AdService& ads = w.system<AdService>();
    ads.subscribe(AdFormat::Rewarded, AdEventKind::RewardReceived, o,
                  [&](const AdEvent&) { seen.push_back("reward"); });
    ads.subscribe(AdFormat::Rewarded, AdEventKind::RewardReceived, gone,
                  [&](const AdEvent&) { seen.push_back("dead"); });
    // Same kind but another format: this handler must stay silent when the rewarded event is
    // posted.
    ads.subscribe(AdFormat::Interstitial, AdEventKind::RewardReceived, o,
                  [&](const AdEvent&) { seen.push_back("other format"); });
    // One frame lets the new component settle in, and its update is then cleared so that the final
    // list covers a single frame.
    w.frame(kDt);
    seen.clear();
    // Destroyed before the post, so the handler owned by this object has to be skipped at
    // delivery.
    w.destroy(gone);
    // The join makes sure that the post has finished, so the empty list below means queued and not
    // merely late.
    std::thread([&] { ads.post({AdEventKind::RewardReceived, AdFormat::Rewarded, "x", {}}); }).join();
    EXPECT_TRUE(seen.empty());  // queued, not called on the posting thread
    w.frame(kDt);
    // Order matters here: the reward is delivered ahead of update in the same frame, so components
    // see it without a frame's delay.
    EXPECT_EQ(seen, (std::vector<std::string>{"reward", "update"}));
}

TEST(AdService, TraceNamesFormatAndActionButNeverTheAdUnit) {
    World w;
    std::vector<std::string> lines;
    // Set before startService, so the lines traced during initialization are searched for ad units
    // too.
    w.trace().setSink([&](const std::string& l) { lines.push_back(l); });
    AdSimulatorSettings s;
    s.loadSeconds = 0.5;
    startService(w, s);
    AdService& ads = w.system<AdService>();
    ads.load(AdFormat::Interstitial, "0123456789abcdef");
    // One second is enough for the 0.5 second load to finish before the show.
    w.runFor(1.0);
    ads.show(AdFormat::Interstitial, "0123456789abcdef");
    ads.noteRefused(AdFormat::Interstitial);
    ads.showBanner("2123456789abcdef");
    w.runFor(6.0);
    std::vector<std::string> actions;
    for (const std::string& l : lines) {
        // Checked on every line and not just the ad events, since a unit could leak through some
        // other event.
        EXPECT_EQ(l.find("0123456789abcdef"), std::string::npos) << l;
        EXPECT_EQ(l.find("2123456789abcdef"), std::string::npos) << l;
        auto j = nlohmann::json::parse(l);
        if (j["event"] == "ad")
            actions.push_back(j["format"].get<std::string>() + " " + j["action"].get<std::string>());
    }
    // Requests are traced as they are called and results when a frame delivers them. That is why
    // the refusal and the banner's show stand between "interstitial show" and "interstitial
    // shown", though all three calls came together.
    EXPECT_EQ(actions, (std::vector<std::string>{"interstitial load", "interstitial loaded", "interstitial show",
                                                 "interstitial refused", "banner show", "interstitial shown",
                                                 "interstitial hidden"}));
}

TEST(Analytics, EventsGoToTheirFileAndTheTraceInOrderWithSecretsAsLabels) {
    TempDir dir("pb-analytics");
    ServiceSettings settings;
    std::vector<DataError> errors;
    ASSERT_TRUE(readServiceSettings(goodGame(), "game.json", settings, errors));
    std::vector<std::string> traced;
    for (int run = 0; run < 2; ++run) {  // a second run appends to the same files
        WorldConfig cfg;
        cfg.dataDir = dir.path.string();
        // The world ends with each round, so the second round has to open files it did not create.
        World w(cfg);
        // The service settings go in before any event is sent, as the ad units can be swapped for
        // labels only once they are known.
        w.system<ServiceConfig>().set(settings);
        w.trace().setSink([&](const std::string& l) { traced.push_back(l); });
        Analytics& a = w.system<Analytics>();
        a.initializeA();
        a.progressionA("start", "Level" + std::to_string(run + 1));
        a.adEventA("show", "banner", "sim", settings.adUnits.banner);
        a.initializeB();
        a.startPushNotifications();
        a.adEventB("MREC", "Gameover", settings.adUnits.mrec);
        a.progressionB("started", "Levels", "Level" + std::to_string(run + 1));
    }
    // Picks the lines of one kind and joins their fields with a bar, so "start" and "Level1"
    // become "start|Level1". Each line is parsed on its own, and a broken one throws and fails the
    // test.
    auto fieldsOf = [](const std::string& text, const char* kind) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            auto j = nlohmann::json::parse(line);
            if (j["kind"] != kind) continue;
            std::string joined;
            for (const auto& f : j["fields"]) joined += (joined.empty() ? "" : "|") + f.get<std::string>();
            out.push_back(joined);
        }
        return out;
    };
    const std::string a = dir.read("analytics-a.jsonl"), b = dir.read("analytics-b.jsonl");
    EXPECT_EQ(fieldsOf(a, "progression"), (std::vector<std::string>{"start|Level1", "start|Level2"}));
    EXPECT_EQ(fieldsOf(a, "ad"),
              (std::vector<std::string>{"show|banner|sim|<banner ad unit>", "show|banner|sim|<banner ad unit>"}));
    EXPECT_EQ(fieldsOf(b, "ad"),
              (std::vector<std::string>{"MREC|Gameover|<mrec ad unit>", "MREC|Gameover|<mrec ad unit>"}));
    EXPECT_EQ(fieldsOf(b, "progression"), (std::vector<std::string>{"started|Levels|Level1", "started|Levels|Level2"}));
    // The push start is written to the second service's file once in each run.
    EXPECT_EQ(fieldsOf(b, "push").size(), 2u);
    std::vector<std::string> analytics;
    for (const std::string& l : traced) {
        for (const auto& [secret, label] : settings.secrets()) EXPECT_EQ(l.find(secret), std::string::npos) << l;
        auto j = nlohmann::json::parse(l);
        if (j["event"] == "analytics") analytics.push_back(j["service"].get<std::string>() + ":" + j["fields"].dump());
    }
    // Four lines in each run: progression and ad for A, then ad and progression for B. The push
    // start is in B's file but adds no analytics line to the trace, or there would be ten.
    ASSERT_EQ(analytics.size(), 8u);
    EXPECT_EQ(analytics[0], R"(A:["start","Level1"])");
    EXPECT_EQ(analytics[1], R"(A:["show","banner","sim","<banner ad unit>"])");
    EXPECT_EQ(analytics[2], R"(B:["MREC","Gameover","<mrec ad unit>"])");
    EXPECT_EQ(analytics[3], R"(B:["started","Levels","Level1"])");
    for (const auto& [secret, label] : settings.secrets()) {
        EXPECT_EQ(a.find(secret), std::string::npos);
        EXPECT_EQ(b.find(secret), std::string::npos);
    }
}

TEST(Analytics, RemoteValuesArriveAfterTheLatencyOrFallBack) {
    TempDir dir("pb-remote");
    struct Case {
        const char* text;  // nullptr: no file
        const char* value;
    };
    // A number is taken as its text, so 45 and "45" both read as "45". The fallback "30" is
    // expected where the name is missing, there is no file, the JSON is cut short, the value is a
    // list, or the whole document is not an object.
    const Case cases[] = {
        {R"({"adTimer": "45"})", "45"}, {R"({"adTimer": 45, "other": "x"})", "45"},
        {R"({"other": "x"})", "30"},    {nullptr, "30"},
        {R"({"adTimer": "45")", "30"},  {R"({"adTimer": [45]})", "30"},
        {R"(["adTimer"])", "30"},
    };
    for (const Case& c : cases) {
        fs::remove(dir.path / "remote-config.json");
        if (c.text) dir.write("remote-config.json", c.text);
        WorldConfig cfg;
        cfg.dataDir = dir.path.string();
        World w(cfg);
        Analytics& a = w.system<Analytics>();
        a.setRemoteConfigSeconds(1.5);
        // Stays negative until the callback runs, which makes "not called yet" easy to test.
        double doneAt = -1;
        w.frame(kDt);
        const double asked = w.time().time;
        a.refreshRemoteConfig([&] { doneAt = w.time().time; });
        w.runFor(1.4);
        EXPECT_LT(doneAt, 0) << (c.text ? c.text : "none");
        // Until the latency has passed, the caller gets its own fallback, even when the file holds
        // a good value.
        EXPECT_EQ(a.remoteValue("adTimer", "30"), "30");
        // Brings the wait to 1.6 seconds, just past the 1.5 set above; the check before it stood
        // at 1.4.
        w.runFor(0.2);
        // The callback must come even with a missing or broken file, or a game waiting for it
        // would never go on.
        EXPECT_GE(doneAt, asked + 1.5) << (c.text ? c.text : "none");
        EXPECT_EQ(a.remoteValue("adTimer", "30"), c.value) << (c.text ? c.text : "none");
    }
}

TEST(ReviewPrompt, RequestsReachTheBackEndAndTheCardOnlyWhereCardsAreOn) {
    World w;
    ReviewPrompt& review = w.system<ReviewPrompt>();
    RecordingReview& rec = review.record();
    // Cards are off until setShowsCard, so this request reaches the back end and leaves no card.
    review.requestReview();
    EXPECT_EQ(rec.requests, 1);
    EXPECT_FALSE(review.cardShown());
    review.setShowsCard(true);
    review.requestReview();
    EXPECT_EQ(rec.requests, 2);
    // The card waits for the game's next calm moment; the request went out at once.
    EXPECT_FALSE(review.cardShown());
    EXPECT_TRUE(review.cardWaiting());
    // Turns the waiting card into a shown one; it is never both at once.
    review.calmMoment();
    EXPECT_TRUE(review.cardShown());
    EXPECT_FALSE(review.cardWaiting());
    review.dismissCard();
    EXPECT_FALSE(review.cardShown());
}

// Screen pixels of the centre of an overlay widget.
Vec2 centreOf(World& w, GameObject* o) {
    Rect r;
    // An EXPECT and not an ASSERT, because the fatal form returns without a value and can't be
    // used in a function that returns one.
    EXPECT_TRUE(w.system<UiSystem>().screenRect(*o, r));
    return r.center();
}

TEST(ServiceOverlay, TheFullScreenAdBlocksTheGameAndWaitsForItsCloseControl) {
    World w;
    AdSimulatorSettings s;
    s.loadSeconds = 0.5;
    // Three seconds give the test a point during the countdown and another after it.
    s.interstitialSeconds = 3;
    startService(w, s);
    ServiceOverlay& overlay = w.system<ServiceOverlay>();
    overlay.enable();
    AdLog log;
    log.listen(w);
    // Each card the player sees come and go is a `panel` line.
    std::vector<std::string> panels;
    w.trace().addListener([&](std::string_view event, const std::string& line) {
        if (event != "panel") return;
        // Eight is the length of the text searched for, so the position lands on the first letter
        // of the name; the copy then runs to the next quote.
        const size_t at = line.find("\"name\":\"") + 8;
        panels.push_back(line.substr(at, line.find('"', at) - at) +
                         (line.find("\"shown\":true") != std::string::npos ? " shown" : " hidden"));
    });
    AdService& ads = w.system<AdService>();
    ads.createBanner("b", AdPosition::BottomCenter);
    ads.showBanner("b");
    ads.load(AdFormat::Interstitial, "i");
    // Covers the 0.5 second load, so the interstitial is ready, and gives the overlay frames in
    // which to build the banner.
    w.runFor(1.0);
    GameObject* banner = w.find("ServiceOverlay/AdBanner");
    ASSERT_TRUE(banner);
    EXPECT_TRUE(banner->activeInHierarchy());
    ads.show(AdFormat::Interstitial, "i");
    w.runFor(1.0);
    GameObject* full = w.find("ServiceOverlayModal/AdFullScreen");
    ASSERT_TRUE(full);
    EXPECT_TRUE(full->activeInHierarchy());
    // During the countdown the close control exists but is inactive, so there is nothing to tap
    // yet.
    EXPECT_FALSE(overlay.closeControl()->activeInHierarchy());
    // The point is the middle of the 540 x 960 screen, where the game would otherwise receive
    // taps.
    EXPECT_TRUE(w.system<UiSystem>().isOverWidget({270, 480}));  // the game below hears no tap
    auto* countdown = w.find("ServiceOverlayModal/AdFullScreen/Countdown")->getComponent<Text>();
    // One of the three seconds has passed, which leaves 2.
    EXPECT_EQ(countdown->text, "Closes in 2 s");
    // Four seconds in all, past the ad's three. Without the overlay the simulator ends an ad by
    // itself when its time is up; with it, no hidden event may come before the tap.
    w.runFor(3.0);  // the countdown is over: the ad stays until the close control is tapped
    EXPECT_TRUE(full->activeInHierarchy());
    ASSERT_TRUE(overlay.closeControl()->activeInHierarchy());
    EXPECT_EQ(log.lines.back().find("hidden"), std::string::npos);
    // The tap is only queued here; the frames that follow deliver it and then the hidden event it
    // causes.
    w.system<Input>().pushTap(centreOf(w, overlay.closeControl()));
    w.runFor(0.1);
    EXPECT_NE(log.lines.back().find("hidden interstitial"), std::string::npos);
    EXPECT_FALSE(full->activeInHierarchy());
    // Closing the full-screen ad must leave the banner alone, which sits under a different root
    // object.
    EXPECT_TRUE(banner->activeInHierarchy());

    // The MREC is the network's 300 x 250 dp box in the middle of the screen.
    ads.createMrec("m", AdPosition::Centered);
    ads.showMrec("m");
    w.runFor(1.0);
    GameObject* mrec = w.find("ServiceOverlay/AdMrec");
    ASSERT_TRUE(mrec && mrec->activeInHierarchy());
    Rect box;
    ASSERT_TRUE(w.system<UiSystem>().screenRect(*mrec, box));
    EXPECT_NEAR(box.center().y, 960 / 2, 1);
    EXPECT_NEAR(box.center().x, 540 / 2, 1);
    // Compares the shape and not the size, since the number of pixels in a dp depends on the
    // screen's scale.
    EXPECT_NEAR(box.width / box.height, 300.0 / 250.0, 0.01);
    ads.hideMrec("m");
    w.frame(kDt);
    EXPECT_FALSE(mrec->activeInHierarchy());

    w.system<ReviewPrompt>().requestReview();
    w.system<ReviewPrompt>().calmMoment();
    w.frame(kDt);
    ASSERT_TRUE(overlay.reviewCard()->activeInHierarchy());
    w.system<Input>().pushTap(centreOf(w, overlay.reviewNotNow()));
    w.runFor(0.1);
    EXPECT_FALSE(overlay.reviewCard()->activeInHierarchy());
    // The banner was shown while the listener was already in place, yet it has no entry: only the
    // interstitial, the MREC and the review card trace as panels.
    EXPECT_EQ(panels, (std::vector<std::string>{"ad_interstitial shown", "ad_interstitial hidden", "ad_mrec shown",
                                                "ad_mrec hidden", "review shown", "review hidden"}));
}

// The review card's answers as the player taps them: a star is a rating of that many stars
// (four and five go on to the store's page, fewer are thanked on the card, which then closes
// by itself), "Not now" only dismisses, and the card's own text answers nothing.
TEST(ServiceOverlay, TheReviewCardsStarsRateItsNotNowDismissesAndTheRestOfTheCardWaits) {
    struct Case {
        const char* tapped;  // "1".."5" for a star, "not now", "title"
        const char* traced;  // the review line, or nullptr for none
        bool store;          // the store's page was opened
        bool thanks;         // the card thanks the player
    };
    // The line falls between three and four stars: up to three the card thanks the player and no
    // page opens, from four the page opens and there are no thanks. "Not now" traces its own
    // action, and the title traces nothing.
    const Case cases[] = {
        {"1", R"("stars":1)", false, true}, {"2", R"("stars":2)", false, true},
        {"3", R"("stars":3)", false, true}, {"4", R"("stars":4)", true, false},
        {"5", R"("stars":5)", true, false}, {"not now", R"("action":"not_now")", false, false},
        {"title", nullptr, false, false},
    };
    const std::string store = "https://example.org/store/pebbleshot";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tapped);
        World w;
        w.system<BuildSettings>().setString("storePageUrl", store);
        // Keeps the addresses in opened, so the test can compare them.
        RecordingBrowser& browser = w.system<Browser>().record();
        std::vector<std::string> reviews;
        w.trace().addListener([&](std::string_view event, const std::string& line) {
            if (event == "review") reviews.push_back(line);
        });
        ServiceOverlay& overlay = w.system<ServiceOverlay>();
        // Enabling the overlay also turns cards on: this test never calls setShowsCard, yet the
        // card appears after the calm moment.
        overlay.enable();
        ReviewPrompt& review = w.system<ReviewPrompt>();
        review.requestReview();
        review.calmMoment();
        w.frame(kDt);
        ASSERT_TRUE(overlay.reviewCard()->activeInHierarchy());
        const std::string tapped = c.tapped;
        // The number is parsed only after the two worded targets are ruled out, so std::stoi sees
        // nothing but "1" to "5".
        GameObject* target = tapped == "not now" ? overlay.reviewNotNow()
                             : tapped == "title" ? w.find("ServiceOverlayModal/ReviewDim/ReviewCard/Title")
                                                 : overlay.reviewStar(std::stoi(tapped));
        ASSERT_NE(target, nullptr);
        w.system<Input>().pushTap(centreOf(w, target));
        w.runFor(0.1);
        // Must stop the test on a mismatch, because reviews[0] is read next.
        ASSERT_EQ(reviews.size(), c.traced ? 1u : 0u);
        if (c.traced) {
            EXPECT_NE(reviews[0].find(c.traced), std::string::npos) << reviews[0];
        }
        // Compares the whole list, so a page opened twice fails as well as one not opened.
        EXPECT_EQ(browser.opened, c.store ? std::vector<std::string>{store} : std::vector<std::string>{});
        // The card is still up in two cases: it is thanking the player, or the tap on the title
        // answered nothing. Four or five stars and "Not now" close it at once.
        const bool stays = c.thanks || !c.traced;
        EXPECT_EQ(overlay.reviewCard()->activeInHierarchy(), stays);
        EXPECT_EQ(review.thanking(), c.thanks);
        if (c.thanks) {
            EXPECT_EQ(w.find("ServiceOverlayModal/ReviewDim/ReviewCard/Title")->getComponent<Text>()->text,
                      "Thank you!");
            EXPECT_FALSE(overlay.reviewStar(1)->activeInHierarchy()) << "a rating is given once";
            // A tap on the card closes the thanks at once and rates nothing more.
            w.system<Input>().pushTap(centreOf(w, overlay.reviewCard()));
            w.runFor(0.1);
            EXPECT_FALSE(overlay.reviewCard()->activeInHierarchy());
            // Still the one line from the star: the tap that closed the thanks was not taken as
            // another answer.
            EXPECT_EQ(reviews.size(), 1u);
        }
    }
    // Left alone, the thanks close after a moment.
    World w;
    ServiceOverlay& overlay = w.system<ServiceOverlay>();
    overlay.enable();
    ReviewPrompt& review = w.system<ReviewPrompt>();
    review.requestReview();
    review.calmMoment();
    w.frame(kDt);
    // Rates directly, without a tap; two stars is below the store's threshold, so the thanks
    // follow.
    review.rate(2);
    // Stops 0.2 seconds short of the limit, and the next 0.4 seconds carry it 0.2 past, so the
    // card's closing is caught between the two checks.
    w.runFor(ReviewPrompt::kThanksSeconds - 0.2);
    EXPECT_TRUE(overlay.reviewCard()->activeInHierarchy());
    w.runFor(0.4);
    EXPECT_FALSE(overlay.reviewCard()->activeInHierarchy());
    EXPECT_FALSE(review.thanking());
    // The store's address goes the privacy page's way: only http and https are opened.
    for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", ""}) {
        World b;
        b.system<BuildSettings>().setString("storePageUrl", bad);
        RecordingBrowser& browser = b.system<Browser>().record();
        ReviewPrompt& r = b.system<ReviewPrompt>();
        // There is no overlay in this world to turn cards on, so it is done by hand.
        r.setShowsCard(true);
        r.requestReview();
        r.calmMoment();
        // Starts just before the rating, so the text checked below comes from that call alone.
        testing::internal::CaptureStderr();
        r.rate(5);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(browser.opened.empty()) << bad;
        EXPECT_NE(said.find("not opening"), std::string::npos) << bad << ": " << said;
        // The card closes even though the page was refused, so a bad address doesn't leave the
        // player stuck on it.
        EXPECT_FALSE(r.cardShown());
    }
}

}  // namespace
}  // namespace pb
