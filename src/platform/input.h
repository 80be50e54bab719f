// Player input: the primary mouse button and pointer, touches with finger and phase, and
// keyboard keys.
//
// Whoever feeds input (the desktop runtime, the bot, a test) pushes events at any time; the
// world's input stage latches them into the frame's state, which every component then reads
// for the rest of the frame. Screen points are pixels with the origin at the bottom-left of
// the window and y growing upward, like Camera's screen points.
//
// A button, key or finger changes state at most once per frame. An event that would undo a
// change already made in this frame (a release right after the press, a tap's end right after
// its start) and every event after it wait for the next frame, so a quick tap is always seen
// as "went down" in one frame and "went up" in a later one and is never lost.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/math.h"
#include "platform/world.h"

namespace pb {

enum class TouchPhase : uint8_t { Began, Moved, Stationary, Ended, Cancelled };
const char* touchPhaseName(TouchPhase phase);

struct Touch {
    int fingerId = 0;
    Vec2 position;       // screen pixels, origin bottom-left
    Vec2 deltaPosition;  // movement since the previous frame
    TouchPhase phase = TouchPhase::Began;
};

enum class MouseButton : uint8_t { Primary = 0, Secondary = 1, Middle = 2 };

enum class Key : uint8_t {
    None,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Digit0,
    Digit1,
    Digit2,
    Digit3,
    Digit4,
    Digit5,
    Digit6,
    Digit7,
    Digit8,
    Digit9,
    Escape,
    Space,
    Return,
    Tab,
    Backspace,
    Left,
    Right,
    Up,
    Down,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Count
};
// "A".."Z", "0".."9", "Escape", "Space", "Return", "Tab", "Backspace", "Left", "Right",
// "Up", "Down", "F1".."F12"; "" for Key::None.
std::string_view keyName(Key key);
// The key with this name (letters in either case; "Esc" and "Enter" also accepted), or
// Key::None.
Key keyFromName(std::string_view name);

class Input final : public WorldSystem {
public:
    explicit Input(World& world);

    // --- events; they take effect at the next input stage ---
    void pushPointerMove(Vec2 screen);
    void pushMouseButton(MouseButton button, bool down);
    // Moves the pointer to `screen`, then presses or releases the button there.
    void pushMouseDown(Vec2 screen, MouseButton button = MouseButton::Primary);
    void pushMouseUp(Vec2 screen, MouseButton button = MouseButton::Primary);
    // Began, Moved, Ended or Cancelled (Stationary is what a finger without events shows).
    void pushTouch(int fingerId, TouchPhase phase, Vec2 screen);
    // A finger going down and up at one point: Began this frame, Ended in the next.
    void pushTap(Vec2 screen, int fingerId = 0);
    void pushKey(Key key, bool down);
    // Lets go of everything (the window lost focus): touches are cancelled, buttons and
    // keys released.
    void releaseAll();

    // --- this frame's state ---
    bool mouseButtonDown(MouseButton button = MouseButton::Primary) const { return buttons_[idx(button)].down; }
    bool mouseButton(MouseButton button = MouseButton::Primary) const { return buttons_[idx(button)].held; }
    bool mouseButtonUp(MouseButton button = MouseButton::Primary) const { return buttons_[idx(button)].up; }
    // Where the mouse or the first finger last was.
    Vec2 mousePosition() const { return pointer_; }
    // Touches in the order their fingers went down; index 0 is the oldest. A touch that
    // ended or was cancelled is listed in that frame and gone in the next.
    const std::vector<Touch>& touches() const { return touches_; }
    size_t touchCount() const { return touches_.size(); }
    const Touch& touch(size_t index) const { return touches_.at(index); }
    const Touch* findTouch(int fingerId) const;
    bool keyDown(Key key) const { return keys_[size_t(key)].down; }
    bool key(Key key) const { return keys_[size_t(key)].held; }
    bool keyUp(Key key) const { return keys_[size_t(key)].up; }

    // With emulation on (the default), the first finger also presses, moves and releases
    // the primary mouse button, so mouse-only code works on a touch screen. Code that reads
    // both turns it off so that one tap is not seen twice. The pointer position follows the
    // first finger either way.
    bool simulateMouseWithTouches() const { return simulateMouse_; }
    void setSimulateMouseWithTouches(bool on) { simulateMouse_ = on; }

    // Latches the events pushed so far into this frame's state. The input stage calls it;
    // a second call in the same frame does nothing, so systems that need the latched state
    // early (the interface) may call it first.
    void latch();
    void input() override { latch(); }

    // Events still waiting for a later frame.
    size_t pendingEvents() const { return events_.size(); }

private:
    enum class EventKind : uint8_t { PointerMove, Button, Touch, Key };
    struct Event {
        EventKind kind;
        uint8_t code;  // button, key or touch phase
        bool down;
        bool moves;  // a button event that also moves the pointer to `position`
        int finger;
        Vec2 position;
    };
    struct State {
        bool held = false, down = false, up = false;
        bool changed() const { return down || up; }
    };
    static size_t idx(MouseButton b) { return size_t(b); }

    void beginFrame();
    // Applies one event; false when it must wait for the next frame.
    bool apply(const Event& e);
    bool applyTouch(const Event& e);
    void traceTap(Vec2 screen, int finger);
    bool buttonCanChange(size_t b, bool down) const;
    void setButton(size_t b, bool down);
    Touch* touchOf(int finger);

    std::vector<Event> events_;
    std::vector<Touch> touches_;
    State buttons_[3];
    State keys_[size_t(Key::Count)];
    Vec2 pointer_;
    bool simulateMouse_ = true;
    // Finger that drives the pointer (and the emulated mouse button); -1 when none.
    int pointerFinger_ = -1;
    bool pointerFingerPresses_ = false;  // its Began pressed the emulated button
    uint64_t latchedFrame_ = UINT64_MAX;
};

}  // namespace pb
