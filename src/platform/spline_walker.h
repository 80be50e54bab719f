// Walkers carry their own object along a BezierSpline. SplineWalker is what the game's
// own walkers share (the spline, the normalized position, the direction, one step);
// SplineSpeedWalker is the engine's walker that goes at a set speed.
#pragma once

#include <array>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/spline.h"

namespace pb {

// In data: once, loop, pingPong.
enum class TravelMode { Once = 0, Loop = 1, PingPong = 2 };
// In data: none, forward (along the curve), splineRotation (the points' rotations).
enum class WalkerLookAt { None = 0, Forward = 1, SplineRotation = 2 };
inline constexpr std::array<std::string_view, 3> kTravelModeNames = {"once", "loop", "pingPong"};
inline constexpr std::array<std::string_view, 3> kWalkerLookAtNames = {"none", "forward", "splineRotation"};

// One walking step along a spline, shared by every walker: moves `object` `distance` world
// units from normalized position `t` (backwards when `goingForward` is false), turns it as
// `lookAt` says by `rotationLerp` of the remaining turn, then handles the ends of the path
// for `mode` (clamp, wrap, or turn back). Returns true when an end was reached in this step
// and not in the one before (`atEnd1`, `atEnd0` keep that between steps): the moment to
// raise a walker's completion.
struct WalkState {
    float t = 0.0f;
    bool goingForward = true;
    bool atEnd1 = false, atEnd0 = false;
};
bool walkSplineStep(Transform& object, BezierSpline& spline, WalkState& state, float distance, bool movingForward,
                    TravelMode mode, WalkerLookAt lookAt, float rotationLerp);
// A walker's arrival: its bindings, then its listeners (a copy: a listener may add listeners,
// which wait for the next arrival), stopping as soon as one of them removes the walker.
void raiseArrival(const Object& walker, const std::vector<Binding>& bindings,
                  const std::vector<std::function<void()>>& listeners);

class SplineWalker : public Component {
    PB_COMPONENT(SplineWalker, Component)
public:
    virtual BezierSpline* spline() const = 0;
    virtual float normalizedT() const = 0;
    virtual void setNormalizedT(float t) = 0;
    virtual bool movingForward() const = 0;
    // One step of `deltaTime` seconds.
    virtual void execute(float deltaTime) = 0;
};

// Each frame (while enabled) moves `speed` world units per second of game time along the
// spline, turns as `lookAt` says, and at an end applies `travelMode` and raises
// `onPathCompleted` once per arrival (once: it stays at the end; loop: it wraps round;
// ping-pong: it bounces back, keeping the distance past the end).
class SplineSpeedWalker : public SplineWalker {
    PB_COMPONENT(SplineSpeedWalker, SplineWalker)
public:
    TravelMode travelMode = TravelMode::Once;
    // World units per second along the curve; negative goes the other way.
    float speed = 5.0f;
    // Turning rate: each frame the walker turns this times the frame length (0..1) of the
    // way to its goal orientation.
    float rotationLerpModifier = 10.0f;
    WalkerLookAt lookAt = WalkerLookAt::Forward;
    // Direction of travel; flipped at the ends in ping-pong mode.
    bool isGoingForward = true;
    // Called at every arrival at an end.
    std::vector<Binding> onPathCompleted;

    void fields(FieldVisitor& v) override;
    void update() override;

    BezierSpline* spline() const override { return spline_.get(); }
    void setSpline(BezierSpline* s) { spline_ = s; }
    float normalizedT() const override { return normalizedT_; }
    void setNormalizedT(float t) override { normalizedT_ = t; }
    // Travelling toward the end (t = 1): the direction flag, turned round by a negative
    // speed. A walker standing still (speed 0) faces the way of its flag.
    bool movingForward() const override { return speed < 0.0f ? !isGoingForward : isGoingForward; }
    void execute(float deltaTime) override;

    // Code listeners, called after the design-data bindings.
    void addPathCompletedListener(std::function<void()> fn) { listeners_.push_back(std::move(fn)); }

private:
    void raiseCompleted();

    Ref<BezierSpline> spline_;
    float normalizedT_ = 0.0f;
    bool completedAt1_ = false;
    bool completedAt0_ = false;
    std::vector<std::function<void()>> listeners_;
};

}  // namespace pb
