// SDL's events turned into the engine's Input, in the game view's screen points (pixels,
// origin at the bottom-left of the letterboxed view, y up).
//
// Mouse and touch are one tap: the runtime asks SDL to report the left mouse button as a
// finger (and real touches not as a mouse), so both arrive here as finger events and reach
// Input as touches; Input's mouse emulation then presses its primary button for the first
// finger. Other mouse buttons and the wheel-less pointer motion pass as mouse input.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <SDL.h>

#include "platform/desktop/gl_renderer.h"
#include "platform/input.h"
#include "platform/world.h"

namespace pb::app {

struct ViewGeometry {
    int windowWidth = 540, windowHeight = 960;      // SDL window units (mouse coordinates)
    int drawableWidth = 540, drawableHeight = 960;  // pixels drawn into
    desktop::PixelRect view{0, 0, 540, 960};        // the game inside the drawable
    std::array<float, 4> safe{};                    // the view's safe insets: left, right, top, bottom
};

// The key an SDL key code stands for, or Key::None.
Key keyFromSdl(SDL_Keycode code);

class DesktopInput {
public:
    explicit DesktopInput(World& world) : world_(world) {}

    void setGeometry(const ViewGeometry& g) { geometry_ = g; }
    const ViewGeometry& geometry() const { return geometry_; }

    // What the runtime must do itself after an event.
    enum class Action { None, Quit, ToggleOverlay, Resized, ReloadLevel };
    Action handle(const SDL_Event& e);
    // Delivers the application pause (true) or resume to the game, once per change.
    void setPaused(bool paused);
    bool paused() const { return paused_; }

    // Window position (SDL units, origin top-left) to a screen point of the game view;
    // nullopt outside it (in the bars).
    std::optional<Vec2> windowToScreen(float x, float y) const;
    // Drawable position as a fraction of the window (SDL's finger coordinates).
    std::optional<Vec2> fractionToScreen(float fx, float fy) const;

private:
    bool paused_ = false;
    struct Finger {
        SDL_TouchID touch;
        SDL_FingerID finger;
        int id;
    };
    Vec2 clampToView(Vec2 p) const;
    Vec2 unclampedFromFraction(float fx, float fy) const;
    int fingerId(const SDL_TouchFingerEvent& e, bool create);
    void releaseFinger(const SDL_TouchFingerEvent& e);

    World& world_;
    ViewGeometry geometry_;
    std::vector<Finger> fingers_;
};

}  // namespace pb::app
