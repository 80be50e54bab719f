// Haptic feedback: short preset impacts, played by a back end that is swappable (none until
// one is set, a recording one in tests, the device's rumble on the desktop when it has one).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/world.h"

namespace pb {

enum class HapticImpact : uint8_t { Light, Medium, Heavy, Soft };
const char* hapticImpactName(HapticImpact impact);

// The kind of device the game runs on. Haptic patterns feel different from one family to
// the next, so the game may pick another preset for the same effect on some of them.
enum class DeviceFamily : uint8_t { Desktop, Android, Ios };
const char* deviceFamilyName(DeviceFamily family);
// The family this build was made for.
DeviceFamily buildDeviceFamily();

class HapticsBackend {
public:
    virtual ~HapticsBackend() = default;
    virtual void play(HapticImpact impact) = 0;
};

// Keeps every impact asked for, in order.
class RecordingHaptics final : public HapticsBackend {
public:
    std::vector<HapticImpact> played;
    void play(HapticImpact impact) override { played.push_back(impact); }
};

class Haptics final : public WorldSystem {
public:
    using WorldSystem::WorldSystem;

    void play(HapticImpact impact);

    // Which kind of device plays the presets; the build's own family unless set (tests try
    // the others).
    DeviceFamily deviceFamily() const { return family_; }
    void setDeviceFamily(DeviceFamily family) { family_ = family; }

    // Replaces the back end (null: none). Returns the new one.
    HapticsBackend* setBackend(std::unique_ptr<HapticsBackend> backend);
    HapticsBackend* backend() const { return backend_.get(); }
    // Installs a fresh recording back end and returns it.
    RecordingHaptics& record();

private:
    std::unique_ptr<HapticsBackend> backend_;
    DeviceFamily family_ = buildDeviceFamily();
};

}  // namespace pb
