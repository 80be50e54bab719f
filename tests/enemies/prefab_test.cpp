// The enemy prefabs as designers place them: a stone thrown by the physics world at each
// one's head finds its detectors, its bird or hunter, its effects and its bar.
#include <gtest/gtest.h>

#include "enemy_rig.h"
#include "platform/anim.h"

namespace pb {
namespace {

// Loads the prefabs and animator controllers from the source tree, stands one enemy on a ground
// slab and throws moving stones at it, so that hits come out of the collision step. Each test
// places a prefab, finds its parts by path, throws and then checks. A throw itself advances the
// game by 0.3 s, so the checks after it see the result of the contact.
const std::string kAssets = std::string(PB_SOURCE_DIR) + "/assets";

struct PrefabRig {
    PrefabRig() : f(1, kAssets) { test::addShippedControllers(f.world(), {"Bird", "BirdAttacking", "Hunter", "Dog"}); }
    // Birds stand with their body 0.45 above the ground, hunters and dogs on it.
    void place(const std::string& prefab, float height = 0) {
        f.load(R"({"objects": [
          {"name": "Ground", "components": [{"type": "BoxCollider", "size": [20, 0.2, 20], "center": [0, -0.1, 0]}]},
          {"prefab": ")" +
               prefab + R"(", "id": "it", "position": [0, )" + std::to_string(height) +
               R"(, 6], "rotation": [0, 180, 0]}]})");
        f.runGame(0.6);  // past a bird's first moments
    }
    // A stone thrown from in front at a world point.
    void throwAt(Vec3 target) {
        test::throwStone(f.world(), {.at = target + Vec3{0, 0, -1.5f}, .velocity = {0, 0, 25}, .radius = 0.1f});
        f.runGame(0.3);
    }
    Vec3 at(std::string_view path) { return f.world().find(path)->transform().position(); }
    test::GameFixture f;
};

TEST(EnemyPrefabTest, APerchedBirdDiesFromAStoneOnItsHead) {
    PrefabRig r;
    r.place("bird", 0.45f);
    TheBird* bird = r.f.world().find("Crow/Bird")->getComponent<TheBird>();
    ASSERT_NE(bird, nullptr);
    EXPECT_TRUE(bird->birdAnimator->isInState("Idle")) << "standing on the ground";
    r.throwAt(r.at("Crow/Bird/Head"));
    // The bird's fields are read before the extra second, after which the whole Crow object is
    // gone and its health bar with it.
    EXPECT_TRUE(bird->isDead);
    EXPECT_LE(bird->totalHealth, 0);
    r.f.runGame(1.0);
    EXPECT_EQ(r.f.world().find("Crow"), nullptr);
    EXPECT_EQ(r.f.world().find("HealthBar"), nullptr);
}

TEST(EnemyPrefabTest, AHelmetedBirdLosesItsHelmetFirst) {
    PrefabRig r;
    r.place("bird_helmet", 0.45f);
    TheBird* bird = r.f.world().find("HelmetCrow/Bird")->getComponent<TheBird>();
    ASSERT_TRUE(bird->helmet && bird->helmet->activeInHierarchy());
    // Aimed 0.1 above the head's centre to meet the helmet; the next throw goes for the centre
    // itself.
    r.throwAt(r.at("HelmetCrow/Bird/Head") + Vec3{0, 0.1f, 0});
    EXPECT_FALSE(bird->helmet);
    EXPECT_FALSE(bird->isDead);
    r.f.runGame(0.3);
    r.throwAt(r.at("HelmetCrow/Bird/Head"));
    EXPECT_TRUE(bird->isDead);
}

TEST(EnemyPrefabTest, AHunterGoesLimpOnAHitAndLiesDeadAfterTwoHeadshots) {
    PrefabRig r;
    r.place("hunter");
    Thehunter* hunter = r.f.world().find("Hunter/Body")->getComponent<Thehunter>();
    ASSERT_NE(hunter, nullptr);
    // Kept separately because Thehunter is removed from the body before the test ends, while the
    // ragdoll is still read afterwards.
    ActiveRagdoll* ragdoll = hunter->activeRagdoll.get();
    r.throwAt(r.at("Hunter/Body/Head"));
    EXPECT_FLOAT_EQ(hunter->totalHealth, 2);
    EXPECT_FALSE(hunter->ragdollEffect->checkIfCloseToFullWeight()) << "still limp";
    EXPECT_LT(ragdoll->leanAngle(), -5.0f) << "the body visibly leans";
    r.f.runGame(0.3);
    // The first headshot left 2 health and this one takes the remaining 2. With the 2 s that
    // follow, both the delayed ragdoll death and the later removal of the component have passed.
    r.throwAt(r.at("Hunter/Body/Head"));
    EXPECT_FALSE(hunter->AmIAlive());
    r.f.runGame(2.0);
    EXPECT_TRUE(ragdoll->isDead());
    EXPECT_GT(ragdoll->collapse(), 0.99f) << "flat on the ground";
    EXPECT_EQ(r.f.world().find("Hunter/Body")->getComponent<Thehunter>(), nullptr);
}

TEST(EnemyPrefabTest, TheDogTakesAStoneAndRuns) {
    PrefabRig r;
    r.place("dog");
    DogEnemy* dog = r.f.world().find("Dog")->getComponent<DogEnemy>();
    ASSERT_NE(dog, nullptr);
    r.throwAt(r.at("Dog") + Vec3{0, 0.6f, 0});
    EXPECT_TRUE(dog->isAttacking);
    r.f.runGame(1.0);
    // Checks the state by name, which needs the real Dog controller: the small test controller has
    // no Run state.
    EXPECT_TRUE(dog->dogAnimator->isInState("Run"));
}

// The trace names a bird or a hunter by the instance the level places and names, whatever
// the prefab calls the object inside (a circling bird's inner bird is "Flyer").
TEST(EnemyPrefabTest, TheTraceNamesEnemiesByTheInstanceTheLevelNames) {
    struct Case {
        const char* instance;  // the scene's object for the prefab instance
        const char* head;      // path to the head collider
        const char* reported;
    };
    const Case cases[] = {
        {R"({"prefab": "bird_spline", "name": "Swift", "position": [0, 2, 6],
             "overrides": [{"path": "Carrier", "component": "SplineSpeedWalker", "set": {"speed": 0}}]})",
         "Swift/Carrier/Flyer/Bird/Head", "Swift"},
        {R"({"prefab": "bird", "name": "Robin", "position": [0, 0.45, 6], "rotation": [0, 180, 0]})", "Robin/Bird/Head",
         "Robin"},
        {R"({"prefab": "bird", "position": [0, 0.45, 6], "rotation": [0, 180, 0]})", "Crow/Bird/Head", "Crow"},
        {R"({"prefab": "hunter", "name": "Rolf", "position": [0, 0, 6], "rotation": [0, 180, 0]})", "Rolf/Body/Head",
         "Rolf"},
        // Two birds under one named holder that is no prefab instance: each keeps its own name.
        {R"({"name": "Perches", "position": [0, 0.45, 6], "children": [
             {"prefab": "bird", "name": "Jay", "rotation": [0, 180, 0]}, {"prefab": "bird", "name": "Wren", "position": [3, 0, 0]}]})",
         "Perches/Jay/Bird/Head", "Jay"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported);
        PrefabRig r;
        r.f.load(std::string(R"({"objects": [)") + c.instance + "]}");
        r.f.runGame(0.6);
        ASSERT_NE(r.f.world().find(c.head), nullptr);
        r.throwAt(r.at(c.head));
        const std::vector<std::string> hits = r.f.events("hit");
        const std::string hit = hits.empty() ? std::string() : hits.front();
        EXPECT_NE(hit.find(std::string("\"target\":\"") + c.reported + "\""), std::string::npos) << hit;
    }
}

}  // namespace
}  // namespace pb
