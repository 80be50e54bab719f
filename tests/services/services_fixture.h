// A small app for the service components: a world on the virtual clock with the build's
// service settings, recording ad and analytics back ends, two scenes (a level and the bonus
// level, each with the level flow's core loop, whose payouts tell the rewarded results it
// heard), and the ad manager
// and analytics integration made as the loading scene makes them.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "feedback/result_ui.h"
#include "flow/core_loop_ui.h"
#include "platform/ads.h"
#include "platform/analytics.h"
#include "platform/registry.h"
#include "platform/review_prompt.h"
#include "platform/scene.h"
#include "platform/service_settings.h"
#include "platform/settings.h"
#include "platform/world.h"
#include "services/ads_manager.h"
#include "services/analytics_integration.h"
#include "support/game_fixture.h"

namespace pb::test {

// The build settings of the test app: interstitial 1111..., rewarded 2222..., banner 3333...,
// MREC 4444..., app-open 5555....
inline std::string gameJson() {
    return R"({"scenes": ["Level01", "BonusLevel"], "services": {"adSdkKey": ")" + std::string(86, 'K') +
           R"(", "adUserId": "USER_ID", "adUnits": {"interstitial": "1111111111111111",
           "rewarded": "2222222222222222", "banner": "3333333333333333", "mrec": "4444444444444444",
           "appOpen": "5555555555555555"}, "adNetwork": "sim",
           "analyticsA": {"gameKey": "game-key-a", "secretKey": "secret-key-a"},
           "analyticsB": {"appId": "app-id-b"}, "remoteConfigSeconds": 1}})";
}

class ServicesApp {
public:
    static constexpr double kDt = 1.0 / 60.0;

    explicit ServicesApp(std::string dataDir = {}) {
        assets_ = freshTempPath("services");
        std::filesystem::create_directories(assets_ / "scenes");
        const char* level =
            R"({"objects": [{"name": "commonLevel", "components": [{"type": "CoreLoopUi", "commonLevel": "."}]}]})";
        std::ofstream(assets_ / "scenes" / "Level01.json") << level;
        std::ofstream(assets_ / "scenes" / "BonusLevel.json") << level;
        std::ofstream(assets_ / "game.json") << gameJson();
        registerPlatformTypes(types_);
        types_.add<AdsManager>();
        types_.add<AnalyticsIntegration>();
        types_.add<CoreLoopUi>();
        types_.add<ResultUI>();
        WorldConfig cfg;
        cfg.registry = &types_;
        cfg.assetsDir = assets_.string();
        cfg.dataDir = std::move(dataDir);
        world_ = std::make_unique<World>(cfg);
        world_->scenes().setBuildList({"Level01", "BonusLevel"});
        EXPECT_TRUE(world_->system<ServiceConfig>().valid());
        ads_ = &world_->system<AdService>().record();
        analytics_ = &world_->system<Analytics>().record();
        review_ = &world_->system<ReviewPrompt>().record();
        trace_.attach(*world_);
    }
    ~ServicesApp() {
        world_.reset();
        std::filesystem::remove_all(assets_);
    }

    World& world() { return *world_; }
    RecordingAds& ads() { return *ads_; }
    RecordingAnalytics& analytics() { return *analytics_; }
    RecordingReview& review() { return *review_; }
    AdService& service() { return world_->system<AdService>(); }
    // Trace lines of one event.
    std::vector<std::string> events(std::string_view event) const { return trace_.events(event); }
    // The rewarded results the core loop heard, in order: true for a completed video.
    std::vector<bool> heard() const {
        std::vector<bool> out;
        for (const std::string& payout : trace_.events("payout"))
            out.push_back(payout.find(R"("video":true)") != std::string::npos);
        return out;
    }

    AdsManager* makeAdsManager() { return world_->createObject("AdsManager")->addComponent<AdsManager>(); }
    AnalyticsIntegration* makeAnalytics() {
        return world_->createObject("AnalyticsIntegration")->addComponent<AnalyticsIntegration>();
    }
    // Makes the ad manager, runs its start-up and reports the service initialized.
    AdsManager* startAds() {
        AdsManager* m = makeAdsManager();
        world_->frame(kDt);
        post(AdEventKind::Initialized, AdFormat::Interstitial);
        world_->frame(kDt);
        return m;
    }
    void post(AdEventKind kind, AdFormat format) { service().post({kind, format, "", {}}); }
    // Runs frames until the game clock reaches `t`.
    void runUntil(double t) {
        while (world_->time().time + 1e-9 < t) world_->frame(kDt);
    }
    // The analytics events sent since the last call, service first.
    std::vector<std::vector<std::string>> takeEvents() {
        auto all = analytics_->events();
        std::vector<std::vector<std::string>> fresh(all.begin() + std::ptrdiff_t(seen_), all.end());
        seen_ = all.size();
        return fresh;
    }

private:
    std::filesystem::path assets_;
    TypeRegistry types_;
    std::unique_ptr<World> world_;
    RecordingAds* ads_ = nullptr;
    RecordingAnalytics* analytics_ = nullptr;
    RecordingReview* review_ = nullptr;
    size_t seen_ = 0;
    TraceLines trace_;
};

}  // namespace pb::test
