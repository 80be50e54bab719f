// Rumble and the system browser through SDL.
#pragma once

#include <string>
#include <string_view>

struct _SDL_Haptic;

namespace pb::desktop {

// The first haptic device's rumble, when the machine has one.
class SdlRumble {
public:
    SdlRumble() = default;
    ~SdlRumble() { close(); }
    SdlRumble(const SdlRumble&) = delete;
    SdlRumble& operator=(const SdlRumble&) = delete;

    // False (saying so once) when there is no device that can rumble.
    bool open();
    void close();
    bool isOpen() const { return haptic_ != nullptr; }
    // Strength 0..1 for `milliseconds`.
    void rumble(float strength, int milliseconds);

private:
    _SDL_Haptic* haptic_ = nullptr;
    bool initialised_ = false;
};

// Hands an http or https address to the desktop's browser (SDL_OpenURL runs xdg-open on
// Linux, without a shell, and does not wait). Anything else is refused with the reason.
bool openWebPage(std::string_view url, std::string* why = nullptr);

}  // namespace pb::desktop
