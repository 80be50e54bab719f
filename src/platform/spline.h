// Bezier splines: paths through points with handles, for walkers that carry the player
// and the birds along them.
//
// Positions along a spline are normalized: 0 at the first point, 1 at the last (each
// segment takes an equal share, so speed along the curve is not uniform in t; moveAlong
// measures real distance). Points live in the spline object's local space; every query
// answers in world space.
#pragma once

#include <vector>

#include "platform/component.h"
#include "platform/math.h"

namespace pb {

class TypeRegistry;

struct BezierPoint {
    Vec3 position{};
    // Offsets of the control points before and after this point, from `position`.
    Vec3 inHandle{};
    Vec3 outHandle{};
    // Ignore the handles and pass smoothly through the neighbours instead.
    bool autoHandles = false;
    // Orientation carried by the point (Euler degrees in data), local to the spline; walkers
    // can turn to it.
    Quat rotation{};

    void fields(FieldVisitor& v) {
        v.field("position", position);
        v.field("inHandle", inHandle);
        v.field("outHandle", outHandle);
        v.field("autoHandles", autoHandles);
        v.field("rotation", rotation);
    }
};

class BezierSpline : public Component {
    PB_COMPONENT(BezierSpline, Component)
public:
    std::vector<BezierPoint> points;
    // Joins the last point back to the first.
    bool loop = false;
    // Length of automatic handles as a fraction of the distance to the neighbour.
    float autoSmoothness = 0.35f;

    void fields(FieldVisitor& v) override {
        v.field("points", points);
        v.field("loop", loop);
        v.field("autoSmoothness", autoSmoothness);
    }

    int segmentCount() const;
    // Point at normalized position t: clamped to 0..1 on an open spline, wrapped on a loop.
    Vec3 getPoint(float t) const;
    // Rate of change of the point with t (world units per unit of t): the direction of
    // travel, its length the local speed.
    Vec3 getTangent(float t) const;
    // The points' orientations, interpolated between the two points around t.
    Quat getRotation(float t) const;
    // Distance along the curve from t = a to t = b (negative when b < a). Past the ends of
    // an open spline the curve is taken to go on straight at its end speed.
    float arcLength(float a, float b) const;
    float length() const { return arcLength(0.0f, 1.0f); }
    // Moves t by `distance` world units along the curve (backward when negative) and gives
    // the point there. `accuracy` is the number of refinement steps (more are taken while
    // a step still corrects much); 3 lands within a small fraction of a percent. t is not clamped: past the end it goes
    // beyond 1 (or below 0), in proportion to the distance left, so walkers can bounce or wrap.
    Vec3 moveAlong(float& t, float distance, int accuracy = 3) const;

private:
    struct Segment {
        Vec3 p0, p1, p2, p3;  // local control points
    };
    Segment segment(int i) const;
    Vec3 handleOut(int i) const;
    Vec3 handleIn(int i) const;
    // Segment index and local parameter for t (clamped or wrapped).
    int locate(float t, float& u) const;
    // World speed |dP/dt| at t.
    float speedAt(float t) const;
    float segmentLength(int i, float u0, float u1, const Mat4& m) const;
    // Where a walk of `left` units from u ends inside segment i, or that it leaves it
    // (`rest`: the length from u to the segment's end the walk goes through).
    struct Step {
        bool inside;
        float v;
        float rest;
    };
    Step stepIn(int i, const Mat4& m, bool forward, float u, float left, int accuracy) const;
};

// BezierSpline, SplineSpeedWalker.
void registerSplineTypes(TypeRegistry& registry);

}  // namespace pb
