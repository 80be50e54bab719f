// Tweens: values that change over time toward a goal (positions, rotations, scales,
// shakes, anchored positions of widgets, plain values), with eases, delays, loops,
// callbacks and sequences. The world's TweenManager runs them in the tween stage of each
// frame (after routines and animation, before late update).
//
//     tweenMoveX(*chicken, chicken->transform().position().x + 25, 1.0f);
//     tweenRotate(*hinge, {90, 0, 0}, 0.25f).setDelay(0.75f).onComplete([this] { open(); });
//     Sequence s = makeSequence(world);
//     s.append(tweenMoveX(*dummy, x - 4, 1.2f)).setLoops(-1, LoopType::Yoyo);
//
// Timing rules the game relies on:
// - A tween made during a frame first moves in the next frame's tween stage, so one made
//   at game time T with duration d (and delay w) ends at the first frame at or after
//   T + w + d. Its start values are read when it first moves (after its delay).
// - Tweens count game time, so time scale 0 holds them; setRealTime() counts real time.
// - The default ease is quadratic out (sequences: linear). Loops: N, or -1 for ever;
//   the delay comes once, before the first loop. Yoyo plays every second loop backward.
// - A tween whose target (or link) is destroyed is killed quietly: no callback runs.
// - A finished tween is killed unless setAutoKill(false); restart() replays a kept one
//   from the start values it read the first time.
// - Callbacks run on the main thread inside the tween stage; they may make, kill or
//   restart tweens and destroy objects.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/curve.h"
#include "platform/ease.h"
#include "platform/math.h"
#include "platform/world.h"

namespace pb {

class GameObject;
class RectTransform;
class TweenStore;

enum class LoopType : uint8_t {
    Restart,  // every loop runs from the start values to the end values
    Yoyo,     // every second loop runs back from the end values to the start values
};

enum class RotateMode : uint8_t {
    Shortest,   // the shortest way to the goal orientation
    Beyond360,  // Euler angles interpolated as numbers: (0, 0, 720) turns twice
};

// A handle to a tween or a sequence. Cheap to copy; reads as inactive once the tween is
// killed (by kill(), by finishing with auto-kill on, or by its target's destruction) or
// its world is gone. Every call on an inactive handle does nothing.
class Tween {
public:
    Tween() = default;

    bool isActive() const;
    explicit operator bool() const { return isActive(); }
    bool isPlaying() const;
    bool isComplete() const;
    // Length of one loop, without the delay (a sequence: its whole length).
    float duration() const;
    // Time run since the (re)start, delay included.
    float elapsed() const;
    // Loops finished so far.
    int completedLoops() const;

    // --- settings; meant for the frame the tween is made (chainable) ---
    // overshoot: Back's overshoot, Elastic's amplitude, Flash's count of flashes;
    // period: Elastic's period. kEaseDefault keeps the ease's own value.
    Tween& setEase(Ease ease, float overshoot = kEaseDefault, float period = kEaseDefault);
    // Progress read from `curve` at the time fraction (0..1).
    Tween& setEase(AnimationCurve curve);
    Tween& setDelay(float seconds);
    // loops: how many times it runs (1 = once); -1 runs for ever.
    Tween& setLoops(int loops, LoopType type = LoopType::Restart);
    Tween& setRealTime(bool realTime = true);
    // The goal is an offset from the start value instead of an absolute value.
    Tween& setRelative(bool relative = true);
    // Name used by playTweens/restartTweens/pauseTweens on the tween's object.
    Tween& setId(std::string id);
    Tween& setAutoKill(bool autoKill);
    // Also kill the tween quietly when `object` is destroyed (value tweens need this when
    // their setter touches an object). Also makes the tween belong to that object for ids.
    Tween& setLink(const GameObject& object);
    Tween& onComplete(std::function<void()> fn);      // after the last loop
    Tween& onStepComplete(std::function<void()> fn);  // after every loop
    Tween& onUpdate(std::function<void()> fn);        // after every frame it moved

    // --- control ---
    void play();  // resumes a paused tween (a finished one stays finished)
    void pause();
    // Back to the start values and running again, with the delay unless told otherwise.
    void restart(bool includeDelay = true);
    // Back to the start values, paused.
    void rewind();
    // Jumps to the end values and finishes (an endless tween: the end of its current loop).
    void complete();
    void kill(bool complete = false);

protected:
    friend class TweenStore;
    Tween(std::weak_ptr<TweenStore> store, uint32_t index, uint32_t generation)
        : store_(std::move(store)), index_(index), generation_(generation) {}
    std::weak_ptr<TweenStore> store_;
    uint32_t index_ = 0;
    uint32_t generation_ = 0;
};

// A timeline of tweens and callbacks, itself a tween (delay, loops, ease, callbacks).
// Add to it in the frame it is made; a sequence that has started refuses more.
// A tween added to a sequence no longer runs on its own (its loops must be finite).
class Sequence : public Tween {
public:
    Sequence() = default;
    // After everything added so far.
    Sequence& append(Tween tween);
    // At the same time as the last tween added.
    Sequence& join(Tween tween);
    Sequence& insert(float atSeconds, Tween tween);
    Sequence& appendInterval(float seconds);
    // Callbacks run when the sequence passes their time going forward.
    Sequence& appendCallback(std::function<void()> fn);
    Sequence& insertCallback(float atSeconds, std::function<void()> fn);

private:
    friend class TweenStore;
    using Tween::Tween;
};

// --- making tweens (they start playing at once) ---

// World position; the X/Y/Z forms change only that coordinate.
Tween tweenMove(GameObject& object, Vec3 to, float duration);
Tween tweenMoveX(GameObject& object, float to, float duration);
Tween tweenMoveY(GameObject& object, float to, float duration);
Tween tweenMoveZ(GameObject& object, float to, float duration);
Tween tweenLocalMove(GameObject& object, Vec3 to, float duration);
// To world (or local) Euler angles in degrees.
Tween tweenRotate(GameObject& object, Vec3 eulerDegrees, float duration, RotateMode mode = RotateMode::Shortest);
Tween tweenLocalRotate(GameObject& object, Vec3 eulerDegrees, float duration, RotateMode mode = RotateMode::Shortest);
// Local scale.
Tween tweenScale(GameObject& object, Vec3 to, float duration);
Tween tweenScale(GameObject& object, float to, float duration);
// Shakes of the local position, local rotation (strength in degrees) or local scale.
// vibrato: shakes per second; randomness: 0..180 degrees of turn between two shakes
// (0 shakes back and forth along one line); fadeOut: the shakes die down to nothing.
// A shake always ends where it began.
struct ShakeSettings {
    Vec3 strength{1.0f, 1.0f, 1.0f};
    int vibrato = 10;
    float randomness = 90.0f;
    bool fadeOut = true;
};
Tween tweenShakePosition(GameObject& object, float duration, ShakeSettings shake = {});
Tween tweenShakeRotation(GameObject& object, float duration, ShakeSettings shake = {});
Tween tweenShakeScale(GameObject& object, float duration, ShakeSettings shake = {});
// Anchored position of a widget, in canvas units.
Tween tweenAnchorPos(RectTransform& rect, Vec2 to, float duration);
// Plain values handed to a setter every frame. Link them to the object the setter touches.
Tween tweenValue(World& world, float from, float to, float duration, std::function<void(float)> set);
Tween tweenValue(World& world, Vec3 from, Vec3 to, float duration, std::function<void(Vec3)> set);
Tween tweenValue(World& world, Color from, Color to, float duration, std::function<void(Color)> set);
Sequence makeSequence(World& world);

// --- tweens of an object, by id ---
// Act on every tween with `id` that belongs to `object` (its target or link), tween
// components on it included. Return how many they reached.
int playTweens(GameObject& object, std::string_view id);
int restartTweens(GameObject& object, std::string_view id);
int pauseTweens(GameObject& object, std::string_view id);
// Kills every tween that belongs to `object` (optionally completing them first).
int killTweens(GameObject& object, bool complete = false);

// Runs every tween; made on first use by world.system<TweenManager>().
class TweenManager final : public WorldSystem {
public:
    explicit TweenManager(World& world);
    ~TweenManager() override;

    void tween(float dt, float unscaledDt) override;

    // Tweens alive (playing, paused or kept after finishing), sequences' parts included.
    size_t activeCount() const;
    void killAll();

    TweenStore& store() { return *store_; }

private:
    std::shared_ptr<TweenStore> store_;
};

}  // namespace pb
