// Ad mediation: the banner, the medium rectangle (MREC), and full-screen interstitials,
// rewarded videos and app-open ads, each named by its ad unit id.
//
// The game talks to the AdService system; the service hands each request to a back end (the
// local simulator by default, since there is no network; a recording one in tests). Back
// ends report results (loaded, displayed, hidden, reward ...) by posting AdEvents, from any
// thread; the service queues them and delivers them on the main thread at one fixed point of
// the frame, the systems' input stage (after the fixed steps, before start and update), to
// the handlers subscribed for that format and kind. Handlers owned by a destroyed object are
// skipped. Every request and every result goes to the trace as `ad` (format, action); ad
// unit ids and the SDK key never do.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"
#include "platform/ref.h"
#include "platform/service_settings.h"
#include "platform/world.h"

namespace pb {

enum class AdFormat : uint8_t { Banner, Mrec, Interstitial, Rewarded, AppOpen };
// "banner", "mrec", "interstitial", "rewarded", "app_open".
const char* adFormatName(AdFormat format);
bool isFullScreen(AdFormat format);

enum class AdEventKind : uint8_t {
    Initialized,  // the service is ready (format and unit unused)
    Loaded,
    LoadFailed,
    Displayed,
    Clicked,
    Hidden,  // a full-screen ad was closed
    DisplayFailed,
    RevenuePaid,
    RewardReceived,
    Expanded,
    Collapsed,
};
const char* adEventKindName(AdEventKind kind);

struct AdEvent {
    AdEventKind kind = AdEventKind::Loaded;
    AdFormat format = AdFormat::Interstitial;
    std::string adUnitId;
    std::string error;  // why a load or display failed
};

// Where a banner or MREC sits on the screen.
enum class AdPosition : uint8_t { TopCenter, Centered, BottomCenter };

class AdService;

// The mediation library behind the service. Requests arrive on the main thread; results go
// back through report(), which may be called from any thread.
class AdBackend {
public:
    virtual ~AdBackend() = default;
    virtual void initialize(const std::string& sdkKey, const std::string& userId) = 0;
    virtual void createView(AdFormat format, const std::string& adUnitId, AdPosition position) = 0;
    virtual void setViewBackground(AdFormat format, const std::string& adUnitId, Color color) = 0;
    virtual void showView(AdFormat format, const std::string& adUnitId) = 0;
    virtual void hideView(AdFormat format, const std::string& adUnitId) = 0;
    virtual void load(AdFormat format, const std::string& adUnitId) = 0;
    virtual bool isLoaded(AdFormat format, const std::string& adUnitId) const = 0;
    virtual void show(AdFormat format, const std::string& adUnitId) = 0;
    // Once per frame on the main thread, with the game clock, before results are delivered.
    virtual void tick(double /*gameTime*/) {}

    void attach(AdService* service) { service_ = service; }

protected:
    void report(AdEvent event);

private:
    AdService* service_ = nullptr;
};

// Keeps every request; tests answer them by posting events to the service and choose what
// is loaded.
class RecordingAds final : public AdBackend {
public:
    struct Call {
        std::string what;  // "initialize", "createView", "background", "showView", "hideView", "load", "show"
        AdFormat format = AdFormat::Interstitial;
        std::string adUnitId;
        AdPosition position = AdPosition::BottomCenter;
        Color color;
    };
    std::vector<Call> calls;
    std::string sdkKey, userId;
    bool loaded[5] = {false, false, false, false, false};

    void initialize(const std::string& key, const std::string& user) override;
    void createView(AdFormat f, const std::string& unit, AdPosition p) override;
    void setViewBackground(AdFormat f, const std::string& unit, Color c) override;
    void showView(AdFormat f, const std::string& unit) override { calls.push_back({"showView", f, unit, {}, {}}); }
    void hideView(AdFormat f, const std::string& unit) override { calls.push_back({"hideView", f, unit, {}, {}}); }
    void load(AdFormat f, const std::string& unit) override { calls.push_back({"load", f, unit, {}, {}}); }
    bool isLoaded(AdFormat f, const std::string&) const override { return loaded[int(f)]; }
    void show(AdFormat f, const std::string& unit) override;
    void setLoaded(AdFormat f, bool on) { loaded[int(f)] = on; }
    // "load interstitial", "show rewarded", "showView banner" ... in order.
    std::vector<std::string> summary() const;
    // How many requests of this kind and format were made.
    int count(std::string_view what, AdFormat format) const;
};

class AdSimulator;

class AdService final : public WorldSystem {
public:
    using Handler = std::function<void(const AdEvent&)>;

    // Starts with the local simulator, set up from the build settings and ads.json.
    explicit AdService(World& world);
    ~AdService() override;

    // --- requests, as the mediation library takes them ---
    void setSdkKey(std::string key) { sdkKey_ = std::move(key); }
    void setUserId(std::string id) { userId_ = std::move(id); }
    void initializeSdk();
    bool isInitialized() const { return initialized_; }
    void createBanner(const std::string& adUnitId, AdPosition position);
    void setBannerBackgroundColor(const std::string& adUnitId, Color color);
    void showBanner(const std::string& adUnitId);
    void hideBanner(const std::string& adUnitId);
    void createMrec(const std::string& adUnitId, AdPosition position);
    void showMrec(const std::string& adUnitId);
    void hideMrec(const std::string& adUnitId);
    // Interstitials, rewarded videos and app-open ads.
    void load(AdFormat format, const std::string& adUnitId);
    bool isReady(AdFormat format, const std::string& adUnitId) const;
    void show(AdFormat format, const std::string& adUnitId);
    // The game turned a show request down itself (traced as "refused").
    void noteRefused(AdFormat format);

    // Calls `handler` for each event of this kind and format (any format for Initialized)
    // while `owner` lives (null: for as long as the service lives).
    void subscribe(AdFormat format, AdEventKind kind, const Object* owner, Handler handler);
    void onInitialized(const Object* owner, Handler handler) {
        subscribe(AdFormat::Interstitial, AdEventKind::Initialized, owner, std::move(handler));
    }

    // Queues a result for the next delivery; safe from any thread.
    void post(AdEvent event);
    // Delivers what is queued now (the input stage does this each frame).
    void deliver();

    // The build settings the service was made with (errors already reported).
    const ServiceSettings& settings() const { return settings_; }
    bool settingsValid() const { return settingsValid_; }

    // Replaces the back end (null: none). Returns the new one.
    AdBackend* setBackend(std::unique_ptr<AdBackend> backend);
    AdBackend* backend() const { return backend_.get(); }
    // The simulator when it is the back end, else null.
    AdSimulator* simulator() const;
    RecordingAds& record();

    void input() override;

private:
    struct Subscription {
        AdFormat format;
        AdEventKind kind;
        bool owned;
        RefBase owner;
        Handler handler;
    };
    void trace(AdFormat format, const char* action);

    std::unique_ptr<AdBackend> backend_;
    ServiceSettings settings_;
    bool settingsValid_ = false;
    std::string sdkKey_, userId_;
    bool initialized_ = false;
    std::vector<Subscription> subscriptions_;
    std::mutex queueMutex_;
    std::vector<AdEvent> queue_;
};

}  // namespace pb
