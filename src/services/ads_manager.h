// The ad manager: every ad placement of the game. The banner runs during play, the MREC on
// the game-over screen, interstitials at game over and when the reward offer is declined,
// the rewarded video for the coin multiplier and the bonus level, and the app-open ad when
// the player comes back. Interstitials and app-open ads share one pacing gate and wait for
// a start-up delay; full-screen ads reload after they close, failed loads retry with
// back-off, and a rewarded video's outcome goes to the core loop.
//
// One per app run: the first one keeps itself in `instance` and lives across scene loads,
// a later one destroys its own object at creation.
#pragma once

#include <string>

#include "platform/ads.h"
#include "platform/component.h"

namespace pb {

class AdsManager : public Component {
    PB_COMPONENT(AdsManager, Component)
public:
    static Ref<AdsManager> instance;

    int retryAttempt = 0;
    int rvRetryAttempt = 0;
    // Ad units come from the build settings, never from scene data.
    std::string adUnitId;
    std::string bannerAdUnitId;
    std::string AppOpenAdUnitId;
    std::string mrecAdUnitId;
    std::string rvAdUnitId;
    float minDelayBetweenAds = 30.0f;
    float delayBeforeFirstAd = 30.0f;
    bool canShowAd = true;
    float timer = 0.0f;

    void fields(FieldVisitor& v) override;
    void awake() override;
    void start() override;
    void update() override;
    void onApplicationPause(bool paused) override;

    void ShowBannerAd();
    void ShowFullScreenAd();
    void ShowOrHideMRECAds(bool show);
    void ShowRewardedAd();
    bool CheckForRewardedAdAvailability();
    // The MREC was asked for and not yet hidden (it may be covered for now).
    bool isMrecShown() const { return mrecShown_; }
    // A card opens over (true) or leaves (false) the MREC's panel: the MREC stays off the
    // screen while any such card shows. No analytics: the game-over MREC was asked for once.
    void coverMrec(bool covered);
    void ShowAppOpenAdAdIfReady();
    // Reopens the pacing gate (called by name after each interstitial).
    void EnableAdDisplay();
    // Delayed reloads, called by name.
    void LoadInterstitial();
    void LoadRewardedAd();

private:
    void OnSdkInitialized();
    void InitializeInterstitialAds();
    void InitializeBannerAds();
    void InitializeMRecAds();
    void InitializeRewardedAds();
    void OnInterstitialLoadFailed();
    void OnRewardedAdLoadFailed();
    void OnRewardedAdDisplayFailed();
    void OnRewardedAdReceivedReward();
    void on(AdFormat format, AdEventKind kind, void (AdsManager::*handler)());
    AdService& ads() const;
    const std::string& network() const;

    bool mrecShown_ = false;
    int mrecCovers_ = 0;
};

}  // namespace pb
