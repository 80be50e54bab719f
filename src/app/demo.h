// Components of the engine demo scenes (assets/scenes/Demo*.json): things that move and
// a director that walks through the scene list, so the headless demo shows the engine
// working end to end.
#pragma once

#include <string>

#include "platform/component.h"
#include "platform/registry.h"
#include "platform/ui.h"

namespace pb::app {

// Turns its object at a steady rate.
class DemoSpinner : public Component {
    PB_COMPONENT(DemoSpinner, Component)
public:
    Vec3 degreesPerSecond{0, 90, 0};
    void fields(FieldVisitor& v) override { v.field("degreesPerSecond", degreesPerSecond); }
    void update() override;
};

// Bobs its object up and down with a routine.
class DemoBobber : public Component {
    PB_COMPONENT(DemoBobber, Component)
public:
    float height = 0.5f;
    float period = 1.0f;
    void fields(FieldVisitor& v) override {
        v.field("height", height);
        v.field("period", period);
    }
    void start() override;

private:
    Routine bob();
};

// Counts launches in the stored settings and, after `seconds`, loads `nextScene`.
class DemoDirector : public Component {
    PB_COMPONENT(DemoDirector, Component)
public:
    float seconds = 3.0f;
    std::string nextScene;
    void fields(FieldVisitor& v) override {
        v.field("seconds", seconds);
        v.sceneField("nextScene", nextScene);
        v.op("LoadNext", &DemoDirector::LoadNext);
    }
    void awake() override;
    void start() override;
    void LoadNext();

private:
    Routine run();
};

// Taps knock props about: a ray from the main camera through the tap point, a push on the
// body it hits, a shake of the prop, and a count on the interface.
class DemoTapper : public Component {
    PB_COMPONENT(DemoTapper, Component)
public:
    float push = 6.0f;
    Ref<Text> counter;
    void fields(FieldVisitor& v) override {
        v.field("push", push);
        v.field("counter", counter);
    }
    void update() override;
    int hits() const { return hits_; }

private:
    int hits_ = 0;
};

void registerDemoTypes(TypeRegistry& registry);

}  // namespace pb::app
