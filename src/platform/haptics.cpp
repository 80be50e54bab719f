#include "platform/haptics.h"

namespace pb {

const char* hapticImpactName(HapticImpact impact) {
    switch (impact) {
        case HapticImpact::Light: return "light";
        case HapticImpact::Medium: return "medium";
        case HapticImpact::Heavy: return "heavy";
        case HapticImpact::Soft: return "soft";
    }
    return "?";
}

void Haptics::play(HapticImpact impact) {
    if (backend_) backend_->play(impact);
}

HapticsBackend* Haptics::setBackend(std::unique_ptr<HapticsBackend> backend) {
    backend_ = std::move(backend);
    return backend_.get();
}

RecordingHaptics& Haptics::record() {
    auto rec = std::make_unique<RecordingHaptics>();
    RecordingHaptics& out = *rec;
    backend_ = std::move(rec);
    return out;
}

}  // namespace pb
