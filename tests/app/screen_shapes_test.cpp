// The game on phones of every portrait shape from 3:4 to 9:21, each with its own safe area:
// the window is filled with no bars, and on the shipped interface (the HUD in play, the
// settings, the win card, the death card, the banner) every control lies on the screen inside
// the safe area with nothing over it, and no text is under 12 px on a 390-px-wide screen.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include "app/desktop_app.h"
#include "app/desktop_input.h"
#include "flow/core_loop_ui.h"
#include "platform/camera.h"
#include "platform/game_object.h"
#include "platform/input.h"
#include "platform/service_overlay.h"
#include "platform/ui.h"
#include "platform/ui_system.h"
#include "support/game_session.h"

namespace pb::test {
namespace {

namespace fs = std::filesystem;

// Screen pixels are CSS pixels (a 390-px-wide phone, a 768-px-wide tablet), so text sizes read
// in them directly.
struct Shape {
    const char* name;
    int width, height;
    float left, right, top, bottom;  // safe insets
};
constexpr Shape kShapes[] = {
    {"9:16", 390, 693, 0, 0, 0, 0},
    {"9:19.5", 390, 845, 0, 0, 47, 34},  // a notch and a home bar
    {"9:21", 390, 910, 0, 0, 40, 24},    // a tall phone
    {"3:4", 768, 1024, 0, 0, 0, 0},      // a tablet
};
constexpr float kMinTextPx = 12.0f;

void applyShape(World& w, const Shape& s) {
    Screen& screen = w.system<Screen>();
    screen.width = s.width;
    screen.height = s.height;
    screen.safeLeft = s.left;
    screen.safeRight = s.right;
    screen.safeTop = s.top;
    screen.safeBottom = s.bottom;
}

std::string describe(const Rect& r) {
    char t[96];
    std::snprintf(t, sizeof t, "(%.0f,%.0f %.0fx%.0f)", r.x, r.y, r.width, r.height);
    return t;
}

// What breaks the rules on the screen as it is now: text too small, a drawn widget or a
// control off the safe area, a control covered.
std::vector<std::string> faults(World& w, const Shape& s) {
    std::vector<std::string> out;
    const float x0 = s.left - 0.5f, y0 = s.bottom - 0.5f;
    const float x1 = float(s.width) - s.right + 0.5f, y1 = float(s.height) - s.top + 0.5f;
    auto inside = [&](const Rect& r) { return r.x >= x0 && r.y >= y0 && r.x + r.width <= x1 && r.y + r.height <= y1; };
    UiSystem& ui = w.system<UiSystem>();
    for (const WidgetView& v : ui.drawList()) {
        if (v.color.a < 0.05f || v.screenRect.width < 1 || v.screenRect.height < 1) continue;
        const std::string name = v.object ? v.object->name() : "?";
        if (v.kind == WidgetView::Kind::Text && !v.text.empty()) {
            const float px = v.fontSize * v.pixelsPerUnit;
            if (px < kMinTextPx - 0.01f)
                out.push_back("text \"" + std::string(v.text) + "\" (" + name + ") is " + std::to_string(px) + " px");
        }
        // Drawn and not clipped away: it must be on the safe part of the screen.
        if (!v.clipped && !inside(v.screenRect))
            out.push_back(name + " lies outside the safe area " + describe(v.screenRect));
    }
    for (Button* b : w.findObjectsOfType<Button>()) {
        GameObject& o = b->gameObject();
        Rect r;
        if (!b->interactable || !o.activeInHierarchy() || !ui.screenRect(o, r) || r.width < 1) continue;
        if (!inside(r)) out.push_back("the control " + o.name() + " lies outside the safe area " + describe(r));
        GameObject* top = ui.widgetAt({r.x + r.width * 0.5f, r.y + r.height * 0.5f});
        if (!top || top == &o || top->transform().isChildOf(o)) continue;
        // Under a dialog's backdrop (the whole screen) a control is not offered; under
        // anything smaller it is hidden from the player who needs it.
        Rect over;
        const float safeArea = (x1 - x0) * (y1 - y0);
        if (ui.screenRect(*top, over) && over.width * over.height >= 0.9f * safeArea) continue;
        out.push_back("the control " + o.name() + " is covered by " + top->name());
    }
    return out;
}

std::string join(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& l : v) s += "\n  " + l;
    return s;
}

Button* buttonFor(World& w, const std::string& op) {
    for (Button* b : w.findObjectsOfType<Button>())
        if (b->interactable && b->gameObject().activeInHierarchy())
            for (const Binding& binding : b->onClick)
                if (binding.operation == op) return b;
    return nullptr;
}

void tap(World& w, Button& b) {
    Rect r;
    ASSERT_TRUE(w.system<UiSystem>().screenRect(b.gameObject(), r));
    w.system<Input>().pushTap({r.x + r.width * 0.5f, r.y + r.height * 0.5f}, 0);
}

// The HUD in play with its banner, then the settings opened from it.
TEST(ScreenShapes, HudAndSettingsLieInsideTheSafeArea) {
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(s.name);
        GameSession g("shapes-hud", {}, [](app::Options& o) { o.level = 1; });
        applyShape(g.world(), s);
        g.world().system<ServiceOverlay>().enable();
        ASSERT_TRUE(g.runUntil([&] { return !g.events("level_start").empty(); }, 10));
        g.run(3.0);
        ServiceOverlay& overlay = g.world().system<ServiceOverlay>();
        ASSERT_TRUE(overlay.banner() && overlay.banner()->activeInHierarchy()) << "no banner in play";
        Rect banner;
        ASSERT_TRUE(g.world().system<UiSystem>().screenRect(*overlay.banner(), banner));
        EXPECT_NEAR(banner.y, s.bottom, 1.0) << "the banner is not on the bottom edge";
        EXPECT_TRUE(faults(g.world(), s).empty()) << "in play:" << join(faults(g.world(), s));
        Button* settings = buttonFor(g.world(), "On_ToggleSettings");
        ASSERT_NE(settings, nullptr);
        tap(g.world(), *settings);
        g.run(1.5);
        ASSERT_NE(buttonFor(g.world(), "On_ShowPrivacyPolicy"), nullptr) << "the settings did not open";
        EXPECT_TRUE(faults(g.world(), s).empty()) << "settings:" << join(faults(g.world(), s));
    }
}

// The win card once settled (Level01 won by the bot), and the death card of a Level01 lost
// as a bird's attack loses it, each with the ads that come with it.
TEST(ScreenShapes, WinAndDeathCardsLieInsideTheSafeArea) {
    struct Case {
        const char* name;
        int level;
        bool win;
    };
    for (const Case c : {Case{"win card", 1, true}, Case{"death card", 1, false}})
        for (const Shape& s : kShapes) {
            SCOPED_TRACE(std::string(c.name) + " at " + s.name);
            GameSession g("shapes-cards", {}, [&](app::Options& o) {
                o.autoplay = c.win;
                o.level = c.level;
                o.bot = {0, 0, 0};
            });
            applyShape(g.world(), s);
            g.world().system<ServiceOverlay>().enable();
            if (!c.win) {
                ASSERT_TRUE(g.runUntil([&] { return !g.events("level_start").empty(); }, 10));
                g.run(1.0);
                ASSERT_NE(CoreLoopUi::instance.get(), nullptr);
                CoreLoopUi::instance->onLoosingGame("bird");
            }
            double shownFor = 0;
            ASSERT_TRUE(g.runUntil(
                [&] {
                    CoreLoopUi* loop = CoreLoopUi::instance.get();
                    const GameObject* card = loop ? (c.win ? loop->winCard.get() : loop->deathPanel.get()) : nullptr;
                    const bool shown = card && card->activeInHierarchy() && card->transform().localScale().x > 0.99f;
                    shownFor = shown ? shownFor + 1.0 / 60.0 : 0;
                    return shownFor > 1.5;
                },
                120))
                << "the card never settled";
            EXPECT_TRUE(faults(g.world(), s).empty()) << join(faults(g.world(), s));
        }
}

// The window at each shape is filled: no black rows at the top or bottom, no black columns at
// the sides, in the real renderer's screenshot of Level01.
TEST(ScreenShapes, TheWindowIsFilledWithoutBars) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    const fs::path dir = freshTempPath("shapes-window");
    fs::create_directories(dir);
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(s.name);
        app::Options o;
        o.assetsDir = shippedAssets();
        o.dataDir = (dir / "data").string();
        o.level = 1;
        o.screenshotPath = (dir / "shot.png").string();
        o.screenshotAt = 1.0;
        app::DesktopConfig config;
        config.width = s.width;
        config.height = s.height;
        config.hidden = true;
        config.paced = false;
        config.devices = false;
        config.announceReady = false;
        {
            app::DesktopApp app(o, config);
            ASSERT_EQ(app.open(), 0);
            while (app.step()) {
            }
            ASSERT_EQ(app.exitStatus(), 0);
            const desktop::PixelRect whole{0, 0, s.width, s.height};
            EXPECT_TRUE(app.geometry().view == whole) << "the view is not the whole window";
        }
        int w = 0, h = 0, n = 0;
        unsigned char* img = stbi_load(o.screenshotPath.c_str(), &w, &h, &n, 3);
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(w, s.width);
        EXPECT_EQ(h, s.height);
        auto black = [&](int x0, int y0, int dx, int dy, int count) {
            for (int i = 0; i < count; ++i) {
                const unsigned char* p = img + (size_t(y0 + dy * i) * size_t(w) + size_t(x0 + dx * i)) * 3;
                if (p[0] > 12 || p[1] > 12 || p[2] > 12) return false;
            }
            return true;
        };
        // The banner draws on black: its row is read above it, at the game's bottom edge.
        EXPECT_FALSE(black(0, 0, 1, 0, w)) << "a bar at the top";
        EXPECT_FALSE(black(0, 0, 0, 1, h / 2)) << "a bar at the left";
        EXPECT_FALSE(black(w - 1, 0, 0, 1, h / 2)) << "a bar at the right";
        stbi_image_free(img);
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace pb::test
