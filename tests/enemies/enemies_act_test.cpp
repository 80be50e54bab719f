// Every attacker of every shipped level acts where the player meets it: the player walks the
// level and is held at each stop with that zone's targets left standing for a while, then the
// zone is cleared by hand and the walk goes on. Every attacking bird must have set off at the
// player (its enemy fly line, or attack) and every walking hunter must have walked. The
// attackers here never arrive (their arrival distance is taken away), so one attacker's
// arrival does not end the level before the others are met.
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "enemies/bird.h"
#include "enemies/bird_behaviour.h"
#include "enemies/hunter.h"
#include "flow/core_loop_ui.h"
#include "game/markers.h"
#include "platform/camera.h"
#include "platform/input.h"
#include "props/triggered_props.h"
#include "support/game_session.h"
#include "traversal/character_movement.h"
#include "traversal/zone.h"

namespace pb::test {
namespace {

// Seconds of play the player stands at each stop before its zone is cleared: every attacker
// in range sets off at once, a walking hunter as soon as the sling is in its range.
constexpr double kHold = 3.0;

class EveryAttackerActs : public testing::TestWithParam<int> {};

TEST_P(EveryAttackerActs, HeldAtEachStop) {
    const int level = GetParam();
    GameSession run("act", {}, [&](app::Options& o) { o.level = level; });
    ASSERT_TRUE(run.runUntil([&] { return !run.events("level_start").empty(); }, 5.0));
    run.run(0.5);
    CharacterMovement* player = CharacterMovement::instance.get();
    ASSERT_TRUE(player && CoreLoopUi::instance);

    std::set<std::string> birds, hunters;
    for (BirdAttacking* b : run.world().findObjectsOfType<BirdAttacking>()) {
        if (!b->hasAttackPlayer) continue;
        if (const TheBird* bird = b->getComponent<TheBird>()) birds.insert(std::string(bird->traceName()));
        b->stopAtDistance = -1.0f;
    }
    for (Thehunter* h : run.world().findObjectsOfType<Thehunter>()) {
        if (!h->hasAttackPlayer) continue;
        hunters.insert(std::string(h->traceName()));
        h->stopAtDistance = -1.0f;
    }
    // Buttons hold the walk until shot; no stone flies here.
    for (ButtonTrigger* b : run.world().findObjectsOfType<ButtonTrigger>())
        if (GameObject* stop = b->aimableScriptObject.get())
            if (AimableObject* marker = stop->getComponent<AimableObject>()) run.world().destroy(marker);

    CoreLoopUi::instance->hideTutorial();
    const Screen& screen = run.world().system<Screen>();
    run.world().system<Input>().pushTap({screen.width * 0.5f, screen.height * 0.55f});
    double stoppedSince = -1;
    const bool walked = run.runUntil(
        [&] {
            if (player->hasWon || CoreLoopUi::instance->checkIfLost()) return true;
            const double now = run.world().time().time;
            if (!player->isStoppedAtPoint() || player->walkerSpeed() > 0.01f) {
                stoppedSince = -1;
                return false;
            }
            if (stoppedSince < 0) stoppedSince = now;
            if (now - stoppedSince < kHold) return false;
            // Held long enough: the zone of this stop is cleared by hand.
            for (Zone* z : run.world().findObjectsOfType<Zone>()) {
                const AimableObject* own = z->gameObject().getComponentInChildren<AimableObject>();
                GameObject* holder = z->birdsHolder.get();
                if (own != player->closestWaypoint.get() || !holder) continue;
                for (GameObject* t : holder->transform().children()) run.world().destroy(t);
            }
            stoppedSince = -1;
            return false;
        },
        240.0);
    ASSERT_TRUE(walked);
    EXPECT_FALSE(CoreLoopUi::instance->checkIfLost()) << "no attacker arrives in this run";

    std::set<std::string> flew, walkedHunters;
    for (const std::string& line : run.events("enemy")) {
        const nlohmann::json j = nlohmann::json::parse(line);
        const std::string kind = j.value("kind", ""), action = j.value("action", "");
        if (kind == "bird" && (action == "fly" || action == "attack")) flew.insert(j.value("target", ""));
        if (kind == "hunter" && action == "walk") walkedHunters.insert(j.value("target", ""));
    }
    for (const std::string& b : birds) EXPECT_TRUE(flew.count(b)) << "the attacking bird " << b << " never flew";
    for (const std::string& h : hunters)
        EXPECT_TRUE(walkedHunters.count(h)) << "the walking hunter " << h << " never walked";
}

INSTANTIATE_TEST_SUITE_P(ShippedLevels, EveryAttackerActs, testing::Range(1, 51),
                         [](const testing::TestParamInfo<int>& info) { return "Level" + std::to_string(info.param); });

}  // namespace
}  // namespace pb::test
