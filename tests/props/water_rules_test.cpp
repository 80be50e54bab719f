// The water of a shipped level as the player meets it: a bird knocked into it drowns once,
// under the name the level gives it, and a bird already brought down never dies again there.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "enemies/bird.h"
#include "platform/collider.h"
#include "platform/rigidbody.h"
#include "platform/scene.h"
#include "props/triggered_props.h"
#include "sling/the_stone.h"
#include "support/game_session.h"

namespace pb {
namespace {

class PondLevel : public test::GameSession {
public:
    PondLevel() : GameSession("water") {
        EXPECT_TRUE(runUntil([&] { return !events("level_start").empty(); }, 3.0));
        world().scenes().load(std::string_view("Level05"));
        run(1.0);  // past the birds' grace at the start
    }
    WaterCollider* water() { return world().findObjectOfType<WaterCollider>(); }
    // A bird of the level that is not over the water yet.
    TheBird* someBird() {
        for (TheBird* b : world().findObjectsOfType<TheBird>())
            if (b->rootObject && !b->isDead) return b;
        return nullptr;
    }
    // Puts the bird's whole body under the water's surface, as a fall into it would.
    void dunk(TheBird& bird) {
        const Vec3 under = water()->transform().position() + Vec3{0, -0.8f, 0};
        if (bird.hasFallenOff)
            bird.transform().setPosition(under);
        else
            bird.rootObject->transform().setPosition(under);
    }
    std::vector<std::string> killsOf(const std::string& name) const {
        std::vector<std::string> out;
        for (const std::string& l : events("kill"))
            if (l.find("\"target\":\"" + name + "\"") != std::string::npos) out.push_back(l);
        return out;
    }
};

TEST(Water, ABirdDrownsOnceUnderItsLevelName) {
    PondLevel game;
    ASSERT_TRUE(game.water());
    TheBird* bird = game.someBird();
    ASSERT_TRUE(bird);
    const std::string name = bird->rootObject->name();
    game.dunk(*bird);
    game.run(0.5);
    const std::vector<std::string> kills = game.killsOf(name);
    ASSERT_EQ(kills.size(), 1u) << "no drowning under the level's name \"" << name << "\"";
    EXPECT_NE(kills[0].find(R"("cause":"water")"), std::string::npos) << kills[0];
    EXPECT_TRUE(game.killsOf("Bird").empty());
}

TEST(Water, ABirdAlreadyDownNeverDiesAgainInIt) {
    PondLevel game;
    TheBird* bird = game.someBird();
    ASSERT_TRUE(bird);
    const std::string name = bird->rootObject->name();
    // A stone to the head, as the sling throws it.
    GameObject* head = bird->gameObject().transform().find("Head");
    ASSERT_TRUE(head);
    const Vec3 at = head->transform().position();
    test::throwStone(game.world(),
                     {.at = at + Vec3{0, 0, -3}, .velocity = {0, 0, 40}, .radius = 0.2f, .asStone = true});
    ASSERT_TRUE(game.runUntil([&] { return !game.killsOf(name).empty(); }, 2.0)) << "the stone did not kill";
    // Its falling body lands in the pond before it is taken away.
    game.dunk(*bird);
    game.run(0.5);
    const std::vector<std::string> kills = game.killsOf(name);
    ASSERT_EQ(kills.size(), 1u);
    EXPECT_NE(kills[0].find(R"("cause":"stone")"), std::string::npos);
    EXPECT_TRUE(game.killsOf("Bird").empty()) << "a second death in the water";
}

}  // namespace
}  // namespace pb
