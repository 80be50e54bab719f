// Input latching: what a frame sees after events were pushed between frames.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/input.h"
#include "platform/world.h"

namespace pb {
namespace {

constexpr double kDt = 1.0 / 60.0;

// One frame of a script: events pushed before it, then what the frame must show.
struct Step {
    std::function<void(Input&)> push;
    std::string expect;
};

// "down held up" flags of the primary button as a compact string, e.g. "D H -".
std::string buttonState(const Input& in) {
    std::string s;
    s += in.mouseButtonDown() ? "D" : "-";
    s += in.mouseButton() ? "H" : "-";
    s += in.mouseButtonUp() ? "U" : "-";
    return s;
}

// Every touch as "finger:phase", in index order.
std::string touchState(const Input& in) {
    std::string s;
    for (const Touch& t : in.touches()) {
        if (!s.empty()) s += " ";
        s += std::to_string(t.fingerId) + ":" + touchPhaseName(t.phase);
    }
    return s;
}

void runScript(const std::vector<Step>& steps, const std::function<std::string(const Input&)>& show,
               bool emulate = true) {
    World world;
    Input& in = world.system<Input>();
    in.setSimulateMouseWithTouches(emulate);
    for (size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].push) steps[i].push(in);
        world.frame(kDt);
        EXPECT_EQ(show(in), steps[i].expect) << "frame " << i;
    }
}

TEST(InputMouse, ButtonEdgesLastOneFrameAndQuickClicksAreNeverLost) {
    const Vec2 p{10, 20};
    runScript(
        {
            {nullptr, "---"},
            {[&](Input& in) { in.pushMouseDown(p); }, "DH-"},
            {nullptr, "-H-"},
            {[&](Input& in) { in.pushMouseUp(p); }, "--U"},
            {nullptr, "---"},
            // Pressed and released between two frames: seen down, then up in the next frame.
            {[&](Input& in) {
                 in.pushMouseDown(p);
                 in.pushMouseUp(p);
             },
             "DH-"},
            {nullptr, "--U"},
            // Two whole clicks in one batch: each edge gets its own frame.
            {[&](Input& in) {
                 in.pushMouseDown(p);
                 in.pushMouseUp(p);
                 in.pushMouseDown(p);
                 in.pushMouseUp(p);
             },
             "DH-"},
            {nullptr, "--U"},
            {nullptr, "DH-"},
            {nullptr, "--U"},
            {nullptr, "---"},
            // Pressing a held button again changes nothing.
            {[&](Input& in) { in.pushMouseDown(p); }, "DH-"},
            {[&](Input& in) { in.pushMouseDown(p); }, "-H-"},
        },
        buttonState);
}

TEST(InputTouch, PhasesFollowTheFingers) {
    const Vec2 a{100, 200}, b{300, 400};
    runScript(
        {
            {[&](Input& in) { in.pushTouch(0, TouchPhase::Began, a); }, "0:began"},
            {nullptr, "0:stationary"},
            {[&](Input& in) { in.pushTouch(0, TouchPhase::Moved, b); }, "0:moved"},
            // A second finger joins after the first: index 0 stays the first finger.
            {[&](Input& in) { in.pushTouch(7, TouchPhase::Began, a); }, "0:stationary 7:began"},
            {[&](Input& in) { in.pushTouch(0, TouchPhase::Ended, b); }, "0:ended 7:stationary"},
            {nullptr, "7:stationary"},
            {[&](Input& in) { in.pushTouch(7, TouchPhase::Cancelled, b); }, "7:cancelled"},
            {nullptr, ""},
            // A tap inside one batch shows its start, then its end, then nothing.
            {[&](Input& in) { in.pushTap(a, 3); }, "3:began"},
            {nullptr, "3:ended"},
            {nullptr, ""},
            // Two taps of one finger in one batch come one after the other.
            {[&](Input& in) {
                 in.pushTap(a, 1);
                 in.pushTap(b, 1);
             },
             "1:began"},
            {nullptr, "1:ended"},
            {nullptr, "1:began"},
            {nullptr, "1:ended"},
            // Events for a finger that is not down are ignored.
            {[&](Input& in) {
                 in.pushTouch(9, TouchPhase::Moved, a);
                 in.pushTouch(9, TouchPhase::Ended, a);
             },
             ""},
        },
        touchState);
}

TEST(InputTouch, PositionsAndDeltas) {
    World world;
    Input& in = world.system<Input>();
    in.pushTouch(0, TouchPhase::Began, {10, 10});
    world.frame(kDt);
    EXPECT_EQ(in.touch(0).deltaPosition, (Vec2{0, 0}));
    in.pushTouch(0, TouchPhase::Moved, {15, 10});
    in.pushTouch(0, TouchPhase::Moved, {20, 30});
    world.frame(kDt);
    EXPECT_EQ(in.touch(0).position, (Vec2{20, 30}));
    EXPECT_EQ(in.touch(0).deltaPosition, (Vec2{10, 20}));  // both moves of the frame
    world.frame(kDt);
    EXPECT_EQ(in.touch(0).deltaPosition, (Vec2{0, 0}));
    EXPECT_EQ(in.findTouch(0), &in.touch(0));
    EXPECT_EQ(in.findTouch(5), nullptr);
}

TEST(InputTouch, MouseEmulationPressesForTheFirstFingerOnly) {
    struct Case {
        bool emulate;
        std::vector<std::string> buttons;  // per frame
    };
    const Case cases[] = {
        {true, {"DH-", "-H-", "-H-", "--U"}},
        {false, {"---", "---", "---", "---"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.emulate ? "emulating" : "not emulating");
        World world;
        Input& in = world.system<Input>();
        in.setSimulateMouseWithTouches(c.emulate);
        in.pushTouch(0, TouchPhase::Began, {50, 60});
        world.frame(kDt);
        EXPECT_EQ(buttonState(in), c.buttons[0]);
        in.pushTouch(1, TouchPhase::Began, {500, 600});  // a second finger moves nothing
        world.frame(kDt);
        EXPECT_EQ(buttonState(in), c.buttons[1]);
        EXPECT_EQ(in.mousePosition(), (Vec2{50, 60}));
        in.pushTouch(1, TouchPhase::Ended, {500, 600});
        in.pushTouch(0, TouchPhase::Moved, {70, 80});
        world.frame(kDt);
        EXPECT_EQ(buttonState(in), c.buttons[2]);
        // The pointer follows the first finger whether or not it presses the button.
        EXPECT_EQ(in.mousePosition(), (Vec2{70, 80}));
        in.pushTouch(0, TouchPhase::Ended, {70, 80});
        world.frame(kDt);
        EXPECT_EQ(buttonState(in), c.buttons[3]);
    }
}

TEST(InputKeys, KeyWentDownOncePerPress) {
    runScript(
        {
            {[](Input& in) { in.pushKey(Key::N, true); }, "down held"},
            {nullptr, "held"},
            {[](Input& in) {
                 in.pushKey(Key::N, false);
                 in.pushKey(Key::N, true);
             },
             "up"},
            {nullptr, "down held"},
            {[](Input& in) { in.pushKey(Key::Escape, true); }, "escape held"},
        },
        [](const Input& in) {
            std::string s;
            if (in.keyDown(Key::N)) s += "down";
            if (in.key(Key::N)) s += s.empty() ? "held" : " held";
            if (in.keyUp(Key::N)) s += s.empty() ? "up" : " up";
            if (in.keyDown(Key::Escape)) s = "escape " + s;
            return s.empty() ? std::string("-") : s;
        });
}

TEST(InputKeys, NamesRoundTrip) {
    for (size_t i = 1; i < size_t(Key::Count); ++i) {
        Key k = Key(i);
        EXPECT_EQ(keyFromName(keyName(k)), k) << keyName(k);
    }
    const std::pair<const char*, Key> aliases[] = {
        {"n", Key::N},      {"esc", Key::Escape}, {"ENTER", Key::Return}, {"f12", Key::F12},
        {"7", Key::Digit7}, {"", Key::None},      {"F13", Key::None},     {"NN", Key::None},
    };
    for (auto [name, key] : aliases) EXPECT_EQ(keyFromName(name), key) << name;
}

TEST(InputEvents, LaterEventsWaitBehindADeferredOneInOrder) {
    World world;
    Input& in = world.system<Input>();
    in.pushMouseDown({1, 1});
    in.pushMouseUp({2, 2});
    in.pushKey(Key::Space, true);  // pushed after the release, so it waits with it
    world.frame(kDt);
    EXPECT_TRUE(in.mouseButtonDown());
    EXPECT_FALSE(in.keyDown(Key::Space));
    EXPECT_EQ(in.mousePosition(), (Vec2{1, 1}));
    EXPECT_EQ(in.pendingEvents(), 2u);
    world.frame(kDt);
    EXPECT_TRUE(in.mouseButtonUp());
    EXPECT_TRUE(in.keyDown(Key::Space));
    EXPECT_EQ(in.mousePosition(), (Vec2{2, 2}));
    EXPECT_EQ(in.pendingEvents(), 0u);
}

TEST(InputEvents, ReleaseAllLetsGoOfEverythingIncludingQueuedPresses) {
    World world;
    Input& in = world.system<Input>();
    in.pushTouch(0, TouchPhase::Began, {5, 5});
    in.pushKey(Key::A, true);
    world.frame(kDt);
    in.pushTouch(4, TouchPhase::Began, {9, 9});  // still queued when focus goes
    in.pushMouseButton(MouseButton::Secondary, true);
    in.releaseAll();
    world.frame(kDt);
    world.frame(kDt);
    world.frame(kDt);
    EXPECT_EQ(in.touchCount(), 0u);
    EXPECT_FALSE(in.mouseButton());
    EXPECT_FALSE(in.mouseButton(MouseButton::Secondary));
    EXPECT_FALSE(in.key(Key::A));
    EXPECT_EQ(in.pendingEvents(), 0u);
}

TEST(InputEvents, LatchingTwiceInOneFrameKeepsTheEdges) {
    World world;
    Input& in = world.system<Input>();
    in.pushMouseDown({3, 3});
    world.frame(kDt);
    in.latch();  // a second latch in the same frame must not clear "went down"
    EXPECT_TRUE(in.mouseButtonDown());
}

TEST(InputEvents, TapsAreTraced) {
    World world;
    std::vector<std::string> lines;
    world.trace().setSink([&](const std::string& l) { lines.push_back(l); });
    Input& in = world.system<Input>();
    in.pushTap({12, 34}, 2);
    in.pushMouseDown({56, 78});  // waits until the tap's emulated press is over
    for (int i = 0; i < 3; ++i) world.frame(kDt);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("\"event\":\"tap\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("\"finger\":2"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("\"finger\":-1"), std::string::npos) << lines[1];
}

}  // namespace
}  // namespace pb
