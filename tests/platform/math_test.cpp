// The game's frame and interpolation conventions: y up, z forward, x right; Euler angles
// applied z, then x, then y; interpolations clamp their factor.
#include "platform/math.h"

#include <gtest/gtest.h>

#include "platform/camera.h"
#include "platform/world.h"

namespace pb {
namespace {

// Checks each axis on its own, so eps bounds a component and not the distance. A failure is
// reported at a line in this helper, which is why the table-driven callers add a SCOPED_TRACE
// naming their case.
void expectNear(Vec3 a, Vec3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(Math, EulerAnglesTurnTheFrameAsTheGameExpects) {
    struct Case {
        Vec3 euler;
        Vec3 forwardAfter;
    };
    // In the last case pitch comes first and tips forward to (0, -0.5, 0.866); yaw then carries z
    // onto x, giving (0.866, -0.5, 0). With yaw first, the pitch about x would leave (1, 0, 0)
    // unchanged.
    const Case cases[] = {
        {{0, 90, 0}, {1, 0, 0}},  // yaw right turns forward to +x
        {{0, -90, 0}, {-1, 0, 0}},
        {{90, 0, 0}, {0, -1, 0}},  // pitch down looks at the ground
        {{0, 0, 90}, {0, 0, 1}},   // roll keeps forward
        {{30, 90, 0}, {std::cos(30 * kDegToRad), -std::sin(30 * kDegToRad), 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.euler.x << "," << c.euler.y << "," << c.euler.z);
        expectNear(Quat::euler(c.euler) * Vec3::forward(), c.forwardAfter);
    }
    // Roll applies before yaw.
    expectNear(Quat::euler(0, 90, 90) * Vec3::right(), Quat::euler(0, 90, 0) * (Quat::euler(0, 0, 90) * Vec3::right()));
}

TEST(Math, EulerAnglesRoundTrip) {
    const Vec3 angles[] = {{10, 20, 30}, {350, 45, 5}, {80, 270, 120}, {0, 0, 0}, {300, 10, 359}};
    for (Vec3 a : angles) {
        Quat q = Quat::euler(a);
        // Rotations are compared instead of angles because different Euler triples can describe
        // the same turn.
        Quat back = Quat::euler(q.eulerAngles());
        EXPECT_LT(angleBetween(q, back), 0.05f) << a.x << "," << a.y << "," << a.z;
        Vec3 e = q.eulerAngles();
        // The range is half open: a component of -10 must come back as 350, and a full turn as 0,
        // not 360.
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(e[i], 0.0f);
            EXPECT_LT(e[i], 360.0f);
        }
    }
}

TEST(Math, LookRotationAndInterpolations) {
    Quat q = Quat::lookRotation({1, 0, 1});
    expectNear(q * Vec3::forward(), Vec3{1, 0, 1}.normalized());
    expectNear(q * Vec3::up(), Vec3::up());
    // A zero vector has no heading, so the result must be exactly the identity and not NaN.
    EXPECT_EQ(Quat::lookRotation({0, 0, 0}), Quat::identity());

    EXPECT_FLOAT_EQ(lerp(0.0f, 10.0f, 1.5f), 10.0f);  // clamped
    EXPECT_FLOAT_EQ(lerp(0.0f, 10.0f, -1.0f), 0.0f);
    // The third argument is a largest distance, not a fraction: 0.9 has only 0.1 left to go, so a
    // step of 0.3 stops at 1.
    EXPECT_FLOAT_EQ(moveTowards(0.0f, 1.0f, 0.3f), 0.3f);
    EXPECT_FLOAT_EQ(moveTowards(0.9f, 1.0f, 0.3f), 1.0f);  // lands exactly
    // The zero tolerance demands the exact target when the step is longer than the way left.
    expectNear(moveTowards(Vec3{0, 0, 0}, Vec3{0, 0, 1}, 5.0f), Vec3{0, 0, 1}, 0.0f);
    Quat a = Quat::euler(0, 0, 0), b = Quat::euler(0, 90, 0);
    EXPECT_NEAR(angleBetween(slerp(a, b, 0.5f), Quat::euler(0, 45, 0)), 0.0f, 0.05f);
    EXPECT_NEAR(angleBetween(rotateTowards(a, b, 30.0f), a), 30.0f, 0.05f);
    EXPECT_EQ(rotateTowards(a, b, 120.0f), b);
    // Plain subtraction would give 10 - 350 = -340; the short way across zero is +20, and the sign
    // flips when the arguments swap.
    EXPECT_NEAR(deltaAngle(350.0f, 10.0f), 20.0f, 1e-4f);
    EXPECT_NEAR(deltaAngle(10.0f, 350.0f), -20.0f, 1e-4f);
}

TEST(Math, VectorSlerpTurnsThroughTheAngleAndBlendsTheLength) {
    struct Case {
        Vec3 a, b;
        float t;
        Vec3 expected;
    };
    // Both components of a unit vector at 45 degrees, about 0.707.
    const float h = std::sqrt(0.5f);
    // Direction and length blend separately: lengths 2 and 4 at 0.5 give 3, along the 45 degree
    // direction. A factor of 1/30 of the 90 degree turn is the 3 degree yaw in the third case.
    const Case cases[] = {
        {{0, 0, 1}, {1, 0, 0}, 0.5f, {h, 0, h}},             // halfway round, not a chord
        {{0, 0, 2}, {4, 0, 0}, 0.5f, Vec3{h, 0, h} * 3.0f},  // length blends linearly
        {{0, 0, 1}, {1, 0, 0}, 1.0f / 30.0f, Quat::euler(0, 3, 0) * Vec3::forward()},
        {{0, 0, 1}, {1, 0, 0}, 2.0f, {1, 0, 0}},  // clamped
        {{0, 0, 1}, {1, 0, 0}, -1.0f, {0, 0, 1}},
        {{0, 0, 1}, {0, 0, -1}, 0.5f, {1, 0, 0}},  // opposite: turns about up
        {{0, 0, 1}, {0, 0, 1}, 0.5f, {0, 0, 1}},
        {{0, 0, 0}, {0, 0, 2}, 0.5f, {0, 0, 1}},  // zero length: plain lerp
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.x << "," << c.a.z << " -> " << c.b.x << "," << c.b.z << " t=" << c.t);
        expectNear(slerp(c.a, c.b, c.t), c.expected);
    }
    // The remaining angle shrinks by the same fraction each step.
    Vec3 v = Vec3::forward();
    const Vec3 goal = Vec3::right();
    // Each result is the next start, so the angle left runs 90, 81, 72.9, 65.6, 59.0, 53.1.
    for (int i = 0; i < 5; ++i) {
        const float before = angleBetween(v, goal);
        v = slerp(v, goal, 0.1f);
        EXPECT_NEAR(angleBetween(v, goal), before * 0.9f, 1e-3f);
    }
}

TEST(Math, SmoothDampSettlesOnTheTargetWithoutOvershoot) {
    float x = 0, v = 0;
    float maxSeen = 0;
    // Ten simulated seconds, over thirty times the 0.3 s smoothing time. The largest value is
    // tracked because an overshoot that later settles would not show in the final x.
    for (int i = 0; i < 600; ++i) {
        x = smoothDamp(x, 10.0f, v, 0.3f, 1.0f / 60.0f);
        maxSeen = std::max(maxSeen, x);
    }
    EXPECT_NEAR(x, 10.0f, 1e-3f);
    EXPECT_LE(maxSeen, 10.0f);
    Vec3 p{}, vel{};
    for (int i = 0; i < 600; ++i) p = smoothDamp(p, Vec3{1, 2, 3}, vel, 0.2f, 1.0f / 60.0f);
    expectNear(p, {1, 2, 3}, 1e-3f);
}

TEST(Math, MatrixInverseUndoesATransform) {
    Mat4 m = Mat4::trs({1, 2, 3}, Quat::euler(10, 20, 30), {2, 2, 2});
    expectNear(m.inverse().transformPoint(m.transformPoint({4, 5, 6})), {4, 5, 6});
}

TEST(Camera, ScreenPointsAndRaysAgree) {
    World world;
    // The pixel conversions below depend on this size, so it is set first; 540 by 960 gives an
    // aspect of 0.5625 and puts the centre at (270, 480).
    auto& screen = world.system<Screen>();
    screen.width = 540;
    screen.height = 960;
    GameObject* camObj = world.createObject("Main Camera");
    camObj->setTag("MainCamera");
    camObj->transform().setPosition({0, 2, -5});
    camObj->transform().setRotation(Quat::euler(10, 15, 0));
    Camera* cam = camObj->addComponent<Camera>();
    cam->fieldOfView = 60;
    EXPECT_EQ(Camera::main(world), cam);

    Vec3 target{1.5f, 0.5f, 6.0f};
    Vec3 sp = cam->worldToScreenPoint(target);
    // A positive z means the target lies in front of the camera; the same depth is handed back to
    // screenToWorldPoint below.
    EXPECT_GT(sp.z, 0.0f);
    Ray r = cam->screenPointToRay({sp.x, sp.y});
    // The ray passes through the point it was made from.
    Vec3 toTarget = target - r.origin;
    // A pixel without depth fixes only a direction, so the ray is compared by angle and not by
    // position.
    EXPECT_NEAR(angleBetween(r.direction, toTarget), 0.0f, 0.05f);
    // The screen centre looks straight ahead.
    Ray centre = cam->screenPointToRay({270, 480});
    EXPECT_NEAR(angleBetween(centre.direction, camObj->transform().forward()), 0.0f, 0.01f);
    expectNear(cam->screenToWorldPoint({sp.x, sp.y, sp.z}), target, 1e-3f);
    // Horizontal field of view on a portrait screen is narrower than the vertical one.
    EXPECT_LT(cam->horizontalFieldOfView(), 60.0f);
    // tan(30) * 0.5625 is about 0.325, so the horizontal angle is about 36 degrees; converting
    // back must return the 60 set above.
    EXPECT_NEAR(Camera::verticalFromHorizontal(cam->horizontalFieldOfView(), screen.aspect()), 60.0f, 1e-3f);
}

}  // namespace
}  // namespace pb
