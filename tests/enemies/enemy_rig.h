// Small enemy scenes for the tests: a world with the game's types, a test animator
// controller with every state the enemies ask for, stones on the stone layer, contacts
// delivered by hand (or by the physics world), and the trace lines kept for assertions.
#pragma once

#include <string>
#include <vector>

#include "enemies/bird.h"
#include "enemies/bird_behaviour.h"
#include "enemies/hunter.h"
#include "platform/anim.h"
#include "platform/anim_controller.h"
#include "platform/collider.h"
#include "platform/physics.h"
#include "platform/registry.h"
#include "platform/rigidbody.h"
#include "support/game_fixture.h"

namespace pb::test {

inline constexpr const char* kTestController = R"({
  "bools": {"isWalking": false, "isBarking": false, "isRunning": false},
  "states": [
    {"name": "Idle", "loop": true, "length": 1},
    {"name": "Flying", "loop": true, "length": 1},
    {"name": "Walking", "loop": true, "length": 1},
    {"name": "Walk", "loop": true, "length": 1},
    {"name": "Damage", "length": 0.5},
    {"name": "Attack", "length": 0.5},
    {"name": "Death", "length": 1}
  ]
})";

// The level pieces enemies report to: fever meter, headshot counter, pop-ups (a long-shot
// text from 15 units), and the player 20 units behind the origin.
inline constexpr const char* kHud = R"(,
  {"name": "LongShot", "active": false},
  {"name": "Tick1", "components": [{"type": "Text"}]}, {"name": "Tick2", "components": [{"type": "Text"}]}, {"name": "Tick3", "components": [{"type": "Text"}]},
  {"name": "Hud", "components": [{"type": "FeverMode", "headShotsToActivate": 100},
    {"type": "HeadShotCounter", "hudTicks": ["/Tick1", "/Tick2", "/Tick3"], "hudObjectiveDescriptions": ["/Tick1", "/Tick2", "/Tick3"]},
    {"type": "GameplayUiFeedback", "sharpShooterTxt": "/LongShot", "longShotRange": 15}]},
  {"name": "Player", "position": [0, 0, -20], "components": [{"type": "CharacterMovement"}]})";

class EnemyRig {
public:
    EnemyRig() {
        std::vector<DataError> errors;
        auto ctrl = parseAnimatorController(kTestController, "Test.json", errors);
        EXPECT_TRUE(errors.empty());
        f.world().system<AnimationSystem>().addController("Test", ctrl);
    }

    World& world() { return f.world(); }
    GameObject* find(std::string_view name) { return f.world().find(name); }
    template <class T>
    T* get(std::string_view name) {
        GameObject* o = find(name);
        return o ? o->getComponent<T>() : nullptr;
    }

    // A stone: a small body on the stone layer, at rest until a test touches with it.
    GameObject* stone(Vec3 at = {0, 0, -5}) {
        return throwStone(f.world(), {.at = at, .radius = 0.1f, .swept = false});
    }
    // What the physics world would deliver to `to` when `from` touches it.
    static void touch(Component* to, GameObject* from) { to->onCollisionEnter(contactWith(from)); }
    // Trace lines of one event.
    std::vector<std::string> events(std::string_view name) const { return f.events(name); }
    // Active copies of a template (effects spawned at the target).
    int copiesOf(std::string_view name) {
        int n = 0;
        for (GameObject* r : f.world().roots())
            if (r->alive() && r->activeSelf() && r->name() == name) ++n;
        return n;
    }

    GameFixture f;
};

}  // namespace pb::test
