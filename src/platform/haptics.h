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

    // Replaces the back end (null: none). Returns the new one.
    HapticsBackend* setBackend(std::unique_ptr<HapticsBackend> backend);
    HapticsBackend* backend() const { return backend_.get(); }
    // Installs a fresh recording back end and returns it.
    RecordingHaptics& record();

private:
    std::unique_ptr<HapticsBackend> backend_;
};

}  // namespace pb
