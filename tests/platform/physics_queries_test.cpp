// Ray casts (along a direction, through a camera's screen point) and sphere overlaps:
// what they hit, the child collider, and the layer and trigger filters.
#include <algorithm>

#include <gtest/gtest.h>

#include "physics_scene.h"
#include "platform/camera.h"

namespace pb::test {
namespace {

TEST(PhysicsQueries, RayReportsTheClosestHitWithPointNormalAndDistance) {
    Scene s;
    GameObject* nearBox = s.object("Near", {0, 0, 5});
    s.boxShape(nearBox, {2, 2, 2});
    s.boxShape(s.object("Far", {0, 0, 10}), {2, 2, 2});
    RaycastHit hit;
    ASSERT_TRUE(s.physics.raycast({0, 0.3f, 0}, {0, 0, 2}, hit));  // direction need not be unit
    EXPECT_EQ(hit.gameObject(), nearBox);
    EXPECT_NEAR(hit.distance, 4.0f, 0.02f);
    EXPECT_NEAR(hit.point.z, 4.0f, 0.02f);
    EXPECT_NEAR(hit.point.y, 0.3f, 1e-3f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 0.05f);
    EXPECT_EQ(hit.rigidbody(), nullptr);
    // Length limits the ray; a ray starting inside a shape does not see it.
    EXPECT_FALSE(s.physics.raycast({0, 0, 0}, {0, 0, 1}, hit, 3.5f));
    EXPECT_FALSE(s.physics.raycast({0, 0, 5}, {0, 1, 0}, hit));
    EXPECT_FALSE(s.physics.raycast({0, 0, 0}, {0, 0, 0}, hit));
}

TEST(PhysicsQueries, RayNamesTheChildColliderOfABody) {
    Scene s;
    GameObject* bird = s.object("Bird", {0, 0, 10});
    s.body(bird)->setIsKinematic(true);
    auto* torso = s.sphereShape(s.object("Torso", {0, 0, 0}, bird), 0.5f);
    auto* head = s.sphereShape(s.object("Head", {0, 1, 0}, bird), 0.3f);
    RaycastHit hit;
    ASSERT_TRUE(s.physics.raycast({0, 1, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.collider, head);
    EXPECT_EQ(&hit.rigidbody()->gameObject(), bird);
    ASSERT_TRUE(s.physics.raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.collider, torso);
}

TEST(PhysicsQueries, MasksAndTriggersFilterRays) {
    Scene s;
    GameObject* trigger = s.object("Trigger", {0, 0, 3});
    s.boxShape(trigger, {2, 2, 0.2f})->setIsTrigger(true);
    GameObject* hidden = s.object("Hidden", {0, 0, 5});
    s.boxShape(hidden, {2, 2, 0.2f});
    hidden->setLayer(kIgnoreRaycastLayer);
    GameObject* water = s.object("Water", {0, 0, 7});
    s.boxShape(water, {2, 2, 0.2f});
    water->setLayer(4);
    GameObject* wall = s.object("Wall", {0, 0, 9});
    s.boxShape(wall, {2, 2, 0.2f});

    struct Case {
        uint32_t mask;
        QueryTriggers triggers;
        const GameObject* expected;
    };
    const Case cases[] = {
        {kDefaultRaycastLayers, QueryTriggers::Collide, trigger},  // triggers count by default
        {kDefaultRaycastLayers, QueryTriggers::Ignore, water},     // the ignore-ray layer is skipped
        {kAllLayers, QueryTriggers::Ignore, hidden},
        {layerBit(4), QueryTriggers::Collide, water},
        {layerBit(0), QueryTriggers::Ignore, wall},
        {layerBit(7), QueryTriggers::Collide, nullptr},
    };
    for (const Case& c : cases) {
        RaycastHit hit;
        const bool any = s.physics.raycast({0, 0, 0}, {0, 0, 1}, hit, INFINITY, c.mask, c.triggers);
        EXPECT_EQ(any, c.expected != nullptr) << c.mask;
        if (any) {
            EXPECT_EQ(hit.gameObject(), c.expected) << c.mask;
        }
    }
}

TEST(PhysicsQueries, DownwardRayWithALengthAndALayerMask) {
    Scene s;
    GameObject* water = s.object("Water", {0, -0.5f, 0});
    s.boxShape(water, {10, 1, 10})->setIsTrigger(true);
    water->setLayer(4);
    RaycastHit hit;
    EXPECT_FALSE(s.physics.raycast({0, 2, 0}, {0, -1, 0}, hit, 1.5f, layerBit(4)));
    ASSERT_TRUE(s.physics.raycast({0, 2, 0}, {0, -1, 0}, hit, 2.5f, layerBit(4)));
    EXPECT_NEAR(hit.distance, 2.0f, 0.02f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 0.05f);
}

TEST(PhysicsQueries, ScreenPointRayHitsWhatTheCameraShowsThere) {
    Scene s;
    GameObject* camObject = s.object("Camera", {0, 2, -3});
    camObject->setTag("MainCamera");
    camObject->transform().setRotation(Quat::euler(10, 5, 0));
    auto* camera = camObject->addComponent<Camera>();
    camera->fieldOfView = 50;
    // Targets spread over the view, one behind another from the camera.
    const Vec3 places[] = {{-4, 0, 12}, {3, 1, 9}, {0, 0, 20}, {6, -1, 30}, {1.8f, 1.4f, 4.2f}};
    std::vector<GameObject*> targets;
    for (const Vec3& p : places) {
        GameObject* t = s.object("Target", p);
        s.sphereShape(t, 0.5f);
        targets.push_back(t);
    }
    for (GameObject* t : targets) {
        const Vec3 screen = camera->worldToScreenPoint(t->transform().position());
        ASSERT_GT(screen.z, 0.0f);
        RaycastHit hit;
        ASSERT_TRUE(s.physics.raycast(*camera, {screen.x, screen.y}, hit));
        // What is drawn at the target's centre is the target, or one in front of it.
        const float toTarget = distance(camObject->transform().position(), t->transform().position());
        if (hit.gameObject() != t) {
            EXPECT_LT(hit.distance, toTarget - 0.5f);
        } else {
            EXPECT_NEAR(hit.distance, toTarget - 0.5f, 0.02f);
        }
    }
    // The fifth target sits in front of the second one.
    const Vec3 screen = camera->worldToScreenPoint(targets[1]->transform().position());
    RaycastHit hit;
    ASSERT_TRUE(s.physics.raycast(*camera, {screen.x, screen.y}, hit));
    EXPECT_EQ(hit.gameObject(), targets[4]);
    // A point where nothing is drawn hits nothing.
    EXPECT_FALSE(s.physics.raycast(*camera, {1, 1}, hit));
}

TEST(PhysicsQueries, SphereOverlapFindsEveryColliderItMeets) {
    Scene s;
    // A box whose bounds touch the sphere but whose volume does not (a corner).
    GameObject* corner = s.object("Corner", {2.0f, 2.0f, 0});
    s.boxShape(corner, {1.6f, 1.6f, 1.6f});
    GameObject* inside = s.object("Inside", {0, 0, 0});
    s.sphereShape(inside, 0.1f);
    GameObject* big = s.object("Big", {0, -11, 0});
    s.boxShape(big, {50, 20, 50});
    GameObject* trigger = s.object("Zone", {-1.5f, 0, 0});
    s.boxShape(trigger, {1, 1, 1})->setIsTrigger(true);
    GameObject* bird = s.object("Bird", {0, 0, 1.8f});
    s.body(bird)->setIsKinematic(true);
    auto* near = s.sphereShape(s.object("NearPart", {0, 0, 0}, bird), 0.3f);
    s.sphereShape(s.object("FarPart", {0, 0, 3}, bird), 0.3f);
    bird->setLayer(3);
    s.world.find("NearPart")->setLayer(3);
    s.world.find("FarPart")->setLayer(3);

    auto names = [](const std::vector<Collider*>& cs) {
        std::vector<std::string> n;
        for (Collider* c : cs) n.push_back(c->gameObject().name());
        std::sort(n.begin(), n.end());
        return n;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(names(s.physics.overlapSphere({0, 0, 0}, 1.6f)), (Names{"Big", "Inside", "NearPart", "Zone"}));
    EXPECT_EQ(names(s.physics.overlapSphere({0, 0, 0}, 1.6f, kAllLayers, QueryTriggers::Ignore)),
              (Names{"Big", "Inside", "NearPart"}));
    const auto birdOnly = s.physics.overlapSphere({0, 0, 0}, 1.6f, layerBit(3));
    ASSERT_EQ(birdOnly.size(), 1u);
    EXPECT_EQ(birdOnly[0], near);
    EXPECT_TRUE(s.physics.overlapSphere({0, 0, 0}, 1.6f, 0).empty());
    // Each collider once, in a stable order.
    const auto a = s.physics.overlapSphere({0, 0, 0}, 1.6f);
    const auto b = s.physics.overlapSphere({0, 0, 0}, 1.6f);
    EXPECT_EQ(a, b);
}

TEST(PhysicsQueries, QueriesSeeBodiesAddedAndDestroyedSinceTheLastStep) {
    Scene s;
    GameObject* box = s.object("Box", {0, 0, 5});
    s.boxShape(box, {1, 1, 1});
    RaycastHit hit;
    EXPECT_TRUE(s.physics.raycast({0, 0, 0}, {0, 0, 1}, hit));
    s.world.destroy(box);
    EXPECT_FALSE(s.physics.raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_TRUE(s.physics.overlapSphere({0, 0, 5}, 1).empty());
}

TEST(PhysicsQueries, MovesSinceTheLastStepAreSeenAfterSyncTransforms) {
    Scene s;
    GameObject* mover = s.object("Mover", {0, 0, 5});
    s.boxShape(mover, {1, 1, 1});
    Rigidbody* rb = s.body(mover);
    rb->setIsKinematic(true);
    GameObject* wall = s.object("Wall", {0, 0, 8});
    s.boxShape(wall, {1, 1, 1});
    s.steps(2);
    mover->transform().setPosition({0, 0.2f, 5});
    wall->transform().setPosition({3, 0, 8});
    RaycastHit hit;
    EXPECT_FALSE(s.physics.raycast({0, 0.6f, 0}, {0, 0, 1}, hit));  // the last step's poses
    s.physics.syncTransforms();
    ASSERT_TRUE(s.physics.raycast({0, 0.6f, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.gameObject(), mover);
    ASSERT_TRUE(s.physics.raycast({3, 0, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.gameObject(), wall);
    // The kinematic body still moves at the speed of its whole move in the next step.
    s.steps(1);
    EXPECT_NEAR(rb->velocity().y, 0.2f / 0.02f, 1e-3f);
}

TEST(PhysicsQueries, MeshCollidersAreHitOnTheirTriangles) {
    Scene s;
    // A static concave mesh: a V-shaped trough along z.
    GameObject* trough = s.object("Trough", {0, 0, 0});
    auto* mesh = trough->addComponent<MeshCollider>();
    mesh->setMesh({{-2, 2, -5}, {0, 0, -5}, {2, 2, -5}, {-2, 2, 5}, {0, 0, 5}, {2, 2, 5}},
                  {0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4});
    RaycastHit hit;
    ASSERT_TRUE(s.physics.raycast({1, 5, 0}, {0, -1, 0}, hit));
    EXPECT_NEAR(hit.point.y, 1.0f, 1e-3f);
    EXPECT_EQ(hit.collider, mesh);
    // A ball settles in the bottom of the trough, which a convex hull would have filled.
    GameObject* ball = s.ball({0.5f, 3, 0}, 0.25f);
    s.steps(150);
    EXPECT_NEAR(ball->transform().position().x, 0.0f, 0.05f);
    EXPECT_NEAR(ball->transform().position().y, 0.25f * std::sqrt(2.0f), 0.05f);

    // A convex mesh on a dynamic body rests on the trough's walls like a box would.
    GameObject* rock = s.object("Rock", {0, 4, 2});
    auto* hull = rock->addComponent<MeshCollider>();
    hull->setConvex(true);
    hull->setMesh({{-1, -0.2f, -1}, {1, -0.2f, -1}, {-1, -0.2f, 1}, {1, -0.2f, 1}, {0, 0.5f, 0}}, {});
    s.body(rock);
    s.steps(150);
    EXPECT_NEAR(rock->transform().position().y, 1.2f, 0.1f);
}

}  // namespace
}  // namespace pb::test
