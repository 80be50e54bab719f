// The finale prefabs as level designers use them: each plays its finale to the end.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "finale_world.h"
#include "platform/anim_controller.h"
#include "platform/text3d.h"

namespace pb::finaletest {
namespace {

// Plays finales built from the game's prefabs. A test opens a FinaleWorld with assets on, adds the
// game parts, loads a scene from JSON text, sets it going with stones, a velocity or manager
// calls, and steps frames until the core loop has won or a time limit passes. The gallery test
// stops at what is shown. Each test builds its own world, so no state passes between them.
// readAsset returns a file under the assets folder as one string, which the dummy test feeds to
// the controller parser.
std::string readAsset(const std::string& path) {
    std::ifstream in(std::string(PB_SOURCE_DIR) + "/assets/" + path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(FinalePrefabs, BigBallSmashesTheGlassSetUpToThePowerBarsTarget) {
    FinaleWorld fw(1, true);
    fw.addGame();
    // The target sits between whole panes: 4.5 must count as four smashed panes, hence the 4 coins
    // and the 14 panes left standing below.
    fw.power->maxToSmash = 4.5f;
    auto roots = fw.f.load(R"({"objects": [
        {"prefab": "glass_set"},
        {"prefab": "big_ball", "id": "ball", "position": [0, 1.5, 0]}]})");
    ASSERT_EQ(roots.size(), 2u);
    // A Ref turns false once its object is destroyed, so the check after the win can ask about the
    // ball; the raw pointer in roots could not tell.
    Ref<GameObject> ball(roots[1]);
    fw.f.frame();
    ball->getComponent<Rigidbody>()->setVelocity({0, 0, 30});
    ASSERT_GT(fw.until([&] { return fw.core->hasWon; }, 4.0), 0);
    EXPECT_EQ(fw.core->coins, 4);
    EXPECT_EQ(fw.winSource(), "glass");
    fw.f.frame();
    EXPECT_FALSE(ball);
    // The middle pane of each of the first four rows broke, nothing else.
    int standing = 0;
    for (GameObject* r : roots[0]->transform().children())
        if (r->name().rfind("Pane", 0) == 0) ++standing;
    EXPECT_EQ(standing, 18 - 4);
}

TEST(FinalePrefabs, ChickenShotDownTheRoadPaysWhereItComesToRest) {
    // From a gentle shot to a hard one: the harder, the further, up to the chest.
    int lastPaid = 0;
    for (float target : {10.0f, 30.0f, 50.0f}) {
        SCOPED_TRACE(target);
        FinaleWorld fw(1, true);
        fw.addGame();
        fw.power->maxToSmash = target;
        auto roots = fw.chickenRoadReady();
        ASSERT_TRUE(EndingRoadManager::instance);
        GameObject* chicken = roots[1];
        EXPECT_NEAR(chicken->transform().position().x, 0.0f, 1e-3f);
        const Vec3 at = chicken->transform().position();
        fw.stone(at + Vec3{0, 1, -2}, {0, 0, 30});
        ASSERT_GT(fw.until([&] { return fw.core->hasWon; }, 20.0), 0) << "z " << chicken->transform().position().z;
        const int paid = fw.core->coins;
        EXPECT_GE(paid, lastPaid);
        lastPaid = paid;
        if (paid == 200) {
            // Come to rest at the chest: its own end or the chest's, whichever came first.
            EXPECT_TRUE(fw.winSource() == "chest" || fw.winSource() == "chicken") << fw.winSource();
            ASSERT_TRUE(EndingRoadManager::instance->lastPlatform);
            EXPECT_TRUE(EndingRoadManager::instance->lastPlatform->chest->getComponent<EndingChest>()->hasKnocked);
        } else {
            EXPECT_EQ(fw.winSource(), "chicken");
            // It pays the platform it rests on.
            const float z = chicken->transform().position().z;
            EXPECT_EQ(paid, 10 * (1 + int((z - 10 + 10.5f) / 21.0f))) << "z " << z;
        }
    }
    EXPECT_EQ(lastPaid, 200) << "a full-power shot reaches the chest";
}

TEST(FinalePrefabs, DummyFallsToABullsEyeAndLightsItsPad) {
    FinaleWorld fw(1, true);
    fw.addGame();
    std::vector<DataError> errors;
    fw.w.system<AnimationSystem>().addController(
        "Dummy", parseAnimatorController(readAsset("animations/Dummy.json"), "Dummy.json", errors));
    ASSERT_TRUE(errors.empty());
    auto roots = fw.f.load(R"({"objects": [
        {"name": "EndingRoad", "components": [{"type": "EndingRoadManager", "totalRoads": 2, "amountAdditionPerPlatfrom": 25}]},
        {"prefab": "dummy_platform", "position": [0, 0, 20], "rotation": [0, 180, 0]},
        {"prefab": "dummy_platform", "position": [6, 0, 30], "rotation": [0, 180, 0]}]})");
    fw.f.frame();
    auto* dummy = roots[1]->getComponentInChildren<EndingDummy>();
    ASSERT_TRUE(dummy);
    const Vec3 eye = dummy->transform().find("Model/BullsEye")->transform().position();
    fw.stone(eye + Vec3{0, 0, -3}, {0, 0, 30});
    fw.f.runGame(0.5);
    EXPECT_TRUE(dummy->isDead);
    EXPECT_EQ(dummy->animator->currentStateName(), "Die");
    EXPECT_EQ(roots[1]->getComponent<EndingPlatform>()->fillerMesh->color,
              roots[1]->getComponent<EndingPlatform>()->lastGroundMat);
    EXPECT_EQ(fw.core->coins, 25);
    // The other dummy now runs at the player and ends the finale.
    ASSERT_GT(fw.until([&] { return fw.core->hasWon; }, 10.0), 0);
    EXPECT_EQ(fw.winSource(), "dummy");
}

// Three bonus shots at the spinning wheel: each slice hit pays its reward, and the third
// shot ends the finale.
TEST(FinalePrefabs, RouletteThreeBonusShotsPayTheirSlicesAndWin) {
    FinaleWorld fw(2, true);
    fw.addGame();
    auto roots = fw.f.load(R"({"objects": [
        {"prefab": "roulette", "id": "wheel", "position": [0, 0, 10], "active": false},
        {"name": "EndingRoad", "components": [{"type": "EndingRoadManager", "isRouletteEnding": true, "isChickenEnding": true,
          "rouletteEnding": "#wheel"}]}]})");
    fw.f.frame();
    fw.bonus->totalShots = 3;
    EndingRoadManager::instance->spawnNewPlatform();
    fw.bonus->startTheBonusMode();
    ASSERT_TRUE(fw.bonus->isInBonusMode);
    EXPECT_TRUE(roots[0]->activeSelf());
    EXPECT_EQ(fw.moves->availableMoves, 0) << "the roulette adds no moves";
    fw.f.runGame(0.5);
    // Where the slices pass: above the hub by two thirds of the wheel's radius.
    const Transform& wheel = roots[0]->transform().find("Wheel")->transform();
    const float sliceHeight = wheel.position().y + 2.9f * wheel.lossyScale().y;
    int paid = 0;
    for (int shot = 0; shot < 3; ++shot) {
        // The sling counts the bonus shot as it fires; the stone flies at the wheel's hub
        // height, just off the centre, where a slice passes under it sooner or later.
        fw.bonus->decreaseTheMoves();
        const int before = fw.core->coins;
        for (int tries = 0; tries < 20 && fw.core->coins == before; ++tries) {
            fw.stone({0, sliceHeight, 0}, {0, 0, 40});
            fw.f.runGame(0.3);
        }
        ASSERT_GT(fw.core->coins, before) << "shot " << shot;
        paid += fw.core->coins - before;
        if (shot < 2) {
            EXPECT_FALSE(fw.core->hasWon);
        }
    }
    EXPECT_EQ(fw.core->coins, paid);
    EXPECT_TRUE(fw.sling->isInputPaused);
    ASSERT_GT(fw.until([&] { return fw.core->hasWon; }, 1.5), 0);
    EXPECT_FLOAT_EQ(fw.winDelay(), 1.0f);
}

TEST(FinalePrefabs, GalleryShowsAnArrangementOfDucksWithAmounts) {
    FinaleWorld fw(4, true);
    fw.addGame();
    auto roots = fw.f.load(R"({"objects": [{"prefab": "gallery"}]})");
    fw.f.frame();
    EndingGallery* g = EndingGallery::instance.get();
    ASSERT_TRUE(g);
    // This call brings out the arrangement, so ducks and amounts are checked only after it.
    g->showGallery();
    fw.f.frame();
    EXPECT_GE(g->returnTheTotalGalleryDucks(), 3);
    for (EndingTarget* t : fw.w.findObjectsOfType<EndingTarget>()) {
        EXPECT_GT(t->amount, 0);
        EXPECT_EQ(t->txt->text, std::to_string(t->amount));
    }
}

}  // namespace
}  // namespace pb::finaletest
