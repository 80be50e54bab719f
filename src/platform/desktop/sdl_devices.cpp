/*
 * Drives the first haptic device through SDL and passes web addresses to the system browser.
 * SdlRumble must be opened before rumble() has an effect, and a failed open() leaves it closed.
 */
#include "platform/desktop/sdl_devices.h"

#include <algorithm>

#include <SDL.h>

#include "platform/browser.h"
#include "platform/log.h"

namespace pb::desktop {

bool SdlRumble::open() {
    close();
    if (SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0) {
        logInfo("haptics", std::string("no vibration: ") + SDL_GetError());
        return false;
    }
    initialised_ = true;
    if (SDL_NumHaptics() > 0) {
        haptic_ = SDL_HapticOpen(0);
        // A device that opens but cannot rumble is closed again, so a non-null haptic_ means
        // rumble is ready.
        if (haptic_ && SDL_HapticRumbleInit(haptic_) != 0) {
            SDL_HapticClose(haptic_);
            haptic_ = nullptr;
        }
    }
    if (!haptic_) {
        logInfo("haptics", "no vibration: this machine has no rumble device");
        close();
        return false;
    }
    return true;
}

// The device goes before the subsystem it came from. Each member is cleared, so a repeated call
// does nothing.
void SdlRumble::close() {
    if (haptic_) SDL_HapticClose(haptic_);
    haptic_ = nullptr;
    if (initialised_) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    initialised_ = false;
}

void SdlRumble::rumble(float strength, int milliseconds) {
    if (!haptic_) return;
    // Negative times become 0 before the cast; -1 would otherwise wrap to over four billion
    // milliseconds.
    SDL_HapticRumblePlay(haptic_, std::clamp(strength, 0.0f, 1.0f), Uint32(std::max(0, milliseconds)));
}

bool openWebPage(std::string_view url, std::string* why) {
    // Checked here as well as by the caller, with the same check: this is the last step
    // before another program runs with the address as its argument.
    if (std::string refused = checkWebAddress(url); !refused.empty()) {
        if (why) *why = refused;
        return false;
    }
    std::string copy = normalizedWebAddress(url);
    if (SDL_OpenURL(copy.c_str()) != 0) {
        if (why) *why = SDL_GetError();
        return false;
    }
    return true;
}

}  // namespace pb::desktop
