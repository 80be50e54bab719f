/*
 * Turns SDL events into calls on the world's Input system and hands back what the caller must do
 * itself as an Action. Window positions become fractions of the window, then drawable pixels
 * counted from the bottom, then points relative to the view's corner, so results are right while
 * the stored geometry matches the real window. Finger events go through a table that pairs SDL's
 * ids with small numbers. An entry is made by a press inside the view and lasts until the lift or
 * a loss of focus; while the table holds one, mouse motion is held back.
 */
#include "app/desktop_input.h"

#include <algorithm>

#include "platform/camera.h"
#include "platform/ui.h"

namespace pb::app {

// The three ranges map by offset, so Key must list its letters, digits and function keys in SDL's
// order without gaps: SDLK_c is 2 past SDLK_a and becomes Key::A + 2.
Key keyFromSdl(SDL_Keycode c) {
    if (c >= SDLK_a && c <= SDLK_z) return Key(int(Key::A) + int(c - SDLK_a));
    if (c >= SDLK_0 && c <= SDLK_9) return Key(int(Key::Digit0) + int(c - SDLK_0));
    if (c >= SDLK_F1 && c <= SDLK_F12) return Key(int(Key::F1) + int(c - SDLK_F1));
    switch (c) {
        case SDLK_ESCAPE: return Key::Escape;
        case SDLK_SPACE: return Key::Space;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return Key::Return;
        case SDLK_TAB: return Key::Tab;
        case SDLK_BACKSPACE: return Key::Backspace;
        case SDLK_LEFT: return Key::Left;
        case SDLK_RIGHT: return Key::Right;
        case SDLK_UP: return Key::Up;
        case SDLK_DOWN: return Key::Down;
        default: return Key::None;
    }
}

// The result may be negative or beyond the view when the position lies in the bars; callers either
// reject it or clamp it. With the default geometry, fraction (0.5, 0.25) becomes (270, 720).
Vec2 DesktopInput::unclampedFromFraction(float fx, float fy) const {
    const ViewGeometry& g = geometry_;
    float px = fx * float(g.drawableWidth);
    float py = (1.0f - fy) * float(g.drawableHeight);  // flip: the game's y grows upward
    return {px - float(g.view.x), py - float(g.view.y)};
}

Vec2 DesktopInput::clampToView(Vec2 p) const {
    return {std::clamp(p.x, 0.0f, float(geometry_.view.width)), std::clamp(p.y, 0.0f, float(geometry_.view.height))};
}

std::optional<Vec2> DesktopInput::fractionToScreen(float fx, float fy) const {
    Vec2 p = unclampedFromFraction(fx, fy);
    // Points exactly on an edge count as inside, which agrees with the range clampToView gives.
    if (p.x < 0 || p.y < 0 || p.x > float(geometry_.view.width) || p.y > float(geometry_.view.height))
        return std::nullopt;
    return p;
}

std::optional<Vec2> DesktopInput::windowToScreen(float x, float y) const {
    // Checked before the divisions below; a window without size gives no point.
    if (geometry_.windowWidth <= 0 || geometry_.windowHeight <= 0) return std::nullopt;
    return fractionToScreen(x / float(geometry_.windowWidth), y / float(geometry_.windowHeight));
}

// Returns the small id of a known finger, or -1 for an unknown one when create is false. Device
// and finger id are compared together. With ids 0 and 2 in use, a new finger gets 1.
int DesktopInput::fingerId(const SDL_TouchFingerEvent& e, bool create) {
    for (const Finger& f : fingers_)
        if (f.touch == e.touchId && f.finger == e.fingerId) return f.id;
    if (!create) return -1;
    // The lowest id not in use, so the first finger down is always 0.
    int id = 0;
    while (std::any_of(fingers_.begin(), fingers_.end(), [&](const Finger& f) { return f.id == id; })) ++id;
    fingers_.push_back({e.touchId, e.fingerId, id});
    return id;
}

void DesktopInput::releaseFinger(const SDL_TouchFingerEvent& e) {
    std::erase_if(fingers_, [&](const Finger& f) { return f.touch == e.touchId && f.finger == e.fingerId; });
}

void DesktopInput::setPaused(bool paused) {
    // Minimising can bring both a minimised and a focus-lost event; the second one stops here, so
    // the trace and the world get one pause.
    if (paused == paused_) return;
    paused_ = paused;
    world_.trace().event(paused ? "pause" : "resume");
    world_.setPaused(paused);
}

DesktopInput::Action DesktopInput::handle(const SDL_Event& e) {
    Input& input = world_.system<Input>();
    switch (e.type) {
        case SDL_QUIT: return Action::Quit;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) return Action::Resized;
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                // Input's held state and the finger table are dropped together. A later motion or
                // lift of an old finger then finds no id and is ignored, and mouse motion passes
                // again.
                input.releaseAll();
                fingers_.clear();
            }
            // Losing focus or being minimised is the desktop's "going to the background".
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_MINIMIZED)
                setPaused(true);
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_RESTORED)
                setPaused(false);
            return Action::None;
        case SDL_FINGERDOWN: {
            // A press in the bars around the game is no tap; its finger is ignored until it lifts.
            std::optional<Vec2> p = fractionToScreen(e.tfinger.x, e.tfinger.y);
            if (!p) return Action::None;
            int id = fingerId(e.tfinger, true);
            input.pushTouch(id, TouchPhase::Began, *p);
            const Screen& screen = world_.system<Screen>();
            // The canvas position is worked out for the trace alone; Input was given the screen
            // point.
            Vec2 canvas = fitCanvas(screen).toCanvas(*p);
            world_.trace()
                .event("pointer")
                .field("phase", "down")
                .field("finger", id)
                .field("screenX", p->x)
                .field("screenY", p->y)
                .field("canvasX", canvas.x)
                .field("canvasY", canvas.y);
            return Action::None;
        }
        case SDL_FINGERMOTION: {
            int id = fingerId(e.tfinger, false);
            // A drag that leaves the view goes on along its edge instead of breaking off. The id
            // is -1 for a press that began in the bars or was forgotten when focus was lost.
            if (id >= 0)
                input.pushTouch(id, TouchPhase::Moved, clampToView(unclampedFromFraction(e.tfinger.x, e.tfinger.y)));
            return Action::None;
        }
        case SDL_FINGERUP: {
            int id = fingerId(e.tfinger, false);
            if (id < 0) return Action::None;
            input.pushTouch(id, TouchPhase::Ended, clampToView(unclampedFromFraction(e.tfinger.x, e.tfinger.y)));
            // The entry goes after its id has been used for the Ended touch; from here on a new
            // press may get the same number.
            releaseFinger(e.tfinger);
            return Action::None;
        }
        case SDL_MOUSEMOTION:
            // While a finger (or the left button, reported as one) is down it moves the pointer.
            if (e.motion.which == SDL_TOUCH_MOUSEID || !fingers_.empty()) return Action::None;
            if (auto p = windowToScreen(float(e.motion.x), float(e.motion.y))) input.pushPointerMove(*p);
            return Action::None;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // The left button already came as a finger; touches that SDL mirrors as a mouse too.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button == SDL_BUTTON_LEFT) return Action::None;
            // For the side buttons b is Middle just until the next line, which drops them before b
            // is used.
            MouseButton b = e.button.button == SDL_BUTTON_RIGHT ? MouseButton::Secondary : MouseButton::Middle;
            if (e.button.button != SDL_BUTTON_RIGHT && e.button.button != SDL_BUTTON_MIDDLE) return Action::None;
            auto p = windowToScreen(float(e.button.x), float(e.button.y));
            if (e.type == SDL_MOUSEBUTTONDOWN) {
                if (p) input.pushMouseDown(*p, b);
            } else {
                // A press in the bars is dropped, but a release is passed on wherever it happens,
                // so a button pressed in the view and let go over the bars still comes up. Without
                // a point it is reported at the view's corner (0, 0).
                input.pushMouseUp(p ? *p : clampToView(Vec2{}), b);
            }
            return Action::None;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (e.key.repeat) return Action::None;
            Key k = keyFromSdl(e.key.keysym.sym);
            // The key is pushed before the checks below, so Input sees F3 and F5 too, besides the
            // Action they return.
            if (k != Key::None) input.pushKey(k, e.type == SDL_KEYDOWN);
            if (k == Key::F3 && e.type == SDL_KEYDOWN) return Action::ToggleOverlay;
            if (k == Key::F5 && e.type == SDL_KEYDOWN && !e.key.repeat) return Action::ReloadLevel;
            return Action::None;
        }
        default: return Action::None;
    }
}

}  // namespace pb::app
