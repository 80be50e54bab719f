// The finales as the player sees them on the shipped levels, the bot playing: the roulette
// wheel and its reward pop-up stand clear of the HUD; on the chicken road the chicken leaves
// room for the platforms and their numbers, the power bar and its hint stand clear of the
// character and go once it stops, and the chicken asks to be tapped.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ending/ending_road.h"
#include "ending/gallery.h"
#include "feedback/gameplay_feedback.h"
#include "flow/core_loop_ui.h"
#include "platform/camera.h"
#include "platform/text3d.h"
#include "platform/ui.h"
#include "platform/ui_system.h"
#include "sling/fever_mode.h"
#include "support/game_session.h"
#include "traversal/character_movement.h"

namespace pb::test {
namespace {

// One shipped level played by the bot, which never misses.
class Finale : public GameSession {
public:
    explicit Finale(int level)
        : GameSession("finale", {}, [level](app::Options& o) {
              o.autoplay = true;
              o.level = level;
              o.bot.bonus = 0;
              o.bot.video = 0;
              o.bot.miss = 0;
          }) {}

    bool traced(std::string_view event, std::string_view field) {
        for (const std::string& l : events(event))
            if (l.find(field) != std::string::npos) return true;
        return false;
    }
    Rect screenRectOf(const std::vector<Vec3>& points) {
        Camera* cam = Camera::main(world());
        if (!cam) return {};
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (const Vec3& p : points) {
            const Vec3 s = cam->worldToScreenPoint(p);
            x0 = std::min(x0, s.x), y0 = std::min(y0, s.y), x1 = std::max(x1, s.x), y1 = std::max(y1, s.y);
        }
        return {x0, y0, x1 - x0, y1 - y0};
    }
    // The HUD's visible pieces: its pills, counters and buttons, not the containers that span
    // the screen.
    std::vector<std::pair<std::string, Rect>> hudRects() {
        std::vector<std::pair<std::string, Rect>> out;
        CoreLoopUi* core = CoreLoopUi::instance.get();
        if (!core || !core->hudCanvas) return out;
        const Screen& screen = world().system<Screen>();
        UiSystem& ui = world().system<UiSystem>();
        std::vector<GameObject*> stack{core->hudCanvas.get()};
        while (!stack.empty()) {
            GameObject* o = stack.back();
            stack.pop_back();
            if (!o->activeInHierarchy()) continue;
            Rect r;
            if ((o->getComponent<Image>() || o->getComponent<Text>()) && ui.screenRect(*o, r) &&
                r.width * r.height < 0.25f * float(screen.width * screen.height))
                out.emplace_back(o->name(), r);
            for (size_t i = 0; i < o->transform().childCount(); ++i) stack.push_back(o->transform().child(i));
        }
        return out;
    }
};

bool meet(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

TEST(FinaleFraming, TheRouletteWheelAndItsRewardStandClearOfTheHud) {
    for (const int level : {4, 9}) {
        SCOPED_TRACE("level " + std::to_string(level));
        Finale f(level);
        ASSERT_TRUE(f.runUntil([&] { return f.traced("finale", R"("kind":"roulette")"); }, 120));
        f.run(0.2);
        const EndingRoadManager* road = EndingRoadManager::instance.get();
        ASSERT_TRUE(road && road->rouletteEnding && Camera::main(f.world()));
        GameObject* wheel = road->rouletteEnding.get();
        const Transform& rim = wheel->transform().find("Rim")->transform();
        const Transform& pointer = wheel->transform().find("Pointer")->transform();
        const Vec3 c = rim.position();
        const float r = rim.lossyScale().x * 0.5f;
        const Rect seen = f.screenRectOf(
            {c + Vec3{-r, -r, 0}, c + Vec3{r, r, 0}, pointer.position() + Vec3{0, pointer.lossyScale().y, 0}});
        const Screen& screen = f.world().system<Screen>();
        EXPECT_GE(seen.x, 0.0f);
        EXPECT_LE(seen.x + seen.width, float(screen.width));
        EXPECT_GT(seen.height, 0.15f * float(screen.height)) << "a wheel too small to read";
        const auto hud = f.hudRects();
        ASSERT_FALSE(hud.empty());
        for (const auto& [name, rect] : hud) EXPECT_FALSE(meet(seen, rect)) << "the wheel runs under " << name;

        // The reward of a slice pops up off the stone counter and off the wheel (where the
        // wheel stood in this first play: every play of the level frames it the same).
        // Looked up afresh every frame: the level may end meanwhile.
        auto shownReward = [&]() -> GameObject* {
            const GameplayUiFeedback* feedback = GameplayUiFeedback::instance.get();
            const GameObject* templ = feedback ? feedback->customText.get() : nullptr;
            const GameObject* popups = templ ? templ->transform().parent() : nullptr;
            for (size_t i = 0; popups && i < popups->transform().childCount(); ++i) {
                GameObject* o = popups->transform().child(i);
                if (o != templ && o->activeInHierarchy() && o->name().rfind("CustomText", 0) == 0) return o;
            }
            return nullptr;
        };
        // The level is played again until a stone lands on a slice.
        ASSERT_TRUE(f.runUntil([&] { return shownReward() != nullptr; }, 300)) << "no reward pop-up";
        GameObject* popup = shownReward();
        Rect shown;
        ASSERT_TRUE(f.world().system<UiSystem>().screenRect(*popup, shown));
        EXPECT_FALSE(meet(shown, seen)) << "the reward hides the wheel";
        for (const auto& [name, rect] : hud) EXPECT_FALSE(meet(shown, rect)) << "the reward lands on " << name;
    }
}

TEST(FinaleFraming, TheGalleryAsksForItsDucksClearOfThemAndItsRoofClearOfTheHud) {
    Finale f(5);
    ASSERT_TRUE(f.runUntil([&] { return f.traced("finale", R"("kind":"gallery")"); }, 120));
    const EndingGallery* gallery = EndingGallery::instance.get();
    ASSERT_TRUE(gallery && gallery->galleryHolder);
    GameObject* prompt = gallery->galleryHolder->transform().find("PromptCanvas/Prompt");
    ASSERT_TRUE(prompt);
    ASSERT_TRUE(f.runUntil([&] { return prompt->activeInHierarchy(); }, 2)) << "no hint of what to do";
    EXPECT_TRUE(f.traced("prompt", R"("text":"SHOOT THE DUCKS!")"));
    f.run(0.9);  // the doors slide open
    // The booth's roof is in full view, under no piece of the HUD.
    const Transform& awning = gallery->galleryHolder->transform().find("Awning")->transform();
    const Vec3 c = awning.position(), h = awning.lossyScale() * 0.5f;
    const Rect roof = f.screenRectOf({c + Vec3{-h.x, -h.y, -h.z}, c + Vec3{h.x, h.y, -h.z}});
    const auto hud = f.hudRects();
    ASSERT_FALSE(hud.empty());
    for (const auto& [name, rect] : hud) EXPECT_FALSE(meet(roof, rect)) << "the roof runs under " << name;
    // The hint hides no duck.
    Rect asked;
    ASSERT_TRUE(prompt->activeInHierarchy());
    ASSERT_TRUE(f.world().system<UiSystem>().screenRect(*prompt, asked));
    int ducks = 0;
    for (EndingTarget* duck : f.world().findObjectsOfType<EndingTarget>()) {
        const Transform& body = duck->transform().find("Body")->transform();
        const Vec3 b = body.position(), s = body.lossyScale() * 0.5f;
        EXPECT_FALSE(meet(asked, f.screenRectOf({b - s, b + s}))) << "the hint hides a duck";
        ++ducks;
    }
    EXPECT_GT(ducks, 0);
    // Once the player has the idea, it is not asked again.
    ASSERT_TRUE(f.runUntil([&] { return f.traced("hit", R"("kind":"duck")"); }, 20));
    f.run(0.2);
    EXPECT_FALSE(prompt->activeInHierarchy());
    const size_t asks = f.events("prompt").size();
    ASSERT_TRUE(f.runUntil([&] { return CoreLoopUi::instance && CoreLoopUi::instance->hasWon; }, 30));
    EXPECT_EQ(f.events("prompt").size(), asks);
}

TEST(FinaleFraming, OnTheChickenRoadThePlatformsReadAndTheBarsHintGoesOnceItStops) {
    for (const int level : {2, 7}) {
        SCOPED_TRACE("level " + std::to_string(level));
        Finale f(level);
        ASSERT_TRUE(f.runUntil([&] { return f.traced("finale", R"("kind":"chicken")"); }, 120));
        PowerShotUi* bar = PowerShotUi::instance.get();
        ASSERT_TRUE(bar && bar->tapHint && bar->holder);
        ASSERT_TRUE(f.runUntil([&] { return bar->isEnabled && bar->tapHint->activeInHierarchy(); }, 10))
            << "the hint never asked for the tap";
        // The character seen from behind, feet to cap.
        ASSERT_TRUE(CharacterMovement::instance);
        auto character = [&] {
            const Vec3 feet = CharacterMovement::instance->transform().position();
            return f.screenRectOf({feet + Vec3{-0.4f, 0, 0}, feet + Vec3{0.4f, 2.0f, 0}});
        };
        UiSystem& ui = f.world().system<UiSystem>();
        Rect hint;
        ASSERT_TRUE(ui.screenRect(*bar->tapHint, hint));
        EXPECT_FALSE(meet(hint, character())) << "the bar's hint stands over the character";
        ASSERT_TRUE(f.runUntil([&] { return !bar->canPingPong; }, 20));
        EXPECT_FALSE(bar->tapHint->activeInHierarchy()) << "the hint stays after the bar stopped";
        // The stopped bar shows where it stopped, then leaves the road clear.
        f.run(PowerShotUi::kStoppedBarShown + 0.1);
        EXPECT_FALSE(bar->holder->activeInHierarchy()) << "the stopped bar stays over the road";
        // The chicken, come in, asks to be tapped, clear of the character.
        const EndingRoadManager* chickenRoad = EndingRoadManager::instance.get();
        ASSERT_TRUE(chickenRoad && chickenRoad->chicken);
        GameObject* prompt = chickenRoad->chicken->transform().find("PromptCanvas/Prompt");
        ASSERT_TRUE(prompt);
        ASSERT_TRUE(f.runUntil([&] { return prompt->activeInHierarchy() || f.traced("hit", "chicken"); }, 5));
        ASSERT_TRUE(prompt->activeInHierarchy()) << "the chicken was shot before it asked for it";
        EXPECT_TRUE(f.traced("prompt", R"("text":"TAP THE CHICKEN!")"));
        Rect asked;
        ASSERT_TRUE(ui.screenRect(*prompt, asked));
        EXPECT_FALSE(meet(asked, character())) << "the prompt stands over the character";
        const Screen& shown = f.world().system<Screen>();
        EXPECT_GE(asked.x, 0.0f);
        EXPECT_LE(asked.x + asked.width, float(shown.width)) << "the prompt runs off the screen";

        ASSERT_TRUE(f.runUntil([&] { return f.traced("hit", R"("kind":"chicken")"); }, 20));
        f.run(1.0);
        const EndingRoadManager* road = EndingRoadManager::instance.get();
        ASSERT_TRUE(road && road->chicken && Camera::main(f.world()));
        const Screen& screen = f.world().system<Screen>();
        const Vec3 at = road->chicken->transform().position();
        const Rect chicken = f.screenRectOf({at, at + Vec3{0, 2.3f, 0}});
        EXPECT_LT(chicken.height, 0.3f * float(screen.height)) << "the chicken fills the screen";
        // Numbers of the platforms ahead of the chicken are in sight.
        int inSight = 0;
        Camera* cam = Camera::main(f.world());
        for (EndingPlatform* p : f.world().findObjectsOfType<EndingPlatform>()) {
            const Text3D* amount = p->amountTxt.get();
            if (!amount || p->transform().position().z < at.z) continue;
            const Vec3 s = cam->worldToScreenPoint(amount->transform().position());
            inSight += s.z > 0 && s.x > 0 && s.x < float(screen.width) && s.y > 0 && s.y < float(screen.height);
        }
        EXPECT_GE(inSight, 2) << "the road ahead is out of sight";
    }
}

}  // namespace
}  // namespace pb::test
