/*
 * Turns the settings of a tween component into one live tween and keeps its handle for later
 * control. With autoPlay on, start() makes the tween running; otherwise the first control call
 * makes it paused through tween() and then acts on it. Both routes share made_, so make() runs
 * once and later changes to settings such as duration do not reach the tween. The load check and
 * make() both ask problems(), so data and code are held to the same rules.
 */
#include "platform/tween_animation.h"

#include <array>
#include <string_view>

#include "platform/data.h"
#include "platform/log.h"
#include "platform/rect_transform.h"
#include "platform/registry.h"

namespace pb {

namespace {
// Listed in the order of Kind's enumerators; a new kind needs its name at the matching position
// here and a case in make().
constexpr std::array<std::string_view, 9> kKinds = {
    "move", "localMove", "rotate", "localRotate", "scale", "shakePosition", "shakeRotation", "shakeScale", "anchorPos"};
constexpr std::array<std::string_view, 2> kLoopTypes = {"restart", "yoyo"};
constexpr std::array<std::string_view, 2> kRotateModes = {"shortest", "beyond360"};
}  // namespace

void TweenAnimation::fields(FieldVisitor& v) {
    v.field("id", id);
    v.field("kind", kind, kKinds);
    v.field("target", target);
    v.field("endValue", endValue);
    v.field("relative", relative);
    v.field("duration", duration);
    v.field("delay", delay);
    v.field("ease", ease, easeNames());
    v.field("easeOvershoot", easeOvershoot);
    v.field("easePeriod", easePeriod);
    v.field("curve", curve);
    v.field("loops", loops);
    v.field("loopType", loopType, kLoopTypes);
    v.field("rotateMode", rotateMode, kRotateModes);
    v.field("strength", strength);
    v.field("vibrato", vibrato);
    v.field("randomness", randomness);
    v.field("fadeOut", fadeOut);
    v.field("realTime", realTime);
    v.field("autoPlay", autoPlay);
    v.field("autoKill", autoKill);
    v.field("onComplete", onComplete);
    v.op("play", &TweenAnimation::play);
    v.op("pause", &TweenAnimation::pause);
    v.op("restart", &TweenAnimation::restart);
    v.op("rewind", &TweenAnimation::rewind);
    v.op("complete", &TweenAnimation::complete);
    v.op("playById", &TweenAnimation::playById);
    v.op("restartById", &TweenAnimation::restartById);
    v.op("pauseById", &TweenAnimation::pauseById);
}

// Gathers every mistake instead of stopping at the first, joined by "; ". A duration of -1 with
// loops 0 reports both in one string; good settings give "".
std::string TweenAnimation::problems() const {
    std::string p;
    auto add = [&](const std::string& s) { p += (p.empty() ? "" : "; ") + s; };
    if (duration < 0.0f) add("\"duration\" is negative");
    if (delay < 0.0f) add("\"delay\" is negative");
    if (loops == 0 || loops < -1)
        add("\"loops\" is " + std::to_string(loops) + ", expected a count of 1 or more, or -1 for ever");
    if (ease == Ease::Curve && curve.empty()) add("\"ease\" is \"curve\" but \"curve\" has no keys");
    // Checked whatever the ease is, so unsorted keys are refused even when the curve is not in
    // use.
    if (!curve.isSorted()) add("the keys of \"curve\" are not in ascending time");
    // make() dereferences the RectTransform without testing it and relies on this check having
    // passed.
    if (kind == Kind::AnchorPos) {
        const GameObject* o = target ? target.get() : &gameObject();
        if (!o->getComponent<RectTransform>()) add("kind \"anchorPos\" needs a RectTransform on \"" + o->name() + "\"");
    }
    return p;
}

void TweenAnimation::checkData(std::vector<DataError>& errors) {
    if (std::string p = problems(); !p.empty()) errors.push_back({"", "", "TweenAnimation \"" + id + "\": " + p});
}

// A control call made before start() wins: after an early pause(), made_ is already true and the
// tween stays paused although autoPlay is on.
void TweenAnimation::start() {
    if (autoPlay && !made_) make(true);
}

void TweenAnimation::onDestroy() { tween_.kill(); }

Tween TweenAnimation::tween() {
    if (!made_) make(false);
    return tween_;
}

void TweenAnimation::make(bool playing) {
    // Set before the checks below, so a failed attempt is not repeated: later calls get the empty
    // handle, which ignores them, and the error is logged once.
    made_ = true;
    // A target that was never set means this object moves. One that was set and is gone must stop
    // here, or the fallback below would move this object in its place.
    if (target.wasSet() && !target) return;  // its target is gone: nothing to move
    if (std::string p = problems(); !p.empty()) {
        // Data with these mistakes does not load; code that makes them gets no tween.
        logError("tween", "TweenAnimation \"" + id + "\" on \"" + gameObject().name() + "\": " + p);
        return;
    }
    GameObject& o = target ? *target : gameObject();
    ShakeSettings shake{strength, vibrato, randomness, fadeOut};
    Tween t;
    switch (kind) {
        case Kind::Move: t = tweenMove(o, endValue, duration); break;
        case Kind::LocalMove: t = tweenLocalMove(o, endValue, duration); break;
        case Kind::Rotate: t = tweenRotate(o, endValue, duration, rotateMode); break;
        case Kind::LocalRotate: t = tweenLocalRotate(o, endValue, duration, rotateMode); break;
        case Kind::Scale: t = tweenScale(o, endValue, duration); break;
        case Kind::ShakePosition: t = tweenShakePosition(o, duration, shake); break;
        case Kind::ShakeRotation: t = tweenShakeRotation(o, duration, shake); break;
        case Kind::ShakeScale: t = tweenShakeScale(o, duration, shake); break;
        case Kind::AnchorPos:
            t = tweenAnchorPos(*o.getComponent<RectTransform>(), {endValue.x, endValue.y}, duration);
            break;
    }
    if (ease == Ease::Curve)
        t.setEase(curve);
    else
        t.setEase(ease, easeOvershoot, easePeriod);
    t.setDelay(delay).setLoops(loops, loopType).setRealTime(realTime).setRelative(relative);
    // The link is this component's object even when another object is the target, so ids are
    // looked up here and the tween dies with either of them.
    t.setId(id).setAutoKill(autoKill).setLink(gameObject());
    if (!onComplete.empty()) {
        // Holds a Ref instead of a bare pointer, so the callback can tell when the component is
        // gone. The bindings are read when the tween finishes, but a list that is empty now
        // installs no callback at all.
        t.onComplete([self = Ref<TweenAnimation>(this)] {
            if (!self) return;
            for (const Binding& b : self->onComplete) b.call();
        });
    }
    // Tweens start playing when made. Pausing in the same call is early enough, because a new
    // tween first moves in a later tween stage.
    if (!playing) t.pause();
    tween_ = t;
}

// The search is on this component's object, not on its target, and can reach this component's own
// tween when the ids match.
void TweenAnimation::playById(const std::string& tweenId) { playTweens(gameObject(), tweenId); }
void TweenAnimation::restartById(const std::string& tweenId) { restartTweens(gameObject(), tweenId); }
void TweenAnimation::pauseById(const std::string& tweenId) { pauseTweens(gameObject(), tweenId); }

void registerTweenTypes(TypeRegistry& r) { r.add<TweenAnimation>(); }

}  // namespace pb
