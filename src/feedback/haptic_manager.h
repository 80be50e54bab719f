// Haptic feedback of the game: three strengths of impact while the player has vibration on
// ("VIBRATION" 1), all behind one short cool-down so a burst of hits is felt as one.
#pragma once

#include "platform/component.h"
#include "platform/haptics.h"

namespace pb {

class HapticManager : public Component {
    PB_COMPONENT(HapticManager, Component)
public:
    static Ref<HapticManager> instance;

    float hapticCoolDownDleay = 0.1f;
    bool readyAfterCoolDown = true;

    // Medium impact on Android, light on every other device.
    void playTheLightHaptics();
    void playTheHeavyHaptics();
    void playTheSoftHaptics();

    void fields(FieldVisitor& v) override;
    void awake() override;

private:
    void play(HapticImpact impact);
    Routine coolDown();
};

}  // namespace pb
