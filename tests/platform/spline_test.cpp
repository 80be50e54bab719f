/*
 * Checks a Bezier spline component against answers worked out by hand or measured from its own
 * curve. The tests build paths through the fixture, then ask for points, tangents, rotations and
 * lengths by a parameter t that covers the whole path from 0 to 1. moveAlong updates the t it is
 * given, so successive calls go on from where the last one ended. On curved paths a fine polyline
 * through getPoint serves as the reference length.
 */
#include "platform/spline.h"

#include <cmath>

#include <gtest/gtest.h>

#include "platform/world.h"

namespace pb {
namespace {

struct Splines : testing::Test {
    World world;
    BezierSpline* make(std::vector<BezierPoint> points, bool loop = false) {
        auto* s = world.createObject("Path")->addComponent<BezierSpline>();
        s->points = std::move(points);
        s->loop = loop;
        return s;
    }
    // A wavy path: three points with long handles, bending hard both ways.
    BezierSpline* wavy() {
        // The handles at the middle point are exact opposites, (-1, 0, 5) and (1, 0, -5), so the
        // direction does not jump where the two segments meet.
        return make({{{0, 0, 0}, {}, {4, 0, 4}}, {{6, 0, 6}, {-1, 0, 5}, {1, 0, -5}}, {{10, 2, 0}, {0, 3, 3}, {}}});
    }
};

// Length of the curve between two positions, from a fine polyline.
float measured(const BezierSpline& s, float a, float b) {
    // The steps add up as positive lengths even when b is below a, so a caller that moves backward
    // has to put the sign back itself.
    const int n = 20000;
    float len = 0;
    Vec3 prev = s.getPoint(a);
    for (int i = 1; i <= n; ++i) {
        Vec3 p = s.getPoint(a + (b - a) * float(i) / n);
        len += distance(prev, p);
        prev = p;
    }
    return len;
}

TEST_F(Splines, MoveAlongCoversRealDistanceEvenWhereTheParameterIsUneven) {
    // Short handles: t runs slowly near the ends and fast in the middle.
    BezierSpline* s = make({{{0, 0, 0}, {}, {1, 0, 0}}, {{10, 0, 0}, {-1, 0, 0}, {}}});
    EXPECT_EQ(s->getPoint(0.0f), (Vec3{0, 0, 0}));
    EXPECT_EQ(s->getPoint(1.0f), (Vec3{10, 0, 0}));
    EXPECT_NEAR(s->length(), 10.0f, 1e-4f);
    // The control points along x are 0, 1, 9 and 10, which gives about 1.84 here, where even
    // spacing would give 2.5.
    EXPECT_LT(s->getPoint(0.25f).x, 2.0f);
    float t = 0;
    EXPECT_NEAR(s->moveAlong(t, 2.5f).x, 2.5f, 1e-3f);
    EXPECT_NEAR(s->moveAlong(t, 5.0f).x, 7.5f, 1e-3f);
    EXPECT_NEAR(s->moveAlong(t, -6.0f).x, 1.5f, 1e-3f);
}

TEST_F(Splines, ArcLengthMovementOnACurvedSplineIsWithinOnePercent) {
    BezierSpline* s = wavy();
    const float total = measured(*s, 0.0f, 1.0f);
    EXPECT_NEAR(s->length(), total, total * 0.001f);
    struct Case {
        float start, distance;
    } cases[] = {{0.0f, 0.05f}, {0.0f, 1.0f},  {0.1f, 3.0f}, {0.45f, 2.0f},  // across the middle point
                 {0.3f, 8.0f},  {0.9f, -5.0f}, {0.6f, -0.2f}};
    for (const Case& c : cases) {
        float t = c.start;
        Vec3 p = s->moveAlong(t, c.distance, 3);
        EXPECT_EQ(p, s->getPoint(t));
        float got = measured(*s, c.start, t) * (c.distance < 0 ? -1.0f : 1.0f);
        EXPECT_NEAR(got, c.distance, std::fabs(c.distance) * 0.01f) << "from " << c.start << " by " << c.distance;
    }
}

TEST_F(Splines, PastTheEndsTheParameterGoesOnWithTheLeftoverDistance) {
    BezierSpline* s = wavy();
    float t = 0.99f;
    float toEnd = s->arcLength(0.99f, 1.0f);
    s->moveAlong(t, toEnd + 0.5f);
    EXPECT_GT(t, 1.0f);
    // The tangent's length is distance per unit of t, so the overshoot in t times that length
    // gives back the 0.5 units left over.
    EXPECT_NEAR((t - 1.0f) * s->getTangent(1.0f).length(), 0.5f, 0.01f);
    EXPECT_EQ(s->getPoint(t), s->getPoint(1.0f));  // the point itself stays at the end
    t = 0.0f;
    s->moveAlong(t, -1.0f);
    EXPECT_LT(t, 0.0f);
}

TEST_F(Splines, PointsAreInTheSplineObjectsSpace) {
    BezierSpline* s = make({{{0, 0, 0}, {}, {0, 0, 1}}, {{0, 0, 3}, {0, 0, -1}, {}}});
    Transform& tr = s->transform();
    tr.setPosition({5, 0, 0});
    tr.setEulerAngles({0, 90, 0});
    tr.setLocalScale({2, 2, 2});
    // Local (0, 0, 3) is scaled to (0, 0, 6), turned about y to (6, 0, 0) and shifted by 5, giving
    // x = 11. The length 3 doubles to 6; the shift does not affect it.
    Vec3 end = s->getPoint(1.0f);
    EXPECT_NEAR(end.x, 11.0f, 1e-4f);
    EXPECT_NEAR(end.z, 0.0f, 1e-4f);
    EXPECT_NEAR(s->length(), 6.0f, 1e-3f);
    Vec3 dir = s->getTangent(0.5f).normalized();
    EXPECT_NEAR(dir.x, 1.0f, 1e-4f);
}

TEST_F(Splines, AutomaticHandlesPassThroughThePointsSmoothly) {
    BezierSpline* s = make({{{0, 0, 0}}, {{4, 0, 4}}, {{8, 0, 0}}});
    for (BezierPoint& p : s->points) p.autoHandles = true;
    EXPECT_EQ(s->getPoint(0.5f), (Vec3{4, 0, 4}));
    Vec3 before = s->getTangent(0.4999f), after = s->getTangent(0.5001f);
    EXPECT_LT(angleBetween(before, after), 1.0f);
    EXPECT_NEAR(before.normalized().x, 1.0f, 1e-3f);  // level at the top
}

TEST_F(Splines, ALoopJoinsTheLastPointToTheFirst) {
    BezierSpline* s = make({{{0, 0, 0}}, {{4, 0, 0}}, {{4, 0, 4}}, {{0, 0, 4}}}, true);
    for (BezierPoint& p : s->points) p.autoHandles = true;
    EXPECT_EQ(s->segmentCount(), 4);
    EXPECT_EQ(s->getPoint(1.0f), s->getPoint(0.0f));
    EXPECT_EQ(s->getPoint(1.25f), s->getPoint(0.25f));
    float t = 0.9f;
    // This stretch crosses the join, and t must come back as 1.1, not wrapped to 0.1.
    float d = s->arcLength(0.9f, 1.1f);
    s->moveAlong(t, d);
    EXPECT_NEAR(t, 1.1f, 1e-4f);
    EXPECT_NEAR(measured(*s, 0.9f, 1.1f), d, d * 0.01f);
}

TEST_F(Splines, RotationDataIsInterpolatedBetweenPoints) {
    BezierSpline* s = make({{{0, 0, 0}}, {{0, 0, 5}}, {{0, 0, 10}}});
    s->points[1].rotation = Quat::euler(0, 90, 0);
    s->points[2].rotation = Quat::euler(0, 90, 0);
    s->transform().setEulerAngles({0, 0, 30});
    // t = 0.25 is halfway through the first of two segments, hence half of the 90 degree turn. The
    // object's own rotation multiplies from the left because point rotations are local to it.
    EXPECT_LT(angleBetween(s->getRotation(0.25f), Quat::euler(0, 0, 30) * Quat::euler(0, 45, 0)), 0.01f);
    EXPECT_LT(angleBetween(s->getRotation(0.75f), Quat::euler(0, 0, 30) * Quat::euler(0, 90, 0)), 0.01f);
}

TEST_F(Splines, TooFewPointsAnswerWithoutMoving) {
    BezierSpline* none = make({});
    BezierSpline* one = make({{{1, 2, 3}}});
    for (BezierSpline* s : {none, one}) {
        float t = 0.5f;
        s->moveAlong(t, 3.0f);
        EXPECT_EQ(t, 0.5f);
        EXPECT_EQ(s->length(), 0.0f);
        EXPECT_EQ(s->getTangent(0.3f), Vec3{});
    }
    EXPECT_EQ(one->getPoint(0.7f), (Vec3{1, 2, 3}));
}

}  // namespace
}  // namespace pb
