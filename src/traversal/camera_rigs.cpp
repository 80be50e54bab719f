/*
 * Camera helpers that recompute their view every frame: one derives the field of view from the
 * screen's shape, one holds an offset from a followed object once it is given a target, and one
 * turns about a target.
 */
#include "traversal/camera_rigs.h"

#include "platform/tween.h"
#include "platform/world.h"

namespace pb {

Ref<FollowLastShot> FollowLastShot::instance;

namespace {
constexpr float kZoomStep = 5.0f;
constexpr float kFollowTurnSeconds = 0.5f;
}  // namespace

void MatchWidth::update() {
    if (!is3DCamera) return;
    Camera* cam = _camera.get();
    if (!cam) return;
    const Screen& screen = world().system<Screen>();
    if (screen.width <= 0 || screen.height <= 0) return;
    cam->fieldOfView = Camera::verticalFromHorizontal(horizontalFoV, screen.aspect());
}

void FollowLastShot::updateTheTarget(GameObject* t) {
    transform().setParent(nullptr, true);
    canFollow = true;
    targetToFollow = t;
    const FollowFraming* framing = t ? t->getComponent<FollowFraming>() : nullptr;
    // Offset and rotation come from the same source, so a FollowFraming left at zeros still
    // replaces this object's own values.
    followOffset_ = framing ? framing->offset : offset;
    tweenRotate(gameObject(), framing ? framing->rotation : rotation, kFollowTurnSeconds);
}

void FollowLastShot::update() {
    // The offset is subtracted in world axes: (0, -3, 8) holds the view 3 above and 8 behind along
    // z.
    if (!canFollow) return;
    // When the shot is gone the view stays where it was.
    if (GameObject* t = targetToFollow.get()) transform().setPosition(t->transform().position() - followOffset_);
}

void AutoCameraOrbit::update() {
    GameObject* t = target.get();
    if (!t) return;
    transform().lookAt(t->transform().position());
    transform().translate(Vec3::right() * (float(speed) * world().time().deltaTime));
}

void AutoCameraOrbit::ZoomIn() { transform().translate(Vec3::forward() * kZoomStep); }
void AutoCameraOrbit::ZoomOut() { transform().translate(Vec3::forward() * -kZoomStep); }

}  // namespace pb
