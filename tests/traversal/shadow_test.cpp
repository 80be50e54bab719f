// The character's blob shadow lies on the ground it walks on, also where the path climbs onto
// a raised walkway: Level01 edited as a designer would, played by the bot.
#include <cmath>

#include <gtest/gtest.h>

#include "platform/render.h"
#include "support/edited_assets.h"
#include "support/game_session.h"
#include "traversal/character_movement.h"

namespace pb {
namespace {

using nlohmann::json;

TEST(BlobShadowOnTheGround, TheCharactersShadowFollowsTheWalkwayItClimbsOnto) {
    test::EditedAssets assets("shadow-assets");
    assets.editScene("Level01", [](json& d) {
        json& player = *test::EditedAssets::find(d["objects"], "Player");
        player["overrides"][0]["set"]["points"] = json::parse(R"([
            {"position": [0, 0, 0], "autoHandles": true}, {"position": [0, 0, 4], "autoHandles": true},
            {"position": [0, 1.2, 8], "autoHandles": true}, {"position": [0, 1.2, 40], "autoHandles": true},
            {"position": [0, 1.2, 62], "autoHandles": true}])");
        // A boardwalk 1.2 high from z 7.5 on, and its ramp.
        d["objects"].push_back(json::parse(R"({"name": "Walkway", "position": [0, 0.6, 35], "scale": [2.4, 1.2, 55],
            "components": [{"type": "MeshRenderer", "shape": "box", "color": "#b08050"}, {"type": "BoxCollider"}]})"));
    });
    test::GameSession run("shadow", {}, [&](app::Options& o) {
        o.assetsDir = assets.path();
        o.autoplay = true;
        o.level = 1;
        o.bot.miss = 0;
    });
    int onTheWalkway = 0;
    run.runUntil(
        [&] {
            CharacterMovement* c = CharacterMovement::instance.get();
            if (!c) return false;
            const Vec3 at = c->transform().position();
            BlobShadow* shadow = c->getComponent<BlobShadow>();
            if (!shadow || at.z < 9.0f || std::abs(at.y - 1.2f) > 0.05f) return false;
            ++onTheWalkway;
            const BlobShadow::Footprint f = shadow->footprint();
            EXPECT_NEAR(f.center.y, 1.2f, 0.05f) << "at z " << at.z;
            EXPECT_NEAR(f.alpha, shadow->opacity, 0.03f) << "as dark as on flat ground";
            return onTheWalkway >= 120 || !run.events("level_won").empty();
        },
        120.0);
    EXPECT_GT(onTheWalkway, 60) << "the character never walked the walkway";
}

}  // namespace
}  // namespace pb
