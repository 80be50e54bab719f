/*
 * Moves an object along a Bezier spline at a set speed and reports each arrival at an end. Every
 * update hands the frame's game time to execute, which copies the walker's state into a WalkState,
 * lets walkSplineStep move, turn and handle the ends, then copies the result back. Arrival
 * callbacks run last, because one of them may remove the walker.
 */
#include "platform/spline_walker.h"

#include "platform/registry.h"
#include "platform/world.h"

namespace pb {

namespace {
// Refinement steps of the walk along the curve: plenty for one frame's distance.
constexpr int kWalkAccuracy = 3;
}  // namespace

void SplineSpeedWalker::fields(FieldVisitor& v) {
    v.field("spline", spline_);
    v.field("travelMode", travelMode, kTravelModeNames);
    v.field("speed", speed);
    v.field("normalizedT", normalizedT_);
    v.field("rotationLerpModifier", rotationLerpModifier);
    v.field("lookAt", lookAt, kWalkerLookAtNames);
    v.field("isGoingForward", isGoingForward);
    v.field("onPathCompleted", onPathCompleted);
}

void SplineSpeedWalker::update() { execute(world().time().deltaTime); }

bool walkSplineStep(Transform& object, BezierSpline& spline, WalkState& st, float distance, bool forward,
                    TravelMode mode, WalkerLookAt lookAt, float r) {
    // moveAlong advances st.t, which the end test below reads. The object is placed before any
    // wrap or bounce, so a t changed by the mode shows only in the next step.
    object.setPosition(spline.moveAlong(st.t, distance, kWalkAccuracy));
    if (lookAt == WalkerLookAt::Forward) {
        Vec3 dir = spline.getTangent(st.t);
        if (!forward) dir = -dir;
        // A zero tangent gives no direction to face, so the old rotation stays.
        if (dir.sqrLength() > 0.0f) object.setRotation(lerp(object.rotation(), Quat::lookRotation(dir), r));
    } else if (lookAt == WalkerLookAt::SplineRotation) {
        object.setRotation(lerp(object.rotation(), spline.getRotation(st.t), r));
    }
    // Each end has its own flag, cleared by a step in that direction that stops short. In Once
    // mode t rests on the end and later steps meet it again; the flag keeps them from counting as
    // new arrivals.
    bool& done = forward ? st.atEnd1 : st.atEnd0;
    const bool atEnd = forward ? st.t >= 1.0f : st.t <= 0.0f;
    if (!atEnd) {
        done = false;
        return false;
    }
    // Loop and PingPong keep the overshoot: going forward to t = 1.05, Loop continues from 0.05,
    // PingPong from 0.95 with the direction flipped.
    switch (mode) {
        case TravelMode::Once: st.t = forward ? 1.0f : 0.0f; break;
        case TravelMode::Loop: st.t += forward ? -1.0f : 1.0f; break;
        case TravelMode::PingPong:
            st.t = forward ? 2.0f - st.t : -st.t;
            st.goingForward = !st.goingForward;
            break;
    }
    if (done) return false;
    done = true;
    return true;
}

void SplineSpeedWalker::execute(float deltaTime) {
    BezierSpline* s = spline_.get();
    if (!s) return;
    float distance = speed * deltaTime;
    // Two reversals cancel: speed -5 with the flag off gives a positive distance, in agreement
    // with movingForward().
    if (!isGoingForward) distance = -distance;
    WalkState st{normalizedT_, isGoingForward, completedAt1_, completedAt0_};
    const bool arrived = walkSplineStep(transform(), *s, st, distance, movingForward(), travelMode, lookAt,
                                        rotationLerpModifier * deltaTime);
    normalizedT_ = st.t;
    isGoingForward = st.goingForward;
    completedAt1_ = st.atEnd1;
    completedAt0_ = st.atEnd0;
    if (arrived) raiseCompleted();
}

void raiseArrival(const Object& walker, const std::vector<Binding>& bindings,
                  const std::vector<std::function<void()>>& listeners) {
    const RefBase self(&walker);
    for (const Binding& b : bindings) {
        b.call();
        // The bindings are a member of the walker, so this must come before the loop reads them
        // again.
        if (!self.getObject()) return;
    }
    const std::vector<std::function<void()>> calls = listeners;
    for (const auto& fn : calls) {
        if (!self.getObject()) return;
        fn();
    }
}

void SplineSpeedWalker::raiseCompleted() { raiseArrival(*this, onPathCompleted, listeners_); }

void registerSplineTypes(TypeRegistry& r) {
    r.add<BezierSpline>();
    r.add<SplineSpeedWalker>();
}

}  // namespace pb
