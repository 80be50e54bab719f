// Animation controllers: the state machines that Animators run, as designers write them.
//
// A controller is a JSON file under assets/animations/ named by the Animator's "controller"
// field. It declares bool and trigger parameters, and layers of states; each state carries
// its clip (keyframe tracks on the animator's object and its children, events that call
// operations by name) and its outgoing transitions. The format is described for designers
// in docs/data-format.md. A controller is read once and shared by every Animator using it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data.h"
#include "platform/fields.h"
#include "platform/math.h"

namespace pb {

enum class AnimProperty : uint8_t { Position, Rotation, Scale };
// How a track moves between two keys.
enum class AnimCurve : uint8_t { Linear, Smooth, Step };

struct AnimKey {
    float time = 0;
    Vec3 value;  // rotation keys hold Euler degrees, so a key can spin past 180
};

struct AnimTrack {
    uint32_t channel = 0;  // index into AnimatorController::channels
    AnimCurve curve = AnimCurve::Linear;
    std::vector<AnimKey> keys;  // sorted by time, at least one
    // The value at clip time `t` (clamped to the first and last key).
    Vec3 sample(float t) const;
};

struct AnimEvent {
    float time = 0;
    std::string operation;
    Arg arg;
    std::string jsonPath;  // where it was written, for errors found when binding
};

struct AnimTransition {
    struct Condition {
        uint32_t parameter = 0;
        bool value = true;  // for bools: the value it must have; triggers must be set
    };
    int32_t to = -1;  // state index in the same layer
    std::vector<Condition> conditions;
    bool hasExitTime = false;
    float exitTime = 1.0f;  // normalized time of the source state
    float duration = 0.0f;  // seconds of cross-fade
};

struct AnimState {
    std::string name;
    float length = 0;  // seconds; 0 for a state without motion
    bool loop = false;
    float speed = 1.0f;
    std::vector<AnimTrack> tracks;
    std::vector<AnimEvent> events;  // sorted by time
    std::vector<AnimTransition> transitions;
};

struct AnimLayer {
    std::string name;
    int32_t defaultState = 0;
    std::vector<AnimState> states;
    // Checked before the current state's own transitions; never lead to the current state.
    std::vector<AnimTransition> anyState;
    int32_t findState(std::string_view name) const;
};

struct AnimParameter {
    enum class Kind : uint8_t { Bool, Trigger };
    std::string name;
    Kind kind = Kind::Bool;
    bool defaultValue = false;
};

// One animated property of one object, shared by every track that writes it.
struct AnimChannel {
    std::string path;  // relative to the animator's object ("" is the object itself)
    AnimProperty property = AnimProperty::Position;
    std::string jsonPath;  // first track that uses it, for errors found when binding
};

struct AnimatorController {
    std::string name;
    std::string file;
    std::vector<AnimParameter> parameters;
    std::vector<AnimLayer> layers;  // at least one
    std::vector<AnimChannel> channels;
    int32_t findParameter(std::string_view name) const;
};

// Reads a controller from JSON text; `file` names it in errors. Null (with every error
// found) when the text is broken.
std::shared_ptr<const AnimatorController> parseAnimatorController(std::string_view text, std::string_view file,
                                                                  std::vector<DataError>& errors);
// Reads <assetsDir>/animations/<name>.json. Names are letters, digits, '_', '-' and spaces,
// with '/' between sub-folders.
std::shared_ptr<const AnimatorController> loadAnimatorController(const std::string& assetsDir, std::string_view name,
                                                                 std::vector<DataError>& errors);
// Checks every controller file under <assetsDir>/animations (for check-data).
bool checkAnimatorControllers(const std::string& assetsDir, std::vector<DataError>& errors);

}  // namespace pb
