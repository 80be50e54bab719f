// The shipped prop prefabs work as built: loaded from assets/, set off, popped, broken.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/session.h"
#include "platform/camera.h"
#include "platform/data.h"
#include "platform/render.h"
#include "props/crates.h"
#include "props/triggered_props.h"
#include "props_scene.h"

namespace pb::test {
namespace {

struct PrefabScene {
    PrefabScene() {
        WorldConfig config;
        config.registry = &app::gameRegistry();
        world = std::make_unique<World>(config);
        world->createObject("SlowMotionController")->addComponent<SlowMotionController>();
        world->createObject("SlowMoManager")->addComponent<SlowMoManager>();
        GameObject* ground = world->createObject("Ground");
        ground->transform().setPosition({0, -0.5f, 0});
        ground->addComponent<BoxCollider>()->setSize({100, 1, 100});
    }
    GameObject* spawn(const char* prefab, Vec3 at) {
        DataLoader loader(*world, std::string(PB_SOURCE_DIR) + "/assets");
        std::vector<DataError> errors;
        GameObject* o = loader.instantiatePrefab(prefab, nullptr, errors);
        for (const DataError& e : errors) ADD_FAILURE() << e.text();
        if (o) o->transform().setPosition(at);
        return o;
    }
    void run(double seconds) { world->runFor(seconds, 1.0 / 60.0); }
    Rigidbody* stone(Vec3 pos, Vec3 velocity) {
        GameObject* o = world->createObject("Stone");
        o->transform().setPosition(pos);
        o->setLayer(kStoneLayer);
        o->addComponent<SphereCollider>()->setRadius(0.15f);
        auto* rb = o->addComponent<Rigidbody>();
        rb->setMass(0.2f);
        rb->setUseGravity(false);
        rb->setCollisionDetection(CollisionDetection::Continuous);
        rb->setVelocity(velocity);
        return rb;
    }
    std::unique_ptr<World> world;
};

TEST(PropPrefabs, BarrelStruckByAStoneBlowsUpItsStackWithFlashAndParticles) {
    PrefabScene s;
    GameObject* cam = s.world->createObject("Camera");
    cam->setTag("MainCamera");
    cam->addComponent<Camera>();
    cam->transform().setPosition({0, 3, -6});
    GameObject* a = s.spawn("barrel", {0, 0.58f, 5});
    GameObject* b = s.spawn("barrel", {1.0f, 0.58f, 5});
    Ref<GameObject> ra(a), rb(b);
    s.run(0.5);
    s.stone({0, 0.6f, 2}, {0, 0, 25});
    float shaken = 0;
    for (int i = 0; i < 18; ++i) {
        s.run(1.0 / 60.0);
        shaken = std::max(shaken, distance(cam->transform().position(), Vec3{0, 3, -6}));
    }
    EXPECT_GT(shaken, 0.05f);  // the camera shook
    EXPECT_FALSE(ra.get());
    GameObject* fx = s.world->find("Explosion");
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->transform().parent(), nullptr);
    EXPECT_TRUE(fx->getComponent<ParticleBurst>()->playing());
    EXPECT_GT(fx->transform().find("Flash")->transform().localScale().x, 0.5f);
    s.run(1.5);
    EXPECT_FALSE(rb.get());  // thrown by the first, it went off too
}

TEST(PropPrefabs, BalloonBunchDropsItsWeight) {
    PrefabScene s;
    GameObject* bunch = s.spawn("balloon_bunch", {0, 5, 5});
    s.run(0.3);
    s.stone({0, 5.2f, 2}, {0, 0, 20});
    s.run(1.5);
    GameObject* weight = bunch->transform().find("Weight");
    ASSERT_NE(weight, nullptr);
    EXPECT_LT(weight->transform().position().y, 0.6f);  // on the ground
    EXPECT_FALSE(bunch->transform().find("Balloons")->activeSelf());
}

TEST(PropPrefabs, GlassPaneShattersAndItsFrameStays) {
    PrefabScene s;
    GameObject* pane = s.spawn("glass_pane", {0, 1.3f, 5});
    s.run(0.2);
    auto* g = pane->getComponent<BreakGlass>();
    g->BreakIt();
    GameObject* set = g->brokenGlassInstance();
    ASSERT_NE(set, nullptr);
    EXPECT_GE(set->transform().childCount(), 9u);
    s.run(1.0);
    EXPECT_NE(s.world->find("Frame"), nullptr);
    for (GameObject* shard : set->transform().children()) EXPECT_LT(shard->transform().position().y, 1.3f);
}

TEST(PropPrefabs, CrateFallsApartIntoPlanks) {
    PrefabScene s;
    GameObject* crate = s.spawn("crate_breakable", {0, 0.5f, 5});
    s.run(0.2);
    crate->getComponent<CrashCrate>()->ExplodeTheCrate();
    s.run(0.5);
    GameObject* planks = s.world->find("Fractured");
    ASSERT_NE(planks, nullptr);
    EXPECT_TRUE(planks->activeSelf());
    EXPECT_EQ(planks->transform().childCount(), 6u);
    EXPECT_EQ(s.world->find("BreakableCrate"), nullptr);
}

TEST(PropPrefabs, WaterIsTaggedAndScrolls) {
    PrefabScene s;
    GameObject* water = s.spawn("water", {0, 0, 5});
    EXPECT_TRUE(water->compareTag("Water"));
    s.run(1.0);
    auto* surface = water->transform().find("Surface")->getComponent<MeshRenderer>();
    EXPECT_NEAR(surface->patternOffset.x, 0.25f, 0.02f);
}

}  // namespace
}  // namespace pb::test
