// Birds: damage by head and body, the knock-down and leaving the spline, the detector's
// cool-down, the first moments of grace, outside deaths, dead birds hit again, helmets,
// eggs and the health bar.
#include <gtest/gtest.h>

#include "enemy_rig.h"
#include "flow/level_loader.h"
#include "platform/camera.h"
#include "platform/ui.h"
#include "platform/ui_system.h"
#include "platform/world_anchor.h"
#include "sling/fever_mode.h"
#include "sling/moves.h"
#include "sling/the_stone.h"

namespace pb {
namespace {

// A bird on a carrier: Carrier (walker) > Crow (root) > Bird > Head, Body.
std::string birdScene(float health, const std::string& extra = "", const std::string& birdFields = "",
                      const std::string& sceneExtra = "") {
    // The three extra strings are pasted straight into the JSON text, so one that isn't empty must
    // begin with its own comma. birdFields lands right after totalHealth inside the TheBird
    // component, extra after Bird among Crow's children, and sceneExtra after Carrier at the top
    // level. Left empty, they keep the scene valid.
    return R"({"objects": [
      {"name": "HitFx", "active": false},
      {"name": "DeathFx", "active": false},
      {"name": "Feathers", "active": false},
      {"name": "Carrier", "components": [{"type": "SplineSpeedWalker", "speed": 0}, {"type": "BirdMovementActivator"}],
       "children": [
        {"name": "Crow", "id": "root", "children": [
          {"name": "Bird", "id": "bird", "layer": 8, "components": [
            {"type": "Rigidbody", "isKinematic": true, "useGravity": false},
            {"type": "Animator", "controller": "Test"},
            {"type": "ActiveRagdoll"},
            {"type": "TheBird", "birdAnimator": ".", "birdRigidBody": ".", "rootObject": "#root", "activeRagdoll": ".",
             "explodeFxTemplate": "/DeathFx", "hpDecreaseFx": "/HitFx", "fallForce": 2, "totalHealth": )" +
           std::to_string(health) + birdFields + R"(},
            {"type": "BirdAnimation", "birdAnimator": "."},
            {"type": "BirdAttacking", "birdAnimator": ".", "rootObject": "#root", "rb": ".", "singleHitFeatherFX": "/Feathers"}],
           "children": [
            {"name": "Head", "position": [0, 0.5, 0], "components": [{"type": "SphereCollider", "radius": 0.3}, {"type": "BirdHitDetection", "theBird": ".."}]},
            {"name": "Body", "components": [{"type": "BoxCollider", "size": [0.8, 0.6, 1]}, {"type": "BirdHitDetection", "theBird": ".."}]}
          ]})" +
           extra + R"(
        ]}
      ]})" +
           sceneExtra + R"(
    ]})";
}

// Loads the scene, keeps the bird and runs one frame, so a test starts with the bird still inside
// its first half second. Tests that expect damage must call pastGrace before their first hit.
struct BirdRig : test::EnemyRig {
    explicit BirdRig(float health = 2, const std::string& extra = "", const std::string& birdFields = "",
                     const std::string& sceneExtra = "") {
        f.load(birdScene(health, extra, birdFields, sceneExtra));
        // The scene text gives both detectors the same fields, so the head is marked here. Without
        // this a touch on Head would be priced like one on Body, one point instead of two.
        find("Head")->getComponent<BirdHitDetection>()->isHead = true;
        bird = get<TheBird>("Bird");
        f.frame();
    }
    // Just over the half second in which hits cost nothing.
    void pastGrace() { f.runGame(0.55); }
    // Makes a new stone for each call, so no contact count carries over from an earlier hit. The
    // contact goes straight to the detector without the physics world, and part must name an
    // object that has one, Head or Body.
    void hit(std::string_view part) { touch(get<BirdHitDetection>(part), stone()); }
    TheBird* bird = nullptr;
};

// Each case gets its own world. Health 4 with Body, Head, Body goes 4, 3, 1, 0, and the last touch
// decides that the kill is no headshot. Health 2 with Head and Body from one stone goes 2, 0, -1:
// the head has already killed, so it stays a headshot kill and is reported once.
TEST(BirdTest, HeadAndBodyHitsCostTwoAndOne) {
    struct Case {
        float health;
        std::vector<std::vector<std::string_view>> volleys;  // parts touched per stone, 0.25 s apart
        float left;
        bool dead;
        bool headshotKill;
        // The meter pays for kills, not for hits: 1 for a headshot kill, 0.5 for a body kill, and
        // 0 while the bird lives, even after a head hit that leaves it at 1.
        float fever;
    } cases[] = {
        {2, {{"Head"}}, 0, true, true, 1.0f},
        {2, {{"Body"}}, 1, false, false, 0},
        {2, {{"Body"}, {"Body"}}, 0, true, false, 0.5f},
        {3, {{"Head"}}, 1, false, false, 0},
        {2, {{"Head", "Body"}}, -1, true, true, 1.0f},
        {4, {{"Body"}, {"Head"}, {"Body"}}, 0, true, false, 0.5f},
    };
    for (const Case& c : cases) {
        // The HUD pieces must be in the scene, because the checks below read the FeverMode and
        // HeadShotCounter instances.
        BirdRig r(c.health, "", "", test::kHud);
        r.pastGrace();
        for (const auto& volley : c.volleys) {
            // Made once per volley, outside the inner loop, so that Head and Body in one volley
            // are touched by the same stone.
            GameObject* s = r.stone();
            for (std::string_view part : volley) test::EnemyRig::touch(r.get<BirdHitDetection>(part), s);
            // Longer than the detector's 0.2 s cool-down, or the second of two Body volleys would
            // be ignored.
            r.f.runGame(0.25);
        }
        SCOPED_TRACE(testing::Message() << "health " << c.health << ", volleys " << c.volleys.size());
        EXPECT_FLOAT_EQ(r.bird->totalHealth, c.left);
        EXPECT_EQ(r.bird->isDead, c.dead);
        const auto kills = r.events("kill");
        // An assertion that stops the test, since kills[0] is read next.
        ASSERT_EQ(kills.size(), c.dead ? 1u : 0u);
        if (c.dead) {
            EXPECT_NE(kills[0].find(c.headshotKill ? "\"headshot\":true" : "\"headshot\":false"), std::string::npos)
                << kills[0];
            EXPECT_NE(kills[0].find("\"cause\":\"stone\""), std::string::npos);
            EXPECT_TRUE(r.bird->birdAnimator->isInState("Death"));
            EXPECT_TRUE(r.bird->activeRagdoll->isDead());
        }
        EXPECT_FLOAT_EQ(FeverMode::instance->currentHeadShots, c.fever);
        // Headshot kills are counted and, from 20 units, praised as long shots.
        EXPECT_EQ(HeadShotCounter::instance->currentHeadShots, c.headshotKill ? 1 : 0);
        // The template itself is inactive and so isn't counted, only the active copies are. The
        // player stands 20 units away and the range is 15, so distance is met in every case and
        // only the headshot decides.
        EXPECT_EQ(r.copiesOf("LongShot"), c.headshotKill ? 1 : 0);
    }
}

TEST(BirdTest, ABodyHitSpawnsTheHitEffectKnocksTheBirdDownAndTakesItOffItsSpline) {
    BirdRig r;
    r.pastGrace();
    r.hit("Body");
    EXPECT_FLOAT_EQ(r.bird->totalHealth, 1);
    EXPECT_EQ(r.copiesOf("HitFx"), 1);
    EXPECT_TRUE(r.bird->hasFallenOff);
    EXPECT_TRUE(r.bird->hasUnparented);
    Rigidbody* body = r.bird->birdRigidBody.get();
    // The scene starts the body kinematic and without gravity, so both values can only have been
    // changed by the hit.
    EXPECT_FALSE(body->isKinematic());
    EXPECT_TRUE(body->useGravity());
    EXPECT_TRUE(r.get<BirdAnimation>("Bird")->knockedOnce);
    // The root now hangs where the carrier hung: the walker no longer carries it.
    EXPECT_EQ(r.find("Crow")->transform().parent(), nullptr);
    // Read after the knock-down, so the half unit below measures the fall alone and not a shift
    // made when the root left its carrier.
    const float y0 = r.bird->transform().position().y;
    r.f.runGame(0.5);
    EXPECT_LT(r.bird->transform().position().y, y0 - 0.5f) << "a knocked-down bird falls";
    r.f.runGame(3.0);
    EXPECT_EQ(r.copiesOf("HitFx"), 0) << "the effect is gone after 3 s";
}

// Body counts at 0 s (5 to 4), is ignored at 0.1 s, and counts again at 0.25 s (2 to 1), with the
// head's two points taken in between. The last hit comes only 0.15 s after the ignored one, so an
// ignored contact must not start the cool-down again.
TEST(BirdTest, ADetectorIgnoresContactsForAFifthOfASecondAfterACountedHit) {
    BirdRig r(5);
    r.pastGrace();
    r.hit("Body");
    r.f.runGame(0.1);
    r.hit("Body");
    EXPECT_FLOAT_EQ(r.bird->totalHealth, 4) << "within 0.2 s";
    r.hit("Head");
    EXPECT_FLOAT_EQ(r.bird->totalHealth, 2) << "the other detector has its own cool-down";
    r.f.runGame(0.15);
    r.hit("Body");
    EXPECT_FLOAT_EQ(r.bird->totalHealth, 1) << "after 0.2 s";
}

TEST(BirdTest, AContactWithAnythingButAStoneDoesNothing) {
    BirdRig r;
    r.pastGrace();
    test::EnemyRig::touch(r.get<BirdHitDetection>("Body"), r.find("HitFx"));  // not a stone
    EXPECT_FLOAT_EQ(r.bird->totalHealth, 2);
    // Checked apart from the health, because a knock-down can happen without damage, as it does in
    // the first half second.
    EXPECT_FALSE(r.bird->hasFallenOff);
}

// The limit lies between a count of 1, which still costs the bird a point, and a count of 2, which
// costs nothing. The two child cases show that the count is read from the stone above the part,
// since the part has no TheStone of its own.
TEST(BirdTest, AStoneOnItsSecondContactIsSpentAndAStonesPartCountsAsTheStone) {
    struct Case {
        int contactsBefore;  // the stone's own count when it reaches the bird
        bool fromChild;      // the contact names a part of the stone, not the stone itself
        float left;
    } cases[] = {{0, false, 1}, {1, false, 1}, {2, false, 2}, {1, true, 1}, {5, true, 2}};
    for (const Case& c : cases) {
        BirdRig r;
        r.pastGrace();
        GameObject* stone = r.world().createObject("Pebble");  // not on the stone layer: known by its component
        stone->addComponent<TheStone>()->collisonX = c.contactsBefore;
        GameObject* part = r.world().createObject("Chip", stone);
        test::EnemyRig::touch(r.get<BirdHitDetection>("Body"), c.fromChild ? part : stone);
        EXPECT_FLOAT_EQ(r.bird->totalHealth, c.left) << c.contactsBefore << " " << c.fromChild;
    }
}

TEST(BirdTest, TheFirstHalfSecondKnocksDownWithoutDamageAndWithoutOutsideDeaths) {
    BirdRig r;
    r.hit("Head");
    EXPECT_FLOAT_EQ(r.bird->totalHealth, 2);
    EXPECT_FALSE(r.bird->isDead);
    EXPECT_TRUE(r.bird->hasFallenOff) << "the knock-down happens all the same";
    // The first argument charges the head's two points instead of one; the second makes it an
    // explosion, which kills whatever the health.
    r.bird->decreaseHp(false, true);
    EXPECT_FALSE(r.bird->isDead) << "an explosion in the first moments is dropped";
    // Lets the half second run out, to show that the dropped explosion isn't kept and applied once
    // damage counts again.
    r.pastGrace();
    EXPECT_FALSE(r.bird->isDead) << "and not retried";
}

TEST(BirdTest, AnExplosionKillsABirdOfAnyHealth) {
    // A head hit would leave 5 of these 7 points, so the death can't come from ordinary damage.
    BirdRig r(7);
    r.pastGrace();
    r.bird->decreaseHp(false, true);
    EXPECT_TRUE(r.bird->isDead);
    const auto kills = r.events("kill");
    ASSERT_EQ(kills.size(), 1u);
    EXPECT_NE(kills[0].find("\"cause\":\"explosion\""), std::string::npos);
    EXPECT_NE(kills[0].find("\"headshot\":false"), std::string::npos);
    EXPECT_EQ(r.copiesOf("DeathFx"), 1);
}

TEST(BirdTest, ADeadBirdHitAgainRunsTheHitStepsButDiesOnce) {
    BirdRig r;
    r.pastGrace();
    // Costs two points and brings the health to 0. Calling the bird directly goes round the
    // detector, so there is no knock-down and the bird is still attached to its carrier.
    r.bird->decreaseHp(true, false);  // killed on its perch, still on the carrier
    ASSERT_TRUE(r.bird->isDead);
    EXPECT_FALSE(r.bird->hasUnparented);
    r.hit("Body");
    // The touch on the dead bird still takes its point, from 0 to -1, while the kill line and the
    // death effect below stay at one each.
    EXPECT_FLOAT_EQ(r.bird->totalHealth, -1);
    EXPECT_EQ(r.copiesOf("HitFx"), 1);
    EXPECT_TRUE(r.bird->hasUnparented);
    EXPECT_EQ(r.events("kill").size(), 1u);
    EXPECT_EQ(r.copiesOf("DeathFx"), 1);
    // No time passed between the kill and the second hit, so this is measured from both. The whole
    // root goes, not just the Bird object under it.
    r.f.runGame(1.05);
    EXPECT_EQ(r.find("Crow"), nullptr) << "the bird is removed 1 s after its death";
}

TEST(BirdTest, AnAttackingBirdsDetectorReportsTheHitReactionWithoutABird) {
    BirdRig r;
    r.pastGrace();
    BirdHitDetection* d = r.get<BirdHitDetection>("Body");
    // The detector now has only the attacking component to report to, and it must cope with having
    // no bird. The scene doesn't link that component, so the test sets it by hand.
    d->theBird = nullptr;
    d->isAttackingBird = true;
    d->birdAttacking = r.get<BirdAttacking>("Bird");
    r.hit("Body");
    EXPECT_FLOAT_EQ(r.bird->totalHealth, 2) << "no bird: no damage";
    EXPECT_TRUE(d->birdAttacking->isGivingHitReaction());
    // The contact counts as a hit even without a bird, so the cool-down has started.
    EXPECT_FALSE(d->readyAfterCoolDown);
}

TEST(BirdTest, AHelmetTakesTheStoneAndTheBirdKeepsItsHealth) {
    // With one point of health, any damage that got past the helmet would kill the bird. The
    // pieces start as a sibling of the helmet under Crow, which is why the path goes up one level.
    BirdRig r(1, R"(,
      {"name": "HelmetPieces", "active": false},
      {"name": "Helmet", "components": [{"type": "Helmet", "shatterChunk": "../HelmetPieces"}]})");
    r.pastGrace();
    Helmet* helmet = r.get<Helmet>("Helmet");
    ASSERT_NE(helmet, nullptr);
    GameObject* s = r.stone();
    test::EnemyRig::touch(helmet, s);
    EXPECT_TRUE(helmet->hasBroken);
    EXPECT_FALSE(s->alive()) << "the stone is used up";
    EXPECT_FALSE(helmet->gameObject().alive());
    GameObject* pieces = r.find("HelmetPieces");
    ASSERT_NE(pieces, nullptr);
    EXPECT_TRUE(pieces->activeInHierarchy());
    // The pieces began under Crow and must now stand on their own at the top level; 1.6 s later
    // they are gone.
    EXPECT_EQ(pieces->transform().parent(), nullptr);
    EXPECT_FLOAT_EQ(r.bird->totalHealth, 1);
    EXPECT_FALSE(r.bird->isDead);
    r.f.runGame(1.6);
    EXPECT_EQ(r.find("HelmetPieces"), nullptr);
}

// Either flag is enough to ask for a helmet, but the health must be within one body hit's cost: 1
// and 0.5 qualify, while 2 and 3 don't, whatever the flags say.
TEST(BirdTest, OnlyABirdThatOneHitWouldFinishShowsAHelmet) {
    // The level rolls a helmet every time (randomness 1); flags decide whether it rolls.
    struct Case {
        float health;
        bool wearing;
        bool levelRandom;
        bool helmet;
    } cases[] = {
        {1, true, false, true}, {1, false, true, true},  {1, false, false, false},
        {2, true, true, false}, {3, true, false, false}, {0.5f, true, true, true},
    };
    for (const Case& c : cases) {
        BirdRig r(
            c.health, R"(, {"name": "Helmet", "components": [{"type": "Helmet"}]})",
            std::string(R"(, "helmet": "../Helmet", "wearingHelmet": )") + (c.wearing ? "true" : "false"),
            std::string(
                R"(, {"name": "Level", "components": [{"type": "LevelObjectives", "helmetRandomness": 1, "randomHelmet": )") +
                (c.levelRandom ? "true" : "false") + "}]}");
        // The choice has already been made in the rig's first frame. A refused helmet is switched
        // off rather than removed, so the object must exist in every case and only its active flag
        // differs.
        GameObject* helmet = r.find("Crow")->transform().find("Helmet");
        ASSERT_NE(helmet, nullptr);
        EXPECT_EQ(helmet->activeSelf(), c.helmet) << c.health << c.wearing << c.levelRandom;
    }
}

TEST(BirdTest, AnEggBrokenByAStoneShowsItsBird) {
    test::EnemyRig r;
    // Shell starts as a child of the egg, so it has to be moved out before the egg is destroyed or
    // it would go with it.
    r.f.load(R"({"objects": [
      {"name": "EggBird", "children": [
        {"name": "Egg", "components": [{"type": "SphereCollider", "radius": 0.5},
          {"type": "EggHitDetection", "shatterChunk": "Shell", "birdObjectHolder": "../Hatched"}],
         "children": [{"name": "Shell", "active": false}]},
        {"name": "Hatched", "active": false}
      ]}]})");
    r.f.frame();
    EggHitDetection* egg = r.get<EggHitDetection>("Egg");
    test::EnemyRig::touch(egg, r.find("EggBird"));  // not a stone
    EXPECT_FALSE(egg->hasBroken);
    GameObject* s = r.stone();
    test::EnemyRig::touch(egg, s);
    EXPECT_TRUE(egg->hasBroken);
    EXPECT_FALSE(s->alive());
    EXPECT_FALSE(egg->gameObject().alive());
    r.f.frame();
    // Looked up by its full path, to show that the hatched bird appears in its old place under
    // EggBird.
    GameObject* hatched = r.world().find("EggBird/Hatched");
    ASSERT_NE(hatched, nullptr);
    EXPECT_TRUE(hatched->activeInHierarchy());
    GameObject* shell = r.find("Shell");
    ASSERT_NE(shell, nullptr) << "the shell pieces outlive the egg";
    EXPECT_TRUE(shell->activeInHierarchy());
    r.f.runGame(1.6);
    EXPECT_EQ(r.find("Shell"), nullptr);
}

TEST(BirdTest, OneStoneTouchingHeadAndBodyInOneStepCostsThree) {
    // The real physics world delivers both contacts from one stone in one step.
    BirdRig r(3);
    r.pastGrace();
    // Spawned where it overlaps both colliders: both contacts begin in its first step.
    GameObject* s = r.stone({0, 0.25f, -0.55f});
    // With the bird at the origin, the stone's centre is about 0.60 from the head's centre, which
    // needs radii adding up to more than that: 0.35 + 0.3 = 0.65 reaches it, the rig's usual 0.1 +
    // 0.3 would not. The body's front face is only 0.05 away.
    s->getComponent<SphereCollider>()->setRadius(0.35f);
    r.f.runGame(0.3);
    // Head and Body each count once: 3 - 2 - 1 = 0.
    EXPECT_FLOAT_EQ(r.bird->totalHealth, 0);
    EXPECT_TRUE(r.bird->isDead);
}

TEST(BirdTest, AHealthBarStaysOverItsBirdOnASplineAndGoesWhenItDies) {
    test::EnemyRig r;
    // The expected position below is worked out with fitCanvas for this same size, so the two must
    // be changed together.
    r.world().system<Screen>().width = 540;
    r.world().system<Screen>().height = 960;
    r.f.load(R"({"objects": [
      {"name": "Main Camera", "tag": "MainCamera", "position": [0, 2, -6], "components": [{"type": "Camera"}]},
      {"name": "Path", "components": [{"type": "BezierSpline", "points": [
        {"position": [-4, 2, 6], "autoHandles": true}, {"position": [0, 3, 10], "autoHandles": true}, {"position": [4, 2, 6], "autoHandles": true}]}]},
      {"name": "Carrier", "components": [{"type": "SplineSpeedWalker", "spline": "/Path", "speed": 3, "travelMode": "loop"},
                                          {"type": "BirdMovementActivator"}],
       "children": [{"name": "Crow", "id": "root", "children": [
         {"name": "Bird", "components": [{"type": "Rigidbody", "isKinematic": true, "useGravity": false},
           {"type": "TheBird", "rootObject": "#root", "birdRigidBody": "."}, {"type": "BirdAttacking"}]},
         {"name": "Bar", "position": [0, 1, 0], "components": [{"type": "Canvas"},
           {"type": "BirdHealthBar", "slider": "Slider", "TheBird": "../Bird", "followObject": "../Bird", "lerpSpeed": 50}],
          "children": [{"name": "Slider", "components": [{"type": "RectTransform", "sizeDelta": [140, 18]},
             {"type": "Image", "color": "#e74c3c"}, {"type": "Slider", "fillImage": "."}, {"type": "WorldAnchor"}]}]}
       ]}]}
    ]})");
    Camera* cam = Camera::main(r.world());
    TheBird* bird = r.get<TheBird>("Bird");
    GameObject* slider = r.find("Slider");
    ASSERT_NE(slider, nullptr);
    // Takes the bird past its first half second, so that the damage further down counts.
    r.f.runGame(0.6);
    for (int i = 0; i < 4; ++i) {
        r.f.runGame(0.4);
        // Bar hangs one unit above the root, so this is the world point the slider should cover.
        // It is then turned into screen pixels and from those into canvas units before comparing.
        const Vec3 over = bird->transform().position() + Vec3{0, 1, 0};
        const Vec3 screen = cam->worldToScreenPoint(over);
        const Vec2 want = fitCanvas(540, 960).toCanvas({screen.x, screen.y});
        Vec2 got;
        ASSERT_TRUE(r.world().system<UiSystem>().canvasPosition(*slider, got));
        EXPECT_NEAR(got.x, want.x, 1.0f) << "at " << i;
        EXPECT_NEAR(got.y, want.y, 1.0f) << "at " << i;
    }
    // The path begins at x = -4, so this shows that the bird has really moved; a bar over a
    // resting bird would prove little.
    EXPECT_GT(bird->transform().position().x, -4.0f);
    // A plain body cost of one point. The scene sets no totalHealth, so the half expected below
    // also relies on the default being 2.
    bird->decreaseHp(false, false);
    r.f.runGame(0.2);
    EXPECT_NEAR(slider->getComponent<Slider>()->value(), 0.5f, 0.05f) << "half its health";
    bird->decreaseHp(false, false);
    r.f.runGame(0.6);
    EXPECT_EQ(r.find("Bar"), nullptr) << "the bar is gone half a second after the death";
}

}  // namespace
}  // namespace pb
