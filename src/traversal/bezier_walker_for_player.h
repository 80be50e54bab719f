// The player's own spline walker: it moves itself along the level's path and carries the
// character, which it takes as its child when it starts.
#pragma once

#include <functional>
#include <vector>

#include "platform/component.h"
#include "platform/spline.h"
#include "platform/spline_walker.h"

namespace pb {

class BezierWalkerForPlayer : public SplineWalker {
    PB_COMPONENT(BezierWalkerForPlayer, SplineWalker)
public:
    TravelMode travelMode = TravelMode::Once;
    Ref<GameObject> character;
    float speed = 5.0f;
    float m_normalizedT = 0.0f;
    float rotationLerpModifier = 10.0f;
    bool lookForward = true;
    WalkerLookAt lookAt = WalkerLookAt::Forward;
    bool isGoingForward = true;
    std::vector<Binding> onPathCompleted;
    bool onPathCompletedCalledAt1 = false;
    bool onPathCompletedCalledAt0 = false;

    void fields(FieldVisitor& v) override;
    void start() override;
    void update() override;

    // The walker interface.
    BezierSpline* Spline() const { return spline_.get(); }
    void setSpline(BezierSpline* s) { spline_ = s; }
    float NormalizedT() const { return m_normalizedT; }
    bool MovingForward() const { return isGoingForward == (speed > 0.0f); }
    BezierSpline* spline() const override { return Spline(); }
    float normalizedT() const override { return m_normalizedT; }
    void setNormalizedT(float t) override { m_normalizedT = t; }
    bool movingForward() const override { return MovingForward(); }
    void execute(float deltaTime) override { Execute(deltaTime); }

    void Execute(float deltaTime);
    // Hands the arrival to the character's path-end check.
    void onCompletion();

    // Code listeners of onPathCompleted, called after the design-data bindings.
    void addPathCompletedListener(std::function<void()> fn) { listeners_.push_back(std::move(fn)); }

private:
    void raisePathCompleted();
    // The path ("spline" in data).
    Ref<BezierSpline> spline_;
    std::vector<std::function<void()>> listeners_;
};

}  // namespace pb
