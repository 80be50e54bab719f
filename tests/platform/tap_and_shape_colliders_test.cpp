// Colliders that take the visible shape of their object, and taps that find the collider
// under them through the main camera.
#include <gtest/gtest.h>

#include "physics_scene.h"
#include "platform/camera.h"
#include "platform/data.h"
#include "platform/input.h"
#include "platform/registry.h"
#include "platform/render.h"
#include "platform/render_mesh.h"
#include "platform/tap.h"
#include "platform/ui.h"

namespace pb::test {
namespace {

// A new scene is built for each case, so a ray can't meet the shape of an earlier one. The
// collider gets its shape through setMesh, with the same value the renderer draws.
TEST(ShapeColliders, MeshColliderTakesTheDrawnShapeOfEachPrimitive) {
    // Rays straight down onto each primitive meet it where the drawn shape's top is: the
    // shape, not its bounding box (the cone's tip, not its base's height, at its middle).
    struct Case {
        Shape shape;
        float xOffset;
        float topY;
    };
    // The two cone rows tell a cone from its box: the surface is at 1.0 on the axis but has
    // dropped to 0.5 a quarter unit out, where a bounding box would still give 1.0. The offsets of
    // 0.3 keep the box and cylinder rays off the middle of their flat tops.
    const Case cases[] = {
        {Shape::Box, 0.3f, 0.5f},     {Shape::Sphere, 0.0f, 0.5f}, {Shape::Cylinder, 0.3f, 1.0f},
        {Shape::Capsule, 0.0f, 1.0f}, {Shape::Cone, 0.0f, 1.0f},   {Shape::Cone, 0.25f, 0.5f},
        {Shape::Plane, 3.0f, 0.0f},
    };
    for (const Case& c : cases) {
        Scene s;
        GameObject* o = s.object("Shape", {0, 0, 0});
        o->addComponent<MeshRenderer>()->shape = c.shape;
        auto* mesh = o->addComponent<MeshCollider>();
        mesh->setMesh(c.shape);
        RaycastHit hit;
        ASSERT_TRUE(s.physics.raycast({c.xOffset, 5, 0}, {0, -1, 0}, hit)) << shapeName(c.shape);
        EXPECT_NEAR(hit.point.y, c.topY, 0.03f) << shapeName(c.shape);
        EXPECT_EQ(hit.collider, mesh);
    }
}

TEST(ShapeColliders, WeldedMeshSharesCornersAndKeepsEveryTriangle) {
    std::vector<Vec3> vertices;
    std::vector<int> triangles;
    weldPrimitive(Shape::Box, vertices, triangles);
    EXPECT_EQ(vertices.size(), 8u);
    const MeshData drawn = buildPrimitive(Shape::Box);
    // The drawn mesh lists a position for each triangle corner, so the index list must be equally
    // long. This has to be an ASSERT, because the loop below uses the same index for both lists.
    ASSERT_EQ(triangles.size(), drawn.positions.size());
    // Looking each index up must give back the drawn corner at the same place, which proves that
    // welding kept the order of triangles and corners as well as the set of points.
    for (size_t i = 0; i < triangles.size(); ++i) EXPECT_EQ(vertices[size_t(triangles[i])], drawn.positions[i]);
}

TEST(ShapeColliders, DataNamesTheMeshInsteadOfListingIt) {
    World world;
    DataLoader loader(world, "");
    std::vector<DataError> errors;
    ASSERT_TRUE(loader.loadSceneText(R"({"objects": [{"name": "Rock", "scale": [2, 2, 2], "components": [
        {"type": "MeshCollider", "mesh": "sphere"}]}]})",
                                     "rock.json", errors))
        << (errors.empty() ? "" : errors[0].text());
    world.frame(0.02);
    RaycastHit hit;
    ASSERT_TRUE(world.system<PhysicsWorld>().raycast({0, 5, 0}, {0, -1, 0}, hit));
    // The unit sphere's top is at 0.5, and the object's scale of 2 lifts it to 1.0, so the named
    // mesh follows the object's scale.
    EXPECT_NEAR(hit.point.y, 1.0f, 0.03f);
    // An unknown mesh name fails the whole load, so a misspelt shape can't pass unnoticed.
    EXPECT_FALSE(loader.loadSceneText(R"({"objects": [{"name": "Rock", "components": [
        {"type": "MeshCollider", "mesh": "cube"}]}]})",
                                      "odd.json", errors));
}

// A camera looks along +z at a thin pane six units away. The collider sits on the child Glass and
// not on Pane itself, so the tests can tell the collider that was hit from the object it belongs
// to.
struct TapScene : Scene {
    TapScene() {
        GameObject* camObject = object("Camera", {0, 1, -6});
        camObject->setTag("MainCamera");
        camera = camObject->addComponent<Camera>();
        pane = object("Pane", {0, 1, 0});
        paneCollider = boxShape(object("Glass", {0, 0, 0}, pane), {2, 2, 0.1f});
        world.frame(0.02);
    }
    // Projects the pane's position through the camera, so the tests don't depend on a screen size.
    // It reads the camera, which must still exist.
    Vec2 centre() {
        Vec3 p = camera->worldToScreenPoint({0, 1, 0});
        return {p.x, p.y};
    }
    Camera* camera;
    GameObject* pane;
    BoxCollider* paneCollider;
};

TEST(Taps, TapFindsTheColliderUnderItOnlyInTheFrameItWentDown) {
    TapScene s;
    Input& input = s.world.system<Input>();
    struct Case {
        const char* what;
        std::function<void()> act;
        bool hits;
    };
    const Case cases[] = {
        {"no tap", [] {}, false},
        {"mouse press on the pane", [&] { input.pushMouseDown(s.centre()); }, true},
        {"the button still held", [] {}, false},
        {"release", [&] { input.pushMouseUp(s.centre()); }, false},
        {"finger down on the pane", [&] { input.pushTouch(3, TouchPhase::Began, s.centre()); }, true},
        {"finger up", [&] { input.pushTouch(3, TouchPhase::Ended, s.centre()); }, false},
        {"press beside it",
         [&] {
             // This is a real press that misses, unlike the first case, which has no press at all.
             input.pushMouseDown({5, 5});
         },
         false},
    };
    // With mouse simulation off, the finger cases have to be recognised from the touch itself and
    // not from a mouse press made out of it.
    input.setSimulateMouseWithTouches(false);
    for (const Case& c : cases) {
        c.act();
        s.world.frame(0.02);
        EXPECT_EQ(tappedCollider(s.world), c.hits ? s.paneCollider : nullptr) << c.what;
        // The pane has no collider of its own, so this holds through its child.
        EXPECT_EQ(tappedOn(s.world, *s.pane), c.hits) << c.what;
        input.pushMouseUp({5, 5});
        s.world.frame(0.02);
    }
}

TEST(Taps, MasksAndAMissingCameraKeepTheTapFromTheWorld) {
    TapScene s;
    Input& input = s.world.system<Input>();
    input.pushMouseDown(s.centre());
    s.world.frame(0.02);
    EXPECT_EQ(tappedCollider(s.world, ~layerBit(0)), nullptr);
    EXPECT_EQ(tappedCollider(s.world), s.paneCollider);  // another mask asks again
    // Without a camera nothing is under a tap.
    input.pushMouseUp(s.centre());
    s.world.frame(0.02);
    s.world.destroy(&s.camera->gameObject());
    // The camera's object is marked destroyed but lives until the frame ends, so centre() may
    // still use it here, before the frame, and not after it.
    input.pushMouseDown(s.centre());
    s.world.frame(0.02);
    EXPECT_EQ(tappedCollider(s.world), nullptr);
}

}  // namespace
}  // namespace pb::test
