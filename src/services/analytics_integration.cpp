/*
 * Starts the second analytics service at launch and carries a remote setting over to the ad
 * manager. start() initialises the service, schedules the remote fetch and handles the review
 * prompt at once. When the fetch reports back, the value is checked strictly and then written
 * straight into the live AdsManager; a refused value changes nothing and is logged with the pacing
 * that stays in force. The progression and ad-event methods simply forward to the level events and
 * the analytics system.
 */
#include "services/analytics_integration.h"

#include <charconv>

#include "platform/analytics.h"
#include "platform/log.h"
#include "platform/review_prompt.h"
#include "platform/settings.h"
#include "platform/world.h"
#include "services/ads_manager.h"
#include "services/level_events.h"

namespace pb {

Ref<AnalyticsIntegration> AnalyticsIntegration::instance;

namespace {
constexpr const char* kRatingKey = "RatingXTimesShowed";
constexpr int kRatingRequests = 3;  // the prompt is asked for on this many launches
constexpr const char* kAdTimerKey = "adTimer";
constexpr const char* kAdTimerDefault = "30";
constexpr float kRemoteConfigDelay = 3.0f;
}  // namespace

// The character scan refuses what is not plain digits after an optional minus, so "+5", " 30" and
// "3.0" all give no value. Leading zeros pass: "007" gives 7.
std::optional<int> parseDecimalInt(std::string_view text) {
    if (text.empty()) return std::nullopt;
    size_t digits = text[0] == '-' ? 1 : 0;
    // A lone "-" has no digits to read.
    if (digits == text.size()) return std::nullopt;
    for (size_t i = digits; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Catches numbers that are well formed but too large: "2147483648" passes the scan yet does
    // not fit a 32-bit int.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

void AnalyticsIntegration::fields(FieldVisitor& v) {
    v.field("adBreakTime", adBreakTime);
    v.op("HandleRating", &AnalyticsIntegration::HandleRating);
    v.op("sendProgressionStart", &AnalyticsIntegration::sendProgressionStart);
    v.op("sendProgressionComplete", &AnalyticsIntegration::sendProgressionComplete);
    v.op("sendProgressionFail", &AnalyticsIntegration::sendProgressionFail);
}

void AnalyticsIntegration::awake() {
    // Returning here keeps the surviving instance in place when a scene brings another one.
    if (AnalyticsIntegration* first = instance.get(); first && first != this) {
        world().destroy(&gameObject());
        return;
    }
    instance = this;
    world().dontDestroyOnLoad(&gameObject());
}

void AnalyticsIntegration::start() {
    Analytics& analytics = world().system<Analytics>();
    analytics.initializeB();
    analytics.startPushNotifications();
    startRoutine(fetchRemoteConfig());
    HandleRating();
}

Routine AnalyticsIntegration::fetchRemoteConfig() {
    // The fetch waits three seconds while start() carries on, so the ads run on their own delays
    // until the value arrives.
    co_await wait(kRemoteConfigDelay);
    world().system<Analytics>().refreshRemoteConfig([this] { OnRemoteConfigFetched(); }, this);
}

void AnalyticsIntegration::OnRemoteConfigFetched() {
    const std::string value = world().system<Analytics>().remoteValue(kAdTimerKey, kAdTimerDefault);
    std::optional<int> seconds = parseDecimalInt(value);
    // Pacing delays cannot run backwards: a negative value is as unusable as a non-number.
    if (!seconds || *seconds < 0) {
        // At most 40 characters of the value are quoted, so a long remote text cannot flood the
        // log.
        logWarning("remote-config", std::string("\"") + kAdTimerKey + "\" is \"" + value.substr(0, 40) +
                                        "\", not a whole number of seconds from 0; " + keptPacing());
        return;
    }
    adBreakTime = *seconds;
    if (AdsManager* ads = AdsManager::instance.get()) {
        // One value sets both delays: "45" means 45 seconds before the first interstitial and 45
        // between later ones. Without a manager only adBreakTime changes.
        ads->delayBeforeFirstAd = float(*seconds);
        ads->minDelayBetweenAds = float(*seconds);
    }
}

// What the ads really keep when the remote value is refused: their own delays, not this
// component's unused default.
std::string AnalyticsIntegration::keptPacing() const {
    const AdsManager* ads = AdsManager::instance.get();
    if (!ads) return "there is no ad pacing to change";
    auto seconds = [](float s) {
        std::string text = std::to_string(s);
        // std::to_string writes six decimals, so 30 arrives as "30.000000", is cut to "30." and
        // then to "30", while 2.5 becomes "2.5". The decimal point stops the trimming before it
        // can eat the zero of 30.
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') text.pop_back();
        return text + " s";
    };
    if (ads->delayBeforeFirstAd == ads->minDelayBetweenAds)
        return "the ad pacing keeps " + seconds(ads->minDelayBetweenAds);
    return "the ad pacing keeps " + seconds(ads->delayBeforeFirstAd) + " before the first ad and " +
           seconds(ads->minDelayBetweenAds) + " between ads";
}

void AnalyticsIntegration::HandleRating() {
    StoredSettings& settings = world().settings();
    const int64_t times = settings.getInt(kRatingKey);
    if (times >= kRatingRequests) return;
    // The count is stored and flushed before the prompt is requested, so a launch that ends during
    // the prompt still counts. Stored counts 0, 1 and 2 lead to a request; from 3 on the method
    // returns early.
    settings.setInt(kRatingKey, times + 1);
    settings.flush();
    world().trace().event("review_prompt").field("times", (long long)(times + 1));
    world().system<ReviewPrompt>().requestReview();
}

void AnalyticsIntegration::TrackAdEvent(const std::string& adType, const std::string& location,
                                        const std::string& adID) {
    world().system<Analytics>().adEventB(adType, location, adID);
}

// These three only supply the world; the events themselves are built by the shared level-event
// functions.
void AnalyticsIntegration::sendProgressionStart() { sendLevelStartEvents(world()); }
void AnalyticsIntegration::sendProgressionComplete() { sendLevelCompleteEvents(world()); }
void AnalyticsIntegration::sendProgressionFail() { sendLevelFailEvents(world()); }

}  // namespace pb
