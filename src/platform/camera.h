// Cameras and the screen. Screen points are in pixels with (0,0) at the bottom-left of the
// window and y growing upward.
#pragma once

#include "platform/component.h"
#include "platform/math.h"
#include "platform/world.h"

namespace pb {

struct Ray {
    Vec3 origin;
    Vec3 direction;  // unit length
    Vec3 at(float distance) const { return origin + direction * distance; }
};

// Size of the game's view in pixels (the whole screen of any portrait shape from 3:4 to
// 9:21); the desktop runtime keeps it current. The safe insets are the strips along the
// edges that a phone's notch, rounded corners or home bar cover: the interface stays inside.
class Screen final : public WorldSystem {
public:
    using WorldSystem::WorldSystem;
    int width = 540;
    int height = 960;
    float safeLeft = 0, safeRight = 0, safeTop = 0, safeBottom = 0;
    float aspect() const { return height > 0 ? float(width) / float(height) : 1.0f; }
};

class Camera : public Component {
    PB_COMPONENT(Camera, Component)
public:
    // Vertical field of view in degrees.
    float fieldOfView = 60.0f;
    float nearClip = 0.1f;
    float farClip = 500.0f;
    // Colour behind the sky gradient when the scene has none.
    Color background{0.45f, 0.7f, 0.95f, 1.0f};

    void fields(FieldVisitor& v) override;

    // The camera the game sees through: the first active one tagged "MainCamera", else the
    // first active camera.
    static Camera* main(World& world);

    Mat4 viewMatrix() const;
    Mat4 projectionMatrix() const;
    Mat4 viewProjection() const { return projectionMatrix() * viewMatrix(); }
    // Ray from the camera through a screen point (pixels, origin bottom-left).
    Ray screenPointToRay(Vec2 screenPoint) const;
    // Screen point in pixels; z is the distance in front of the camera (negative behind).
    Vec3 worldToScreenPoint(Vec3 world) const;
    // World point at `depth` in front of the camera under a screen point.
    Vec3 screenToWorldPoint(Vec3 screenPointAndDepth) const;
    // Horizontal field of view for the current screen, in degrees.
    float horizontalFieldOfView() const;
    static float verticalFromHorizontal(float horizontalDegrees, float aspect);
};

}  // namespace pb
