/*
 * Checks how the ragdoll tilts the parts under its object, by comparing the children's local
 * positions with a lean worked out separately in the test. A typical test builds a world and a
 * hunter, sets the pin weight or the dead state, and steps frames before it reads positions. The
 * lean is expected to lie over the parts' own pose, which stays intact underneath. That is why the
 * tests also move, animate, copy, revive and disable the body: the tilt must neither add up from
 * frame to frame nor stay behind once it is lifted.
 */
#include "platform/ragdoll.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "anim_test_util.h"

namespace pb {
namespace {

using animtest::kFrame;

// A hunter: the ragdoll on the object, its body parts as children (feet at the origin).
struct Hunter {
    GameObject* root;
    GameObject* body;
    GameObject* head;
    ActiveRagdoll* ragdoll;
};

// Body and Head are siblings directly under the root, so their local positions share one space and
// can be compared with leaned() without going through a parent part.
Hunter makeHunter(World& w) {
    Hunter h;
    h.root = w.createObject("Hunter");
    h.body = w.createObject("Body", h.root);
    h.body->transform().setLocalPosition({0, 1, 0});
    h.head = w.createObject("Head", h.root);
    h.head->transform().setLocalPosition({0, 2, 0});
    h.ragdoll = h.root->addComponent<ActiveRagdoll>();
    return h;
}

// Where a point of the upright body goes when the body leans `deg` about its right axis.
Vec3 leaned(Vec3 p, float deg, Vec3 pivot = {}) { return pivot + Quat::angleAxis(deg, Vec3::right()) * (p - pivot); }

void expectNear(Vec3 a, Vec3 b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// The expected lean is -25 degrees times the missing share of the upright weight. Pin 0.3 against
// upright 0.6 lacks half, so -12.5; pin 0.9 against 0.6 has more than enough and stays at 0
// instead of tipping forward.
TEST(RagdollTest, LeanFollowsPinWeightBelowUpright) {
    struct Case {
        float pin, upright, lean;
    } cases[] = {
        {1.0f, 1.0f, 0.0f}, {0.0f, 1.0f, -25.0f}, {0.5f, 1.0f, -12.5f},
        {0.6f, 0.6f, 0.0f}, {0.3f, 0.6f, -12.5f}, {0.9f, 0.6f, 0.0f},
    };
    for (const Case& c : cases) {
        World w;
        Hunter h = makeHunter(w);
        h.ragdoll->uprightWeight = c.upright;
        h.ragdoll->setPinWeight(c.pin);
        w.frame(kFrame);
        EXPECT_NEAR(h.ragdoll->leanAngle(), c.lean, 1e-4) << "pin " << c.pin << " upright " << c.upright;
        expectNear(h.head->transform().localPosition(), leaned({0, 2, 0}, c.lean));
        expectNear(h.body->transform().localPosition(), leaned({0, 1, 0}, c.lean));
    }
}

TEST(RagdollTest, LimpBodyLeansBackAsOneWithoutAddingUp) {
    World w;
    Hunter h = makeHunter(w);
    h.ragdoll->setPinWeight(0);
    w.frame(kFrame);
    // At -25 degrees the head's height of 2 becomes about y 1.81 and z -0.85.
    Vec3 head = h.head->transform().localPosition();
    EXPECT_LT(head.z, -0.5f) << "a negative lean goes backward (-z)";
    Vec3 up = h.body->transform().localRotation() * Vec3::up();
    EXPECT_NEAR(angleBetween(up, Vec3::up()), 25.0f, 1e-3);

    // Many more frames at the same weight must leave the head where the first one put it; leaning
    // the already leaned position again would carry it further back.
    w.runFor(0.5);
    expectNear(h.head->transform().localPosition(), head);

    // Game code moves a part: the lean now applies to the new place.
    h.head->transform().setLocalPosition({0, 3, 0});
    w.frame(kFrame);
    expectNear(h.head->transform().localPosition(), leaned({0, 3, 0}, -25));

    // Pinned again: straight, exactly where it was put.
    h.ragdoll->setPinWeight(1);
    w.frame(kFrame);
    // Compared exactly, because turning the leaned position back by the opposite angle could leave
    // a rounding error.
    EXPECT_EQ(h.head->transform().localPosition(), Vec3(0, 3, 0));
    EXPECT_EQ(h.body->transform().localPosition(), Vec3(0, 1, 0));
}

TEST(RagdollTest, DeadBodyCollapsesFromItsLeanInGameTime) {
    World w;
    Hunter h = makeHunter(w);
    h.ragdoll->pivot = {0, 0, 0};
    h.ragdoll->setPinWeight(0.5f);
    // This frame poses the body at half weight, so the fall has a lean of -12.5 to start from.
    w.frame(kFrame);
    h.ragdoll->setDead(true);
    EXPECT_TRUE(h.ragdoll->isDead());
    EXPECT_NEAR(h.ragdoll->leanAngle(), -12.5f, 1e-4);

    w.runFor(0.3);  // half the collapse time: the fall has covered a quarter
    EXPECT_NEAR(h.ragdoll->collapse(), 0.5f, 1e-3);
    // The angle runs from -12.5 to -90, a span of 77.5, and follows the square of the progress:
    // 0.5 squared is 0.25, giving about -31.9 degrees.
    EXPECT_NEAR(h.ragdoll->leanAngle(), -12.5f - 77.5f * 0.25f, 0.1f);

    // With game time stopped, half a second of running must not advance the fall at all.
    w.setTimeScale(0);
    float held = h.ragdoll->collapse();
    w.runFor(0.5);
    EXPECT_EQ(h.ragdoll->collapse(), held);
    w.setTimeScale(1);

    // Together with the earlier 0.3 this makes 0.7 seconds of game time, past the 0.6 the fall
    // takes, so progress must stop at exactly 1 and the head lies flat behind the feet.
    w.runFor(0.4);
    EXPECT_EQ(h.ragdoll->collapse(), 1.0f);
    expectNear(h.head->transform().localPosition(), {0, 0, -2}, 1e-3f);

    // Revived and pinned: up at once.
    h.ragdoll->setDead(false);
    h.ragdoll->setPinWeight(1);
    w.frame(kFrame);
    EXPECT_EQ(h.ragdoll->collapse(), 0.0f);
    expectNear(h.head->transform().localPosition(), {0, 2, 0});
}

TEST(RagdollTest, LeansOverTheAnimatedPose) {
    World w;
    animtest::addController(w, "Breathe", R"({
      "states": [{"name": "Idle", "loop": true, "length": 1,
                  "tracks": [{"path": "Head", "property": "position",
                              "keys": [{"time": 0, "value": [0, 2, 0]}, {"time": 1, "value": [0, 3, 0]}]}]}]})");
    Hunter h = makeHunter(w);
    // The animator is added after the ragdoll and writes the head's position itself, yet the lean
    // must still end up on top of that frame's animated pose.
    h.root->addComponent<Animator>()->setController("Breathe");
    h.ragdoll->setPinWeight(0);
    for (int frames : {15, 15}) {
        for (int i = 0; i < frames; ++i) w.frame(kFrame);
        // The track raises the head by 1 over one second, so y is 2.25 at frame count 15 and 2.5
        // at 30. The second round shows that the lean follows a moving base.
        float y = 2.0f + float(w.time().frameCount) / 60.0f;
        expectNear(h.head->transform().localPosition(), leaned({0, y, 0}, -25), 1e-3f);
    }
}

TEST(RagdollTest, PivotKeepsThatPointInPlace) {
    World w;
    Hunter h = makeHunter(w);
    h.ragdoll->pivot = {0, 1, 0};
    h.ragdoll->setPinWeight(0);
    w.frame(kFrame);
    expectNear(h.body->transform().localPosition(), {0, 1, 0});
    expectNear(h.head->transform().localPosition(), leaned({0, 2, 0}, -25, {0, 1, 0}));
}

TEST(RagdollTest, CopiesLeanOnceAndDisablingStandsTheBodyUp) {
    World w;
    Hunter h = makeHunter(w);
    h.ragdoll->setPinWeight(0);
    w.frame(kFrame);
    // The copy is taken while the original is leaning. It must know its upright pose, or its first
    // frame would tilt the head a second time.
    GameObject* copy = w.instantiate(*h.root);
    w.frame(kFrame);
    expectNear(copy->transform().find("Head")->transform().localPosition(), h.head->transform().localPosition());

    h.ragdoll->setDead(true);
    w.runFor(1.0);
    // One frame is far too short for a fall, so the copy can lie flat only if it takes over the
    // finished collapse.
    GameObject* dead = w.instantiate(*h.root);
    w.frame(kFrame);
    expectNear(dead->transform().find("Head")->transform().localPosition(), {0, 0, -2}, 1e-3f);

    h.ragdoll->setEnabled(false);
    // No frame runs in between: disabling has to put the parts back by itself.
    expectNear(h.head->transform().localPosition(), {0, 2, 0});
    w.destroy(copy->getComponent<ActiveRagdoll>());
    w.frame(kFrame);
    expectNear(copy->transform().find("Head")->transform().localPosition(), {0, 2, 0});
}

TEST(RagdollTest, PinWeightIsClampedAndNonNumbersRefused) {
    World w;
    Hunter h = makeHunter(w);
    struct Case {
        float set, expect;
    } cases[] = {{0.4f, 0.4f},
                 {1.5f, 1.0f},
                 {-0.2f, 0.0f},
                 {std::numeric_limits<float>::quiet_NaN(), 0.0f},
                 {std::numeric_limits<float>::infinity(), 0.0f}};
    // The cases share one ragdoll, so their order matters: -0.2 leaves the weight at 0 before the
    // non-numbers are tried. Infinity must not be clamped to 1 as 1.5 is.
    for (const Case& c : cases) {
        h.ragdoll->setPinWeight(c.set);
        EXPECT_EQ(h.ragdoll->getPinWeight(), c.expect) << c.set;
    }
    // Reachable by name, as animation events and scene bindings call them.
    EXPECT_TRUE(h.root->callOperation("setPinWeight", Arg(0.25f)));
    EXPECT_EQ(h.ragdoll->getPinWeight(), 0.25f);
    EXPECT_TRUE(h.root->callOperation("setDead", Arg(true)));
    EXPECT_TRUE(h.ragdoll->isDead());
}

}  // namespace
}  // namespace pb
