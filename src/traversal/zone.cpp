/*
 * Keeps a stop's zone alive while targets remain under its holder, and moves a level from one zone
 * to the next. A zone's routine refreshes its count; the fixed step acts on it, destroying the
 * object and raising zoneCleared. The manager goes by its own counter, fed through increaseTargets
 * and decreaseTargets, not by the zones' counts. When that runs out it opens the next zone, then
 * cannot advance again until onCompletingTransition has closed the previous one.
 */
#include "traversal/zone.h"

#include <string>

#include "enemies/bird.h"
#include "enemies/hunter.h"
#include "game/signals.h"
#include "platform/data.h"
#include "platform/world.h"

namespace pb {

Ref<ZoneManager> ZoneManager::instance;

namespace {
constexpr std::array<std::string_view, 4> kZoneNames = {"zone1", "zone2", "zone3", "zone4"};
}  // namespace

void Zone::checkData(std::vector<DataError>& errors) {
    // Without a holder the zone would count nothing and vanish at once, with its stop.
    if (!birdsHolder.wasSet())
        errors.push_back({"", "/birdsHolder", "expected the object holding the zone's targets, found none"});
}

void Zone::start() {
    // Counted at once, because totalTargetsLeft starts at 0 and the routine waits before its first
    // count; a fixed step in between would take the zone for cleared.
    findTheTotalTargets();
    startRoutine(delayedCheckForLeftBirds());
}

void Zone::findTheTotalTargets() {
    GameObject* holder = birdsHolder.get();
    // An egg's bird waits in an inactive holder and is not counted until it hatches.
    totalTargetsLeft = holder ? int(holder->getComponentsInChildren<TheBird>().size() +
                                    holder->getComponentsInChildren<Thehunter>().size())
                              : 0;
}

Routine Zone::delayedCheckForLeftBirds() {
    for (;;) {
        co_await wait(kRecountInterval);
        findTheTotalTargets();
    }
}

void Zone::fixedUpdate() {
    if (!canDestroy || totalTargetsLeft > 0) return;
    // A hunter keeps its zone even between two counts.
    GameObject* holder = birdsHolder.get();
    if (holder && holder->getComponentInChildren<Thehunter>()) return;
    // Lowered before the destroy, so the event and the signal come once even if another fixed step
    // reaches this zone.
    canDestroy = false;
    world().trace().event("zone_cleared").field("zone", gameObject().name());
    world().destroy(&gameObject());
    game::signals().zoneCleared.raise();
}

void ZoneManager::fields(FieldVisitor& v) {
    v.field("allZones", allZones);
    v.field("confetti", confetti);
    v.field("canDebug", canDebug);
    v.field("currentZone", currentZone, kZoneNames);
    v.op("increaseTargets", &ZoneManager::increaseTargets);
    v.op("decreaseTargets", &ZoneManager::decreaseTargets);
    v.op("onCompletingTransition", &ZoneManager::onCompletingTransition);
    v.op("previewZone", &ZoneManager::previewZone);
}

void ZoneManager::checkData(std::vector<DataError>& errors) {
    if (allZones.size() != size_t(kZones))
        errors.push_back(
            DataError{"", "/allZones",
                      "expected " + std::to_string(kZones) + " zones, found " + std::to_string(allZones.size())});
}

void ZoneManager::update() {
    if (totalTargets > 0 || isIntrasition) return;
    isIntrasition = true;
    // From index 0, the first run-out gives 1 and opens the second zone; the fourth gives 4, past
    // the last index, and shows the confetti.
    currentIndex += 1;
    if (currentIndex >= kZones) {
        if (GameObject* c = confetti.get()) c->setActive(true);
    } else {
        setZoneActive(currentIndex, true);
    }
}

void ZoneManager::onCompletingTransition() {
    isIntrasition = false;
    setZoneActive(currentIndex - 1, false);
}

void ZoneManager::previewZone() {
    if (!canDebug) return;
    for (int i = 0; i < int(allZones.size()); ++i) setZoneActive(i, i == int(currentZone));
}

void ZoneManager::setZoneActive(int index, bool active) {
    if (index < 0 || index >= int(allZones.size())) return;
    if (Zone* z = allZones[size_t(index)].get()) z->gameObject().setActive(active);
}

}  // namespace pb
