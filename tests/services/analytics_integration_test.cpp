// The analytics integration: service B's start-up, the review prompt on the first three
// launches, the remote ad timer, and the level events with their names.
#include <gtest/gtest.h>

#include "services/level_events.h"
#include "services/services_fixture.h"

namespace pb {
namespace {

using test::ServicesApp;
using Events = std::vector<std::vector<std::string>>;

// Each case starts a fresh app with a stored count and runs one frame. A count below three goes up
// by one with one request: 2 becomes 3 and asks. From three on nothing moves, so 7 stays 7 and no
// prompt is traced.
TEST(AnalyticsIntegration, TheReviewPromptIsAskedForOnTheFirstThreeLaunchesOnly) {
    struct Case {
        int storedBefore;
        int storedAfter;
        int requests;
    };
    const Case cases[] = {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {3, 3, 0}, {7, 7, 0}};
    for (const Case& c : cases) {
        ServicesApp app;
        // A count of 0 is left out of the settings, so the first case also covers a first launch
        // with no stored key.
        if (c.storedBefore) app.world().settings().setInt("RatingXTimesShowed", c.storedBefore);
        app.makeAnalytics();
        app.world().frame(ServicesApp::kDt);
        EXPECT_EQ(app.world().settings().getInt("RatingXTimesShowed"), c.storedAfter) << c.storedBefore;
        EXPECT_EQ(app.review().requests, c.requests) << c.storedBefore;
        const std::vector<std::string> trace = app.events("review_prompt");
        EXPECT_EQ(trace.size(), size_t(c.requests));
        if (c.requests) {
            // The count has to be saved in the same frame as the request, or a game closed right
            // after the prompt would count that launch again.
            EXPECT_EQ(app.world().settings().pendingWrites(), 0u) << "written through at once";
            // The trace carries the count after the increase: stored 2 must show as "times":3.
            EXPECT_NE(trace[0].find("\"times\":" + std::to_string(c.storedAfter)), std::string::npos) << trace[0];
        }
    }
}

TEST(AnalyticsIntegration, StartsServiceBWithPushAndFetchesTheAdTimerThreeSecondsLater) {
    ServicesApp app;
    app.world().system<Analytics>().setRemoteConfigSource(
        std::make_unique<FixedRemoteConfig>(std::map<std::string, std::string>{{"adTimer", "45"}}));
    AdsManager* ads = app.startAds();
    AnalyticsIntegration* ai = app.makeAnalytics();
    app.world().frame(ServicesApp::kDt);
    EXPECT_EQ(app.analytics().count(AnalyticsService::B, "initialize"), 1);
    EXPECT_EQ(app.analytics().count(AnalyticsService::B, "push"), 1);
    // The wait is measured from here, after the frame that ran the start-up, because startAds has
    // already used two frames of the clock.
    const double started = app.world().time().time;
    // Three seconds of waiting, then the refresh's own second.
    app.runUntil(started + 3.9);
    // At 3.9 s the refresh is still under way (3 s of waiting plus remoteConfigSeconds, which is
    // 1), so both objects keep their own defaults, 60 and 30.
    EXPECT_EQ(ai->adBreakTime, 60);
    EXPECT_FLOAT_EQ(ads->delayBeforeFirstAd, 30.0f);
    app.runUntil(started + 4.1);
    EXPECT_EQ(ai->adBreakTime, 45);
    EXPECT_FLOAT_EQ(ads->delayBeforeFirstAd, 45.0f);
    EXPECT_FLOAT_EQ(ads->minDelayBetweenAds, 45.0f);

    // The first-ad delay counts from launch: an interstitial at 40 s is still refused.
    app.ads().setLoaded(AdFormat::Interstitial, true);
    // Start-up events are dropped here so that index 0 below is the answer to the next
    // ShowFullScreenAd call.
    app.takeEvents();
    app.runUntil(40.0);
    ads->ShowFullScreenAd();
    EXPECT_EQ(app.takeEvents()[0][1], "failed_show");
    app.runUntil(45.0);
    ads->ShowFullScreenAd();
    EXPECT_EQ(app.takeEvents()[0][1], "show");
    // The ad is loaded again so that the refusal at 89.5 s can come from the pacing alone. The
    // last ad showed at 45 s, so the next may show from 45 + 45 = 90 s.
    app.ads().setLoaded(AdFormat::Interstitial, true);
    app.runUntil(89.5);
    ads->ShowFullScreenAd();
    EXPECT_EQ(app.takeEvents()[0][1], "failed_show");
    app.runUntil(90.1);
    ads->ShowFullScreenAd();
    EXPECT_EQ(app.takeEvents()[0][1], "show");
}

// A refused value changes nothing, and the warning names the pacing the ads really keep.
TEST(AnalyticsIntegration, ARemoteAdTimerThatIsNoWholeNumberChangesNothing) {
    struct Case {
        std::optional<std::string> value;  // nullopt: the service has none
        int adBreakTime;
        float delay;
        const char* said;  // nullptr: no warning
    };
    const char* kept = "the ad pacing keeps 30 s";
    // A refused text leaves adBreakTime at its default 60 and the pacing at 30. A missing value is
    // no error: it sets adBreakTime to 30 without a warning. Zero is accepted as a whole number.
    const Case cases[] = {
        {"45", 45, 45, nullptr},       {"0", 0, 0, nullptr},  {std::nullopt, 30, 30, nullptr},
        {"45.5", 60, 30, kept},        {"abc", 60, 30, kept}, {"", 60, 30, kept},
        {" 45", 60, 30, kept},         {"45s", 60, 30, kept}, {"-5", 60, 30, kept},
        {"99999999999", 60, 30, kept},
    };
    for (const Case& c : cases) {
        ServicesApp app;
        std::map<std::string, std::string> values;
        if (c.value) values["adTimer"] = *c.value;
        app.world().system<Analytics>().setRemoteConfigSource(std::make_unique<FixedRemoteConfig>(values));
        AdsManager* ads = app.startAds();
        // Both delays are set alike, so the warning has a single number to name, the 30 s in kept.
        ads->delayBeforeFirstAd = ads->minDelayBetweenAds = 30.0f;
        AnalyticsIntegration* ai = app.makeAnalytics();
        // gtest allows one stderr capture at a time, so it must be fetched before the next case
        // starts another. Ten seconds lie well past the refresh at about 4 s.
        testing::internal::CaptureStderr();
        app.runUntil(10.0);
        const std::string err = testing::internal::GetCapturedStderr();
        // The quotes make the space in " 45" visible in a failure message and keep a missing value
        // apart from a text.
        const std::string shown = c.value ? "\"" + *c.value + "\"" : "none";
        EXPECT_EQ(ai->adBreakTime, c.adBreakTime) << shown;
        EXPECT_FLOAT_EQ(ads->delayBeforeFirstAd, c.delay) << shown;
        EXPECT_FLOAT_EQ(ads->minDelayBetweenAds, c.delay) << shown;
        if (c.said)
            EXPECT_NE(err.find(c.said), std::string::npos) << shown << ": " << err;
        else
            EXPECT_EQ(err.find("adTimer"), std::string::npos) << shown << ": " << err;
    }
}

// Ads paced differently before the first ad and between ads are named as they are.
TEST(AnalyticsIntegration, TheRefusedTimersWarningNamesBothDelaysWhenTheyDiffer) {
    struct Case {
        float before, between;
        const char* said;
    };
    // Unequal delays are both named, 20 and 45; equal ones are named once, with their fraction
    // kept, as 12.5 s.
    const Case cases[] = {
        {20, 45, "the ad pacing keeps 20 s before the first ad and 45 s between ads"},
        {12.5f, 12.5f, "the ad pacing keeps 12.5 s"},
    };
    for (const Case& c : cases) {
        ServicesApp app;
        app.world().system<Analytics>().setRemoteConfigSource(
            std::make_unique<FixedRemoteConfig>(std::map<std::string, std::string>{{"adTimer", "soon"}}));
        AdsManager* ads = app.startAds();
        // The delays are set before the refresh comes in, since the warning reads the pacing in
        // force at that moment.
        ads->delayBeforeFirstAd = c.before;
        ads->minDelayBetweenAds = c.between;
        app.makeAnalytics();
        testing::internal::CaptureStderr();
        app.runUntil(10.0);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.said), std::string::npos) << err;
        EXPECT_FLOAT_EQ(ads->delayBeforeFirstAd, c.before);
    }
}

// No ad manager is made here, so the refresh has to cope with having no pacing to change. Five
// seconds cover the 3 s wait and the 1 s fetch.
TEST(AnalyticsIntegration, TheRemoteTimerWithoutAnAdManagerOnlySetsItsOwnValue) {
    ServicesApp app;
    app.world().system<Analytics>().setRemoteConfigSource(
        std::make_unique<FixedRemoteConfig>(std::map<std::string, std::string>{{"adTimer", "12"}}));
    AnalyticsIntegration* ai = app.makeAnalytics();
    app.runUntil(5.0);
    EXPECT_EQ(ai->adBreakTime, 12);
}

TEST(LevelEvents, EachPairNamesTheStoredLevel) {
    struct Case {
        int stored;
        const char* name;
    };
    for (const Case& c : {Case{1, "Level1"}, Case{12, "Level12"}, Case{100, "Level100"}, Case{0, "Level0"}}) {
        ServicesApp app;
        // With 0 the key stays unset, and the name must then be Level0, with no fallback to level
        // 1.
        if (c.stored) app.world().settings().setInt("CURRENTLEVEL", c.stored);
        EXPECT_EQ(levelName(app.world()), c.name);
        AnalyticsIntegration* ai = app.makeAnalytics();
        app.world().frame(ServicesApp::kDt);
        // The start-up events of service B are taken out first, because the comparison below
        // covers the whole list.
        app.takeEvents();
        ai->sendProgressionStart();
        sendLevelCompleteEvents(app.world());
        ai->sendProgressionFail();
        // Each of the three calls reports to A first and then to B, with the same level name. B
        // gets the extra field "Levels" before it.
        EXPECT_EQ(app.takeEvents(), (Events{{"A", "start", c.name},
                                            {"B", "started", "Levels", c.name},
                                            {"A", "complete", c.name},
                                            {"B", "completed", "Levels", c.name},
                                            {"A", "fail", c.name},
                                            {"B", "failed", "Levels", c.name}}));
    }
}

TEST(AnalyticsIntegration, OnePerRunAndTrackAdEventPassesItsValuesOn) {
    ServicesApp app;
    AnalyticsIntegration* first = app.makeAnalytics();
    AnalyticsIntegration* second = app.makeAnalytics();
    // The second component has to give way as soon as it is added, before a frame could run its
    // start-up and ask for a second review.
    EXPECT_FALSE(second->alive());
    app.world().frame(ServicesApp::kDt);
    // The scene change must leave the first component alive and still the instance, and must not
    // run its start-up again: the request count stays at 1.
    ASSERT_TRUE(app.world().scenes().load("Level01"));
    app.world().frame(ServicesApp::kDt);
    ASSERT_TRUE(first->alive());
    EXPECT_EQ(AnalyticsIntegration::instance.get(), first);
    EXPECT_EQ(app.review().requests, 1);
    app.takeEvents();
    first->TrackAdEvent("Custom", "Somewhere", "x1");
    // TrackAdEvent reports to B alone, with its three values unchanged and in order.
    EXPECT_EQ(app.takeEvents(), (Events{{"B", "Custom", "Somewhere", "x1"}}));
}

}  // namespace
}  // namespace pb
