// Placement of an interface widget on the portrait canvas (1080 x 1920 reference units,
// y up). A RectTransform sits on a GameObject under a canvas; its rectangle is found from
// the parent's rectangle, its anchors, pivot, anchored position and size. The object's
// local scale multiplies the size about the pivot; the object's active flag shows or hides
// it; sibling order is the transform's child order (later siblings draw on top).
#pragma once

#include "platform/component.h"
#include "platform/math.h"

namespace pb {

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;  // bottom-left corner and size
    bool contains(Vec2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
    Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
};

class RectTransform : public Component {
    PB_COMPONENT(RectTransform, Component)
public:
    // Fractions of the parent rectangle (0,0 bottom-left .. 1,1 top-right).
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    // Fraction of this rectangle that sits at the anchored position.
    Vec2 pivot{0.5f, 0.5f};
    // Offset of the pivot from the anchor reference point, in canvas units.
    Vec2 anchoredPosition{};
    // Size added to the anchors' span (equals the size when both anchors coincide).
    Vec2 sizeDelta{100.0f, 100.0f};

    void fields(FieldVisitor& v) override {
        v.field("anchorMin", anchorMin);
        v.field("anchorMax", anchorMax);
        v.field("pivot", pivot);
        v.field("anchoredPosition", anchoredPosition);
        v.field("sizeDelta", sizeDelta);
    }

    // Rectangle in canvas units before this object's scale, given the parent's rectangle.
    Rect rectIn(const Rect& parent) const {
        float ax0 = parent.x + parent.width * anchorMin.x, ay0 = parent.y + parent.height * anchorMin.y;
        float ax1 = parent.x + parent.width * anchorMax.x, ay1 = parent.y + parent.height * anchorMax.y;
        float w = (ax1 - ax0) + sizeDelta.x, h = (ay1 - ay0) + sizeDelta.y;
        // Pivot position: the anchor reference point (pivot-weighted inside the anchor span).
        float px = ax0 + (ax1 - ax0) * pivot.x + anchoredPosition.x;
        float py = ay0 + (ay1 - ay0) * pivot.y + anchoredPosition.y;
        return {px - w * pivot.x, py - h * pivot.y, w, h};
    }
    // Applies a scale about the pivot.
    Rect scaled(const Rect& r, Vec2 s) const {
        float px = r.x + r.width * pivot.x, py = r.y + r.height * pivot.y;
        float w = r.width * s.x, h = r.height * s.y;
        return {px - w * pivot.x, py - h * pivot.y, w, h};
    }
};

}  // namespace pb
