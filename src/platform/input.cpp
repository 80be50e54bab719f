/*
 * Turns queued input events into per-frame state. The push functions only append to a queue;
 * latch, which acts once per frame count, clears the last frame's edges and then applies events
 * from the front until one has to wait. That event and those behind it stay queued in order. Mouse
 * and touch meet in the pointer position and the primary button, which one finger at a time can
 * drive. An event is refused before it alters any state, so it can be retried whole in the next
 * frame.
 */
#include "platform/input.h"

#include <array>
#include <cctype>

#include "platform/camera.h"
#include "platform/trace.h"
#include "platform/ui.h"

namespace pb {

const char* touchPhaseName(TouchPhase phase) {
    switch (phase) {
        case TouchPhase::Began: return "began";
        case TouchPhase::Moved: return "moved";
        case TouchPhase::Stationary: return "stationary";
        case TouchPhase::Ended: return "ended";
        case TouchPhase::Cancelled: return "cancelled";
    }
    return "?";
}

namespace {

// Indexed by the numeric value of Key, so the order must match the enum: index 0 is None, 1 is A,
// 27 is Digit0. An entry missing at the end would still compile and leave an empty name.
constexpr std::array<std::string_view, size_t(Key::Count)> kKeyNames = {
    "",     "A",  "B",  "C",  "D",  "E",  "F",  "G",      "H",     "I",      "J",   "K",         "L",    "M",     "N",
    "O",    "P",  "Q",  "R",  "S",  "T",  "U",  "V",      "W",     "X",      "Y",   "Z",         "0",    "1",     "2",
    "3",    "4",  "5",  "6",  "7",  "8",  "9",  "Escape", "Space", "Return", "Tab", "Backspace", "Left", "Right", "Up",
    "Down", "F1", "F2", "F3", "F4", "F5", "F6", "F7",     "F8",    "F9",     "F10", "F11",       "F12",
};

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The casts matter because std::tolower is undefined for negative values, which a plain char
    // above 127 can have.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool ends(TouchPhase p) { return p == TouchPhase::Ended || p == TouchPhase::Cancelled; }

}  // namespace

std::string_view keyName(Key key) {
    size_t i = size_t(key);
    return i < kKeyNames.size() ? kKeyNames[i] : std::string_view();
}

Key keyFromName(std::string_view name) {
    if (name.empty()) return Key::None;
    if (equalsIgnoreCase(name, "Esc")) return Key::Escape;
    if (equalsIgnoreCase(name, "Enter")) return Key::Return;
    // Starts at 1 to skip the empty name of Key::None.
    for (size_t i = 1; i < kKeyNames.size(); ++i)
        if (equalsIgnoreCase(name, kKeyNames[i])) return Key(i);
    return Key::None;
}

Input::Input(World& world) : WorldSystem(world) {}

// --- events ---

void Input::pushPointerMove(Vec2 screen) { events_.push_back({EventKind::PointerMove, 0, false, false, -1, screen}); }

void Input::pushMouseButton(MouseButton button, bool down) {
    events_.push_back({EventKind::Button, uint8_t(button), down, false, -1, {}});
}

// One event, so that a release that waits for the next frame keeps the pointer where the
// press was until then.
void Input::pushMouseDown(Vec2 screen, MouseButton button) {
    events_.push_back({EventKind::Button, uint8_t(button), true, true, -1, screen});
}

void Input::pushMouseUp(Vec2 screen, MouseButton button) {
    events_.push_back({EventKind::Button, uint8_t(button), false, true, -1, screen});
}

void Input::pushTouch(int fingerId, TouchPhase phase, Vec2 screen) {
    if (phase == TouchPhase::Stationary) return;  // not an event: a finger that stays put
    events_.push_back({EventKind::Touch, uint8_t(phase), false, false, fingerId, screen});
}

void Input::pushTap(Vec2 screen, int fingerId) {
    pushTouch(fingerId, TouchPhase::Began, screen);
    pushTouch(fingerId, TouchPhase::Ended, screen);
}

void Input::pushKey(Key key, bool down) {
    // The value later indexes the key states without another check, so it has to be in range here.
    if (key == Key::None || key >= Key::Count) return;
    events_.push_back({EventKind::Key, uint8_t(key), down, false, -1, {}});
}

void Input::releaseAll() {
    // What is down now, counting events still queued.
    std::vector<int> fingers;
    // Starts from the latched state, then replays the queue over it, so a press still waiting is
    // released too and a release already waiting is not doubled.
    for (const Touch& t : touches_)
        if (!ends(t.phase)) fingers.push_back(t.fingerId);
    bool held[3] = {buttons_[0].held, buttons_[1].held, buttons_[2].held};
    std::vector<bool> keys(static_cast<size_t>(Key::Count));
    for (size_t k = 0; k < keys.size(); ++k) keys[k] = keys_[k].held;
    for (const Event& e : events_) {
        if (e.kind == EventKind::Button)
            held[e.code] = e.down;
        else if (e.kind == EventKind::Key)
            keys[e.code] = e.down;
        else if (e.kind == EventKind::Touch) {
            auto phase = TouchPhase(e.code);
            // Erased before it may be added again, so a finger with several queued events is
            // listed once.
            std::erase(fingers, e.finger);
            if (phase == TouchPhase::Began || phase == TouchPhase::Moved) fingers.push_back(e.finger);
        }
    }
    // These go behind the events already waiting. A key press not yet latched therefore still
    // shows as down in one frame and as up in a later one.
    for (int f : fingers) pushTouch(f, TouchPhase::Cancelled, pointer_);
    for (size_t b = 0; b < 3; ++b)
        if (held[b]) pushMouseButton(MouseButton(b), false);
    for (size_t k = 1; k < keys.size(); ++k)
        if (keys[k]) pushKey(Key(k), false);
}

// --- latching ---

const Touch* Input::findTouch(int fingerId) const {
    for (const Touch& t : touches_)
        if (t.fingerId == fingerId) return &t;
    return nullptr;
}

Touch* Input::touchOf(int finger) {
    for (Touch& t : touches_)
        if (t.fingerId == finger) return &t;
    return nullptr;
}

void Input::latch() {
    uint64_t frame = world().time().frameCount;
    // The initial value of latchedFrame_ is the largest uint64_t, so frame 0 is latched as well.
    if (frame == latchedFrame_) return;
    latchedFrame_ = frame;
    beginFrame();
    size_t used = 0;
    while (used < events_.size() && apply(events_[used])) ++used;
    events_.erase(events_.begin(), events_.begin() + std::ptrdiff_t(used));
}

void Input::beginFrame() {
    for (State& s : buttons_) s.down = s.up = false;
    for (State& s : keys_) s.down = s.up = false;
    // Finished touches must go before the loop below, which would turn them into stationary ones
    // that never end.
    std::erase_if(touches_, [](const Touch& t) { return ends(t.phase); });
    for (Touch& t : touches_) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {};
    }
}

// An event that leaves the button as it is can always be taken; a real change needs a button with
// no edge yet this frame. Press then release in one frame: held and down are set, so the release
// is refused until beginFrame clears down.
bool Input::buttonCanChange(size_t b, bool down) const { return buttons_[b].held == down || !buttons_[b].changed(); }

void Input::setButton(size_t b, bool down) {
    State& s = buttons_[b];
    if (s.held == down) return;
    s.held = down;
    (down ? s.down : s.up) = true;
}

// Taps are traced in canvas units, which mean the same point whatever the window's size, with
// the frame they took effect in, so that a trace can be fed back tap for tap.
void Input::traceTap(Vec2 screen, int finger) {
    Trace& trace = world().trace();
    if (!trace.enabled()) return;
    const Screen& s = world().system<Screen>();
    const Vec2 c = fitCanvas(s).toCanvas(screen);
    trace.event("tap")
        .field("x", c.x)
        .field("y", c.y)
        .field("frame", (long long)world().time().frameCount)
        .field("finger", finger);
}

bool Input::apply(const Event& e) {
    switch (e.kind) {
        case EventKind::PointerMove: pointer_ = e.position; return true;
        case EventKind::Button: {
            size_t b = e.code;
            if (!buttonCanChange(b, e.down)) return false;
            if (e.moves) pointer_ = e.position;
            // Read before setButton overwrites held, so a repeated press is not traced as a new
            // tap.
            bool pressed = e.down && !buttons_[b].held;
            setButton(b, e.down);
            if (pressed && b == 0) traceTap(pointer_, -1);
            return true;
        }
        case EventKind::Key: {
            State& s = keys_[e.code];
            // Same rule as buttonCanChange. A repeated down for a held key is consumed without a
            // new edge.
            if (s.held != e.down && s.changed()) return false;
            if (s.held != e.down) {
                s.held = e.down;
                (e.down ? s.down : s.up) = true;
            }
            return true;
        }
        case EventKind::Touch: return applyTouch(e);
    }
    return true;
}

// Two quick taps by one finger take four frames: Began, Ended, Began, Ended. The second Began
// waits because the ended touch stays listed until the next beginFrame.
bool Input::applyTouch(const Event& e) {
    const auto phase = TouchPhase(e.code);
    Touch* t = touchOf(e.finger);
    const bool drivesPointer = e.finger == pointerFinger_;

    if (phase == TouchPhase::Began) {
        if (t && ends(t->phase)) return false;  // this finger already lifted this frame
        if (t) {                                // a repeated start: the finger moved
            t->deltaPosition += e.position - t->position;
            t->position = e.position;
            if (t->phase == TouchPhase::Stationary) t->phase = TouchPhase::Moved;
            if (drivesPointer) pointer_ = e.position;
            return true;
        }
        const bool takesPointer = pointerFinger_ < 0;
        // If the mouse already holds the button, the finger moves the pointer but does not press,
        // and so will not release the mouse's hold when it lifts.
        const bool presses = takesPointer && simulateMouse_ && !buttons_[0].held;
        // Happens when the button went up this frame, for example when one finger lifts and
        // another lands. Checked before the touch is added, or the retry would find it already
        // there.
        if (presses && !buttonCanChange(0, true)) return false;
        touches_.push_back({e.finger, e.position, {}, TouchPhase::Began});
        traceTap(e.position, e.finger);
        if (takesPointer) {
            pointerFinger_ = e.finger;
            pointerFingerPresses_ = presses;
            pointer_ = e.position;
            if (presses) setButton(0, true);
        }
        return true;
    }

    // Reported as applied, since a refusal would block the queue for good.
    if (!t || ends(t->phase)) return true;  // a stray event for a finger that is not down

    if (phase == TouchPhase::Moved) {
        // Added up, as several moves can land in one frame: x from 10 to 12 to 15 gives a delta of
        // 5. A touch that began this frame keeps the phase Began.
        t->deltaPosition += e.position - t->position;
        t->position = e.position;
        if (t->phase == TouchPhase::Stationary) t->phase = TouchPhase::Moved;
        if (drivesPointer) pointer_ = e.position;
        return true;
    }

    // Ended or Cancelled.
    if (t->phase == TouchPhase::Began) return false;  // let the start be seen for a frame
    // Relies on what was stored at the start of the touch, so switching emulation off midway still
    // releases the button.
    const bool releases = drivesPointer && pointerFingerPresses_ && buttons_[0].held;
    if (releases && !buttonCanChange(0, false)) return false;
    t->deltaPosition += e.position - t->position;
    t->position = e.position;
    t->phase = phase;
    if (drivesPointer) {
        pointer_ = e.position;
        // Frees the pointer for the next finger that goes down; one already down does not take it
        // over.
        pointerFinger_ = -1;
        pointerFingerPresses_ = false;
        if (releases) setButton(0, false);
    }
    return true;
}

}  // namespace pb
