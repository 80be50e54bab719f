// pebbleshot in a web page: the same game and runtime as the desktop window, its frames run
// from the browser's animation callback (nothing blocks), its flags taken from the page's
// address (see src/platform/web/page.js), its stored settings kept in IndexedDB.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <emscripten.h>
#include <emscripten/html5.h>

#include "app/cli.h"
#include "app/desktop_app.h"
#include "app/desktop_input.h"
#include "app/session.h"
#include "enemies/bird.h"
#include "platform/ad_simulator.h"
#include "platform/ads.h"
#include "platform/camera.h"
#include "platform/collider.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/review_prompt.h"
#include "platform/scene.h"
#include "platform/service_overlay.h"
#include "platform/settings.h"
#include "platform/ui.h"
#include "platform/ui_system.h"
#include "platform/web/page.h"
#include "platform/world.h"

namespace {

using namespace pb;
using namespace pb::app;

// Where the page keeps the stored settings (mounted on IndexedDB by page.js).
constexpr const char* kPageDataDir = "/data";
// Headless in the page: frames of 1/60 s of virtual time, as many per animation callback as
// fit in this much wall time, so the page stays responsive while it runs flat out.
constexpr double kHeadlessSliceMs = 12.0;

std::unique_ptr<DesktopApp> gApp;
std::unique_ptr<Session> gHeadless;
std::unique_ptr<web::PageStorage> gStorage;
Options gOptions;
long gHeadlessFrames = 0;
double gHeadlessStartMs = 0;
double gHeadlessMs = 0;

World* currentWorld() {
    if (gApp) return &gApp->world();
    if (gHeadless) return &gHeadless->world();
    return nullptr;
}

void finish(int status) {
    emscripten_cancel_main_loop();
    if (World* w = currentWorld()) {
        if (gStorage) gStorage->saveNow(w->settings());
        w->trace().event("quit");
    }
    // A game that stopped on a fault says why on the page too, not only on the console.
    EM_ASM({ Module.pbGameStopped($0); }, status);
}

void windowFrame() {
    if (!gApp->step()) {
        finish(gApp->exitStatus());
        return;
    }
    web::pumpPageAudio(gApp->world());
    gStorage->afterFrame(gApp->world().settings());
}

void headlessFrame() {
    World& world = gHeadless->world();
    const double limit = gOptions.seconds.value_or(gOptions.levels ? 1e300 : 10.0);
    const double start = emscripten_get_now();
    if (gHeadlessFrames == 0) gHeadlessStartMs = start;
    while (emscripten_get_now() - start < kHeadlessSliceMs) {
        if (!(world.time().realtime + 1e-9 < limit && !world.quitRequested() && !gHeadless->finished())) {
            gHeadlessMs += emscripten_get_now() - start;
            std::printf("pebbleshot: ran %ld frames (%.2f s of game time) headless; scene \"%s\", %zu objects\n",
                        gHeadlessFrames, world.time().time, world.scenes().activeSceneName().c_str(),
                        world.objectCount());
            // The frames' own cost, without the waits between animation callbacks.
            std::printf("web: %ld frames in %.1f ms of frame work (%.4f ms a frame)\n", gHeadlessFrames, gHeadlessMs,
                        gHeadlessFrames ? gHeadlessMs / double(gHeadlessFrames) : 0.0);
            std::fflush(stdout);
            finish(0);
            return;
        }
        gHeadless->beforeFrame();
        world.frame(1.0 / 60.0);
        ++gHeadlessFrames;
        if (world.scenes().takeFailure()) {
            std::fprintf(stderr, "pebbleshot: error: a scene could not be loaded (see above)\n");
            finish(1);
            return;
        }
    }
    gHeadlessMs += emscripten_get_now() - start;
    gStorage->afterFrame(world.settings());
}

}  // namespace

// Called by the page (page.js) when the game must hold still or may go on: the tab hidden,
// the window or frame without focus, a phone turned sideways. The page mutes the sound itself.
extern "C" EMSCRIPTEN_KEEPALIVE void pb_web_set_paused(int paused) {
    if (gApp) gApp->setPaused(paused != 0);
}

// Called by the page when it is hidden or going away (pagehide, visibilitychange): the store
// is flushed and copied now, as a hidden tab may never come back.
extern "C" EMSCRIPTEN_KEEPALIVE void pb_web_save_now() {
    if (World* w = currentWorld(); w && gStorage) gStorage->saveNow(w->settings());
}

namespace {

int fail(const std::string& text, int status) {
    std::fprintf(stderr, "pebbleshot: error: %s\n", text.c_str());
    web::showPageMessage(text);
    EM_ASM({ Module.pbExitStatus = $0; }, status);
    return status;
}

}  // namespace

// For the page's tests: the window, drawable and letterboxed view, as JSON.
extern "C" EMSCRIPTEN_KEEPALIVE const char* pb_web_geometry() {
    static std::string out;
    if (!gApp) return "{}";
    const ViewGeometry& g = gApp->geometry();
    out = "{\"windowWidth\":" + std::to_string(g.windowWidth) + ",\"windowHeight\":" + std::to_string(g.windowHeight) +
          ",\"drawableWidth\":" + std::to_string(g.drawableWidth) +
          ",\"drawableHeight\":" + std::to_string(g.drawableHeight) + ",\"viewX\":" + std::to_string(g.view.x) +
          ",\"viewY\":" + std::to_string(g.view.y) + ",\"viewWidth\":" + std::to_string(g.view.width) +
          ",\"viewHeight\":" + std::to_string(g.view.height) + "}";
    return out.c_str();
}

// For the long-session measure: the game's own work per frame (ms, the last 120 frames' mean)
// and the WebAssembly memory in bytes, as JSON.
extern "C" EMSCRIPTEN_KEEPALIVE const char* pb_web_session() {
    static std::string out;
    if (!gApp) return "{}";
    char text[160];
    std::snprintf(text, sizeof text, "{\"frameMs\":%.4f,\"frames\":%ld,\"wasmBytes\":%zu}", gApp->times().averageMs,
                  gApp->times().frames, size_t(__builtin_wasm_memory_size(0)) * 65536u);
    out = text;
    return out.c_str();
}

// For the page's tests: the interface as drawn, in the view's pixels (y up): the safe area,
// every drawn widget (with a text's glyph height) and every control in sight with what lies
// over its centre, as JSON.
extern "C" EMSCRIPTEN_KEEPALIVE const char* pb_web_layout() {
    static std::string out;
    if (!gApp) return "{}";
    World& w = gApp->world();
    const Screen& s = w.system<Screen>();
    UiSystem& ui = w.system<UiSystem>();
    auto rect = [](const Rect& r) {
        char t[120];
        std::snprintf(t, sizeof t, "\"x\":%.1f,\"y\":%.1f,\"w\":%.1f,\"h\":%.1f", r.x, r.y, r.width, r.height);
        return std::string(t);
    };
    auto quoted = [](std::string_view text) {
        std::string q = "\"";
        for (char c : text) q += (c == '"' || c == '\\') ? '_' : (static_cast<unsigned char>(c) < 32 ? ' ' : c);
        return q + "\"";
    };
    out = "{\"safe\":{" +
          rect({s.safeLeft, s.safeBottom, float(s.width) - s.safeLeft - s.safeRight,
                float(s.height) - s.safeTop - s.safeBottom}) +
          "},\"widgets\":[";
    bool first = true;
    for (const WidgetView& v : ui.drawList()) {
        if (v.color.a < 0.05f || v.screenRect.width < 1 || v.screenRect.height < 1 || v.clipped) continue;
        out += std::string(first ? "" : ",") + "{\"name\":" + quoted(v.object ? v.object->name() : "?") + "," +
               rect(v.screenRect);
        if (v.kind == WidgetView::Kind::Text && !v.text.empty())
            out += ",\"text\":" + quoted(v.text) + ",\"px\":" + std::to_string(v.fontSize * v.pixelsPerUnit);
        out += "}";
        first = false;
    }
    out += "],\"controls\":[";
    first = true;
    for (Button* b : w.findObjectsOfType<Button>()) {
        GameObject& o = b->gameObject();
        Rect r, over;
        if (!b->interactable || !o.activeInHierarchy() || !ui.screenRect(o, r) || r.width < 1) continue;
        GameObject* top = ui.widgetAt({r.x + r.width * 0.5f, r.y + r.height * 0.5f});
        std::string cover = "null";
        if (top && top != &o && !top->transform().isChildOf(o) && ui.screenRect(*top, over))
            cover = "{\"name\":" + quoted(top->name()) + "," + rect(over) + "}";
        out += std::string(first ? "" : ",") + "{\"name\":" + quoted(o.name()) + "," + rect(r) + ",\"cover\":" + cover +
               "}";
        first = false;
    }
    out += "]}";
    return out.c_str();
}

// A screen point of the game's view (pixels, y up) as CSS pixels from the canvas's top-left.
std::string cssPoint(Vec2 p, const std::string& name) {
    const ViewGeometry& g = gApp->geometry();
    const double sx = double(g.windowWidth) / double(g.drawableWidth);
    const double sy = double(g.windowHeight) / double(g.drawableHeight);
    char text[200];
    std::snprintf(text, sizeof text, "{\"x\":%.2f,\"y\":%.2f,\"name\":\"%s\"}", (double(g.view.x) + p.x) * sx,
                  (double(g.drawableHeight) - (double(g.view.y) + p.y)) * sy, name.c_str());
    return text;
}

// For the page's tests: where on the canvas (CSS pixels from its top-left corner) the head of
// a living bird in sight is, read from the live world through the camera; "{}" when none.
extern "C" EMSCRIPTEN_KEEPALIVE const char* pb_web_bird_head() {
    static std::string out;
    out = "{}";
    if (!gApp) return out.c_str();
    World& w = gApp->world();
    Camera* cam = Camera::main(w);
    if (!cam) return out.c_str();
    const ViewGeometry& g = gApp->geometry();
    for (TheBird* bird : w.findObjectsOfType<TheBird>()) {
        if (bird->isDead) continue;
        std::vector<GameObject*> stack{&bird->gameObject()};
        GameObject* head = nullptr;
        while (!stack.empty() && !head) {
            GameObject* o = stack.back();
            stack.pop_back();
            if (!o->activeInHierarchy()) continue;
            std::string name = o->name();
            for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
            if (name.find("head") != std::string::npos && o->getComponent<Collider>()) head = o;
            for (GameObject* c : o->transform().children()) stack.push_back(c);
        }
        if (!head) continue;
        const Vec3 p = cam->worldToScreenPoint(head->transform().position());
        if (p.z <= 0 || p.x < 0 || p.y < 0 || p.x > float(g.view.width) || p.y > float(g.view.height)) continue;
        // Nor one behind a button: that tap would press the button.
        if (w.system<UiSystem>().isOverWidget({p.x, p.y})) continue;
        out = cssPoint({p.x, p.y}, bird->gameObject().name());
        break;
    }
    return out.c_str();
}

// For the page's tests: the centre of what the outside services put over the game and a
// player closes first (the review card, a full-screen ad's close control); "{}" when none.
extern "C" EMSCRIPTEN_KEEPALIVE const char* pb_web_service_card() {
    static std::string out;
    out = "{}";
    if (!gApp) return out.c_str();
    World& w = gApp->world();
    ServiceOverlay* overlay = w.findSystem<ServiceOverlay>();
    if (!overlay || !overlay->enabled()) return out.c_str();
    GameObject* control = nullptr;
    AdService* ads = w.findSystem<AdService>();
    AdSimulator* sim = ads ? ads->simulator() : nullptr;
    if (sim && sim->fullScreen().showing) {
        if (!sim->fullScreen().closable) return "{\"wait\":true}";
        control = overlay->closeControl();
    } else if (w.system<ReviewPrompt>().cardShown()) {
        control = w.system<ReviewPrompt>().thanking() ? overlay->reviewCard() : overlay->reviewNotNow();
    }
    Rect r;
    if (control && w.system<UiSystem>().screenRect(*control, r))
        out = cssPoint({r.x + r.width * 0.5f, r.y + r.height * 0.5f}, control->name());
    return out.c_str();
}

// For the page's tests: the centre of the button in sight that calls `operation` when
// pressed, as a player finds it on the screen; "{}" when none is.
extern "C" EMSCRIPTEN_KEEPALIVE const char* pb_web_button(const char* operation) {
    static std::string out;
    out = "{}";
    if (!gApp || !operation) return out.c_str();
    World& w = gApp->world();
    UiSystem& ui = w.system<UiSystem>();
    for (Button* b : w.findObjectsOfType<Button>()) {
        if (!b->interactable || !b->gameObject().activeInHierarchy()) continue;
        Rect r;
        if (!ui.screenRect(b->gameObject(), r)) continue;
        const Vec2 centre{r.x + r.width * 0.5f, r.y + r.height * 0.5f};
        GameObject* top = ui.widgetAt(centre);
        if (top && top != &b->gameObject() && !top->transform().isChildOf(b->gameObject())) continue;
        for (const Binding& binding : b->onClick)
            if (binding.operation == operation) {
                out = cssPoint(centre, b->gameObject().name());
                return out.c_str();
            }
    }
    return out.c_str();
}

int main(int argc, char** argv) {
    web::announceRuntime();
    std::vector<std::string> args(argv + 1, argv + argc);
    // The page's stored settings live in the browser's storage and its assets are packed
    // into it: folders of the machine's mean nothing here.
    for (const char* flag : {"--data-dir", "--assets"})
        if (std::find(args.begin(), args.end(), flag) != args.end())
            return fail(std::string("the page does not take ") + (flag + 2) +
                            ": its settings live in the browser's storage and its assets are packed into it",
                        2);
    // In the page the trace has one place to go: the console, one JSON object per line.
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--trace") {
            if (args[i + 1] != "console")
                return fail("in the page the trace goes to the console: use trace=console, not trace=" + args[i + 1],
                            2);
            args[i + 1] = "-";
        }
    std::string error;
    auto options = parseOptions(args, error);
    if (!options) return fail(error, 2);
    switch (options->mode) {
        case Options::Mode::Help:
            std::fputs(usage().c_str(), stdout);
            web::showPageMessage(
                "The page takes the game's flags (see the console) as address parameters: "
                "?level=3&autoplay&seed=7&trace=console");
            EM_ASM({ Module.pbExitStatus = 0; });
            return 0;
        case Options::Mode::CheckData:
        case Options::Mode::NewLevel:
        case Options::Mode::Balance:
        case Options::Mode::GenerateLevel:
            return fail("the page plays the game; the data tools run from the command line", 2);
        case Options::Mode::Play: break;
    }
    options->dataDir = kPageDataDir;  // on IndexedDB (page.js)
    gOptions = *options;
    gStorage = std::make_unique<web::PageStorage>();

    if (options->headless) {
        gHeadless = std::make_unique<Session>(*options, nullptr);
        if (!gHeadless->start()) return fail("the first scene could not be loaded (see the console)", 1);
        emscripten_set_main_loop(headlessFrame, 0, EM_FALSE);
        return 0;
    }
    DesktopConfig config;
    config.paced = false;    // the browser's animation callback paces the frames
    config.gles = true;      // WebGL 2 is GLES 3.0
    config.devices = false;  // the page's own sound, vibration and tabs (below)
    config.onFirstFrame = [] { web::announceFirstFrame(); };
    config.safeInsets = [] {
        std::array<float, 4> in{};
        EM_ASM(
            {
                if (Module.pbSafeInsetsInto) Module.pbSafeInsetsInto($0);
            },
            in.data());
        return in;
    };
    gApp = std::make_unique<DesktopApp>(*options, config);
    if (int status = gApp->open()) return fail("the game could not start (see the console)", status);
    web::installPageDevices(gApp->world(), options->assetsDir);
    EM_ASM({
        if (Module.pbGameStarted) Module.pbGameStarted();
    });
    emscripten_set_main_loop(windowFrame, 0, EM_FALSE);
    return 0;
}
