/*
 * Picks the camera to view the world through and converts between world positions and screen
 * pixels. Both directions share one model: the tangent of half the vertical field of view is the
 * half-height of the view at depth 1, and the aspect ratio scales it to the half-width.
 */
#include "platform/camera.h"

#include <cmath>

namespace pb {

void Camera::fields(FieldVisitor& v) {
    v.field("fieldOfView", fieldOfView);
    v.field("nearClip", nearClip);
    v.field("farClip", farClip);
    v.field("background", background);
}

// An enabled camera with the tag wins at once, otherwise the first enabled one; null means none is
// enabled.
Camera* Camera::main(World& world) {
    Camera* first = nullptr;
    for (Camera* c : world.findObjectsOfType<Camera>()) {
        if (!c->enabled()) continue;
        if (c->gameObject().compareTag("MainCamera")) return c;
        if (!first) first = c;
    }
    return first;
}

Mat4 Camera::viewMatrix() const {
    const Transform& t = transform();
    // Unit scale keeps the object's own scale out of the view.
    return Mat4::trs(t.position(), t.rotation(), Vec3::one()).inverse();
}

Mat4 Camera::projectionMatrix() const {
    const Screen& s = world().system<Screen>();
    return Mat4::perspective(fieldOfView, s.aspect(), nearClip, farClip);
}

Ray Camera::screenPointToRay(Vec2 p) const {
    const Screen& s = world().system<Screen>();
    // Maps 0..width to -1..1, so x = 1440 on a width of 1920 gives 0.5. A zero size gives the
    // centre instead of dividing by zero.
    float nx = s.width > 0 ? p.x / float(s.width) * 2.0f - 1.0f : 0.0f;
    float ny = s.height > 0 ? p.y / float(s.height) * 2.0f - 1.0f : 0.0f;
    float tanY = std::tan(fieldOfView * kDegToRad * 0.5f);
    Vec3 local{nx * tanY * s.aspect(), ny * tanY, 1.0f};
    Vec3 dir = (transform().rotation() * local).normalized();
    return {transform().position(), dir};
}

Vec3 Camera::worldToScreenPoint(Vec3 point) const {
    const Screen& s = world().system<Screen>();
    const Transform& t = transform();
    Vec3 local = t.rotation().inverse() * (point - t.position());
    float tanY = std::tan(fieldOfView * kDegToRad * 0.5f);
    // A point in the camera's own plane would divide by zero, so only its depth is meaningful
    // here.
    if (std::fabs(local.z) < 1e-6f) return {0, 0, local.z};
    float nx = local.x / (local.z * tanY * s.aspect());
    float ny = local.y / (local.z * tanY);
    return {(nx + 1.0f) * 0.5f * float(s.width), (ny + 1.0f) * 0.5f * float(s.height), local.z};
}

Vec3 Camera::screenToWorldPoint(Vec3 p) const {
    Ray r = screenPointToRay({p.x, p.y});
    // Depth is measured along the camera's forward axis, not along the ray.
    float along = dot(r.direction, transform().forward());
    // With along at 0.8, a depth of 4 lies 5 units down the ray.
    return r.origin + r.direction * (along > 1e-6f ? p.z / along : p.z);
}

float Camera::horizontalFieldOfView() const {
    float a = world().system<Screen>().aspect();
    return 2.0f * std::atan(std::tan(fieldOfView * kDegToRad * 0.5f) * a) * kRadToDeg;
}

float Camera::verticalFromHorizontal(float h, float aspect) {
    if (aspect <= 0) return h;
    // A horizontal 90 degrees at aspect 2 gives 2 * atan(1 / 2), about 53.1 degrees.
    return 2.0f * std::atan(std::tan(h * kDegToRad * 0.5f) / aspect) * kRadToDeg;
}

}  // namespace pb
