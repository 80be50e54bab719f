/*
 * Checks a component that moves its object along a spline at a set speed, turns it if asked and
 * reports arrivals at the path's ends. Most tests put walkers on the fixture's straight line, step
 * the world by a fixed time and compare the walker's t and arrival count with hand-worked values.
 * The last one loads a walker and its path from scene text into a world of its own and follows a
 * copy.
 */
#include "platform/spline_walker.h"

#include <gtest/gtest.h>

#include "platform/data.h"
#include "platform/registry.h"
#include "platform/world.h"

namespace pb {
namespace {

// A power of two is exact in binary, so adding up steps brings no rounding: 1.5 seconds is exactly
// 96 of them.
constexpr double kDt = 1.0 / 64.0;

struct Walkers : testing::Test {
    World world;
    BezierSpline* line = nullptr;  // straight, 10 units along +z, t proportional to distance
    void SetUp() override {
        line = world.createObject("Path")->addComponent<BezierSpline>();
        // Handles a third of the way along space the control points evenly, which makes z = 10t;
        // at 4 units/s, t therefore changes by 0.4 a second.
        const float third = 10.0f / 3.0f;
        line->points = {{{0, 0, 0}, {}, {0, 0, third}}, {{0, 0, 10}, {0, 0, -third}, {}}};
    }
    SplineSpeedWalker* walker(TravelMode mode, float speed, float t, int* arrivals) {
        auto* w = world.createObject("Walker")->addComponent<SplineSpeedWalker>();
        w->setSpline(line);
        w->travelMode = mode;
        w->speed = speed;
        w->setNormalizedT(t);
        // The listener keeps the bare pointer, so the counter must outlive any step in which this
        // walker can still arrive.
        w->addPathCompletedListener([arrivals] { ++*arrivals; });
        return w;
    }
    void run(double seconds) { world.runFor(seconds, kDt); }
};

TEST_F(Walkers, PingPongPastTheEndGoesOnBackwardAndReportsTheArrivalOnce) {
    int arrivals = 0;
    SplineSpeedWalker* w = walker(TravelMode::PingPong, 2.0f, 1.02f, &arrivals);
    w->setEnabled(false);  // stepped by hand
    // A step of no time still settles the overshoot: 1.02 folds back to 0.98, the direction flips
    // and one arrival is counted.
    w->execute(0.0f);
    EXPECT_NEAR(w->normalizedT(), 0.98f, 1e-6f);
    EXPECT_FALSE(w->isGoingForward);
    EXPECT_FALSE(w->movingForward());
    EXPECT_EQ(arrivals, 1);
    float before = w->normalizedT();
    for (int i = 0; i < 30; ++i) w->execute(float(kDt));
    EXPECT_LT(w->normalizedT(), before);
    EXPECT_EQ(arrivals, 1);
    w->setEnabled(true);
    run(5.0);  // reaches the start and turns again
    EXPECT_EQ(arrivals, 2);
    EXPECT_TRUE(w->isGoingForward);
}

TEST_F(Walkers, TravelModesAtTheEnd) {
    // Unbounded travel from 0.5 gives the expected values: 6.5 s adds 2.6, so Loop passes the end
    // three times and stands at 3.1 - 3 = 0.1. PingPong over 4 s reaches 2.1, which is one turn at
    // each end and then 0.1 going forward.
    struct Case {
        TravelMode mode;
        double seconds;
        int arrivals;
        float t;  // where it is after `seconds` at 4 units/s from 0.5
    } cases[] = {
        {TravelMode::Once, 5.0, 1, 1.0f},     {TravelMode::Loop, 1.5, 1, 0.1f},     {TravelMode::Loop, 6.5, 3, 0.1f},
        {TravelMode::PingPong, 1.5, 1, 0.9f}, {TravelMode::PingPong, 4.0, 2, 0.1f},
    };
    for (const Case& c : cases) {
        int arrivals = 0;
        SplineSpeedWalker* w = walker(c.mode, 4.0f, 0.5f, &arrivals);
        run(c.seconds);
        EXPECT_EQ(arrivals, c.arrivals) << int(c.mode) << " after " << c.seconds;
        EXPECT_NEAR(w->normalizedT(), c.t, 2e-3f) << int(c.mode) << " after " << c.seconds;
        EXPECT_NEAR(w->transform().position().z, 10.0f * c.t, 0.1f);
        // Without this, the walker would go on moving in the next case's run and count into a
        // variable that no longer exists.
        world.destroy(&w->gameObject());
    }
}

TEST_F(Walkers, ADisabledOrStillWalkerStaysPutAndReportsNothing) {
    int arrivals = 0;
    SplineSpeedWalker* off = walker(TravelMode::Once, 4.0f, 0.5f, &arrivals);
    off->setEnabled(false);
    SplineSpeedWalker* still = walker(TravelMode::Once, 0.0f, 0.0f, &arrivals);
    run(1.0);
    EXPECT_EQ(off->normalizedT(), 0.5f);
    EXPECT_EQ(still->normalizedT(), 0.0f);
    EXPECT_EQ(arrivals, 0);
    // A negative speed walks back toward the start.
    still->speed = -4.0f;
    // Starting from the middle leaves room to walk back: 0.5 - 0.4 = 0.1, short of the start.
    still->setNormalizedT(0.5f);
    run(1.0);
    EXPECT_NEAR(still->normalizedT(), 0.1f, 1e-3f);
}

TEST_F(Walkers, TurnsAlongTheCurveOrToThePointsRotations) {
    // Moving the end sideways while the handles still point along z bends the line into an S, so
    // the tangent and the interpolated point rotation give different headings.
    line->points[1].position = {10, 0, 10};
    line->points[1].rotation = Quat::euler(0, 45, 0);
    int arrivals = 0;
    SplineSpeedWalker* ahead = walker(TravelMode::Once, 1.0f, 0.5f, &arrivals);
    SplineSpeedWalker* data = walker(TravelMode::Once, 1.0f, 0.5f, &arrivals);
    data->lookAt = WalkerLookAt::SplineRotation;
    SplineSpeedWalker* none = walker(TravelMode::Once, 1.0f, 0.5f, &arrivals);
    none->lookAt = WalkerLookAt::None;
    run(2.0);
    Quat along = Quat::lookRotation(line->getTangent(ahead->normalizedT()));
    EXPECT_LT(angleBetween(ahead->transform().rotation(), along), 1.0f);
    EXPECT_LT(angleBetween(data->transform().rotation(), line->getRotation(data->normalizedT())), 1.0f);
    EXPECT_EQ(none->transform().rotation(), Quat::identity());
}

TEST_F(Walkers, BuiltFromDataAndCopiedWithItsOwnSpline) {
    TypeRegistry registry;
    registerPlatformTypes(registry);
    registerSplineTypes(registry);
    WorldConfig config;
    // The world gets a pointer to the registry, which is declared first and so is destroyed after
    // it.
    config.registry = &registry;
    World w(config);
    const char* scene = R"({
      "objects": [
        {"name": "Carrier", "active": false, "children": [
          {"name": "Path", "components": [{"type": "BezierSpline", "points": [
            {"position": [0, 0, 0], "outHandle": [0, 0, 2]},
            {"position": [0, 0, 6], "inHandle": [0, 0, -2], "rotation": [0, 90, 0]}]}]},
          {"name": "Rider", "components": [{"type": "SplineSpeedWalker", "spline": "../Path",
            "speed": 3, "travelMode": "pingPong", "lookAt": "none", "normalizedT": 0.25}]}]}
      ]
    })";
    std::vector<DataError> errors;
    std::vector<GameObject*> roots;
    DataLoader loader(w, "");
    ASSERT_TRUE(loader.loadSceneText(scene, "walk.json", errors, &roots)) << (errors.empty() ? "" : errors[0].text());
    GameObject* copy = w.instantiate(*roots[0]);
    copy->transform().setPosition({5, 0, 0});
    copy->setActive(true);
    auto* rider = copy->transform().find("Rider")->getComponent<SplineSpeedWalker>();
    ASSERT_NE(rider, nullptr);
    // The copy must follow its own Path; bound to the original's, it would not ride at x = 5 with
    // the moved carrier.
    EXPECT_EQ(rider->spline(), copy->transform().find("Path")->getComponent<BezierSpline>());
    EXPECT_EQ(rider->travelMode, TravelMode::PingPong);
    w.runFor(0.5, kDt);
    EXPECT_NEAR(rider->transform().position().x, 5.0f, 1e-4f);
    // The control points at 0, 2, 4 and 6 make z = 6t, so it starts at 1.5 and gains 3 * 0.5 =
    // 1.5, too little to reach the end and turn.
    EXPECT_NEAR(rider->transform().position().z, 1.5f + 1.5f, 1e-2f);
}

}  // namespace
}  // namespace pb
