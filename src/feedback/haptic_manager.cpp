/*
 * Turns requests for light, heavy and soft impacts into device haptics through one shared gate.
 * The three public methods only choose the impact; play checks the stored vibration setting and
 * the ready flag, closes the gate, fires the impact and starts the routine that reopens it.
 * Because the gate is shared, a soft impact can shut out a heavy one that follows too soon.
 */
#include "feedback/haptic_manager.h"

#include "game/stored_keys.h"
#include "platform/settings.h"
#include "platform/trace.h"
#include "platform/world.h"

namespace pb {

Ref<HapticManager> HapticManager::instance;

void HapticManager::fields(FieldVisitor& v) {
    v.field("hapticCoolDownDleay", hapticCoolDownDleay);
    v.field("readyAfterCoolDown", readyAfterCoolDown);
    v.op("playTheLightHaptics", &HapticManager::playTheLightHaptics);
    v.op("playTheHeavyHaptics", &HapticManager::playTheHeavyHaptics);
    v.op("playTheSoftHaptics", &HapticManager::playTheSoftHaptics);
}

void HapticManager::awake() {
    if (instance && instance.get() != this) {
        world().destroy(&gameObject());
        return;
    }
    instance = this;
    world().dontDestroyOnLoad(&gameObject());
}

void HapticManager::playTheLightHaptics() {
    // A light tap is barely felt on Android motors; medium reads the same there.
    const bool android = world().system<Haptics>().deviceFamily() == DeviceFamily::Android;
    play(android ? HapticImpact::Medium : HapticImpact::Light);
}

void HapticManager::playTheHeavyHaptics() { play(HapticImpact::Heavy); }

void HapticManager::playTheSoftHaptics() { play(HapticImpact::Soft); }

void HapticManager::play(HapticImpact impact) {
    // Refused requests are dropped, not queued: with a 0.1 s delay, a call 0.05 s after a played
    // impact does nothing and does not extend the wait.
    if (world().settings().getInt(keys::vibration) != 1 || !readyAfterCoolDown) return;
    readyAfterCoolDown = false;
    world().system<Haptics>().play(impact);
    world().trace().event("haptic").field("preset", hapticImpactName(impact));
    startRoutine(coolDown());
}

Routine HapticManager::coolDown() {
    co_await wait(hapticCoolDownDleay);
    readyAfterCoolDown = true;
}

}  // namespace pb
