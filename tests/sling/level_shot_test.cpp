// The character's own sling in the first level: a tap on a target fires a stone from the
// pouch through the character's camera, starts the walk and spends a move.
#include <fstream>

#include <nlohmann/json.hpp>

#include "flow/flow_game.h"
#include "platform/camera.h"
#include "platform/input.h"
#include "sling/moves.h"
#include "sling/sling_controller.h"
#include "sling/the_stone.h"

namespace pb::test {
namespace {

// A copy of the game's assets whose first level holds a row of marked boxes ahead of the
// character and a limited shot budget.
std::filesystem::path assetsWithTargets() {
    namespace fs = std::filesystem;
    fs::path dir = test::freshTempPath("sling-assets");
    fs::copy(test::shippedAssets(), dir, fs::copy_options::recursive);
    const fs::path level = dir / "scenes/Level01.json";
    nlohmann::json scene = nlohmann::json::parse(readFile(level));
    auto& objects = scene["objects"];
    for (auto it = objects.begin(); it != objects.end();) {
        bool objectives = false;
        for (const auto& c : (*it).value("components", nlohmann::json::array()))
            objectives = objectives || c.value("type", "") == "LevelObjectives";
        it = objectives ? objects.erase(it) : it + 1;
    }
    objects.push_back(
        {{"name", "Objectives"}, {"components", {{{"type", "LevelObjectives"}, {"LimitedMoves", true}}}}});
    for (int i = 0; i < 5; ++i)
        objects.push_back(
            {{"name", "Box" + std::to_string(i)},
             {"position", {-2.0 + i, 1.5, 24.0}},
             {"components", {{{"type", "BoxCollider"}, {"size", {0.8, 0.8, 0.8}}}, {{"type", "EnemyToLookAt"}}}}});
    std::ofstream(level) << scene.dump(1);
    return dir;
}

TEST(SlingInLevel, ATapOnATargetFiresTheCharactersSlingStartsTheWalkAndSpendsAMove) {
    const std::filesystem::path assets = assetsWithTargets();
    {
        FlowGame game(assets.string(), freshDataDir("sling"));
        ASSERT_TRUE(game.runUntil([&] { return game.inScene("Level01"); }, 5.0));
        game.run(0.5);
        SlingController* sling = SlingController::instance.get();
        MovesUiManager* moves = MovesUiManager::instance.get();
        ASSERT_TRUE(sling && moves);
        const int budget = moves->availableMoves;
        ASSERT_GT(budget, 0);
        EXPECT_FALSE(sling->isInputPaused);

        GameObject* box = game.world().find("Box1");
        Camera* cam = Camera::main(game.world());
        ASSERT_TRUE(box && cam);
        const Vec3 p = cam->worldToScreenPoint(box->transform().position());
        Input& input = game.world().system<Input>();
        input.pushMouseDown({p.x, p.y});
        game.world().frame(1.0 / 60.0);
        input.pushMouseUp({p.x, p.y});
        ASSERT_TRUE(game.runUntil([&] { return !game.events("shot").empty(); }, 1.0));
        EXPECT_EQ(game.events("first_tap").size(), 1u);
        EXPECT_EQ(sling->lastHit.object, "Box1");
        EXPECT_EQ(moves->availableMoves, budget - 1);
        EXPECT_NE(game.events("shot")[0].find("\"moves\":" + std::to_string(budget - 1)), std::string::npos);

        std::vector<TheStone*> stones = game.world().findObjectsOfType<TheStone>();
        ASSERT_EQ(stones.size(), 1u);
        Ref<TheStone> stone(stones[0]);
        // It leaves from the pouch of the sling in the character's hand, and reaches the box.
        EXPECT_LT((stone->transform().position() - sling->lether->transform().position()).length(), 3.0f);
        ASSERT_TRUE(game.runUntil([&] { return !stone || stone->checkIfHasCollided(); }, 1.5));
        ASSERT_NE(stone.get(), nullptr);
        EXPECT_LT((stone->transform().position() - box->transform().position()).length(), 1.5f);
    }
    std::filesystem::remove_all(assets);
}

}  // namespace
}  // namespace pb::test
