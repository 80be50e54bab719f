// Taps into shots: the input gate, the aim point, the charges of a shot, the final shots of
// the ending road, the input pause, the fever look and the clamper.
#include "ending/finale_targets.h"
#include "platform/rigidbody.h"
#include "props/crates.h"
#include "sling_scene.h"

namespace pb::test {
namespace {

Vec3 targetPoint(const SlingScene& s, int i = 0) { return s.targets[size_t(i)]->transform().position(); }

TEST(SlingController, ATapOnThePlayfieldFiresAStoneAtTheTappedPoint) {
    SlingScene s;
    s.clickAt(targetPoint(s));
    EXPECT_TRUE(s.core->firstClick);
    EXPECT_NEAR((s.sling->lastHit.point - targetPoint(s)).length(), 0.4f, 0.05f);  // the box's near face
    EXPECT_EQ(s.sling->lastHit.object, "Target0");
    s.settle();
    ASSERT_EQ(s.stoneCount(), 1u);
    // Thrown from the pouch straight at the aim point, in its ordinary look.
    TheStone* stone = s.stones()[0];
    const Vec3 v = stone->rb->velocity();
    const Vec3 toAim = (s.sling->lastHit.point - stone->transform().position()).normalized();
    EXPECT_NEAR(v.length(), 45.0f, 0.5f);
    EXPECT_GT(dot(v.normalized(), toAim), 0.999f);
    EXPECT_TRUE(stone->trailObject->activeSelf());
    EXPECT_FALSE(stone->electricTrail->activeSelf());
    EXPECT_EQ(s.moves->availableMoves, 4);
    ASSERT_EQ(s.events("shot").size(), 1u);
    EXPECT_NE(s.events("shot")[0].find("\"moves\":4"), std::string::npos);
    // It reaches the target: the stone counts its contact.
    s.f.runGame(0.4);
    EXPECT_EQ(stone->returnTheHitX(), 1);
}

// Taps the gate must refuse: none of them fires, moves the aim point or calls the core loop.
TEST(SlingController, RefusedTapsNeitherShootNorMoveTheAimPoint) {
    struct Case {
        const char* name;
        void (*prepare)(SlingScene&);
        Vec2 (*where)(SlingScene&);
    };
    auto onTarget = [](SlingScene& s) { return s.screenOf(targetPoint(s)); };
    const Case cases[] = {
        {"on the fever button", [](SlingScene&) {},
         [](SlingScene& s) {
             return s.screenOf(targetPoint(s)) * 0 + Vec2{540 - 75, 75};
         }},
        {"on a blocking panel", [](SlingScene&) {},
         [](SlingScene&) {
             return Vec2{75, 75};
         }},
        {"budget spent", [](SlingScene& s) { s.moves->availableMoves = 0; }, onTarget},
        {"budget spent, in fever",
         [](SlingScene& s) {
             s.moves->availableMoves = 0;
             s.fever->increaseTheFeverMeter(8);
             s.fever->onClickingFeverButton();
         },
         onTarget},
        {"level lost", [](SlingScene& s) { s.core->hasLost = true; }, onTarget},
        {"level won", [](SlingScene& s) { s.core->hasWon = true; }, onTarget},
        {"input paused", [](SlingScene& s) { s.sling->pauseTheInput(); }, onTarget},
        {"last marker gone before the path end", [](SlingScene& s) { s.clearMarkers(); }, onTarget},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SlingScene s;
        s.sling->lastHit.point = {1, 2, 3};
        c.prepare(s);
        s.click(c.where(s));
        s.settle();
        EXPECT_EQ(s.stoneCount(), 0u);
        EXPECT_FALSE(s.core->firstClick);
        EXPECT_EQ(s.sling->lastHit.point, (Vec3{1, 2, 3}));
        EXPECT_TRUE(s.events("shot").empty());
    }
}

TEST(SlingController, ASecondTapDuringTheShotIsRefusedAndKeepsTheAimOfTheStoneAboutToFly) {
    SlingScene s(5, 2);
    s.input().pushMouseDown(s.screenOf(targetPoint(s, 0)));
    s.f.frame();
    s.input().pushMouseUp(s.screenOf(targetPoint(s, 0)));
    s.f.frame();
    // The animation is under way: the second tap, on another target, is refused.
    s.click(s.screenOf(targetPoint(s, 1)));
    s.settle();
    ASSERT_EQ(s.stoneCount(), 1u);
    EXPECT_EQ(s.events("shot").size(), 1u);
    EXPECT_EQ(s.sling->lastHit.object, "Target0");
    const Vec3 v = s.stones()[0]->rb->velocity();
    EXPECT_LT(v.x, 0.0f);  // toward the first target, on the left
    // Once the sling is at rest again, a tap fires.
    s.clickAt(targetPoint(s, 1));
    s.settle();
    EXPECT_EQ(s.events("shot").size(), 2u);
}

TEST(SlingController, ATapOnEmptySkyFiresAtThePreviousAimPoint) {
    SlingScene s;
    // At the first shot there is no previous point: the world origin.
    s.click({270, 900});
    s.settle();
    ASSERT_EQ(s.stoneCount(), 1u);
    TheStone* first = s.stones()[0];
    const Vec3 pouch = s.sling->lether->transform().position();
    EXPECT_GT(dot(first->rb->velocity().normalized(), (Vec3{0, 0, 0} - pouch).normalized()), 0.999f);
    s.f.runGame(2.1);
    s.clickAt(targetPoint(s));
    s.settle();
    const Vec3 aim = s.sling->lastHit.point;
    s.f.runGame(2.1);
    s.click({270, 900});
    s.settle();
    EXPECT_EQ(s.sling->lastHit.point, aim);
    ASSERT_EQ(s.stoneCount(), 1u);
    TheStone* third = s.stones()[0];
    EXPECT_GT(dot(third->rb->velocity().normalized(), (aim - pouch).normalized()), 0.999f);
}

TEST(SlingController, TouchesFireOnceAndTheMouseThatATouchWouldEmulateDoesNot) {
    SlingScene s(5, 2);
    const Vec2 at = s.screenOf(targetPoint(s));
    // A finger held down fires once; it does not fire again while it stays down.
    s.input().pushTouch(3, TouchPhase::Began, at);
    s.f.frame();
    s.settle();
    s.f.runGame(0.5);
    EXPECT_EQ(s.events("shot").size(), 1u);
    s.input().pushTouch(3, TouchPhase::Ended, at);
    s.f.frame();
    // A touch on the fever button is the button's.
    s.input().pushTouch(4, TouchPhase::Began, {540 - 75, 75});
    s.f.frame();
    s.input().pushTouch(4, TouchPhase::Ended, {540 - 75, 75});
    s.f.frame();
    s.settle();
    EXPECT_EQ(s.events("shot").size(), 1u);
}

// The final shot after the path's end, by the kind of finale.
TEST(SlingController, TheFinalShotFollowsTheFinale) {
    struct Case {
        const char* name;
        bool chicken, glass;
        size_t stones;
    };
    const Case cases[] = {
        {"chicken: no stone", true, false, 0},
        {"glass: the big ball along +z at half speed", false, true, 1},
        {"other: the ordinary stone at the aim point", false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SlingScene s(5, 2, R"({"name": "Road", "components": [{"type": "EndingRoadManager"}]})");
        EndingRoadManager* road = EndingRoadManager::instance.get();
        ASSERT_NE(road, nullptr);
        road->isChickenEnding = c.chicken;
        road->isGlassEnding = c.glass;
        road->isNoEnding = false;
        s.character->hasWon = true;  // at the path's end
        // The glass set: a pane far down the road keeps the ball rolling.
        if (c.glass) {
            GameObject* pane = s.f.world().createObject("Pane");
            pane->transform().setPosition({0, 0, 200});
            pane->addComponent<BreakGlass>();
        }
        s.sling->unPauseTheInput();
        s.sling->readyForLastShot();
        s.power->enableTheBar();
        s.clickAt(targetPoint(s, 0));  // to the left: the glass shot ignores it
        s.settle();
        EXPECT_FALSE(s.sling->isFinalShot);
        // The glass finale's shot is the big ball that counts the panes it smashes.
        const auto balls = s.f.world().findObjectsOfType<LastBall>();
        ASSERT_EQ(c.glass ? balls.size() : s.stoneCount(), c.stones);
        // Every final tap counts a move and stops the power bar.
        EXPECT_EQ(s.moves->availableMoves, 4);
        EXPECT_FALSE(s.power->canPingPong);
        ASSERT_EQ(s.events("shot").size(), 1u);
        EXPECT_NE(s.events("shot")[0].find("\"final\":true"), std::string::npos);
        if (c.stones == 0) continue;
        GameObject& shotObject = c.glass ? balls[0]->gameObject() : s.stones()[0]->gameObject();
        Rigidbody* body = shotObject.getComponent<Rigidbody>();
        ASSERT_NE(body, nullptr);
        const Vec3 v = body->velocity();
        // A final-shot stone keeps its template's look.
        if (c.glass) {
            EXPECT_EQ(shotObject.name(), "PowerStoneTemplate");
            EXPECT_NEAR(v.x, 0.0f, 1e-3f);
            // Straight down the road whatever was tapped; the heavy ball rolls, so only its
            // direction is the sling's to fix.
            EXPECT_GT(v.z, 0.0f);
        } else {
            EXPECT_EQ(shotObject.name(), "StoneTemplate");
            EXPECT_LT(v.x, 0.0f);
            EXPECT_NEAR(v.length(), 45.0f, 0.5f);
        }
        // The next shot is an ordinary one again.
        s.f.runGame(2.1);
        s.clickAt(targetPoint(s, 1));
        s.settle();
        EXPECT_EQ(s.events("shot").size(), 2u);
        EXPECT_NE(s.events("shot")[1].find("\"final\":false"), std::string::npos);
    }
}

TEST(SlingController, InputPausesOnceTheLastMarkerIsGoneUntilUnpausedOrAtThePathEnd) {
    SlingScene s;
    EXPECT_FALSE(s.sling->isInputPaused);
    s.clearMarkers();
    EXPECT_TRUE(s.sling->isInputPaused);
    s.sling->unPauseTheInput();
    s.f.frames(2);
    EXPECT_TRUE(s.sling->isInputPaused);  // still no marker, still on the path
    s.character->hasWon = true;
    s.sling->unPauseTheInput();
    s.f.frames(5);
    EXPECT_FALSE(s.sling->isInputPaused);
    s.clickAt(targetPoint(s));
    s.settle();
    EXPECT_EQ(s.stoneCount(), 1u);
}

TEST(SlingController, FeverLookSwapsTheSkyAndTheEffectAndBringsThemBack) {
    SlingScene s;
    Environment* env = s.f.world().findObjectOfType<Environment>();
    const Color top = env->skyTop;
    GameObject* fx = s.sling->electricFx.get();
    s.sling->switchElectricEffect(true);
    s.f.frame();
    EXPECT_TRUE(fx->activeSelf());
    EXPECT_TRUE(env->usingAlternateSky());
    auto near = [](Color a, Color b) {
        return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) < 1e-4f;
    };
    EXPECT_TRUE(near(env->currentTop(), s.sling->feverModeSkyBox.top));
    s.sling->switchElectricEffect(false);
    s.f.frame();
    EXPECT_FALSE(fx->activeSelf());
    EXPECT_FALSE(env->usingAlternateSky());
    EXPECT_TRUE(near(env->currentTop(), top));
}

TEST(SlingClamper, TurnsAlongWorldDepthTowardItsTargetWithoutOvershooting) {
    struct Case {
        float targetZ;
        float startYaw;
        double seconds;
        float expectYaw;  // degrees about y after the run
    };
    const Case cases[] = {
        {10.0f, 90.0f, 0.5, 60.0f},    // 60 degrees/s: 30 of the 90 done
        {10.0f, 90.0f, 3.0, 0.0f},     // arrived, and stays
        {-10.0f, 90.0f, 3.0, 180.0f},  // target behind: straight back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.targetZ);
        WorldFixture f;
        GameObject* target = f.world().createObject("Target");
        target->transform().setPosition({3, 0, c.targetZ});
        SlingClamper* clamp = f.make<SlingClamper>("Sling");
        clamp->target = target;
        clamp->transform().setEulerAngles({0, c.startYaw, 0});
        f.runGame(c.seconds);
        const Vec3 fwd = clamp->transform().forward();
        const float yaw = std::atan2(fwd.x, fwd.z) * 180.0f / 3.14159265f;
        EXPECT_NEAR(std::abs(deltaAngle(yaw, c.expectYaw)), 0.0f, 1.5f);
    }
}

}  // namespace
}  // namespace pb::test
