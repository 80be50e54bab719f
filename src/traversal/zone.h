// Zones: each stop's group of birds and hunters. A zone recounts its targets and removes
// itself, with its stop marker, once none is left, so the character walks on.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/data.h"

namespace pb {

class Zone : public Component {
    PB_COMPONENT(Zone, Component)
public:
    // How often the targets under the holder are counted, in game time.
    static constexpr float kRecountInterval = 0.25f;

    Ref<GameObject> birdsHolder;
    int totalTargetsLeft = 0;
    bool canDestroy = true;

    void fields(FieldVisitor& v) override {
        v.field("birdsHolder", birdsHolder);
        v.field("canDestroy", canDestroy);
    }
    void checkData(std::vector<DataError>& errors) override;
    void start() override;
    void fixedUpdate() override;

    int returnTheTargets() const { return totalTargetsLeft; }
    void findTheTotalTargets();

private:
    Routine delayedCheckForLeftBirds();
};

enum class CurrentZone { zone1 = 0, zone2 = 1, zone3 = 2, zone4 = 3 };

// Switches a level's four zones on in turn as its target counter, fed from the scene, runs
// out; after the fourth it shows the confetti.
class ZoneManager : public Component {
    PB_COMPONENT(ZoneManager, Component)
public:
    static Ref<ZoneManager> instance;
    static constexpr int kZones = 4;

    std::vector<Ref<Zone>> allZones;
    Ref<GameObject> confetti;
    bool canDebug = false;
    CurrentZone currentZone = CurrentZone::zone1;
    int currentIndex = 0;
    int totalTargets = 0;
    bool isIntrasition = false;

    void fields(FieldVisitor& v) override;
    void checkData(std::vector<DataError>& errors) override;
    void awake() override { instance = this; }
    void update() override;

    void increaseTargets(int amountToAdd) { totalTargets += amountToAdd; }
    void decreaseTargets() { totalTargets -= 1; }
    bool isInTransition() const { return isIntrasition; }
    void onCompletingTransition();
    // The designer's one-zone-at-a-time view: only `currentZone` active. Never used in play.
    void previewZone();

private:
    void setZoneActive(int index, bool active);
};

}  // namespace pb
