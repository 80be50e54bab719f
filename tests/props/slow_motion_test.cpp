// Slow motion: the request queue held in real time, the explosion cool-down in game time,
// the scene request, and the small movers.
#include "props/slow_motion.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/render.h"
#include "props/small_effects.h"
#include "support/game_fixture.h"

namespace pb::test {
namespace {

// Drives the slow-motion queue frame by frame and checks when the world's time scale changes and
// what it returns to. Requests go in through AddSlowMotion directly or through the manager's
// AddslowMo, and the controller in the world applies them one at a time. Two clocks matter: a span
// is held in real time, while a request's delay and the manager's cool-down count game time and
// stretch with the scale. The last tests cover two small components that move an object and scroll
// a pattern.
struct SlowMotionWorld : GameFixture {
    SlowMotionWorld() {
        controller = make<SlowMotionController>("SlowMotionController");
        manager = make<SlowMoManager>("SlowMoManager");
        frame();
    }
    float scale() { return world().time().timeScale; }
    double now() { return world().time().realtime; }
    SlowMotionController* controller;
    SlowMoManager* manager;
    std::vector<std::string> starts() const { return events("slow_motion"); }
};

TEST(SlowMotion, ExplosionHoldsPointThreeForPointFourRealSecondsThenNormal) {
    SlowMotionWorld f;
    f.manager->AddslowMo();
    const double t0 = f.now();
    // No frame has run since the request, so an idle queue applies the scale within the call
    // itself.
    EXPECT_FLOAT_EQ(f.scale(), 0.3f);
    ASSERT_EQ(f.starts().size(), 1u);
    EXPECT_NE(f.starts()[0].find("\"scale\":0.3"), std::string::npos) << f.starts()[0];
    EXPECT_NE(f.starts()[0].find("\"seconds\":0.4"), std::string::npos) << f.starts()[0];
    f.runReal(0.39);
    EXPECT_FLOAT_EQ(f.scale(), 0.3f);
    double back = f.runUntil([&] { return f.scale() == 1.0f; }, 1.0);
    // The end can only show on a frame, so the tolerance is one and a half frames, 0.025 s.
    EXPECT_NEAR(back - t0, 0.4, 1.5 / 60.0);
    EXPECT_TRUE(SlowMotionController::canSlowMotion);
    EXPECT_TRUE(SlowMotionController::slowMotionList.empty());
}

TEST(SlowMotion, CoolDownOfThreeGameSecondsGivesOneSlowMotionPerBurst) {
    // Explosions at these game times after the first; the cool-down counts game time, so it
    // stretches while the slow motion runs.
    struct Case {
        double after;
        size_t starts;
    };
    // The cases at 2.9 and 3.05 bracket the three-second limit. In real time it lasts longer: 0.4
    // s at scale 0.3 gives 0.12 game seconds, and the other 2.88 pass at full speed.
    for (Case c : {Case{0.0, 1}, Case{1.0, 1}, Case{2.9, 1}, Case{3.05, 2}, Case{5.0, 2}}) {
        SlowMotionWorld f;
        f.manager->AddslowMo();
        const double t0 = f.world().time().time;
        while (f.world().time().time - t0 < c.after - 1e-9) f.frame();
        f.manager->AddslowMo();
        f.runReal(1.0);
        EXPECT_EQ(f.starts().size(), c.starts) << "second explosion after " << c.after << " game s";
    }
}

TEST(SlowMotion, QueuedRequestsRunBackToBackEachForItsOwnSpan) {
    SlowMotionWorld f;
    std::vector<std::pair<float, double>> seen;  // scale changes and the real time they showed
    SlowMotionController::AddSlowMotion(0.5f, 0.3f);
    SlowMotionController::AddSlowMotion(0.25f, 0.6f);
    const double t0 = f.now();
    float last = f.scale();
    seen.push_back({last, 0.0});
    while (f.now() - t0 < 1.2) {
        f.frame();
        // Only changes are recorded, so a frame at normal speed between the two requests would add
        // a fourth entry. Expected are 0.3 at 0 s, 0.6 near 0.5 s and 1 near 0.75 s.
        if (f.scale() != last) seen.push_back({last = f.scale(), f.now() - t0});
    }
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FLOAT_EQ(seen[0].first, 0.3f);
    EXPECT_FLOAT_EQ(seen[1].first, 0.6f);  // straight from the first to the second
    EXPECT_NEAR(seen[1].second, 0.5, 1.5 / 60.0);
    EXPECT_FLOAT_EQ(seen[2].first, 1.0f);
    EXPECT_NEAR(seen[2].second - seen[1].second, 0.25, 1.5 / 60.0);
    EXPECT_EQ(f.starts().size(), 2u);
}

TEST(SlowMotion, PausingDuringOneLeavesThePauseInPlace) {
    SlowMotionWorld f;
    f.manager->AddslowMo();
    f.runReal(0.2);
    f.world().setTimeScale(0.0f);  // the settings panel opens
    // The span has 0.2 s left when the scale drops to zero and runs out during this second, since
    // it counts real time. Its end must reopen the queue without writing 1 over the pause.
    f.runReal(1.0);
    EXPECT_FLOAT_EQ(f.scale(), 0.0f);
    EXPECT_TRUE(SlowMotionController::canSlowMotion);
    f.world().setTimeScale(1.0f);  // and closes
    f.runReal(0.5);
    EXPECT_FLOAT_EQ(f.scale(), 1.0f);
}

TEST(SlowMotion, DelayedRequestWaitsInGameTime) {
    SlowMotionWorld f;
    f.world().setTimeScale(0.0f);
    SlowMotionController::AddSlowMotion(0.4f, 0.3f, 1.0f);
    // At scale zero the game clock stands still, so five real seconds use up nothing of the
    // one-second delay.
    f.runReal(5.0);
    EXPECT_TRUE(f.starts().empty());
    EXPECT_FLOAT_EQ(f.scale(), 0.0f);
    f.world().setTimeScale(1.0f);
    f.runReal(0.9);
    EXPECT_TRUE(f.starts().empty());
    f.runReal(0.2);
    EXPECT_EQ(f.starts().size(), 1u);
    EXPECT_FLOAT_EQ(f.scale(), 0.3f);
}

TEST(SlowMotion, CallbackRunsAtTheEnd) {
    SlowMotionWorld f;
    int calls = 0;
    // After the span and the scale come the callback, a delay of zero and the scale to leave
    // behind, here 0.8 in place of 1.
    SlowMotionController::AddSlowMotion(
        0.2f, 0.5f, [&] { ++calls; }, 0.0f, 0.8f);
    f.runReal(0.1);
    EXPECT_EQ(calls, 0);
    f.runReal(0.2);
    EXPECT_EQ(calls, 1);
    EXPECT_FLOAT_EQ(f.scale(), 0.8f);
}

TEST(SlowMotion, SceneRequestWithDefaultsStartsAfterOneSecondAtHalfSpeedForFive) {
    SlowMotionWorld f;
    f.make<ApplyingSlowMotion>("Intro");
    f.runGame(0.95);
    EXPECT_TRUE(f.starts().empty());
    const double t = f.runUntil([&] { return !f.starts().empty(); }, 1.0);
    ASSERT_GT(t, 0.0);
    EXPECT_FLOAT_EQ(f.scale(), 0.5f);
    f.runReal(4.9);
    EXPECT_FLOAT_EQ(f.scale(), 0.5f);
    f.runReal(0.2);
    EXPECT_FLOAT_EQ(f.scale(), 1.0f);
}

TEST(SlowMotion, LeavingTheSceneMidwayRestoresSpeedAndReopensTheQueue) {
    SlowMotionWorld f;
    f.manager->AddslowMo();
    f.world().destroy(&f.controller->gameObject());
    f.frame();
    EXPECT_FLOAT_EQ(f.scale(), 1.0f);
    // The next level's controller takes requests again.
    f.make<SlowMotionController>("Next");
    f.frame();
    SlowMotionController::AddSlowMotion(0.4f, 0.3f);
    EXPECT_FLOAT_EQ(f.scale(), 0.3f);
}

TEST(SlowMotion, RequestWithoutControllerDoesNothing) {
    WorldFixture f;
    SlowMotionController::AddSlowMotion(0.4f, 0.3f);
    f.frame();
    EXPECT_FLOAT_EQ(f.world().time().timeScale, 1.0f);
    EXPECT_TRUE(SlowMotionController::slowMotionList.empty());
}

TEST(SlowMotion, SingletonFindsOrMakesTheOneController) {
    WorldFixture f;
    SlowMotionController* made = SlowMotionController::Instance(f.world());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->gameObject().name(), "SlowMotionController");
    EXPECT_EQ(SlowMotionController::Instance(f.world()), made);
    auto* extra = f.make<SlowMotionController>("Extra");
    extra->CheckInstance();
    f.frame();
    EXPECT_EQ(f.world().findObjectsOfType<SlowMotionController>(), (std::vector<SlowMotionController*>{made}));
}

TEST(SmallEffects, MovementAlwaysMovesAtThreeOnEachLocalAxis) {
    WorldFixture f;
    auto* m = f.make<Movement>("Mover");
    // This value must have no effect: the component replaces it with 3 on each axis.
    m->nMovement = {-7, 0, 1};
    m->transform().setEulerAngles({0, 90, 0});  // local +z is world +x
    f.frame();
    const Vec3 p0 = m->transform().position();
    f.runGame(2.0);
    EXPECT_EQ(m->nMovement, (Vec3{3, 3, 3}));
    const Vec3 moved = m->transform().position() - p0;
    // Over 2 s each local axis gives 3 * 2 = 6, and local x points to world -z, hence the minus
    // below. The tolerance covers about two frames of 0.05 each.
    EXPECT_NEAR(moved.x, 6.0f, 0.11f);  // local z
    EXPECT_NEAR(moved.y, 6.0f, 0.11f);
    EXPECT_NEAR(moved.z, -6.0f, 0.11f);  // local x
}

TEST(SmallEffects, ScrollingPatternFollowsGameTimeWithoutWrapping) {
    WorldFixture f;
    GameObject* water = f.world().createObject("Water");
    auto* r = water->addComponent<MeshRenderer>();
    r->pattern = Pattern::Stripes;
    auto* uv = water->addComponent<AnimateMaterialUVs>();
    uv->uvAnimationRate = {1.5f, -0.5f};
    f.world().setTimeScale(0.5f);
    // runGame counts scaled seconds, so half speed doubles the frames and not the offset: 1.5 * 2
    // = 3 and -0.5 * 2 = -1, both outside 0 to 1 and left unwrapped.
    f.runGame(2.0);
    EXPECT_NEAR(r->patternOffset.x, 3.0f, 0.03f);
    EXPECT_NEAR(r->patternOffset.y, -1.0f, 0.03f);
    EXPECT_EQ(uv->offset(), r->patternOffset);
}

}  // namespace
}  // namespace pb::test
