// A widget pinned over a point of the 3D world: a health bar over a creature, a label over
// a prop. Each frame its canvas position (the pivot of its RectTransform) becomes the main
// camera's projection of the world point, and while that point is behind the camera (or
// there is no camera) the widget and everything under it are hidden.
//
// The world point is `target`'s position plus `offset` (world units), or, without a
// target, the position of the anchor's own object plus `offset` (a widget object's
// transform plays no part in the layout, so it can carry the point).
//
// With a `referenceDistance` the widget keeps the size it was given at that distance from
// the camera and shrinks as its point moves away (growing up to `maxScale` as it comes
// closer), like a label standing in the world; without one it keeps its size.
//
// The interface system places every anchor again just before it builds the draw list, so
// what is drawn matches the camera of that frame whatever order the movers ran in.
#pragma once

#include "platform/component.h"
#include "platform/math.h"

namespace pb {

class WorldAnchor : public Component {
    PB_COMPONENT(WorldAnchor, Component)
public:
    Ref<GameObject> target;
    Vec3 offset{};
    float referenceDistance = 0.0f;
    float maxScale = 1.5f;

    void fields(FieldVisitor& v) override;
    void awake() override;
    void onEnable() override { place(); }
    void lateUpdate() override { place(); }

    // The world point the widget stands over.
    Vec3 worldPoint() const;
    // Moves the widget over its world point now; false when it is hidden.
    bool place();
    // Behind the camera, without a camera, or not under a canvas.
    bool hidden() const { return hidden_; }

private:
    bool hidden_ = true;
    Vec3 baseScale_{1, 1, 1};
};

}  // namespace pb
