/*
 * Connects the game's ad requests to the ad service and feeds the service's events back into
 * loading, pacing and rewards. awake() settles which manager survives and copies the unit ids that
 * later calls pass on; start() then starts the SDK. Once the SDK reports ready, each format is set
 * up: interstitials and rewarded videos get their event handlers and a first load, the banner and
 * MREC are created. From then on a show call checks readiness, shows and reports to analytics,
 * while events bring about the next load. canShowAd is the pacing state that interstitials and
 * app-open ads both read.
 */
#include "services/ads_manager.h"

#include <algorithm>

#include "game/signals.h"
#include "game/stored_keys.h"
#include "platform/analytics.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/world.h"

namespace pb {

Ref<AdsManager> AdsManager::instance;

namespace {

constexpr const char* kBonusLevelScene = "BonusLevel";

// The level flow's controller hears the video's result; one switched off (or gone with its
// shared root) hears nothing.
bool reportToCoreLoop(World&, bool isCompleted) { return game::signals().rewardedVideo.ask(isCompleted); }

}  // namespace

void AdsManager::fields(FieldVisitor& v) {
    v.field("minDelayBetweenAds", minDelayBetweenAds);
    v.field("delayBeforeFirstAd", delayBeforeFirstAd);
    v.op("ShowBannerAd", &AdsManager::ShowBannerAd);
    v.op("ShowFullScreenAd", &AdsManager::ShowFullScreenAd);
    v.op("ShowOrHideMRECAds", &AdsManager::ShowOrHideMRECAds);
    v.op("ShowRewardedAd", &AdsManager::ShowRewardedAd);
    v.op("ShowAppOpenAdAdIfReady", &AdsManager::ShowAppOpenAdAdIfReady);
    // EnableAdDisplay and the two load methods below are also passed to invoke() as strings, so a
    // rename must change the name in both places.
    v.op("EnableAdDisplay", &AdsManager::EnableAdDisplay);
    v.op("LoadInterstitial", &AdsManager::LoadInterstitial);
    v.op("LoadRewardedAd", &AdsManager::LoadRewardedAd);
}

AdService& AdsManager::ads() const { return world().system<AdService>(); }

const std::string& AdsManager::network() const { return world().system<ServiceConfig>().settings().adNetwork; }

void AdsManager::awake() {
    // A later manager leaves before copying ids or replacing `instance`, so the first one's state
    // is untouched.
    if (AdsManager* first = instance.get(); first && first != this) {
        world().destroy(&gameObject());
        return;
    }
    instance = this;
    world().dontDestroyOnLoad(&gameObject());
    const AdUnitIds& units = world().system<ServiceConfig>().settings().adUnits;
    adUnitId = units.interstitial;
    bannerAdUnitId = units.banner;
    AppOpenAdUnitId = units.appOpen;
    mrecAdUnitId = units.mrec;
    rvAdUnitId = units.rewarded;
}

void AdsManager::start() {
    AdService& service = ads();
    const ServiceSettings& s = world().system<ServiceConfig>().settings();
    // Registered before initializeSdk() so that the completion cannot be missed, even if it comes
    // at once. The key and user id are likewise set before the SDK starts.
    service.onInitialized(this, [this](const AdEvent&) { OnSdkInitialized(); });
    service.setSdkKey(s.adSdkKey);
    service.setUserId(s.adUserId);
    service.initializeSdk();
    world().system<Analytics>().initializeA();
    ShowBannerAd();
    world().system<Analytics>().adEventB("Banner", "BottomScreen", bannerAdUnitId);
    ShowAppOpenAdAdIfReady();
    // Written after the app-open attempt above, which requires this flag to be 1. While the flag
    // is still unset that attempt only loads an ad; later launches may show one.
    world().settings().setInt(keys::firstOpen, 1);
}

// Copies the world clock and does not add up frames; ShowFullScreenAd() compares it with
// delayBeforeFirstAd.
void AdsManager::update() { timer = float(world().time().time); }

// Acts only on the return to the foreground; going into the background is ignored.
void AdsManager::onApplicationPause(bool paused) {
    if (paused) return;
    world().system<Analytics>().initializeA();
    ShowAppOpenAdAdIfReady();
}

// Adapts a handler without parameters to the service's callback, dropping the event data. Handlers
// that need no more than a counter reset subscribe directly.
void AdsManager::on(AdFormat format, AdEventKind kind, void (AdsManager::*handler)()) {
    ads().subscribe(format, kind, this, [this, handler](const AdEvent&) { (this->*handler)(); });
}

void AdsManager::OnSdkInitialized() {
    InitializeInterstitialAds();
    InitializeBannerAds();
    InitializeMRecAds();
    InitializeRewardedAds();
}

void AdsManager::InitializeInterstitialAds() {
    // A successful load clears the failure count, so the next failure starts again from the
    // shortest delay. The handlers are in place before the first load below, so its outcome is
    // seen.
    ads().subscribe(AdFormat::Interstitial, AdEventKind::Loaded, this, [this](const AdEvent&) { retryAttempt = 0; });
    on(AdFormat::Interstitial, AdEventKind::LoadFailed, &AdsManager::OnInterstitialLoadFailed);
    // Displayed and clicked need nothing; a failed display or a closed ad loads the next one.
    on(AdFormat::Interstitial, AdEventKind::DisplayFailed, &AdsManager::LoadInterstitial);
    on(AdFormat::Interstitial, AdEventKind::Hidden, &AdsManager::LoadInterstitial);
    LoadInterstitial();
}

void AdsManager::InitializeBannerAds() {
    // At the bottom on opaque black; a show asked for before this point takes effect now.
    ads().createBanner(bannerAdUnitId, AdPosition::BottomCenter);
    ads().setBannerBackgroundColor(bannerAdUnitId, Color{0, 0, 0, 1});
}

void AdsManager::InitializeMRecAds() { ads().createMrec(mrecAdUnitId, AdPosition::Centered); }

void AdsManager::InitializeRewardedAds() {
    ads().subscribe(AdFormat::Rewarded, AdEventKind::Loaded, this, [this](const AdEvent&) { rvRetryAttempt = 0; });
    on(AdFormat::Rewarded, AdEventKind::LoadFailed, &AdsManager::OnRewardedAdLoadFailed);
    on(AdFormat::Rewarded, AdEventKind::DisplayFailed, &AdsManager::OnRewardedAdDisplayFailed);
    // Closing the video only loads the next one. The reward is a separate event with its own
    // handler.
    on(AdFormat::Rewarded, AdEventKind::Hidden, &AdsManager::LoadRewardedAd);
    on(AdFormat::Rewarded, AdEventKind::RewardReceived, &AdsManager::OnRewardedAdReceivedReward);
    LoadRewardedAd();
}

void AdsManager::LoadInterstitial() { ads().load(AdFormat::Interstitial, adUnitId); }

void AdsManager::LoadRewardedAd() { ads().load(AdFormat::Rewarded, rvAdUnitId); }

void AdsManager::OnInterstitialLoadFailed() {
    ++retryAttempt;
    // The count is raised first, so waits run 2, 4, 8, 16, 32 and 64 seconds and then stay at 64.
    // The cap also keeps the shift within int range however long loading fails.
    invoke(float(1 << std::min(6, retryAttempt)), "LoadInterstitial");
}

void AdsManager::OnRewardedAdLoadFailed() {
    ++rvRetryAttempt;
    // Same back-off as for interstitials, with its own counter, so trouble with one format does
    // not slow the other.
    invoke(float(1 << std::min(6, rvRetryAttempt)), "LoadRewardedAd");
}

void AdsManager::OnRewardedAdDisplayFailed() {
    LoadRewardedAd();
    // A video that could not be displayed is reported as not completed, so the listener gets an
    // answer instead of waiting for a reward event.
    reportToCoreLoop(world(), false);
}

void AdsManager::OnRewardedAdReceivedReward() {
    // In the bonus level the reward is not passed to the core loop.
    if (world().scenes().activeSceneName() != kBonusLevelScene) reportToCoreLoop(world(), true);
}

void AdsManager::ShowBannerAd() {
    ads().showBanner(bannerAdUnitId);
    world().system<Analytics>().adEventA("show", "banner", network(), bannerAdUnitId);
}

void AdsManager::ShowFullScreenAd() {
    Analytics& analytics = world().system<Analytics>();
    // Three conditions must hold: the gate is open, an ad is loaded, and the start-up delay is
    // over. With a delay of 30, a call at 29.9 s is refused and one at 30 s may pass.
    if (canShowAd && ads().isReady(AdFormat::Interstitial, adUnitId) && timer >= delayBeforeFirstAd) {
        ads().show(AdFormat::Interstitial, adUnitId);
        canShowAd = false;
        // An interstitial shown at 100 s with a 30 s delay keeps the gate closed until about 130
        // s, for app-open ads as well.
        invoke(minDelayBetweenAds, "EnableAdDisplay");
        analytics.adEventA("show", "interstitial", network(), adUnitId);
        analytics.adEventB("interstitial", "AdBreak", adUnitId);
    } else {
        ads().noteRefused(AdFormat::Interstitial);
        analytics.adEventA("failed_show", "interstitial", network(), adUnitId);
    }
}

void AdsManager::EnableAdDisplay() { canShowAd = true; }

void AdsManager::ShowOrHideMRECAds(bool show) {
    // Remembers the request even while a card covers the panel; coverMrec() reads it to show the
    // MREC once the last card leaves.
    mrecShown_ = show;
    if (show) {
        if (mrecCovers_ == 0) ads().showMrec(mrecAdUnitId);
        world().system<Analytics>().adEventB("MREC", "Gameover", mrecAdUnitId);
    } else {
        ads().hideMrec(mrecAdUnitId);
    }
}

void AdsManager::coverMrec(bool covered) {
    const int before = mrecCovers_;
    // Counts cards, since they can overlap: with two open, closing one leaves the MREC hidden and
    // closing the second shows it. The floor at 0 absorbs an uncover without a matching cover. The
    // count changes even when no MREC is wanted, so a later show still knows about open cards.
    mrecCovers_ = std::max(0, mrecCovers_ + (covered ? 1 : -1));
    if (!mrecShown_) return;
    if (before == 0 && mrecCovers_ > 0)
        ads().hideMrec(mrecAdUnitId);
    else if (before > 0 && mrecCovers_ == 0)
        ads().showMrec(mrecAdUnitId);
}

void AdsManager::ShowRewardedAd() {
    // Rewarded videos ignore the pacing gate, and an unready one ends here without a report to the
    // core loop.
    if (!ads().isReady(AdFormat::Rewarded, rvAdUnitId)) return;
    ads().show(AdFormat::Rewarded, rvAdUnitId);
    world().system<Analytics>().adEventB("Rewarded", "Revive", rvAdUnitId);
}

bool AdsManager::CheckForRewardedAdAvailability() { return ads().isReady(AdFormat::Rewarded, rvAdUnitId); }

void AdsManager::ShowAppOpenAdAdIfReady() {
    if (ads().isReady(AdFormat::AppOpen, AppOpenAdUnitId) && world().settings().getInt(keys::firstOpen) == 1 &&
        canShowAd) {
        ads().show(AdFormat::AppOpen, AppOpenAdUnitId);
        Analytics& analytics = world().system<Analytics>();
        analytics.adEventA("show", "app_open", network(), AppOpenAdUnitId);
        analytics.adEventB("AppOpen", "Pause", AppOpenAdUnitId);
    } else {
        // No app-open events are subscribed to, so loading happens here: a call that cannot show
        // requests an ad for a later one. This branch is also taken when only the flag or the gate
        // stands in the way.
        ads().load(AdFormat::AppOpen, AppOpenAdUnitId);
    }
}

}  // namespace pb
