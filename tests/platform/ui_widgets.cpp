// Interface widgets: placement on the canvas, the draw list, the pointer-over test and
// button clicks through the input.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/camera.h"
#include "platform/data.h"
#include "platform/input.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include "platform/ui_system.h"
#include "platform/world.h"

namespace pb {
namespace {

// Every simulated frame advances by the same fixed step, so the tests do not depend on real time.
constexpr double kDt = 1.0 / 60.0;

// Target of button bindings: records what was called.
class ClickLog : public Component {
    PB_COMPONENT(ClickLog, Component)
public:
    // Calls are kept in the order they ran, so tests can check sequence as well as count. Tests
    // that run several cases clear it before each one.
    std::vector<std::string> calls;
    void hit() { calls.push_back("hit"); }
    void say(std::string s) { calls.push_back(s); }
    // Publishes the two methods under the names that bindings use. The strings here must match the
    // operation given to binding() and the "op" value in the scene text further down, because a
    // binding stores a name and not a method pointer.
    void fields(FieldVisitor& v) override {
        v.op("hit", &ClickLog::hit);
        v.op("say", &ClickLog::say);
    }
};

// The target is the object that carries the component, not the component itself. The argument
// stays empty for operations such as "hit" that take none.
Binding binding(GameObject* target, std::string op, Arg arg = {}) {
    Binding b;
    b.target = target;
    b.operation = std::move(op);
    b.arg = std::move(arg);
    return b;
}

// Compares with a tolerance of 0.001, because the rectangles come out of chained float scaling and
// offsets. The text in what names the case or widget in a failure message.
void expectRect(const Rect& r, Rect want, const std::string& what) {
    EXPECT_NEAR(r.x, want.x, 1e-3) << what;
    EXPECT_NEAR(r.y, want.y, 1e-3) << what;
    EXPECT_NEAR(r.width, want.width, 1e-3) << what;
    EXPECT_NEAR(r.height, want.height, 1e-3) << what;
}

// A 540 x 960 screen (half the reference canvas) with one canvas.
class UiTest : public ::testing::Test {
public:
    // The world must stay declared before the two references below. Members are initialised in
    // declaration order, and both references are fetched from the world.
    World world;
    Input& in = world.system<Input>();
    UiSystem& ui = world.system<UiSystem>();
    GameObject* canvas = nullptr;
    // The log sits on a root object outside the canvas, so destroying or deactivating a canvas
    // between cases leaves the log and its recorded calls alone.
    GameObject* logObject = nullptr;
    ClickLog* log = nullptr;

    void SetUp() override {
        canvas = makeCanvas("Canvas", 0);
        logObject = world.createObject("Log");
        log = logObject->addComponent<ClickLog>();
    }

    // Leaves the canvas at the root of the world. Canvases with a higher sortingOrder are drawn
    // later and get the pointer first.
    GameObject* makeCanvas(const std::string& name, int sortingOrder) {
        GameObject* c = world.createObject(name);
        c->addComponent<Canvas>()->sortingOrder = sortingOrder;
        return c;
    }

    // With the default anchors and pivot, pos is the offset of the widget's centre from its
    // parent's centre, and size is its real size. When the two anchors differ, size is added to
    // the span between them: a size of -40 between anchors 0 and 1 on a 1080-wide parent gives
    // 1040.
    GameObject* widget(const std::string& name, GameObject* parent, Vec2 pos, Vec2 size, Vec2 pivot = {0.5f, 0.5f},
                       Vec2 anchorMin = {0.5f, 0.5f}, Vec2 anchorMax = {0.5f, 0.5f}) {
        GameObject* o = world.createObject(name, parent);
        auto* rt = o->addComponent<RectTransform>();
        rt->anchoredPosition = pos;
        rt->sizeDelta = size;
        rt->pivot = pivot;
        rt->anchorMin = anchorMin;
        rt->anchorMax = anchorMax;
        return o;
    }

    // A 200 x 100 button at the canvas centre that says "hit" to the log.
    Button* button(GameObject* parent, const std::string& name = "Button") {
        GameObject* o = widget(name, parent, {0, 0}, {200, 100});
        o->addComponent<Image>();
        auto* b = o->addComponent<Button>();
        b->onClick.push_back(binding(logObject, "hit"));
        return b;
    }

    // Holds only for the default 540 x 960 screen, where one canvas unit is half a pixel: the
    // canvas centre (540, 960) becomes (270, 480). Tests that resize the screen cannot use it.
    static Vec2 screen(Vec2 canvasPoint) { return canvasPoint * 0.5f; }
};

// --- placement ---

TEST(UiCanvasFit, ScalesTheWholeCanvasIntoTheSafeAreaAndLaysOutOnAllOfIt) {
    // Insets and offsets are in screen pixels, while area is in canvas units and may start below
    // zero when the screen has room to spare beyond 1080 x 1920.
    struct Case {
        int w, h;
        float left, right, top, bottom;  // safe insets
        float scale, ox, oy;
        Rect area;  // canvas units
    };
    const Case cases[] = {
        {540, 960, 0, 0, 0, 0, 0.5f, 0, 0, {0, 0, 1080, 1920}},  // the game's window: exact 9:16
        {1080, 1920, 0, 0, 0, 0, 1.0f, 0, 0, {0, 0, 1080, 1920}},
        // wider: more width on both sides
        {1440, 1920, 0, 0, 0, 0, 1.0f, 180, 0, {-180, 0, 1440, 1920}},
        // taller (9:21): more height above and below
        {1080, 2520, 0, 0, 0, 0, 1.0f, 0, 300, {0, -300, 1080, 2520}},
        // a notch and a home bar: the safe part of a 9:19.5 phone
        {1080, 2340, 0, 0, 130, 90, 1.0f, 0, 90 + 100, {0, -100, 1080, 2120}},
        {1100, 1920, 10, 10, 0, 0, 1.0f, 10, 0, {0, 0, 1080, 1920}},
        {0, 100, 0, 0, 0, 0, 0.0f, 0, 0, {0, 0, 1080, 1920}},  // minimised
    };
    for (const Case& c : cases) {
        // A new world per case keeps the insets of one case from leaking into the next.
        World world;
        Screen& s = world.system<Screen>();
        s.width = c.w;
        s.height = c.h;
        s.safeLeft = c.left;
        s.safeRight = c.right;
        s.safeTop = c.top;
        s.safeBottom = c.bottom;
        // The expected scale is the smaller of safe width / 1080 and safe height / 1920, and the
        // spare room is split evenly. For 1080 x 2340 with insets 130 and 90, the safe height is
        // 2120 and the scale is min(1, 1.104) = 1. The spare 200 puts 100 below the reference
        // canvas, so the offset is 90 + 100 = 190 and the area starts at y = -100.
        CanvasMapping m = fitCanvas(s);
        EXPECT_FLOAT_EQ(m.scale, c.scale) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(m.offset.x, c.ox) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(m.offset.y, c.oy) << c.w << "x" << c.h;
        // The minimised case checks just the zero scale and offset; its area entry in the table is
        // not compared.
        if (c.scale > 0) {
            EXPECT_NEAR(m.area.x, c.area.x, 1e-3) << c.w << "x" << c.h;
            EXPECT_NEAR(m.area.y, c.area.y, 1e-3) << c.w << "x" << c.h;
            EXPECT_NEAR(m.area.width, c.area.width, 1e-3) << c.w << "x" << c.h;
            EXPECT_NEAR(m.area.height, c.area.height, 1e-3) << c.w << "x" << c.h;
        }
        // A canvas point must survive the trip to the screen and back. At scale 0 all points land
        // on one pixel, so there is no way back to test.
        if (c.scale > 0) {
            Vec2 back = m.toCanvas(m.toScreen(Vec2{123, 456}));
            EXPECT_NEAR(back.x, 123, 1e-3);
            EXPECT_NEAR(back.y, 456, 1e-3);
        }
    }
}

TEST_F(UiTest, RectanglesFollowAnchorsPivotsAndEveryScaleAbove) {
    // Each case builds its widget under the fixture's canvas and returns the object to measure.
    // Expected rectangles are in canvas units with the origin at the bottom left and y pointing
    // up.
    struct Case {
        const char* name;
        std::function<GameObject*(UiTest&)> build;
        Rect want;
    };
    // Worked example for "centred": the canvas centre (540, 960) plus (10, 20) is (550, 980), and
    // taking off half of 100 x 50 gives the corner (500, 955). For the scaled parent, the child's
    // offset of 25 becomes 50 and its size of 10 becomes 20, so its left edge is 540 + 50 - 10 =
    // 580.
    const Case cases[] = {
        {"centred",
         [](UiTest& t) {
             return t.widget("w", t.canvas, {10, 20}, {100, 50});
         },
         {500, 955, 100, 50}},
        {"stretched with margins",
         [](UiTest& t) {
             return t.widget("w", t.canvas, {0, 0}, {-40, -40}, {0.5f, 0.5f}, {0, 0}, {1, 1});
         },
         {20, 20, 1040, 1880}},
        {"top-left corner",
         [](UiTest& t) {
             return t.widget("w", t.canvas, {30, -40}, {200, 100}, {0, 1}, {0, 1}, {0, 1});
         },
         {30, 1780, 200, 100}},
        {"own scale about a corner pivot",
         [](UiTest& t) {
             GameObject* o = t.widget("w", t.canvas, {100, 100}, {100, 100}, {0, 0}, {0, 0}, {0, 0});
             o->transform().setLocalScale({0.5f, 0.5f, 1});
             return o;
         },
         {100, 100, 50, 50}},
        {"parent scale moves and sizes the child",
         [](UiTest& t) {
             GameObject* p = t.widget("p", t.canvas, {0, 0}, {100, 100});
             p->transform().setLocalScale({2, 2, 1});
             return t.widget("c", p, {25, 0}, {10, 10});
         },
         {580, 950, 20, 20}},
        {"mirrored keeps a positive size",
         [](UiTest& t) {
             GameObject* o = t.widget("w", t.canvas, {0, 0}, {100, 60});
             o->transform().setLocalScale({-1, 1, 1});
             return o;
         },
         {490, 930, 100, 60}},
        {"object without a rect transform fills its parent",
         [](UiTest& t) {
             GameObject* p = t.widget("p", t.canvas, {0, 0}, {300, 200});
             return t.world.createObject("plain", p);
         },
         {390, 860, 300, 200}},
    };
    for (const Case& c : cases) {
        GameObject* o = c.build(*this);
        Rect r;
        // Measured before the object has an image, so the rectangle cannot depend on the widget
        // being drawn.
        ASSERT_TRUE(ui.canvasRect(*o, r)) << c.name;
        expectRect(r, c.want, c.name);
        // The draw list agrees, in canvas units and in screen pixels.
        o->addComponent<Image>();
        // Without this flag a widget missing from the draw list would pass unnoticed, since the
        // loop would simply compare nothing.
        bool found = false;
        for (const WidgetView& v : ui.drawList()) {
            if (v.object != o) continue;
            found = true;
            expectRect(v.rect, c.want, c.name);
            // The default screen shows the canvas at half scale, so all four numbers are halved.
            expectRect(v.screenRect, {c.want.x / 2, c.want.y / 2, c.want.width / 2, c.want.height / 2}, c.name);
        }
        EXPECT_TRUE(found) << c.name;
        // Loops over a separate list, because destroying objects may change the canvas's own list
        // of children.
        std::vector<GameObject*> made = canvas->transform().children();
        for (GameObject* m : made) world.destroy(m);
        world.frame(kDt);
    }
}

TEST_F(UiTest, CanvasPositionIsThePivotAndCanBeSetUnderAScaledParent) {
    GameObject* p = widget("p", canvas, {100, -200}, {400, 400});
    // The unequal scale shows that the two axes are handled separately: the child's 50 x 50 must
    // come out as 100 x 25.
    p->transform().setLocalScale({2, 0.5f, 1});
    GameObject* c = widget("c", p, {10, 10}, {50, 50}, {0, 0});
    // The target is in canvas units, so the parent's scale has to be undone. The parent's centre
    // is at (640, 760), so reaching (300, 700) takes an offset of (-340 / 2, -60 / 0.5) = (-170,
    // -120) in the parent's own units.
    ASSERT_TRUE(ui.setCanvasPosition(*c, {300, 700}));
    Vec2 at;
    ASSERT_TRUE(ui.canvasPosition(*c, at));
    EXPECT_NEAR(at.x, 300, 1e-3);
    EXPECT_NEAR(at.y, 700, 1e-3);
    Rect r;
    ASSERT_TRUE(ui.canvasRect(*c, r));
    EXPECT_NEAR(r.x, 300, 1e-3);  // pivot at the bottom-left corner
    EXPECT_NEAR(r.y, 700, 1e-3);
    EXPECT_NEAR(r.width, 100, 1e-3);
    EXPECT_NEAR(r.height, 25, 1e-3);

    // An object outside any canvas has no place on one, so both calls report failure through their
    // return value.
    GameObject* outside = world.createObject("NotUi");
    EXPECT_FALSE(ui.canvasRect(*outside, r));
    EXPECT_FALSE(ui.setCanvasPosition(*outside, {0, 0}));
    // With a horizontal scale of 0, no local offset can move the child sideways, so the position
    // cannot be solved and the call has to refuse.
    p->transform().setLocalScale({0, 1, 1});
    EXPECT_FALSE(ui.setCanvasPosition(*c, {1, 1}));  // under a parent scaled to nothing
}

// --- clicks ---

enum class Way { Mouse, EmulatedTouch, Touch };

// Presses at one canvas point and releases at another, in two frames.
void pressAndRelease(World& world, Input& in, Way way, Vec2 press, Vec2 release) {
    // The frame between press and release matters: the press is handled in one frame and the click
    // fires in the next. The touch branch also changes the emulation setting, which stays changed
    // on the input after the call.
    if (way == Way::Mouse) {
        in.pushMouseDown(press);
        world.frame(kDt);
        in.pushMouseUp(release);
    } else {
        in.setSimulateMouseWithTouches(way == Way::EmulatedTouch);
        in.pushTouch(0, TouchPhase::Began, press);
        world.frame(kDt);
        in.pushTouch(0, TouchPhase::Ended, release);
    }
    world.frame(kDt);
}

TEST_F(UiTest, AClickOnAButtonIsOverTheInterfaceAndCallsItsBinding) {
    Button* b = button(canvas);
    struct Case {
        const char* name;
        Vec2 press, release;  // canvas units
        bool interactable;
        bool over;  // over the interface in the press frame
        size_t calls;
    };
    // The button spans x 440..640 and y 910..1010. The edge point is exactly its bottom-left
    // corner, which counts as inside, and the beside point is 60 units past its right edge.
    const Vec2 on{540, 960}, beside{700, 960}, edge{440, 910};
    // A click needs both press and release on the button. A button that is not interactable still
    // counts as interface under the pointer, so the press is held back from the game although
    // nothing is called.
    const Case cases[] = {
        {"on the button", on, on, true, true, 1},
        {"on its edge", edge, edge, true, true, 1},
        {"beside it", beside, beside, true, false, 0},
        {"not interactable", on, on, false, true, 0},
        {"pressed on, released beside", on, beside, true, true, 0},
        {"pressed beside, released on", beside, on, true, false, 0},
    };
    // The same table must hold for the mouse, for a touch that also acts as a mouse, and for a
    // touch alone.
    for (Way way : {Way::Mouse, Way::EmulatedTouch, Way::Touch}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " / way " + std::to_string(int(way)));
            // One button serves all the cases, so this setting and the log are reset before each
            // press.
            b->interactable = c.interactable;
            log->calls.clear();
            Vec2 press = screen(c.press), release = screen(c.release);
            if (way == Way::Mouse) {
                in.pushMouseDown(press);
            } else {
                in.setSimulateMouseWithTouches(way == Way::EmulatedTouch);
                in.pushTouch(0, TouchPhase::Began, press);
            }
            world.frame(kDt);
            // Called without a finger id, the test must also give the right answer for a touch
            // that is not emulating the mouse.
            EXPECT_EQ(ui.isPointerOverWidget(), c.over);
            // Finger 0 exists just in the two touch ways, so the per-finger question is skipped
            // for the mouse.
            if (way != Way::Mouse) {
                EXPECT_EQ(ui.isPointerOverWidget(0), c.over);
            }
            EXPECT_TRUE(log->calls.empty()) << "a click waits for the release";
            if (way == Way::Mouse)
                in.pushMouseUp(release);
            else
                in.pushTouch(0, TouchPhase::Ended, release);
            world.frame(kDt);
            EXPECT_EQ(log->calls.size(), c.calls);
            // A finished touch is still listed in the frame that ends it. This extra frame lets
            // finger 0 drop out before the next case presses with the same id.
            world.frame(kDt);
        }
    }
}

TEST_F(UiTest, WhatTakesThePointer) {
    // In these cases, over tells whether the press at the canvas centre lands on the interface,
    // and calls tells whether the button got it. The two differ when something else takes the
    // press: a blocking panel gives over = true with no call.
    struct Case {
        const char* name;
        std::function<void(UiTest&, Button*)> setup;
        bool over;
        size_t calls;
    };
    // Later siblings are drawn over earlier ones, so a panel made in setup covers the button
    // unless the order is changed. An image takes the press only with blocksPointer set; a plain
    // picture lets it through. A blocking child of the button does not cost the button its click.
    const Case cases[] = {
        {"a plain button", [](UiTest&, Button*) {}, true, 1},
        {"a blocking panel drawn over it",
         [](UiTest& t, Button*) {
             t.widget("Panel", t.canvas, {0, 0}, {600, 600})->addComponent<Image>()->blocksPointer = true;
         },
         true, 0},
        {"a plain image drawn over it",
         [](UiTest& t, Button*) {
             t.widget("Picture", t.canvas, {0, 0}, {600, 600})->addComponent<Image>();
         },
         true, 1},
        {"a blocking panel drawn under it",
         [](UiTest& t, Button* b) {
             t.widget("Panel", t.canvas, {0, 0}, {600, 600})->addComponent<Image>()->blocksPointer = true;
             // The button was created first, at index 0. Moving it to index 1 puts it after the
             // panel, so it is drawn on top and gets the press.
             b->transform().setSiblingIndex(1);
         },
         true, 1},
        {"a blocking icon on the button",
         [](UiTest& t, Button* b) {
             t.widget("Icon", &b->gameObject(), {0, 0}, {50, 50})->addComponent<Image>()->blocksPointer = true;
         },
         true, 1},
        {"the button's object inactive", [](UiTest&, Button* b) { b->gameObject().setActive(false); }, false, 0},
        {"its parent inactive",
         [](UiTest& t, Button* b) {
             GameObject* group = t.widget("Group", t.canvas, {0, 0}, {1080, 1920});
             // With no call expected from a button whose own active flag is still set, this case
             // proves that the state of its ancestors counts too.
             b->transform().setParent(group, false);
             group->setActive(false);
         },
         false, 0},
        {"the button component disabled", [](UiTest&, Button* b) { b->setEnabled(false); }, false, 0},
        {"scaled to nothing",
         [](UiTest&, Button* b) {
             b->transform().setLocalScale({0, 0, 1});
         },
         false, 0},
        {"the canvas inactive", [](UiTest& t, Button*) { t.canvas->setActive(false); }, false, 0},
        {"a blocker on a canvas sorted above",
         [](UiTest& t, Button*) {
             GameObject* top = t.makeCanvas("Top", 5);
             t.widget("Shield", top, {0, 0}, {600, 600})->addComponent<Image>()->blocksPointer = true;
         },
         true, 0},
        {"a blocker on a canvas sorted below",
         [](UiTest& t, Button*) {
             GameObject* low = t.makeCanvas("Low", -5);
             t.widget("Shield", low, {0, 0}, {600, 600})->addComponent<Image>()->blocksPointer = true;
         },
         true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh canvas per case.
        world.destroy(canvas);
        for (Canvas* other : world.findObjectsOfType<Canvas>()) world.destroy(&other->gameObject());
        world.frame(kDt);
        canvas = makeCanvas("Canvas", 0);
        Button* b = button(canvas);
        // Setup runs after the button exists and before the press, so the frame that handles the
        // press already sees the changed scene.
        c.setup(*this, b);
        log->calls.clear();
        in.pushMouseDown(screen({540, 960}));
        world.frame(kDt);
        EXPECT_EQ(ui.isPointerOverWidget(), c.over);
        in.pushMouseUp(screen({540, 960}));
        world.frame(kDt);
        EXPECT_EQ(log->calls.size(), c.calls);
    }
}

TEST_F(UiTest, AModalCanvasHoldsEveryCanvasBelowItWhileItIsActive) {
    Button* b = button(canvas);
    // Runs two frames, so that both the press and the release of the tap are handled. It reports
    // true for exactly one call, so a doubled click fails as well.
    auto tapClicks = [&] {
        log->calls.clear();
        in.pushTap(screen({540, 960}));
        world.frame(kDt);
        world.frame(kDt);
        return log->calls.size() == 1;
    };
    ASSERT_TRUE(tapClicks());
    GameObject* dialog = makeCanvas("Dialog", 5);
    // Modal works on canvases sorted below this one, and the button's canvas has order 0 against 5
    // here.
    dialog->getComponent<Canvas>()->modal = true;
    // A small card far from the button: the rest of the screen is the dialog's all the same.
    widget("Card", dialog, {0, 600}, {300, 200})->addComponent<Image>()->blocksPointer = true;
    world.frame(kDt);
    EXPECT_FALSE(ui.takesPointer(b->gameObject()));
    EXPECT_FALSE(tapClicks());
    // Where the modal canvas has nothing drawn, the canvas object itself is the answer, not null.
    // Code that reads the result must expect an object with no image on it.
    EXPECT_EQ(ui.widgetAt(screen({10, 10})), dialog);  // a corner with nothing drawn
    EXPECT_TRUE(ui.isOverWidget(screen({540, 960})));  // a tap under it is not the game's
    dialog->setActive(false);
    // No frame runs between the change and this question: takesPointer has to read the current
    // state and not one kept from the last frame.
    EXPECT_TRUE(ui.takesPointer(b->gameObject()));
    EXPECT_TRUE(tapClicks());
    dialog->setActive(true);
    // The dialog is still modal and active, but now it is the lower canvas, so it no longer holds
    // the button back.
    dialog->getComponent<Canvas>()->sortingOrder = -5;  // below the button's canvas
    EXPECT_TRUE(ui.takesPointer(b->gameObject()));
    EXPECT_TRUE(tapClicks());
}

TEST_F(UiTest, EveryCanvasLaysOutOnTheWholeSafeArea) {
    // A tall 1080 x 2340 screen: the canvas keeps its scale and gains 210 units above and below;
    // a strip on its bottom edge sits on the screen's, with or without fillScreen.
    Screen& s = world.system<Screen>();
    s.width = 1080;
    s.height = 2340;
    GameObject* edge = makeCanvas("Edge", 1);
    edge->getComponent<Canvas>()->fillScreen = true;
    // The anchors run along the whole bottom edge and the size adds 0 to that width. The centre
    // pivot is 50 up with a height of 100, so the strip fills the bottom 100 units.
    GameObject* onCanvas = widget("Strip", canvas, {0, 50}, {0, 100}, {0.5f, 0.5f}, {0, 0}, {1, 0});
    GameObject* onScreen = widget("Strip", edge, {0, 50}, {0, 100}, {0.5f, 0.5f}, {0, 0}, {1, 0});
    Rect r;
    for (GameObject* strip : {onCanvas, onScreen}) {
        ASSERT_TRUE(ui.screenRect(*strip, r));
        expectRect(r, {0, 0, 1080, 100}, "on a tall screen: the bottom edge of the screen");
        ASSERT_TRUE(ui.canvasRect(*strip, r));
        // The scale stays 1, so screen and canvas positions differ only by the offset: (2340 -
        // 1920) / 2 = 210.
        expectRect(r, {0, -210, 1080, 100}, "in canvas units, below the reference canvas");
    }
    // A home bar: the strip stands on it, not under it.
    s.safeBottom = 60;
    s.safeTop = 90;
    ASSERT_TRUE(ui.screenRect(*onCanvas, r));
    expectRect(r, {0, 60, 1080, 100}, "above the home bar");
    // A wide 1440 x 1920 screen: the strip spans the whole width.
    s.width = 1440;
    s.height = 1920;
    // Both insets go back to zero, or they would shrink the safe height to 1770, and with it the
    // scale.
    s.safeBottom = s.safeTop = 0;
    ASSERT_TRUE(ui.screenRect(*onCanvas, r));
    expectRect(r, {0, 0, 1440, 100}, "on a wide screen");
}

TEST_F(UiTest, BindingsRunInOrderWithTheirArguments) {
    Button* b = button(canvas);
    // The helper has already bound "hit", so these two become the second and third bindings.
    b->onClick.push_back(binding(logObject, "say", "second"));
    b->onClick.push_back(binding(logObject, "hit"));
    pressAndRelease(world, in, Way::Mouse, screen({540, 960}), screen({540, 960}));
    EXPECT_EQ(log->calls, (std::vector<std::string>{"hit", "second", "hit"}));
}

TEST_F(UiTest, ChangesBetweenPressAndReleaseCancelTheClick) {
    struct Case {
        const char* name;
        // The button is passed by reference to pointer so that the "destroyed" case can set the
        // caller's pointer to null.
        std::function<void(UiTest&, Button*&)> between;
    };
    const Case cases[] = {
        {"made non-interactable", [](UiTest&, Button*& b) { b->interactable = false; }},
        {"deactivated", [](UiTest&, Button*& b) { b->gameObject().setActive(false); }},
        {"destroyed",
         [](UiTest& t, Button*& b) {
             t.world.destroy(&b->gameObject());
             b = nullptr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Button* b = button(canvas);
        log->calls.clear();
        in.pushMouseDown(screen({540, 960}));
        world.frame(kDt);
        c.between(*this, b);
        // The change gets a whole frame of its own before the release. In the last case the
        // remembered press must not outlive its button.
        world.frame(kDt);
        in.pushMouseUp(screen({540, 960}));
        world.frame(kDt);
        EXPECT_TRUE(log->calls.empty());
        // Skipped when the case has destroyed the button itself, which would otherwise be
        // destroyed twice through a dead pointer.
        if (b) world.destroy(&b->gameObject());
        world.frame(kDt);
    }
}

TEST_F(UiTest, ACancelledTouchClicksNothing) {
    button(canvas);
    // Emulation is off, so the outcome depends on the touch alone. The cancel comes at the same
    // point as the press, so position cannot be what stops the click.
    in.setSimulateMouseWithTouches(false);
    in.pushTouch(3, TouchPhase::Began, screen({540, 960}));
    world.frame(kDt);
    in.pushTouch(3, TouchPhase::Cancelled, screen({540, 960}));
    world.frame(kDt);
    EXPECT_TRUE(log->calls.empty());
    EXPECT_TRUE(ui.isPointerOverWidget(3)) << "listed, cancelled, for this frame";
    world.frame(kDt);
    EXPECT_FALSE(ui.isPointerOverWidget(3)) << "a finger that is not down is over nothing";
}

TEST_F(UiTest, TwoFingersClickTwoButtons) {
    Button* left = button(canvas, "Left");
    // The offsets of 300 to either side put the button centres at x = 240 and x = 840, which is
    // where the two fingers press below.
    left->gameObject().getComponent<RectTransform>()->anchoredPosition = {-300, 0};
    Button* right = button(canvas, "Right");
    right->gameObject().getComponent<RectTransform>()->anchoredPosition = {300, 0};
    // Assigning replaces the helper's "hit" binding instead of adding to it, so the log shows
    // which button was clicked.
    right->onClick = {binding(logObject, "say", "right")};
    in.setSimulateMouseWithTouches(false);
    in.pushTouch(0, TouchPhase::Began, screen({240, 960}));
    in.pushTouch(1, TouchPhase::Began, screen({840, 960}));
    world.frame(kDt);
    // Finger 1 is released first on purpose: the expected calls still start with finger 0's
    // button, so the order of the release events does not decide the order of the clicks.
    in.pushTouch(1, TouchPhase::Ended, screen({840, 960}));
    in.pushTouch(0, TouchPhase::Ended, screen({240, 960}));
    world.frame(kDt);
    EXPECT_EQ(log->calls, (std::vector<std::string>{"hit", "right"}));  // in touch order
}

// Reads the log in its update.
class Watcher : public Component {
    PB_COMPONENT(Watcher, Component)
public:
    // Must be set before the first frame, because update reads through it without a null check.
    ClickLog* log = nullptr;
    // Overwritten on each update, so after a press and release it holds what was seen in the
    // release frame. It would still be 0 if clicks ran after the updates.
    size_t seenAtUpdate = 0;
    void update() override { seenAtUpdate = log->calls.size(); }
};

TEST_F(UiTest, ClicksFireBeforeTheFramesUpdates) {
    // A component updating in the release frame already sees the click's effect.
    button(canvas);
    auto* w = world.createObject("Watcher")->addComponent<Watcher>();
    w->log = log;
    pressAndRelease(world, in, Way::Mouse, screen({540, 960}), screen({540, 960}));
    EXPECT_EQ(w->seenAtUpdate, 1u);
}

// --- draw list ---

TEST_F(UiTest, DrawListIsBackToFrontWithWhatTheRendererNeeds) {
    // Created before the widgets of the lower canvas, yet expected last in the list: sortingOrder
    // decides between canvases, not the order of creation.
    GameObject* top = makeCanvas("Top", 1);
    widget("OnTop", top, {0, 0}, {10, 10})->addComponent<Image>();
    GameObject* panel = widget("Panel", canvas, {0, 0}, {800, 400});
    auto* panelImage = panel->addComponent<Image>();
    panelImage->cornerRadius = 24;
    panelImage->sprite = "panel";
    // Halves everything inside the panel, including its corner radius and the title's font size,
    // which are checked below.
    panel->transform().setLocalScale({0.5f, 0.5f, 1});
    GameObject* title = widget("Title", panel, {0, 100}, {600, 80});
    auto* text = title->addComponent<Text>();
    text->text = "You Scored: 3 HeadShots!";
    text->fontSize = 60;
    text->alignment = TextAlignment::TopLeft;
    widget("Icon", panel, {0, 0}, {50, 50})->addComponent<Image>();
    widget("Hidden", panel, {0, 0}, {50, 50})->addComponent<Image>();
    // Two ways of not being drawn: here the object is inactive, and for "Off" below the object
    // stays active but its image is disabled.
    panel->transform().find("Hidden")->setActive(false);
    widget("Off", panel, {0, 0}, {50, 50})->addComponent<Image>()->setEnabled(false);
    panel->transform().find("Icon")->transform().setSiblingIndex(0);  // now drawn before the title
    Button* dead = button(canvas, "Dead");
    dead->interactable = false;
    dead->gameObject().getComponent<Image>()->color = {1, 0.5f, 1, 1};

    std::vector<std::string> names;
    for (const WidgetView& v : ui.drawList()) names.push_back(v.object->name());
    EXPECT_EQ(names, (std::vector<std::string>{"Panel", "Icon", "Title", "Dead", "OnTop"}));

    const auto& list = ui.drawList();
    for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].order, i);
    const WidgetView& p = list[0];
    EXPECT_EQ(p.kind, WidgetView::Kind::Image);
    EXPECT_EQ(p.sprite, "panel");
    EXPECT_FLOAT_EQ(p.cornerRadius, 12);  // scaled with the panel
    // This is not multiplied by the panel's own scale: 0.5 for the screen times 0.5 for the panel
    // would be 0.25.
    EXPECT_FLOAT_EQ(p.pixelsPerUnit, 0.5f);
    const WidgetView& t = list[2];
    EXPECT_EQ(t.kind, WidgetView::Kind::Text);
    EXPECT_EQ(t.text, "You Scored: 3 HeadShots!");
    EXPECT_FLOAT_EQ(t.fontSize, 30);
    EXPECT_EQ(t.alignment, TextAlignment::TopLeft);
    // The panel's scale turns the offset of 100 into 50 and the size 600 x 80 into 300 x 40, so
    // the corner is half of that size left of and below (540, 1010).
    expectRect(t.rect, {540 - 150, 960 + 50 - 20, 300, 40}, "title");
    const WidgetView& d = list[3];
    // A button that is not interactable tints its image by multiplying: red 1 x 0.78, green 0.5 x
    // 0.78 = 0.39 and alpha 1 x 0.5.
    EXPECT_FLOAT_EQ(d.color.r, 0.78f);
    EXPECT_FLOAT_EQ(d.color.g, 0.39f);
    EXPECT_FLOAT_EQ(d.color.a, 0.5f);
    EXPECT_EQ(list[4].sortingOrder, 1);
}

TEST_F(UiTest, AMaskClipsDrawingAndPointerToItsWindow) {
    // A 400 x 300 window at the centre over a tall list of 100-unit rows.
    GameObject* window = widget("Window", canvas, {0, 0}, {400, 300});
    // The window and the list have no image, so they clip and move the rows without appearing in
    // the draw list themselves.
    window->addComponent<RectMask>();
    GameObject* list = widget("List", window, {0, 0}, {400, 1000});
    for (int i = 0; i < 10; ++i) {
        // Row i centred at y = 1410 - 100 i; the window spans 810..1110: rows 4 and 5 lie
        // inside it, 3 and 6 are cut by it, the others outside.
        GameObject* row = widget("Row" + std::to_string(i), list, {0, 450.0f - 100.0f * float(i)}, {400, 100});
        row->addComponent<Image>();
        // The argument is the row's number, so the log tells which row took the press.
        row->addComponent<Button>()->onClick.push_back(binding(logObject, "say", std::to_string(i)));
    }
    std::vector<std::string> drawn;
    for (const WidgetView& v : ui.drawList()) {
        drawn.push_back(v.object->name());
        // Rows 4 and 5 lie wholly inside, but they carry the clip rectangle too. The row
        // rectangles are not cut down; the cutting is left to whoever draws them.
        EXPECT_TRUE(v.clipped) << v.object->name();
        expectRect(v.clipRect, {340, 810, 400, 300}, v.object->name());
        expectRect(v.screenClipRect, {170, 405, 200, 150}, v.object->name());
    }
    EXPECT_EQ(drawn, (std::vector<std::string>{"Row3", "Row4", "Row5", "Row6"}));

    struct Case {
        Vec2 at;
        bool over;
        const char* clicks;
    };
    // Row 3 spans y 1060..1160 and shows below 1110, so a press at 1090 hits it and one at 1130
    // does not. Row 6 spans 760..860 and shows above 810, which gives the same pair at 830 and
    // 790.
    const Case cases[] = {
        {{540, 1090}, true, "3"},  // a cut row, on its visible part
        {{540, 1130}, false, ""},  // the same row, outside the window
        {{540, 1260}, false, ""},  // a row wholly outside
        {{540, 830}, true, "6"},  {{540, 790}, false, ""},
    };
    for (const Case& c : cases) {
        log->calls.clear();
        in.pushMouseDown(screen(c.at));
        world.frame(kDt);
        EXPECT_EQ(ui.isPointerOverWidget(), c.over) << c.at.y;
        in.pushMouseUp(screen(c.at));
        world.frame(kDt);
        EXPECT_EQ(log->calls.empty() ? std::string() : log->calls[0], c.clicks) << c.at.y;
    }
}

TEST_F(UiTest, AVerticalLayoutStacksActiveRowsAndScrollsUnderAMask) {
    // A 400 x 300 window centred on the canvas (y 810..1110) holding a list anchored to the
    // window's top; rows are 100 units tall and stacked 150 apart, pivots 50 below the top.
    GameObject* window = widget("Window", canvas, {0, 0}, {400, 300});
    window->addComponent<RectMask>();
    GameObject* list = widget("List", window, {0, 0}, {400, 100}, {0.5f, 1.0f}, {0.5f, 1.0f}, {0.5f, 1.0f});
    auto* stack = list->addComponent<VerticalLayout>();
    // Spacing is measured from pivot to pivot, not between edges: rows 100 tall at 150 apart leave
    // gaps of 50.
    stack->spacing = 150;
    stack->top = 50;
    GameObject* hidden = widget("Template", list, {999, 999}, {400, 100});
    hidden->setActive(false);
    for (int i = 0; i < 6; ++i) widget("Row" + std::to_string(i), list, {0, 0}, {400, 100})->addComponent<Image>();

    // The template keeps no place; rows follow the child order.
    EXPECT_EQ(stack->layout(), 6);
    Rect r;
    for (int i = 0; i < 6; ++i) {
        // The template is child 0, so row i is child i + 1.
        ASSERT_TRUE(ui.canvasRect(*list->transform().child(size_t(i) + 1), r));
        // From the window's top at 1110, row i's pivot is 50 + 150 i down, and its bottom edge is
        // another 50 lower. Row 0 starts at 1010 and row 1 at 860.
        expectRect(r, {340, 1110 - 50 - 150.0f * float(i) - 50, 400, 100}, "row " + std::to_string(i));
    }
    auto drawn = [&] {
        std::vector<std::string> names;
        for (const WidgetView& v : ui.drawList()) names.push_back(v.object->name());
        return names;
    };
    // Row 2 spans 710..810 and merely touches the window's lower edge at 810. An overlap of zero
    // height counts as outside, so it is not listed.
    EXPECT_EQ(drawn(), (std::vector<std::string>{"Row0", "Row1"}));

    // Scrolling moves the list: with the list 450 up, rows 3 and 4 face the window. A row
    // added later is placed by the next late update.
    list->getComponent<RectTransform>()->anchoredPosition = {0, 450};
    widget("Row6", list, {0, 0}, {400, 100})->addComponent<Image>();
    world.frame(kDt);
    EXPECT_EQ(drawn(), (std::vector<std::string>{"Row3", "Row4"}));
    // Child 7 is row 6, again because the template comes first. It is far below the window, which
    // shows that rows are placed whether or not they are visible.
    ASSERT_TRUE(ui.canvasRect(*list->transform().child(7), r));
    EXPECT_NEAR(r.y, 1110 + 450 - 50 - 150 * 6 - 50, 1e-3);
}

TEST_F(UiTest, SliderOwnsItsFillImage) {
    GameObject* bar = widget("Bar", canvas, {0, 0}, {400, 40});
    auto* fill = widget("Fill", bar, {0, 0}, {400, 40})->addComponent<Image>();
    auto* slider = bar->addComponent<Slider>();
    slider->fillImage = fill;
    struct Case {
        SliderDirection direction;
        float set, value;
        FillMethod method;
        FillOrigin origin;
    };
    // Values are clamped to 0..1, and NaN becomes 0 instead of spreading into the fill. The
    // direction chooses the fill's axis and which end it grows from.
    const Case cases[] = {
        {SliderDirection::LeftToRight, 0.3f, 0.3f, FillMethod::Horizontal, FillOrigin::Start},
        {SliderDirection::RightToLeft, 1.5f, 1.0f, FillMethod::Horizontal, FillOrigin::End},
        {SliderDirection::BottomToTop, -2.0f, 0.0f, FillMethod::Vertical, FillOrigin::Start},
        {SliderDirection::TopToBottom, NAN, 0.0f, FillMethod::Vertical, FillOrigin::End},
    };
    for (const Case& c : cases) {
        slider->direction = c.direction;
        // The direction is a plain field, so it reaches the image through this call. The last two
        // cases both end at value 0 with different origins, so setValue must not skip its work
        // merely because the value is unchanged.
        slider->setValue(c.set);
        EXPECT_FLOAT_EQ(slider->value(), c.value);
        EXPECT_FLOAT_EQ(fill->fillAmount(), c.value);
        EXPECT_EQ(fill->fillMethod, c.method);
        EXPECT_EQ(fill->fillOrigin, c.origin);
    }
    // The image clamps its own amount, so a direct write that bypasses the slider stays in range
    // too.
    fill->setFillAmount(7);
    EXPECT_FLOAT_EQ(fill->fillAmount(), 1.0f);
}

TEST_F(UiTest, SliderPutsItsHandleAtTheValueAlongItsAxis) {
    // The marker keeps its size and its place across the bar; only its anchors along the
    // axis follow the value, from the start the direction names.
    GameObject* bar = widget("Bar", canvas, {0, 0}, {400, 40});
    // Both vertical anchors differ, so the marker's height follows the bar, while its horizontal
    // anchors will be moved together to keep its width at 20.
    auto* handle = widget("Marker", bar, {0, 0}, {20, 60})->getComponent<RectTransform>();
    handle->anchorMin = {0, 0};
    handle->anchorMax = {0, 1};
    auto* slider = bar->addComponent<Slider>();
    slider->handleRect = handle;  // no fill image: the handle alone shows the value
    struct Case {
        SliderDirection direction;
        float set;
        Vec2 anchorMin, anchorMax;
    };
    // The cases share one handle, so their order matters. The vertical cases expect x = 1.0
    // because the third case left it there and a vertical slider does not touch it. Reversed
    // directions use one minus the value: 0.3 from the right is an anchor of 0.7.
    const Case cases[] = {
        {SliderDirection::LeftToRight, 0.3f, {0.3f, 0}, {0.3f, 1}},
        {SliderDirection::RightToLeft, 0.3f, {0.7f, 0}, {0.7f, 1}},
        {SliderDirection::LeftToRight, 1.5f, {1.0f, 0}, {1.0f, 1}},
        {SliderDirection::BottomToTop, 0.25f, {1.0f, 0.25f}, {1.0f, 0.25f}},
        {SliderDirection::TopToBottom, 0.25f, {1.0f, 0.75f}, {1.0f, 0.75f}},
    };
    for (const Case& c : cases) {
        slider->direction = c.direction;
        slider->setValue(c.set);
        SCOPED_TRACE(c.set);
        EXPECT_FLOAT_EQ(handle->anchorMin.x, c.anchorMin.x);
        EXPECT_FLOAT_EQ(handle->anchorMin.y, c.anchorMin.y);
        EXPECT_FLOAT_EQ(handle->anchorMax.x, c.anchorMax.x);
        EXPECT_FLOAT_EQ(handle->anchorMax.y, c.anchorMax.y);
        EXPECT_EQ(handle->sizeDelta, (Vec2{20, 60}));
    }
    // Where the marker lands on the bar: at 30 % of its 400 units from the left edge.
    slider->direction = SliderDirection::LeftToRight;
    // The case just before was vertical, so the horizontal anchors must be moved again before
    // measuring.
    slider->setValue(0.3f);
    Rect barRect, markRect;
    ASSERT_TRUE(ui.canvasRect(*bar, barRect));
    ASSERT_TRUE(ui.canvasRect(handle->gameObject(), markRect));
    EXPECT_NEAR(markRect.center().x - barRect.x, 120.0f, 1e-3);
}

// --- design data ---

TEST(UiData, WidgetsBuiltFromDataWorkAndTheirCopiesClickTheirOwnTargets) {
    // Declared ahead of the world and the loader, so that it is destroyed after them; the config
    // holds just a pointer to it. ClickLog is added by hand because the scene text refers to it by
    // type name.
    TypeRegistry registry;
    registerPlatformTypes(registry);
    registerInterfaceTypes(registry);
    registry.add<ClickLog>();
    WorldConfig config;
    config.registry = &registry;
    World world(config);
    Input& in = world.system<Input>();
    // References are relative to the object that holds them: "Fill" is a child that appears later
    // in the text than the slider naming it, and "../Log" is a sibling of the button.
    const char* scene = R"({"objects": [
      {"name": "Hud", "components": [{"type": "Canvas", "sortingOrder": 2}], "children": [
        {"name": "Meter", "components": [
           {"type": "RectTransform", "anchoredPosition": [0, 800], "sizeDelta": [600, 50]},
           {"type": "Slider", "fillImage": "Fill", "value": 0.25, "direction": "rightToLeft"}],
         "children": [{"name": "Fill", "components": [{"type": "RectTransform"}, {"type": "Image", "color": "#ffeb04"}]}]},
        {"name": "Label", "components": [
           {"type": "RectTransform"}, {"type": "Text", "text": "X3", "alignment": "bottomRight", "bold": true}]},
        {"name": "Ring", "components": [
           {"type": "RectTransform"}, {"type": "Image", "fillMethod": "radial", "fillOrigin": "end", "fillAmount": 0.5}]},
        {"name": "Panel", "components": [{"type": "RectTransform", "sizeDelta": [400, 300]}], "children": [
          {"name": "Log", "components": [{"type": "ClickLog"}]},
          {"name": "Go", "components": [
             {"type": "RectTransform", "sizeDelta": [200, 100]},
             {"type": "Image", "cornerRadius": 20},
             {"type": "Button", "interactable": true, "onClick": [{"target": "../Log", "op": "say", "arg": "go"}]}]}]}]}
    ]})";
    DataLoader loader(world, "");
    std::vector<DataError> errors;
    // Loading has to succeed before going on, since the checks below follow the results of find()
    // without testing for null.
    ASSERT_TRUE(loader.loadSceneText(scene, "hud.json", errors)) << (errors.empty() ? "" : errors[0].text());
    world.frame(kDt);

    auto* fill = world.find("Hud/Meter/Fill")->getComponent<Image>();
    // The image has no amount or origin of its own in the text, so 0.25 and End can only have come
    // from the slider.
    EXPECT_FLOAT_EQ(fill->fillAmount(), 0.25f);
    EXPECT_EQ(fill->fillOrigin, FillOrigin::End);
    EXPECT_EQ(world.find("Hud/Label")->getComponent<Text>()->alignment, TextAlignment::BottomRight);
    auto* ring = world.find("Hud/Ring")->getComponent<Image>();
    EXPECT_EQ(ring->fillMethod, FillMethod::Radial);
    EXPECT_EQ(ring->fillOrigin, FillOrigin::End);
    // An unknown name is a load error that names the choices.
    std::vector<DataError> odd;
    EXPECT_FALSE(loader.loadSceneText(R"({"objects": [{"components": [{"type": "Text", "alignment": "centre"}]}]})",
                                      "odd.json", odd));
    ASSERT_FALSE(odd.empty());
    // The path leads to the offending field by index, so an object without a name can still be
    // located.
    EXPECT_EQ(odd[0].path, "/objects/0/components/0/alignment");
    EXPECT_NE(odd[0].message.find("expected one of \"topLeft\""), std::string::npos) << odd[0].text();

    GameObject* panel = world.find("Hud/Panel");
    GameObject* copy = world.instantiate(*panel, world.find("Hud"));
    // Moves the copy's centre to y = 360. Its panel then spans 210..510, clear of the original at
    // 810..1110, so a tap reaches just one of the buttons.
    copy->getComponent<RectTransform>()->anchoredPosition = {0, -600};
    world.frame(kDt);

    auto tapAt = [&](Vec2 canvasPoint) {
        in.pushTap(canvasPoint * 0.5f);
        world.frame(kDt);
        world.frame(kDt);
    };
    // One tap on the original and two on the copy give different counts. If the copied binding
    // still pointed at the first log, that log would hold three calls and the copy's none.
    tapAt({540, 960});
    tapAt({540, 360});
    tapAt({540, 360});
    EXPECT_EQ(panel->transform().find("Log")->getComponent<ClickLog>()->calls.size(), 1u);
    EXPECT_EQ(copy->transform().find("Log")->getComponent<ClickLog>()->calls, (std::vector<std::string>{"go", "go"}));

    // A copied slider keeps its value and drives its own fill.
    GameObject* meterCopy = world.instantiate(*world.find("Hud/Meter"), world.find("Hud"));
    auto* sliderCopy = meterCopy->getComponent<Slider>();
    EXPECT_FLOAT_EQ(sliderCopy->value(), 0.25f);
    // Moves the copy away from the shared starting value of 0.25; otherwise the last two checks
    // could not tell which slider drives which fill.
    sliderCopy->setValue(0.75f);
    EXPECT_FLOAT_EQ(meterCopy->transform().find("Fill")->getComponent<Image>()->fillAmount(), 0.75f);
    EXPECT_FLOAT_EQ(fill->fillAmount(), 0.25f);
}

}  // namespace
}  // namespace pb
