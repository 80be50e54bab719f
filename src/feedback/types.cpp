// Registers this folder's component types with design data.
#include "feedback/audio_manager.h"
#include "feedback/haptic_manager.h"
#include "feedback/settings.h"
#include "platform/registry.h"

namespace pb {

void registerFeedbackTypes(TypeRegistry& r) {
    r.add<SettingsManager>();
    r.add<HapticAndSounds>();
    r.add<AudioManager>();
    r.add<HapticManager>();
    r.add<PlayAudioClip>();
}

}  // namespace pb
