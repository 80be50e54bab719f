// Small camera helpers: keeping the horizontal field of view on any screen shape, a carrier
// that follows the last shot, and an orbit around a target.
#pragma once

#include "platform/camera.h"
#include "platform/component.h"

namespace pb {

// On a camera: keeps `horizontalFoV` across whatever the screen's width is.
class MatchWidth : public Component {
    PB_COMPONENT(MatchWidth, Component)
public:
    float sceneWidth = 10.0f;
    float horizontalFoV = 60.0f;
    bool is3DCamera = false;

    void fields(FieldVisitor& v) override {
        v.field("sceneWidth", sceneWidth);
        v.field("horizontalFoV", horizontalFoV);
        v.field("is3DCamera", is3DCamera);
    }
    void start() override { _camera = getComponent<Camera>(); }
    void update() override;

private:
    Ref<Camera> _camera;
};

// Carries the camera after the final shot: once told what to follow, it leaves its parent,
// turns to a fixed view and keeps a fixed offset from the target.
class FollowLastShot : public Component {
    PB_COMPONENT(FollowLastShot, Component)
public:
    static Ref<FollowLastShot> instance;

    Ref<GameObject> targetToFollow;
    Vec3 offset{};
    Vec3 rotation{};
    bool canFollow = false;

    void fields(FieldVisitor& v) override {
        v.field("offset", offset);
        v.field("rotation", rotation);
        v.op("updateTheTarget", &FollowLastShot::updateTheTarget);
    }
    void start() override { instance = this; }
    void update() override;

    void updateTheTarget(GameObject* t);

private:
    Vec3 followOffset_{};  // this target's offset: its own framing, or `offset`
};

// How the camera frames this object when FollowLastShot follows it, in place of the
// follower's own offset and view: a big runner (the chicken) is watched from higher and
// farther back than a stone, so the road and its numbers ahead stay in sight.
class FollowFraming : public Component {
    PB_COMPONENT(FollowFraming, Component)
public:
    Vec3 offset{};    // subtracted from the object's position, like FollowLastShot's
    Vec3 rotation{};  // the view, Euler angles in degrees

    void fields(FieldVisitor& v) override {
        v.field("offset", offset);
        v.field("rotation", rotation);
    }
};

// Circles its object around a target, looking at it.
class AutoCameraOrbit : public Component {
    PB_COMPONENT(AutoCameraOrbit, Component)
public:
    Ref<GameObject> target;
    int speed = 0;

    void fields(FieldVisitor& v) override {
        v.field("target", target);
        v.field("speed", speed);
        v.op("ZoomIn", &AutoCameraOrbit::ZoomIn);
        v.op("ZoomOut", &AutoCameraOrbit::ZoomOut);
    }
    void update() override;

    void ZoomIn();
    void ZoomOut();
};

}  // namespace pb
