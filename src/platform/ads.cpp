/*
 * Carries ad requests from the game to a replaceable back end and brings the results back to
 * subscribed handlers. Requests go straight through to the back end, most leaving a trace line
 * first, while results come back as events that wait in a queue guarded by a mutex. Once a frame
 * the input stage ticks the back end, then empties the queue: each event updates state or trace
 * before its handlers run. Without a back end, requests do nothing beyond their trace line and no
 * ad counts as ready.
 */
#include "platform/ads.h"

#include "platform/ad_simulator.h"

namespace pb {

const char* adFormatName(AdFormat format) {
    switch (format) {
        case AdFormat::Banner: return "banner";
        case AdFormat::Mrec: return "mrec";
        case AdFormat::Interstitial: return "interstitial";
        case AdFormat::Rewarded: return "rewarded";
        case AdFormat::AppOpen: return "app_open";
    }
    // Reached only by a value outside the enum; with no default case, compilers can warn when a
    // new format lacks a name.
    return "?";
}

bool isFullScreen(AdFormat format) {
    return format == AdFormat::Interstitial || format == AdFormat::Rewarded || format == AdFormat::AppOpen;
}

const char* adEventKindName(AdEventKind kind) {
    switch (kind) {
        case AdEventKind::Initialized: return "initialized";
        case AdEventKind::Loaded: return "loaded";
        case AdEventKind::LoadFailed: return "load_failed";
        case AdEventKind::Displayed: return "displayed";
        case AdEventKind::Clicked: return "clicked";
        case AdEventKind::Hidden: return "hidden";
        case AdEventKind::DisplayFailed: return "display_failed";
        case AdEventKind::RevenuePaid: return "revenue_paid";
        case AdEventKind::RewardReceived: return "reward_received";
        case AdEventKind::Expanded: return "expanded";
        case AdEventKind::Collapsed: return "collapsed";
    }
    return "?";
}

// Takes the event by value so it can be moved into the queue; a back end not yet attached to a
// service drops it.
void AdBackend::report(AdEvent event) {
    if (service_) service_->post(std::move(event));
}

// --- RecordingAds ---

void RecordingAds::initialize(const std::string& key, const std::string& user) {
    sdkKey = key;
    userId = user;
    // The format here is a filler, which is why summary() prints this call without one.
    calls.push_back({"initialize", AdFormat::Interstitial, {}, {}, {}});
}

void RecordingAds::createView(AdFormat f, const std::string& unit, AdPosition p) {
    calls.push_back({"createView", f, unit, p, {}});
}

void RecordingAds::setViewBackground(AdFormat f, const std::string& unit, Color c) {
    calls.push_back({"background", f, unit, {}, c});
}

void RecordingAds::show(AdFormat f, const std::string& unit) {
    calls.push_back({"show", f, unit, {}, {}});
    // Kept per format, not per unit: showing one rewarded unit makes every rewarded unit read as
    // not loaded until setLoaded() is called again.
    loaded[int(f)] = false;  // a shown ad is used up
}

std::vector<std::string> RecordingAds::summary() const {
    std::vector<std::string> out;
    for (const Call& c : calls) out.push_back(c.what == "initialize" ? c.what : c.what + " " + adFormatName(c.format));
    return out;
}

int RecordingAds::count(std::string_view what, AdFormat format) const {
    // Each comparison adds 0 or 1, so three "load" calls of which two are rewarded count as 2 for
    // rewarded.
    int n = 0;
    for (const Call& c : calls) n += c.what == what && c.format == format;
    return n;
}

// --- AdService ---

AdService::AdService(World& world) : WorldSystem(world) {
    const ServiceConfig& config = world.system<ServiceConfig>();
    // The settings must be in place before the simulator is built from them below.
    settings_ = config.settings();
    settingsValid_ = config.valid();
    setBackend(std::make_unique<AdSimulator>(world, settings_.simulator));
}

AdService::~AdService() = default;

void AdService::trace(AdFormat format, const char* action) {
    world().trace().event("ad").field("format", adFormatName(format)).field("action", action);
}

void AdService::initializeSdk() {
    // Key and user id are read at this moment, so both setters have to run before it.
    if (backend_) backend_->initialize(sdkKey_, userId_);
}

void AdService::createBanner(const std::string& unit, AdPosition position) {
    if (backend_) backend_->createView(AdFormat::Banner, unit, position);
}

void AdService::setBannerBackgroundColor(const std::string& unit, Color color) {
    if (backend_) backend_->setViewBackground(AdFormat::Banner, unit, color);
}

void AdService::showBanner(const std::string& unit) {
    trace(AdFormat::Banner, "show");
    if (backend_) backend_->showView(AdFormat::Banner, unit);
}

void AdService::hideBanner(const std::string& unit) {
    // Traced at the request itself, with the same word deliver() writes when a full-screen ad
    // closes.
    trace(AdFormat::Banner, "hidden");
    if (backend_) backend_->hideView(AdFormat::Banner, unit);
}

void AdService::createMrec(const std::string& unit, AdPosition position) {
    if (backend_) backend_->createView(AdFormat::Mrec, unit, position);
}

void AdService::showMrec(const std::string& unit) {
    trace(AdFormat::Mrec, "show");
    if (backend_) backend_->showView(AdFormat::Mrec, unit);
}

void AdService::hideMrec(const std::string& unit) {
    trace(AdFormat::Mrec, "hidden");
    if (backend_) backend_->hideView(AdFormat::Mrec, unit);
}

void AdService::load(AdFormat format, const std::string& unit) {
    trace(format, "load");
    if (backend_) backend_->load(format, unit);
}

bool AdService::isReady(AdFormat format, const std::string& unit) const {
    return backend_ && backend_->isLoaded(format, unit);
}

void AdService::show(AdFormat format, const std::string& unit) {
    trace(format, "show");
    if (backend_) backend_->show(format, unit);
}

void AdService::noteRefused(AdFormat format) { trace(format, "refused"); }

void AdService::subscribe(AdFormat format, AdEventKind kind, const Object* owner, Handler handler) {
    // The flag tells "never had an owner" from "owner destroyed"; a null owner reference alone
    // could mean either.
    subscriptions_.push_back({format, kind, owner != nullptr, RefBase(owner), std::move(handler)});
}

void AdService::post(AdEvent event) {
    std::lock_guard<std::mutex> lock(queueMutex_);
    queue_.push_back(std::move(event));
}

void AdService::deliver() {
    std::vector<AdEvent> batch;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        // Swapping keeps the lock short and lets handlers run without it. A handler may thus cause
        // a new post without deadlock; that event waits for the next delivery.
        batch.swap(queue_);
    }
    for (const AdEvent& e : batch) {
        switch (e.kind) {
            // Set before the handlers run, so they already see isInitialized() as true.
            case AdEventKind::Initialized: initialized_ = true; break;
            case AdEventKind::Loaded: trace(e.format, "loaded"); break;
            case AdEventKind::LoadFailed: trace(e.format, "load_failed"); break;
            case AdEventKind::Displayed: trace(e.format, "shown"); break;
            case AdEventKind::DisplayFailed: trace(e.format, "show_failed"); break;
            case AdEventKind::Hidden: trace(e.format, "hidden"); break;
            case AdEventKind::RewardReceived: trace(e.format, "reward"); break;
            // Clicks, revenue, expanding and collapsing leave no trace line but still reach their
            // handlers.
            default: break;
        }
        // Index loop: a handler may subscribe more handlers (the initialized handler does).
        for (size_t i = 0; i < subscriptions_.size(); ++i) {
            const Subscription& s = subscriptions_[i];
            if (s.kind != e.kind || (e.kind != AdEventKind::Initialized && s.format != e.format)) continue;
            // Checked per event, since a handler earlier in the same batch may have destroyed the
            // owner.
            if (s.owned && !s.owner.getObject()) continue;
            Handler h = s.handler;  // the vector may grow while it runs
            h(e);
        }
    }
    // Dead entries go only after the whole batch, so removal can't shift the indices of the loop
    // above.
    std::erase_if(subscriptions_, [](const Subscription& s) { return s.owned && !s.owner.getObject(); });
}

AdBackend* AdService::setBackend(std::unique_ptr<AdBackend> backend) {
    // Destroys the previous back end, so pointers or references to it end here; subscriptions and
    // queued events stay.
    backend_ = std::move(backend);
    if (backend_) backend_->attach(this);
    return backend_.get();
}

AdSimulator* AdService::simulator() const { return dynamic_cast<AdSimulator*>(backend_.get()); }

RecordingAds& AdService::record() {
    auto rec = std::make_unique<RecordingAds>();
    // Taken before the move empties `rec`; it stays valid until the back end is replaced.
    RecordingAds& out = *rec;
    setBackend(std::move(rec));
    return out;
}

void AdService::input() {
    // Ticking first lets results posted during the tick reach handlers in the same frame.
    if (backend_) backend_->tick(world().time().time);
    deliver();
}

}  // namespace pb
