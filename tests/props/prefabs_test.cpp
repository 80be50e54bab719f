// The shipped prop prefabs work as built: loaded from assets/, set off, popped, broken.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "app/session.h"
#include "enemies/bird.h"
#include "enemies/hunter.h"
#include "game/markers.h"
#include "platform/camera.h"
#include "platform/data.h"
#include "platform/render.h"
#include "props/crates.h"
#include "props/small_effects.h"
#include "props/triggered_props.h"
#include "props_scene.h"

namespace pb::test {
namespace {

// Builds a bare world around prefabs loaded from the assets directory, sets them off and checks
// the objects, components and trace lines that result. The fixture's constructor adds the
// slow-motion objects and a floor whose top lies at y = 0, and attaches the trace last. Tests
// spawn a prefab, trigger it with a stone, a blast or a direct method call, and look again after
// running on. World time passes only inside run, in steps of a sixtieth of a second.
struct PrefabScene {
    PrefabScene() {
        WorldConfig config;
        config.registry = &app::gameRegistry();
        config.assetsDir = std::string(PB_SOURCE_DIR) + "/assets";
        world = std::make_unique<World>(config);
        world->createObject("SlowMotionController")->addComponent<SlowMotionController>();
        world->createObject("SlowMoManager")->addComponent<SlowMoManager>();
        GameObject* ground = world->createObject("Ground");
        ground->transform().setPosition({0, -0.5f, 0});
        ground->addComponent<BoxCollider>()->setSize({100, 1, 100});
        trace.attach(*world);
    }
    // ADD_FAILURE records each load error without stopping the test, and the result can be null.
    // The position is set after the prefab is built, so it replaces whatever position the data
    // gave the root.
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
        return throwStone(*world, {.at = pos, .velocity = velocity, .mass = 0.2f})->getComponent<Rigidbody>();
    }
    // A one-shot explosion set off at `at`, reaching props, barrels and enemies.
    void blast(Vec3 at) {
        GameObject* o = world->createObject("Blast");
        // The object stays off while its position, power and mask are set, so that the bullet is
        // switched on with its final values. Activating it earlier would switch it on at the
        // origin with default power.
        o->setActive(false);
        o->transform().setPosition(at);
        auto* b = o->addComponent<ExplosiveBullet>();
        b->power = 800.0f;
        b->layerMask = int(layerBit(0) | layerBit(8) | layerBit(9));
        o->setActive(true);
    }
    std::vector<std::string> traced(const std::string& event) const { return trace.events(event); }
    // Declared before the trace: members are destroyed in reverse order, so the trace goes while
    // the world it was attached to still exists.
    std::unique_ptr<World> world;
    TraceLines trace;
};

TEST(PropPrefabs, BarrelStruckByAStoneBlowsUpItsStackWithFlashAndParticles) {
    PrefabScene s;
    GameObject* cam = s.world->createObject("Camera");
    cam->setTag("MainCamera");
    cam->addComponent<Camera>();
    cam->transform().setPosition({0, 3, -6});
    GameObject* a = s.spawn("barrel", {0, 0.58f, 5});
    GameObject* b = s.spawn("barrel", {1.0f, 0.58f, 5});
    // Refs read as null once their object is destroyed, where the raw pointers a and b would
    // dangle.
    Ref<GameObject> ra(a), rb(b);
    s.run(0.5);
    s.stone({0, 0.6f, 2}, {0, 0, 25});
    float shaken = 0;
    // The shake is sampled on every frame and its peak kept, since one reading at the end could
    // miss it. The stone needs about 3 / 25 = 0.12 s to the barrel, inside these 0.3 s.
    for (int i = 0; i < 18; ++i) {
        s.run(1.0 / 60.0);
        shaken = std::max(shaken, distance(cam->transform().position(), Vec3{0, 3, -6}));
    }
    EXPECT_GT(shaken, 0.05f);  // the camera shook
    EXPECT_FALSE(ra.get());
    GameObject* fx = s.world->find("Explosion");
    ASSERT_NE(fx, nullptr);
    // The effect has become a root object, so the barrel's destruction does not take it along.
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
    // Broken by a direct call, with no frame before the next line, so the shard set has to exist
    // as soon as BreakIt returns.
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
    GameObject* top = water->transform().find("Surface");
    auto* surface = top->getComponent<MeshRenderer>();
    // The surface rolls with its waves, at the rate its data gives.
    EXPECT_EQ(surface->pattern, Pattern::Waves);
    const Vec2 rate = top->getComponent<AnimateMaterialUVs>()->uvAnimationRate;
    // A rate of zero would let both offset checks below pass on a surface that never moves.
    EXPECT_GT(std::abs(rate.x) + std::abs(rate.y), 0.0f);
    EXPECT_NEAR(surface->patternOffset.x, rate.x * 1.0f, 0.02f);
    EXPECT_NEAR(surface->patternOffset.y, rate.y * 1.0f, 0.02f);
}

TEST(PropPrefabs, ExplosionKillsAHunterAtOnceAndABirdOnlyAfterItsFirstHalfSecond) {
    struct Case {
        const char* prefab;
        double blastAt;  // game seconds after the target appears
        bool dies;
    };
    // The bird's two cases lie on either side of 0.5 s, at 0.3 and 0.7, while the hunter is hit
    // after 0.05 s to show that it has no such grace period.
    for (Case c : {Case{"bird", 0.3, false}, Case{"bird", 0.7, true}, Case{"hunter", 0.05, true}}) {
        PrefabScene s;
        GameObject* target = s.spawn(c.prefab, {0, 1.5f, 6});
        s.run(c.blastAt);
        s.blast({0.5f, 1.5f, 5.5f});
        s.run(0.1);
        if (TheBird* bird = target->getComponentInChildren<TheBird>()) {
            EXPECT_EQ(bird->isDead, c.dies) << c.prefab << " at " << c.blastAt;
        } else {
            Thehunter* hunter = target->getComponentInChildren<Thehunter>();
            ASSERT_NE(hunter, nullptr);
            EXPECT_EQ(!hunter->isAlive, c.dies) << c.prefab;
        }
        const auto kills = s.traced("kill");
        EXPECT_EQ(kills.size(), c.dies ? 1u : 0u) << c.prefab << " at " << c.blastAt;
        if (!kills.empty()) {
            EXPECT_NE(kills[0].find("\"cause\":\"explosion\""), std::string::npos) << kills[0];
        }
    }
}

TEST(PropPrefabs, BirdInWaterSplashesAndStopsBeingATarget) {
    PrefabScene s;
    GameObject* crow = s.spawn("bird", {0, 1.0f, 6});
    s.run(0.7);
    s.spawn("water", {0, 2.0f, 6});
    s.run(0.3);
    EXPECT_EQ(crow->getComponentInChildren<TheBird>(), nullptr);
    size_t splashes = 0;
    // rfind with position 0 is a starts-with test, so a copy whose name has something after Splash
    // counts too.
    for (GameObject* o : s.world->roots()) splashes += o->name().rfind("Splash", 0) == 0 && o->activeSelf();
    EXPECT_EQ(splashes, 1u);
    const auto kills = s.traced("kill");
    ASSERT_EQ(kills.size(), 1u);
    EXPECT_NE(kills[0].find("\"cause\":\"water\""), std::string::npos) << kills[0];
    EXPECT_NE(kills[0].find("\"headshot\":false"), std::string::npos) << kills[0];
}

TEST(PropPrefabs, BackWallLeavesALivingHunterAndClearsADeadOneThreeSecondsLater) {
    for (bool dead : {false, true}) {
        PrefabScene s;
        GameObject* hunter = s.spawn("hunter", {0, 0, 8});
        Ref<GameObject> ref(hunter);
        s.run(0.2);
        if (dead) hunter->getComponentInChildren<Thehunter>()->onHittingHunter(false, true, {0, 1, 7});
        s.spawn("back_wall", {0, 1, 8});
        // The wall appears at the hunter's place, and the two runs look at 2.8 s and 3.2 s after
        // that, on either side of the three-second limit. The living hunter must outlast both.
        s.run(2.8);
        EXPECT_TRUE(ref.get()) << dead;
        s.run(0.4);
        EXPECT_EQ(ref.get() == nullptr, dead) << dead;
    }
}

}  // namespace
}  // namespace pb::test
