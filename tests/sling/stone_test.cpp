// The stone's life: gone 2 s after its spawn, its first contact (haptic, gravity, the hit
// effect, the count), the fever look and the fever's explosive hit.
#include "sling_scene.h"

namespace pb::test {
namespace {

// A stone copied from the sling's template and thrown along +z at `speed`, `wallAt` units
// ahead of a wall (none when 0).
struct Throw {
    SlingScene s{5, 0};
    TheStone* stone = nullptr;
    Ref<GameObject> object;
    GameObject* wall = nullptr;
    double spawnTime = 0;

    explicit Throw(float wallAt, float speed = 20.0f, bool fever = false) {
        if (fever) {
            s.fever->increaseTheFeverMeter(8);
            s.fever->onClickingFeverButton();
        }
        const Vec3 from{0, 1, 0};
        if (wallAt > 0) {
            wall = s.f.world().createObject("Wall");
            wall->transform().setPosition(from + Vec3{0, 0, wallAt + 0.12f + 0.1f});
            wall->addComponent<BoxCollider>()->setSize({4, 4, 0.2f});
        }
        GameObject* o = s.f.world().instantiate(*s.sling->stoneTemplate, from, Quat::identity());
        o->setActive(true);
        object = o;
        stone = o->getComponent<TheStone>();
        stone->setTheTypeOfTheStone();
        stone->rb->setVelocity({0, 0, speed});
        s.f.frame();  // the stone starts: its clock runs from here
        spawnTime = s.f.world().time().time;
    }
    double age() { return s.f.world().time().time - spawnTime; }
    void runTo(double age) {
        while (this->age() < age - 1e-9) s.f.frame();
    }
};

TEST(TheStone, AStoneThatHitsNothingIsGoneTwoSecondsAfterItsSpawnInGameTime) {
    for (float scale : {1.0f, 0.3f}) {
        SCOPED_TRACE(scale);
        Throw t(0);
        t.s.f.world().setTimeScale(scale);
        t.runTo(1.95);
        EXPECT_NE(t.object.get(), nullptr);
        EXPECT_FALSE(t.stone->checkIfHasCollided());
        EXPECT_FALSE(t.stone->rb->useGravity());  // still flying straight
        t.runTo(2.0 + 1.0 / 60.0);
        EXPECT_EQ(t.object.get(), nullptr);
        // In slow motion it lives longer in real time.
        EXPECT_NEAR(t.s.f.world().time().realtime, 2.0 / scale, 0.1 / scale);
    }
}

TEST(TheStone, AHitAtHalfASecondPulsesOnceFallsAndDropsItsEffectUntilTwoAndAHalf) {
    Throw t(10.0f, 20.0f);  // 10 units at 20 units per second
    GameObject* trail = t.stone->trailObject.get();
    GameObject* fx = t.stone->hitFx.get();
    Ref<GameObject> fxRef(fx);
    EXPECT_TRUE(trail->activeSelf());
    t.runTo(0.45);
    EXPECT_FALSE(t.stone->checkIfHasCollided());
    EXPECT_TRUE(t.s.haptics->played.empty());
    t.runTo(0.55);
    ASSERT_TRUE(t.stone->checkIfHasCollided());
    EXPECT_EQ(t.stone->returnTheHitX(), 1);
    EXPECT_EQ(t.s.haptics->played, std::vector<HapticImpact>{HapticImpact::Heavy});
    EXPECT_TRUE(t.stone->rb->useGravity());
    // The effect stays where the hit was, in the world, not on the falling stone.
    EXPECT_TRUE(fx->activeInHierarchy());
    EXPECT_EQ(fx->transform().parent(), nullptr);
    EXPECT_FALSE(t.stone->explosiveRange->activeSelf());
    t.runTo(1.0 + 1.0 / 60.0);
    EXPECT_FALSE(trail->activeSelf());
    t.runTo(2.0 + 1.0 / 60.0);
    EXPECT_EQ(t.object.get(), nullptr);
    EXPECT_NE(fxRef.get(), nullptr);
    t.runTo(2.45);
    EXPECT_NE(fxRef.get(), nullptr);
    t.runTo(2.55);
    EXPECT_EQ(fxRef.get(), nullptr);
    EXPECT_EQ(t.s.haptics->played.size(), 1u);
}

TEST(TheStone, TwoContactsInOneStepCountOnce) {
    Throw t(0, 0.0f);
    // Two boxes meet the stone in the same step, one on each side.
    for (float x : {-0.2f, 0.2f}) {
        GameObject* box = t.s.f.world().createObject("Box");
        box->transform().setPosition(t.stone->transform().position() + Vec3{x, 0, 0.6f});
        box->addComponent<BoxCollider>()->setSize({0.3f, 0.3f, 0.3f});
    }
    t.stone->rb->setVelocity({0, 0, 15});
    t.runTo(0.3);
    EXPECT_EQ(t.stone->returnTheHitX(), 1);
    EXPECT_EQ(t.s.haptics->played.size(), 1u);
    EXPECT_TRUE(t.stone->hitFx->activeSelf());
    // The two contacts came in the same step (and later contacts add nothing).
    t.runTo(1.0);
    EXPECT_EQ(t.stone->returnTheHitX(), 1);
}

TEST(TheStone, TheFeverLookAndTheFeverHitDependOnTheFeverAtEachMoment) {
    struct Case {
        const char* name;
        bool feverAtShot, feverAtHit;
        bool glows, explosive;
    };
    const Case cases[] = {
        {"ordinary", false, false, false, false},
        {"fever", true, true, true, true},
        {"fever ended in flight", true, false, true, false},
        {"fever started in flight", false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Throw t(6.0f, 20.0f, c.feverAtShot);
        EXPECT_EQ(t.stone->electricTrail->activeSelf(), c.feverAtShot);
        EXPECT_EQ(t.stone->electricEffect->activeSelf(), c.feverAtShot);
        EXPECT_EQ(t.stone->trailObject->activeSelf(), !c.feverAtShot);
        if (c.feverAtHit && !c.feverAtShot) {
            t.s.fever->increaseTheFeverMeter(8);
            t.s.fever->onClickingFeverButton();
        }
        if (!c.feverAtHit && c.feverAtShot) t.s.fever->endFeverMode();
        t.runTo(0.5);
        ASSERT_TRUE(t.stone->checkIfHasCollided());
        // An explosive hit goes off at once: its one-shot explosion removes the range.
        EXPECT_EQ(t.stone->explosiveRange.get() == nullptr, c.explosive);
        EXPECT_EQ(t.stone->hitFx->activeSelf(), !c.explosive);
        EXPECT_EQ(t.stone->electricEffect->activeSelf(), c.glows);  // the glow stays on
    }
}

// Helmets, eggs and buttons remove the stone that hits them; the stone still feels it.
class RemovesStones : public Component {
    PB_COMPONENT(RemovesStones, Component)
public:
    int seenHitX = -1;
    void onCollisionEnter(const Collision& c) override {
        if (TheStone* stone = TheStone::of(c.gameObject)) {
            seenHitX = stone->returnTheHitX();
            world().destroy(&stone->gameObject());
        }
    }
};

TEST(TheStone, AStoneRemovedByTheTargetItHitStillGivesItsHaptic) {
    Throw t(3.0f, 20.0f);
    auto* remover = t.wall->addComponent<RemovesStones>();
    t.runTo(0.4);
    EXPECT_EQ(t.object.get(), nullptr);
    EXPECT_EQ(t.s.haptics->played, std::vector<HapticImpact>{HapticImpact::Heavy});
    EXPECT_TRUE(remover->seenHitX == 0 || remover->seenHitX == 1);
    // Its hit effect was dropped before it went, and outlives it.
    GameObject* fx = t.s.f.world().find("HitFx");
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->transform().parent(), nullptr);
}

TEST(TheStone, IsKnownFromItsObjectItsChildrenAndItsLayer) {
    Throw t(0);
    GameObject& root = t.stone->gameObject();
    EXPECT_EQ(TheStone::of(&root), t.stone);
    EXPECT_EQ(TheStone::of(t.stone->tweenObject.get()), t.stone);
    EXPECT_EQ(TheStone::of(t.s.f.world().find("Main Camera")), nullptr);
    EXPECT_EQ(root.layer(), TheStone::kLayer);
    EXPECT_EQ(t.stone->rb->collisionDetection(), CollisionDetection::Continuous);
}

}  // namespace
}  // namespace pb::test
