// Rigid bodies: gravity, kinematic bodies, velocities, pushes, freezing, sleeping,
// explosions, compound bodies, run-time changes, copies, data and determinism.
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>
#include <unistd.h>

#include "physics_scene.h"
#include "platform/data.h"
#include "platform/registry.h"

namespace pb::test {
namespace {

TEST(PhysicsBodies, FallsUnderGravityInFixedStepsOfTheFrameLoop) {
    Scene s;
    GameObject* ball = s.ball({0, 10, 0});
    // 60 frames of 1/60 s hold 50 physics steps of 0.02 s.
    s.world.runFor(1.0, 1.0 / 60.0);
    EXPECT_EQ(s.physics.stepCount(), 50u);
    // Semi-implicit Euler: y = 10 - g dt^2 n(n+1)/2.
    const float expected = 10.0f - 9.81f * 0.02f * 0.02f * 50 * 51 / 2;
    // The sum gives a drop of 9.81 * 0.0004 * 1275 = 5.003, so y is 4.997. The exact parabola
    // would give 5.095, far outside the tolerance, so this pins the order of velocity before
    // position.
    EXPECT_NEAR(ball->transform().position().y, expected, 1e-3f);
    EXPECT_NEAR(ball->getComponent<Rigidbody>()->velocity().y, -9.81f, 1e-3f);

    // Time scale 0 holds the simulation.
    s.world.setTimeScale(0);
    // Half a second of frames would hold 25 steps at normal speed; the count must stay where it
    // was.
    s.world.runFor(0.5);
    EXPECT_EQ(s.physics.stepCount(), 50u);
}

TEST(PhysicsBodies, GravityCanBeSwitchedAtRunTime) {
    Scene s;
    GameObject* stone = s.ball({0, 5, 0}, 0.1f, 0.1f, false);
    Rigidbody* rb = stone->getComponent<Rigidbody>();
    rb->setVelocity({0, 0, 10});
    // 25 steps are 0.5 s, so a speed of 10 covers 5 units along z while y stays put.
    s.steps(25);
    EXPECT_FLOAT_EQ(stone->transform().position().y, 5.0f);
    EXPECT_NEAR(stone->transform().position().z, 5.0f, 1e-4f);
    rb->setUseGravity(true);
    s.steps(25);
    // Gravity over 25 steps drops the stone by 9.81 * 0.0004 * 325, about 1.28, to roughly 3.72.
    EXPECT_LT(stone->transform().position().y, 4.0f);
    rb->setUseGravity(false);
    // Switching gravity off ends the acceleration but keeps the speed already gained, so the
    // velocity is sampled after the switch and must not change.
    const float vy = rb->velocity().y;
    s.steps(5);
    EXPECT_FLOAT_EQ(rb->velocity().y, vy);
}

TEST(PhysicsBodies, ForceModesChangeVelocityAsTheirUnitsSay) {
    struct Case {
        ForceMode mode;
        float amount;
        float dv;  // after one step, mass 2
    };
    const Case cases[] = {
        {ForceMode::Force, 100, 1.0f},         // 100 N for 0.02 s on 2 kg
        {ForceMode::Acceleration, 50, 1.0f},   // 50 m/s^2 for 0.02 s
        {ForceMode::Impulse, 4, 2.0f},         // 4 N s on 2 kg
        {ForceMode::VelocityChange, 3, 3.0f},  // whatever the mass
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        // A new scene for each mode keeps the velocity of one case out of the next.
        Scene s;
        Rigidbody* rb = s.ball({0, 0, 0}, 0.5f, 2.0f, false)->getComponent<Rigidbody>();
        rb->addForce({c.amount, 0, 0}, c.mode);
        s.steps(1);
        EXPECT_NEAR(rb->velocity().x, c.dv, 1e-4f);
        // Forces last one step only.
        s.steps(1);
        // No force is added before this second step; if the 100 N were still acting, the first
        // case would read 2 instead of 1.
        EXPECT_NEAR(rb->velocity().x, c.dv, 1e-4f);
    }
}

TEST(PhysicsBodies, TorqueAndPushesOffCentreTurnTheBody) {
    Scene s;
    GameObject* box = s.object("Box", {0, 0, 0});
    s.boxShape(box, {1, 1, 1});
    Rigidbody* rb = s.body(box, 1.0f, false);
    rb->setAngularDrag(0);
    rb->addTorque({0, 2, 0}, ForceMode::VelocityChange);
    // Read without a step in between, so a velocity change must show at once. It ignores inertia,
    // hence exactly 2.
    EXPECT_NEAR(rb->angularVelocity().y, 2.0f, 1e-5f);
    // Clears the spin so that the next check sees only what the off-centre push adds.
    rb->setAngularVelocity({});
    // The lever (0.5, 0, 0) crossed with (0, 0, 1) gives -0.5 about y. A uniform unit cube of mass
    // 1 has inertia 1/6, so the spin comes to about -3, well past the limit of -1.
    rb->addForceAtPosition({0, 0, 1}, {0.5f, 0, 0}, ForceMode::Impulse);
    EXPECT_NEAR(rb->velocity().z, 1.0f, 1e-5f);
    // Pushing +z at +x turns the box about -y (left-handed frame read as numbers).
    EXPECT_LT(rb->angularVelocity().y, -1.0f);
}

TEST(PhysicsBodies, KinematicBodyFollowsItsTransformAndPushes) {
    Scene s;
    s.ground();
    GameObject* pusher = s.object("Pusher", {-2, 0.5f, 0});
    s.boxShape(pusher, {1, 1, 1});
    Rigidbody* prb = s.body(pusher);
    prb->setIsKinematic(true);
    GameObject* crate = s.object("Crate", {0, 0.5f, 0});
    s.boxShape(crate, {1, 1, 1});
    s.body(crate);
    s.steps(10);
    EXPECT_FLOAT_EQ(pusher->transform().position().y, 0.5f);  // no gravity on kinematic bodies
    // One move per step lets the body derive its velocity from the transform: 0.05 units in 0.02 s
    // is 2.5. Fifty moves add 2.5 to the start at -2 and end at 0.5.
    for (int i = 0; i < 50; ++i) {
        pusher->transform().translate({0.05f, 0, 0}, true);  // 2.5 units/s
        s.steps(1);
    }
    EXPECT_NEAR(prb->position().x, 0.5f, 1e-4f);
    EXPECT_NEAR(prb->velocity().x, 2.5f, 1e-3f);
    // The crate was shoved ahead of the pusher, not through it.
    EXPECT_GT(crate->transform().position().x, 1.4f);

    // Switching kinematic off lets it fall; on again, it stays put.
    pusher->transform().setPosition({-5, 3, 0});
    // Steps once while still kinematic, so the body takes up the new place before it turns
    // dynamic.
    s.steps(1);
    prb->setIsKinematic(false);
    // Falling the 2.5 units to rest takes about 0.7 s; 60 steps give it 1.2 s.
    s.steps(60);
    EXPECT_NEAR(pusher->transform().position().y, 0.5f, 0.03f);
    prb->setIsKinematic(true);
    pusher->transform().setPosition({-5, 3, 0});
    // A dynamic body would drop about 1.8 units in these 30 steps, so an exact 3 shows that
    // gravity no longer acts.
    s.steps(30);
    EXPECT_FLOAT_EQ(pusher->transform().position().y, 3.0f);
}

TEST(PhysicsBodies, FreezingAxesStopsMotionAlongThemUntilCleared) {
    Scene s;
    GameObject* ball = s.ball({0, 5, 0});
    Rigidbody* rb = ball->getComponent<Rigidbody>();
    rb->setVelocity({1, 3, 0});
    rb->setConstraints(kFreezePositionY | kFreezeRotation);
    EXPECT_FLOAT_EQ(rb->velocity().y, 0.0f);  // freezing stops what was moving
    rb->setVelocity({1, 5, 0});               // and masks later writes
    rb->setAngularVelocity({3, 3, 3});
    // A push along a frozen axis must have no effect, neither now nor once the axis is freed.
    rb->addForce({0, 100, 0}, ForceMode::Impulse);
    s.steps(25);
    EXPECT_FLOAT_EQ(ball->transform().position().y, 5.0f);
    EXPECT_NEAR(ball->transform().position().x, 0.5f, 1e-4f);
    EXPECT_EQ(rb->angularVelocity(), Vec3{});
    rb->setConstraints(kConstraintsNone);
    // The fall starts from rest and covers about 1.28 units. Had the masked velocity of 5 or the
    // impulse been stored up, the ball would rise instead.
    s.steps(25);
    EXPECT_LT(ball->transform().position().y, 4.0f);
}

TEST(PhysicsBodies, SleepingBodiesWakeOnEveryPush) {
    Scene s;
    s.ground();
    GameObject* ball = s.ball({0, 0.3f, 0}, 0.25f);
    Rigidbody* rb = ball->getComponent<Rigidbody>();
    // Four seconds let the short drop of 0.05 die out and the body fall asleep; the assertion
    // after it stops the test if there is no sleeping body to wake.
    s.steps(200);
    ASSERT_TRUE(rb->isSleeping());
    rb->addForce({0, 5, 0}, ForceMode::VelocityChange);
    // Checked before any step: the call itself wakes the body, not the next simulation step.
    EXPECT_FALSE(rb->isSleeping());
    s.steps(10);
    EXPECT_GT(ball->transform().position().y, 0.5f);

    // Removing what a sleeping body rests on wakes it.
    s.steps(200);
    ASSERT_TRUE(rb->isSleeping());
    // Nothing touches the ball itself here. If it slept on, it would hang at 0.25; awake, it falls
    // about 0.8 in 20 steps.
    s.world.find("Ground")->getComponent<Collider>()->setEnabled(false);
    s.steps(20);
    EXPECT_LT(ball->transform().position().y, -0.2f);
}

TEST(PhysicsBodies, TeleportingADynamicBodyMovesItAndKeepsItsVelocity) {
    Scene s;
    GameObject* ball = s.ball({0, 0, 0}, 0.5f, 1.0f, false);
    Rigidbody* rb = ball->getComponent<Rigidbody>();
    rb->setVelocity({1, 0, 0});
    s.steps(5);
    ball->transform().setPosition({10, 0, 0});
    // Five steps at speed 1 add 0.1 to the new place. Transform and body are both checked, since
    // they must agree after the jump.
    s.steps(5);
    EXPECT_NEAR(ball->transform().position().x, 10.1f, 1e-4f);
    EXPECT_NEAR(rb->position().x, 10.1f, 1e-4f);
}

TEST(PhysicsBodies, MassChangesAndRefusesNonsense) {
    Scene s;
    Rigidbody* rb = s.ball({0, 0, 0}, 0.5f, 1.0f, false)->getComponent<Rigidbody>();
    rb->setMass(4);
    // 8 N s on 4 kg gives 2; the old mass of 1 would give 8.
    rb->addForce({8, 0, 0}, ForceMode::Impulse);
    EXPECT_NEAR(rb->velocity().x, 2.0f, 1e-5f);
    // Each refused value must leave the 4 in place. NaN needs its own case because it compares
    // false with everything, so a plain test for mass <= 0 would let it through.
    for (float bad : {0.0f, -1.0f, NAN, INFINITY}) {
        rb->setMass(bad);
        EXPECT_FLOAT_EQ(rb->mass(), 4.0f);
    }
}

TEST(PhysicsBodies, ExplosionPushesAwayAndUpLessWithDistanceAndNotBeyondItsRadius) {
    Scene s;
    s.ground();
    // Resting spheres at growing distances from the blast, and one beyond the radius.
    const float xs[] = {1.0f, 3.0f, 5.0f, 7.5f, 11.0f};
    std::vector<GameObject*> balls;
    for (float x : xs) balls.push_back(s.ball({x, 0.5f, 0}, 0.5f, 2.0f));
    s.steps(150);
    // The balls must be asleep first: that makes the zero velocities below exact and gives the
    // last check a sleeping body to look at.
    for (GameObject* b : balls) ASSERT_TRUE(b->getComponent<Rigidbody>()->isSleeping());

    // Strength 2000, radius 10 and an upward shift of 1. The blast is level with the ball centres;
    // the last ball's nearest surface point is 10.5 away, just out of reach.
    s.physics.addExplosionForce(2000, {0, 0.5f, 0}, 10, 1.0f);
    std::vector<Vec3> v;
    for (GameObject* b : balls) v.push_back(b->getComponent<Rigidbody>()->velocity());
    for (const Vec3& u : v) EXPECT_EQ(u, Vec3{});  // a force acts during the next step
    s.steps(1);
    float previous = INFINITY;
    // Stops before the last ball, which lies beyond the radius and is checked separately below.
    for (size_t i = 0; i + 1 < balls.size(); ++i) {
        const Vec3 u = balls[i]->getComponent<Rigidbody>()->velocity();
        EXPECT_GT(u.x, 0.0f) << i;
        EXPECT_GT(u.y, 0.0f) << i;
        EXPECT_LT(u.length(), previous) << i;
        previous = u.length();
        // Strength at the nearest surface point, force over one step on 2 kg (gravity's
        // share of the step taken out).
        const float d = xs[i] - 0.5f;
        // The falloff is linear in the surface distance: the ball at 1 has d = 0.5 and gets 2000 *
        // 0.95 * 0.01 = 19, the one at 7.5 has d = 7 and gets 6.
        const float expected = 2000 * (1 - d / 10) * 0.02f / 2;
        EXPECT_NEAR((u + Vec3{0, 9.81f * 0.02f, 0}).length(), expected, 0.02f * expected) << i;
    }
    EXPECT_EQ(balls.back()->getComponent<Rigidbody>()->velocity(), Vec3{});
    EXPECT_TRUE(balls.back()->getComponent<Rigidbody>()->isSleeping());

    // One body at a time: the same push as the world-wide one for the nearest ball.
    Scene t;
    // The same ground, ball and settling time as above, so that the two velocities can be compared
    // directly.
    t.ground();
    GameObject* one = t.ball({1.0f, 0.5f, 0}, 0.5f, 2.0f);
    t.steps(150);
    one->getComponent<Rigidbody>()->addExplosionForce(2000, {0, 0.5f, 0}, 10, 1.0f);
    t.steps(1);
    const Vec3 a = one->getComponent<Rigidbody>()->velocity();
    const Vec3 b = balls[0]->getComponent<Rigidbody>()->velocity();
    EXPECT_NEAR(a.x, b.x, 1e-3f);
    EXPECT_NEAR(a.y, b.y, 1e-3f);
}

TEST(PhysicsBodies, ExplosionReachesOnlyTheLayersOfItsMask) {
    Scene s;
    GameObject* near = s.ball({1, 0, 0}, 0.5f, 1.0f, false);
    near->setLayer(4);
    GameObject* other = s.ball({-1, 0, 0}, 0.5f, 1.0f, false);
    // An impulse shows in the velocity without a step, unlike the force mode above. The two balls
    // sit at equal distances, so only their layers can explain a difference.
    s.physics.addExplosionForce(100, {0, 0, 0}, 5, 0, layerBit(4), ForceMode::Impulse);
    EXPECT_GT(near->getComponent<Rigidbody>()->velocity().x, 0.0f);
    EXPECT_EQ(other->getComponent<Rigidbody>()->velocity(), Vec3{});
    // A mask of 0 must mean no layer, not a default that selects every layer.
    s.physics.addExplosionForce(100, {0, 0, 0}, 5, 0, 0, ForceMode::Impulse);  // empty mask: nothing
    EXPECT_EQ(other->getComponent<Rigidbody>()->velocity(), Vec3{});
}

TEST(PhysicsBodies, ChildCollidersFormOneBody) {
    Scene s;
    s.ground();
    // A dumbbell: two spheres on children, one body on the parent.
    GameObject* bell = s.object("Bell", {0, 2, 0});
    // The parent has a body but no collider of its own; its shape comes entirely from the two
    // children added next.
    Rigidbody* rb = s.body(bell, 2.0f);
    s.sphereShape(s.object("L", {-1, 0, 0}, bell), 0.3f);
    s.sphereShape(s.object("R", {1, 0, 0}, bell), 0.3f);
    s.steps(120);
    EXPECT_EQ(s.physics.bodyCount(), 1u);
    // The children are level with the parent, so the parent comes to rest at the sphere radius of
    // 0.3.
    EXPECT_NEAR(bell->transform().position().y, 0.3f, 0.03f);
    EXPECT_NEAR(s.world.find("L")->transform().position().x, -1.0f, 0.05f);
    EXPECT_EQ(s.world.find("R")->getComponent<Collider>()->attachedRigidbody(), rb);

    // Removing the body leaves the children as static colliders where they are.
    s.world.destroy(rb);
    s.steps(1);
    EXPECT_EQ(s.physics.bodyCount(), 0u);
    // Three static colliders: the ground and the two spheres that lost their body.
    EXPECT_EQ(s.physics.staticColliderCount(), 3u);
    EXPECT_EQ(s.world.find("R")->getComponent<Collider>()->attachedRigidbody(), nullptr);
}

TEST(PhysicsBodies, AddingABodyToStaticCollidersMakesThemMove) {
    Scene s;
    s.ground();
    GameObject* dummy = s.object("Dummy", {0, 2, 0});
    s.boxShape(dummy, {0.5f, 2, 0.5f});
    // These steps make the box a static collider first, so the body added below has to convert it
    // and not just create it.
    s.steps(10);
    EXPECT_EQ(s.physics.staticColliderCount(), 2u);
    Rigidbody* rb = s.body(dummy);
    rb->addForce({0, 0, 1}, ForceMode::Impulse);
    // The box's lower face starts at y = 1 and sinks only about 0.2 in these steps, so ground
    // friction cannot hold back the push.
    s.steps(10);
    EXPECT_EQ(s.physics.staticColliderCount(), 1u);
    EXPECT_GT(dummy->transform().position().z, 0.1f);
}

TEST(PhysicsBodies, RebuildingABodyKeepsItsContactsWithoutNewEnters) {
    Scene s;
    s.ground();
    // A kinematic platform on the ground with a sensor above it, and a ball resting on
    // the platform inside the sensor.
    GameObject* platform = s.object("Platform", {0, 0.25f, 0});
    BoxCollider* deck = s.boxShape(platform, {3, 0.5f, 3});
    Rigidbody* rb = s.body(platform, 5.0f);
    rb->setIsKinematic(true);
    GameObject* sensor = s.object("Sensor", {0, 1, 0}, platform);
    s.boxShape(sensor, {3, 1, 3})->setIsTrigger(true);
    // The platform's top is at 0.5, so the ball rests at 0.75; starting 0.01 higher gives it one
    // real landing.
    GameObject* ball = s.ball({0, 0.76f, 0}, 0.25f);
    auto* hears = ball->addComponent<Recorder>();
    s.steps(30);
    // One contact and one trigger are the baseline. A rebuild that dropped and found its pairs
    // again would raise these counts to 2.
    ASSERT_EQ(hears->hits.size(), 1u);
    ASSERT_EQ(hears->triggers.size(), 1u);
    // A new size, and the body switched to dynamic (it now rests on the ground).
    deck->setSize({3.2f, 0.5f, 3.2f});
    s.steps(10);
    rb->setIsKinematic(false);
    s.steps(50);
    EXPECT_EQ(hears->hits.size(), 1u);
    EXPECT_EQ(hears->triggers.size(), 1u);
    EXPECT_NEAR(ball->transform().position().y, 0.75f, 0.03f);
    // Switching the collider off and on is a new contact.
    deck->setEnabled(false);
    // No step runs between the two switches, yet this must count as a new contact where the resize
    // did not. The steps that follow let the second enter arrive.
    deck->setEnabled(true);
    s.steps(2);
    EXPECT_EQ(hears->hits.size(), 2u);
}

TEST(PhysicsBodies, AColliderReparentedUnderABodyJoinsIt) {
    Scene s;
    GameObject* cart = s.object("Cart", {0, 5, 0});
    s.boxShape(cart, {1, 1, 1});
    // Without gravity the cart sinks at a steady 1 unit per second, which makes the plank's later
    // height easy to predict.
    s.body(cart, 1.0f, false)->setVelocity({0, -1, 0});
    GameObject* plank = s.object("Plank", {3, 5, 0});
    s.boxShape(plank, {1, 0.2f, 1});
    s.steps(5);
    EXPECT_EQ(s.physics.staticColliderCount(), 1u);
    // The flag keeps the plank's world pose, so it starts its ride from y = 5 although the cart
    // has already sunk to 4.9.
    plank->transform().setParent(cart, true);
    s.steps(50);
    EXPECT_EQ(s.physics.staticColliderCount(), 0u);
    EXPECT_EQ(plank->getComponent<Collider>()->attachedRigidbody(), cart->getComponent<Rigidbody>());
    RaycastHit hit;
    // At x = 3 the ray passes well clear of the cart, which reaches only 0.5 to each side, so it
    // can meet only the plank.
    ASSERT_TRUE(s.physics.raycast({3, 10, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.gameObject(), plank);
    // The plank rides along from the step after it joined.
    EXPECT_NEAR(hit.point.y, 5.0f - 50 * 0.02f + 0.1f, 0.01f);
}

TEST(PhysicsBodies, CollidersSwitchOnAndOffAtRunTime) {
    Scene s;
    GameObject* ground = s.ground();
    GameObject* ball = s.ball({0, 1, 0}, 0.25f);
    ground->getComponent<Collider>()->setEnabled(false);
    // Without the ground the ball falls about 0.22 in ten steps, to roughly 0.78.
    s.steps(10);
    EXPECT_LT(ball->transform().position().y, 0.9f);
    ball->transform().setPosition({0, 1, 0});
    ground->getComponent<Collider>()->setEnabled(true);
    s.steps(60);
    EXPECT_NEAR(ball->transform().position().y, 0.25f, 0.03f);
    // A deactivated object takes its colliders and body along.
    ball->setActive(false);
    EXPECT_EQ(s.physics.bodyCount(), 0u);
    ball->setActive(true);
    // Deactivating drops the body from the count at once; after reactivating, a step is run before
    // the body is counted again.
    s.steps(1);
    EXPECT_EQ(s.physics.bodyCount(), 1u);
}

TEST(PhysicsBodies, CopiesAreSeparateBodies) {
    Scene s;
    s.ground();
    GameObject* original = s.ball({0, 3, 0}, 0.25f, 0.5f);
    auto* rb = original->getComponent<Rigidbody>();
    // Mode, constraints, mass and radius are set on the original so that the copy's values can be
    // traced back to it.
    rb->setCollisionDetection(CollisionDetection::Continuous);
    rb->setConstraints(kFreezeRotation);
    GameObject* copy = s.world.instantiate(*original, Vec3{2, 3, 0}, Quat::identity());
    auto* crb = copy->getComponent<Rigidbody>();
    ASSERT_NE(crb, nullptr);
    EXPECT_FLOAT_EQ(crb->mass(), 0.5f);
    EXPECT_EQ(crb->collisionDetection(), CollisionDetection::Continuous);
    EXPECT_EQ(crb->constraints(), int(kFreezeRotation));
    EXPECT_FLOAT_EQ(copy->getComponent<SphereCollider>()->radius(), 0.25f);
    // Only the copy is pushed. If the two shared a body, the original would not be lying on the
    // ground after 60 steps.
    crb->addForce({0, 20, 0}, ForceMode::VelocityChange);
    s.steps(60);
    EXPECT_EQ(s.physics.bodyCount(), 2u);
    EXPECT_NEAR(original->transform().position().y, 0.25f, 0.03f);
    EXPECT_GT(copy->transform().position().y, 5.0f);
    EXPECT_NEAR(copy->transform().position().x, 2.0f, 1e-4f);
}

TEST(PhysicsBodies, BodiesAndCollidersLoadFromDesignData) {
    // Declared before the world, which keeps a pointer to it in its configuration; locals are
    // destroyed in reverse order, so the registry outlives the world.
    TypeRegistry registry;
    registerPlatformTypes(registry);
    registerPhysicsTypes(registry);
    // The process id keeps test processes running at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("pb-physics-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "scenes");
    std::filesystem::create_directories(dir / "prefabs");
    WorldConfig config;
    config.registry = &registry;
    World world(config);
    DataLoader loader(world, dir.string());
    const char* scene = R"({"objects": [
        {"name": "Ground", "position": [0, -0.5, 0],
         "components": [{"type": "BoxCollider", "size": [20, 1, 20]}]},
        {"name": "Ramp", "position": [0, 0, 5],
         "components": [{"type": "MeshCollider", "vertices": [[-1,0,-1],[1,0,-1],[0,1,1]], "triangles": [0,2,1]}]},
        {"name": "Pill", "position": [0, 3, 0], "layer": 10,
         "components": [{"type": "Rigidbody", "mass": 3, "constraints": 112, "collisionDetection": "continuous"},
                        {"type": "CapsuleCollider", "radius": 0.25, "height": 1.5, "direction": "y"}]}
    ]})";
    std::vector<DataError> errors;
    ASSERT_TRUE(loader.loadSceneText(scene, "physics.json", errors)) << (errors.empty() ? "" : errors[0].text());
    // 2.4 s of frames, ample for the 0.7 s or so the pill needs to fall to the ground.
    for (int i = 0; i < 120; ++i) world.frame(0.02);
    GameObject* pill = world.find("Pill");
    auto* rb = pill->getComponent<Rigidbody>();
    EXPECT_FLOAT_EQ(rb->mass(), 3.0f);
    // The 112 in the data must equal the rotation mask. The frozen rotation also keeps the pill
    // from toppling before its height is checked.
    EXPECT_EQ(rb->constraints(), int(kFreezeRotation));
    EXPECT_EQ(rb->collisionDetection(), CollisionDetection::Continuous);
    // Standing on its end: the capsule's total height is 1.5.
    EXPECT_NEAR(pill->transform().position().y, 0.75f, 0.03f);
    RaycastHit hit;
    // World z 5.5 is 0.5 past the ramp's origin, inside the triangle, where its surface stands at
    // about 0.75.
    ASSERT_TRUE(world.system<PhysicsWorld>().raycast({0, 5, 5.5f}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.gameObject()->name(), "Ramp");

    // Data that cannot make a body or a shape does not load, and says where and why.
    const char* broken = R"({"objects": [
        {"name": "A", "components": [{"type": "Rigidbody", "mass": -2}]},
        {"name": "B", "components": [{"type": "MeshCollider", "vertices": [[0,0,0],[1,0,0],[0,1,0]], "triangles": [0,1,5]}]},
        {"name": "D", "components": [{"type": "SphereCollider", "radius": -1, "bounciness": 2}]}
    ]})";
    // The same list is reused, and the count of 3 below must cover the broken scene alone.
    errors.clear();
    const size_t objects = world.objectCount();
    EXPECT_FALSE(loader.loadSceneText(broken, "broken.json", errors));
    // The frame gives any deferred creation a chance to show before the objects are counted; a
    // failed load must add none.
    world.frame(0.02);
    EXPECT_EQ(world.objectCount(), objects);
    std::string all;
    for (const DataError& e : errors) all += e.text() + "\n";
    // One error for each broken object, so loading goes on past the first problem and reports the
    // rest too.
    EXPECT_EQ(errors.size(), 3u) << all;
    // The paths count from zero, so /objects/1 is B. Each message must hold the place, the rule
    // and the value found.
    for (const char* part :
         {"mass must be above 0, found -2",
          "/objects/1/components/0/triangles: MeshCollider: triangles must index the vertices (0 to 2), found index 5",
          "/objects/2/components/0/radius: SphereCollider: radius must be finite and not negative, found -1",
          "broken.json"})
        EXPECT_NE(all.find(part), std::string::npos) << part << " in\n" << all;
    std::filesystem::remove_all(dir);
}

TEST(PhysicsBodies, BadShapeDataIsReportedAndMakesNoShape) {
    Scene s;
    GameObject* o = s.object("Broken", {0, 0, 0});
    auto* mesh = o->addComponent<MeshCollider>();
    // Three vertices allow indices 0 to 2, so the 7 must leave the mesh without a shape instead of
    // reading past the end.
    mesh->setMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 7});
    s.steps(1);
    EXPECT_EQ(s.physics.staticColliderCount(), 0u);
    // The same component recovers once its data is valid; the earlier refusal does not stick.
    mesh->setMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    s.steps(1);
    EXPECT_EQ(s.physics.staticColliderCount(), 1u);
    auto* capsule = s.object("Pill", {3, 0, 0})->addComponent<CapsuleCollider>();
    // The three axes leave no meaning for direction 3, so the count stays at 1, the repaired mesh
    // alone.
    capsule->setDirection(3);
    s.steps(1);
    EXPECT_EQ(s.physics.staticColliderCount(), 1u);
}

// A pile of mixed bodies with contacts, built the same way twice.
uint64_t runPile(std::vector<Vec3>& positions) {
    Scene s;
    s.ground();
    for (int i = 0; i < 60; ++i) {
        // Integer division i / 4 picks the layer: piece 7 lands at x = 3 * 0.6 - 1 = 0.8, y = 1.7,
        // z = 0.3. Sixty pieces make 15 layers, the top one at 10.8.
        Vec3 p{float(i % 4) * 0.6f - 1, 1.0f + float(i / 4) * 0.7f, float(i % 3) * 0.3f};
        GameObject* o = s.object("Piece", p);
        if (i % 2)
            s.boxShape(o, {0.5f, 0.5f, 0.5f});
        else
            s.sphereShape(o, 0.25f);
        // Masses cycle from 1 to 5, so that contacts between unequal bodies are part of the run.
        s.body(o, 1.0f + float(i % 5));
        o->addComponent<Recorder>();
    }
    s.steps(300);
    // The caller pairs the positions of two runs by index, so the search order must repeat as
    // well.
    for (Rigidbody* rb : s.world.findObjectsOfType<Rigidbody>()) positions.push_back(rb->transform().position());
    return s.physics.stateHash();
}

TEST(PhysicsBodies, TwoRunsWithTheSameInputsEndBitIdentical) {
    std::vector<Vec3> a, b;
    const uint64_t ha = runPile(a);
    const uint64_t hb = runPile(b);
    EXPECT_EQ(ha, hb);
    // Unequal sizes must stop the test here, since the loop indexes both lists by the first one's
    // size.
    ASSERT_EQ(a.size(), b.size());
    // Comparing bytes is stricter than comparing floats: 0 and -0 count as different. The index
    // names the body that diverged, which the hash alone cannot do.
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(std::memcmp(&a[i], &b[i], sizeof(Vec3)), 0) << i;
}

}  // namespace
}  // namespace pb::test
