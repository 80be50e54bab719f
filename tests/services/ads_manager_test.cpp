// The ad manager: start-up, pacing of interstitials and app-open ads, load back-off, the
// rewarded video's outcome, and the events each placement sends.
#include <gtest/gtest.h>

#include "services/services_fixture.h"

namespace pb {
namespace {

using test::ServicesApp;
using Events = std::vector<std::vector<std::string>>;

// Start-up runs in two steps. The first frame initializes the service, shows the banner and asks
// for the app-open ad; everything else waits until the Initialized event has been posted and a
// frame has handled it. The recorded calls pile up over the whole test, so the second summary
// repeats the first three entries, and both lists fix the order as well as the content.
TEST(AdsManager, StartUpInitializesShowsTheBannerAndSetsUpEveryPlacementOnceReady) {
    ServicesApp app;
    app.makeAdsManager();
    app.world().frame(ServicesApp::kDt);
    EXPECT_EQ(app.ads().sdkKey, std::string(86, 'K'));
    EXPECT_EQ(app.ads().userId, "USER_ID");
    EXPECT_EQ(app.ads().summary(), (std::vector<std::string>{"initialize", "showView banner", "load app_open"}));
    EXPECT_EQ(app.analytics().count(AnalyticsService::A, "initialize"), 1);
    // takeEvents hands over what was sent since its previous call, so each check sees only the
    // events of the steps just before it.
    EXPECT_EQ(app.takeEvents(), (Events{{"A", "show", "banner", "sim", "3333333333333333"},
                                        {"B", "Banner", "BottomScreen", "3333333333333333"}}));
    // The marker is already stored by the first frame; a later launch reads it to decide whether
    // the app-open ad may show.
    EXPECT_EQ(app.world().settings().getInt("FirstOpen"), 1);

    app.post(AdEventKind::Initialized, AdFormat::Interstitial);
    app.world().frame(ServicesApp::kDt);
    const auto& calls = app.ads().calls;
    // An ASSERT, because the checks below index into the list: 3 is the interstitial load, 4 the
    // banner's creation, 5 its background, 6 the MREC's creation and 7 the rewarded load.
    ASSERT_EQ(calls.size(), 8u);
    EXPECT_EQ(app.ads().summary(),
              (std::vector<std::string>{"initialize", "showView banner", "load app_open", "load interstitial",
                                        "createView banner", "background banner", "createView mrec", "load rewarded"}));
    EXPECT_EQ(calls[4].position, AdPosition::BottomCenter);
    EXPECT_EQ(calls[5].color, (Color{0, 0, 0, 1}));
    EXPECT_EQ(calls[6].position, AdPosition::Centered);
    EXPECT_EQ(calls[3].adUnitId, "1111111111111111");
    EXPECT_EQ(calls[7].adUnitId, "2222222222222222");
}

TEST(AdsManager, InterstitialsWaitForTheFirstAdDelayAndTheGateAndSoDoesTheAppOpenAd) {
    ServicesApp app;
    AdsManager* m = app.startAds();
    app.takeEvents();
    app.ads().setLoaded(AdFormat::Interstitial, true);
    // What ShowFullScreenAd reports when pacing turns it down, even with an ad loaded. The
    // first-ad delay and the closed gate give the same event.
    const Events refused{{"A", "failed_show", "interstitial", "sim", "1111111111111111"}};

    app.runUntil(29.0);
    m->ShowFullScreenAd();
    EXPECT_EQ(app.takeEvents(), refused);
    EXPECT_EQ(app.ads().count("show", AdFormat::Interstitial), 0);

    app.runUntil(30.0);
    m->ShowFullScreenAd();
    EXPECT_EQ(app.takeEvents(), (Events{{"A", "show", "interstitial", "sim", "1111111111111111"},
                                        {"B", "interstitial", "AdBreak", "1111111111111111"}}));
    EXPECT_EQ(app.ads().count("show", AdFormat::Interstitial), 1);
    EXPECT_FALSE(m->canShowAd);

    // Both formats are marked loaded again, so that the refusals that follow can only come from
    // the gate.
    app.ads().setLoaded(AdFormat::Interstitial, true);
    app.ads().setLoaded(AdFormat::AppOpen, true);
    // The interstitial showed at 30 s, so at 59.5 s the 30 s gate has 0.5 s left to run.
    app.runUntil(59.5);
    m->ShowFullScreenAd();
    EXPECT_EQ(app.takeEvents(), refused);
    // A resume at a closed gate still asks for one app-open load but sends no event, unlike a
    // refused interstitial, which reports failed_show.
    const int appOpenLoads = app.ads().count("load", AdFormat::AppOpen);
    app.world().setPaused(true);
    app.world().setPaused(false);
    EXPECT_EQ(app.ads().count("show", AdFormat::AppOpen), 0);
    EXPECT_EQ(app.ads().count("load", AdFormat::AppOpen), appOpenLoads + 1);
    EXPECT_TRUE(app.takeEvents().empty());

    // The gate reopens 30 s after the interstitial: the resume now shows the app-open ad,
    // which leaves the gate open.
    app.runUntil(60.1);
    EXPECT_TRUE(m->canShowAd);
    app.world().setPaused(true);
    app.world().setPaused(false);
    EXPECT_EQ(app.ads().count("show", AdFormat::AppOpen), 1);
    EXPECT_EQ(app.takeEvents(), (Events{{"A", "show", "app_open", "sim", "5555555555555555"},
                                        {"B", "AppOpen", "Pause", "5555555555555555"}}));
    EXPECT_TRUE(m->canShowAd);
    EXPECT_EQ(app.analytics().count(AnalyticsService::A, "initialize"), 3);  // start-up and each resume
}

// The wait is 2 to the power of the number of failures in a row, with the exponent held at 6: the
// first failure waits 2 s, the sixth 64 s and the seventh still 64 s. Each format gets its own
// app, so no count carries over from one to the other.
TEST(AdsManager, FailedLoadsBackOffToSixtyFourSecondsAndASuccessResetsTheCount) {
    for (AdFormat format : {AdFormat::Interstitial, AdFormat::Rewarded}) {
        ServicesApp app;
        app.startAds();
        std::vector<double> waits;
        for (int i = 0; i < 8; ++i) {
            if (i == 7) {  // a success, then one more failure starts again at 2 s
                app.post(AdEventKind::Loaded, format);
                app.world().frame(ServicesApp::kDt);
            }
            const int loads = app.ads().count("load", format);
            app.post(AdEventKind::LoadFailed, format);
            app.world().frame(ServicesApp::kDt);
            const double failedAt = app.world().time().time;
            // The limit of 100 s lies above the longest wait of 64 s. If no load comes, the loop
            // still ends and the wrong wait shows up in the comparison.
            while (app.ads().count("load", format) == loads && app.world().time().time < failedAt + 100)
                app.world().frame(ServicesApp::kDt);
            // Time moves in whole frames, so the measured wait is rounded to seconds before it is
            // compared exactly.
            waits.push_back(std::round(app.world().time().time - failedAt));
        }
        EXPECT_EQ(waits, (std::vector<double>{2, 4, 8, 16, 32, 64, 64, 2})) << adFormatName(format);
    }
}

TEST(AdsManager, ClosedOrFailedFullScreenAdsLoadAgainAtOnce) {
    struct Case {
        AdFormat format;
        AdEventKind kind;
        std::vector<bool> heard;
    };
    // The last column is what the core loop hears. Only a rewarded video that fails to display
    // tells it false; one that is merely hidden tells it nothing, since the reward comes as an
    // event of its own.
    const Case cases[] = {
        {AdFormat::Interstitial, AdEventKind::Hidden, {}},    {AdFormat::Interstitial, AdEventKind::DisplayFailed, {}},
        {AdFormat::Rewarded, AdEventKind::Hidden, {}},        {AdFormat::Rewarded, AdEventKind::DisplayFailed, {false}},
        {AdFormat::Interstitial, AdEventKind::Displayed, {}}, {AdFormat::Rewarded, AdEventKind::Clicked, {}},
        {AdFormat::Rewarded, AdEventKind::RevenuePaid, {}},
    };
    for (const Case& c : cases) {
        ServicesApp app;
        // An ordinary level, because in the bonus level the core loop is not told of a reward.
        app.world().scenes().load("Level01");
        app.startAds();
        // Start-up has already loaded these formats once, so the check compares against this count
        // and not against zero.
        const int loads = app.ads().count("load", c.format);
        app.post(c.kind, c.format);
        app.world().frame(ServicesApp::kDt);
        const bool reloads = c.kind == AdEventKind::Hidden || c.kind == AdEventKind::DisplayFailed;
        EXPECT_EQ(app.ads().count("load", c.format), loads + (reloads ? 1 : 0))
            << adFormatName(c.format) << " " << adEventKindName(c.kind);
        EXPECT_EQ(app.heard(), c.heard) << adFormatName(c.format) << " " << adEventKindName(c.kind);
        EXPECT_TRUE(app.takeEvents().size() == 2u) << "only the start-up's banner events";
    }
}

TEST(AdsManager, ARewardReachesTheCoreLoopOutsideTheBonusLevelOnly) {
    for (const char* scene : {"Level01", "BonusLevel"}) {
        ServicesApp app;
        app.world().scenes().load(std::string_view(scene));
        AdsManager* m = app.startAds();
        app.takeEvents();
        m->ShowRewardedAd();  // nothing loaded: nothing happens
        EXPECT_EQ(app.ads().count("show", AdFormat::Rewarded), 0);
        EXPECT_TRUE(app.takeEvents().empty());
        EXPECT_FALSE(m->CheckForRewardedAdAvailability());
        app.ads().setLoaded(AdFormat::Rewarded, true);
        EXPECT_TRUE(m->CheckForRewardedAdAvailability());
        m->ShowRewardedAd();
        EXPECT_EQ(app.ads().count("show", AdFormat::Rewarded), 1);
        // A rewarded show sends only the B event, where an interstitial sends one to A as well.
        EXPECT_EQ(app.takeEvents(), (Events{{"B", "Rewarded", "Revive", "2222222222222222"}}));
        app.post(AdEventKind::RewardReceived, AdFormat::Rewarded);
        app.world().frame(ServicesApp::kDt);
        EXPECT_EQ(app.heard(), std::string_view(scene) == "BonusLevel" ? std::vector<bool>{} : std::vector<bool>{true})
            << scene;
    }
}

TEST(AdsManager, TheFirstLaunchNeverShowsTheAppOpenAdALaterOneDoes) {
    ServicesApp app;
    app.ads().setLoaded(AdFormat::AppOpen, true);  // even with one ready
    AdsManager* first = app.makeAdsManager();
    app.world().frame(ServicesApp::kDt);
    EXPECT_EQ(app.ads().count("show", AdFormat::AppOpen), 0);
    EXPECT_EQ(app.ads().count("load", AdFormat::AppOpen), 1);
    // The next launch: a new run of the app with the stored marker set.
    app.world().destroy(&first->gameObject());
    // The old manager has to be gone before the next one is made: a second manager created beside
    // a living one is dropped.
    app.world().frame(ServicesApp::kDt);
    app.makeAdsManager();
    app.world().frame(ServicesApp::kDt);
    // The count covers both launches; the first added nothing to it, so this one show belongs to
    // the second.
    EXPECT_EQ(app.ads().count("show", AdFormat::AppOpen), 1);
}

TEST(AdsManager, TheMrecShowsWithItsEventAndHidesWithout) {
    ServicesApp app;
    AdsManager* m = app.startAds();
    app.takeEvents();
    m->ShowOrHideMRECAds(false);
    EXPECT_EQ(app.ads().count("hideView", AdFormat::Mrec), 1);
    EXPECT_EQ(app.ads().count("showView", AdFormat::Mrec), 0);
    EXPECT_TRUE(app.takeEvents().empty());
    m->ShowOrHideMRECAds(true);
    EXPECT_EQ(app.ads().count("showView", AdFormat::Mrec), 1);
    EXPECT_EQ(app.takeEvents(), (Events{{"B", "MREC", "Gameover", "4444444444444444"}}));
    // The call itself sends only the A event; the B event that goes with the banner at start-up
    // does not come from here.
    m->ShowBannerAd();
    EXPECT_EQ(app.takeEvents(), (Events{{"A", "show", "banner", "sim", "3333333333333333"}}));
}

TEST(AdsManager, OneManagerPerRunKeptAcrossSceneLoads) {
    ServicesApp app;
    AdsManager* first = app.makeAdsManager();
    AdsManager* second = app.makeAdsManager();
    EXPECT_EQ(AdsManager::instance.get(), first);
    // The second manager is gone as soon as it is made, before any frame runs, and the first stays
    // the instance.
    EXPECT_FALSE(second->alive());
    app.world().frame(ServicesApp::kDt);
    ASSERT_TRUE(app.world().scenes().load("Level01"));
    app.world().frame(ServicesApp::kDt);
    EXPECT_TRUE(first->alive());
    EXPECT_EQ(AdsManager::instance.get(), first);
    // Initialization is recorded under the Interstitial format. One call in all means that neither
    // the dropped manager nor the scene load started the service again.
    EXPECT_EQ(app.ads().count("initialize", AdFormat::Interstitial), 1);
}

}  // namespace
}  // namespace pb
