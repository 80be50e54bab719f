// Shows on a slider how far along its path the character has walked.
#pragma once

#include "platform/component.h"
#include "platform/spline_walker.h"
#include "platform/ui.h"

namespace pb {

class LevelProgressManager : public Component {
    PB_COMPONENT(LevelProgressManager, Component)
public:
    static Ref<LevelProgressManager> instance;

    Ref<Slider> slider;
    Ref<SplineWalker> bezierWalker;
    bool canStarTheProgress = false;

    void fields(FieldVisitor& v) override {
        v.field("slider", slider);
        v.field("bezierWalker", bezierWalker);
    }
    void awake() override { instance = this; }
    void fixedUpdate() override;

    // Keeps the first walker it is given; later calls are ignored.
    void startTheProgress(SplineWalker* walker, GameObject* character);
};

}  // namespace pb
