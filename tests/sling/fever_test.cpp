// The fever meter, button and bullets; the bubble that brings the meter back; the power bar.
#include "platform/rect_transform.h"
#include "platform/tween.h"
#include "sling_scene.h"

namespace pb::test {
namespace {

bool isReadyYellow(Color c) {
    return std::abs(c.r - 1.0f) < 1e-3f && std::abs(c.g - 235.0f / 255.0f) < 1e-3f &&
           std::abs(c.b - 4.0f / 255.0f) < 1e-3f;
}

TEST(FeverMode, SixHeadshotsAndFourBodyKillsFillAMeterOfEight) {
    SlingScene s;
    FeverMode& f = *s.fever;
    GameObject* meter = &f.slider->gameObject();
    EXPECT_FALSE(meter->activeSelf());  // hidden until the first kill
    const float kills[] = {1, 1, 1, 1, 1, 1, 0.5f, 0.5f, 0.5f, 0.5f};
    for (size_t i = 0; i < std::size(kills); ++i) {
        SCOPED_TRACE(i);
        f.increaseTheFeverMeter(kills[i]);
        EXPECT_TRUE(meter->activeSelf());
        const bool full = i + 1 == std::size(kills);
        EXPECT_EQ(f.mainButton->interactable, full);
        EXPECT_EQ(isReadyYellow(f.flashImage->color), full);
    }
    EXPECT_FLOAT_EQ(f.currentHeadShots, 8.0f);
    // The full meter leaves the screen; the lit button stays and starts the fever.
    s.f.frame();
    EXPECT_FALSE(f.gameObject().activeSelf());
    EXPECT_TRUE(f.mainButton->gameObject().activeInHierarchy());
    ASSERT_TRUE(f.mainButton->click());
    EXPECT_TRUE(f.inFeverMode);
    EXPECT_EQ(f.currentHeadShots, 0.0f);
    EXPECT_EQ(f.bulletsLeft, 3);
    EXPECT_TRUE(f.counterTxt->gameObject().activeSelf());
    EXPECT_TRUE(s.sling->electricFx->activeSelf());
    EXPECT_TRUE(f.flashImage->color == Color::white());
    // Kills during the fever do not charge the next one.
    f.increaseTheFeverMeter(1.0f);
    EXPECT_EQ(f.currentHeadShots, 0.0f);
    // A second click while it runs changes nothing.
    f.onClickingFeverButton();
    EXPECT_EQ(f.bulletsLeft, 3);
}

TEST(FeverMode, ThePathEndEndsTheFeverWithTheScenesSkyBack) {
    SlingScene s;
    Environment* env = s.f.world().findObjectOfType<Environment>();
    const Color top = env->skyTop;
    s.fever->increaseTheFeverMeter(8);
    s.fever->onClickingFeverButton();
    s.f.frame();
    EXPECT_TRUE(env->usingAlternateSky());
    s.fever->endFeverMode();  // as the character's path-end sequence does
    s.f.frame();
    EXPECT_FALSE(s.fever->inFeverMode);
    EXPECT_FALSE(s.sling->electricFx->activeSelf());
    EXPECT_FALSE(env->usingAlternateSky());
    EXPECT_LT(std::abs(env->currentTop().r - top.r) + std::abs(env->currentTop().b - top.b), 1e-4f);
    EXPECT_FALSE(s.fever->mainButton->interactable);
    EXPECT_FALSE(s.fever->counterTxt->gameObject().activeSelf());
}

TEST(FeverMode, WithNoBulletsAFeverEndsOnItsFirstShot) {
    SlingScene s(3);
    s.fever->feverBullets = 0;
    s.fever->increaseTheFeverMeter(8);
    s.fever->onClickingFeverButton();
    s.sling->spawnTheStone();
    EXPECT_FALSE(s.fever->inFeverMode);
    EXPECT_EQ(s.moves->availableMoves, 2);
}

// The bubble keeps the meter's object away while it floats; its going brings it back, and
// once its time has run out it also costs the charged meter.
TEST(BubbleMovement, GoingAwayBringsTheMeterBackAndAfterItsTimeEmptiesIt) {
    struct Case {
        double seconds;
        bool emptied;
    };
    for (const Case& c : {Case{5.0, false}, Case{15.5, true}}) {
        SCOPED_TRACE(c.seconds);
        SlingScene s(5, 1, R"({"name": "BubbleCanvas", "components": [{"type": "Canvas"}], "children": [
            {"name": "Bubble", "active": false, "components": [{"type": "RectTransform", "anchorMin": [1, 0.5], "anchorMax": [1, 0.5], "anchoredPosition": [-300, 0], "sizeDelta": [160, 160]},
                                                {"type": "BubbleMovement", "flash": "Flash", "feverModeStats": "/Interface/Fever"}],
             "children": [{"name": "Flash", "scale": [0.7, 0.7, 1], "components": [{"type": "RectTransform", "sizeDelta": [100, 100]}]}]}]})");
        FeverMode& f = *s.fever;
        f.increaseTheFeverMeter(8);
        s.f.frame();
        ASSERT_FALSE(f.gameObject().activeSelf());
        GameObject* bubble = s.f.world().find("BubbleCanvas")->transform().find("Bubble");
        ASSERT_NE(bubble, nullptr);
        auto* move = bubble->getComponent<BubbleMovement>();
        auto* rect = bubble->getComponent<RectTransform>();
        bubble->setActive(true);
        float minScale = 10, maxScale = 0;
        Vec2 lo{1e9f, 1e9f}, hi{-1e9f, -1e9f};
        const double end = s.f.world().time().time + c.seconds;
        while (s.f.world().time().time < end) {
            s.f.frame();
            const float sc = move->flash->transform().localScale().x;
            minScale = std::min(minScale, sc);
            maxScale = std::max(maxScale, sc);
            lo = {std::min(lo.x, rect->anchoredPosition.x), std::min(lo.y, rect->anchoredPosition.y)};
            hi = {std::max(hi.x, rect->anchoredPosition.x), std::max(hi.y, rect->anchoredPosition.y)};
        }
        // It pulses between the two sizes and drifts inside its bounds.
        EXPECT_LT(minScale, 0.76f);
        EXPECT_GT(maxScale, 0.94f);
        EXPECT_GE(lo.x, -1100.0f - 10.0f);
        EXPECT_LE(hi.x, -95.0f + 10.0f);
        EXPECT_GE(lo.y, -1100.0f - 3.0f);
        EXPECT_LE(hi.y, 1200.0f + 3.0f);
        EXPECT_GT(hi.y - lo.y, 100.0f);
        bubble->setActive(false);
        EXPECT_TRUE(f.gameObject().activeSelf());
        EXPECT_EQ(f.currentHeadShots, c.emptied ? 0.0f : 8.0f);
        EXPECT_EQ(f.mainButton->interactable, !c.emptied);
    }
}

TEST(PowerShotUi, TheStoppedBarFixesTheSmashTarget) {
    struct Case {
        float value;
        int smash;
    };
    const Case cases[] = {{0.5f, 50}, {0.25f, 25}, {0.75f, 25}, {0.05f, 10}, {0.95f, 10}, {0.1f, 10}, {0.3f, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        SlingScene s(5, 1, R"({"name": "Road", "components": [{"type": "EndingRoadManager", "isGlassEnding": true}]})");
        PowerShotUi& p = *s.power;
        p.enableTheBar();
        EXPECT_TRUE(p.holder->activeSelf());
        p.slider->setValue(c.value);
        p.onGettingFirstTap();
        EXPECT_FALSE(p.canPingPong);
        EXPECT_EQ(p.returnMaxToSmash(), c.smash);
        // Stopped, the bar stays where it was.
        s.f.runGame(0.3);
        EXPECT_FLOAT_EQ(p.slider->value(), c.value);
    }
}

TEST(PowerShotUi, RunsAsATriangleOfGameTimeAndOnlyAfterThePathEndDoesATapCount) {
    SlingScene s(5, 1, R"({"name": "Road", "components": [{"type": "EndingRoadManager", "isChickenEnding": true}]})");
    PowerShotUi& p = *s.power;
    EXPECT_FALSE(p.holder->activeSelf());
    const double t0 = s.f.world().time().time;
    s.f.runGame(1.5 - t0);
    const double t = s.f.world().time().time;
    EXPECT_NEAR(p.slider->value(), 1.0 - std::abs(std::fmod(t, 2.0) - 1.0), 0.03);
    // Before the path's end a shot leaves the bar running.
    p.onGettingFirstTap();
    EXPECT_TRUE(p.canPingPong);
    // In slow motion it runs slower, with game time.
    s.f.world().setTimeScale(0.25f);
    const float before = p.slider->value();
    s.f.runGame(0.1);
    EXPECT_NEAR(std::abs(p.slider->value() - before), 0.1f, 0.03f);
    s.f.world().setTimeScale(1.0f);
    // The chicken finale shows the bar, and the hint hand once the bar stops; the next
    // shot only hides the hand.
    p.enableTheBar();
    EXPECT_TRUE(p.holder->activeSelf());
    p.onGettingFirstTap();
    EXPECT_TRUE(p.handIndicator->activeSelf());
    const float smash = p.maxToSmash;
    p.slider->setValue(0.5f);
    p.onGettingFirstTap();
    EXPECT_FALSE(p.handIndicator->activeSelf());
    EXPECT_EQ(p.maxToSmash, smash);
}

}  // namespace
}  // namespace pb::test

namespace pb::test {
namespace {

// The fever interface as it ships: the button starts the fever and sends the bubble up;
// the bubble goes when tapped or after its time, and the meter comes back with it.
TEST(FeverHud, TheButtonSendsTheBubbleWhoseGoingBringsTheMeterBack) {
    struct Case {
        const char* name;
        bool tapBubble;
        double wait;
        bool feverStillOn;
    };
    const Case cases[] = {{"bubble tapped", true, 2.0, true}, {"bubble expired", false, 16.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameFixture f{1, sourceAssets()};
        f.load(
            R"({"objects": [{"name": "UI", "components": [{"type": "Canvas"}], "children": [{"prefab": "hud_fever"}]}]})");
        f.frame();
        FeverMode* fever = FeverMode::instance.get();
        ASSERT_NE(fever, nullptr);
        GameObject* meter = &fever->gameObject();
        GameObject* bubble = meter->transform().parent()->transform().find("FeverBubble");
        ASSERT_NE(bubble, nullptr);
        fever->increaseTheFeverMeter(8);
        f.frame();
        EXPECT_FALSE(meter->activeSelf());
        ASSERT_TRUE(fever->mainButton->click());
        EXPECT_TRUE(fever->inFeverMode);
        EXPECT_TRUE(bubble->activeSelf());
        if (c.tapBubble) {
            ASSERT_TRUE(bubble->getComponent<Button>()->click());
        }
        f.runGame(c.wait);
        EXPECT_FALSE(bubble->activeSelf());
        EXPECT_TRUE(meter->activeSelf());
        EXPECT_EQ(fever->inFeverMode, c.feverStillOn);
    }
}

}  // namespace
}  // namespace pb::test
