// Bird behaviour: the state chosen by the ground ray, drowning over water, the hit
// reaction, the spline that waits for the camera and the look-at follower.
#include <cmath>

#include <gtest/gtest.h>

#include "enemy_rig.h"
#include "flow/core_loop_ui.h"
#include "platform/spline_walker.h"
#include "traversal/character_movement.h"

namespace pb {
namespace {

// A bird (layer 8) standing `height` above a ground slab (layer 0); a pond on layer 4, far
// to the side until a test moves it under the bird.
struct PerchRig : test::EnemyRig {
    // The slab's top is at height 0, so `height` is the real gap below the bird. `waterLayer` is a
    // bit mask and not a layer number: 1 << 4 selects the pond's layer and 0 selects none. The
    // ground ray's own mask of 1 admits layer 0, where the slab lies, and leaves the pond out.
    explicit PerchRig(float height, int waterLayer = 0, const char* pondTag = "Water", bool attacker = false) {
        f.load(std::string(R"({"objects": [
          {"name": "Ground", "position": [0, -0.1, 0], "components": [{"type": "BoxCollider", "size": [4, 0.2, 4]}]},
          {"name": "Pond", "tag": ")") +
               pondTag +
               R"(", "layer": 4, "position": [50, -3, 0], "components": [{"type": "BoxCollider", "size": [4, 0.2, 4]}]},
          {"name": "Feathers", "active": false},
          {"name": "Crow", "id": "root", "position": [0, )" +
               std::to_string(height) + R"(, 0], "children": [
            {"name": "Bird", "layer": 8, "components": [
              {"type": "Rigidbody", "isKinematic": true, "useGravity": false},
              {"type": "Animator", "controller": "Test"},
              {"type": "TheBird", "birdAnimator": ".", "birdRigidBody": ".", "rootObject": "#root"},
              {"type": "BirdAnimation", "birdAnimator": ".", "startAnimation": "Walking", "knockedOnceAnimation": "Idle",
               "radius": 0.6, "offset": 0.1, "mask": 1, "waterLayer": )" +
               std::to_string(waterLayer) + R"(},
              {"type": "BirdAttacking", "birdAnimator": ".", "rootObject": "#root", "rb": ".", "singleHitFeatherFX": "/Feathers",
               "hasAttackPlayer": )" +
               (attacker ? "true" : "false") + R"(}],
             "children": [{"name": "Body", "components": [{"type": "SphereCollider", "radius": 0.3}]}]}]}
        ]})");
        bird = get<TheBird>("Bird");
        animator = get<Animator>("Bird");
        // Two frames let the bird pick its first state before a test reads the animator.
        f.frames(2);
    }
    TheBird* bird = nullptr;
    Animator* animator = nullptr;
};

TEST(BirdBehaviourTest, TheGroundRayChoosesFlyingTheStartStateOrTheKnockedState) {
    struct Case {
        float height;
        bool knocked;
        const char* state;
    } cases[] = {
        {0.2f, false, "Walking"},   // ray (0.6 long from 0.1 up) reaches the ground
        {3.0f, false, "Flying"},    // misses
        {0.2f, true, "Idle"},       // the knocked-down state
        {0.45f, false, "Walking"},  // ground just within reach
        {0.55f, false, "Flying"},   // just out of it
    };
    // The ray starts 0.1 above the bird and is 0.6 long, so it ends 0.5 below it. That is why 0.45
    // still finds the ground and 0.55 does not.
    for (const Case& c : cases) {
        PerchRig r(c.height);
        // After this call a bird near the ground is given its knocked-down state, Idle, in place
        // of the start state Walking. The frames that follow let the ray choose again.
        if (c.knocked) r.get<BirdAnimation>("Bird")->hasKnockedOnce();
        r.f.frames(2);
        EXPECT_EQ(r.animator->currentStateName(), c.state) << "height " << c.height;
    }
}

// The ground ray picks Walking again on each look. If that restarted the state, the normalized
// time would be held near zero instead of growing with the clock.
TEST(BirdBehaviourTest, AStateAlreadyPlayingIsNotRestarted) {
    PerchRig r(0.2f);
    const float t0 = r.animator->normalizedTime();
    r.f.runGame(0.5);
    EXPECT_TRUE(r.animator->isInState("Walking"));
    EXPECT_GT(r.animator->normalizedTime(), t0 + 0.4f) << "asked every frame, it kept running";
}

TEST(BirdBehaviourTest, OverWaterAnOrdinaryBirdDiesUnlessInItsFirstHalfSecond) {
    struct Case {
        int waterLayer;
        const char* tag;
        double landAfter;  // seconds before it comes over the pond
        bool dies;
    } cases[] = {
        {1 << 4, "Water", 0.7, true},
        {1 << 4, "Water", 0.1, false},  // the first look falls in the grace and is not retried
        {0, "Water", 0.7, false},       // no water layers: never
        {1 << 4, "Untagged", 0.7, false},
        {1 << 3, "Water", 0.7, false},
    };
    for (const Case& c : cases) {
        // The pond is moved under the bird when the case says so.
        PerchRig r(3.0f, c.waterLayer, c.tag);
        // The wait decides the case: 0.7 seconds is past the half second of grace, while 0.1 is
        // inside it. In the second case the bird then survives a full second above the pond.
        r.f.runGame(c.landAfter);
        // The pond slides in under the ground slab, which stays where it is between bird and
        // water. The bird at height 3 is too high for the ground ray, so it counts as flying when
        // the water is looked for.
        r.find("Pond")->transform().setPosition({0, -3, 0});
        r.f.runGame(1.0);
        EXPECT_EQ(r.bird->isDead, c.dies) << c.waterLayer << " " << c.tag << " " << c.landAfter;
        if (c.dies) {
            // The bird stays over the pond for the rest of the second, yet its death may be traced
            // just once.
            const auto kills = r.events("kill");
            ASSERT_EQ(kills.size(), 1u);
            EXPECT_NE(kills[0].find("\"cause\":\"water\""), std::string::npos);
        }
    }
}

TEST(BirdBehaviourTest, AnAttackingBirdRunsNoGroundOrWaterCheck) {
    PerchRig a(3.0f, 1 << 4, "Water", true);
    // At height 3 the ground ray would choose Flying. Idle is set by hand so that finding it
    // unchanged at the end proves that no ray made a choice.
    a.animator->play("Idle");
    // The bird waits out the half second of grace before the pond arrives, so its survival comes
    // from being an attacker and not from the grace.
    a.f.runGame(0.6);
    a.find("Pond")->transform().setPosition({0, -3, 0});
    a.f.runGame(1.0);
    EXPECT_TRUE(a.animator->isInState("Idle"));
    EXPECT_FALSE(a.get<BirdAnimation>("Bird")->isDead);
}

TEST(BirdBehaviourTest, ASecondHitWithinTheReactionPlaysNoSecondDamage) {
    PerchRig r(0.2f);
    BirdAttacking* b = r.get<BirdAttacking>("Bird");
    // The first hit starts the Damage state and leaves one copy of the feathers, so counting
    // copies tells how many hits were answered with a reaction.
    b->onHittingBird(true);
    EXPECT_TRUE(r.animator->isInState("Damage"));
    EXPECT_EQ(r.copiesOf("Feathers"), 1);
    r.f.runGame(0.2);
    const float t = r.animator->normalizedTime();
    b->onHittingBird(false);
    EXPECT_EQ(r.copiesOf("Feathers"), 1);
    EXPECT_GE(r.animator->normalizedTime(), t) << "Damage was not restarted";
    EXPECT_TRUE(r.animator->isInState("Damage")) << "the ground ray asks nothing during the reaction";
    // Together with the 0.2 seconds above this makes 0.65 since the first hit, by which time the
    // reaction is over. The next hit therefore counts as a new one and brings a second copy.
    r.f.runGame(0.45);
    EXPECT_FALSE(b->isGivingHitReaction());
    EXPECT_TRUE(r.animator->isInState("Walking")) << "back to the start state";
    b->onHittingBird(false);
    EXPECT_EQ(r.copiesOf("Feathers"), 2);
}

TEST(BirdBehaviourTest, ADistanceActivatedSplineStartsWithinThirteenOfTheCameraCheckedEveryQuarterSecond) {
    test::EnemyRig r;
    r.f.load(R"({"objects": [
      {"name": "Main Camera", "tag": "MainCamera", "position": [0, 2, 0], "components": [{"type": "Camera"}]},
      {"name": "Path", "components": [{"type": "BezierSpline", "points": [{"position": [0, 3, 20]}, {"position": [0, 3, 40]}]}]},
      {"name": "Carrier", "position": [0, 3, 20], "components": [
        {"type": "SplineSpeedWalker", "spline": "/Path", "speed": 4, "lookAt": "none"},
        {"type": "BirdMovementActivator", "isDistanecBasedActivation": true}]}
    ]})");
    BirdMovementActivator* act = r.get<BirdMovementActivator>("Carrier");
    SplineSpeedWalker* walker = r.get<SplineSpeedWalker>("Carrier");
    GameObject* cam = r.find("Main Camera");
    // On its first frame the activator stores the walker's speed of 4 and sets it to 0, which
    // holds the carrier at the start of its path until the speed is given back.
    r.f.frame();
    EXPECT_FLOAT_EQ(act->startingSpeed, 4);
    EXPECT_FLOAT_EQ(walker->speed, 0);
    cam->transform().setPosition({0, 2, 6.9f});  // 13.1 behind
    r.f.runGame(0.6);
    EXPECT_FALSE(act->hasStartedMoving);
    // The carrier is also one unit higher than the camera. Counting that would make the distance
    // about 13.04, so the start expected here leaves height out and accepts 13 itself.
    cam->transform().setPosition({0, 2, 7.0f});  // exactly 13
    r.f.frame();
    EXPECT_FALSE(act->hasStartedMoving) << "only the quarter-second check starts it";
    // Slightly more than a quarter second is certain to contain one check, wherever the timer
    // stood when the camera moved.
    r.f.runGame(0.26);
    EXPECT_TRUE(act->hasStartedMoving);
    EXPECT_FLOAT_EQ(walker->speed, 4);
    const float z = r.find("Carrier")->transform().position().z;
    // At 4 units a second the carrier should advance 2 units along its straight path; asking for
    // 1.5 leaves room for frame steps.
    r.f.runGame(0.5);
    EXPECT_GT(r.find("Carrier")->transform().position().z, z + 1.5f);
}

}  // namespace
}  // namespace pb

namespace pb {
namespace {

// An attacking bird `z` ahead of the camera, with a core loop and the player character.
struct AttackRig : test::EnemyRig {
    // The bird starts one unit to the side and at the camera's height, turned 90 degrees away, so
    // turning, sideways approach and level flight can each be seen. A totalHealth of 1 lets a
    // single hit kill it.
    explicit AttackRig(float z, float startMoving = 12, float stop = 2) {
        f.load(std::string(R"({"objects": [
          {"name": "Main Camera", "tag": "MainCamera", "position": [0, 2, 0], "components": [{"type": "Camera"}]},
          {"name": "Level", "components": [{"type": "CoreLoopUi", "commonLevel": "."}]},
          {"name": "Player", "components": [{"type": "CharacterMovement"}]},
          {"name": "Crow", "id": "root", "position": [1, 2, )") +
               std::to_string(z) + R"(], "rotation": [0, 90, 0], "children": [
            {"name": "Bird", "components": [
              {"type": "Rigidbody", "isKinematic": true, "useGravity": false},
              {"type": "Animator", "controller": "Test"},
              {"type": "TheBird", "birdAnimator": ".", "birdRigidBody": ".", "rootObject": "#root", "totalHealth": 1},
              {"type": "BirdAnimation", "birdAnimator": "."},
              {"type": "BirdAttacking", "birdAnimator": ".", "rootObject": "#root", "rb": ".", "hasAttackPlayer": true,
               "moveSpeed": 5, "startMovingAtDistance": )" +
               std::to_string(startMoving) + R"(, "stopAtDistance": )" + std::to_string(stop) + R"(}],
             "children": [{"name": "Body", "components": [{"type": "SphereCollider", "radius": 0.3}]}]}]}
        ]})");
        bird = find("Bird");
        player = get<CharacterMovement>("Player");
        f.frame();
    }
    // Runs with the player standing at a zone or walking between zones.
    void run(double seconds, bool stopped) {
        // The condition returns false on purpose, so the run lasts its full time. It sets
        // isStopped again at each call, which keeps the value in force even if the character's own
        // movement changes it.
        f.runUntil(
            [&] {
                player->isStopped = stopped;
                return false;
            },
            seconds);
    }
    GameObject* bird = nullptr;
    CharacterMovement* player = nullptr;
};

TEST(AttackingBirdTest, WaitsWhileThePlayerWalksAndFliesAtTheCameraOnceThePlayerStops) {
    AttackRig r(10);
    const Vec3 p0 = r.bird->transform().position();
    r.run(1.0, false);
    EXPECT_EQ(r.bird->transform().position(), p0) << "never moves while the player walks";
    // A dot product above 0.99 means the root points within about 8 degrees of the camera,
    // although it began at a right angle to the line of flight.
    const Vec3 toCamera = (Vec3{0, 2, 0} - p0).normalized();
    EXPECT_GT(dot(r.find("Crow")->transform().forward(), toCamera), 0.99f) << "it has turned to face the player";
    // Half a second at 5 units a second is 2.5 units, nearly all of it along z, so the bird must
    // have come more than 2 units closer.
    r.run(0.5, true);
    const Vec3 p1 = r.bird->transform().position();
    EXPECT_LT(p1.z, p0.z - 2.0f);
    EXPECT_LT(std::fabs(p1.x), std::fabs(p0.x)) << "it closes in sideways too";
    EXPECT_NEAR(p1.y, p0.y, 0.01f) << "at the height it started";
    // About 7.5 units remain and the bird stops 2 short of the camera, so it arrives after roughly
    // 1.1 seconds. The rest of the run shows that the loss is signalled once and not on each frame
    // within reach.
    r.run(3.0, true);
    const auto losses = r.events("loss_signal");
    ASSERT_EQ(losses.size(), 1u);
    EXPECT_NE(losses[0].find("\"source\":\"bird\""), std::string::npos);
    EXPECT_TRUE(r.get<Animator>("Bird")->isInState("Attack"));
    const Vec3 stopped = r.bird->transform().position();
    r.run(1.0, true);
    EXPECT_EQ(r.bird->transform().position(), stopped) << "an attacking bird flies no more";
}

TEST(AttackingBirdTest, FliesOnlyFromNearerThanItsStartDistance) {
    // With the sideways unit the bird is about 13.04 units away, beyond its start distance of 12,
    // so even a player who has stopped does not set it off.
    AttackRig r(13.0f, 12.0f);
    const Vec3 p0 = r.bird->transform().position();
    r.run(1.0, true);
    EXPECT_EQ(r.bird->transform().position(), p0);
}

TEST(AttackingBirdTest, ExactlyAtItsStopDistanceItReachesThePlayerOnce) {
    // Straight ahead of the camera at the camera's height: the distance is exactly 3.
    AttackRig r(3.0f, 12.0f, 3.0f);
    r.bird->transform().setPosition({0, 2, 3});
    // The rig puts the root at x = 1, which would be about 3.16 units from the camera. At x = 0
    // the root is exactly 3 away, equal to the stop distance.
    r.find("Crow")->transform().setPosition({0, 2, 3});
    r.run(0.5, true);
    EXPECT_TRUE(r.get<BirdAttacking>("Bird")->isInAttackMode);
    EXPECT_EQ(r.events("loss_signal").size(), 1u);
    EXPECT_TRUE(CoreLoopUi::instance->checkIfLost());
}

TEST(AttackingBirdTest, ADeadAttackerStopsAndItsHitsReachTheReaction) {
    AttackRig r(8);
    // The bird covers about 3 of its 8 units in this time, so it dies in mid-flight, still well
    // outside its stop distance of 2 and before any loss.
    r.run(0.6, true);
    TheBird* bird = r.get<TheBird>("Bird");
    bird->decreaseHp(true, false);
    ASSERT_TRUE(bird->isDead);
    EXPECT_TRUE(bird->birdRigidBody->useGravity() == false) << "an attacker falls without gravity switched on";
    const Vec3 p = r.bird->transform().position();
    r.run(0.3, true);
    // A living attacker would cover 1.5 units in 0.3 seconds; the limit of 0.5 allows for some
    // drift of the falling body but not for continued flight.
    EXPECT_LT(std::fabs(r.bird->transform().position().z - p.z), 0.5f) << "no more flying at the player";
    EXPECT_TRUE(r.events("loss_signal").empty());
}

}  // namespace
}  // namespace pb
