// Widgets pinned over a world point: they sit where the main camera sees the point, follow
// it as it and the camera move, and vanish (drawing and taps) while it is behind the camera.
#include <gtest/gtest.h>

#include "platform/camera.h"
#include "platform/ui.h"
#include "platform/ui_system.h"
#include "platform/world.h"
#include "platform/world_anchor.h"
#include "support/world_fixture.h"

namespace pb {
namespace {

// Checks a widget pinned to a world point by comparing where the UI system draws it with the
// camera's own projection of that point. The scene holds a tagged main camera, a bird as target
// and a bar on a canvas that carries the anchor. Tests move the bird or the camera, run a frame so
// that the anchor can catch up, then read the draw list. expected() and drawnCenter() both work in
// canvas units, so their results compare directly.
struct AnchorScene {
    test::WorldFixture f;
    Camera* cam = nullptr;
    GameObject* bird = nullptr;
    WorldAnchor* anchor = nullptr;
    GameObject* bar = nullptr;

    AnchorScene() {
        f.world().system<Screen>().width = 540;
        f.world().system<Screen>().height = 960;
        GameObject* c = f.world().createObject("Main Camera");
        c->setTag("MainCamera");
        cam = c->addComponent<Camera>();
        bird = f.world().createObject("Bird");
        bird->transform().setPosition({1, 2, 10});
        GameObject* canvas = f.world().createObject("Canvas");
        canvas->addComponent<Canvas>();
        bar = f.world().createObject("Bar", canvas);
        bar->addComponent<RectTransform>()->sizeDelta = {120, 20};
        bar->addComponent<Image>()->blocksPointer = true;
        anchor = bar->addComponent<WorldAnchor>();
        anchor->target = bird;
        anchor->offset = {0, 1, 0};
    }
    // Where the camera projects a world point, in canvas units.
    Vec2 expected(Vec3 p) {
        Vec3 s = cam->worldToScreenPoint(p);
        return fitCanvas(540, 960).toCanvas({s.x, s.y});
    }
    Vec2 drawnCenter() {
        for (const WidgetView& v : f.world().system<UiSystem>().drawList())
            if (v.object == bar) return v.rect.center();
        // Far outside the screen, so a bar missing from the draw list fails the position checks
        // instead of passing for a real place.
        return {-1e9f, -1e9f};
    }
    bool drawn() {
        for (const WidgetView& v : f.world().system<UiSystem>().drawList())
            if (v.object == bar) return true;
        return false;
    }
};

TEST(WorldAnchorTest, FollowsTheProjectionOfItsPointAsPointAndCameraMove) {
    AnchorScene s;
    // The first two cases move only the bird; the third also shifts and turns the camera, and the
    // last turns it the other way.
    struct Case {
        Vec3 bird;
        Vec3 camera;
        float cameraYaw;
    } cases[] = {
        {{1, 2, 10}, {0, 0, 0}, 0},
        {{-3, 0.5f, 6}, {0, 0, 0}, 0},
        {{4, 3, 20}, {2, 1, 5}, 15},
        {{0, 1, 4}, {0, 1, -2}, -10},
    };
    for (const Case& c : cases) {
        s.bird->transform().setPosition(c.bird);
        s.cam->transform().setPosition(c.camera);
        s.cam->transform().setEulerAngles({0, c.cameraYaw, 0});
        s.f.frame();
        const Vec2 want = s.expected(c.bird + Vec3{0, 1, 0});
        const Vec2 got = s.drawnCenter();
        EXPECT_NEAR(got.x, want.x, 0.01f) << c.bird.x << "," << c.bird.z;
        EXPECT_NEAR(got.y, want.y, 0.01f) << c.bird.x << "," << c.bird.z;
        EXPECT_FALSE(s.anchor->hidden());
    }
}

TEST(WorldAnchorTest, WithoutATargetItsOwnObjectCarriesThePoint) {
    AnchorScene s;
    // With no target the anchor falls back to the bar's own position; the offset is cleared so
    // that the point is exactly the one set below.
    s.anchor->target = nullptr;
    s.anchor->offset = {};
    s.bar->transform().setPosition({-2, 1, 8});
    s.f.frame();
    const Vec2 want = s.expected({-2, 1, 8});
    EXPECT_NEAR(s.drawnCenter().x, want.x, 0.01f);
    EXPECT_NEAR(s.drawnCenter().y, want.y, 0.01f);
}

TEST(WorldAnchorTest, HiddenBehindTheCameraOrWithoutOneAndBackWhenInFront) {
    AnchorScene s;
    s.f.frame();
    ASSERT_TRUE(s.drawn());
    const Vec2 onScreen = s.expected({1, 3, 10});
    // Taps come in screen pixels while expected() gives canvas units, so the point is converted
    // back for the hit tests.
    Vec2 screen = fitCanvas(540, 960).toScreen(onScreen);
    EXPECT_TRUE(s.f.world().system<UiSystem>().isOverWidget(screen));

    s.bird->transform().setPosition({1, 2, -5});  // behind
    s.f.frame();
    EXPECT_TRUE(s.anchor->hidden());
    EXPECT_FALSE(s.drawn());
    // A mirrored projection must not land on screen and take taps.
    EXPECT_EQ(s.f.world().system<UiSystem>().widgetAt(screen), nullptr);

    s.bird->transform().setPosition({1, 2, 10});
    s.f.frame();
    EXPECT_TRUE(s.drawn());

    // expected() reads the camera, so nothing may call it from here on.
    s.f.world().destroy(&s.cam->gameObject());
    s.f.frame();
    EXPECT_FALSE(s.drawn());
}

TEST(WorldAnchorTest, WithAReferenceDistanceItShrinksWithDistanceAndGrowsOnlyToItsLimit) {
    AnchorScene s;
    s.anchor->referenceDistance = 10;
    s.anchor->maxScale = 1.5f;
    // The scale is referenceDistance over the distance, capped at maxScale. At 20 it is 10 / 20,
    // so 120 becomes 60; at 8 it is 1.25, giving 150; at 2 it would be 5, but the cap of 1.5 gives
    // 180.
    struct Case {
        float z;
        float width;  // canvas units; 120 at 10 units
    } cases[] = {{10, 120}, {20, 60}, {40, 30}, {8, 150}, {2, 180}};
    for (const Case& c : cases) {
        s.bird->transform().setPosition({0, 0, c.z});
        s.anchor->offset = {};
        s.f.frame();
        // Stays negative if the bar is not drawn, which no case accepts.
        float width = -1;
        for (const WidgetView& v : s.f.world().system<UiSystem>().drawList())
            if (v.object == s.bar) width = v.rect.width;
        EXPECT_NEAR(width, c.width, 0.1f) << "at " << c.z;
    }
}

}  // namespace
}  // namespace pb
