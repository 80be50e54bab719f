// The analytics integration: starts analytics service B and its push notifications, tunes
// the ad pacing from the remote "adTimer" value, and asks for the store's review prompt on
// the first three launches. One per app run, kept across scene loads; a later one destroys
// its own object at creation.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/component.h"

namespace pb {

class AnalyticsIntegration : public Component {
    PB_COMPONENT(AnalyticsIntegration, Component)
public:
    static Ref<AnalyticsIntegration> instance;

    // Seconds; set from the remote "adTimer" value when it arrives.
    int adBreakTime = 60;

    void fields(FieldVisitor& v) override;
    void awake() override;
    void start() override;

    void HandleRating();
    // Service B's ad event with the three values unchanged.
    void TrackAdEvent(const std::string& adType, const std::string& location, const std::string& adID);

    // The level's progression events for the level loader and the core loop.
    void sendProgressionStart();
    void sendProgressionComplete();
    void sendProgressionFail();

private:
    Routine fetchRemoteConfig();
    void OnRemoteConfigFetched();
    std::string keptPacing() const;
};

// A decimal integer: an optional minus sign and digits only, within int range.
std::optional<int> parseDecimalInt(std::string_view text);

}  // namespace pb
