/*
 * Checks how sequences order, nest, loop and finish the tweens put into them. The fixture holds a
 * world and one box; tests build a sequence from tweens on that box, run the world in fixed frames
 * and compare the box with a timeline worked out by hand. Linear easing is used wherever a halfway
 * value is checked. Counters in callbacks show when the sequence's events fire and how often.
 */
#include <gtest/gtest.h>

#include "platform/tween.h"
#include "platform/world.h"

namespace pb {
namespace {

constexpr double kDt = 1.0 / 64.0;

struct Sequences : testing::Test {
    World world;
    // Initialised from the world, so it must stay declared after it.
    GameObject* box = world.createObject("Box");
    void run(double seconds) { world.runFor(seconds, kDt); }
    Tween linearMoveX(float x, float duration) { return tweenMoveX(*box, x, duration).setEase(Ease::Linear); }
    float x() const { return box->transform().position().x; }
};

// Timeline: move 0 to 1, pause to 1.5, callback at 1.5, then scale and the joined move side by
// side to 2.0. The joined part therefore adds nothing to the duration. Samples fall at 0.5, 1.25,
// 1.75 and 2.75.
TEST_F(Sequences, PartsRunInOrderAndTheCallbackFiresOnceAtItsTime) {
    int calls = 0;
    double calledAt = -1;
    Sequence s = makeSequence(world);
    s.append(linearMoveX(5, 1.0f))
        .appendInterval(0.5f)
        .appendCallback([&] {
            ++calls;
            calledAt = world.time().time;
        })
        .append(tweenScale(*box, 2.0f, 0.5f).setEase(Ease::Linear))
        .join(tweenMoveY(*box, 3.0f, 0.5f).setEase(Ease::Linear));
    EXPECT_FLOAT_EQ(s.duration(), 2.0f);
    int completed = 0;
    s.onComplete([&] { ++completed; });
    run(0.5);
    EXPECT_FLOAT_EQ(x(), 2.5f);
    run(0.75);
    EXPECT_EQ(x(), 5.0f);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(box->transform().localScale().x, 1.0f);
    run(0.5);
    EXPECT_EQ(calls, 1);
    EXPECT_DOUBLE_EQ(calledAt, 1.5);
    EXPECT_FLOAT_EQ(box->transform().localScale().x, 1.5f);
    EXPECT_FLOAT_EQ(box->transform().position().y, 1.5f);
    run(1.0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(box->transform().position(), (Vec3{5, 3, 0}));
    EXPECT_FALSE(s.isActive());
    EXPECT_EQ(world.system<TweenManager>().activeCount(), 0u);  // its parts went with it
}

TEST_F(Sequences, ALaterPartReadsItsStartValuesWhenItIsReached) {
    Sequence s = makeSequence(world);
    s.append(linearMoveX(5, 1.0f)).append(linearMoveX(8, 1.0f));
    run(1.5);
    // Halfway from 5 to 8. Had the second part read its start when it was created, x would be
    // halfway from 0 to 8, which is 4.
    EXPECT_FLOAT_EQ(x(), 6.5f);
}

TEST_F(Sequences, AnEndlessBackAndForthPatrolAndItsPause) {
    box->transform().setPosition({2, 0, 0});
    int forwardEnds = 0;
    Sequence patrol = makeSequence(world);
    patrol.setLoops(-1, LoopType::Yoyo);
    patrol.append(linearMoveX(-2, 1.0f)).appendCallback([&] { ++forwardEnds; });
    // Pairs of time and expected x. A round trip takes 2 s: forward from 2 to -2, then back. At
    // 3.75 the box is 0.75 s into its second way back, so -2 + 3 = 1.
    const double samples[][2] = {{0.5, 0}, {1.5, 0}, {2.0, 2}, {2.25, 1}, {3.75, 1}};
    double at = 0;
    for (const auto& sample : samples) {
        // Sample times are absolute, so only the difference from the previous one is run.
        run(sample[0] - at);
        at = sample[0];
        EXPECT_NEAR(x(), sample[1], 1e-5) << sample[0];
    }
    EXPECT_EQ(forwardEnds, 2);  // callbacks fire going forward only
    patrol.pause();
    run(1.0);
    EXPECT_NEAR(x(), 1.0, 1e-5);
    EXPECT_TRUE(patrol.isActive());
}

TEST_F(Sequences, ARestartingSequenceRewindsItsPartsEveryLoop) {
    int calls = 0, steps = 0;
    Sequence s = makeSequence(world);
    s.setLoops(3);
    s.onStepComplete([&] { ++steps; });
    s.appendCallback([&] { ++calls; }).append(linearMoveX(4, 1.0f));
    run(1.5);
    // Half a second into the second loop. Without the rewind the move would go from 4 to 4 and x
    // would stay at 4.
    EXPECT_FLOAT_EQ(x(), 2.0f);
    // The callback sits at time 0, so it fires as a loop begins: twice by now, and a third time at
    // 2 s.
    EXPECT_EQ(calls, 2);
    run(2.0);
    EXPECT_EQ(x(), 4.0f);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(steps, 3);
    EXPECT_FALSE(s.isActive());
}

TEST_F(Sequences, NestedSequencesAndRestart) {
    Sequence inner = makeSequence(world);
    inner.append(linearMoveX(4, 0.5f)).append(tweenMoveY(*box, 2.0f, 0.5f).setEase(Ease::Linear));
    Sequence outer = makeSequence(world);
    outer.setLoops(2, LoopType::Yoyo);
    // Keeps the sequence after it completes, which the restart at the end needs.
    outer.setAutoKill(false);
    outer.appendInterval(0.5f).append(inner);
    EXPECT_FLOAT_EQ(outer.duration(), 1.5f);
    run(1.25);
    // 1.25 s is 0.75 s into the inner sequence: its x move is done and its y move is halfway to 2.
    EXPECT_EQ(box->transform().position(), (Vec3{4, 1, 0}));
    run(0.375);  // on the way back: 1.375 s into the sequence
    EXPECT_EQ(box->transform().position(), (Vec3{4, 1.5f, 0}));
    // Brings the total to 3 s, one pass out and one back, so both parts have been undone.
    run(1.375);
    EXPECT_EQ(box->transform().position(), (Vec3{0, 0, 0}));
    EXPECT_TRUE(outer.isComplete());
    outer.restart();
    run(0.75);
    EXPECT_EQ(box->transform().position(), (Vec3{2, 0, 0}));
}

// A refused part leaves the duration as it was, and that is how the refusals show. Adding the
// empty `b` to `a` adds no time either, so `a` stays at 1.0.
TEST_F(Sequences, RefuseWhatCannotBeAdded) {
    Sequence a = makeSequence(world);
    Sequence b = makeSequence(world);
    Tween part = linearMoveX(1, 1.0f);
    a.append(part);
    b.append(part);  // already in a sequence
    b.append(b);     // itself
    a.append(b);
    b.append(a);  // would contain itself
    EXPECT_FLOAT_EQ(a.duration(), 1.0f);
    EXPECT_FLOAT_EQ(b.duration(), 0.0f);
    Tween started = tweenMoveY(*box, 1.0f, 1.0f);
    // Lets both the loose tween and `a` start, which makes the next two additions too late.
    run(0.25);
    b.append(started);
    a.append(tweenScale(*box, 2.0f, 1.0f));  // `a` has started
    EXPECT_FLOAT_EQ(b.duration(), 0.0f);
    EXPECT_FLOAT_EQ(a.duration(), 1.0f);
    part.pause();  // parts follow their sequence, not their own controls
    run(0.25);
    // Two runs of 0.25 s at one unit per second; the pause on the part had no effect.
    EXPECT_FLOAT_EQ(x(), 0.5f);
}

// The surviving joined move must still reach its end, and the callback behind both must still fire
// once.
TEST_F(Sequences, APartWhoseTargetIsDestroyedDropsOutQuietly) {
    GameObject* doomed = world.createObject("Doomed");
    int calls = 0;
    Sequence s = makeSequence(world);
    s.append(tweenMoveX(*doomed, 5.0f, 1.0f)).join(linearMoveX(5, 1.0f)).appendCallback([&] { ++calls; });
    run(0.5);
    world.destroy(doomed);
    run(1.0);
    EXPECT_EQ(x(), 5.0f);
    EXPECT_EQ(calls, 1);
}

// With no parts the duration is zero, so a single frame is enough to complete and remove it.
TEST_F(Sequences, AnEmptySequenceFinishesAtOnce) {
    int completed = 0;
    Sequence s = makeSequence(world);
    s.onComplete([&] { ++completed; });
    run(kDt);
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(s.isActive());
    s.pause();  // what a caller does later must not matter
}

}  // namespace
}  // namespace pb
