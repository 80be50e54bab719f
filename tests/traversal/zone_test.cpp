// Zones: counting the birds and hunters under the holder, removal once none is left (with
// the stop marker, so the character walks on), and the zone sequencer.
#include "traversal/zone.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "enemies/bird.h"
#include "enemies/hunter.h"
#include "platform/world.h"
#include "traversal_scene.h"

namespace pb::test {
namespace {

class ZoneFixture : public WalkFixture {
public:
    // Holds the text of each zone_cleared event so far, so its size tells how many zones were
    // cleared and the text tells which.
    std::vector<std::string> cleared() const { return events("zone_cleared"); }
    // A body hit and a headshot: the bird dies, and its top object goes 1 s later.
    void kill(const char* path) { world().find(path)->getComponent<TheBird>()->KillMeNow(false); }
};

// A zone with its stop marker 2 ahead of the character and `targets` under its holder.
std::string zoneScene(const std::string& targets) {
    // The stop is a child of the zone, so removing the zone removes the stop as well and frees the
    // character. Bird3 stands outside the zone, to show that only what is under the holder counts.
    return walkScene(R"(,
  {"name": "Zone1", "components": [{"type": "Zone", "birdsHolder": "Targets"}], "children": [
    {"name": "Stop", "position": [0, 0, 3], "components": [{"type": "AimableObject"}]},
    {"name": "Targets", "children": [)" +
                     targets + R"(]}]},
  {"name": "Bird3", "position": [0, 0, 20], "components": [{"type": "TheBird", "rootObject": "."}]})");
}

constexpr const char* kTwoBirds = R"(
      {"name": "Bird1", "position": [-2, 1, 8], "components": [{"type": "TheBird", "rootObject": "."}]},
      {"name": "Bird2", "position": [2, 1, 8], "components": [{"type": "TheBird", "rootObject": "."}]})";

TEST(Zones, ClearedAfterTheLastBirdsRemovalAndTheNextRecount) {
    ZoneFixture f;
    f.load(zoneScene(kTwoBirds));
    f.frame();
    Zone* zone = f.world().findObjectOfType<Zone>();
    EXPECT_EQ(zone->returnTheTargets(), 2);

    // Dead birds that are not under the holder do not matter.
    f.kill("Bird3");
    f.kill("Zone1/Targets/Bird1");
    f.runGame(2.0);
    ASSERT_NE(f.world().find("Zone1"), nullptr);
    // Two seconds cover the 1 s before Bird1's object goes and the recount after it, so the count
    // has dropped to one while the zone still stands.
    EXPECT_EQ(zone->returnTheTargets(), 1);

    // The tap comes only now, with a living bird left, so that the character is held by this
    // zone's stop when the last bird dies.
    f.player().startTheMovement();
    f.runGame(1.0);
    ASSERT_TRUE(f.player().isStoppedAtPoint());

    f.kill("Zone1/Targets/Bird2");
    const double killedAt = f.world().time().time;
    const double goneAt = f.runUntil([&] { return f.world().find("Zone1") == nullptr; }, 3.0);
    ASSERT_GT(goneAt, 0.0);
    // The lower bound is the 1 s the dead bird's object remains: the zone waits for its removal,
    // not for the death. The upper bound adds one recount interval of 0.25 s and a little slack
    // for the frames.
    EXPECT_GE(goneAt - killedAt, 1.0);
    EXPECT_LE(goneAt - killedAt, 1.25 + 0.04);
    ASSERT_EQ(f.cleared().size(), 1u);
    EXPECT_NE(f.cleared()[0].find("\"zone\":\"Zone1\""), std::string::npos);

    // Its stop marker went with it: the character walks on at the next refresh.
    const double releasedAt = f.runUntil([&] { return !f.player().isStoppedAtPoint(); }, 1.0);
    ASSERT_GT(releasedAt, 0.0);
    // The marker refresh comes every 0.1 s, so the hold may outlast the zone by that much plus one
    // physics step of 0.02.
    EXPECT_LE(releasedAt - goneAt, 0.1 + 0.02 + 1e-6);
    f.runGame(2.0);
}

TEST(Zones, WhatKeepsAZoneAndWhatDoesNot) {
    struct Case {
        const char* what;
        const char* targets;
        bool addHunterAfterStart;
        bool kept;
        int count;
    };
    // The count and the fate of the zone are separate columns because they can disagree: the late
    // hunter keeps its zone although the count is still 0. Birds and hunters that are inactive, or
    // sit under an inactive object, neither count nor keep it.
    const Case cases[] = {
        {"no targets at all: gone at its first step", "", false, false, 0},
        {"a hunter that arrived after the count", "", true, true, 0},
        {"a counted hunter",
         R"({"name": "Hunter", "children": [{"name": "Hips", "children": [{"name": "Head", "components": [{"type": "EnemyToLookAt"}]}]}], "components": [{"type": "Thehunter"}]})",
         false, true, 1},
        {"a bird still in its egg only",
         R"({"name": "Egg", "children": [{"name": "Inside", "active": false, "children": [{"name": "Chick", "components": [{"type": "TheBird", "rootObject": "."}]}]}]})",
         false, false, 0},
        {"an inactive hunter", R"({"name": "Hunter", "active": false, "components": [{"type": "Thehunter"}]})", false,
         false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZoneFixture f;
        f.load(zoneScene(c.targets));
        if (c.addHunterAfterStart) {
            // The frame has to come before the hunter is made, so that the zone has taken its
            // first count without it.
            f.frame();
            f.make<Thehunter>("LateHunter", f.world().find("Zone1/Targets"));
        }
        // Before the first recount.
        f.runGame(0.1);
        EXPECT_EQ(f.world().find("Zone1") != nullptr, c.kept);
        if (c.kept) {
            EXPECT_EQ(f.world().findObjectOfType<Zone>()->returnTheTargets(), c.count);
        }
        f.runGame(1.0);
        // Well past the 0.25 s recount the answer must be the same: a kept zone is not dropped
        // later, and a cleared one has reported itself exactly once.
        EXPECT_EQ(f.world().find("Zone1") != nullptr, c.kept);
        EXPECT_EQ(f.cleared().size(), c.kept ? 0u : 1u);
    }
}

TEST(Zones, RecountWaitsInGameTime) {
    ZoneFixture f;
    f.load(zoneScene(kTwoBirds));
    f.frame();
    f.world().setTimeScale(0.25f);
    // The birds are destroyed outright instead of killed, which leaves out the 1 s delay and makes
    // the recount the only wait being timed.
    f.world().destroy(f.world().find("Zone1/Targets/Bird1"));
    f.world().destroy(f.world().find("Zone1/Targets/Bird2"));
    // A quarter of a second of game time is a whole second of real time at a quarter speed.
    f.runReal(0.9);
    EXPECT_NE(f.world().find("Zone1"), nullptr);
    f.runReal(0.2);
    EXPECT_EQ(f.world().find("Zone1"), nullptr);
}

TEST(Zones, SequencerSwitchesTheFourZonesOnInTurnThenTheConfetti) {
    WalkFixture f;
    std::string zones;
    // Each zone is its own holder and has no birds, and starts inactive so that the sequencer
    // decides when it runs. They are written after the sequencer, so its references point forward
    // to objects later in the scene.
    for (int i = 1; i <= 4; ++i)
        zones += R"(, {"name": "Z)" + std::to_string(i) + R"(", "id": "z)" + std::to_string(i) +
                 R"(", "active": false, "components": [{"type": "Zone", "birdsHolder": "."}]})";
    f.load(R"({"objects": [
  {"name": "Confetti", "id": "confetti", "active": false},
  {"name": "Sequencer", "components": [{"type": "ZoneManager", "allZones": ["#z1", "#z2", "#z3", "#z4"], "confetti": "#confetti"}]})" +
           zones + "]}");
    ZoneManager& m = *ZoneManager::instance;
    // Two targets are announced before any frame runs, so the sequencer has a count to wait on and
    // must stay at 0 until both are taken off again.
    m.increaseTargets(2);
    f.frames(3);
    EXPECT_EQ(m.currentIndex, 0);
    m.decreaseTargets();
    m.decreaseTargets();
    f.frame();
    // The zone switched on is empty and clears itself; the sequencer waits for its cue.
    EXPECT_EQ(m.currentIndex, 1);
    EXPECT_TRUE(m.isInTransition());
    f.frames(3);
    EXPECT_EQ(m.currentIndex, 1);
    // Each cue moves the sequencer on by exactly one zone, from 1 up to 4; without a cue it stayed
    // where it was over the three frames above.
    for (int next = 2; next <= 4; ++next) {
        m.onCompletingTransition();
        f.frame();
        EXPECT_EQ(m.currentIndex, next);
    }
    EXPECT_TRUE(f.world().find("Confetti") != nullptr);
}

TEST(Zones, DesignDataMistakesAreErrorsNotSilentlyEmptyZones) {
    struct Case {
        const char* what;
        const char* scene;
        const char* message;
    };
    // Each message starts with the path to the faulty field, counted from 0:
    // /objects/1/components/0 is the first component of the second object. Naming the same zone
    // twice still counts as two entries.
    const Case cases[] = {
        {"a sequencer of two zones", R"({"objects": [
  {"name": "Z", "id": "z", "components": [{"type": "Zone", "birdsHolder": "."}]},
  {"name": "Sequencer", "components": [{"type": "ZoneManager", "allZones": ["#z", "#z"]}]}]})",
         "/objects/1/components/0/allZones: expected 4 zones, found 2"},
        {"a zone without its holder", R"({"objects": [{"name": "Z", "components": [{"type": "Zone"}]}]})",
         "/objects/0/components/0/birdsHolder: expected the object holding the zone's targets, found none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WalkFixture f;
        // The loader is called directly, so that its errors can be read here.
        DataLoader loader(f.world(), "");
        std::vector<DataError> errors;
        std::vector<GameObject*> roots;
        EXPECT_FALSE(loader.loadSceneText(c.scene, "bad.json", errors, &roots));
        // A scene with an error must hand back no objects at all, not the part that was read
        // before the mistake.
        EXPECT_TRUE(roots.empty());
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].text().find(c.message), std::string::npos) << errors[0].text();
    }
}

}  // namespace
}  // namespace pb::test
