/*
 * Projects a world point through the main camera into canvas coordinates and moves the widget
 * there, rescaling it from the scale captured in awake.
 */
#include "platform/world_anchor.h"

#include <algorithm>

#include "platform/camera.h"
#include "platform/ui.h"
#include "platform/ui_system.h"
#include "platform/world.h"

namespace pb {

void WorldAnchor::fields(FieldVisitor& v) {
    v.field("target", target);
    v.field("offset", offset);
    v.field("referenceDistance", referenceDistance);
    v.field("maxScale", maxScale);
}

void WorldAnchor::awake() { baseScale_ = transform().localScale(); }

Vec3 WorldAnchor::worldPoint() const {
    const GameObject* t = target.get();
    return (t ? t->transform().position() : transform().position()) + offset;
}

bool WorldAnchor::place() {
    // Hidden is assumed first, so each early return below leaves it set and only a completed
    // placement clears it.
    hidden_ = true;
    const Camera* cam = Camera::main(world());
    if (!cam) return false;
    const Vec3 screen = cam->worldToScreenPoint(worldPoint());
    // At or behind the camera's near plane a projection lands mirrored on the screen.
    if (!(screen.z > cam->nearClip)) return false;
    const Canvas* canvas = getComponentInParent<Canvas>(true);
    if (!canvas) return false;
    const Vec2 canvasPoint = canvas->mapping().toCanvas({screen.x, screen.y});
    if (referenceDistance > 0.0f) {
        // Size falls with depth: with a reference distance of 10 and maxScale 1.5, depth 20 gives
        // 0.5, while depth 5 would give 2 and is capped at 1.5.
        const float s = std::min(referenceDistance / screen.z, std::max(0.0f, maxScale));
        transform().setLocalScale({baseScale_.x * s, baseScale_.y * s, baseScale_.z});
    }
    if (!world().system<UiSystem>().setCanvasPosition(gameObject(), canvasPoint)) return false;
    hidden_ = false;
    return true;
}

}  // namespace pb
