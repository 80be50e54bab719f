/*
 * Names impacts and device families, picks the build's family with preprocessor checks, and
 * forwards impacts to the one back end that Haptics owns.
 */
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

const char* deviceFamilyName(DeviceFamily family) {
    switch (family) {
        case DeviceFamily::Desktop: return "desktop";
        case DeviceFamily::Android: return "android";
        case DeviceFamily::Ios: return "ios";
    }
    return "?";
}

DeviceFamily buildDeviceFamily() {
#if defined(__ANDROID__)
    return DeviceFamily::Android;
#elif defined(__APPLE__) && defined(__ENVIRONMENT_IPHONE_OS_VERSION_MIN_REQUIRED__)
    return DeviceFamily::Ios;
#else
    return DeviceFamily::Desktop;
#endif
}

void Haptics::play(HapticImpact impact) {
    // With no back end set, the request is silently dropped.
    if (backend_) backend_->play(impact);
}

HapticsBackend* Haptics::setBackend(std::unique_ptr<HapticsBackend> backend) {
    // The assignment destroys the previous back end, so pointers to it must not be used
    // afterwards.
    backend_ = std::move(backend);
    return backend_.get();
}

RecordingHaptics& Haptics::record() {
    auto rec = std::make_unique<RecordingHaptics>();
    // Taken before the move, since rec is null after it.
    RecordingHaptics& out = *rec;
    backend_ = std::move(rec);
    return out;
}

}  // namespace pb
