// The character's walk: the first tap, the glide to and from stops, the hold of a paused
// character, the marker refreshes and the path end.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "game/markers.h"
#include "platform/camera.h"
#include "platform/spline_walker.h"
#include "traversal_scene.h"

namespace pb::test {
namespace {

std::string stopAt(float z, const std::string& name = "Stop") {
    return R"(, {"name": ")" + name + R"(", "position": [0, 0, )" + std::to_string(z) +
           R"(], "components": [{"type": "AimableObject"}]})";
}

TEST(CharacterWalk, WaitsForTheFirstTapThenAcceleratesFromRest) {
    WalkFixture f;
    f.load(walkScene());
    f.runGame(2.0);
    CharacterMovement& p = f.player();
    EXPECT_FLOAT_EQ(f.z(), 1.0f);
    EXPECT_FLOAT_EQ(p.walkerSpeed(), 0.0f);
    EXPECT_FALSE(p.bezierWalker->enabled());
    EXPECT_FALSE(p.isStoppedAtPoint());

    p.startTheMovement();
    EXPECT_TRUE(p.isAfterFirstTap);
    EXPECT_FLOAT_EQ(p.bezierWalker->normalizedT(), 0.025f);
    // Each physics step covers 0.08 of the way to walking speed: a glide, not a jump.
    float expected = 0.0f;
    for (int step = 0; step < 10; ++step) {
        f.world().frame(0.02);
        expected += (4.0f - expected) * 0.08f;
        EXPECT_NEAR(p.walkerSpeed(), expected, 1e-4f) << "step " << step;
    }
    f.runGame(3.0);
    EXPECT_NEAR(p.walkerSpeed(), 4.0f, 0.01f);
    EXPECT_GT(f.z(), 8.0f);
}

TEST(CharacterWalk, StopMarkerHoldsWithinDistanceToStopAheadOrBehind) {
    struct Case {
        const char* what;
        float offset;  // marker depth minus the character's
        bool held;
    };
    const Case cases[] = {
        {"exactly distanceToStop ahead", 4.0f, true},
        {"just beyond", 4.01f, false},
        {"close ahead", 1.0f, true},
        {"behind", -3.0f, true},
        {"far ahead", 12.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WalkFixture f;
        const float markerZ = 1.0f + c.offset;
        ASSERT_EQ(markerZ - 1.0f <= 4.0f, c.offset <= 4.0f);
        f.load(walkScene(stopAt(markerZ)));
        f.frame();
        f.player().startTheMovement();
        // One step past the tap: held means the speed stays at rest.
        f.world().frame(0.02);
        EXPECT_EQ(f.player().isStoppedAtPoint(), c.held);
        EXPECT_EQ(f.player().walkerSpeed() > 0.0f, !c.held);
        f.runGame(1.0);
        if (c.held) {
            EXPECT_FLOAT_EQ(f.player().walkerSpeed(), 0.0f);
            EXPECT_NEAR(f.z(), 1.0f, 1e-4f);
        } else {
            EXPECT_GT(f.z(), 1.0f + 0.01f);
        }
    }
}

TEST(CharacterWalk, RemovedMarkerReleasesTheCharacterAtTheNextRefresh) {
    WalkFixture f;
    f.load(walkScene(stopAt(-3.0f)));
    f.frame();
    f.player().startTheMovement();
    f.runGame(1.0);
    ASSERT_TRUE(f.player().isStoppedAtPoint());

    f.world().destroy(f.world().find("Stop"));
    const double removedAt = f.world().time().time;
    const double releasedAt = f.runUntil([&] { return !f.player().isStoppedAtPoint(); }, 1.0);
    ASSERT_GT(releasedAt, 0.0);
    EXPECT_LE(releasedAt - removedAt, 0.1 + 0.02 + 1e-6);
    f.runGame(1.0);
    EXPECT_GT(f.z(), 1.5f);
    // The last stop is remembered, but with no marker left nothing holds.
    EXPECT_FLOAT_EQ(f.player().targetWayPointPosition.z, -3.0f);
}

TEST(CharacterWalk, PausedCharacterGlidesToAHaltWhateverTheMarkers) {
    WalkFixture f;
    f.load(walkScene(stopAt(30.0f)));
    f.frame();
    CharacterMovement& p = f.player();
    p.startTheMovement();
    f.runGame(2.0);
    ASSERT_NEAR(p.walkerSpeed(), 4.0f, 0.05f);

    p.pauseMoving();
    const float before = p.walkerSpeed();
    f.world().frame(0.02);
    EXPECT_NEAR(p.walkerSpeed(), before * 0.92f, 1e-4f);
    EXPECT_TRUE(p.isStoppedAtPoint());
    f.runGame(2.0);
    const float haltedAt = f.z();
    f.runGame(1.0);
    EXPECT_NEAR(f.z(), haltedAt, 0.01f);
    EXPECT_LT(haltedAt, 26.0f);

    p.unPauseMoving();
    f.runGame(1.0);
    EXPECT_FALSE(p.isStoppedAtPoint());
    EXPECT_GT(f.z(), haltedAt + 1.0f);
}

TEST(CharacterWalk, NearestLivingTargetAndTheTargetsLeft) {
    WalkFixture f;
    f.load(walkScene(R"(,
  {"name": "Near", "position": [0, 0, 4], "components": [{"type": "EnemyToLookAt"}]},
  {"name": "TieA", "position": [3, 0, 10], "components": [{"type": "EnemyToLookAt"}]},
  {"name": "TieB", "position": [-3, 0, 10], "components": [{"type": "EnemyToLookAt"}]},
  {"name": "Hidden", "active": false, "position": [0, 0, 2], "components": [{"type": "EnemyToLookAt"}]})"));
    f.frame();
    CharacterMovement& p = f.player();
    EXPECT_EQ(p.checkFortotalBirdLeft(), 3);
    EXPECT_EQ(p.closestEnemyTransform.get(), f.world().find("Near"));
    EXPECT_FLOAT_EQ(p.targetBirdPosition.z, 4.0f);

    // Dead but not yet gone: never nearest, still a target left until it removes itself.
    EnemyToLookAt* near = f.world().find("Near")->getComponent<EnemyToLookAt>();
    near->setIFAliveOrDead(false);
    p.FindClosestEnemy();
    EXPECT_EQ(p.closestEnemyTransform.get(), f.world().find("TieA"));  // first of two at the same distance
    EXPECT_EQ(p.checkFortotalBirdLeft(), 3);
    f.world().frame(0.02);
    EXPECT_EQ(f.world().find("Near")->getComponent<EnemyToLookAt>(), nullptr);
    f.runGame(0.12);
    EXPECT_EQ(p.checkFortotalBirdLeft(), 2);

    // The look-at point rides on the nearest target, or 20 ahead with none.
    EXPECT_FLOAT_EQ(f.world().find("LookAt")->transform().position().x, 3.0f);
    f.world().destroy(f.world().find("TieA"));
    f.world().destroy(f.world().find("TieB"));
    f.runGame(0.2);
    EXPECT_EQ(p.checkFortotalBirdLeft(), 0);
    const Vec3 look = f.world().find("LookAt")->transform().position();
    EXPECT_FLOAT_EQ(look.z, f.z() + 20.0f);
    // A refresh that finds nothing keeps the last nearest values.
    EXPECT_FLOAT_EQ(p.targetBirdPosition.x, 3.0f);
}

TEST(CharacterWalk, CreationSetsUpTheCameraAndTheEffects) {
    WalkFixture f;
    f.load(walkScene());
    Camera* cam = Camera::main(f.world());
    ASSERT_NE(cam, nullptr);
    EXPECT_FLOAT_EQ(cam->fieldOfView, 55.0f);
    EXPECT_EQ(cam->transform().localPosition(), (Vec3{0, 2.5f, -4}));
    EXPECT_EQ(CharacterMovement::instance.get(), &f.player());
    f.player().onDeathEffect();
    EXPECT_TRUE(f.world().find("Player/DeathFx")->activeSelf());
}

TEST(CharacterWalk, PathEndRunsOnceFromNinetyNinePercent) {
    WalkFixture f;
    f.load(walkScene());
    f.frame();
    CharacterMovement& p = f.player();
    GameObject* confetti = p.confetti.get();
    p.startTheMovement();
    SplineWalker& walker = *p.bezierWalker;
    walker.setNormalizedT(0.985f);
    f.world().frame(0.02);
    EXPECT_FALSE(p.checkIfHasWon());

    walker.setNormalizedT(0.99f);
    p.transform().setEulerAngles({10, 40, 0});
    f.world().frame(0.02);
    EXPECT_TRUE(p.checkIfHasWon());
    EXPECT_TRUE(confetti->activeSelf());
    EXPECT_FALSE(walker.enabled());
    f.runGame(0.6);
    // Turned to face along the path, keeping its tilt.
    const Vec3 e = p.transform().eulerAngles();
    EXPECT_NEAR(e.x, 10.0f, 0.1f);
    EXPECT_NEAR(std::fmod(e.y + 360.0f, 360.0f), 0.0f, 0.1f);

    // Once only: hiding the confetti again is not undone by a second run.
    confetti->setActive(false);
    walker.setNormalizedT(1.0f);
    f.runGame(0.2);
    EXPECT_FALSE(confetti->activeSelf());
}

}  // namespace
}  // namespace pb::test
