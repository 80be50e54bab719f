// Hunters and the dog: damage without grace, the limp body after a hit and its recovery,
// the kill with its ragdoll and its late removal, drowning, the floating bar, and the dog
// that loses the level however the level has gone meanwhile.
#include <gtest/gtest.h>

#include "enemy_rig.h"
#include "flow/core_loop_ui.h"
#include "flow/level_loader.h"
#include "sling/fever_mode.h"
#include "sling/moves.h"
#include "sling/sling_controller.h"

namespace pb {
namespace {

std::string hunterScene(float health, const std::string& hunterExtra = "", const std::string& sceneExtra = "") {
    // As in the bird scene, extras that aren't empty must begin with a comma: hunterExtra
    // continues the Thehunter fields after totalHealth, and sceneExtra adds objects after Ranger.
    // Torso pins the ragdoll at 0.2 when hit, a value the tests below read back.
    return R"({"objects": [
      {"name": "KillFx", "active": false},
      {"name": "Ranger", "id": "root", "children": [
        {"name": "Hunter", "components": [
          {"type": "Animator", "controller": "Test"},
          {"type": "ActiveRagdoll"},
          {"type": "RagdollEffect", "activeRagdoll": ".", "lerpSpeed": 2, "StandingWeight": 1},
          {"type": "Thehunter", "hunterAnimator": ".", "rootObject": "#root", "KillFx": "/KillFx", "activeRagdoll": ".",
           "ragdollEffect": ".", "bodyMeshes": ["Body"], "killedMat": "#808080", "totalHealth": )" +
           std::to_string(health) + hunterExtra + R"(}],
         "children": [
          {"name": "Body", "components": [{"type": "MeshRenderer", "shape": "capsule", "color": "#2e86de"}]},
          {"name": "Cap", "components": [{"type": "Helmet"}]},
          {"name": "Head", "components": [{"type": "SphereCollider", "radius": 0.25},
            {"type": "HunterHit", "theHunter": "..", "ragdollEffect": "..", "isHead": true}]},
          {"name": "Torso", "components": [{"type": "BoxCollider", "size": [0.6, 1, 0.4]},
            {"type": "HunterHit", "theHunter": "..", "ragdollEffect": "..", "weightToPin": 0.2}]}
        ]}]})" +
           sceneExtra + R"(
    ]})";
}

// Loads the scene and runs one frame. Hunters have no first moments of grace, so tests may hit at
// once.
struct HunterRig : test::EnemyRig {
    explicit HunterRig(float health = 4, const std::string& hunterExtra = "", const std::string& sceneExtra = "") {
        f.load(hunterScene(health, hunterExtra, sceneExtra));
        hunter = get<Thehunter>("Hunter");
        ragdoll = get<ActiveRagdoll>("Hunter");
        f.frame();
    }
    // Hands back the stone, so a test can check whether the hunter used it up.
    GameObject* hit(std::string_view part) {
        GameObject* s = stone({0, 1, -1});
        touch(get<HunterHit>(part), s);
        return s;
    }
    // Not valid for the whole life of the rig: the component is removed 1.25 s after a death, and
    // from then on a test must look it up again by name.
    Thehunter* hunter = nullptr;
    ActiveRagdoll* ragdoll = nullptr;
};

// The hit that brings the health to 0 decides the kind of kill: Torso, Head, Torso goes 4, 3, 1, 0
// and is no headshot. Unlike a bird, a dead hunter loses no more health, so a third Head leaves 0
// and not -2, with one kill and one counted headshot.
TEST(HunterTest, HeadshotsCostTwoBodyHitsOneAndADeadHunterTakesNoMore) {
    struct Case {
        float health;
        std::vector<std::string_view> hits;  // 0.3 s apart
        float left;
        bool alive;
        // Null when the hunter survives; it is read only in the branch for the dead.
        const char* killHeadshot;
        float fever;
        int headshots;
    } cases[] = {
        {4, {"Head"}, 2, true, nullptr, 0, 0},
        {4, {"Head", "Head"}, 0, false, "\"headshot\":true", 1.0f, 1},
        {4, {"Torso", "Torso", "Torso", "Torso"}, 0, false, "\"headshot\":false", 0.5f, 0},
        {4, {"Torso", "Head", "Torso"}, 0, false, "\"headshot\":false", 0.5f, 0},
        {4, {"Head", "Head", "Head"}, 0, false, "\"headshot\":true", 1.0f, 1},  // the third lands on a dead hunter
        {1, {"Head"}, -1, false, "\"headshot\":true", 1.0f, 1},
    };
    for (const Case& c : cases) {
        HunterRig r(c.health, "", test::kHud);
        for (std::string_view part : c.hits) {
            r.hit(part);
            // Lets the cool-down pass between hits. It also keeps the test short: the oldest kill,
            // in the three-head case, is 0.6 s old when the checks run, so the hunter component is
            // still there to read.
            r.f.runGame(0.3);
        }
        SCOPED_TRACE(testing::Message() << "health " << c.health << ", hits " << c.hits.size());
        EXPECT_FLOAT_EQ(r.hunter->totalHealth, c.left);
        EXPECT_EQ(r.hunter->isAlive, c.alive);
        const auto kills = r.events("kill");
        ASSERT_EQ(kills.size(), c.alive ? 0u : 1u);
        if (!c.alive) {
            EXPECT_NE(kills[0].find(c.killHeadshot), std::string::npos) << kills[0];
            EXPECT_TRUE(r.hunter->hunterAnimator->isInState("Death"));
            // The kill replaces the mesh's own colour with killedMat, #808080, which is 128 in
            // each channel.
            EXPECT_EQ(r.get<MeshRenderer>("Body")->color, (Color{128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1}));
        }
        EXPECT_FLOAT_EQ(FeverMode::instance->currentHeadShots, c.fever);
        EXPECT_EQ(HeadShotCounter::instance->currentHeadShots, c.headshots);
        // Every hunter kill from 20 units is a long shot, headshot or not.
        EXPECT_EQ(r.copiesOf("LongShot"), c.alive ? 0 : 1);
    }
}

TEST(HunterTest, EveryCountedHitRemovesTheStoneAndLeavesTheBodyLimp) {
    HunterRig r;
    GameObject* s = r.hit("Torso");
    EXPECT_FALSE(s->alive()) << "a hunter stops the stone";
    // The weightToPin of the Torso detector, read before any time has passed, since the weight
    // starts to climb back afterwards.
    EXPECT_FLOAT_EQ(r.ragdoll->getPinWeight(), 0.2f);
    RagdollEffect* effect = r.get<RagdollEffect>("Hunter");
    EXPECT_FALSE(effect->checkIfCloseToFullWeight());
    // Within the cool-down: the stone still goes, nothing else happens.
    GameObject* again = r.hit("Torso");
    EXPECT_FLOAT_EQ(r.hunter->totalHealth, 3);
    // The stone of an uncounted contact stays in the world; only a counted hit removes it. The
    // health above shows the same: 4 - 1 = 3, not 2.
    EXPECT_TRUE(again->alive());
    r.f.runGame(1.0);
    EXPECT_GT(r.ragdoll->getPinWeight(), 0.2f) << "it firms up again";
    // Four seconds after the hit in all, by which time the weight has come close to its standing
    // value of 1.
    r.f.runGame(3.0);
    EXPECT_TRUE(effect->checkIfCloseToFullWeight());
}

TEST(HunterTest, AfterAKillingHitThePinWeightIsTheHitsNotTheKillsAndTheBodyLaterLiesDead) {
    // One point of health, so that a single body hit is also the kill.
    HunterRig r(1);
    r.hit("Torso");
    EXPECT_FALSE(r.hunter->isAlive);
    // The hit and the kill both happen inside this one contact, and the weight left at the end
    // must be the 0.2 of Torso.
    EXPECT_FLOAT_EQ(r.ragdoll->getPinWeight(), 0.2f);
    EXPECT_EQ(r.copiesOf("KillFx"), 1);
    // The two checks sit on either side of the 0.75 s mark, at 0.7 s and 0.8 s.
    r.f.runGame(0.7);
    EXPECT_FALSE(r.ragdoll->isDead());
    r.f.runGame(0.1);
    EXPECT_TRUE(r.ragdoll->isDead()) << "0.75 s after the kill";
    ASSERT_NE(r.get<Thehunter>("Hunter"), nullptr) << "the zone still counts it";
    // Brings the total to 1.25 s. Only the component is removed; Ranger and the body under it
    // remain.
    r.f.runGame(0.45);
    EXPECT_EQ(r.get<Thehunter>("Hunter"), nullptr) << "the component is gone 1.25 s after the death";
    EXPECT_NE(r.find("Ranger"), nullptr) << "the body stays";
}

TEST(HunterTest, OverWaterAHunterDrownsAtOnceAndItsRootGoesASecondLater) {
    HunterRig r(4, "", R"(,
      {"name": "Pond", "layer": 4, "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [10, 0.2, 10]}]})");
    // The scene has no ground check, so it is added and filled in by hand after the first frame.
    HunterGroundCheck* check = r.find("Hunter")->addComponent<HunterGroundCheck>();
    check->radius = 2;
    check->offset = 0.5f;
    check->root = r.find("Ranger");
    check->hunter = r.hunter;
    check->waterLayer = 1 << 3;  // not the pond's layer
    r.f.runGame(0.2);
    EXPECT_TRUE(r.hunter->isAlive);
    // waterLayer is a bit mask and not a layer number: 1 << 4 matches the pond's layer 4, while
    // the 1 << 3 used before left the hunter alive over the same water.
    check->waterLayer = 1 << 4;
    // A single frame is enough, and the hunter dies with all four points of health untouched.
    r.f.frame();
    EXPECT_FALSE(r.hunter->isAlive);
    const auto kills = r.events("kill");
    ASSERT_EQ(kills.size(), 1u);
    EXPECT_NE(kills[0].find("\"cause\":\"water\""), std::string::npos);
    // The two checks sit on either side of one second, at 0.95 s and 1.05 s. Here the whole root
    // goes, whereas a hunter killed by a stone leaves its body behind.
    r.f.runGame(0.95);
    EXPECT_NE(r.find("Ranger"), nullptr);
    r.f.runGame(0.1);
    EXPECT_EQ(r.find("Ranger"), nullptr);
}

// A walking hunter `z` ahead of the sling.
struct WalkRig : HunterRig {
    explicit WalkRig(float z)
        : HunterRig(4, R"(, "hasAttackPlayer": true, "moveSpeed": 4, "startMovingAtDistance": 12, "stopAtDistance": 2)",
                    R"(,
            {"name": "Level", "components": [{"type": "CoreLoopUi", "commonLevel": "."}]},
            {"name": "Sling", "components": [{"type": "SlingController"}]})") {
        // Ranger is the root that walks, so it is the one to place. The sling stands at the
        // origin, which makes z the distance between them.
        find("Ranger")->transform().setPosition({0, 0, z});
    }
    float z() { return find("Ranger")->transform().position().z; }
};

// From 10 down to the stop distance of 2 is 8 units, or about 2 s at speed 4. The first check at
// 0.5 s finds it on its way, and the one at 3.5 s finds it arrived.
TEST(HunterTest, AWalkingHunterComesToTheSlingAndAttacksOnce) {
    WalkRig r(10);
    r.f.runGame(0.5);
    EXPECT_LT(r.z(), 9.0f);
    EXPECT_TRUE(r.hunter->hunterAnimator->isInState("Walk"));
    EXPECT_LT(r.find("Ranger")->transform().forward().z, -0.99f) << "it faces the sling";
    r.f.runGame(3.0);
    const auto losses = r.events("loss_signal");
    ASSERT_EQ(losses.size(), 1u);
    EXPECT_NE(losses[0].find("\"source\":\"hunter\""), std::string::npos);
    EXPECT_TRUE(r.hunter->isInAttackMode);
    EXPECT_TRUE(r.hunter->hunterAnimator->isInState("Attack"));
    EXPECT_NEAR(r.z(), 2.0f, 0.1f);
    r.f.runGame(1.0);
    // A further second must bring neither another step nor another loss signal, so arriving is
    // handled once.
    EXPECT_NEAR(r.z(), 2.0f, 0.1f) << "it walks no further";
    EXPECT_EQ(r.events("loss_signal").size(), 1u);
}

// The start distance is 12 and the hunter stands at exactly 12, so it must be nearer than that,
// not just as near, to set off.
TEST(HunterTest, ExactlyAtItsStartDistanceAHunterDoesNotWalk) {
    WalkRig r(12);
    r.f.runGame(1.0);
    EXPECT_FLOAT_EQ(r.z(), 12.0f);
    EXPECT_FALSE(r.hunter->hunterAnimator->isInState("Walk"));
}

TEST(HunterTest, ALimpHunterStandsStillUntilItsBodyIsFirmAgain) {
    WalkRig r(10);
    r.f.runGame(0.3);
    r.hit("Torso");
    // Read straight after the hit, so any step taken while limp would show up as a difference.
    const float z = r.z();
    r.f.runGame(0.5);
    EXPECT_FLOAT_EQ(r.z(), z) << "limp";
    RagdollEffect* effect = r.get<RagdollEffect>("Hunter");
    r.f.runUntil([&] { return effect->checkIfCloseToFullWeight(); }, 5.0);
    const float standing = r.z();
    r.f.runGame(0.3);
    // At speed 4 a walk of 0.3 s covers about 1.2 units, well over the half unit asked for.
    EXPECT_LT(r.z(), standing - 0.5f) << "walking again";
}

// Returns text that begins with a comma, ready to be used as sceneExtra. A randomness of N stands
// for one helmet in N rolls.
std::string levelWith(bool randomHelmet, int randomness) {
    return std::string(R"(,
      {"name": "Level", "components": [{"type": "LevelObjectives", "helmetRandomness": )") +
           std::to_string(randomness) + R"(, "randomHelmet": )" + (randomHelmet ? "true" : "false") + "}]}";
}

// One flag is enough, as with birds, but health plays no part: a hunter with 9 points gets its
// helmet just like one with 1.
TEST(HunterTest, AHelmetDependsOnTheFlagsAndTheRollNeverOnHealth) {
    // helmetRandomness 1 always rolls a helmet; the level's switch and the hunter's flag
    // decide whether it is rolled at all.
    struct Case {
        bool levelRandom;
        bool wearing;
        float health;
        bool helmet;
    } cases[] = {
        {false, false, 4, false}, {false, true, 4, true}, {true, false, 4, true},
        {true, true, 9, true},    {false, true, 1, true},
    };
    for (const Case& c : cases) {
        HunterRig r(c.health, std::string(R"(, "helmet": "Cap", "wearingHelmet": )") + (c.wearing ? "true" : "false"),
                    levelWith(c.levelRandom, 1));
        EXPECT_EQ(r.find("Hunter")->transform().find("Cap")->activeSelf(), c.helmet)
            << c.levelRandom << c.wearing << c.health;
    }
}

TEST(HunterTest, OneHelmetInFourWhenTheLevelRollsOneInFour) {
    HunterRig r(4, R"(, "helmet": "Cap", "wearingHelmet": true)", levelWith(false, 4));
    GameObject* cap = r.find("Hunter")->transform().find("Cap");
    int helmets = 0;
    const int draws = 4000;
    for (int i = 0; i < draws; ++i) {
        // Each call rolls afresh and must switch the cap off as well as on, or the count would
        // only grow after the first success.
        r.hunter->checkForHelmet();
        helmets += cap->activeSelf() ? 1 : 0;
    }
    // With 4000 draws at one in four the share strays by about 0.007 as a rule, so 0.03 is more
    // than four times that and a fair roll almost never fails.
    EXPECT_NEAR(double(helmets) / draws, 0.25, 0.03);
}

// The dog in a level with a core loop.
struct DogRig : test::EnemyRig {
    // Builds the parts the dog acts on: the core loop that takes the loss and the sling whose
    // input it pauses. The dog starts under Yard, away from the origin, so that leaving its parent
    // can be seen.
    DogRig() {
        f.load(R"({"objects": [
          {"name": "Main Camera", "tag": "MainCamera", "position": [0, 2, -6], "components": [{"type": "Camera"}]},
          {"name": "Level", "components": [{"type": "CoreLoopUi", "commonLevel": "."}]},
          {"name": "Sling", "components": [{"type": "SlingController"}]},
          {"name": "Yard", "position": [3, 0, 10], "children": [
            {"name": "Dog", "components": [{"type": "Animator", "controller": "Test"},
              {"type": "BoxCollider", "size": [0.5, 0.6, 1]}, {"type": "DogEnemy", "dogAnimator": ".", "allAnimations": "Walking"}]}]}
        ]})");
        dog = get<DogEnemy>("Dog");
        f.frame();
    }
    DogEnemy* dog = nullptr;
};

TEST(DogTest, AStoneProvokesItAndTheLevelIsLostAboutFourSecondsLater) {
    DogRig r;
    Animator* a = r.get<Animator>("Dog");
    // The test controller starts this flag as false, so the dog has set it by the first frame.
    EXPECT_TRUE(a->getBool("isWalking"));
    test::EnemyRig::touch(r.dog, r.find("Level"));  // not a stone
    EXPECT_FALSE(r.dog->isAttacking);
    // Taken just before the touch with no frame in between, so the delay below is counted from the
    // hit itself.
    const double hitAt = r.world().time().time;
    test::EnemyRig::touch(r.dog, r.stone());
    EXPECT_TRUE(r.dog->isAttacking);
    EXPECT_TRUE(SlingController::instance->isInputPaused) << "the player can fire no more";
    EXPECT_EQ(r.dog->transform().parent(), nullptr) << "it leaves its yard";
    test::EnemyRig::touch(r.dog, r.stone());  // a second stone changes nothing
    // The checks follow the dog through its stages: barking at 0.3 s, running and no longer
    // barking at 1.0 s, and still no loss at 2.0 s.
    r.f.runGame(0.3);
    EXPECT_TRUE(a->getBool("isBarking"));
    r.f.runGame(0.7);
    EXPECT_FALSE(a->getBool("isBarking"));
    EXPECT_TRUE(a->getBool("isRunning"));
    EXPECT_NEAR(r.dog->transform().eulerAngles().y, 90.0f, 0.5f);
    const float z0 = r.dog->transform().position().z;
    r.f.runGame(1.0);
    EXPECT_LT(r.dog->transform().position().z, z0) << "it runs at the player";
    ASSERT_TRUE(r.events("loss_signal").empty());
    // The limit lies 5 s after the hit, past the expected 3.9 s, so the wait ends on the signal
    // and the time check below measures when it came.
    r.f.runUntil([&] { return !r.events("loss_signal").empty(); }, 3.0);
    ASSERT_EQ(r.events("loss_signal").size(), 1u);
    EXPECT_NEAR(r.world().time().time - hitAt, 3.9, 0.05);
    EXPECT_NE(r.events("loss_signal")[0].find("\"source\":\"dog\""), std::string::npos);
    EXPECT_TRUE(CoreLoopUi::instance->checkIfLost());
}

TEST(DogTest, AWinInTheMeantimeLeavesTheDogsLossIgnored) {
    DogRig r;
    test::EnemyRig::touch(r.dog, r.stone());
    r.f.runGame(1.0);
    CoreLoopUi::instance->onWinningGame(0.0f, "test");
    // With the second before the win this makes 4 s, just past the 3.9 s at which the dog reports
    // its loss. The signal is still traced once, but marked as ignored, and the level stays won.
    r.f.runGame(3.0);
    const auto losses = r.events("loss_signal");
    ASSERT_EQ(losses.size(), 1u);
    EXPECT_NE(losses[0].find("\"ignored\":true"), std::string::npos);
    EXPECT_FALSE(CoreLoopUi::instance->checkIfLost());
}

}  // namespace
}  // namespace pb
