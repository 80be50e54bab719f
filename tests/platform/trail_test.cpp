// Trails: the ribbon of an object's recent positions, its fading, and switching it on and
// off at run time.
#include "platform/trail.h"

#include <gtest/gtest.h>

#include "platform/camera.h"
#include "platform/render_scene.h"
#include "support/world_fixture.h"

namespace pb::test {
namespace {

struct TrailScene {
    WorldFixture f;
    GameObject* mover;
    TrailRenderer* trail;
    TrailScene() {
        GameObject* cam = f.world().createObject("Main Camera");
        cam->setTag("MainCamera");
        cam->addComponent<Camera>();
        cam->transform().setPosition({0, 2, -10});
        mover = f.world().createObject("Stone");
        trail = mover->addComponent<TrailRenderer>();
        trail->time = 0.5f;
        trail->startWidth = 0.4f;
        trail->endWidth = 0.0f;
        trail->color = {1, 1, 1, 1};
        trail->endColor = {1, 1, 1, 0};
    }
    // Moves along +z at `speed` units per second for `seconds`.
    void fly(float speed, double seconds) {
        const int frames = int(seconds / kFrame + 0.5);
        for (int i = 0; i < frames; ++i) {
            mover->transform().setPosition(mover->transform().position() + Vec3{0, 0, speed * float(kFrame)});
            f.world().frame(kFrame);
        }
    }
};

TEST(Trail, FollowsTheObjectAndForgetsPointsOlderThanItsTime) {
    TrailScene s;
    s.fly(10.0f, 1.0);
    const auto& pts = s.trail->points();
    ASSERT_GE(pts.size(), 2u);
    // The head rides on the object; the tail reaches back no further than `time` allows.
    EXPECT_NEAR(pts.back().position.z, s.mover->transform().position().z, 1e-4f);
    EXPECT_LT(pts.back().age, 1e-6f);
    EXPECT_LT(pts.front().age, 0.5f);
    EXPECT_GT(pts.front().position.z, s.mover->transform().position().z - 10.0f * 0.5f - 0.2f);
    for (size_t i = 1; i < pts.size(); ++i) EXPECT_GT(pts[i].position.z, pts[i - 1].position.z);
}

TEST(Trail, RibbonNarrowsAndFadesTowardItsTailAndFacesTheCamera) {
    TrailScene s;
    s.fly(10.0f, 0.4);
    RenderScene scene;
    gatherRenderScene(s.f.world(), scene);
    ASSERT_FALSE(scene.trailPositions.empty());
    ASSERT_EQ(scene.trailPositions.size(), scene.trailColors.size());
    ASSERT_EQ(scene.trailPositions.size() % 3, 0u);
    // The path runs along z and the camera looks along z: the ribbon spreads sideways.
    const Vec3 z = s.mover->transform().position();
    float headWidth = 0, tailWidth = 1e9f, headAlpha = 0, tailAlpha = 1;
    float minZ = 1e9f;
    for (size_t i = 0; i < scene.trailPositions.size(); ++i) {
        const Vec3 p = scene.trailPositions[i];
        minZ = std::min(minZ, p.z);
        if (std::abs(p.z - z.z) < 1e-3f) {
            headWidth = std::max(headWidth, 2 * std::abs(p.x));
            headAlpha = scene.trailColors[i].a;
        }
    }
    for (size_t i = 0; i < scene.trailPositions.size(); ++i)
        if (std::abs(scene.trailPositions[i].z - minZ) < 1e-3f) {
            tailWidth = std::min(tailWidth, 2 * std::abs(scene.trailPositions[i].x));
            tailAlpha = scene.trailColors[i].a;
        }
    EXPECT_NEAR(headWidth, 0.4f, 0.02f);
    EXPECT_NEAR(headAlpha, 1.0f, 1e-3f);
    EXPECT_LT(tailWidth, headWidth * 0.5f);
    EXPECT_LT(tailAlpha, 0.5f);
}

TEST(Trail, SwitchesOnAndOffAtRunTime) {
    struct Case {
        const char* name;
        void (*switchOff)(TrailScene&);
        void (*switchOn)(TrailScene&);
        bool keepsOldPointsWhileOff;
    };
    const Case cases[] = {
        {"emitting", [](TrailScene& s) { s.trail->setEmitting(false); },
         [](TrailScene& s) { s.trail->setEmitting(true); }, true},
        {"object", [](TrailScene& s) { s.mover->setActive(false); }, [](TrailScene& s) { s.mover->setActive(true); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrailScene s;
        s.fly(10.0f, 0.3);
        c.switchOff(s);
        s.f.world().frame(kFrame);
        RenderScene scene;
        gatherRenderScene(s.f.world(), scene);
        EXPECT_EQ(!scene.trailPositions.empty(), c.keepsOldPointsWhileOff);
        // Off, the trail lays no new points; what it had fades away within its time.
        s.fly(10.0f, 0.6);
        EXPECT_TRUE(s.trail->points().empty());
        gatherRenderScene(s.f.world(), scene);
        EXPECT_TRUE(scene.trailPositions.empty());
        // On again, it starts at the object, not where it was switched off.
        c.switchOn(s);
        s.fly(10.0f, 0.1);
        ASSERT_FALSE(s.trail->points().empty());
        EXPECT_GT(s.trail->points().front().position.z, s.mover->transform().position().z - 1.5f);
    }
}

}  // namespace
}  // namespace pb::test
