// Registers this folder's component types with design data.
#include "feedback/audio_manager.h"
#include "feedback/coins.h"
#include "feedback/gameplay_feedback.h"
#include "feedback/haptic_manager.h"
#include "feedback/panel_trace.h"
#include "feedback/result_ui.h"
#include "feedback/settings.h"
#include "platform/registry.h"

namespace pb {

// Each add call passes a component class as a template argument, with no name string, so the class
// must come from one of the headers included above. A new component here needs its own line, and
// its header included.
void registerFeedbackTypes(TypeRegistry& r) {
    r.add<GameplayUiFeedback>();
    r.add<DangerEffect>();
    r.add<CoinMovingUi>();
    r.add<CoinMovement>();
    r.add<DisableItSelf>();
    r.add<ResultUI>();
    r.add<PlayerResult>();
    r.add<TabController>();
    r.add<SettingsManager>();
    r.add<HapticAndSounds>();
    r.add<AudioManager>();
    r.add<HapticManager>();
    r.add<PlayAudioClip>();
    r.add<TracedPanel>();
}

}  // namespace pb
