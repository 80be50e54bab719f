/*
 * Tests the drawing side without a graphics device: the triangles of the built-in shapes, the
 * gathering of a world into a RenderScene, and the components that feed it. The gathering tests
 * place objects in front of a tagged camera, call gatherRenderScene and read the resulting
 * batches, which point into one shared instance list. The sky, shadow and particle tests drive a
 * component directly and check its values against small hand-worked cases. The last test loads the
 * same components from JSON, so their names, defaults and error paths are covered too.
 */
#include "platform/render.h"

#include <cmath>
#include <map>
#include <numbers>

#include <gtest/gtest.h>

#include "platform/camera.h"
#include "platform/data.h"
#include "platform/registry.h"
#include "platform/render_mesh.h"
#include "platform/render_scene.h"
#include "platform/world.h"

namespace pb {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// --- primitive meshes ---

struct ShapeCase {
    Shape shape;
    // False skips the volume and edge checks, which make sense only for a surface that encloses
    // space; such a shape is checked for facing up instead.
    bool closed;
    Vec3 boundsMin, boundsMax;
    float volume;  // of the smooth solid; the low-poly one is a little smaller
};

TEST(PrimitiveMesh, SizesWindingAndClosure) {
    // Volumes follow from radius 0.5: the cylinder is pi * 0.25 times its height of 2, the cone a
    // third of pi * 0.25 at height 1, and the capsule a cylinder of height 1 plus two half
    // spheres, together pi / 6.
    const ShapeCase cases[] = {
        {Shape::Box, true, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, 1.0f},
        {Shape::Sphere, true, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, kPi / 6.0f},
        {Shape::Cylinder, true, {-0.5f, -1.0f, -0.5f}, {0.5f, 1.0f, 0.5f}, kPi * 0.25f * 2.0f},
        {Shape::Cone, true, {-0.5f, 0.0f, -0.5f}, {0.5f, 1.0f, 0.5f}, kPi * 0.25f / 3.0f},
        {Shape::Capsule, true, {-0.5f, -1.0f, -0.5f}, {0.5f, 1.0f, 0.5f}, kPi * 0.25f + kPi / 6.0f},
        {Shape::Plane, false, {-5.0f, 0.0f, -5.0f}, {5.0f, 0.0f, 5.0f}, 0.0f},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(shapeName(c.shape));
        MeshData m = buildPrimitive(c.shape);
        // Positions are a plain triangle list, three per triangle with no index buffer, so a
        // remainder would mean a cut-off triangle.
        ASSERT_EQ(m.positions.size() % 3, 0u);
        ASSERT_GT(m.triangleCount(), 0u);

        // The bounds start inside out, so the first vertex replaces both ends.
        Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
        double volume = 0;
        // Directed edges: a closed, consistently wound surface uses each edge once in each
        // direction.
        std::map<std::tuple<float, float, float, float, float, float>, int> edges;
        for (size_t i = 0; i < m.positions.size(); i += 3) {
            Vec3 a = m.positions[i], b = m.positions[i + 1], cc = m.positions[i + 2];
            // The length of this cross product is twice the triangle's area, so a value near zero
            // means corners that coincide or lie on one line.
            EXPECT_GT(cross(b - a, cc - a).length(), 1e-6f) << "degenerate triangle " << i / 3;
            // Adds the signed volume of the tetrahedron between the origin and this triangle. For
            // the unit box, twelve triangles of 1/12 make 1; a triangle wound the other way would
            // subtract its share.
            volume += dot(a, cross(b, cc)) / 6.0;
            for (Vec3 p : {a, b, cc})
                for (int k = 0; k < 3; ++k) {
                    lo[k] = std::min(lo[k], p[k]);
                    hi[k] = std::max(hi[k], p[k]);
                }
            Vec3 v[3] = {a, b, cc};
            for (int k = 0; k < 3; ++k) {
                Vec3 p = v[k], q = v[(k + 1) % 3];
                // Triangles may compute a shared corner with slightly different rounding. Snapping
                // to a grid of 0.0001 lets both produce the same map key.
                auto round = [](float f) { return std::round(f * 1e4f) / 1e4f; };
                edges[{round(p.x), round(p.y), round(p.z), round(q.x), round(q.y), round(q.z)}]++;
            }
        }
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(lo[k], c.boundsMin[k], 1e-4f);
            EXPECT_NEAR(hi[k], c.boundsMax[k], 1e-4f);
        }
        if (c.closed) {
            // Positive signed volume means every face looks outward.
            EXPECT_GT(volume, c.volume * 0.9);
            // Flat facets cut inside the curved solid, so the result may fall up to 10 percent
            // short but exceed it only by rounding. For the sphere that allows about 0.471 to
            // 0.524.
            EXPECT_LE(volume, c.volume * 1.0001);
            for (const auto& [e, n] : edges) {
                auto [x0, y0, z0, x1, y1, z1] = e;
                // Looks up the same edge with its ends swapped, which the neighbouring triangle
                // must supply. A hole leaves no entry, and a flipped neighbour counts twice in one
                // direction.
                auto back = edges.find({x1, y1, z1, x0, y0, z0});
                EXPECT_EQ(n, 1) << "edge used twice in one direction";
                EXPECT_TRUE(back != edges.end() && back->second == 1) << "open edge";
            }
        } else {
            for (size_t i = 0; i < m.positions.size(); i += 3) {
                Vec3 n = cross(m.positions[i + 1] - m.positions[i], m.positions[i + 2] - m.positions[i]);
                EXPECT_GT(n.y, 0.0f) << "plane triangle faces down";
            }
        }
    }
}

TEST(PrimitiveMesh, ShapeNamesRoundTripAndRejectOthers) {
    // Walks the enum by number, so it relies on the shapes being numbered from 0 to kShapeCount -
    // 1 without gaps.
    for (int i = 0; i < kShapeCount; ++i) {
        Shape s = static_cast<Shape>(i);
        EXPECT_EQ(shapeFromName(shapeName(s)), s);
    }
    // Names are case-sensitive, and a near miss or an empty name is refused rather than mapped to
    // a default shape.
    EXPECT_FALSE(shapeFromName("Box"));
    EXPECT_FALSE(shapeFromName("cube"));
    EXPECT_FALSE(shapeFromName(""));
}

// --- gathering a frame ---

struct RenderWorld : ::testing::Test {
    World world;
    Camera* camera = nullptr;
    void SetUp() override {
        GameObject* cam = world.createObject("Main Camera");
        cam->setTag("MainCamera");
        camera = cam->addComponent<Camera>();
    }
    MeshRenderer* mesh(const char* name, Shape shape, Vec3 position, bool transparent = false,
                       Color color = {1, 0, 0, 1}) {
        GameObject* o = world.createObject(name);
        o->transform().setPosition(position);
        auto* r = o->addComponent<MeshRenderer>();
        r->shape = shape;
        // Whether an object is blended is decided by this flag and set separately from the
        // colour's alpha, so callers pass both.
        r->transparent = transparent;
        r->color = color;
        return r;
    }
};

TEST_F(RenderWorld, OpaqueGroupedByShapeTransparentFarthestFirst) {
    mesh("s1", Shape::Sphere, {0, 0, 5});
    mesh("b1", Shape::Box, {0, 0, 6});
    mesh("s2", Shape::Sphere, {1, 0, 5});
    mesh("near", Shape::Box, {0, 0, 2}, true, {0, 0, 1, 0.5f});
    mesh("far", Shape::Box, {0, 0, 20}, true, {0, 1, 0, 0.5f});
    mesh("mid", Shape::Sphere, {0, 0, 9}, true, {1, 1, 0, 0.5f});
    mesh("invisible", Shape::Box, {0, 0, 3}, true, {1, 1, 1, 0.0f});
    mesh("hidden", Shape::Box, {0, 0, 3})->gameObject().setActive(false);
    mesh("off", Shape::Box, {0, 0, 3})->setEnabled(false);

    RenderScene scene;
    gatherRenderScene(world, scene);
    ASSERT_TRUE(scene.hasCamera);
    // Nine meshes were made, but three must not appear: one has alpha 0, one sits on an inactive
    // object and one is a disabled component.
    ASSERT_EQ(scene.instances.size(), 6u);
    ASSERT_EQ(scene.opaque.size(), 2u);
    // The box batch comes first and both spheres share one batch, although the meshes were created
    // in the order sphere, box, sphere.
    EXPECT_EQ(scene.opaque[0].shape, Shape::Box);
    EXPECT_EQ(scene.opaque[0].count, 1u);
    EXPECT_EQ(scene.opaque[1].shape, Shape::Sphere);
    EXPECT_EQ(scene.opaque[1].count, 2u);
    // far (box), mid (sphere), near (box): three runs of one.
    ASSERT_EQ(scene.transparent.size(), 3u);
    const Color want[] = {{0, 1, 0, 0.5f}, {1, 1, 0, 0.5f}, {0, 0, 1, 0.5f}};
    // A batch's first is an index into the shared instance list. The colours are all different, so
    // they show which object landed in which place.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(scene.instances[scene.transparent[i].first].color, want[i]) << i;
    EXPECT_EQ(scene.transparent[1].shape, Shape::Sphere);
    // The model matrix is the object's placement.
    EXPECT_FLOAT_EQ(scene.instances[scene.transparent[0].first].model.m[14], 20.0f);

    // Gathering again replaces the frame rather than adding to it.
    gatherRenderScene(world, scene);
    EXPECT_EQ(scene.instances.size(), 6u);
}

TEST_F(RenderWorld, TransparentOrderFollowsTheCamera) {
    mesh("a", Shape::Box, {0, 0, 2}, true, {1, 0, 0, 0.5f});
    mesh("b", Shape::Box, {0, 0, 8}, true, {0, 1, 0, 0.5f});
    RenderScene scene;
    gatherRenderScene(world, scene);
    EXPECT_EQ(scene.instances[scene.transparent[0].first].color.g, 1.0f);  // b is farther
    // Seen from the other side, a is farther.
    camera->transform().setPosition({0, 0, 10});
    // From z 10, looking back, a is 8 away and b is 2, the reverse of the first view. An order
    // based on world z or on creation would still put b first.
    camera->transform().setEulerAngles({0, 180, 0});
    gatherRenderScene(world, scene);
    EXPECT_EQ(scene.instances[scene.transparent[0].first].color.r, 1.0f);
}

TEST_F(RenderWorld, LightSkyAndFogComeFromTheScene) {
    RenderScene scene;
    gatherRenderScene(world, scene);
    EXPECT_FALSE(scene.hasSky);
    EXPECT_FALSE(scene.fog);
    EXPECT_EQ(scene.background, camera->background);
    EXPECT_LT(scene.lightDirection.y, 0.0f);  // a default light shines downward

    GameObject* sun = world.createObject("Sun");
    sun->transform().setEulerAngles({90, 0, 0});  // forward turned straight down
    auto* light = sun->addComponent<Light>();
    light->color = {1, 0.5f, 0.25f, 1};
    light->intensity = 2;
    light->ambient = {0.1f, 0.2f, 0.3f, 1};
    auto* env = world.createObject("Env")->addComponent<Environment>();
    env->skyTop = {0, 0, 1, 1};
    env->skyBottom = {1, 1, 1, 1};
    env->setSky(env->skyTop, env->skyBottom);
    env->fogStart = 10;
    env->fogEnd = 50;

    gatherRenderScene(world, scene);
    EXPECT_NEAR(scene.lightDirection.y, -1.0f, 1e-5f);
    // Intensity scales red, green and blue but not alpha: 0.25 becomes 0.5 while alpha stays 1.
    EXPECT_EQ(scene.lightColor, (Color{2, 1, 0.5f, 1}));
    EXPECT_EQ(scene.ambient, light->ambient);
    EXPECT_TRUE(scene.hasSky);
    EXPECT_EQ(scene.skyTop, (Color{0, 0, 1, 1}));
    EXPECT_TRUE(scene.fog);
    EXPECT_EQ(scene.fogStart, 10.0f);
    EXPECT_EQ(scene.fogEnd, 50.0f);

    // A fog range that ends before it starts would divide by zero in the shader: no fog.
    env->fogEnd = 5;
    gatherRenderScene(world, scene);
    EXPECT_FALSE(scene.fog);
}

TEST_F(RenderWorld, NoCameraMeansNothingToProject) {
    // Gathering without an active camera must report that through hasCamera rather than fail, even
    // with a mesh present.
    camera->gameObject().setActive(false);
    mesh("b", Shape::Box, {0, 0, 3});
    RenderScene scene;
    gatherRenderScene(world, scene);
    EXPECT_FALSE(scene.hasCamera);
}

// --- sky swap ---

TEST(EnvironmentSky, SwapBlendsInRealTimeEvenWhenGameTimeStops) {
    World world;
    auto* env = world.createObject("Env")->addComponent<Environment>();
    env->skyTop = {0, 0, 0, 1};
    env->alternateTop = {1, 1, 1, 1};
    env->blendSeconds = 0.5f;
    env->setSky({0, 0, 0, 1}, {0, 0, 0, 1});
    world.frame(1.0 / 60);
    EXPECT_EQ(env->currentTop(), (Color{0, 0, 0, 1}));

    world.setTimeScale(0.0f);  // a paused game still finishes its sky change
    env->useAlternateSky(true);
    world.runFor(0.25);
    // Half of the 0.5 second blend has passed, so black to white stands near 0.5; the tolerance
    // leaves room for whole frame steps.
    EXPECT_NEAR(env->currentTop().r, 0.5f, 0.05f);
    world.runFor(0.3);
    // After 0.55 seconds the blend is over and must rest on the target exactly, not run past it.
    EXPECT_EQ(env->currentTop(), (Color{1, 1, 1, 1}));

    // A blend time of zero must switch at once, without a frame in between and without dividing by
    // zero.
    env->blendSeconds = 0.0f;
    env->useAlternateSky(false);
    EXPECT_EQ(env->currentTop(), (Color{0, 0, 0, 1}));
    EXPECT_FALSE(env->usingAlternateSky());
}

// --- blob shadows ---

TEST(BlobShadowFootprint, FadesAndShrinksWithHeight) {
    World world;
    GameObject* o = world.createObject("o");
    auto* s = o->addComponent<BlobShadow>();
    s->radius = 1.0f;
    s->opacity = 0.5f;
    s->groundHeight = 1.0f;
    s->fadeHeight = 4.0f;
    struct Case {
        float y, radius, alpha;
    } cases[] = {
        {1.0f, 1.0f, 0.5f},    // on the ground
        {3.0f, 0.75f, 0.25f},  // half way up
        {5.0f, 0.5f, 0.0f},    // at the fade height
        {9.0f, 0.5f, 0.0f},    // above it
        {0.5f, 0.0f, 0.0f},    // sunk below the ground
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        o->transform().setPosition({2, c.y, -3});
        BlobShadow::Footprint f = s->footprint();
        EXPECT_NEAR(f.alpha, c.alpha, 1e-5f);
        // The radius is compared only while the shadow shows, so the radius column of the faded
        // and sunken rows is not checked.
        if (c.alpha > 0) {
            EXPECT_NEAR(f.radius, c.radius, 1e-5f);
        }
        EXPECT_EQ(f.visible(), c.alpha > 0);
        // The centre follows the object in x and z but stays at the ground height of 1, whatever
        // the object's y.
        EXPECT_EQ(f.center, (Vec3{2, 1, -3}));
    }
}

TEST_F(RenderWorld, ShadowsAndParticlesAreGathered) {
    GameObject* o = world.createObject("ball");
    o->transform().setPosition({0, 0.5f, 4});
    o->addComponent<BlobShadow>();
    GameObject* high = world.createObject("high");
    high->transform().setPosition({0, 50, 4});
    high->addComponent<BlobShadow>();
    auto* burst = world.createObject("sparks")->addComponent<ParticleBurst>();
    burst->count = 5;
    // Added to an active object, the burst may already have played with its default count. Playing
    // again must replace those particles, since exactly 5 are expected below.
    burst->play();

    RenderScene scene;
    gatherRenderScene(world, scene);
    ASSERT_EQ(scene.shadows.size(), 1u);  // the high one has faded out
    EXPECT_NEAR(scene.shadows[0].center.z, 4.0f, 1e-6f);
    ASSERT_EQ(scene.opaque.size(), 1u);
    EXPECT_EQ(scene.opaque[0].shape, Shape::Box);
    // No mesh was created here, so this box batch consists purely of particles, drawn as ordinary
    // instances.
    EXPECT_EQ(scene.opaque[0].count, 5u);
    EXPECT_EQ(scene.instances[0].color, burst->color);
}

// --- particle bursts ---

std::vector<ParticleBurst::Particle> burstOf(uint64_t seed, int count) {
    WorldConfig config;
    config.seed = seed;
    World world(config);
    GameObject* o = world.createObject("fx");
    // Kept inactive while the count is set, as enabling starts the burst with whatever the fields
    // hold then.
    o->setActive(false);
    auto* b = o->addComponent<ParticleBurst>();
    b->count = count;
    o->setActive(true);  // plays on enable
    // At launch the particles share one position, so a step is needed before positions can tell
    // two seeds apart.
    world.frame(0.1);
    return b->particles();
}

TEST(ParticleBurstSim, PlaysOnEnableDeterministicallyWithinItsCone) {
    World world;
    GameObject* o = world.createObject("fx");
    o->transform().setPosition({1, 2, 3});
    o->setActive(false);
    auto* b = o->addComponent<ParticleBurst>();
    b->count = 200;
    b->speed = 4.0f;
    b->spreadDegrees = 30.0f;
    b->gravity = 0.0f;
    EXPECT_FALSE(b->playing());
    o->setActive(true);
    ASSERT_EQ(b->particles().size(), 200u);
    for (const auto& p : b->particles()) {
        EXPECT_EQ(p.position, (Vec3{1, 2, 3}));
        float s = p.velocity.length();
        // Launch speeds are spread between half and the whole of speed, here 2 to 4. No frame has
        // run and gravity is 0, so these are the launch velocities themselves.
        EXPECT_GE(s, 2.0f - 1e-4f);
        EXPECT_LE(s, 4.0f + 1e-4f);
        EXPECT_LE(angleBetween(p.velocity, Vec3::up()), 30.0f + 1e-2f);
    }
    // The same seed must give the same burst, while a different seed must give another.
    EXPECT_EQ(burstOf(7, 10).front().position, burstOf(7, 10).front().position);
    EXPECT_NE(burstOf(7, 10).front().position, burstOf(8, 10).front().position);
}

TEST(ParticleBurstSim, MovesInGameTimeAndEnds) {
    World world;
    auto* b = world.createObject("fx")->addComponent<ParticleBurst>();
    b->lifetime = 1.0f;
    b->gravity = 10.0f;
    b->spreadDegrees = 0.0f;  // straight up
    b->speed = 0.0f;
    b->play();
    world.setTimeScale(0.5f);
    world.runFor(1.0);  // half a second of game time
    ASSERT_TRUE(b->playing());
    const auto& p = b->particles().front();
    EXPECT_NEAR(p.age, 0.5f, 0.02f);
    // Falling from rest for 0.5 seconds at gravity 10 gives -0.5 * 10 * 0.25 = -1.25. The
    // tolerance allows for stepping frame by frame.
    EXPECT_NEAR(p.position.y, -0.5f * 10.0f * 0.25f, 0.1f);
    // Size shrinks evenly over the lifetime, so at age 0.5 of 1 half of it is left.
    EXPECT_NEAR(b->sizeAt(p.age), b->size * 0.5f, 0.01f);
    // Another 0.55 seconds of game time brings the age to 1.05, beyond the lifetime of 1.
    world.runFor(1.1);
    EXPECT_FALSE(b->playing());
}

TEST(ParticleBurstSim, OversizedBurstIsCutAndGameRandomUntouched) {
    World plain, withFx;
    auto* b = withFx.createObject("fx")->addComponent<ParticleBurst>();
    b->count = 1000000;
    b->play();
    EXPECT_EQ(b->particles().size(), size_t(ParticleBurst::kMaxCount));
    // Both worlds start from the same default seed, so their next numbers match only if the burst
    // drew none from the game's generator. Effects must not change how a game plays out.
    EXPECT_EQ(plain.random().nextU32(), withFx.random().nextU32());
    b->count = 0;
    b->play();
    // The earlier burst was still running, so playing with a count of 0 has to clear it.
    EXPECT_FALSE(b->playing());
}

// --- design data ---

TEST(RenderData, ComponentsLoadByName) {
    // The world's configuration keeps a pointer to this registry, so it is declared first and
    // outlives the world.
    TypeRegistry registry;
    registerPlatformTypes(registry);
    registerRenderTypes(registry);
    WorldConfig config;
    config.registry = &registry;
    World world(config);
    DataLoader loader(world, "");
    std::vector<DataError> errors;
    const char* text = R"({"objects": [
      {"name": "Crate", "components": [
        {"type": "MeshRenderer", "shape": "cylinder", "color": "#ff000080", "transparent": true},
        {"type": "BlobShadow", "radius": 2},
        {"type": "ParticleBurst", "count": 3, "playOnEnable": false}]},
      {"name": "World", "components": [
        {"type": "Light", "intensity": 0.5},
        {"type": "Environment", "skyTop": [0, 0, 0], "fogEnd": 40}]}]})";
    ASSERT_TRUE(loader.loadSceneText(text, "test.json", errors)) << (errors.empty() ? "" : errors[0].text());
    auto* r = world.find("Crate")->getComponent<MeshRenderer>();
    EXPECT_EQ(r->shape, Shape::Cylinder);
    EXPECT_TRUE(r->transparent);
    // The last two hex digits are alpha: 80 is 128, and 128 / 255 is about 0.502.
    EXPECT_NEAR(r->color.a, 128 / 255.0f, 1e-6f);
    EXPECT_EQ(world.find("Crate")->getComponent<BlobShadow>()->radius, 2.0f);
    EXPECT_FALSE(world.find("Crate")->getComponent<ParticleBurst>()->playing());
    // A colour given as three numbers gets alpha 1, and the loaded skyTop is the colour shown
    // without a call to setSky.
    EXPECT_EQ(world.find("World")->getComponent<Environment>()->currentTop(), (Color{0, 0, 0, 1}));
    EXPECT_TRUE(world.find("Crate")->callOperation("setAlpha", Arg(0.25f)));
    EXPECT_EQ(r->color.a, 0.25f);

    // A shape name that is not one of ours fails the load at its own path.
    errors.clear();
    // The bad component must stop the whole load: besides the error, no half-built object may stay
    // in the world.
    EXPECT_FALSE(loader.loadSceneText(R"({"objects": [{"name": "Odd", "components": [
        {"type": "MeshRenderer", "shape": "cube"}]}]})",
                                      "odd.json", errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].path, "/objects/0/components/0/shape");
    EXPECT_NE(errors[0].message.find("cube"), std::string::npos) << errors[0].message;
    EXPECT_EQ(world.find("Odd"), nullptr);
}

}  // namespace
}  // namespace pb
