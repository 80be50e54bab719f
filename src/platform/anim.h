// Animator: runs an animation controller (see anim_controller.h) on its object.
//
// Each frame, in the world's animation stage, every active Animator advances its states,
// fires the clip events it passed (operations called by name on components of its own
// object), takes at most one transition per layer, and writes the sampled pose to the
// object and the children its tracks name.
//
//     animator->setTrigger("Shoot");          // consumed by the transition it fires
//     animator->setBool("isWalking", true);   // holds until changed
//     animator->play("Death");                // at once; playing the current state does nothing
//     animator->isInState("Idle");            // first layer; during a transition, the source
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/anim_controller.h"
#include "platform/component.h"
#include "platform/world.h"

namespace pb {

class TypeRegistry;

class Animator : public Component {
    PB_COMPONENT(Animator, Component)

    // --- design data ---
    // Controller name: assets/animations/<controller>.json (or one added to the system).
    std::string controller;
    // Multiplies the speed of every state (below 0 counts as 0).
    float speed = 1.0f;
    // Runs in real time (menus shown at time scale 0).
    bool unscaledTime = false;

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void fields(FieldVisitor& v) override;
    // Loads the controller and checks its track paths and events against this object.
    void checkData(std::vector<DataError>& errors) override;

    // Switches to another controller at once, from its default states.
    void setController(std::string name);
    bool hasController() const { return ctrl_ != nullptr; }
    const AnimatorController* controllerData() const { return ctrl_.get(); }
    // Problems met loading or binding the controller (each also logged once).
    const std::vector<DataError>& errors() const { return errors_; }

    // --- parameters (unknown names are ignored with a warning) ---
    void setTrigger(std::string_view name);
    void resetTrigger(std::string_view name);
    void setBool(std::string_view name, bool value);
    bool getBool(std::string_view name) const;
    bool isTriggerSet(std::string_view name) const;

    // --- states ---
    // Starts the state at once. Playing the current state (or the one a transition is
    // heading to) leaves it running; playing the source of a running transition cancels
    // the transition. `layer` -1 looks in every layer, first layer first. False when no
    // layer has the state.
    bool play(std::string_view state, int layer = -1);
    // The current state; during a transition this is still the source state. "" when no
    // controller is loaded.
    const std::string& currentStateName(int layer = 0) const;
    bool isInState(std::string_view state, int layer = 0) const { return currentStateName(layer) == state; }
    // Time in the current state divided by its length: 1 at the end of the clip, growing past
    // it while the state lasts (a looping clip counts its loops).
    float normalizedTime(int layer = 0) const;
    bool isInTransition(int layer = 0) const;
    // The state a running transition leads to, else "".
    const std::string& nextStateName(int layer = 0) const;
    int layerCount() const { return int(layers_.size()); }

    // Advances by `dt` seconds (the animation system calls this once per frame).
    void step(float dt);

private:
    // One playing state: elapsed time in clip seconds (unwrapped: loops keep counting).
    struct Playhead {
        int32_t state = -1;
        double time = 0;
        double prevTime = 0;
        bool fresh = true;  // entered and not yet advanced: events at its start are due
    };
    struct LayerRun {
        Playhead cur;
        Playhead next;  // valid while a transition runs
        bool transitioning = false;
        float fadeTime = 0;
        float fadeDuration = 0;
        uint32_t entries = 0;  // bumped on every state change, so events notice a play()
    };
    // A bound channel: its target and the value it has when no state animates it.
    struct Bound {
        Ref<GameObject> target;
        Vec3 restVector;
        Quat restRotation;
    };
    struct Value {
        Vec3 v;
        Quat q;
    };

    void load();
    void ensureLoaded();
    void reset();
    void bind();
    void enter(LayerRun& run, int32_t state);
    // Moves one playhead on, firing the events it passes. False when an event changed
    // things (another state played, the animator gone or switched off).
    bool advance(size_t layer, bool next, double dt);
    void evaluate(size_t layer);
    bool conditionsHold(const AnimTransition& t) const;
    bool exitReached(const AnimTransition& t, const Playhead& head, const AnimLayer& layer) const;
    void sample(const AnimState& st, const Playhead& head, std::vector<Value>& out) const;
    void applyPose();
    int32_t parameter(std::string_view name, AnimParameter::Kind kind, const char* what) const;
    void report(DataError e);
    bool stillRunning(uint64_t generation) const;
    void playOp(const std::string& state) { play(state); }
    void setTriggerOp(const std::string& name) { setTrigger(name); }
    void resetTriggerOp(const std::string& name) { resetTrigger(name); }

    std::shared_ptr<const AnimatorController> ctrl_;
    std::vector<DataError> errors_;
    std::vector<uint8_t> params_;
    std::vector<LayerRun> layers_;
    std::vector<Bound> bound_;
    std::vector<Value> pose_, poseA_, poseB_;
    uint64_t generation_ = 0;  // bumped when the controller or its run is replaced
    bool awoken_ = false;
    bool loaded_ = false;
    bool bindTried_ = false;
    bool resetOnEnable_ = false;
    mutable std::set<std::string, std::less<>> warned_;
};

// The animation stage: steps every active, enabled Animator in creation order, and keeps
// the controllers by name.
class AnimationSystem final : public WorldSystem {
public:
    explicit AnimationSystem(World& world) : WorldSystem(world) {}
    void animate(float dt, float unscaledDt) override;

    // The named controller, read from the assets folder on first use. Null, with the
    // errors, when it is missing or broken (the failure is remembered too).
    std::shared_ptr<const AnimatorController> controller(std::string_view name, std::vector<DataError>& errors);
    // Makes a controller known by name (tests, generated content); replaces one of that name.
    void addController(std::string name, std::shared_ptr<const AnimatorController> controller);
    // Checks every Animator in the tree, inactive ones too, without running anything: its
    // controller loads, every track path names an object, every event names an operation
    // of a component on the animator's object with a fitting argument.
    bool check(const GameObject& root, std::vector<DataError>& errors);

private:
    struct Entry {
        std::shared_ptr<const AnimatorController> controller;
        std::vector<DataError> errors;
    };
    std::map<std::string, Entry, std::less<>> cache_;
    std::vector<Animator*> scratch_;
};

// Checks the animator's bindings against its object (used when it starts and by check-data).
void checkAnimatorBindings(const AnimatorController& controller, const GameObject& object,
                           std::vector<DataError>& errors);

// Animator, ActiveRagdoll and Text3D.
void registerAnimationTypes(TypeRegistry& registry);

}  // namespace pb
