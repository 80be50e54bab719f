// A tween placed on a scene object in design data, found by its id:
//
//     {"type": "TweenAnimation", "id": "Shake", "kind": "shakePosition", "duration": 0.5,
//      "strength": [0.4, 0.4, 0], "autoPlay": false}
//
// playTweens / restartTweens / pauseTweens (tween.h) with an object and an id reach every
// tween component with that id on the object, and every code-made tween with that id
// belonging to it. The tween is made the first time it is needed (when the component
// starts with autoPlay on, or when something controls it) and reads its start values
// when it first moves. It is kept after finishing (autoKill off) so that it can be
// restarted, and it dies with this component's object or with its target.
#pragma once

#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/curve.h"
#include "platform/tween.h"

namespace pb {

class TypeRegistry;

class TweenAnimation : public Component {
    PB_COMPONENT(TweenAnimation, Component)
public:
    // In data: move, localMove, rotate, localRotate, scale, shakePosition, shakeRotation,
    // shakeScale, anchorPos (the target's RectTransform).
    enum class Kind {
        Move,
        LocalMove,
        Rotate,
        LocalRotate,
        Scale,
        ShakePosition,
        ShakeRotation,
        ShakeScale,
        AnchorPos
    };

    std::string id;
    Kind kind = Kind::Move;
    // The object that moves; none: this one.
    Ref<GameObject> target;
    // Position, Euler angles (degrees), scale, or anchored position (x, y); unused by shakes.
    Vec3 endValue{};
    bool relative = false;
    float duration = 1.0f;
    float delay = 0.0f;
    // An ease by name (ease.h); "curve" follows `curve` (time 0..1 to progress).
    Ease ease = kDefaultEase;
    float easeOvershoot = kEaseDefault;
    float easePeriod = kEaseDefault;
    AnimationCurve curve;
    int loops = 1;                                 // -1: for ever
    LoopType loopType = LoopType::Restart;         // restart, yoyo
    RotateMode rotateMode = RotateMode::Shortest;  // shortest, beyond360
    // Shakes.
    Vec3 strength{1.0f, 1.0f, 1.0f};
    int vibrato = 10;
    float randomness = 90.0f;
    bool fadeOut = true;
    bool realTime = false;
    bool autoPlay = true;
    bool autoKill = false;
    // Called when the tween finishes its last loop.
    std::vector<Binding> onComplete;

    void fields(FieldVisitor& v) override;
    void checkData(std::vector<DataError>& errors) override;
    void start() override;
    void onDestroy() override;

    // The tween (made paused on first use); an empty handle when it cannot be made.
    Tween tween();
    void play() { tween().play(); }
    void pause() { tween().pause(); }
    void restart() { tween().restart(); }
    void rewind() { tween().rewind(); }
    void complete() { tween().complete(); }
    // Every tween with `tweenId` on this object.
    void playById(const std::string& tweenId);
    void restartById(const std::string& tweenId);
    void pauseById(const std::string& tweenId);

private:
    // What is wrong with the settings, or "" (shared by the load check and make()).
    std::string problems() const;
    void make(bool playing);

    Tween tween_;
    bool made_ = false;
};

// TweenAnimation.
void registerTweenTypes(TypeRegistry& registry);

}  // namespace pb
