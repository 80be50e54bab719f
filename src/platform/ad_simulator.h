// The local stand-in for the ad network. Loads find an ad with the fill rate after the load
// time; a show of a loaded ad fails with the display-failure rate, otherwise the ad runs for
// its length and a rewarded video pays with the reward rate; then it closes (hidden). Every
// draw uses the world's seeded generator, so the same seed gives the same ads.
//
// Headless, an ad closes by itself when its length is over. With tap-to-close on (the
// window), its close control appears when the countdown ends and the ad stays until the
// player taps it. What is on screen is described by screen() for the overlay to draw.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/ads.h"

namespace pb {

class AdSimulator final : public AdBackend {
public:
    AdSimulator(World& world, AdSimulatorSettings settings);

    void initialize(const std::string& sdkKey, const std::string& userId) override;
    void createView(AdFormat format, const std::string& adUnitId, AdPosition position) override;
    void setViewBackground(AdFormat format, const std::string& adUnitId, Color color) override;
    void showView(AdFormat format, const std::string& adUnitId) override;
    void hideView(AdFormat format, const std::string& adUnitId) override;
    void load(AdFormat format, const std::string& adUnitId) override;
    bool isLoaded(AdFormat format, const std::string& adUnitId) const override;
    void show(AdFormat format, const std::string& adUnitId) override;
    void tick(double gameTime) override;

    const AdSimulatorSettings& settings() const { return settings_; }
    void setSettings(const AdSimulatorSettings& s) { settings_ = s; }
    bool tapToClose() const { return tapToClose_; }
    void setTapToClose(bool on) { tapToClose_ = on; }

    // What the overlay draws.
    struct FullScreen {
        bool showing = false;
        AdFormat format = AdFormat::Interstitial;
        double secondsLeft = 0;  // of the countdown
        bool closable = false;   // the countdown is over
    };
    struct View {
        bool created = false, shown = false, filled = false;
        AdPosition position = AdPosition::BottomCenter;
        Color background{0, 0, 0, 1};
    };
    FullScreen fullScreen() const;
    View view(AdFormat format) const;  // the banner or the MREC (the last one created)
    // Closes a full-screen ad whose countdown is over (the close control). False otherwise.
    bool close();

private:
    enum class State { Idle, Loading, Loaded, Showing };
    struct Unit {
        State state = State::Idle;
        double until = 0;  // the load or the countdown ends
        bool pays = false;
        bool rewarded = false;  // the reward of this showing was handed out
    };
    using Key = std::pair<int, std::string>;
    double lengthOf(AdFormat format) const;
    bool draw(double chance);
    void finishShowing(Unit& u, AdFormat format, const std::string& unit);

    World& world_;
    AdSimulatorSettings settings_;
    bool tapToClose_ = false;
    bool initializing_ = false, initialized_ = false;
    double initAt_ = 0;
    double now_ = 0;
    std::map<Key, Unit> units_;
    std::map<Key, View> views_;
    Key showing_{-1, {}};
    Key lastView_[2];
    struct ViewLoad {
        Key key;
        double at;
    };
    std::vector<ViewLoad> viewLoads_;
};

}  // namespace pb
