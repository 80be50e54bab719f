/*
 * Plays slow-motion requests one at a time from a static queue. The AddSlowMotion overloads lead
 * to queue, then TestNextSlowMotion, which starts the head at once or after its delay; the
 * SlowMotion routine holds the scale, and FinishSlowMotion removes the head and tries the next.
 * The head stays in the list while it plays, and canSlowMotion is false from the moment it is
 * taken until it is finished. SlowMoManager and ApplyingSlowMotion only add requests, which are
 * dropped unless a controller has set `that` in its awake.
 */
#include "props/slow_motion.h"

#include "platform/trace.h"
#include "platform/world.h"

namespace pb {

// --- SlowMotionController ---

void SlowMotionController::awake() {
    that = Ref<SlowMotionController>(this);
    // A fresh queue for the new scene; a request cut off with the old scene no longer holds
    // the queue shut.
    slowMotionList.clear();
    canSlowMotion = true;
}

void SlowMotionController::onDestroy() {
    // Leaving the scene mid slow motion must not leave the next one crawling.
    if (running_ && world().time().timeScale == runningScale_) world().setTimeScale(runningEndScale_);
    // If the controller of a new scene has already taken over `that`, the queue belongs to it and
    // must not be cleared here.
    if (that.get() == this || !that) {
        that = nullptr;
        slowMotionList.clear();
        canSlowMotion = true;
    }
}

void SlowMotionController::AddSlowMotion(float duration, float scale) {
    queue(SlowMotionClass(kDefaultIdentifier, 0.0f, duration, scale));
}

void SlowMotionController::AddSlowMotion(float duration, float scale, float delay) {
    queue(SlowMotionClass(kDefaultIdentifier, delay, duration, scale));
}

// The label is stored with the request but plays no part in its order or timing.
void SlowMotionController::AddSlowMotion(float duration, float scale, std::string identifier) {
    queue(SlowMotionClass(std::move(identifier), 0.0f, duration, scale));
}

void SlowMotionController::AddSlowMotion(float duration, float scale, std::function<void()> callback) {
    queue(SlowMotionClass(kDefaultIdentifier, 0.0f, duration, scale, 1.0f, std::move(callback)));
}

void SlowMotionController::AddSlowMotion(float duration, float scale, std::function<void()> callback, float delay) {
    queue(SlowMotionClass(kDefaultIdentifier, delay, duration, scale, 1.0f, std::move(callback)));
}

// The only overload that chooses the scale to end on; the others return to 1.
void SlowMotionController::AddSlowMotion(float duration, float scale, std::function<void()> callback, float delay,
                                         float endScale) {
    queue(SlowMotionClass(kDefaultIdentifier, delay, duration, scale, endScale, std::move(callback)));
}

void SlowMotionController::queue(SlowMotionClass request) {
    // Without a controller in the scene nothing could ever run the request.
    if (!that) return;
    slowMotionList.push_back(std::move(request));
    TestNextSlowMotion();
}

void SlowMotionController::TestNextSlowMotion() {
    SlowMotionController* controller = that.get();
    if (!controller || !canSlowMotion || slowMotionList.empty()) return;
    // Closed before the delay begins, so a head that is still waiting also holds back the requests
    // behind it. The delay counts from here, not from when the request was made.
    canSlowMotion = false;
    const float delay = slowMotionList.front().pDelay;
    if (delay == 0.0f)
        controller->InitSlowMotion();
    else
        controller->invoke(delay, [controller] { controller->InitSlowMotion(); });
}

void SlowMotionController::InitSlowMotion() { startRoutine(SlowMotion()); }

Routine SlowMotionController::SlowMotion() {
    // The game is paused (the settings panel is open): a queued request waits for the
    // pause to end rather than start the clock again.
    while (world().time().timeScale == 0.0f) co_await nextFrame();
    // The queue may have been cleared during the wait above.
    if (slowMotionList.empty()) co_return;
    const float scale = slowMotionList.front().pDesiredTimeScale;
    const float seconds = slowMotionList.front().pDesiredFreezeDuration;
    // Measured in real time, so the scale does not stretch the span: 0.4 seconds at a scale of 0.3
    // last 0.4 seconds on the clock and cover 0.12 game seconds.
    const double end = world().time().realtime + seconds;
    world().setTimeScale(scale);
    running_ = true;
    // Copies kept for onDestroy, which uses them to tell whether this scale is still in force and
    // what to restore.
    runningScale_ = scale;
    runningEndScale_ = slowMotionList.front().pDesiredEndTimeScale;
    world().trace().event("slow_motion").field("scale", scale).field("seconds", seconds);
    while (!(world().time().realtime >= end)) co_await nextFrame();
    running_ = false;
    // Someone else (the settings panel's pause) changed the scale meanwhile: theirs stands.
    if (world().time().timeScale == scale) world().setTimeScale(slowMotionList.front().pDesiredEndTimeScale);
    FinishSlowMotion();
}

void SlowMotionController::FinishSlowMotion() {
    if (slowMotionList.empty()) return;
    // Moved out before the erase, which destroys the request that holds it.
    std::function<void()> callback = std::move(slowMotionList.front().pCallback);
    slowMotionList.erase(slowMotionList.begin());
    // canSlowMotion is still false here, so a request made by the callback is only queued and
    // starts after those already waiting.
    if (callback) callback();
    canSlowMotion = true;
    TestNextSlowMotion();
}

// --- SlowMoManager ---

void SlowMoManager::fields(FieldVisitor& v) { v.field("isReadyAfterCoolDown", isReadyAfterCoolDown); }

void SlowMoManager::awake() { instance = Ref<SlowMoManager>(this); }

void SlowMoManager::AddslowMo() {
    if (!isReadyAfterCoolDown) return;
    isReadyAfterCoolDown = false;
    SlowMotionController::AddSlowMotion(0.4f, 0.3f);
    startRoutine(coolDown());
}

Routine SlowMoManager::coolDown() {
    co_await wait(kCoolDown);
    isReadyAfterCoolDown = true;
}

// --- ApplyingSlowMotion ---

void ApplyingSlowMotion::fields(FieldVisitor& v) {
    v.field("identifier", identifier);
    v.field("delay", delay);
    v.field("desiredFreezeDuration", desiredFreezeDuration);
    v.field("desiredTimeScale", desiredTimeScale);
    v.field("desiredEndTimeScale", desiredEndTimeScale);
    v.field("callback", callback);
}

// With the defaults, the request waits 1 game second once it is the head, then runs at half speed
// for 5 real seconds, or 2.5 game seconds.
void ApplyingSlowMotion::start() {
    SlowMotionController::AddSlowMotion(desiredFreezeDuration, desiredTimeScale, delay);
}

}  // namespace pb
