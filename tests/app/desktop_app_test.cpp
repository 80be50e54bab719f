// The windowed runtime driven a frame at a time in SDL's offscreen driver: taps become
// interface clicks, resizes letterbox the view, F3 shows the overlay, screenshots are
// written, and without a display it says what to do instead.
#include "app/desktop_app.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include <SDL.h>
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <unistd.h>

#include "app/desktop_input.h"
#include "app/desktop_showcase_assets.h"
#include "platform/camera.h"
#include "platform/render.h"
#include "platform/render_scene.h"
#include "platform/render_ui.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace pb::app {
namespace {

namespace fs = std::filesystem;

// Drives the desktop app without a person at the window: a test pushes SDL events, calls step()
// and then reads the world, the trace lines or a written file. The fixture fills in options and
// config, and start() builds an app from them, opens it and collects its trace, so a test has to
// change the options before it calls start(). Env changes one environment variable for a scope and
// puts back its earlier state, unset included, so that one test does not affect the next. The
// mapping tests at the end need no window: they hand events to DesktopInput with a view geometry
// made by hand.
struct Env {
    std::string name, old;
    bool had;
    Env(const char* n, const char* value) : name(n) {
        const char* o = std::getenv(n);
        had = o != nullptr;
        // Copied into a string, because the pointer from getenv may become invalid once setenv or
        // unsetenv runs.
        if (had) old = o;
        if (value)
            setenv(n, value, 1);
        else
            unsetenv(n);
    }
    ~Env() {
        if (had)
            setenv(name.c_str(), old.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

class DesktopAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The final 0 keeps a driver that is already set in the environment, so tests cannot count
        // on the offscreen one.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        // Process id and test name together keep the folders apart when tests run in parallel.
        dir = fs::temp_directory_path() / ("pb_desktop_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        options.assetsDir = std::string(PB_SOURCE_DIR) + "/tests/e2e/assets";
        options.dataDir = (dir / "data").string();
        config.hidden = true;
        config.paced = false;
        config.devices = false;
        config.announceReady = false;
    }
    void TearDown() override { fs::remove_all(dir); }

    // A failed open is recorded with EXPECT because ASSERT cannot be used in a function that
    // returns a value; the test body goes on. The sink is attached after open(), so lines traced
    // during opening are not in `trace`. It captures the fixture, which outlives an app held by
    // the test body.
    std::unique_ptr<DesktopApp> start() {
        auto app = std::make_unique<DesktopApp>(options, config);
        EXPECT_EQ(app->open(), 0);
        app->world().trace().setSink([this](const std::string& line) { trace.push_back(line); });
        return app;
    }
    // A finger event as SDL reports a left click: coordinates are fractions of the window.
    static void pushFinger(Uint32 type, float x, float y, SDL_FingerID finger = 0) {
        SDL_Event e{};
        e.type = type;
        // The id SDL gives to touch events that it makes from the mouse.
        e.tfinger.touchId = SDL_MOUSE_TOUCHID;
        e.tfinger.fingerId = finger;
        e.tfinger.x = x;
        e.tfinger.y = y;
        // SDL_PushEvent returns 1 when the event is queued, 0 when a filter drops it and a
        // negative number on error. A failed ASSERT leaves this helper, not the test that called
        // it.
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    // Searches all lines collected so far, so a test clears `trace` first when it wants to judge a
    // later tap alone.
    bool traced(const std::string& what) const {
        for (const std::string& l : trace)
            if (l.find(what) != std::string::npos) return true;
        return false;
    }

    fs::path dir;
    Options options;
    DesktopConfig config;
    std::vector<std::string> trace;
};

TEST_F(DesktopAppTest, TapOnTheButtonClicksItAndSwapsTheSky) {
    auto app = start();
    World& w = app->world();
    ASSERT_TRUE(app->step());
    EXPECT_EQ(w.system<Screen>().width, 540);
    EXPECT_EQ(w.system<Screen>().height, 960);
    auto* env = w.find("Env")->getComponent<Environment>();
    ASSERT_FALSE(env->usingAlternateSky());

    // Window pixel (270, 720) of 540 x 960: canvas point (540, 480), the button's centre.
    pushFinger(SDL_FINGERDOWN, 0.5f, 0.75f);
    pushFinger(SDL_FINGERUP, 0.5f, 0.75f);
    // Several frames, so that the checks do not depend on which frame handles the press, the
    // release and the click.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(app->step());
    EXPECT_TRUE(env->usingAlternateSky());
    // SDL measures y down from the top and Input up from the bottom: 0.75 x 960 = 720, and 960 -
    // 720 = 240. The canvas has two units to a pixel at this size, which turns (270, 240) into
    // (540, 480).
    EXPECT_TRUE(traced(
        R"("event":"pointer","phase":"down","finger":0,"screenX":270,"screenY":240,"canvasX":540,"canvasY":480)"));
    EXPECT_TRUE(traced(R"("event":"click","button":"SkyButton")"));

    // A tap beside the button clicks nothing more.
    trace.clear();
    pushFinger(SDL_FINGERDOWN, 0.1f, 0.1f);
    pushFinger(SDL_FINGERUP, 0.1f, 0.1f);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(app->step());
    // Shows that the tap did arrive; without this, the missing click below would prove nothing.
    EXPECT_TRUE(traced(R"("event":"pointer")"));
    EXPECT_FALSE(traced(R"("event":"click")"));
}

TEST_F(DesktopAppTest, ScreenshotShowsTheSceneThenEnds) {
    options.screenshotPath = (dir / "shot.png").string();
    options.screenshotAt = 0;
    auto app = start();
    EXPECT_FALSE(app->step());  // the first frame is due: written, and the run is over
    EXPECT_EQ(app->exitStatus(), 0);
    int w, h, n;
    // The final 3 asks for RGB whatever the file holds, so the code below can step three bytes a
    // pixel.
    unsigned char* img = stbi_load(options.screenshotPath.c_str(), &w, &h, &n, 3);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(w, 540);
    EXPECT_EQ(h, 960);
    std::set<int> colours;
    // Takes every seventh pixel, about 74,000 of 518,400, and packs its three bytes into one int.
    // A blank or flat picture would give only a few different values.
    for (int i = 0; i < w * h; i += 7) colours.insert(img[i * 3] << 16 | img[i * 3 + 1] << 8 | img[i * 3 + 2]);
    EXPECT_GT(colours.size(), 50u);  // sky gradient, shaded meshes, the button, text
    // Rows count from the top of the image, as in window coordinates and unlike Input's y.
    auto px = [&](int x, int y) { return img + (size_t(y) * w + x) * 3; };
    const unsigned char* button = px(150, 720);  // inside the button, left of its label
    EXPECT_NEAR(button[0], 0xf0, 2);
    EXPECT_NEAR(button[1], 0xad, 2);
    EXPECT_NEAR(button[2], 0x4e, 2);
    const unsigned char* sky = px(270, 2);
    EXPECT_GT(sky[2], sky[0] + 80);  // blue at the top
    stbi_image_free(img);

    // The parent folder does not exist, so the picture cannot be written. The run must still end
    // at the first frame, but with status 1.
    options.screenshotPath = (dir / "missing-folder" / "shot.png").string();
    auto failing = start();
    EXPECT_FALSE(failing->step());
    EXPECT_EQ(failing->exitStatus(), 1);
}

TEST_F(DesktopAppTest, ResizeLetterboxesAndKeepsTapsOnTheCanvas) {
    auto app = start();
    ASSERT_TRUE(app->step());
    SDL_Window* win = SDL_GL_GetCurrentWindow();
    ASSERT_NE(win, nullptr);
    // A 3:4 view at height 960 is 720 wide, which leaves 1080 - 720 = 360 pixels, or a bar of 180
    // on each side.
    SDL_SetWindowSize(win, 1080, 960);  // landscape: a 3:4 view, bars left and right
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(app->step());
    int dw, dh;
    // Asks for the size really in effect, since a driver may ignore the request; the rest of the
    // test needs the new width.
    SDL_GL_GetDrawableSize(win, &dw, &dh);
    if (dw != 1080) GTEST_SKIP() << "this video driver does not resize windows";
    EXPECT_EQ(app->world().system<Screen>().width, 720);
    EXPECT_EQ(app->world().system<Screen>().height, 960);
    // The button's centre is still canvas (540, 480): window x 180 of bar + 90 of the wider
    // canvas + 270.
    pushFinger(SDL_FINGERDOWN, 0.5f, 0.75f);
    pushFinger(SDL_FINGERUP, 0.5f, 0.75f);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(app->step());
    EXPECT_TRUE(traced(R"("canvasX":540,"canvasY":480)"));
    EXPECT_TRUE(traced(R"("event":"click","button":"SkyButton")"));
    trace.clear();
    // 0.1 x 1080 = 108, which is less than the bar's 180.
    pushFinger(SDL_FINGERDOWN, 0.1f, 0.5f);  // in the left bar: no tap at all
    pushFinger(SDL_FINGERUP, 0.1f, 0.5f);
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(app->step());
    EXPECT_FALSE(traced(R"("event":"pointer")"));
    EXPECT_FALSE(traced(R"("event":"tap")"));
}

TEST_F(DesktopAppTest, F3TogglesTheFrameTimeOverlay) {
    auto app = start();
    ASSERT_TRUE(app->step());
    EXPECT_FALSE(app->overlayShown());
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_F3;
    SDL_PushEvent(&e);
    // The release follows in the same frame. If it toggled too, the two events would cancel out
    // and the overlay would stay hidden.
    e.type = SDL_KEYUP;
    SDL_PushEvent(&e);
    ASSERT_TRUE(app->step());
    EXPECT_TRUE(app->overlayShown());
    EXPECT_GT(app->times().frames, 1);
    EXPECT_GT(app->times().averageMs, 0.0);
    // The event still carries the F3 key from above, so this is a second press and hides the
    // overlay again.
    e.type = SDL_KEYDOWN;
    SDL_PushEvent(&e);
    ASSERT_TRUE(app->step());
    EXPECT_FALSE(app->overlayShown());
}

// Losing focus or being minimised reaches the game as the application pause, once.
TEST_F(DesktopAppTest, FocusLossPausesAndFocusResumes) {
    auto app = start();
    ASSERT_TRUE(app->step());
    std::vector<std::string> lines;
    // Replaces the sink set by start(), so from here on `trace` gets no more lines.
    app->world().trace().setSink([&](const std::string& l) {
        if (l.find("\"pause\"") != std::string::npos || l.find("\"resume\"") != std::string::npos) lines.push_back(l);
    });
    auto push = [](Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        SDL_PushEvent(&e);
    };
    // Two reasons to pause arrive in one frame, and two signs of return in the next. The game must
    // see one pause and one resume, so the second event of each pair has to change nothing.
    push(SDL_WINDOWEVENT_FOCUS_LOST);
    push(SDL_WINDOWEVENT_MINIMIZED);
    ASSERT_TRUE(app->step());
    push(SDL_WINDOWEVENT_RESTORED);
    push(SDL_WINDOWEVENT_FOCUS_GAINED);
    ASSERT_TRUE(app->step());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("\"event\":\"pause\""), std::string::npos);
    EXPECT_NE(lines[1].find("\"event\":\"resume\""), std::string::npos);
}

TEST_F(DesktopAppTest, SecondsBoundTheRunAndQuitEndsIt) {
    options.seconds = 0.05;
    auto app = start();
    // The cap of 100000 frames keeps the test from hanging if the time limit does not end the run.
    int frames = 0;
    while (app->step() && frames < 100000) ++frames;
    EXPECT_GE(app->world().time().realtime, 0.05);
    EXPECT_EQ(app->exitStatus(), 0);

    // Cleared so that the second run can end through the quit event and not through the time
    // limit.
    options.seconds.reset();
    auto second = start();
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_FALSE(second->step());
    EXPECT_EQ(second->exitStatus(), 0);
}

TEST_F(DesktopAppTest, WithoutADisplayItPointsAtHeadless) {
    // SetUp put a driver in the environment, and with it SDL could open a window without a
    // display, so that variable has to go as well as the two display ones. All three come back
    // when the test ends.
    Env driver("SDL_VIDEODRIVER", nullptr), display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr);
    DesktopApp app(options, config);
    testing::internal::CaptureStderr();
    EXPECT_EQ(app.open(), 1);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("no display"), std::string::npos) << said;
    EXPECT_NE(said.find("--headless"), std::string::npos) << said;
    // After a failed open there is no window to draw to, so step() must report the end of the run.
    EXPECT_FALSE(app.step());
}

TEST_F(DesktopAppTest, ABrokenFirstSceneEndsWithStatusOne) {
    options.scene = "NoSuchScene";
    // Built directly, because start() expects open() to return 0.
    DesktopApp app(options, config);
    testing::internal::CaptureStderr();
    EXPECT_EQ(app.open(), 1);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("could not be loaded"), std::string::npos) << said;
}

TEST_F(DesktopAppTest, ShowcaseShowsEveryKindOfThing) {
    options.assetsDir = testing_support::makeShowcaseAssets(dir / "showcase", PB_SOURCE_DIR);
    options.scene = "Showcase";
    auto app = start();
    ASSERT_TRUE(app->step());
    World& w = app->world();
    RenderScene scene;
    // Collects the draw lists from the world, so the checks below need no pixels.
    gatherRenderScene(w, scene);
    EXPECT_GE(scene.drawnObjects(), 60u);
    std::set<Shape> shapes;
    for (const auto* batches : {&scene.opaque, &scene.transparent})
        for (const DrawBatch& b : *batches) shapes.insert(b.shape);
    // The set holds each shape once, so its size reaches kShapeCount when the scene draws them
    // all. Raising that count means adding the new shape to the showcase too.
    EXPECT_EQ(shapes.size(), size_t(kShapeCount));
    EXPECT_FALSE(scene.transparent.empty());
    EXPECT_FALSE(scene.shadows.empty());
    EXPECT_FALSE(scene.texts.empty());
    EXPECT_TRUE(scene.fog);
    EXPECT_TRUE(scene.hasSky);

    InterfaceDrawing drawing;
    CanvasDrawList ui;
    drawing.gather(w, ui);
    std::set<CanvasPicture> pictures;
    bool text = false, bar = false, radial = false, masked = false, rounded = false;
    for (const auto& item : ui.items()) {
        if (item.kind == CanvasDrawList::Kind::Text) {
            text = true;
            masked |= ui.text(item).clipped;
            // A text item has no rectangle, so it must not reach ui.rect() below.
            continue;
        }
        const CanvasRect& r = ui.rect(item);
        pictures.insert(r.picture);
        // A bar counts when it is partly filled; a full one would look like a plain rectangle and
        // prove nothing about filling. The |= keeps a feature marked as found whatever later items
        // hold.
        bar |= r.fill == CanvasFill::Horizontal && r.fillAmount < 1;
        radial |= r.fill == CanvasFill::Radial;
        masked |= r.clipped;
        rounded |= r.cornerRadius > 0;
    }
    EXPECT_EQ(pictures.size(), size_t(kCanvasPictureCount));
    EXPECT_TRUE(text && bar && radial && masked && rounded);
    auto* noThanks = w.find("NoThanks");
    ASSERT_NE(noThanks, nullptr);
    EXPECT_FALSE(noThanks->getComponent<Button>()->interactable);
}

// --- event mapping without a window ---

TEST(DesktopInputMapping, FingersMouseAndKeysReachInput) {
    World world;
    world.system<Screen>().width = 540;
    world.system<Screen>().height = 960;
    DesktopInput in(world);
    ViewGeometry g;
    g.windowWidth = 540;  // a high-density window: drawable is twice the window units
    g.windowHeight = 640;
    g.drawableWidth = 1080;
    g.drawableHeight = 1280;
    // The view sits in the middle of the drawable: 270 + 540 + 270 = 1080 across and 160 + 960 +
    // 160 = 1280 down. It has the size of Screen, so one drawable pixel is one screen pixel.
    g.view = {270, 160, 540, 960};
    in.setGeometry(g);
    Input& input = world.system<Input>();

    auto finger = [&](Uint32 type, float x, float y, SDL_FingerID id) {
        SDL_Event e{};
        e.type = type;
        // Any touch id other than SDL_MOUSE_TOUCHID, so these count as fingers on a touch device.
        e.tfinger.touchId = 7;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        return in.handle(e);
    };
    // The view's bottom-left pixel is drawable (270, 1120) from the top: fraction (0.25, 0.875).
    finger(SDL_FINGERDOWN, 0.25f, 0.875f, 1001);
    finger(SDL_FINGERDOWN, 0.1f, 0.5f, 1002);  // in the left bar: ignored until it lifts
    // Drawable (540, 640) less the view's corner (270, 160) is (270, 480) from the top, which is
    // also 480 from the bottom. It gets id 1, because the finger ignored in the bar used up none.
    finger(SDL_FINGERDOWN, 0.5f, 0.5f, 1003);
    world.frame(1.0 / 60);
    ASSERT_EQ(input.touchCount(), 2u);
    EXPECT_EQ(input.touch(0).fingerId, 0);
    EXPECT_EQ(input.touch(0).position, (Vec2{0, 0}));
    EXPECT_EQ(input.touch(1).fingerId, 1);
    EXPECT_EQ(input.touch(1).position, (Vec2{270, 480}));
    // A touch also counts as the primary mouse button.
    EXPECT_TRUE(input.mouseButtonDown());

    // Fraction (0, 0) lies left of and above the view, so the position is held at x 0 and y 960,
    // the top edge, as y grows upward.
    finger(SDL_FINGERMOTION, 0.0f, 0.0f, 1001);  // dragged out of the view: held at its edge
    finger(SDL_FINGERMOTION, 0.1f, 0.6f, 1002);
    world.frame(1.0 / 60);
    EXPECT_EQ(input.touch(0).position, (Vec2{0, 960}));
    EXPECT_EQ(input.touchCount(), 2u);
    finger(SDL_FINGERUP, 0.0f, 0.0f, 1001);
    finger(SDL_FINGERUP, 0.1f, 0.6f, 1002);
    world.frame(1.0 / 60);
    EXPECT_EQ(input.touch(0).phase, TouchPhase::Ended);
    // An ended touch is still listed for the frame that reports it; this further frame lets it go,
    // so that its id is free again.
    world.frame(1.0 / 60);
    finger(SDL_FINGERDOWN, 0.5f, 0.5f, 1004);  // takes the freed id 0 again
    world.frame(1.0 / 60);
    EXPECT_NE(input.findTouch(0), nullptr);

    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.x = 270;  // window units: drawable (540, 640)
    e.button.y = 320;
    in.handle(e);
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_n;
    // An ordinary key asks nothing of the app itself and goes to Input; F3 below does both.
    EXPECT_EQ(in.handle(e), DesktopInput::Action::None);
    e.key.keysym.sym = SDLK_F3;
    EXPECT_EQ(in.handle(e), DesktopInput::Action::ToggleOverlay);
    world.frame(1.0 / 60);
    EXPECT_TRUE(input.mouseButtonDown(MouseButton::Secondary));
    // The mouse comes in window units, so it is scaled by 1080 / 540 = 2 first: (270, 320) becomes
    // (540, 640), the same point as the finger at (0.5, 0.5).
    EXPECT_EQ(input.mousePosition(), (Vec2{270, 480}));
    EXPECT_TRUE(input.keyDown(Key::N));
    EXPECT_TRUE(input.keyDown(Key::F3));

    // SDL_Event is a union, so it is cleared before it is used as another kind of event.
    e = {};
    e.type = SDL_WINDOWEVENT;
    // The button and the key are still held here. Their release may go to another window once
    // focus is lost, so losing focus has to let go of them or they would stay down.
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    in.handle(e);
    world.frame(1.0 / 60);
    EXPECT_FALSE(input.mouseButton(MouseButton::Secondary));
    EXPECT_FALSE(input.key(Key::N));
    e.type = SDL_QUIT;
    EXPECT_EQ(in.handle(e), DesktopInput::Action::Quit);
}

TEST(DesktopInputMapping, KeysByName) {
    // Letters, digits and function keys are checked at both ends of their ranges. Keypad Enter
    // shares Return, and a key with no counterpart, such as left Shift, gives None.
    struct Case {
        SDL_Keycode code;
        Key key;
    } cases[] = {
        {SDLK_a, Key::A},       {SDLK_z, Key::Z},        {SDLK_0, Key::Digit0},      {SDLK_9, Key::Digit9},
        {SDLK_F1, Key::F1},     {SDLK_F12, Key::F12},    {SDLK_ESCAPE, Key::Escape}, {SDLK_KP_ENTER, Key::Return},
        {SDLK_DOWN, Key::Down}, {SDLK_LSHIFT, Key::None}};
    for (const Case& c : cases) EXPECT_EQ(keyFromSdl(c.code), c.key) << SDL_GetKeyName(c.code);
}

}  // namespace
}  // namespace pb::app
