/*
 * Plays controller-driven animation on object hierarchies: layers of states with timed events,
 * transitions between states, and a blended pose written to transforms. Once per call of animate,
 * AnimationSystem steps the active Animators; each step moves the playheads and fires events, then
 * looks for transitions, and last applies the pose. Events run arbitrary operations in the middle
 * of a step, which may play another state, swap the controller or disable the object, so the
 * generation and entry counters are compared after each one. Controllers are shared from the
 * system's cache, and each Animator keeps its own parameters, playheads and bindings.
 */
#include "platform/anim.h"

#include <cmath>

#include "platform/log.h"
#include "platform/ragdoll.h"
#include "platform/registry.h"
#include "platform/scene.h"
#include "platform/text3d.h"

namespace pb {

namespace {
// The state name getters return a reference, so their empty answer needs an object that outlives
// the call.
const std::string kNone;
// Clip times are summed frame by frame; this keeps a key or an event that falls exactly on
// a frame boundary from slipping to the next frame through rounding.
constexpr double kTimeSlack = 1e-6;

std::string withArticle(ArgKind k) {
    std::string n = argKindName(k);
    return (k == ArgKind::Int || k == ArgKind::Object ? "an " : "a ") + n;
}

const char* propertyName(AnimProperty p) {
    switch (p) {
        case AnimProperty::Position: return "position";
        case AnimProperty::Rotation: return "rotation";
        case AnimProperty::Scale: return "scale";
    }
    return "?";
}
}  // namespace

// --- binding checks ---

void checkAnimatorBindings(const AnimatorController& c, const GameObject& object, std::vector<DataError>& errors) {
    // Problems are collected rather than stopping at the first, so one pass reports each bad path
    // and each bad event.
    for (const AnimChannel& ch : c.channels)
        if (!object.transform().find(ch.path))
            errors.push_back({c.file, ch.jsonPath,
                              "expected the path of an object under \"" + object.name() + "\" to animate its " +
                                  propertyName(ch.property) + ", found \"" + ch.path + "\", which names none"});
    for (const AnimLayer& layer : c.layers)
        for (const AnimState& st : layer.states)
            for (const AnimEvent& ev : st.events) {
                const Operation* op = nullptr;
                // The first live component that has the operation decides which argument kind is
                // expected; op stays null when none has it.
                for (const auto& comp : object.components())
                    if (comp->alive() && (op = comp->type().findOperation(ev.operation))) break;
                if (!op) {
                    errors.push_back({c.file, ev.jsonPath + "/op",
                                      "expected an operation of a component on \"" + object.name() + "\", found \"" +
                                          ev.operation + "\", which none of them has"});
                    continue;
                }
                // An int is accepted where a float is wanted, but not the reverse: 3 suits a Float
                // operation, while 3.5 for an Int one is reported.
                ArgKind given = ev.arg.kind();
                // Object arguments cannot be written in a controller; such operations get none.
                bool fits = given == op->arg || op->arg == ArgKind::Object ||
                            (op->arg == ArgKind::Float && given == ArgKind::Int);
                if (!fits)
                    errors.push_back({c.file, ev.jsonPath + "/arg",
                                      "expected " +
                                          (op->arg == ArgKind::None ? std::string("no") : withArticle(op->arg)) +
                                          " argument for \"" + op->name + "\", found " +
                                          (given == ArgKind::None ? std::string("none") : withArticle(given))});
            }
}

// --- Animator ---

void Animator::fields(FieldVisitor& v) {
    v.field("controller", controller);
    v.field("speed", speed);
    v.field("unscaledTime", unscaledTime);
    v.op("play", &Animator::playOp);
    v.op("setTrigger", &Animator::setTriggerOp);
    v.op("resetTrigger", &Animator::resetTriggerOp);
}

void Animator::checkData(std::vector<DataError>& errors) {
    if (controller.empty()) return;
    // A controller that cannot be loaded comes back null with its errors already added, so there
    // is nothing further to check.
    if (auto c = world().system<AnimationSystem>().controller(controller, errors))
        checkAnimatorBindings(*c, gameObject(), errors);
}

void Animator::awake() {
    awoken_ = true;
    world().system<AnimationSystem>();  // the stage that steps us
    // If a neighbour's call has already loaded the controller, loading again would throw away the
    // parameters and state it set.
    if (!loaded_) {
        load();
        reset();
    }
}

// A neighbour's awake may set parameters or play a state before our own awake has run.
void Animator::ensureLoaded() {
    // An empty name is not marked as loaded, so a name assigned before awake is still read there.
    if (loaded_ || controller.empty()) return;
    load();
    reset();
}

void Animator::onEnable() {
    // Like mainstream engines: an animator that comes back starts over from its defaults.
    if (resetOnEnable_) reset();
    resetOnEnable_ = false;
}

// The reset waits for the next enable, so the states and parameters can still be read while the
// animator is disabled.
void Animator::onDisable() { resetOnEnable_ = true; }

void Animator::setController(std::string name) {
    controller = std::move(name);
    // Once awake, or once loaded early by ensureLoaded, the new controller takes effect at once
    // and play starts from its defaults.
    if (!awoken_ && !loaded_) return;  // read at awake, after the rest of the data
    load();
    reset();
}

void Animator::report(DataError e) {
    logError("animation", "Animator on \"" + gameObject().name() + "\": " + e.text());
    errors_.push_back(std::move(e));
}

// Callers follow this with reset(), because layers_ and params_ still have the old controller's
// shape. loaded_ is set even when loading fails, so a bad controller is not tried again on each
// call; ctrl_ then stays null.
void Animator::load() {
    loaded_ = true;
    errors_.clear();
    bound_.clear();
    bindTried_ = false;
    ctrl_.reset();
    if (controller.empty()) return;
    std::vector<DataError> errs;
    ctrl_ = world().system<AnimationSystem>().controller(controller, errs);
    for (DataError& e : errs) report(std::move(e));
}

void Animator::reset() {
    // Tells a step further up the call stack that its layers are gone. The entry counts could not
    // show this, as they start anew with the rebuilt layers.
    ++generation_;
    layers_.clear();
    params_.clear();
    if (!ctrl_) return;
    for (const AnimParameter& p : ctrl_->parameters) params_.push_back(p.defaultValue ? 1 : 0);
    layers_.resize(ctrl_->layers.size());
    for (size_t i = 0; i < layers_.size(); ++i) enter(layers_[i], ctrl_->layers[i].defaultState);
}

// Runs on the first step after a load and records the rest pose, meaning the values the targets
// have at that moment. bound_ and pose_ share their index with the controller's channels, so a
// channel without a target keeps an empty slot instead of being left out.
void Animator::bind() {
    bindTried_ = true;
    std::vector<DataError> errs;
    checkAnimatorBindings(*ctrl_, gameObject(), errs);
    for (DataError& e : errs) report(std::move(e));
    bound_.assign(ctrl_->channels.size(), {});
    for (size_t i = 0; i < ctrl_->channels.size(); ++i) {
        const AnimChannel& ch = ctrl_->channels[i];
        GameObject* target = transform().find(ch.path);
        if (!target) continue;
        Bound& b = bound_[i];
        b.target = target;
        const Transform& t = target->transform();
        b.restRotation = t.localRotation();
        b.restVector = ch.property == AnimProperty::Position ? t.localPosition() : t.localScale();
    }
    pose_.resize(bound_.size());
}

void Animator::enter(LayerRun& run, int32_t state) {
    run.transitioning = false;
    run.cur = Playhead{state, 0, 0, true};
    // The count marks each change of what the layer plays, so code that has just fired an event
    // can tell that its state was replaced.
    ++run.entries;
}

bool Animator::stillRunning(uint64_t generation) const {
    return generation == generation_ && alive() && isActiveAndEnabled();
}

// Moves one playhead of a layer, the current or the incoming one, and fires the events it passes.
// False means an event changed the layer or stopped the animator, and the caller must not go on
// with this layer.
bool Animator::advance(size_t layerIndex, bool next, double dt) {
    const uint64_t gen = generation_;
    LayerRun& run = layers_[layerIndex];
    Playhead& head = next ? run.next : run.cur;
    const AnimState& st = ctrl_->layers[layerIndex].states[size_t(head.state)];
    const uint32_t entries = run.entries;
    const double a = head.time, b = a + dt * st.speed;
    const bool inclusive = head.fresh;
    // The playhead is brought up to date before any event fires, since an event may replace the
    // layers and leave head and run dangling.
    head.fresh = false;
    head.prevTime = a;
    head.time = b;
    if (st.events.empty()) return true;

    // Fires the events in the clip-time window (lo, hi] ([lo, hi] when `incl`). Stops as
    // soon as an event changes the picture (a play(), a destroy, a deactivation).
    auto fire = [&](double lo, double hi, bool incl) {
        for (const AnimEvent& ev : st.events) {
            double t = ev.time;
            // The slack is added at both ends so that an event fires once. With an event at 0.5
            // and a frame ending at 0.4999999, it is due in that frame, and the next window, which
            // opens past 0.5000009, leaves it out.
            bool due = (incl ? t >= lo : t > lo + kTimeSlack) && t <= hi + kTimeSlack;
            if (!due) continue;
            // The name is added to warned_ only when the call fails, which limits the warning to
            // one per operation and Animator.
            if (!gameObject().callOperation(ev.operation, ev.arg) && warned_.insert("op:" + ev.operation).second)
                logWarning("animation", "Animator on \"" + gameObject().name() +
                                            "\": no component has the operation \"" + ev.operation +
                                            "\" called by state \"" + st.name + "\"");
            // The generation must be checked first: after a reset layers_ may be shorter, and
            // indexing it could go out of range.
            if (!stillRunning(gen) || layers_[layerIndex].entries != entries) return false;
        }
        return true;
    };

    const double len = st.length;
    // A state without length fires its events at time 0 once, on its first step.
    if (len <= 0) return inclusive ? fire(0, 0, true) : true;
    if (!st.loop) {
        // The playhead keeps growing past the end of a clip that does not loop, so later frames
        // find nothing left to fire. For a length of 1, a step from 0.9 to 1.1 fires up to 1.0.
        if (a > len + kTimeSlack) return true;
        return fire(a, std::min(b, len), inclusive);
    }
    // A looping clip: one window per loop passed, so every loop fires its events.
    long k0 = long(std::floor(a / len)), k1 = long(std::floor(b / len));
    if (k1 - k0 > 64) k0 = k1 - 64;  // a tiny clip under a long frame: keep the work bounded
    for (long k = k0; k <= k1; ++k) {
        double base = double(k) * len;
        // Compared with the real starting loop and not with k0, so when the cap has moved k0 on,
        // the remaining windows are taken from 0.
        bool first = k == long(std::floor(a / len));
        double lo = first ? a - base : 0.0;
        double hi = std::min(b - base, len);
        if (!fire(lo, hi, first ? inclusive : true)) return false;
    }
    return true;
}

// A transition without conditions holds at once, leaving the exit time, if it has one, to hold it
// back.
bool Animator::conditionsHold(const AnimTransition& t) const {
    for (const auto& c : t.conditions) {
        bool v = params_[c.parameter] != 0;
        if (v != c.value) return false;
    }
    return true;
}

bool Animator::exitReached(const AnimTransition& t, const Playhead& head, const AnimLayer& layer) const {
    const AnimState& st = layer.states[size_t(head.state)];
    // advance() clears fresh before evaluate() asks, so a state without length reaches its exit on
    // its first step.
    if (st.length <= 0) return !head.fresh;
    double n = head.time / st.length;
    // Here the exit time is a threshold that stays reached, so a condition may come true later and
    // still fire. An exit time of 2 on a looping clip waits for two full loops.
    if (!st.loop || t.exitTime >= 1.0f) return n + kTimeSlack >= t.exitTime;
    // Within a loop the exit time comes round once per loop: take it when passed this frame.
    if (head.fresh) return false;
    double prev = head.prevTime / st.length;
    // For an exit at 0.75, going from 0.70 to 0.80 compares floor(0.05) = 0 with floor(-0.05) = -1
    // and fires; from 0.80 to 0.90 both are 0. If the conditions fail at that moment, the next
    // chance is one loop later.
    return std::floor(n - t.exitTime + kTimeSlack) > std::floor(prev - t.exitTime + kTimeSlack);
}

void Animator::evaluate(size_t layerIndex) {
    LayerRun& run = layers_[layerIndex];
    const AnimLayer& layer = ctrl_->layers[layerIndex];
    auto take = [&](const AnimTransition& t) {
        // Only the triggers of the transition taken are used up; bools stay. Parameters are shared
        // by the layers, so a trigger used by a lower layer is already clear when a higher one is
        // evaluated in the same step.
        for (const auto& c : t.conditions)
            if (ctrl_->parameters[c.parameter].kind == AnimParameter::Kind::Trigger) params_[c.parameter] = 0;
        if (t.duration <= 0) {
            enter(run, t.to);
            return;
        }
        // During a fade the current state keeps running while the incoming one starts from 0, and
        // step() moves both.
        run.next = Playhead{t.to, 0, 0, true};
        run.transitioning = true;
        run.fadeTime = 0;
        run.fadeDuration = t.duration;
        ++run.entries;
    };
    auto fires = [&](const AnimTransition& t) {
        return conditionsHold(t) && (!t.hasExitTime || exitReached(t, run.cur, layer));
    };
    // At most one transition is taken, the first that fires, with any-state ones before the
    // state's own. Those leading to the current state are passed over, or they could restart it
    // again and again.
    for (const AnimTransition& t : layer.anyState)
        if (t.to != run.cur.state && fires(t)) return take(t);
    for (const AnimTransition& t : layer.states[size_t(run.cur.state)].transitions)
        if (fires(t)) return take(t);
}

void Animator::step(float dt) {
    if (!ctrl_ || layers_.empty()) return;
    if (!bindTried_) bind();
    const uint64_t gen = generation_;
    // A speed of zero or less holds the playheads still, while the pose is still applied.
    double d = double(dt) * double(speed > 0 ? speed : 0);
    for (size_t i = 0; i < layers_.size(); ++i) {
        uint32_t entries = layers_[i].entries;
        if (!advance(i, false, d)) {
            // When the animator was reset, destroyed or disabled, the whole step ends without a
            // pose. Otherwise only this layer is done, and the others go on.
            if (!stillRunning(gen)) return;
            continue;  // an event played another state: it starts from there next frame
        }
        if (layers_[i].transitioning) {
            if (!advance(i, true, d)) {
                if (!stillRunning(gen)) return;
                continue;
            }
            LayerRun& run = layers_[i];
            // Fade time is scaled by the animator's speed as well, so double speed halves the
            // length of a fade.
            run.fadeTime += float(d);
            if (run.fadeTime >= run.fadeDuration) {
                // The incoming playhead is taken over with its time, so the new state goes on from
                // where the fade brought it.
                run.cur = run.next;
                run.transitioning = false;
                ++run.entries;
            }
        }
        // Transitions are not looked for during a fade, nor in the frame in which one ends,
        // because ending it raises the entry count.
        if (!layers_[i].transitioning && layers_[i].entries == entries) evaluate(i);
    }
    applyPose();
}

// Writes only the channels this state has tracks for; the others keep what is already in out. That
// is how layers stack and how unanimated channels keep their rest value.
void Animator::sample(const AnimState& st, const Playhead& head, std::vector<Value>& out) const {
    double t = 0;
    // At 2.3 s in a clip of length 1, a looping state shows 0.3 and one that does not loop holds
    // its end at 1.
    if (st.length > 0) t = st.loop ? std::fmod(head.time, double(st.length)) : std::min(head.time, double(st.length));
    for (const AnimTrack& track : st.tracks) {
        Vec3 v = track.sample(float(t));
        Value& o = out[track.channel];
        if (ctrl_->channels[track.channel].property == AnimProperty::Rotation)
            o.q = Quat::euler(v);
        else
            o.v = v;
    }
}

void Animator::applyPose() {
    if (bound_.empty()) return;
    // Starting from rest each time means that a channel no playing state animates goes back to its
    // rest value instead of keeping the last one.
    for (size_t i = 0; i < bound_.size(); ++i) pose_[i] = {bound_[i].restVector, bound_[i].restRotation};
    for (size_t li = 0; li < layers_.size(); ++li) {
        const LayerRun& run = layers_[li];
        const AnimLayer& layer = ctrl_->layers[li];
        if (!run.transitioning) {
            sample(layer.states[size_t(run.cur.state)], run.cur, pose_);
            continue;
        }
        // Cross-fade: what each side shows, over what the layers below left.
        poseA_ = pose_;
        poseB_ = pose_;
        sample(layer.states[size_t(run.cur.state)], run.cur, poseA_);
        sample(layer.states[size_t(run.next.state)], run.next, poseB_);
        // A fade 0.1 s into 0.4 s gives a weight of 0.25. A channel animated by one side only
        // blends with the value from the layers below.
        float w = run.fadeDuration > 0 ? clamp01(run.fadeTime / run.fadeDuration) : 1.0f;
        for (size_t i = 0; i < pose_.size(); ++i) {
            pose_[i].v = lerp(poseA_[i].v, poseB_[i].v, w);
            pose_[i].q = slerp(poseA_[i].q, poseB_[i].q, w);
        }
    }
    for (size_t i = 0; i < bound_.size(); ++i) {
        // A target may have been destroyed since binding; its channel is then skipped.
        GameObject* o = bound_[i].target.get();
        if (!o) continue;
        switch (ctrl_->channels[i].property) {
            case AnimProperty::Position: o->transform().setLocalPosition(pose_[i].v); break;
            case AnimProperty::Rotation: o->transform().setLocalRotation(pose_[i].q); break;
            case AnimProperty::Scale: o->transform().setLocalScale(pose_[i].v); break;
        }
    }
}

// Gives the index into params_, or -1 when there is no controller, no such name or the wrong kind.
// Callers treat -1 as "do nothing", and the warning comes once per name.
int32_t Animator::parameter(std::string_view name, AnimParameter::Kind kind, const char* what) const {
    auto warn = [&](const std::string& message) {
        if (warned_.insert("param:" + std::string(name)).second)
            logWarning("animation", "Animator on \"" + gameObject().name() + "\": " + message);
    };
    if (!ctrl_) {
        warn(std::string("no controller to set the ") + what + " \"" + std::string(name) + "\" on");
        return -1;
    }
    int32_t i = ctrl_->findParameter(name);
    if (i < 0) {
        warn("controller \"" + ctrl_->name + "\" has no " + what + " \"" + std::string(name) + "\"");
        return -1;
    }
    if (ctrl_->parameters[size_t(i)].kind != kind) {
        warn("\"" + std::string(name) + "\" of controller \"" + ctrl_->name + "\" is not a " + what);
        return -1;
    }
    return i;
}

void Animator::setTrigger(std::string_view name) {
    ensureLoaded();
    int32_t i = parameter(name, AnimParameter::Kind::Trigger, "trigger");
    // The trigger stays set until a transition uses it, resetTrigger clears it or the animator
    // resets, so it may be set well before a state that waits for it.
    if (i >= 0) params_[size_t(i)] = 1;
}

void Animator::resetTrigger(std::string_view name) {
    ensureLoaded();
    int32_t i = parameter(name, AnimParameter::Kind::Trigger, "trigger");
    if (i >= 0) params_[size_t(i)] = 0;
}

void Animator::setBool(std::string_view name, bool value) {
    ensureLoaded();
    int32_t i = parameter(name, AnimParameter::Kind::Bool, "bool");
    if (i >= 0) params_[size_t(i)] = value ? 1 : 0;
}

bool Animator::getBool(std::string_view name) const {
    // Reading does not load the controller, so before loading the answer is false.
    int32_t i = parameter(name, AnimParameter::Kind::Bool, "bool");
    return i >= 0 && params_[size_t(i)] != 0;
}

bool Animator::isTriggerSet(std::string_view name) const {
    int32_t i = parameter(name, AnimParameter::Kind::Trigger, "trigger");
    return i >= 0 && params_[size_t(i)] != 0;
}

bool Animator::play(std::string_view state, int layer) {
    ensureLoaded();
    if (ctrl_ && !layers_.empty()) {
        // A negative layer searches from the lowest layer up and uses the first that has the
        // state. A layer past the last leaves an empty range and ends in the warning below.
        size_t from = layer < 0 ? 0 : size_t(layer);
        size_t to = layer < 0 ? layers_.size() : std::min(layers_.size(), size_t(layer) + 1);
        for (size_t li = from; li < to; ++li) {
            int32_t s = ctrl_->layers[li].findState(state);
            if (s < 0) continue;
            LayerRun& run = layers_[li];
            if (run.transitioning && s == run.next.state) return true;  // already on its way
            // Asking for the state being faded out cancels the fade, and that state carries on
            // from its present time.
            if (run.transitioning && s == run.cur.state) {
                run.transitioning = false;
                ++run.entries;
                return true;
            }
            // A state that is already playing is not restarted, so calling this each frame does no
            // harm to its playback.
            if (!run.transitioning && s == run.cur.state) return true;
            enter(run, s);
            return true;
        }
    }
    if (warned_.insert("state:" + std::string(state)).second)
        logWarning("animation",
                   "Animator on \"" + gameObject().name() + "\": no state \"" + std::string(state) + "\"" +
                       (ctrl_ ? " in controller \"" + ctrl_->name + "\"" : std::string(" (no controller)")));
    return false;
}

const std::string& Animator::currentStateName(int layer) const {
    if (!ctrl_ || layer < 0 || size_t(layer) >= layers_.size()) return kNone;
    // During a fade this is still the state being left; nextStateName gives the one coming in.
    return ctrl_->layers[size_t(layer)].states[size_t(layers_[size_t(layer)].cur.state)].name;
}

const std::string& Animator::nextStateName(int layer) const {
    // This check also covers a missing controller and a layer out of range, which makes the
    // indexing below valid.
    if (!isInTransition(layer)) return kNone;
    return ctrl_->layers[size_t(layer)].states[size_t(layers_[size_t(layer)].next.state)].name;
}

bool Animator::isInTransition(int layer) const {
    return ctrl_ && layer >= 0 && size_t(layer) < layers_.size() && layers_[size_t(layer)].transitioning;
}

float Animator::normalizedTime(int layer) const {
    if (!ctrl_ || layer < 0 || size_t(layer) >= layers_.size()) return 0;
    const Playhead& h = layers_[size_t(layer)].cur;
    const AnimState& st = ctrl_->layers[size_t(layer)].states[size_t(h.state)];
    if (st.length <= 0) return h.fresh ? 0.0f : 1.0f;
    // The value is not wrapped: a looping clip of length 1 at 2.3 s gives 2.3, whose whole part
    // counts the finished loops.
    return float(h.time / st.length);
}

// --- AnimationSystem ---

void AnimationSystem::animate(float dt, float unscaledDt) {
    // The list is taken once, so an Animator created by an event during this pass is first stepped
    // in the next one.
    scratch_ = world().findObjectsOfType<Animator>();
    // Destruction is deferred to the end of the frame, so these stay valid while we step;
    // an event may still destroy or deactivate one further on the list.
    for (Animator* a : scratch_)
        if (a->alive() && a->isActiveAndEnabled()) a->step(a->unscaledTime ? unscaledDt : dt);
}

std::shared_ptr<const AnimatorController> AnimationSystem::controller(std::string_view name,
                                                                      std::vector<DataError>& errors) {
    auto it = cache_.find(name);
    // A failed load is cached as well, with a null controller and its errors. Later askers receive
    // the same errors without the controller being loaded again.
    if (it == cache_.end()) {
        Entry e;
        e.controller = loadAnimatorController(world().scenes().assetsDir(), name, e.errors);
        it = cache_.emplace(std::string(name), std::move(e)).first;
    }
    errors.insert(errors.end(), it->second.errors.begin(), it->second.errors.end());
    return it->second.controller;
}

void AnimationSystem::addController(std::string name, std::shared_ptr<const AnimatorController> controller) {
    Entry e;
    e.controller = std::move(controller);
    if (!e.controller) e.errors.push_back({name, "", "no controller was given for this name"});
    // Replaces any cached entry of that name. Animators that already hold the old controller keep
    // it until they load again.
    cache_[std::move(name)] = std::move(e);
}

bool AnimationSystem::check(const GameObject& root, std::vector<DataError>& errors) {
    size_t before = errors.size();
    for (Animator* a : root.getComponentsInChildren<Animator>(/*includeInactive=*/true)) {
        if (a->controller.empty()) continue;
        if (auto c = controller(a->controller, errors)) checkAnimatorBindings(*c, a->gameObject(), errors);
    }
    // Sizes are compared because the caller's list may already hold errors from elsewhere, which
    // must not fail this check.
    return errors.size() == before;
}

void registerAnimationTypes(TypeRegistry& r) {
    r.add<Animator>();
    r.add<ActiveRagdoll>();
    r.add<Text3D>();
}

}  // namespace pb
