/*
 * Plays the part of an ad network on game time. Requests only set states and deadlines, and tick
 * moves them on: it completes the start-up, resolves loads and ends showings. Full-screen ads go
 * from Idle through Loading and Loaded to Showing and back to Idle, with at most one on screen,
 * named by showing_. Banners and MRECs live in a separate map with their own load queue. Outcomes
 * are reported as events to the ad service, which queues them for its handlers.
 */
#include "platform/ad_simulator.h"

namespace pb {

namespace {
// A banner or MREC that found no ad asks the network again after this long.
constexpr double kViewRetrySeconds = 30.0;
}  // namespace

AdSimulator::AdSimulator(World& world, AdSimulatorSettings settings) : world_(world), settings_(settings) {
    // Requests made before the first tick need a valid clock for their deadlines.
    now_ = world.time().time;
}

// Chances of 0 and 1 are settled without touching the generator, so such settings do not shift the
// world's random sequence.
bool AdSimulator::draw(double chance) {
    if (chance >= 1.0) return true;
    if (chance <= 0.0) return false;
    return world_.random().value() < float(chance);
}

double AdSimulator::lengthOf(AdFormat format) const {
    switch (format) {
        case AdFormat::Rewarded: return settings_.rewardedSeconds;
        case AdFormat::AppOpen: return settings_.appOpenSeconds;
        default: return settings_.interstitialSeconds;
    }
}

void AdSimulator::initialize(const std::string&, const std::string&) {
    // A repeated call must not push the start-up deadline back.
    if (initializing_ || initialized_) return;
    initializing_ = true;
    initAt_ = now_ + settings_.initSeconds;
}

void AdSimulator::createView(AdFormat format, const std::string& unit, AdPosition position) {
    Key key{int(format), unit};
    // The entry may already exist from an earlier show, hide or creation; its shown and filled
    // flags are kept, and a view that already has its ad is not loaded again.
    View& v = views_[key];
    v.created = true;
    v.position = position;
    lastView_[format == AdFormat::Mrec ? 1 : 0] = key;
    if (!v.filled) viewLoads_.push_back({key, now_ + settings_.loadSeconds});
}

void AdSimulator::setViewBackground(AdFormat format, const std::string& unit, Color color) {
    // Unlike show and hide, a colour set for a view with no entry yet is dropped.
    auto it = views_.find({int(format), unit});
    if (it != views_.end()) it->second.background = color;
}

// A show or hide before the view is created is kept and takes effect when it is.
void AdSimulator::showView(AdFormat format, const std::string& unit) { views_[{int(format), unit}].shown = true; }

void AdSimulator::hideView(AdFormat format, const std::string& unit) { views_[{int(format), unit}].shown = false; }

void AdSimulator::load(AdFormat format, const std::string& unit) {
    if (!initialized_ && !initializing_) {
        report({AdEventKind::LoadFailed, format, unit, "the ad service has not been started"});
        return;
    }
    if (unit.empty()) {
        report({AdEventKind::LoadFailed, format, unit, "no ad unit id"});
        return;
    }
    // A unit seen for the first time starts out Idle. If start-up ends at 2 s and loading takes 1
    // s, a load asked for at 0.5 s ends at 3 s; once start-up is past, the current time is the
    // later one and counts instead.
    Unit& u = units_[{int(format), unit}];
    if (u.state != State::Idle) return;  // already loading, loaded or on screen
    u.state = State::Loading;
    // A load asked for before the service is up starts when it is.
    u.until = std::max(now_, initAt_) + settings_.loadSeconds;
}

bool AdSimulator::isLoaded(AdFormat format, const std::string& unit) const {
    auto it = units_.find({int(format), unit});
    return it != units_.end() && it->second.state == State::Loaded;
}

void AdSimulator::show(AdFormat format, const std::string& unit) {
    Key key{int(format), unit};
    auto it = units_.find(key);
    if (it == units_.end() || it->second.state != State::Loaded) {
        report({AdEventKind::DisplayFailed, format, unit, "no ad is loaded"});
        return;
    }
    Unit& u = it->second;
    // This refusal leaves the unit Loaded, so the same ad can be shown once the screen is free.
    if (showing_.first >= 0) {
        report({AdEventKind::DisplayFailed, format, unit, "another ad is on screen"});
        return;
    }
    if (draw(settings_.displayFailRate)) {
        u.state = State::Idle;  // the ad is spent
        report({AdEventKind::DisplayFailed, format, unit, "the ad could not be displayed"});
        return;
    }
    u.state = State::Showing;
    u.until = now_ + lengthOf(format);
    // Whether the ad pays is decided when it opens and handed out when it ends. Other formats skip
    // the draw.
    u.pays = format == AdFormat::Rewarded && draw(settings_.rewardRate);
    u.rewarded = false;
    showing_ = key;
    report({AdEventKind::Displayed, format, unit, {}});
    report({AdEventKind::RevenuePaid, format, unit, {}});
}

// With tap-to-close on, this hands out the reward and leaves the ad up. The rewarded flag then
// stops tick from coming back here, and close does the rest.
void AdSimulator::finishShowing(Unit& u, AdFormat format, const std::string& unit) {
    if (!u.rewarded) {
        u.rewarded = true;
        if (u.pays) report({AdEventKind::RewardReceived, format, unit, {}});
    }
    if (tapToClose_) return;  // waits for the close control
    u.state = State::Idle;
    showing_ = {-1, {}};
    report({AdEventKind::Hidden, format, unit, {}});
}

bool AdSimulator::close() {
    if (showing_.first < 0) return false;
    Unit& u = units_[showing_];
    if (u.until > now_) return false;
    // Format and unit are copied because showing_ is reset before the Hidden event that needs
    // them.
    const AdFormat format = AdFormat(showing_.first);
    const std::string unit = showing_.second;
    // Covers a tap that arrives before tick has handled the end of the countdown; the flag keeps
    // the reward from being paid twice.
    if (!u.rewarded) {
        u.rewarded = true;
        if (u.pays) report({AdEventKind::RewardReceived, format, unit, {}});
    }
    u.state = State::Idle;
    showing_ = {-1, {}};
    report({AdEventKind::Hidden, format, unit, {}});
    return true;
}

void AdSimulator::tick(double gameTime) {
    now_ = gameTime;
    // Start-up is settled before the loads, so Initialized is reported ahead of any load result
    // from the same tick.
    if (initializing_ && now_ >= initAt_) {
        initializing_ = false;
        initialized_ = true;
        report({AdEventKind::Initialized, AdFormat::Interstitial, {}, {}});
    }
    // Reports are only queued by the service, so no handler can add a unit while this loop walks
    // the map.
    for (auto& [key, u] : units_) {
        const AdFormat format = AdFormat(key.first);
        if (u.state == State::Loading && now_ >= u.until) {
            if (draw(settings_.fillRate)) {
                u.state = State::Loaded;
                report({AdEventKind::Loaded, format, key.second, {}});
            } else {
                u.state = State::Idle;
                report({AdEventKind::LoadFailed, format, key.second, "no fill"});
            }
        } else if (u.state == State::Showing && now_ >= u.until && !(tapToClose_ && u.rewarded)) {
            finishShowing(u, format, key.second);
        }
    }
    for (size_t i = 0; i < viewLoads_.size();) {
        if (now_ < viewLoads_[i].at) {
            ++i;
            continue;
        }
        // Copied because the erase on the next line destroys the entry. The index stays put after
        // an erase, as the next entry slides into its place.
        const Key key = viewLoads_[i].key;
        viewLoads_.erase(viewLoads_.begin() + std::ptrdiff_t(i));
        View& v = views_[key];
        const AdFormat format = AdFormat(key.first);
        if (key.second.empty()) {
            report({AdEventKind::LoadFailed, format, key.second, "no ad unit id"});
        } else if (draw(settings_.fillRate)) {
            v.filled = true;
            report({AdEventKind::Loaded, format, key.second, {}});
        } else {
            report({AdEventKind::LoadFailed, format, key.second, "no fill"});
            // The retry lands at the end of the list being walked, but its time is 30 s ahead, so
            // this pass steps over it. A missing unit id gets no retry.
            viewLoads_.push_back({key, now_ + kViewRetrySeconds});
        }
    }
}

AdSimulator::FullScreen AdSimulator::fullScreen() const {
    FullScreen f;
    if (showing_.first < 0) return f;
    auto it = units_.find(showing_);
    if (it == units_.end()) return f;
    f.showing = true;
    f.format = AdFormat(showing_.first);
    f.secondsLeft = std::max(0.0, it->second.until - now_);
    // Shows the same condition that close checks, so the control appears just when a tap would
    // work.
    f.closable = f.secondsLeft <= 0.0;
    return f;
}

AdSimulator::View AdSimulator::view(AdFormat format) const {
    // Slot 1 holds the MREC and slot 0 serves any other format. When no entry matches the key, a
    // default view that is neither created nor shown is returned.
    const Key& key = lastView_[format == AdFormat::Mrec ? 1 : 0];
    auto it = views_.find(key);
    return it == views_.end() ? View{} : it->second;
}

}  // namespace pb
