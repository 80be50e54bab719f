#include "platform/tween_animation.h"

#include <array>
#include <string_view>

#include "platform/log.h"
#include "platform/rect_transform.h"
#include "platform/registry.h"

namespace pb {

namespace {

enum class Kind { Move, LocalMove, Rotate, LocalRotate, Scale, ShakePosition, ShakeRotation, ShakeScale, AnchorPos };

constexpr std::array<std::string_view, 9> kKinds = {
    "move", "localMove", "rotate", "localRotate", "scale", "shakePosition", "shakeRotation", "shakeScale", "anchorPos"};

std::string joined(const auto& names) {
    std::string s;
    for (std::string_view n : names) s += (s.empty() ? "" : ", ") + std::string(n);
    return s;
}

}  // namespace

struct TweenAnimation::Parsed {
    Kind kind = Kind::Move;
    Ease ease = kDefaultEase;
    LoopType loopType = LoopType::Restart;
    RotateMode rotateMode = RotateMode::Shortest;
};

void TweenAnimation::fields(FieldVisitor& v) {
    v.field("id", id);
    v.field("kind", kind);
    v.field("target", target);
    v.field("endValue", endValue);
    v.field("relative", relative);
    v.field("duration", duration);
    v.field("delay", delay);
    v.field("ease", ease);
    v.field("easeOvershoot", easeOvershoot);
    v.field("easePeriod", easePeriod);
    v.field("curve", curve);
    v.field("loops", loops);
    v.field("loopType", loopType);
    v.field("rotateMode", rotateMode);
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

// Names are checked when the component wakes (so a scene shows its mistakes at once) and
// again when the tween is made (code may have changed them); each mistake is told once.
bool TweenAnimation::parse(Parsed& out) {
    std::string problem;
    auto fail = [&](std::string_view field, const std::string& value, const std::string& expected) {
        if (!problem.empty()) problem += "; ";
        problem += "\"" + std::string(field) + "\" is \"" + value + "\", expected one of: " + expected;
    };
    bool kindOk = false;
    for (size_t i = 0; i < kKinds.size(); ++i)
        if (kKinds[i] == kind) {
            out.kind = Kind(i);
            kindOk = true;
        }
    if (!kindOk) fail("kind", kind, joined(kKinds));
    if (auto e = easeFromName(ease)) out.ease = *e;
    else fail("ease", ease, std::string(easeNameList()));
    if (loopType == "restart") out.loopType = LoopType::Restart;
    else if (loopType == "yoyo") out.loopType = LoopType::Yoyo;
    else fail("loopType", loopType, "restart, yoyo");
    if (rotateMode == "shortest") out.rotateMode = RotateMode::Shortest;
    else if (rotateMode == "beyond360") out.rotateMode = RotateMode::Beyond360;
    else fail("rotateMode", rotateMode, "shortest, beyond360");
    if (out.ease == Ease::Curve && curve.empty()) problem += std::string(problem.empty() ? "" : "; ") + "\"ease\" is \"Curve\" but \"curve\" has no keys";
    if (problem.empty()) return true;
    if (!reported_) {
        reported_ = true;
        logError("tween", "TweenAnimation \"" + id + "\" on \"" + gameObject().name() + "\": " + problem +
                              (kindOk ? " (the default is used)" : " (the tween does nothing)"));
    }
    return kindOk;
}

void TweenAnimation::awake() {
    Parsed p;
    parse(p);
}

void TweenAnimation::start() {
    if (autoPlay && !made_) make(true);
}

void TweenAnimation::onDestroy() { tween_.kill(); }

Tween TweenAnimation::tween() {
    if (!made_) make(false);
    return tween_;
}

void TweenAnimation::make(bool playing) {
    made_ = true;
    Parsed p;
    if (!parse(p)) return;
    if (target.wasSet() && !target) return;  // its target is gone: nothing to move
    GameObject& o = target ? *target : gameObject();
    ShakeSettings shake{strength, vibrato, randomness, fadeOut};
    Tween t;
    switch (p.kind) {
        case Kind::Move: t = tweenMove(o, endValue, duration); break;
        case Kind::LocalMove: t = tweenLocalMove(o, endValue, duration); break;
        case Kind::Rotate: t = tweenRotate(o, endValue, duration, p.rotateMode); break;
        case Kind::LocalRotate: t = tweenLocalRotate(o, endValue, duration, p.rotateMode); break;
        case Kind::Scale: t = tweenScale(o, endValue, duration); break;
        case Kind::ShakePosition: t = tweenShakePosition(o, duration, shake); break;
        case Kind::ShakeRotation: t = tweenShakeRotation(o, duration, shake); break;
        case Kind::ShakeScale: t = tweenShakeScale(o, duration, shake); break;
        case Kind::AnchorPos: {
            auto* rect = o.getComponent<RectTransform>();
            if (!rect) {
                logError("tween", "TweenAnimation \"" + id + "\" on \"" + gameObject().name() +
                                      "\": kind \"anchorPos\" needs a RectTransform on \"" + o.name() + "\"");
                return;
            }
            t = tweenAnchorPos(*rect, {endValue.x, endValue.y}, duration);
            break;
        }
    }
    if (p.ease == Ease::Curve && !curve.empty()) t.setEase(curve);
    else t.setEase(p.ease == Ease::Curve ? kDefaultEase : p.ease, easeOvershoot, easePeriod);
    t.setDelay(delay).setLoops(loops, p.loopType).setRealTime(realTime).setRelative(relative);
    t.setId(id).setAutoKill(autoKill).setLink(gameObject());
    if (!onComplete.empty()) {
        t.onComplete([self = Ref<TweenAnimation>(this)] {
            if (!self) return;
            for (const Binding& b : self->onComplete) b.call();
        });
    }
    if (!playing) t.pause();
    tween_ = t;
}

void TweenAnimation::playById(const std::string& tweenId) { playTweens(gameObject(), tweenId); }
void TweenAnimation::restartById(const std::string& tweenId) { restartTweens(gameObject(), tweenId); }
void TweenAnimation::pauseById(const std::string& tweenId) { pauseTweens(gameObject(), tweenId); }

void registerTweenTypes(TypeRegistry& r) { r.add<TweenAnimation>(); }

}  // namespace pb
