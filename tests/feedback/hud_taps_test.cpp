// Taps on the HUD belong to the HUD: on every shipped level, with the character at its first
// stop and the sling ready, a tap anywhere on any widget the HUD draws (the coin counter,
// the level progress bar, the objectives, the fever meter, its counter and button, the pause
// button ...), as the level starts and with the fever meter full, fires no stone, while a
// tap on the open playfield beside them does.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "enemies/bird_behaviour.h"
#include "enemies/hunter.h"
#include "feedback/gameplay_feedback.h"
#include "feedback/settings.h"
#include "flow/core_loop_ui.h"
#include "platform/input.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/ui_system.h"
#include "sling/fever_mode.h"
#include "sling/sling_controller.h"
#include "support/game_session.h"
#include "traversal/character_movement.h"

namespace pb::test {
namespace {

std::string pathOf(const GameObject& o) {
    std::string p = o.name();
    for (const GameObject* q = o.transform().parent(); q; q = q->transform().parent()) p = q->name() + "/" + p;
    return p;
}

// The HUD as the player sees it now: every drawn widget of the game's interface canvas, but
// the pop-ups (they come and go over the aim, and have their own test) and the full-screen
// panels (none is up while the player aims).
std::vector<std::pair<const GameObject*, Rect>> hudWidgets(World& w) {
    std::vector<std::pair<const GameObject*, Rect>> out;
    const GameObject* interface = CoreLoopUi::instance ? CoreLoopUi::instance->transform().find("Interface") : nullptr;
    EXPECT_NE(interface, nullptr);
    if (!interface) return out;
    const GameplayUiFeedback* popups = GameplayUiFeedback::instance.get();
    UiSystem& ui = w.system<UiSystem>();
    std::set<const GameObject*> seen;
    for (const WidgetView& v : ui.drawList()) {
        const GameObject* o = v.object;
        if (!o || !o->transform().isChildOf(*interface) || !seen.insert(o).second) continue;
        if (popups && o->transform().isChildOf(popups->gameObject())) continue;
        if (v.color.a <= 0.01f && v.kind == WidgetView::Kind::Image) continue;
        Rect r;
        if (!ui.screenRect(*o, r) || r.width < 1 || r.height < 1) continue;
        out.push_back({o, r});
    }
    return out;
}

// Where a player's finger lands on a widget: its middle and near each corner.
std::vector<Vec2> pointsOn(const Rect& r) {
    const float dx = r.width * 0.15f, dy = r.height * 0.15f;
    return {r.center(),
            {r.x + dx, r.y + dy},
            {r.x + r.width - dx, r.y + dy},
            {r.x + dx, r.y + r.height - dy},
            {r.x + r.width - dx, r.y + r.height - dy}};
}

class HudLevel : public GameSession {
public:
    explicit HudLevel(int level) : GameSession("hud-taps", {}, [level](app::Options& o) { o.level = level; }) {}

    size_t shots() const { return events("shot").size(); }
    void tap(Vec2 p) {
        world().system<Input>().pushTap(p);
        run(2.0 / 60.0);
    }
    // The sling would take a tap now.
    bool ready() {
        SlingController* sling = SlingController::instance.get();
        return sling && sling->canEvenTakeInput();
    }
    // A point of the playfield below the HUD, clear of every widget.
    Vec2 playfield() {
        const Screen& s = world().system<Screen>();
        for (float y : {0.45f, 0.5f, 0.4f, 0.55f, 0.35f})
            for (float x : {0.5f, 0.35f, 0.65f}) {
                const Vec2 p{s.width * x, s.height * y};
                if (!world().system<UiSystem>().isOverWidget(p)) return p;
            }
        ADD_FAILURE() << "no open playfield";
        return {};
    }
};

// The shipped levels (Level01 .. Level50 and the bonus level) in six groups, each its own
// test case so that they run side by side.
constexpr int kHudGroups = 6;

class HudTaps : public testing::TestWithParam<int> {};

TEST_P(HudTaps, NoTapOnAnyHudWidgetOfAnyShippedLevelFiresAStone) {
    // Build indices of the shipped levels.
    std::vector<int> levels;
    {
        HudLevel probe(1);
        const auto& list = probe.world().scenes().buildList();
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].rfind("Level", 0) == 0 || list[i] == "BonusLevel") levels.push_back(int(i));
    }
    ASSERT_EQ(levels.size(), 51u);
    std::set<std::string> everSeen;
    for (size_t n = size_t(GetParam()); n < levels.size(); n += kHudGroups) {
        const int level = levels[n];
        HudLevel g(level);
        SCOPED_TRACE(g.world().scenes().buildList()[size_t(level)]);
        ASSERT_TRUE(g.runUntil([&] { return !g.events("level_start").empty(); }, 10.0));
        // The taps take their time at the first stop: an attacker there sets off but never
        // arrives, so the level is not lost under the test's fingers.
        for (BirdAttacking* b : g.world().findObjectsOfType<BirdAttacking>()) b->stopAtDistance = -1.0f;
        for (Thehunter* h : g.world().findObjectsOfType<Thehunter>()) h->stopAtDistance = -1.0f;
        g.run(1.0);
        // The first tap starts the walk; the character stops at its first stop.
        g.tap(g.playfield());
        ASSERT_TRUE(g.runUntil(
            [&] {
                CharacterMovement* c = CharacterMovement::instance.get();
                return c && c->isStoppedAtPoint() && g.ready();
            },
            60.0));
        g.run(0.5);
        int taps = 0;
        const size_t shotsBefore = g.shots();
        std::set<const GameObject*> tapped;
        // Twice: as the level starts, and with the fever meter full (its meter, counter and
        // lit button on screen too).
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1) {
                ASSERT_NE(FeverMode::instance.get(), nullptr);
                FeverMode::instance->increaseTheFeverMeter(1000);
                g.run(0.5);
            }
            const auto widgets = hudWidgets(g.world());
            ASSERT_FALSE(widgets.empty());
            for (const auto& [o, r] : widgets) {
                if (!tapped.insert(o).second) continue;
                const std::string name = pathOf(*o);
                everSeen.insert(o->name());
                for (Vec2 p : pointsOn(r)) {
                    ASSERT_TRUE(g.runUntil([&] { return g.ready(); }, 5.0)) << name;
                    g.tap(p);
                    ++taps;
                    // A tap the sling took sets it drawing at once; the stone leaves a moment later.
                    EXPECT_TRUE(g.ready()) << "a tap at (" << p.x << ", " << p.y << ") on " << name << " fired";
                    // The pause button opens the settings: they close again before the next tap.
                    for (SettingsManager* s : g.world().findObjectsOfType<SettingsManager>())
                        if (s->settingsPanel && s->settingsPanel->activeSelf()) s->On_ToggleSettings();
                }
            }
        }
        g.run(1.0);
        EXPECT_EQ(g.shots(), shotsBefore) << "stones fired by taps on the HUD";
        // The same sling takes a tap on the open playfield: the HUD's taps were refused by the
        // HUD, not by a sling that was not ready.
        ASSERT_TRUE(g.runUntil([&] { return g.ready(); }, 5.0));
        g.tap(g.playfield());
        EXPECT_FALSE(g.ready()) << "the playfield beside the HUD";
        g.run(1.0);
        EXPECT_EQ(g.shots(), shotsBefore + 1) << "the playfield beside the HUD";
        EXPECT_GT(taps, 20);
    }
    // The counters a player taps by mistake were among the widgets tapped.
    for (const char* name :
         {"Coins", "Amount", "LevelProgress", "Bar", "Current", "Next", "PauseButton", "ObjectivesHud", "FeverButton"})
        EXPECT_TRUE(everSeen.count(name)) << name << " was not on screen";
}

INSTANTIATE_TEST_SUITE_P(ShippedLevels, HudTaps, testing::Range(0, kHudGroups));

}  // namespace
}  // namespace pb::test
