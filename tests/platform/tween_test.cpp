/*
 * Drives tweens made in code through a real world, frame by frame, and checks both the values they
 * write and the moments their callbacks run. A call such as tweenMove hands the tween to the
 * world's TweenManager and returns a light handle, on which settings are chained and with which
 * the tween is later controlled. Start values are read when the tween begins to move, after its
 * delay. A finished tween is killed unless setAutoKill(false) keeps it for a restart. The later
 * tests cover lifetimes: targets destroyed midway, callbacks that change tweens, and handles that
 * outlive their world.
 */
#include "platform/tween.h"

#include <cmath>

#include <gtest/gtest.h>

#include "platform/rect_transform.h"
#include "platform/world.h"

namespace pb {
namespace {

// Frames of 1/64 s add up exactly, so "ends at its duration" can be checked to the frame.
constexpr double kDt = 1.0 / 64.0;

// The box is created from the world in its initialiser, so the world must be declared first.
struct Tweens : testing::Test {
    World world;
    GameObject* box = world.createObject("Box");
    void run(double seconds) { world.runFor(seconds, kDt); }
    TweenManager& manager() { return world.system<TweenManager>(); }
};

TEST_F(Tweens, MoveEndsExactlyAtItsDurationWithTheDefaultQuadraticOutEase) {
    int completed = 0;
    Tween t = tweenMove(*box, {10, 0, 0}, 1.0f).onComplete([&] { ++completed; });
    run(0.5);
    // Quadratic out at half time is 1 - 0.5² = 0.75, and 0.75 of 10 is 7.5.
    EXPECT_FLOAT_EQ(box->transform().position().x, 7.5f);  // quadratic out at half time
    // This stops one frame short of the end, at frame 63 of 64, to show that the tween doesn't
    // finish early.
    run(0.5 - kDt);
    EXPECT_TRUE(t.isPlaying());
    EXPECT_EQ(completed, 0);
    run(kDt);
    EXPECT_EQ(box->transform().position(), (Vec3{10, 0, 0}));
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(t.isActive());  // finished tweens are killed by default
    EXPECT_EQ(manager().activeCount(), 0u);
}

// Makes a tween in its first update, at the game time of that frame.
struct MakesATween : Component {
    PB_COMPONENT(MakesATween, Component)
public:
    double madeAt = -1;
    double endedAt = -1;
    void update() override {
        // A negative madeAt means no tween has been made yet, so later updates don't make another.
        if (madeAt >= 0) return;
        madeAt = world().time().time;
        tweenScale(gameObject(), 2.0f, 0.5f).onComplete([this] { endedAt = world().time().time; });
    }
};

TEST_F(Tweens, ATweenMadeDuringAFrameEndsItsDurationLater) {
    // Running the world first makes the tween begin at a time other than zero.
    run(0.25);
    auto* maker = box->addComponent<MakesATween>();
    run(1.0);
    ASSERT_GE(maker->madeAt, 0.0);
    // The frame that makes the tween must not count toward it. If it did, the tween would end
    // after 0.5 - 1/64 = 0.484375 seconds.
    EXPECT_DOUBLE_EQ(maker->endedAt - maker->madeAt, 0.5);
}

// The halfway angle tells the directions apart, as both ways round end at the same goal. From 350
// to 10 the short way is 20 degrees through 0, and from 0 to 270 it is 90 degrees backward,
// through -45.
TEST_F(Tweens, RotationTakesTheShortestWayToWorldEulerAngles) {
    struct Case {
        Vec3 from, to, halfway;
    } cases[] = {
        {{0, 350, 0}, {0, 10, 0}, {0, 0, 0}},
        {{0, 10, 0}, {0, 350, 0}, {0, 0, 0}},
        {{0, 0, 0}, {0, 270, 0}, {0, -45, 0}},
        {{0, 0, 0}, {90, 0, 0}, {45, 0, 0}},
    };
    for (const Case& c : cases) {
        GameObject* o = world.createObject("Turner");
        o->transform().setEulerAngles(c.from);
        tweenRotate(*o, c.to, 1.0f).setEase(Ease::Linear);
        run(0.5);
        EXPECT_LT(angleBetween(o->transform().rotation(), Quat::euler(c.halfway)), 0.05f) << c.to.y;
        run(0.5);
        EXPECT_LT(angleBetween(o->transform().rotation(), Quat::euler(c.to)), 0.01f);
    }
    // World angles: under a turned parent the world rotation reaches the goal.
    GameObject* parent = world.createObject("Parent");
    parent->transform().setEulerAngles({0, 90, 0});
    box->transform().setParent(parent, false);
    // The parent is turned by 90 degrees, so the box must end with a local turn of -90 for its
    // world rotation to be none.
    tweenRotate(*box, {0, 0, 0}, 0.5f);
    run(0.5);
    EXPECT_LT(angleBetween(box->transform().rotation(), Quat::identity()), 0.01f);
}

TEST_F(Tweens, BeyondThreeSixtyTurnsAsManyTimesAsAsked) {
    tweenLocalRotate(*box, {0, 0, 720}, 1.0f, RotateMode::Beyond360).setRelative().setEase(Ease::Linear);
    // At 720 degrees a second, 0.125 s gives 90. At 0.625 s the turn is 450, one full round and 90
    // more, so the last sample is reached only if the tween goes on past 360.
    const float samples[][2] = {{0.125f, 90}, {0.25f, 180}, {0.375f, 270}, {0.625f, 90}};
    double at = 0;
    for (const auto& s : samples) {
        // Sample times count from the start, so the world runs just the difference.
        run(s[0] - at);
        at = s[0];
        EXPECT_LT(angleBetween(box->transform().localRotation(), Quat::euler(0, 0, s[1])), 0.01f) << s[0];
    }
}

TEST_F(Tweens, AxisMovesLeaveTheOtherCoordinatesAlone) {
    box->transform().setPosition({1, 2, 3});
    tweenMoveX(*box, 5.0f, 1.0f).setEase(Ease::Linear);
    run(0.5);
    EXPECT_FLOAT_EQ(box->transform().position().x, 3.0f);
    box->transform().setPosition({3, 7, 3});  // something else moves it up meanwhile
    run(0.5);
    // The tween writes x alone. The y of 7 set from outside midway survives, where a tween of the
    // whole position would have overwritten it.
    EXPECT_EQ(box->transform().position(), (Vec3{5, 7, 3}));
}

TEST_F(Tweens, LoopsRestartOrGoBackAndForth) {
    // One pass takes a second and scales from 1 to 2. A yoyo at 1.25 is a quarter of the way back,
    // so 1.75. It ends where it began after two passes and at the goal after three.
    struct Case {
        int loops;
        LoopType type;
        double at;
        float scale;  // local scale x at `at`
    } cases[] = {
        {2, LoopType::Restart, 0.5, 1.5f}, {2, LoopType::Restart, 1.5, 1.5f}, {2, LoopType::Restart, 2.0, 2.0f},
        {2, LoopType::Yoyo, 1.25, 1.75f},  {2, LoopType::Yoyo, 2.0, 1.0f},    {3, LoopType::Yoyo, 3.0, 2.0f},
        {1, LoopType::Yoyo, 1.0, 2.0f},
    };
    for (const Case& c : cases) {
        GameObject* o = world.createObject("Pulse");
        int steps = 0, completed = 0;
        tweenScale(*o, 2.0f, 1.0f)
            .setEase(Ease::Linear)
            .setLoops(c.loops, c.type)
            .onStepComplete([&] { ++steps; })
            .onComplete([&] { ++completed; });
        run(c.at);
        EXPECT_FLOAT_EQ(o->transform().localScale().x, c.scale) << c.loops << " loops, at " << c.at;
        bool last = c.at >= c.loops;
        EXPECT_EQ(completed, last ? 1 : 0) << c.loops << " loops, at " << c.at;
        // Each whole pass counts as a step, the last one included, so the step count is the time
        // in whole seconds.
        EXPECT_EQ(steps, int(c.at));
        // The callbacks refer to this case's own counters, so the tween has to be over before
        // those go out of scope.
        run(2.0);  // let the unfinished ones finish before the next case
        world.destroy(o);
    }
}

TEST_F(Tweens, AnEndlessBackAndForthLoopNeverFinishes) {
    int steps = 0, completed = 0;
    Tween t = tweenMoveX(*box, 10.0f, 1.0f)
                  .setEase(Ease::Linear)
                  .setLoops(-1, LoopType::Yoyo)
                  .onStepComplete([&] { ++steps; })
                  .onComplete([&] { ++completed; });
    // Odd passes go out and even ones come back: 2.75 is three quarters through the third pass, so
    // 7.5, and 10.25 is a quarter through the eleventh, so 2.5.
    const double samples[][2] = {{0.5, 5}, {1.25, 7.5}, {2.0, 0}, {2.75, 7.5}, {10.25, 2.5}};
    double at = 0;
    for (const auto& s : samples) {
        run(s[0] - at);
        at = s[0];
        EXPECT_NEAR(box->transform().position().x, s[1], 1e-4) << s[0];
    }
    EXPECT_TRUE(t.isPlaying());
    EXPECT_EQ(steps, 10);
    EXPECT_EQ(completed, 0);
}

TEST_F(Tweens, TheDelayComesFirstAndStartValuesAreReadAfterIt) {
    tweenMove(*box, {10, 0, 0}, 1.0f).setDelay(0.5f).setEase(Ease::Linear);
    run(0.25);
    // The box is moved while the delay still runs, so the tween must start from 4 and not from the
    // 0 it had when the tween was made.
    box->transform().setPosition({4, 0, 0});
    run(0.25);
    EXPECT_EQ(box->transform().position().x, 4.0f);
    run(0.5);
    // Halfway from 4 to 10.
    EXPECT_FLOAT_EQ(box->transform().position().x, 7.0f);
    run(0.5);
    EXPECT_EQ(box->transform().position().x, 10.0f);
}

TEST_F(Tweens, TimeScaleZeroHoldsGameTimeTweensButNotRealTimeOnes) {
    GameObject* real = world.createObject("Real");
    tweenMoveX(*box, 10.0f, 1.0f).setEase(Ease::Linear);
    tweenMoveX(*real, 10.0f, 1.0f).setEase(Ease::Linear).setRealTime();
    world.setTimeScale(0.0f);
    run(0.5);
    EXPECT_EQ(box->transform().position().x, 0.0f);
    EXPECT_FLOAT_EQ(real->transform().position().x, 5.0f);
    world.setTimeScale(0.5f);
    run(0.5);
    // Half a second at half speed is a quarter second of game time, so 2.5. The real-time tween
    // has had its full second by now.
    EXPECT_FLOAT_EQ(box->transform().position().x, 2.5f);
    EXPECT_EQ(real->transform().position().x, 10.0f);
}

TEST_F(Tweens, AShakeEndsExactlyWhereItBegan) {
    enum What { Position, Rotation, Scale };
    for (What what : {Position, Rotation, Scale}) {
        GameObject* o = world.createObject("Shaken");
        Transform& tr = o->transform();
        tr.setLocalPosition({1, 2, 3});
        tr.setLocalEulerAngles({10, 20, 30});
        tr.setLocalScale({2, 2, 2});
        const Vec3 pos = tr.localPosition(), scale = tr.localScale();
        const Quat rot = tr.localRotation();
        // The last setting makes the shake fade out. The strength is in units for position and
        // scale, and in degrees for rotation, which is why rotation gets its own below.
        ShakeSettings shake{{0.5f, 0.5f, 0.5f}, 10, 90.0f, true};
        if (what == Rotation) shake.strength = {20, 20, 20};
        Tween t = what == Position   ? tweenShakePosition(*o, 0.5f, shake)
                  : what == Rotation ? tweenShakeRotation(*o, 0.5f, shake)
                                     : tweenShakeScale(*o, 0.5f, shake);
        // The largest distance from the rest pose is kept apart for the first 8 of the 32 frames
        // and for the rest, so the fading can be seen without knowing the path of the shake.
        float early = 0, late = 0;
        for (int f = 0; f < 32; ++f) {
            run(kDt);
            float d = what == Position   ? distance(tr.localPosition(), pos)
                      : what == Rotation ? angleBetween(tr.localRotation(), rot)
                                         : distance(tr.localScale(), scale);
            (f < 8 ? early : late) = std::max(f < 8 ? early : late, d);
        }
        EXPECT_GT(early, what == Rotation ? 5.0f : 0.2f) << what;
        EXPECT_LT(late, early) << what;  // fading out
        EXPECT_FALSE(t.isActive());
        // All three parts are checked whichever one was shaken, and compared exactly, so the end
        // must put back the stored start and not a rounded sum of offsets.
        EXPECT_EQ(tr.localPosition(), pos) << what;
        EXPECT_EQ(tr.localRotation(), rot) << what;
        EXPECT_EQ(tr.localScale(), scale) << what;
    }
}

TEST_F(Tweens, AShakeOnOneAxisUsesItsFullStrengthAndNoOtherAxis) {
    // This one doesn't fade, so the strength holds for the whole second and the peak may come at
    // any time.
    tweenShakePosition(*box, 1.0f, {{1, 0, 0}, 10, 90.0f, false}).setEase(Ease::Linear);
    float peak = 0;
    for (int f = 0; f < 64; ++f) {
        run(kDt);
        Vec3 p = box->transform().localPosition();
        ASSERT_EQ(p.y, 0.0f);
        ASSERT_EQ(p.z, 0.0f);
        peak = std::max(peak, std::fabs(p.x));
    }
    // The peak must come close to the strength of 1 but not pass it. The direction can't be spread
    // over axes that have no strength.
    EXPECT_GT(peak, 0.8f);
    EXPECT_LE(peak, 1.0f);
}

TEST_F(Tweens, ATweenWhoseTargetIsDestroyedEndsQuietly) {
    int updates = 0, completed = 0;
    tweenMove(*box, {10, 0, 0}, 1.0f).onUpdate([&] { ++updates; }).onComplete([&] { ++completed; });
    GameObject* holder = world.createObject("Holder");
    float value = 0;
    // A value tween has no target object, so the link is what ties its life to the holder.
    tweenValue(world, 0.0f, 1.0f, 1.0f, [&](float v) { value = v; }).setLink(*holder).onComplete([&] { ++completed; });
    run(0.25);
    int before = updates;
    float valueBefore = value;
    world.destroy(box);
    world.destroy(holder);
    // This is longer than what was left of both tweens, so a completion would have shown up.
    run(2.0);
    EXPECT_EQ(updates, before);
    EXPECT_EQ(value, valueBefore);
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(manager().activeCount(), 0u);

    // Paused tweens and tweens held at time scale 0 go with their objects too.
    GameObject* paused = world.createObject("Paused");
    tweenScale(*paused, 2.0f, 0.5f).pause();
    world.setTimeScale(0.0f);
    GameObject* held = world.createObject("Held");
    tweenScale(*held, 2.0f, 0.5f);
    run(kDt);
    // Neither tween moves, yet both still count as active until their objects go.
    EXPECT_EQ(manager().activeCount(), 2u);
    world.destroy(paused);
    world.destroy(held);
    // One frame is enough to clear them, even though no game time passes in it.
    run(kDt);
    EXPECT_EQ(manager().activeCount(), 0u);
    // Without this the tweens below would stand still and the test couldn't tell whether they had
    // ended or were merely held.
    world.setTimeScale(1.0f);

    // Tweens given an object already destroyed (it still exists until the frame ends).
    GameObject* gone = world.createObject("Gone");
    world.destroy(gone);
    tweenScale(*gone, 2.0f, 0.5f).onComplete([&] { ++completed; });
    tweenValue(world, 0.0f, 1.0f, 0.5f, [&](float v) { value = v; }).setLink(*gone);
    run(1.0);
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(value, valueBefore);
    EXPECT_EQ(manager().activeCount(), 0u);
}

TEST_F(Tweens, CallbacksMayRestartKillAndMakeTweens) {
    int completed = 0;
    // The tween has to outlive its completion, or the callback would have nothing left to restart.
    Tween again = tweenScale(*box, 2.0f, 0.5f).setAutoKill(false);
    again.onComplete([&] {
        // The first two completions restart it, so it runs three times for half a second each and
        // is done well inside the two seconds below.
        if (++completed < 3) again.restart();
    });
    GameObject* other = world.createObject("Other");
    Tween spawned;
    Tween self = tweenMoveX(*other, 1.0f, 0.25f).setLoops(-1);
    self.onStepComplete([&] {
        // The loop is endless, so this kill is what ends it. The tween made next, on another axis,
        // must still run to its goal.
        self.kill();  // from inside its own callback
        spawned = tweenMoveY(*other, 3.0f, 0.25f).setEase(Ease::Linear);
    });
    run(2.0);
    EXPECT_EQ(completed, 3);
    EXPECT_TRUE(again.isComplete());
    EXPECT_FALSE(self.isActive());
    EXPECT_EQ(other->transform().position().y, 3.0f);
    EXPECT_FALSE(spawned.isActive());
}

// The tween covers 8 units in one second, so the position also tells how much time it has counted:
// 2 after a quarter second, and still 2 after the pause.
TEST_F(Tweens, ControlsPauseResumeRestartRewindCompleteAndKill) {
    int completed = 0;
    Tween t = tweenMoveX(*box, 8.0f, 1.0f).setEase(Ease::Linear).setAutoKill(false).onComplete([&] { ++completed; });
    run(0.25);
    t.pause();
    run(0.5);
    EXPECT_EQ(box->transform().position().x, 2.0f);
    t.play();
    run(0.25);
    EXPECT_EQ(box->transform().position().x, 4.0f);
    // Completing jumps to the goal and runs the callback at once, without a frame.
    t.complete();
    EXPECT_EQ(box->transform().position().x, 8.0f);
    EXPECT_EQ(completed, 1);
    EXPECT_TRUE(t.isComplete());
    t.play();  // a finished tween stays finished
    EXPECT_FALSE(t.isPlaying());

    // Restart goes back to the start values it read the first time, wherever it is now.
    box->transform().setPosition({-3, 0, 0});
    t.restart();
    // The start value is 0 from the first run, not the -3 set just above.
    EXPECT_EQ(box->transform().position().x, 0.0f);
    run(0.5);
    EXPECT_EQ(box->transform().position().x, 4.0f);
    // Rewind goes back to the start and stays there: the half second that follows doesn't move the
    // box.
    t.rewind();
    EXPECT_EQ(box->transform().position().x, 0.0f);
    run(0.5);
    EXPECT_EQ(box->transform().position().x, 0.0f);
    // Passing true finishes the tween before killing it, so the box goes to the goal and the
    // callback runs a second time.
    t.kill(true);
    EXPECT_EQ(box->transform().position().x, 8.0f);
    EXPECT_EQ(completed, 2);
    EXPECT_FALSE(t.isActive());
    t.restart();  // calls on a dead handle do nothing
    run(0.5);
    EXPECT_EQ(box->transform().position().x, 8.0f);
}

TEST_F(Tweens, AnchoredPositionsValuesAndCurves) {
    auto* rect = box->addComponent<RectTransform>();
    rect->anchoredPosition = {-80, 0};
    // Flash without a count is one straight sweep: halfway is -80 + 570 / 2 = 205.
    tweenAnchorPos(*rect, {490, -625}, 0.5f).setEase(Ease::Flash);
    Vec3 v{};
    Color c{};
    tweenValue(world, Vec3{0, 0, 0}, Vec3{2, 4, 6}, 1.0f, [&](Vec3 x) { v = x; }).setEase(Ease::Linear);
    tweenValue(world, Color::black(), Color::white(), 1.0f, [&](Color x) { c = x; }).setEase(Ease::Linear);
    AnimationCurve bump;
    bump.keys = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, {0.5f, 1.0f, 0.0f, 0.0f}};  // sorted by setEase
    GameObject* jumper = world.createObject("Jumper");
    tweenMoveY(*jumper, 2.0f, 1.0f).setEase(bump);
    run(0.25);
    EXPECT_FLOAT_EQ(rect->anchoredPosition.x, 205.0f);
    run(0.25);
    EXPECT_EQ(rect->anchoredPosition, (Vec2{490, -625}));
    EXPECT_EQ(v, (Vec3{1, 2, 3}));
    EXPECT_EQ(c, (Color{0.5f, 0.5f, 0.5f, 1.0f}));
    // The curve, and not time, sets the distance covered: it is 1 at half time, so the jumper is
    // at its full height of 2, and 0 at the end, so it lands where it began.
    EXPECT_FLOAT_EQ(jumper->transform().position().y, 2.0f);
    run(0.5);
    EXPECT_EQ(v, (Vec3{2, 4, 6}));
    EXPECT_EQ(jumper->transform().position().y, 0.0f);
}

TEST_F(Tweens, AnEndlessZeroLengthTweenDoesNotHangTheFrame) {
    int steps = 0;
    tweenScale(*box, 3.0f, 0.0f).setLoops(-1).onStepComplete([&] { ++steps; });
    run(0.25);
    // A pass of no length could repeat without end inside one frame. It is held to one pass a
    // frame, and 0.25 s is 16 frames.
    EXPECT_EQ(steps, 16);
    EXPECT_EQ(box->transform().localScale().x, 3.0f);
}

TEST(TweenHandles, OutliveTheirWorldAsInactive) {
    // The handle is declared outside the block so that it is still there once the world has been
    // destroyed.
    Tween t;
    {
        World world;
        GameObject* o = world.createObject("Box");
        t = tweenMove(*o, {1, 0, 0}, 1.0f);
        EXPECT_TRUE(t.isActive());
    }
    // The handle has to notice by itself that its world is gone. The calls after it must do
    // nothing.
    EXPECT_FALSE(t.isActive());
    t.restart();
    t.kill();
}

}  // namespace
}  // namespace pb
