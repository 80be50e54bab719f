// Balloons, buttons, water, the back wall, removal behind the camera and limbs.
#include "props/triggered_props.h"

#include <gtest/gtest.h>

#include "game/markers.h"
#include "platform/camera.h"
#include "platform/tween_animation.h"
#include "props/crates.h"
#include "props_scene.h"

namespace pb::test {
namespace {

// Builds each prop by hand on top of PropsScene, hits it with stones or other bodies and checks
// which hits count and what follows. In the balloon, water and limb scenes the effect object
// starts switched off and carries EnableNote, so the log shows both that an effect played and how
// often. Each small scene ends its constructor with one frame, before anything is thrown. Limits
// of speed, distance and time are tested with values on either side of them.
struct BalloonScene : PropsScene {
    BalloonScene() {
        prop = object("Balloons", {0, 4, 0});
        box(prop, {1.5f, 1.5f, 1.5f}, true);
        balloons = object("Bunch", {0, 0, 0}, prop);
        popFx = object("Pop", {0, 0, 0}, prop);
        // Switched off before EnableNote is added, so building the scene logs nothing and the
        // first line stands for the pop.
        popFx->setActive(false);
        popFx->addComponent<EnableNote>();
        weight = object("Weight", {0, 2, 0});
        weight->addComponent<weightProp>();
        box(weight, {0.6f, 0.6f, 0.6f});
        // Kinematic bodies ignore gravity, which keeps the weight in the air until the pop clears
        // the flag.
        body(weight)->setIsKinematic(true);
        b = prop->addComponent<BallonProp>();
        b->allBallons = Ref<GameObject>(balloons);
        b->popFx = Ref<GameObject>(popFx);
        b->weight = Ref<GameObject>(weight);
        frame();
    }
    GameObject *prop, *balloons, *popFx, *weight;
    BallonProp* b;
};

TEST(Balloons, StoneThroughTheBunchPopsItAndTheWeightFalls) {
    BalloonScene f;
    f.stone({0, 4, -3}, {0, 0, 15});
    f.runGame(1.0);
    EXPECT_TRUE(f.b->hasPopped);
    EXPECT_FALSE(f.balloons->activeSelf());
    EXPECT_EQ(f.enabled(), (std::vector<std::string>{"Pop.enabled"}));
    EXPECT_EQ(f.weight->transform().parent(), f.prop);
    EXPECT_FALSE(f.weight->getComponent<Rigidbody>()->isKinematic());
    EXPECT_LT(f.weight->transform().position().y, 1.0f);
}

TEST(Balloons, OnlyAStoneAtTheRootPopsThem) {
    BalloonScene f;
    // A ball on another layer, and a stone-layer child of an object that is no stone.
    GameObject* ball = f.object("Ball", {0, 4, -3});
    ball->addComponent<SphereCollider>()->setRadius(0.2f);
    f.body(ball, 1.0f, false)->setVelocity({0, 0, 15});
    GameObject* carrier = f.object("Carrier", {0.3f, 4, -6});
    f.body(carrier, 1.0f, false)->setVelocity({0, 0, 15});
    // Only the child is on the stone layer and the body belongs to the carrier, so a check of the
    // collider's layer alone would pop the balloons here.
    GameObject* tip = f.object("Tip", {0, 0, 0}, carrier);
    tip->setLayer(kStoneLayer);
    tip->addComponent<SphereCollider>()->setRadius(0.2f);
    // Both bodies fly 15 units in this second, so each crosses the trigger box, which begins at z
    // = -0.75, and the absence of a pop means something.
    f.runGame(1.0);
    EXPECT_FALSE(f.b->hasPopped);
    EXPECT_TRUE(f.weight->getComponent<Rigidbody>()->isKinematic());
    EXPECT_TRUE(f.balloons->activeSelf());
}

TEST(Buttons, StoneHitPushesItInReleasesTheWalkAndShowsTheObjectAfterTheDelay) {
    PropsScene f;
    GameObject* button = f.object("Button", {0, 1, 0});
    f.box(button, {1, 1, 0.3f});
    auto* push = button->addComponent<TweenAnimation>();
    push->id = "Scale";
    push->kind = TweenAnimation::Kind::Scale;
    push->endValue = {1, 1, 0.3f};
    push->duration = 0.2f;
    push->autoPlay = false;
    GameObject* indicator = f.object("Indicator", {0, 1, 0}, button);
    GameObject* hitFx = f.object("HitFx", {0, 0, 0}, button);
    hitFx->setActive(false);
    GameObject* hidden = f.object("Bridge", {0, 0, 5});
    auto* pop = hidden->addComponent<TweenAnimation>();
    pop->id = "Scale";
    pop->kind = TweenAnimation::Kind::Scale;
    pop->endValue = {2, 2, 2};
    pop->duration = 0.3f;
    pop->autoPlay = false;
    button->addComponent<AimableObject>();
    auto* t = button->addComponent<ButtonTrigger>();
    t->aimableScriptObject = Ref<GameObject>(button);
    t->objectToActivate = Ref<GameObject>(hidden);
    t->delayToActivate = 1.0f;
    t->indicatorFx = Ref<GameObject>(indicator);
    t->HitFx = Ref<GameObject>(hitFx);
    t->buttonPushInAnimation = Ref<TweenAnimation>(push);
    // The bridge was created active; the trigger hides it during this first frame.
    f.frame();
    EXPECT_FALSE(hidden->activeSelf());
    Ref<Rigidbody> stone(f.stone({0, 1, -3}, {0, 0, 15}));
    ASSERT_GT(f.runUntil([&] { return t->hasTriggered; }, 1.0), 0.0);
    EXPECT_FALSE(stone);
    EXPECT_EQ(button->getComponent<AimableObject>(), nullptr);  // the walk goes on
    EXPECT_FALSE(indicator->activeSelf());
    EXPECT_TRUE(hitFx->activeSelf());
    f.runGame(0.25);
    EXPECT_NEAR(button->transform().localScale().z, 0.3f, 1e-3f);
    // 0.25 + 0.7 = 0.95 s after the hit, just short of the one-second delay; the next 0.1 s
    // carries the clock past it.
    f.runGame(0.7);
    EXPECT_FALSE(hidden->activeSelf());
    f.runGame(0.1);
    EXPECT_TRUE(hidden->activeSelf());
    f.runGame(0.4);
    EXPECT_NEAR(hidden->transform().localScale().x, 2.0f, 1e-3f);
    // Once: a second stone bounces off and stays.
    Rigidbody* second = f.stone({0, 1, -3}, {0, 0, 15}, "Second");
    f.runGame(0.4);
    EXPECT_TRUE(second->alive());
    EXPECT_EQ(f.events("hit").size(), 1u);
}

struct WaterScene : PropsScene {
    WaterScene() {
        water = object("Water", {0, -1, 0});
        // Two units high around y = -1, so the surface lies at y = 0.
        box(water, {20, 2, 20}, true);
        splash = object("Splash", {0, 0, 0});
        splash->setActive(false);
        splash->addComponent<EnableNote>();
        w = water->addComponent<WaterCollider>();
        w->splashFx = Ref<GameObject>(splash);
        w->coolDown = 1.0f;
        frame();
    }
    GameObject* crate(Vec3 at) {
        GameObject* c = object("Crate", at);
        box(c, {1, 1, 1});
        body(c);
        c->addComponent<CrashCrate>();
        return c;
    }
    size_t splashes() {
        size_t n = 0;
        for (const std::string& l : enabled()) n += l == "Splash.enabled";
        return n;
    }
    GameObject *water, *splash;
    WaterCollider* w;
};

TEST(Water, StonesSplashOncePerCoolDownCratesAlways) {
    struct Case {
        const char* what;
        double gap;  // game seconds between the two stones
        size_t splashes;
    };
    for (Case c : {Case{"within the cool-down", 0.5, 1}, Case{"after it", 1.2, 2}}) {
        WaterScene f;
        f.stone({0, 1, 0}, {0, -10, 0});
        f.runGame(c.gap);
        // Both stones fall from the same height at the same speed, so the time between their
        // entries equals the gap between the throws.
        f.stone({2, 1, 0}, {0, -10, 0});
        f.runGame(0.5);
        EXPECT_EQ(f.splashes(), c.splashes) << c.what;
    }
    WaterScene f;
    f.stone({0, 1, 0}, {0, -10, 0});
    f.runGame(0.3);
    // The stone enters at about 0.1 s and blocks further stone splashes until about 1.1 s. The
    // crates drop from half a unit above the surface and enter near 0.6 s, inside that time, yet
    // both splash: 1 + 2 = 3.
    f.crate({3, 1, 0});
    f.crate({-3, 1, 0});
    f.runGame(0.6);
    EXPECT_EQ(f.splashes(), 3u);
}

TEST(Water, SplashAppearsAtTheEntryAndTheWaterHeightAndGoesAfterTwoSeconds) {
    WaterScene f;
    f.crate({3, 2, -4});
    GameObject* copy = nullptr;
    f.runUntil(
        [&] {
            // The splash is a copy, so the search skips the inactive original and takes an active
            // root whose name begins with Splash.
            for (GameObject* o : f.world().roots())
                if (o != f.splash && o->name().rfind("Splash", 0) == 0 && o->activeSelf()) copy = o;
            return copy != nullptr;
        },
        2.0);
    ASSERT_NE(copy, nullptr);
    Ref<GameObject> ref(copy);
    EXPECT_NEAR(copy->transform().position().x, 3.0f, 0.01f);
    EXPECT_NEAR(copy->transform().position().z, -4.0f, 0.01f);
    // This is the height of the water object's own position, not of its surface at y = 0.
    EXPECT_FLOAT_EQ(copy->transform().position().y, -1.0f);
    f.runGame(1.9);
    EXPECT_TRUE(ref.get());
    f.runGame(0.2);
    EXPECT_FALSE(ref.get());
}

struct WallScene : PropsScene {
    WallScene() {
        GameObject* wall = object("BackWall", {0, 0, 0});
        box(wall, {20, 20, 1}, true);
        wall->addComponent<BackWall>();
        frame();
    }
};

TEST(BackWall, RemovesStonesAndCratesFasterThanTen) {
    struct Case {
        float speed;
        bool removed;
    };
    // The limit itself does not remove: 10 stays and 10.01 goes.
    for (Case c : {Case{10.0f, false}, Case{10.01f, true}, Case{4.0f, false}}) {
        WallScene f;
        // The crate's front face starts at z = -0.4, already 0.1 inside the wall, whose near face
        // is at -0.5, so three frames are enough even at speed 4.
        GameObject* crate = f.object("Crate", {0, 0, -0.9f});
        f.box(crate, {1, 1, 1});
        f.body(crate, 1.0f, false)->setVelocity({0, 0, c.speed});
        crate->addComponent<CrashCrate>();
        f.frames(3);
        EXPECT_EQ(f.world().find("Crate") == nullptr, c.removed) << c.speed;
    }
    WallScene f;
    // At speed 3 this stone goes although a crate at 4 stays: the speed limit holds for crates
    // alone.
    Ref<Rigidbody> s(f.stone({0, 0, -1}, {0, 0, 3}));
    GameObject* ball = f.object("Ball", {2, 0, -1});
    ball->addComponent<SphereCollider>()->setRadius(0.2f);
    f.body(ball, 1.0f, false)->setVelocity({0, 0, 30});
    f.runGame(0.5);
    EXPECT_FALSE(s);
    EXPECT_NE(f.world().find("Ball"), nullptr);  // neither stone nor crate
}

TEST(Offscreen, ObjectTenBehindTheCameraGoesAtTheNextCheck) {
    struct Case {
        float z;
        bool removed;
    };
    // Ten units is included: -10 goes and -9.99 stays.
    for (Case c : {Case{-10.0f, true}, Case{-9.99f, false}, Case{-30.0f, true}, Case{5.0f, false}}) {
        PropsScene f;
        GameObject* cam = f.object("Camera", {0, 2, 0});
        cam->setTag("MainCamera");
        cam->addComponent<Camera>();
        GameObject* o = f.object("Left", {0, 0, c.z});
        o->addComponent<DestroyOffscreen>();
        // Even the object at -30 is still there after 0.9 s; the check falls between that and 1.1
        // s.
        f.runGame(0.9);
        EXPECT_NE(f.world().find("Left"), nullptr);
        f.runGame(0.2);
        EXPECT_EQ(f.world().find("Left") == nullptr, c.removed) << c.z;
    }
}

struct LimbScene : PropsScene {
    LimbScene() {
        limbObject = object("Arm", {0, 1, 0});
        box(limbObject, {0.3f, 1, 0.3f});
        object("Hand", {0, -0.6f, 0}, limbObject);
        fx = object("Chop", {0, 0, 0});
        fx->setActive(false);
        fx->addComponent<EnableNote>();
        limb = limbObject->addComponent<LimbDismember>();
        limb->fx = Ref<GameObject>(fx);
        frame();
    }
    GameObject *limbObject, *fx;
    LimbDismember* limb;
};

TEST(Limbs, StoneKnocksALimbOffOnceAndACheckerEveryTime) {
    LimbScene f;
    f.stone({0, 1, -2}, {0, 0, 10});
    f.runGame(0.4);
    EXPECT_TRUE(f.limb->hasChopped);
    // The limb is hidden by shrinking it to nothing, not by destroying it, so contacts with it
    // remain possible.
    EXPECT_EQ(f.limbObject->transform().localScale(), (Vec3{0, 0, 0}));
    EXPECT_EQ(f.enabled(), (std::vector<std::string>{"Chop.enabled"}));
    // The hidden limb's collider still stands; another stone does not chop it again, a
    // checker does.
    f.limb->onCollisionEnter(PropsScene::contact(&f.stone({0, 5, 0}, {}, "Second")->gameObject(), {0, 0, 10}));
    EXPECT_EQ(f.enabled().size(), 1u);
    GameObject* checker = f.object("Checker", {0, 5, 5});
    auto* lc = checker->addComponent<LimbChecker>();
    // The contact has no speed and the limb is already chopped, yet the effect is switched on
    // again. The handler is called directly, without a physics step.
    lc->onCollisionEnter(PropsScene::contact(f.limbObject, {}));
    EXPECT_EQ(f.enabled(), (std::vector<std::string>{"Chop.enabled", "Chop.enabled"}));
}

}  // namespace
}  // namespace pb::test
