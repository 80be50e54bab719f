/*
 * Checks easing functions and keyframe curves as plain functions of time, with no world and no
 * frames. The tables hold values worked out by hand, and wider checks cover the ends, the names
 * and the overshoot. Curves are built from keys, put in time order where needed, and then
 * evaluated between, at and beyond them.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "platform/curve.h"
#include "platform/ease.h"

namespace pb {
namespace {

// The last field may be left out. For Flash the same number is the count of sweeps, as the table
// below shows.
struct EaseCase {
    Ease ease;
    float t;
    float expected;
    float overshoot = kEaseDefault;
};

TEST(Ease, KeyPoints) {
    // This is the sine and cosine of 45 degrees. In-out sine at a quarter is (1 - cos 45°) / 2,
    // about 0.146.
    const float s = std::sqrt(0.5f);
    // Quadratic out is 1 - (1 - t)², so 0.25 gives 1 - 0.5625 = 0.4375. Flash with 3 sweeps
    // reaches 1 at a third of the time, is halfway back at 0.5 and ends at 1.
    const EaseCase cases[] = {
        {Ease::Linear, 0.0f, 0.0f},
        {Ease::Linear, 0.25f, 0.25f},
        {Ease::Linear, 1.0f, 1.0f},
        {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::OutQuad, 0.25f, 0.4375f},
        {Ease::OutQuad, 1.0f, 1.0f},
        {Ease::InQuad, 0.5f, 0.25f},
        {Ease::InOutQuad, 0.25f, 0.125f},
        {Ease::InOutQuad, 0.75f, 0.875f},
        {Ease::InOutSine, 0.5f, 0.5f},
        {Ease::InOutSine, 0.25f, (1.0f - s) * 0.5f},
        {Ease::InOutSine, 0.75f, (1.0f + s) * 0.5f},
        {Ease::InSine, 0.5f, 1.0f - s},
        {Ease::OutSine, 0.5f, s},
        {Ease::OutCubic, 0.5f, 0.875f},
        {Ease::InOutCubic, 0.5f, 0.5f},
        {Ease::InExpo, 0.0f, 0.0f},
        {Ease::OutExpo, 1.0f, 1.0f},
        {Ease::InOutExpo, 0.5f, 0.5f},
        {Ease::OutBounce, 1.0f, 1.0f},
        {Ease::InOutBounce, 0.5f, 0.5f},
        // Flash: one straight sweep per flash, alternating; an even count ends at the start.
        {Ease::Flash, 0.5f, 0.5f},
        {Ease::Flash, 1.0f, 1.0f},
        {Ease::Flash, 0.25f, 0.5f, 2},
        {Ease::Flash, 0.75f, 0.5f, 2},
        {Ease::Flash, 1.0f, 0.0f, 2},
        {Ease::Flash, 0.5f, 0.5f, 3},
        {Ease::Flash, 1.0f / 3.0f, 1.0f, 3},
        {Ease::Flash, 1.0f, 1.0f, 3},
        // Out of range times are clamped.
        {Ease::OutQuad, -1.0f, 0.0f},
        {Ease::InQuad, 2.0f, 1.0f},
    };
    for (const EaseCase& c : cases)
        EXPECT_NEAR(easeValue(c.ease, c.t, c.overshoot), c.expected, 1e-5f)
            << easeName(c.ease) << " at " << c.t << " (overshoot " << c.overshoot << ")";
}

TEST(Ease, EveryEaseStartsAtZeroAndEndsAtOneExactly) {
    // The loop relies on the values running without gaps from 0 to Curve. An ease added after
    // Curve would not be tested.
    for (int i = 0; i <= int(Ease::Curve); ++i) {
        Ease e = Ease(i);
        EXPECT_EQ(easeValue(e, 0.0f), 0.0f) << easeName(e);
        EXPECT_EQ(easeValue(e, 1.0f), 1.0f) << easeName(e);
        // Names round-trip, so design data can name every ease.
        EXPECT_EQ(easeFromName(easeName(e)), e);
    }
    EXPECT_EQ(easeFromName("inOutSine"), Ease::InOutSine);
    // Names are case-sensitive and begin with a small letter.
    EXPECT_FALSE(easeFromName("OutQuad").has_value());
}

TEST(Ease, BackAndElasticOvershoot) {
    EXPECT_GT(easeValue(Ease::OutBack, 0.6f), 1.0f);
    EXPECT_LT(easeValue(Ease::InBack, 0.3f), 0.0f);
    // A bigger overshoot goes further.
    EXPECT_GT(easeValue(Ease::OutBack, 0.6f, 3.0f), easeValue(Ease::OutBack, 0.6f));
    float peak = 0.0f;
    // The peak is searched for in steps, so the test doesn't depend on where the curve swings
    // highest.
    for (float t = 0.0f; t < 1.0f; t += 0.01f) peak = std::max(peak, easeValue(Ease::OutElastic, t));
    EXPECT_GT(peak, 1.1f);
}

TEST(AnimationCurve, EvaluatesHermitePiecesAndHoldsTheEnds) {
    AnimationCurve line = AnimationCurve::linear(0.0f, 0.0f, 2.0f, 4.0f);
    AnimationCurve s = AnimationCurve::easeInOut(0.0f, 0.0f, 1.0f, 1.0f);
    AnimationCurve bump;
    // A key is time, value, slope coming in and slope going out. With flat slopes a piece follows
    // 3t² - 2t³, so the ease curve at 0.25 is 0.1875 - 0.03125 = 0.15625.
    bump.keys = {{0.0f, 0.0f, 0.0f, 0.0f}, {0.5f, 1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}};
    struct Case {
        const AnimationCurve* curve;
        float time, expected;
    } cases[] = {
        {&line, 1.0f, 2.0f}, {&line, 0.5f, 1.0f},   {&line, -1.0f, 0.0f}, {&line, 3.0f, 4.0f},
        {&s, 0.5f, 0.5f},    {&s, 0.25f, 0.15625f}, {&s, 0.0f, 0.0f},     {&s, 1.0f, 1.0f},
        {&bump, 0.5f, 1.0f}, {&bump, 0.25f, 0.5f},  {&bump, 0.75f, 0.5f},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.curve->evaluate(c.time), c.expected, 1e-5f) << c.time;
    // A curve without keys gives 0.
    EXPECT_EQ(AnimationCurve{}.evaluate(0.3f), 0.0f);
}

TEST(AnimationCurve, StepsOnAnInfiniteSlopeAndSortsKeys) {
    AnimationCurve c;
    // The infinite slope leaves the key at time 0, so the value stays at 2 right up to the next
    // key and jumps to 5 there.
    c.keys = {{1.0f, 5.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f, INFINITY}};
    EXPECT_FALSE(c.isSorted());
    c.sort();
    ASSERT_TRUE(c.isSorted());
    EXPECT_EQ(c.evaluate(0.9f), 2.0f);
    EXPECT_EQ(c.evaluate(1.0f), 5.0f);
}

}  // namespace
}  // namespace pb
