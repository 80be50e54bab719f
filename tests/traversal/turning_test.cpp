// The sling and camera turning toward the focused target at a stop and back to the heading
// between stops, the focus rules, and the small camera helpers.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "platform/camera.h"
#include "platform/world.h"
#include "traversal/camera_rigs.h"
#include "traversal/head_look.h"
#include "traversal_scene.h"

namespace pb::test {
namespace {

// A shipped target prefab placed under `name` (a plain bird unless told otherwise).
std::string target(const std::string& name, Vec3 p, const std::string& prefab = "bird") {
    auto num = [](float v) { return std::to_string(v); };
    // The fragment opens with a comma so that it can follow the last object walkScene writes. A
    // scene that starts with it has to cut that comma off first, as
    // FocusSticksUnlessItDiesOrADangerIsNearest does with substr(1).
    return R"(, {"prefab": ")" + prefab + R"(", "name": ")" + name + R"(", "position": [)" + num(p.x) + ", " +
           num(p.y) + ", " + num(p.z) + "]}";
}
// Where each prefab keeps its target marker.
std::string markerOf(const std::string& name, const std::string& prefab = "bird") {
    if (prefab == "hunter" || prefab == "hunter_walking") return name + "/Body/Aim/Marker";
    if (prefab == "target_button") return name + "/Button/Aim/Marker";
    if (prefab == "bird_egg") return name + "/Egg/Aim/Marker";
    // Prefabs not named above fall through to this path, so a new prefab with another layout needs
    // its own line here; otherwise find looks in the wrong place.
    return name + "/Bird/Aim/Marker";
}

std::string stopAt(float z) {
    return R"(, {"name": "Stop", "position": [0, 0, )" + std::to_string(z) +
           R"(], "components": [{"type": "AimableObject"}]})";
}

class TurnFixture : public WalkFixture {
public:
    // The prefabs are read from the source tree's assets, so the base fixture needs that
    // directory; the scenes of plain WalkFixture tests spell out their objects and pass none.
    TurnFixture() : WalkFixture(std::string(PB_SOURCE_DIR) + "/assets") {}
    GameObject& sling() { return *player().slingAndCam; }
    float angleTo(Vec3 dir) { return angleBetween(sling().transform().forward(), dir); }
    GameObject* focus() { return player().currentFocusedEnemyTransform.get(); }
};

TEST(SlingTurning, BackToTheHeadingByATenthPerFrameBetweenStops) {
    TurnFixture f;
    f.load(walkScene(target("Bird", {6, 0, 12}) + stopAt(12.0f)));
    // No tap is given, so the character stays at z = 1 and only the sling moves. From 60 degrees
    // the angle to the heading should go 54, 48.6, 43.7 and so on.
    f.sling().transform().setEulerAngles({0, 60, 0});
    // The stop is 11 ahead: too far to follow the bird.
    for (int i = 0; i < 8; ++i) {
        // The angle is measured afresh before each frame, so the check is on the ratio of one step
        // and small errors do not add up over the eight frames.
        const float before = f.angleTo(Vec3::forward());
        f.frame();
        EXPECT_NEAR(f.angleTo(Vec3::forward()), before * 0.9f, 0.02f) << "frame " << i;
    }
    // The way back is a pure yaw: the sling must not pick up any tilt while it turns.
    EXPECT_NEAR(f.sling().transform().forward().y, 0.0f, 1e-5f);
}

TEST(SlingTurning, TowardTheFocusByAThirtiethAtAStopKeepingAQuarterOfTheSidewaysOffset) {
    TurnFixture f;
    f.load(walkScene(target("Bird", {8, 0, 9}) + stopAt(3.0f)));
    f.frame();
    EXPECT_EQ(f.focus(), f.world().find(markerOf("Bird")));
    // The bird stands 8 to the side of the path and a quarter of that is kept, 8 * 0.25 = 2, while
    // its depth of 9 is used in full.
    const Vec3 aim{2, 0, 9};
    EXPECT_NEAR(f.player().cameraTargetPosition.x, aim.x, 1e-5f);
    EXPECT_NEAR(f.player().cameraTargetPosition.z, aim.z, 1e-5f);
    // Seen from the character at z = 1 the aim point is 2 across and 8 along, about 14 degrees off
    // the heading. Aiming at the bird itself would give 45 degrees, so the two cannot be confused.
    const Vec3 dir = (aim - Vec3{0, 0, 1}).normalized();
    for (int i = 0; i < 8; ++i) {
        const float before = f.angleTo(dir);
        f.frame();
        EXPECT_NEAR(f.angleTo(dir), before * (29.0f / 30.0f), 0.02f) << "frame " << i;
    }
    // At 29/30 a frame, 14 degrees needs roughly 146 frames to fall below a tenth of a degree,
    // hence the long run before the settled angle is checked.
    f.runGame(5.0);
    EXPECT_LT(f.angleTo(dir), 0.1f);

    // With the stop gone it turns back to the heading.
    f.world().destroy(f.world().find("Stop"));
    // The bird is still there, so it is the missing stop alone that sends the sling back. This
    // turn is the faster one: 14 degrees falls below 0.1 in about 47 frames.
    f.runGame(2.0);
    EXPECT_LT(f.angleTo(Vec3::forward()), 0.1f);
}

TEST(SlingTurning, FocusSticksUnlessItDiesOrADangerIsNearest) {
    // Each shipped target prefab, added nearer than the focused bird.
    struct Case {
        const char* prefab;
        bool takesFocus;
    };
    const Case cases[] = {
        {"bird", false},          {"bird_helmet", false},   {"bird_spline", false}, {"bird_egg", false},
        {"target_button", false}, {"bird_attacking", true}, {"hunter", true},       {"hunter_walking", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefab);
        TurnFixture f;
        f.load(walkScene(target("Far", {-3, 0, 12}) + stopAt(3.0f)));
        f.frame();
        GameObject* far = f.world().find(markerOf("Far"));
        ASSERT_EQ(f.focus(), far);
        // A second load adds to the running world, so the far bird keeps the focus it already has
        // when the newcomer appears. Placed at (1, 0, 5), the newcomer is about 4.1 from the
        // character, against 11.4 for the far bird.
        f.load(R"({"objects": [)" + target("Near", {1, 0, 5}, c.prefab).substr(1) + "]}");
        f.runGame(0.2);
        GameObject* near = f.player().closestEnemyTransform.get();
        ASSERT_TRUE(near);
        // The newcomer must really have become the nearest target; without this, a focus that
        // stayed put would prove nothing about sticking.
        ASSERT_NE(near, far);
        EXPECT_EQ(f.focus() == far, !c.takesFocus);
        // Checked as well as the line before, because a focus that had become null or moved to
        // some third object would also differ from the far bird.
        EXPECT_EQ(f.focus() == near, c.takesFocus);
    }
}

TEST(SlingTurning, FocusPassesOnWhenTheFocusedMarkerHasGone) {
    TurnFixture f;
    f.load(walkScene(target("First", {2, 0, 6}) + target("Second", {-4, 0, 12}) + stopAt(3.0f)));
    f.frame();
    ASSERT_EQ(f.focus(), f.world().find(markerOf("First")));
    // Only the marker is told it is dead; the bird is not killed. That isolates the rule that a
    // dead marker loses the focus even though it was the nearest, 5.4 away against 11.7 for the
    // second.
    f.world().find(markerOf("First"))->getComponent<EnemyToLookAt>()->setIFAliveOrDead(false);
    f.runUntil([&] { return f.focus() != f.world().find(markerOf("First")); }, 0.3);
    // This also catches a wait that ran out, since the focus would then still be the first marker,
    // and a focus that was dropped without a successor.
    EXPECT_EQ(f.focus(), f.world().find(markerOf("Second")));
}

TEST(SlingTurning, StaticCameraNeverTurnsButIsStillSetUp) {
    TurnFixture f;
    f.load(walkScene(target("Bird", {8, 0, 9}) + stopAt(3.0f), R"(, "hasDynamicCamera": false)"));
    // The bird and the stop are placed so that a dynamic camera would turn; an angle still at 30
    // after a second shows that neither the focus nor the heading pulls on the sling.
    f.sling().transform().setEulerAngles({0, 30, 0});
    f.runGame(1.0);
    EXPECT_NEAR(f.angleTo(Vec3::forward()), 30.0f, 1e-3f);
    EXPECT_FLOAT_EQ(Camera::main(f.world())->fieldOfView, 55.0f);
}

TEST(CameraHelpers, MatchWidthKeepsTheHorizontalFieldOfView) {
    struct Case {
        int w, h;
        float horizontal;
        float vertical;
    };
    // The vertical angle is 2 * atan(tan(horizontal / 2) * h / w). For 1080 by 1920 at 60 degrees:
    // 0.577 * 1.778 = 1.026, whose arctangent is 45.75, doubled 91.49. A square screen gives the
    // same angle both ways.
    const Case cases[] = {
        {1080, 1920, 60.0f, 91.49f},
        {1920, 1080, 60.0f, 35.98f},
        {1000, 1000, 60.0f, 60.0f},
        {540, 960, 90.0f, 121.28f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        WalkFixture f;
        f.world().system<Screen>().width = c.w;
        f.world().system<Screen>().height = c.h;
        f.load(R"({"objects": [{"name": "Cam", "components": [{"type": "Camera", "fieldOfView": 70},
            {"type": "MatchWidth", "is3DCamera": true, "horizontalFoV": )" +
               std::to_string(c.horizontal) + "}]}]}");
        f.frame();
        Camera* cam = f.world().findObjectOfType<Camera>();
        EXPECT_NEAR(cam->fieldOfView, c.vertical, 0.01f);
        EXPECT_NEAR(cam->horizontalFieldOfView(), c.horizontal, 0.01f);
    }
    // Without is3DCamera the component must leave the field of view from the scene alone.
    WalkFixture flat;
    flat.load(
        R"({"objects": [{"name": "Cam", "components": [{"type": "Camera", "fieldOfView": 70}, {"type": "MatchWidth"}]}]})");
    flat.frame();
    EXPECT_FLOAT_EQ(flat.world().findObjectOfType<Camera>()->fieldOfView, 70.0f);
}

TEST(CameraHelpers, FollowLastShotLeavesItsParentAndKeepsItsOffset) {
    WalkFixture f;
    f.load(R"({"objects": [
  {"name": "Rig", "position": [0, 1, 0], "rotation": [0, 45, 0], "children": [
    {"name": "Follower", "position": [0, 2, -3], "components": [{"type": "FollowLastShot", "offset": [0, -2, 4], "rotation": [20, 0, 0]}]}]},
  {"name": "Shot", "position": [0, 1, 5]}]})");
    f.frame();
    GameObject* follower = f.world().find("Rig/Follower");
    ASSERT_EQ(FollowLastShot::instance.get(), follower->getComponent<FollowLastShot>());
    GameObject* shot = f.world().find("Shot");
    FollowLastShot::instance->updateTheTarget(shot);
    // The rig is turned by 45 degrees, so a follower still under it would have its offset and
    // rotation skewed; it has to detach for the world-space checks below to hold.
    EXPECT_EQ(follower->transform().parent(), nullptr);
    for (int i = 0; i < 30; ++i) {
        shot->transform().translate({0, 0, 0.5f});
        f.frame();
        // The offset is subtracted, so (0, -2, 4) puts the follower 2 above and 4 behind the shot:
        // with the shot at (0, 1, 5.5) it belongs at (0, 3, 1.5).
        const Vec3 expected = shot->transform().position() - Vec3{0, -2, 4};
        EXPECT_NEAR(distance(follower->transform().position(), expected), 0.0f, 1e-4f);
    }
    EXPECT_LT(angleBetween(follower->transform().rotation(), Quat::euler(20, 0, 0)), 0.1f);
    const Vec3 last = follower->transform().position();
    // Losing the shot must leave the follower exactly where it was, not send it to the origin or
    // back to the rig.
    f.world().destroy(shot);
    f.frames(5);
    EXPECT_EQ(follower->transform().position(), last);
}

TEST(CameraHelpers, OrbitCirclesItsTargetAndZooms) {
    WalkFixture f;
    f.load(R"({"objects": [
  {"name": "Target", "id": "t", "position": [0, 0, 10]},
  {"name": "Orbit", "position": [0, 0, 0], "components": [{"type": "AutoCameraOrbit", "target": "#t", "speed": 3}]}]})");
    GameObject* orbit = f.world().find("Orbit");
    const Vec3 centre{0, 0, 10};
    f.runGame(2.0);
    const Vec3 p = orbit->transform().position();
    EXPECT_GT(std::fabs(p.x), 3.0f);  // it has gone round
    EXPECT_NEAR(distance(p, centre), 10.0f, 0.6f);
    f.frame();
    EXPECT_LT(angleBetween(orbit->transform().forward(), centre - orbit->transform().position()), 3.0f);

    const float before = distance(orbit->transform().position(), centre);
    orbit->getComponent<AutoCameraOrbit>()->ZoomIn();
    // No frame runs between the call and the check, so each zoom has to move the object within the
    // call itself, 5 units along the line to the target.
    EXPECT_NEAR(distance(orbit->transform().position(), centre), before - 5.0f, 0.3f);
    orbit->getComponent<AutoCameraOrbit>()->ZoomOut();
    EXPECT_NEAR(distance(orbit->transform().position(), centre), before, 0.3f);
}

TEST(HeadLook, TurnsTowardThePointWithinTheNecksReach) {
    struct Case {
        const char* what;
        Vec3 point;
        float bodyYaw;
        float yaw, pitch;  // of the head in its body's frame, once settled
    };
    // The last two columns show the limits. The point behind lies about 163 degrees to the left
    // and is cut to 60 on that same side; the point above is 45 degrees up and is cut to 30,
    // negative pitch being up.
    const Case cases[] = {
        {"ahead", {0, 1.6f, 10}, 0, 0, 0},
        {"to the right", {10, 1.6f, 10}, 0, 45, 0},
        {"behind: as far as the neck goes", {-3, 1.6f, -10}, 0, -60, 0},
        {"above", {0, 11.6f, 10}, 0, 0, -30},
        {"ahead of a body turned right", {10, 1.6f, 10}, 45, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WalkFixture f;
        f.load(R"({"objects": [
  {"name": "Point", "id": "p"},
  {"name": "Body", "components": [], "children": [
    {"name": "Head", "position": [0, 1.6, 0], "components": [{"type": "HeadLook", "target": "#p"}]}]}]})");
        f.world().find("Point")->transform().setPosition(c.point);
        f.world().find("Body")->transform().setEulerAngles({0, c.bodyYaw, 0});
        f.runGame(3.0);
        // The local rotation is compared because the reach is measured from the body: with the
        // body turned by 45 degrees, a point 45 degrees to the right needs no turn of the head.
        const Quat local = f.world().find("Body/Head")->transform().localRotation();
        EXPECT_LT(angleBetween(local, Quat::euler(c.pitch, c.yaw, 0)), 0.5f);
    }
}

}  // namespace
}  // namespace pb::test
