/*
 * Runs the game in a real window: brings up SDL, a GL window, a font, a renderer and a Session,
 * then advances them a frame at a time. DesktopApp keeps all of this in Impl; open() builds it in
 * dependency order, step() does one frame and run() loops until step() returns false. Within a
 * frame, input and window size reach the World before it advances, and its scene and interface are
 * then gathered into draw lists and rendered. Errors travel through status_, which also stops
 * further frames. open() has to succeed before step(), world() or geometry() are of use.
 */
#include "app/desktop_app.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include <SDL.h>

#include "app/desktop_input.h"
#include "app/session.h"
#include "platform/anim.h"
#include "platform/camera.h"
#include "platform/desktop/backends.h"
#include "platform/desktop/font.h"
#include "platform/desktop/gl_renderer.h"
#include "platform/desktop/gl_window.h"
#include "platform/desktop/screenshot.h"
#include "platform/log.h"
#include "platform/registry.h"
#include "platform/render.h"
#include "platform/render_scene.h"
#include "platform/render_ui.h"
#include "platform/scene.h"
#include "platform/service_overlay.h"
#include "platform/settings.h"
#include "platform/ui.h"

namespace pb::app {

namespace {

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// A variable that is set but empty counts as not set, so DISPLAY="" is treated like no display at
// all.
[[maybe_unused]] bool envSet(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

[[maybe_unused]] const char* kNoDisplay =
    "pebbleshot: there is no display to open the game's window on (DISPLAY and WAYLAND_DISPLAY are not set).\n"
    "Run `pebbleshot --headless` to play without a window, or start a virtual display:\n"
    "  xvfb-run -a -s \"-screen 0 1080x1920x24 -nolisten tcp\" pebbleshot\n";

}  // namespace

// Everything that lives as long as the window. The session gets a pointer to `clock`, so the clock
// must outlive it; the draw lists and the pixel buffer are kept here to be reused from frame to
// frame.
struct DesktopApp::Impl {
    Options options;
    DesktopConfig config;
    SteadyClock clock;
    std::unique_ptr<Session> session;
    // Borrowed from the session, and null until open() has created one. step() and run() test it
    // to see whether there is a game to work with.
    World* world = nullptr;  // the session's world
    bool sdl = false;
    desktop::GlWindow window;
    desktop::Font font;
    std::unique_ptr<desktop::GlRenderer> renderer;
    std::unique_ptr<DesktopInput> input;
    RenderScene scene;
    InterfaceDrawing interfaceDrawing;
    CanvasDrawList ui, overlay;
    std::vector<uint8_t> pixels;
    bool overlayShown = false;
    bool presented = false;
    // --after TEXT: the real time the screenshot's --at counts from (-1 until that line).
    double screenshotFrom = -1;
    // False until the first geometry has been handed out, so that the first call of
    // updateGeometry() goes through whatever the sizes are.
    bool geometryKnown = false;
    Clock::time_point nextFrame;

    FrameTimes times;
    std::vector<double> workMs;                  // ring of the last 120 frames' work
    std::vector<Clock::time_point> frameStarts;  // ring of their start times
    size_t ringNext = 0;

    // Stored settings are flushed while the world still exists. The input was built on the world,
    // so it goes before the session that owns that world, and `world` is cleared so that it never
    // points at a destroyed one.
    ~Impl() {
        // The world first (its audio back end closes the device), then GL, then SDL.
        if (world) world->settings().flush();
        input.reset();
        world = nullptr;
        session.reset();
        renderer.reset();
        window.close();
        if (sdl) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }

    // Measures the window afresh and passes the result to the input and the world's Screen. It
    // runs every frame, but after the first time it stops early unless something changed, so the
    // trace gets one "window" event per change.
    void updateGeometry() {
        ViewGeometry g;
        window.windowSize(g.windowWidth, g.windowHeight);
        window.drawableSize(g.drawableWidth, g.drawableHeight);
        g.view = desktop::portraitView(g.drawableWidth, g.drawableHeight);
        // The insets are the drawable's; what of them falls on the view (none past a bar).
        std::array<float, 4> in{};
        if (config.safeInsets) in = config.safeInsets();
        // Widths of the letterbox bars in the order of the insets: left, right, top, bottom. The
        // view's y is measured from the bottom edge, hence the subtraction for the top bar. With a
        // 40 pixel bar, an inset of 100 leaves 60 on the view and an inset of 30 leaves 0.
        const float bars[4] = {float(g.view.x), float(g.drawableWidth - g.view.x - g.view.width),
                               float(g.drawableHeight - g.view.y - g.view.height), float(g.view.y)};
        for (int i = 0; i < 4; ++i) g.safe[size_t(i)] = std::max(0.0f, in[size_t(i)] - bars[i]);
        const ViewGeometry& old = input->geometry();
        bool changed = !geometryKnown || g.view != old.view || g.windowWidth != old.windowWidth ||
                       g.windowHeight != old.windowHeight || g.drawableWidth != old.drawableWidth ||
                       g.drawableHeight != old.drawableHeight || g.safe != old.safe;
        if (!changed) return;
        geometryKnown = true;
        input->setGeometry(g);
        Screen& screen = world->system<Screen>();
        screen.width = g.view.width;
        screen.height = g.view.height;
        screen.safeLeft = g.safe[0];
        screen.safeRight = g.safe[1];
        screen.safeTop = g.safe[2];
        screen.safeBottom = g.safe[3];
        world->trace()
            .event("window")
            .field("width", g.windowWidth)
            .field("height", g.windowHeight)
            .field("viewWidth", g.view.width)
            .field("viewHeight", g.view.height);
    }

    // Puts one frame into the two rings, which grow to 120 entries and then overwrite the oldest,
    // and works out all figures anew. Both rings share ringNext, so a slot holds the work and the
    // start of the same frame.
    void recordTimes(Clock::time_point start, Clock::time_point end) {
        const size_t kRing = 120;
        if (workMs.size() < kRing) {
            workMs.push_back(0);
            frameStarts.push_back(start);
        }
        workMs[ringNext] = msBetween(start, end);
        frameStarts[ringNext] = start;
        // Until the ring is full the oldest frame is in slot 0; after that it is the slot
        // following the one just written, which the next frame will overwrite.
        size_t oldest = workMs.size() < kRing ? 0 : (ringNext + 1) % kRing;
        ringNext = (ringNext + 1) % kRing;
        times.frames++;
        times.lastMs = msBetween(start, end);
        std::vector<double> sorted = workMs;
        std::sort(sorted.begin(), sorted.end());
        double sum = 0;
        for (double v : sorted) sum += v;
        times.averageMs = sum / double(sorted.size());
        // With 120 frames this picks index 108 of the sorted times. The min keeps the index inside
        // the vector.
        times.p90Ms = sorted[std::min(sorted.size() - 1, size_t(double(sorted.size()) * 0.9))];
        times.maxMs = sorted.back();
        double span = msBetween(frameStarts[oldest], start);
        // N start times enclose N - 1 intervals: 120 frames whose starts span 1983 ms give 119 *
        // 1000 / 1983, about 60 fps. The first frame has no span and reports 0.
        times.fps = span > 0 ? double(workMs.size() - 1) * 1000.0 / span : 0;
    }

    // F5: the level again from disk; a broken file leaves it running and says why on screen.
    std::vector<std::string> reloadErrors;
    Clock::time_point reloadErrorsUntil;
    // Old messages are dropped first, so a successful reload also takes down the panel of an
    // earlier failure. After a failure the messages stay up for ten seconds of steady clock time.
    void reload() {
        reloadErrors.clear();
        if (session->reloadLevel(reloadErrors)) return;
        reloadErrorsUntil = Clock::now() + std::chrono::seconds(10);
    }
    bool showingReloadErrors() const { return !reloadErrors.empty() && Clock::now() < reloadErrorsUntil; }
    // Adds its panel to `overlay` without clearing it, so the caller must have cleared or rebuilt
    // the list in the same frame. At most six messages are shown, while the title gives the full
    // count.
    void buildReloadErrors() {
        const Screen& screen = world->system<Screen>();
        const float w = float(screen.width), size = std::max(11.0f, float(screen.height) * 0.018f), line = size * 1.3f;
        const size_t shown = std::min<size_t>(reloadErrors.size(), 6);
        CanvasRect panel;
        panel.rect = {size * 0.5f, size * 0.5f, w - size, line * float(shown + 1) + size};
        panel.color = {0.45f, 0.05f, 0.05f, 0.85f};
        panel.cornerRadius = size * 0.4f;
        overlay.add(panel);
        overlay.addText("F5: the level was not reloaded (" + std::to_string(reloadErrors.size()) + " data error" +
                            (reloadErrors.size() == 1 ? "" : "s") + ")",
                        {size, size + line * float(shown), w - size * 2, line}, {1, 0.9f, 0.6f, 1}, size,
                        TextAlign::Left);
        // Canvas y grows upward, so the first message gets the highest line, right under the
        // title.
        for (size_t i = 0; i < shown; ++i) {
            std::string t = reloadErrors[i];
            // Keeps the end of a long message: three dots and the last 87 characters make 90.
            if (t.size() > 90) t = "..." + t.substr(t.size() - 87);
            overlay.addText(t, {size, size + line * float(shown - 1 - i), w - size * 2, line}, {1, 1, 1, 1},
                            size * 0.9f, TextAlign::Left);
        }
    }

    // Starts the list over and puts four lines at the top of the view. The timings are those up to
    // the previous frame, because recordTimes() runs after drawing.
    void buildOverlay() {
        overlay.clear();
        const Screen& screen = world->system<Screen>();
        const float h = float(screen.height);
        const float size = std::max(12.0f, h * 0.022f), line = size * 1.25f;
        // snprintf cuts each line to fit, so a very long scene name is shortened rather than
        // written past the buffer.
        char text[4][128];
        std::snprintf(text[0], sizeof text[0], "%.1f fps", times.fps);
        std::snprintf(text[1], sizeof text[1], "frame %.2f ms  p90 %.2f  max %.2f", times.averageMs, times.p90Ms,
                      times.maxMs);
        std::snprintf(text[2], sizeof text[2], "%d draws  %zu meshes  %zu objects", renderer->drawCalls(),
                      scene.drawnObjects(), world->objectCount());
        std::snprintf(text[3], sizeof text[3], "scene %s", world->scenes().activeSceneName().c_str());
        float width = 0;
        for (const char* t : text) width = std::max(width, font.measure(t, size));
        CanvasRect panel;
        panel.rect = {size * 0.5f, h - size * 0.5f - line * 4 - size * 0.5f, width + size, line * 4 + size * 0.5f};
        panel.color = {0, 0, 0, 0.6f};
        panel.cornerRadius = size * 0.4f;
        overlay.add(panel);
        for (int i = 0; i < 4; ++i)
            overlay.addText(text[i], {size, h - size * 0.75f - line * float(i + 1), width, line}, {1, 1, 0.6f, 1}, size,
                            TextAlign::Left);
    }
};

// Only stores the settings; nothing is opened until open() or run().
DesktopApp::DesktopApp(const Options& options, DesktopConfig config) : impl_(std::make_unique<Impl>()) {
    impl_->options = options;
    impl_->config = config;
}

DesktopApp::~DesktopApp() = default;

// Valid only once open() has created the session, since the pointer is dereferenced unchecked;
// geometry() likewise needs the input that open() creates.
World& DesktopApp::world() { return *impl_->world; }
const ViewGeometry& DesktopApp::geometry() const { return impl_->input->geometry(); }
// Does nothing before the input exists, so a pause arriving during start-up is dropped.
void DesktopApp::setPaused(bool paused) {
    if (impl_->input) impl_->input->setPaused(paused);
}
const FrameTimes& DesktopApp::times() const { return impl_->times; }
bool DesktopApp::overlayShown() const { return impl_->overlayShown; }
void DesktopApp::setOverlayShown(bool shown) { impl_->overlayShown = shown; }

int DesktopApp::open() {
    Impl& m = *impl_;
    // Sets status_ as well as returning it, so a step() after a failed open() returns false at
    // once.
    auto fail = [&](const std::string& message, bool pointAtHeadless) {
        std::fprintf(stderr, "pebbleshot: %s\n", message.c_str());
        if (pointAtHeadless) std::fprintf(stderr, "Run `pebbleshot --headless` to play without a window.\n");
        status_ = 1;
        return status_;
    };
#ifndef __EMSCRIPTEN__
    // SDL would quietly fall back to drawing offscreen; a player asking for a window wants
    // to hear there is none. An explicit SDL_VIDEODRIVER (tests: offscreen) is respected.
    // (A web page always has its canvas.)
    if (!envSet("SDL_VIDEODRIVER") && !envSet("DISPLAY") && !envSet("WAYLAND_DISPLAY")) {
        std::fputs(kNoDisplay, stderr);
        status_ = 1;
        return status_;
    }
#endif
    // Declared before the future on purpose: the bake writes here through a reference, and locals
    // are destroyed in reverse order, so an early return joins the bake before this string goes
    // away.
    std::string fontError;
    auto bakeFont = [&] { return m.font.loadFirst(desktop::Font::searchFolders(m.options.assetsDir), &fontError); };
#ifndef __EMSCRIPTEN__
    // The font bakes while SDL and the window start (it needs neither): a shorter wait for
    // the first frame.
    std::future<bool> fontBaked = std::async(std::launch::async, bakeFont);
#else
    // A page has one thread: the font bakes when it is first needed, below.
    std::future<bool> fontBaked = std::async(std::launch::deferred, bakeFont);
#endif
    // One-finger play: the left mouse button arrives as a finger, real touches only as
    // fingers, so mouse and touch are the same tap.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "1");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    // (An early return waits for the bake: the future joins it.)
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return fail(std::string("cannot start the window system: ") + SDL_GetError(), true);
    // Set only after SDL_Init succeeded, so the destructor shuts down only what was started.
    m.sdl = true;

    std::string error;
    desktop::WindowConfig wc;
    wc.width = m.config.width;
    wc.height = m.config.height;
    wc.hidden = m.config.hidden;
    wc.gles = m.config.gles;
    if (!m.window.open(wc, &error)) return fail(error, true);
    SDL_SetWindowMinimumSize(m.window.sdl(), 90, 160);
    // Waits for the bake, or runs it here when it was deferred. Neither the font nor fontError may
    // be read before this, as another thread may still be writing them.
    if (!fontBaked.get()) return fail(fontError, false);
    m.renderer = std::make_unique<desktop::GlRenderer>();
    if (!m.renderer->init(m.font, m.window.gles(), &error)) return fail("renderer: " + error, true);
    logInfo("desktop", "drawing with " + m.window.description());

    m.session = std::make_unique<Session>(m.options, &m.clock);
    m.world = &m.session->world();
    if (m.config.devices) desktop::installDesktopDevices(*m.world, m.options.assetsDir);
    // Ads and the review card are drawn over the game and closed by the player.
    m.world->system<ServiceOverlay>().enable();
    m.input = std::make_unique<DesktopInput>(*m.world);
    // Comes before the session starts, so the first scene already finds the real screen size.
    m.updateGeometry();

    if (!m.options.screenshotAfter.empty()) {
        // The picture of a moment (a panel shown, a finale begun): --at counts from the first
        // trace line that holds the text.
        World* world = m.world;
        // Registered before the session starts, so lines traced while the first scene loads can
        // match too. Only the first match counts: found at 4.2 seconds with --at 1.5, the picture
        // falls due at 5.7.
        m.world->trace().addListener([&m, world](std::string_view, const std::string& line) {
            if (m.screenshotFrom < 0 && line.find(m.options.screenshotAfter) != std::string::npos)
                m.screenshotFrom = world->time().realtime;
        });
    } else {
        m.screenshotFrom = 0;
    }
    if (!m.session->start()) return fail("the first scene could not be loaded (see above)", false);
    // Pacing begins here, so the time spent loading is not taken for frames running late.
    m.nextFrame = Clock::now();
    return 0;
}

// Events and geometry come before the world's frame so that it acts on current input and size;
// drawing follows, and the checks for the end come last, so the final frame is still shown.
bool DesktopApp::step() {
    Impl& m = *impl_;
    if (!m.world || status_ != 0) return false;
    const auto start = Clock::now();

    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (m.input->handle(e)) {
            case DesktopInput::Action::Quit: m.world->quit(); break;
            case DesktopInput::Action::ToggleOverlay: m.overlayShown = !m.overlayShown; break;
            case DesktopInput::Action::ReloadLevel: m.reload(); break;
            case DesktopInput::Action::Resized:  // read below, every frame: not every driver reports it
            case DesktopInput::Action::None: break;
        }
    }
    m.updateGeometry();

    World& w = *m.world;
    m.session->beforeFrame();
    w.frame();
    if (w.scenes().takeFailure()) {
        std::fprintf(stderr, "pebbleshot: a scene could not be loaded (see above)\n");
        status_ = 1;
        return false;
    }

    const ViewGeometry& g = m.input->geometry();
    bool visible = g.view.width > 0 && g.view.height > 0;
    // The small tolerance takes a time a hair under the mark as due: 2.9999999999 passes for 3
    // instead of costing another frame.
    bool shoot = !m.options.screenshotPath.empty() && m.screenshotFrom >= 0 &&
                 w.time().realtime + 1e-9 >= m.screenshotFrom + m.options.screenshotAt;
    if (visible) {
        gatherRenderScene(w, m.scene);
        m.interfaceDrawing.gather(w, m.ui);
        m.renderer->beginFrame(g.drawableWidth, g.drawableHeight, g.view);
        m.renderer->drawScene(m.scene);
        m.renderer->drawWorldText(m.scene);
        const Screen& screen = w.system<Screen>();
        m.renderer->drawCanvas(m.ui, float(screen.width), float(screen.height));
        if (m.overlayShown || m.showingReloadErrors()) {
            if (m.overlayShown)
                m.buildOverlay();
            else
                m.overlay.clear();
            if (m.showingReloadErrors()) m.buildReloadErrors();
            m.renderer->drawCanvas(m.overlay, float(screen.width), float(screen.height));
        }
        if (shoot) {
            // Read before the swap, because the back buffer's contents are undefined afterwards.
            m.renderer->readPixels(m.pixels);
            std::string error;
            if (!desktop::writePng(m.options.screenshotPath, g.drawableWidth, g.drawableHeight, m.pixels, &error)) {
                std::fprintf(stderr, "pebbleshot: screenshot: %s\n", error.c_str());
                // The frame is still finished and swapped; the run ends at the check further down,
                // with this status.
                status_ = 1;
            } else {
                w.trace().event("screenshot").field("path", m.options.screenshotPath);
            }
        }
        m.renderer->endFrame();
        m.window.swap();
        if (!m.presented) {
            m.presented = true;
            if (m.config.announceReady) {
                // Scripts and tests that drive the window wait for this line (README, "The
                // executable").
                std::printf("READY: the first frame is on screen\n");
                std::fflush(stdout);
            }
            if (m.config.onFirstFrame) m.config.onFirstFrame();
        }
    }
    // Taken before the sleep below, so the work times leave out the pacing but include the swap.
    m.recordTimes(start, Clock::now());

    // A due screenshot ends the run, whether or not it could be written. With no visible view
    // nothing was captured, so the run goes on until there is one.
    if (shoot && visible) return false;
    if (w.quitRequested() || m.session->finished()) return false;
    if (m.options.seconds && w.time().realtime + 1e-9 >= *m.options.seconds) return false;

    // No vsync to lean on (a virtual display has none): sleep to the target rate.
    const int fps = w.time().targetFrameRate;
    if (m.config.paced && fps > 0) {
        // The deadline moves by a fixed period rather than from the current time, so small delays
        // even out: at 60 fps a frame that took 20 ms leaves about 13.3 ms for the next instead of
        // 16.7.
        m.nextFrame += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
        auto now = Clock::now();
        if (m.nextFrame < now - std::chrono::milliseconds(100)) m.nextFrame = now;  // fell far behind: no rush
        std::this_thread::sleep_until(m.nextFrame);
    } else if (!visible) {
#ifndef __EMSCRIPTEN__
        std::this_thread::sleep_for(std::chrono::milliseconds(10));  // minimised: nothing to draw
#endif
    }
    return true;
}

// Calls open() itself unless the caller has already done so.
int DesktopApp::run() {
    if (!impl_->world) {
        if (int s = open()) return s;
    }
    while (step()) {
    }
    if (impl_->world) {
        impl_->world->settings().flush();
        impl_->world->trace().event("quit").field("frames", (long long)impl_->times.frames);
    }
    // A stuck session has its own exit code, which takes precedence over status_.
    if (impl_->session && impl_->session->stuck()) return kExitStuck;
    return status_;
}

int runDesktop(const Options& options) {
    DesktopApp app(options);
    return app.run();
}

}  // namespace pb::app
