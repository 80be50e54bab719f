// The player's walker: travel modes at the ends with one completion per arrival, carrying
// the character, and the progress slider fed from it.
#include <string>

#include <gtest/gtest.h>

#include "platform/ui.h"
#include "traversal/bezier_walker_for_player.h"
#include "traversal/level_progress_manager.h"
#include "traversal_scene.h"

namespace pb::test {
namespace {

// A straight 10-unit path along +z, traversed evenly.
constexpr const char* kPath = R"({"objects": [
  {"name": "Path", "components": [{"type": "BezierSpline", "points": [
    {"position": [0, 0, 0], "outHandle": [0, 0, 3.3333333]}, {"position": [0, 0, 10], "inHandle": [0, 0, -3.3333333]}]}]},
  {"name": "Walker", "components": [{"type": "BezierWalkerForPlayer", "spline": "/Path", "speed": 0}]}
]})";

TEST(PlayerWalker, TravelModesAtTheEndsRaiseOneCompletionPerArrival) {
    struct Case {
        const char* what;
        TravelMode mode;
        bool forward;
        float from;
        float step;  // distance of one Execute, in units (1 unit = 0.1 of the path)
        float expectT;
        bool expectForward;
    };
    // One unit is 0.1 of the path. Ping-pong mirrors the overshoot and flips direction: 0.92 + 0.1
    // = 1.02 becomes 2 - 1.02 = 0.98. Loop wraps it and keeps direction: 1.05 becomes 0.05, and
    // -0.05 becomes 0.95. Once clamps to the end it reached.
    const Case cases[] = {
        {"ping-pong past the end", TravelMode::PingPong, true, 0.92f, 1.0f, 0.98f, false},
        {"ping-pong past the start", TravelMode::PingPong, false, 0.05f, 1.0f, 0.05f, true},
        {"loop past the end", TravelMode::Loop, true, 0.95f, 1.0f, 0.05f, true},
        {"loop past the start", TravelMode::Loop, false, 0.05f, 1.0f, 0.95f, false},
        {"once at the end", TravelMode::Once, true, 0.95f, 1.0f, 1.0f, true},
        {"once at the start", TravelMode::Once, false, 0.05f, 1.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WalkFixture f;
        f.load(kPath);
        auto* w = f.world().find("Walker")->getComponent<BezierWalkerForPlayer>();
        int completions = 0;
        w->addPathCompletedListener([&] { ++completions; });
        w->travelMode = c.mode;
        w->isGoingForward = c.forward;
        // At speed 1 the time passed to Execute equals the distance in units, which lets the table
        // give its steps as distances.
        w->speed = 1.0f;
        w->m_normalizedT = c.from;
        w->Execute(c.step);
        EXPECT_NEAR(w->NormalizedT(), c.expectT, 1e-3f);
        EXPECT_EQ(w->isGoingForward, c.expectForward);
        EXPECT_EQ(completions, 1);
        // Standing at a once-end keeps reporting nothing new.
        w->Execute(0.0f);
        // The zero-length step runs in all three modes, so a turned or wrapped walker must not
        // report its arrival again either.
        EXPECT_EQ(completions, 1);
    }
}

TEST(PlayerWalker, PingPongAtOnePointOhTwoGoesOnBackwardAtPointNineEight) {
    WalkFixture f;
    f.load(kPath);
    auto* w = f.world().find("Walker")->getComponent<BezierWalkerForPlayer>();
    int completions = 0;
    w->addPathCompletedListener([&] { ++completions; });
    w->travelMode = TravelMode::PingPong;
    w->speed = 1.0f;
    w->m_normalizedT = 1.02f;
    // A step of zero travels nothing, so the change from 1.02 to 0.98 comes from the end handling
    // alone.
    w->Execute(0.0f);
    EXPECT_NEAR(w->NormalizedT(), 0.98f, 1e-5f);
    EXPECT_FALSE(w->MovingForward());
    EXPECT_EQ(completions, 1);
    w->Execute(1.0f);
    // One unit backward from 0.98 takes off 0.1. On the 10-unit path 0.88 is z = 8.8, which shows
    // the transform was moved along with the parameter.
    EXPECT_NEAR(w->NormalizedT(), 0.88f, 1e-3f);
    EXPECT_NEAR(w->transform().position().z, 8.8f, 0.01f);
    EXPECT_EQ(completions, 1);
}

TEST(PlayerWalker, CarriesTheCharacterAndHandsThePathEndToIt) {
    WalkFixture f;
    f.load(walkScene(R"(,
  {"name": "Walker", "components": [{"type": "BezierWalkerForPlayer", "spline": "/Path", "speed": 0,
     "onPathCompleted": [{"target": ".", "op": "onCompletion"}]}]})",
                     "", false));
    f.frame();
    CharacterMovement& p = f.player();
    auto* w = f.world().find("Walker")->getComponent<BezierWalkerForPlayer>();
    // The walker must stay off until the tap, or it would run its own updates before it has been
    // placed at the character.
    EXPECT_FALSE(w->enabled());
    p.startTheMovement();
    f.frame();
    // Started on the first tap: it stood where the character was and took it along.
    EXPECT_EQ(w->character.get(), &p.gameObject());
    EXPECT_EQ(p.transform().parent(), &w->gameObject());
    f.runGame(2.0);
    // The scene gives the walker a speed of 0, so any speed here was set by the character, which
    // is gliding up to its moveSpeed of 4.
    EXPECT_GT(w->speed, 3.0f);
    EXPECT_NEAR(p.transform().position().z, w->transform().position().z, 1e-4f);
    EXPECT_GT(p.transform().position().z, 3.0f);

    // Its arrival at the end reaches the character's path-end check.
    w->m_normalizedT = 1.0f;
    w->Execute(0.0f);
    EXPECT_TRUE(p.checkIfHasWon());
}

TEST(PlayerWalker, ProgressSliderFollowsTheFirstWalkerItIsGiven) {
    WalkFixture f;
    f.load(walkScene(R"(,
  {"name": "Progress", "components": [{"type": "Slider"}, {"type": "LevelProgressManager", "slider": "."}]})"));
    f.frame();
    CharacterMovement& p = f.player();
    auto* progress = f.world().findObjectOfType<LevelProgressManager>();
    ASSERT_TRUE(progress->canStarTheProgress);
    EXPECT_EQ(progress->bezierWalker.get(), p.bezierWalker.get());
    // A second start is ignored.
    progress->startTheProgress(nullptr, nullptr);
    EXPECT_EQ(progress->bezierWalker.get(), p.bezierWalker.get());

    p.startTheMovement();
    f.runGame(3.0);
    const float t = p.bezierWalker->normalizedT();
    // The tap already puts the walker at 0.025, so a value above 0.2, or 8 units, makes sure the
    // slider is compared after real travel and not near its starting value.
    EXPECT_GT(t, 0.2f);
    EXPECT_NEAR(f.world().find("Progress")->getComponent<Slider>()->value(), t, 0.01f);
}

}  // namespace
}  // namespace pb::test
