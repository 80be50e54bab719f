#include "platform/spline_walker.h"

#include <array>
#include <string_view>

#include "platform/registry.h"
#include "platform/world.h"

namespace pb {

namespace {
// Refinement steps of the walk along the curve: plenty for one frame's distance.
constexpr int kWalkAccuracy = 3;
constexpr std::array<std::string_view, 3> kTravelModes = {"once", "loop", "pingPong"};
constexpr std::array<std::string_view, 3> kLookAts = {"none", "forward", "splineRotation"};
}  // namespace

void SplineSpeedWalker::fields(FieldVisitor& v) {
    v.field("spline", spline_);
    v.field("travelMode", travelMode, kTravelModes);
    v.field("speed", speed);
    v.field("normalizedT", normalizedT_);
    v.field("rotationLerpModifier", rotationLerpModifier);
    v.field("lookAt", lookAt, kLookAts);
    v.field("isGoingForward", isGoingForward);
    v.field("onPathCompleted", onPathCompleted);
}

void SplineSpeedWalker::update() { execute(world().time().deltaTime); }

void SplineSpeedWalker::execute(float deltaTime) {
    BezierSpline* s = spline_.get();
    if (!s) return;
    float distance = speed * deltaTime;
    if (!isGoingForward) distance = -distance;
    transform().setPosition(s->moveAlong(normalizedT_, distance, kWalkAccuracy));

    const bool forward = movingForward();
    const float r = rotationLerpModifier * deltaTime;
    if (lookAt == WalkerLookAt::Forward) {
        Vec3 dir = s->getTangent(normalizedT_);
        if (!forward) dir = -dir;
        if (dir.sqrLength() > 0.0f) transform().setRotation(lerp(transform().rotation(), Quat::lookRotation(dir), r));
    } else if (lookAt == WalkerLookAt::SplineRotation) {
        transform().setRotation(lerp(transform().rotation(), s->getRotation(normalizedT_), r));
    }

    if (forward) {
        if (normalizedT_ >= 1.0f) {
            switch (travelMode) {
                case TravelMode::Once: normalizedT_ = 1.0f; break;
                case TravelMode::Loop: normalizedT_ -= 1.0f; break;
                case TravelMode::PingPong:
                    normalizedT_ = 2.0f - normalizedT_;
                    isGoingForward = !isGoingForward;
                    break;
            }
            if (!completedAt1_) {
                completedAt1_ = true;
                raiseCompleted();
            }
        } else {
            completedAt1_ = false;
        }
    } else {
        if (normalizedT_ <= 0.0f) {
            switch (travelMode) {
                case TravelMode::Once: normalizedT_ = 0.0f; break;
                case TravelMode::Loop: normalizedT_ += 1.0f; break;
                case TravelMode::PingPong:
                    normalizedT_ = -normalizedT_;
                    isGoingForward = !isGoingForward;
                    break;
            }
            if (!completedAt0_) {
                completedAt0_ = true;
                raiseCompleted();
            }
        } else {
            completedAt0_ = false;
        }
    }
}

void SplineSpeedWalker::raiseCompleted() {
    Ref<SplineSpeedWalker> self(this);
    for (const Binding& b : onPathCompleted) {
        b.call();
        if (!self) return;
    }
    // A copy: a listener may add listeners (they wait for the next arrival).
    std::vector<std::function<void()>> calls = listeners_;
    for (auto& fn : calls) {
        if (!self) return;
        fn();
    }
}

void registerSplineTypes(TypeRegistry& r) {
    r.add<BezierSpline>();
    r.add<SplineSpeedWalker>();
}

}  // namespace pb
