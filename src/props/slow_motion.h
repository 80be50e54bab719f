// Slow motion: a queue of time-scale requests, each held for a span of real time so that a
// slow motion lasts the same on the wall clock whatever scale it sets; the explosion slow
// motion with its cool-down; and a scene piece that asks for one when it starts.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/registry.h"
#include "props/singleton.h"

namespace pb {

// One request, fixed when made.
class SlowMotionClass {
public:
    SlowMotionClass(std::string identifier, float delay, float desiredFreezeDuration, float desiredTimeScale,
                    float desiredEndTimeScale = 1.0f, std::function<void()> callback = {})
        : pIdentifier(std::move(identifier)),
          pDelay(delay),
          pDesiredFreezeDuration(desiredFreezeDuration),
          pDesiredTimeScale(desiredTimeScale),
          pDesiredEndTimeScale(desiredEndTimeScale),
          pCallback(std::move(callback)) {}

    std::string pIdentifier;
    float pDelay;                  // game seconds before it starts
    float pDesiredFreezeDuration;  // real seconds the scale is held
    float pDesiredTimeScale;
    float pDesiredEndTimeScale;
    std::function<void()> pCallback;
};

class SlowMotionController;
using SlowMotionSingleton = Singleton<SlowMotionController>;

// Exactly one per level that uses slow motion. Requests never overlap: they play one after
// another in the order asked, each for its full real-time span.
class SlowMotionController : public SlowMotionSingleton {
    PB_COMPONENT(SlowMotionController, SlowMotionSingleton)
public:
    // The label of requests made without one.
    static constexpr const char* kDefaultIdentifier = "SlowMotion";

    static inline Ref<SlowMotionController> that;
    static inline bool canSlowMotion = true;
    static inline std::vector<SlowMotionClass> slowMotionList;

    void awake() override;
    void onDestroy() override;

    static void AddSlowMotion(float pDesiredFreezeDuration, float pDesiredTimeScale);
    static void AddSlowMotion(float pDesiredFreezeDuration, float pDesiredTimeScale, float pDelay);
    static void AddSlowMotion(float pDesiredFreezeDuration, float pDesiredTimeScale, std::string pIdentifier);
    static void AddSlowMotion(float pDesiredFreezeDuration, float pDesiredTimeScale, std::function<void()> pCallback);
    static void AddSlowMotion(float pDesiredFreezeDuration, float pDesiredTimeScale, std::function<void()> pCallback,
                              float pDelay);
    static void AddSlowMotion(float pDesiredFreezeDuration, float pDesiredTimeScale, std::function<void()> pCallback,
                              float pDelay, float pDesiredEndTimeScale);

    static void TestNextSlowMotion();
    void InitSlowMotion();
    void FinishSlowMotion();

private:
    static void queue(SlowMotionClass request);
    Routine SlowMotion();
    // The head's time scale is set and its span is counting.
    bool running_ = false;
    float runningScale_ = 1.0f, runningEndScale_ = 1.0f;
};

// Asks for the explosion slow motion at most once per cool-down.
class SlowMoManager : public Component {
    PB_COMPONENT(SlowMoManager, Component)
public:
    static constexpr float kCoolDown = 3.0f;  // game seconds
    static inline Ref<SlowMoManager> instance;

    bool isReadyAfterCoolDown = true;

    void fields(FieldVisitor& v) override;
    void awake() override;
    void AddslowMo();

private:
    Routine coolDown();
};

// Queues one slow motion when the scene starts.
class ApplyingSlowMotion : public Component {
    PB_COMPONENT(ApplyingSlowMotion, Component)
public:
    std::string identifier;
    float delay = 1.0f;
    float desiredFreezeDuration = 5.0f;
    float desiredTimeScale = 0.5f;
    // Kept with the others for the designer; the request always ends at normal speed.
    float desiredEndTimeScale = 1.0f;
    std::vector<Binding> callback;

    void fields(FieldVisitor& v) override;
    void start() override;
};

}  // namespace pb
