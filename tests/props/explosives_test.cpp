// Explosive barrels and one-shot explosions: what sets them off, what they reach, the chain
// reaction and what they leave behind.
#include <set>

#include <gtest/gtest.h>

#include "props_scene.h"

namespace pb::test {
namespace {

// Sets off barrels and one-shot explosions in a small physics scene and checks the blast, the
// chain reaction and the leftovers. Some tests hand the collision callback an exact contact speed;
// others throw a stone and let the physics find the contact. Results are read from the event log,
// the time scale and lookups by name. What has gone off leaves the world within a frame or two, so
// raw pointers to it are read before that, and Ref handles tell whether it still exists.
TEST(Barrels, ContactAtTheThresholdSetsItOff) {
    struct Case {
        float speed;
        bool goesOff;
    };
    // The limit of 10 is inclusive: contact at exactly 10 kills the barrel, 9.999 does not.
    for (Case c : {Case{10.0f, true}, Case{9.999f, false}, Case{25.0f, true}, Case{0.0f, false}}) {
        PropsScene f;
        BarrelExplosive* b = f.barrel("Barrel", {0, 0.5f, 0});
        f.frame();
        Rigidbody* s = f.stone({0, 0.5f, -3}, {});
        b->onCollisionEnter(PropsScene::contact(&s->gameObject(), {0, 0, -c.speed}));
        EXPECT_EQ(b->isDead, c.goesOff) << c.speed;
        f.frame();
        EXPECT_EQ(f.world().find("Barrel") == nullptr, c.goesOff) << c.speed;
    }
}

TEST(Barrels, StoneFlyingIntoABarrelSetsItOff) {
    // At 6 the stone covers 3 units in the half second below, enough to reach the barrel, so its
    // survival is not a miss.
    for (float speed : {14.0f, 6.0f}) {
        PropsScene f;
        f.ground();
        Ref<BarrelExplosive> b(f.barrel("Barrel", {0, 0.5f, 0}));
        f.runGame(0.5);
        f.stone({0, 0.5f, -3}, {0, 0, speed});
        f.runGame(0.5);
        EXPECT_EQ(!b, speed >= 10.0f) << speed;
    }
}

TEST(Barrels, OwnSpeedOfHalfTheThresholdSetsItOffNextFrame) {
    struct Case {
        Vec3 velocity;
        bool goesOff;
    };
    // The length of the velocity counts, falling included: (0, -3, 4) has length 5, half of 10,
    // and 4.99 falls short.
    for (Case c : {Case{{5, 0, 0}, true}, Case{{0, -3, 4}, true}, Case{{4.99f, 0, 0}, false}}) {
        PropsScene f;
        BarrelExplosive* b = f.barrel("Barrel", {0, 5, 0});
        // Gravity would add speed during the frame and could push 4.99 over the limit.
        b->gameObject().getComponent<Rigidbody>()->setUseGravity(false);
        f.frame();
        b->rb->setVelocity(c.velocity);
        f.frame();
        EXPECT_EQ(f.events("hit").size(), c.goesOff ? 1u : 0u) << c.velocity.x;
        EXPECT_EQ(f.world().find("Barrel") == nullptr, c.goesOff) << c.velocity.x;
    }
}

TEST(Barrels, ExplosionShowsItsEffectAsksForSlowMotionAndThrowsWhatItReaches) {
    struct Case {
        const char* what;
        uint32_t mask;
        bool thrown;
    };
    // The crate sits on the barrel layer, so a mask without that bit must leave it alone. An empty
    // mask reaches nothing.
    const Case cases[] = {
        {"barrel layer", layerBit(kBarrelLayer), true},
        {"every layer", kAllLayers, true},
        {"empty mask", 0, false},
        {"another layer", layerBit(3), false},
    };
    for (const Case& c : cases) {
        PropsScene f;
        f.ground();
        BarrelExplosive* b = f.barrel("Barrel", {0, 0.5f, 0}, 800.0f, c.mask);
        GameObject* crate = f.object("Crate", {2, 0.5f, 0});
        crate->setLayer(kBarrelLayer);
        f.box(crate, {1, 1, 1});
        Rigidbody* crateBody = f.body(crate, 1.0f);
        // The frozen rotation doubles as a marker: a blast that reaches the body clears it, which
        // is checked apart from the speed.
        crateBody->setConstraints(kFreezeRotation);
        f.runGame(0.3);
        // Taken before the death, since the barrel that holds the reference is gone after the next
        // frame.
        GameObject* fx = b->explodeFx.get();
        b->onDeath();
        EXPECT_FLOAT_EQ(f.world().time().timeScale, 0.3f) << c.what;
        EXPECT_TRUE(fx->activeSelf()) << c.what;
        // A child would be destroyed along with the barrel, so the effect has to be at the root by
        // now.
        EXPECT_EQ(fx->transform().parent(), nullptr) << c.what;
        f.frame();
        EXPECT_EQ(f.world().find("Barrel"), nullptr) << c.what;
        EXPECT_EQ(f.enabled(), (std::vector<std::string>{"BarrelFx.enabled"})) << c.what;
        f.runGame(0.05);  // a physics step or two, at the slow motion's pace
        EXPECT_EQ(crateBody->constraints(), c.thrown ? kConstraintsNone : kFreezeRotation) << c.what;
        EXPECT_EQ(crateBody->velocity().length() > 1.0f, c.thrown) << c.what;
        // The effect outlives the barrel by 3 s.
        f.runReal(0.5);
        // In game time, 0.05 + 0.15 to 0.5 (the real half second, slowed or not) + 2.4 stays below
        // 3; the later 0.6 brings it to at least 3.2.
        f.runGame(2.4);
        EXPECT_NE(f.world().find("BarrelFx"), nullptr) << c.what;
        f.runGame(0.6);
        EXPECT_EQ(f.world().find("BarrelFx"), nullptr) << c.what;
    }
}

TEST(Barrels, ThrownNeighboursGoOffInTurnAndTheCoolDownKeepsOneSlowMotion) {
    PropsScene f;
    f.ground();
    BarrelExplosive* a = f.barrel("A", {0, 0.5f, 0});
    Ref<BarrelExplosive> b(f.barrel("B", {1.5f, 0.5f, 0}));
    Ref<BarrelExplosive> far(f.barrel("Far", {30, 0.5f, 0}));
    f.runGame(0.3);
    a->onCollisionEnter(PropsScene::contact(nullptr, {0, 0, 12}));
    // Real time, because slow motion stretches the game seconds the neighbour needs to go off.
    f.runReal(1.0);
    EXPECT_FALSE(b);
    EXPECT_TRUE(far);
    EXPECT_EQ(f.events("hit").size(), 2u);
    EXPECT_EQ(f.events("slow_motion").size(), 1u);
    // After the cool-down of 3 game seconds the next barrel slows the game again.
    f.runGame(3.0);
    far->onDeath();
    EXPECT_EQ(f.events("slow_motion").size(), 2u);
}

TEST(Barrels, ChainOfThirtyGoesOffOnceEachAndLeavesNothingInThePhysicsWorld) {
    PropsScene f;
    f.ground();
    std::vector<Ref<BarrelExplosive>> barrels;
    // Three rows of ten, 1.4 apart: barrel 13 stands at x = 4.2, z = 1.4.
    for (int i = 0; i < 30; ++i)
        barrels.emplace_back(
            f.barrel("Barrel" + std::to_string(i), {float(i % 10) * 1.4f, 0.5f, float(i / 10) * 1.4f}));
    GameObject* bystander = f.object("Bystander", {-20, 0.5f, 0});
    f.box(bystander, {1, 1, 1});
    f.body(bystander);
    f.runGame(0.5);
    f.stone({0, 0.5f, -4}, {0, 0, 20});
    f.runReal(8.0);
    std::set<std::string> wentOff;
    for (const std::string& line : f.events("hit")) {
        // The 10 skips the key, its colon and the opening quote, leaving the start of the name.
        auto at = line.find("\"target\":\"") + 10;
        EXPECT_TRUE(wentOff.insert(line.substr(at, line.find('"', at) - at)).second) << "twice: " << line;
    }
    EXPECT_EQ(wentOff.size(), 30u);
    for (const auto& b : barrels) EXPECT_FALSE(b.get());
    // Left: the bystander's body and the ground; the stone went on its way and stays too.
    size_t bodies = f.world().findObjectsOfType<Rigidbody>().size();
    // Comparing the scene's bodies with the physics world's own count exposes a body left behind
    // by a destroyed barrel.
    EXPECT_EQ(f.physics().bodyCount(), bodies);
    EXPECT_EQ(f.physics().staticColliderCount(), 1u);
}

TEST(OneShotExplosions, GoOffOnFirstActivationWithoutSlowMotion) {
    PropsScene f;
    f.ground();
    GameObject* crate = f.object("Crate", {1, 0.5f, 0});
    f.box(crate, {1, 1, 1});
    Rigidbody* crateBody = f.body(crate);
    f.runGame(0.3);
    // The stone's explosive range, switched off until its first contact; its effect inside it.
    GameObject* range = f.object("Range", {0, 0.2f, 0});
    // Must happen before the bullet is added, so that its first activation is the one made further
    // down.
    range->setActive(false);
    GameObject* fx = f.object("Fx", {0, 0, 0}, range);
    fx->setActive(false);
    fx->addComponent<EnableNote>();
    Ref<ExplosiveBullet> bullet(range->addComponent<ExplosiveBullet>());
    bullet->explodeFx = Ref<GameObject>(fx);
    bullet->power = 800.0f;
    bullet->layerMask = int(kAllLayers);
    f.runGame(0.5);
    EXPECT_FALSE(bullet->isDead);
    range->setActive(true);
    f.frame();
    f.frame();
    EXPECT_FALSE(bullet);
    EXPECT_FLOAT_EQ(f.world().time().timeScale, 1.0f);
    EXPECT_TRUE(f.events("slow_motion").empty());
    EXPECT_EQ(f.enabled(), (std::vector<std::string>{"Fx.enabled"}));
    EXPECT_GT(crateBody->velocity().length(), 1.0f);
    // The effect plays out for 2 s after its object is gone.
    f.runGame(1.9);
    EXPECT_NE(f.world().find("Fx"), nullptr);
    f.runGame(0.2);
    EXPECT_EQ(f.world().find("Fx"), nullptr);
}

}  // namespace
}  // namespace pb::test
