// The levels built on props, played as a player meets them: Level04's barrels against its
// hunters through to its finale, Level06's button, Level07's cannon.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "game/markers.h"
#include "platform/camera.h"
#include "platform/collider.h"
#include "platform/input.h"
#include "platform/rigidbody.h"
#include "platform/scene.h"
#include "props/explosives.h"
#include "props/triggered_props.h"
#include "support/game_session.h"

namespace pb::test {
namespace {

// The build index of a scene, from the shipped build list.
int buildIndex(const std::string& scene) {
    std::ifstream in(std::string(PB_SOURCE_DIR) + "/assets/game.json");
    const nlohmann::json list = nlohmann::json::parse(in)["scenes"];
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == scene) return int(i);
    ADD_FAILURE() << scene << " is not in the build list";
    return -1;
}

// A stone straight into a target, from 3 units in front of it.
void stoneInto(World& world, const GameObject& target) {
    throwStone(
        world,
        {.at = target.transform().position() + Vec3{0, 0, -3}, .velocity = {0, 0, 30}, .radius = 0.12f, .mass = 0.1f});
}

// The shipped game playing one level scene by its build index (the loader's debug choice).
struct LevelRun : GameSession {
    explicit LevelRun(const std::string& scene)
        : GameSession("props-level", {}, [scene](app::Options& o) { o.level = buildIndex(scene); }) {}
};

TEST(PropLevels, Level04BarrelsClearEveryStopOfHuntersAndTheWalkEndsAtTheRoulette) {
    LevelRun r("Level04");
    r.run(1.0);
    ASSERT_EQ(r.events("level_start").size(), 1u);
    EXPECT_NE(r.events("level_start")[0].find("\"scene\":\"Level04\""), std::string::npos);
    // The first tap starts the walk (and fires a stone).
    Screen& screen = r.world().system<Screen>();
    r.world().system<Input>().pushTap({screen.width * 0.5f, screen.height * 0.55f});
    r.run(1.0);
    EXPECT_EQ(r.events("first_tap").size(), 1u);
    // One barrel at each stop (the first stone may have found one already); its neighbours
    // go off in turn and the blasts reach every hunter.
    const std::vector<std::vector<int>> stops = {{1, 2, 3, 4}, {5, 6, 7, 8, 9}, {10, 11, 12, 13, 14}};
    for (const std::vector<int>& barrels : stops) {
        for (int n : barrels)
            if (GameObject* barrel = r.world().find("Barrel" + std::to_string(n))) {
                barrel->getComponent<BarrelExplosive>()->onDeath();
                break;
            }
        r.run(2.0);
    }
    for (int n = 1; n <= 14; ++n) EXPECT_EQ(r.world().find("Barrel" + std::to_string(n)), nullptr) << n;
    int explosionKills = 0;
    for (const std::string& k : r.events("kill"))
        explosionKills += k.find("\"cause\":\"explosion\"") != std::string::npos;
    EXPECT_EQ(explosionKills, 7);  // every hunter of the level
    EXPECT_FALSE(r.events("slow_motion").empty());
    r.run(1.0);
    EXPECT_EQ(r.events("zone_cleared").size(), 3u);
    // With nothing left standing the character walks on to its finale.
    for (int i = 0; i < 40 && r.events("finale").empty(); ++i) r.run(1.0);
    ASSERT_EQ(r.events("finale").size(), 1u);
    EXPECT_NE(r.events("finale")[0].find("\"kind\":\"roulette\""), std::string::npos);
}

TEST(PropLevels, Level06ButtonReleasesTheWalkAndShowsItsBridge) {
    LevelRun r("Level06");
    r.run(1.0);
    ASSERT_NE(r.world().scenes().activeSceneName(), "Loading");
    GameObject* button = r.world().find("Button1/Button");
    ASSERT_NE(button, nullptr);
    GameObject* bridge = button->getComponent<ButtonTrigger>()->objectToActivate.get();
    ASSERT_NE(bridge, nullptr);
    EXPECT_EQ(bridge->name(), "Reward");
    EXPECT_FALSE(bridge->activeSelf());
    EXPECT_NE(button->getComponent<AimableObject>(), nullptr);
    stoneInto(r.world(), *button);
    r.run(0.5);
    EXPECT_TRUE(button->getComponent<ButtonTrigger>()->hasTriggered);
    EXPECT_EQ(button->getComponent<AimableObject>(), nullptr);
    r.run(1.0);
    EXPECT_TRUE(bridge->activeSelf());
    EXPECT_NEAR(bridge->transform().localScale().x, 1.0f, 0.05f);
    EXPECT_EQ(button->getComponent<EnemyToLookAt>(), nullptr);  // no longer a target
}

TEST(PropLevels, Level07ButtonFiresTheCannonThroughTheBirdsWindow) {
    LevelRun r("Level07");
    r.run(1.0);
    ASSERT_NE(r.world().scenes().activeSceneName(), "Loading");
    GameObject* button = r.world().find("CannonButton/Button");
    ASSERT_NE(button, nullptr);
    GameObject* cannon = button->getComponent<ButtonTrigger>()->objectToActivate.get();
    ASSERT_NE(cannon, nullptr);
    EXPECT_EQ(cannon->name(), "Cannon");
    ASSERT_NE(r.world().find("BirdWindow"), nullptr);
    EXPECT_FALSE(cannon->activeSelf()) << "the cannon waits for the button";
    stoneInto(r.world(), *button);
    r.run(0.6);
    EXPECT_TRUE(cannon->activeSelf());
    // Its shot plays in slow motion.
    ASSERT_TRUE(r.runUntil([&] { return !r.events("slow_motion").empty(); }, 1.0));
    EXPECT_NE(r.events("slow_motion")[0].find("\"scale\":0.35"), std::string::npos) << r.events("slow_motion")[0];
    // The cannon pops up, fires its ball at the window and the window shatters.
    r.run(1.5);
    EXPECT_EQ(r.world().find("BirdWindow"), nullptr);
    bool broken = false;
    for (const std::string& h : r.events("hit"))
        broken |= h.find("\"target\":\"BirdWindow\",\"kind\":\"glass\"") != std::string::npos;
    EXPECT_TRUE(broken);
}

TEST(PropLevels, Level09FlockDriftsAcrossTheSkyAndLevel10ScarecrowLosesItsHat) {
    {
        LevelRun r("Level09");
        r.run(1.0);
        GameObject* flock = r.world().find("DistantFlock");
        ASSERT_NE(flock, nullptr);
        const Vec3 before = flock->transform().position();
        r.run(2.0);
        const Vec3 moved = flock->transform().position() - before;
        // (3, 3, 3) a second along its own axes, which point that speed across the sky.
        EXPECT_NEAR(moved.length(), 2.0f * std::sqrt(27.0f), 0.3f);
        EXPECT_GT(moved.x, 10.0f);
        EXPECT_NEAR(moved.y, 0.0f, 0.5f);
    }
    {
        LevelRun r("Level10");
        r.run(1.0);
        GameObject* hat = r.world().find("Scarecrow/Hat");
        ASSERT_NE(hat, nullptr);
        stoneInto(r.world(), *hat);
        r.run(0.5);
        EXPECT_TRUE(hat->getComponent<LimbDismember>()->hasChopped);
        EXPECT_EQ(hat->transform().localScale(), (Vec3{0, 0, 0}));
        // Its head's collider (a box in the data) takes the head's own round shape at the start.
        GameObject* head = r.world().find("Scarecrow/Head");
        ASSERT_NE(head, nullptr);
        EXPECT_GT(head->getComponent<MeshCollider>()->triangles().size() / 3, 12u);
        GameObject* arm = r.world().find("Scarecrow/ArmL");
        ASSERT_NE(arm, nullptr);
        EXPECT_FALSE(arm->getComponent<LimbDismember>()->hasChopped) << "only the limb that was hit";
    }
}

TEST(PropLevels, Level05BalloonsWeightKnocksTheScarecrowsHatOff) {
    LevelRun r("Level05");
    r.run(1.0);
    GameObject* balloons = r.world().find("BalloonsA");
    GameObject* hat = r.world().find("Scarecrow/Hat");
    ASSERT_NE(balloons, nullptr);
    ASSERT_NE(hat, nullptr);
    stoneInto(r.world(), *balloons);
    ASSERT_TRUE(r.runUntil([&] { return hat->getComponent<LimbDismember>()->hasChopped; }, 3.0))
        << "the weight fell without touching the hat";
    EXPECT_FALSE(r.world().find("Scarecrow/ArmL")->getComponent<LimbDismember>()->hasChopped);
    // The burst is heard as a pop of its own.
    const auto sounds = r.events("sound");
    EXPECT_TRUE(std::any_of(sounds.begin(), sounds.end(),
                            [](const std::string& s) { return s.find("\"clip\":\"pop\"") != std::string::npos; }));
}

}  // namespace
}  // namespace pb::test
