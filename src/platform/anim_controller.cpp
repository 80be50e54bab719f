/*
 * Turns controller JSON into an AnimatorController and samples the keyframe tracks it holds. The
 * JSON comes from text or from a file under the assets folder, and a Parser made for that one
 * document reads it. Parameters are read first, then each layer in two passes, states before
 * transitions, because transitions refer to both by index. Problems are appended to the caller's
 * error list and reading goes on, so one run can report several. A document that added even one
 * error yields null, so half-read data is not handed out.
 */
#include "platform/anim_controller.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "platform/json_data.h"

namespace pb {

using json = nlohmann::json;
namespace fs = std::filesystem;

// Value at clip time t. Times outside the keys hold the first or last value, and a track without
// keys gives a default Vec3. With keys at 0 and 2 s, t = 0.5 gives u = 0.25, a quarter of the way
// on a linear curve.
Vec3 AnimTrack::sample(float t) const {
    if (keys.empty()) return {};
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    // First key after t; keys are sorted, so the segment is [i - 1, i].
    auto it = std::upper_bound(keys.begin(), keys.end(), t, [](float v, const AnimKey& k) { return v < k.time; });
    // The two range checks above guarantee front < t < back, so the search finds neither the first
    // key nor the end, and both a and b exist. For keys at 0, 1, 1 and 2 s, t = 1 skips past both
    // middle keys, so a is the second of the pair and the value jumps there.
    const AnimKey& b = *it;
    const AnimKey& a = *(it - 1);
    float span = b.time - a.time;
    // With sorted keys a.time <= t < b.time, so the span is above 0 and u lies in [0, 1); the
    // other branch only guards the division.
    float u = span > 0 ? (t - a.time) / span : 1.0f;
    switch (curve) {
        // Holds a's value for the whole segment; b's value appears once t reaches b.time, when b
        // has become the left key.
        case AnimCurve::Step: u = 0; break;
        // Eases in and out with zero slope at both keys: u = 0.25 becomes 0.0625 * 2.5 = 0.15625,
        // while 0.5 stays 0.5.
        case AnimCurve::Smooth: u = u * u * (3 - 2 * u); break;
        case AnimCurve::Linear: break;
    }
    return lerpUnclamped(a.value, b.value, u);
}

// Linear search for the exact, case-sensitive name, giving the first match or -1. The parser
// stores this index in transitions, so the order of states must not change once they are resolved.
int32_t AnimLayer::findState(std::string_view n) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == n) return int32_t(i);
    return -1;
}

// Same contract as findState: the first exact match or -1. Conditions keep the index, so
// parameters must not be reordered after parsing.
int32_t AnimatorController::findParameter(std::string_view n) const {
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == n) return int32_t(i);
    return -1;
}

namespace {

// Reads one controller document, collecting every error with its JSON path.
class Parser {
public:
    // Keeps a reference to the caller's error list, which must outlive the parser.
    Parser(std::string file, std::vector<DataError>& errors) : file_(std::move(file)), errors_(errors) {}

    std::shared_ptr<AnimatorController> parse(const json& doc) {
        // The list may already hold errors of other documents, so success is judged by whether
        // this document added to it.
        size_t before = errors_.size();
        auto c = std::make_shared<AnimatorController>();
        c->file = file_;
        if (!doc.is_object()) {
            error("", "expected a controller object {\"states\": [...]}, found " + describeJson(doc));
            return nullptr;
        }
        onlyKeys(doc, "", "a controller", {"bools", "triggers", "defaultState", "anyState", "states", "layers"});
        // Must come before the layers: readConditions resolves parameter names while it reads each
        // transition and reports those it can't find.
        readParameters(doc, *c);
        // Layer reading reaches the controller through this pointer, for its channel table and its
        // parameters, so it has to be set before the first readLayerBody.
        controller_ = c.get();

        // The top-level states are the first layer; "layers" adds layers drawn over it.
        if (!doc.contains("states")) {
            // Reading continues without a base layer so that mistakes in "layers" are reported in
            // the same run; the error already rules the result out.
            error("/states", "expected an array of states, found none");
        } else {
            AnimLayer base;
            base.name = "Base";
            readLayerBody(doc, "", base);
            c->layers.push_back(std::move(base));
        }
        if (auto it = doc.find("layers"); it != doc.end()) {
            if (!it->is_array()) {
                error("/layers", "expected an array of layers, found " + describeJson(*it));
            } else {
                for (size_t i = 0; i < it->size(); ++i) {
                    std::string p = "/layers/" + std::to_string(i);
                    const json& lj = (*it)[i];
                    if (!lj.is_object()) {
                        error(p, "expected a layer {\"name\", \"states\"}, found " + describeJson(lj));
                        continue;
                    }
                    onlyKeys(lj, p, "a layer", {"name", "defaultState", "anyState", "states"});
                    AnimLayer layer;
                    // Default name, counted from 1 because the base layer comes first: the entry
                    // at /layers/0 is "Layer 1", which is also its index in the controller's
                    // layers when the document is valid.
                    layer.name = "Layer " + std::to_string(i + 1);
                    if (auto n = lj.find("name"); n != lj.end()) {
                        if (n->is_string())
                            layer.name = n->get<std::string>();
                        else
                            error(p + "/name", "expected a string, found " + describeJson(*n));
                    }
                    if (!lj.contains("states"))
                        error(p + "/states", "expected an array of states, found none");
                    else
                        readLayerBody(lj, p, layer);
                    c->layers.push_back(std::move(layer));
                }
            }
        }
        return errors_.size() == before ? c : nullptr;
    }

private:
    void error(const std::string& path, std::string message) { errors_.push_back({file_, path, std::move(message)}); }

    // Reports each key of obj that is not in the list, so a misspelt optional field such as
    // "lenght" is an error rather than a default silently kept. The message spells out the
    // accepted keys.
    void onlyKeys(const json& obj, const std::string& path, const char* what, std::initializer_list<const char*> keys) {
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            bool known = false;
            std::string list;
            for (const char* k : keys) {
                known = known || it.key() == k;
                list += (list.empty() ? "" : ", ") + std::string(k);
            }
            if (!known)
                error(path + "/" + jsonPointerKey(it.key()),
                      "unknown field \"" + it.key() + "\" of " + what + " (expected one of: " + list + ")");
        }
    }

    // Writes out only on success; on failure it reports the problem and leaves out as it was, so
    // callers can go on with their default.
    bool name(const json& j, const std::string& path, std::string& out) {
        if (j.is_string() && !j.get<std::string>().empty()) {
            out = j.get<std::string>();
            return true;
        }
        error(path, "expected a non-empty name, found " + describeJson(j));
        return false;
    }

    // A finite number >= 0.
    bool time(const json& j, const std::string& path, float& out, const char* what = "a time in seconds >= 0") {
        // The type test comes first because get throws on a non-number. Finiteness is tested as
        // float, the stored type, and the sign as double, so a negative too small for a float is
        // still refused instead of rounding to zero.
        if (j.is_number() && std::isfinite(j.get<float>()) && j.get<double>() >= 0) {
            out = j.get<float>();
            return true;
        }
        error(path, std::string("expected ") + what + ", found " + describeJson(j));
        return false;
    }

    void readParameters(const json& doc, AnimatorController& c) {
        // One set covers bools and triggers, since conditions name a parameter without its kind: a
        // trigger that repeats a bool's name is an error.
        std::set<std::string> seen;
        auto add = [&](AnimParameter p, const std::string& path) {
            if (!seen.insert(p.name).second) {
                error(path, "expected a parameter name used once, found \"" + p.name + "\" again");
                return;
            }
            c.parameters.push_back(std::move(p));
        };
        if (auto it = doc.find("bools"); it != doc.end()) {
            if (!it->is_object()) {
                error("/bools",
                      "expected an object of bool parameters {\"name\": default}, found " + describeJson(*it));
            } else {
                // The library iterates object keys in sorted order, not document order. Bools
                // "walk" and "bark" with the trigger "Shoot" therefore get the indices bark 0,
                // walk 1, Shoot 2.
                for (auto b = it->begin(); b != it->end(); ++b) {
                    std::string p = "/bools/" + jsonPointerKey(b.key());
                    if (!b->is_boolean()) {
                        error(p, "expected the parameter's default, true or false, found " + describeJson(*b));
                        continue;
                    }
                    add({b.key(), AnimParameter::Kind::Bool, b->get<bool>()}, p);
                }
            }
        }
        if (auto it = doc.find("triggers"); it != doc.end()) {
            if (!it->is_array()) {
                error("/triggers", "expected an array of trigger names, found " + describeJson(*it));
            } else {
                for (size_t i = 0; i < it->size(); ++i) {
                    std::string p = "/triggers/" + std::to_string(i), n;
                    if (name((*it)[i], p, n)) add({n, AnimParameter::Kind::Trigger, false}, p);
                }
            }
        }
    }

    void readLayerBody(const json& lj, const std::string& path, AnimLayer& layer) {
        // The caller must have checked that "states" is present: operator[] on a const JSON object
        // has no defined result for a missing key.
        const json& states = lj["states"];
        std::string sp = path + "/states";
        if (!states.is_array() || states.empty()) {
            error(sp, "expected an array of at least one state, found " + describeJson(states));
            return;
        }
        // Names first, so transitions can point forward.
        std::vector<const json*> transitionLists;
        for (size_t i = 0; i < states.size(); ++i) {
            std::string p = sp + "/" + std::to_string(i);
            AnimState st;
            const json& sj = states[i];
            if (!sj.is_object()) {
                error(p, "expected a state {\"name\", ...}, found " + describeJson(sj));
                // An empty placeholder keeps layer.states[i] lined up with states[i] in the
                // document; the transition pass below uses one index for both.
                layer.states.push_back(std::move(st));
                continue;
            }
            onlyKeys(sj, p, "a state", {"name", "length", "loop", "speed", "tracks", "events", "transitions"});
            // The duplicate search runs before this state is added to the layer, so it can't match
            // itself. The second of two equal names gets the error.
            if (auto n = sj.find("name"); n == sj.end())
                error(p + "/name", "expected the state's name, found none");
            else if (name(*n, p + "/name", st.name) && layer.findState(st.name) >= 0)
                error(p + "/name", "expected a state name used once in the layer, found \"" + st.name + "\" again");
            readClip(sj, p, st);
            layer.states.push_back(std::move(st));
        }
        // Resolved after the state loop, so it may name any state of the layer. A failed lookup is
        // reported and the index goes back to 0 instead of staying at -1.
        if (auto d = lj.find("defaultState"); d != lj.end()) {
            std::string n;
            if (name(*d, path + "/defaultState", n)) {
                layer.defaultState = layer.findState(n);
                if (layer.defaultState < 0) {
                    error(path + "/defaultState", "expected the name of a state of this layer, found \"" + n + "\"");
                    layer.defaultState = 0;
                }
            }
        }
        // Second pass: the names are complete now, so state 0 may lead to state 5 as well as the
        // other way round. Entries that are not objects were reported in the first pass.
        for (size_t i = 0; i < states.size(); ++i) {
            if (!states[i].is_object()) continue;
            auto t = states[i].find("transitions");
            if (t != states[i].end())
                readTransitions(*t, sp + "/" + std::to_string(i) + "/transitions", layer, layer.states[i].transitions);
        }
        if (auto a = lj.find("anyState"); a != lj.end()) readTransitions(*a, path + "/anyState", layer, layer.anyState);
    }

    // Fills the playback data of one state. Tracks and events are read before the length, because
    // both raise latest, the time of the last key or event, which sets the shortest length
    // allowed.
    void readClip(const json& sj, const std::string& p, AnimState& st) {
        if (auto l = sj.find("loop"); l != sj.end()) {
            if (l->is_boolean())
                st.loop = l->get<bool>();
            else
                error(p + "/loop", "expected a bool, found " + describeJson(*l));
        }
        // A rejected speed is reported and st.speed keeps its default. Zero is accepted.
        if (auto s = sj.find("speed"); s != sj.end()) time(*s, p + "/speed", st.speed, "a speed >= 0");
        float latest = 0;
        if (auto tr = sj.find("tracks"); tr != sj.end()) {
            if (!tr->is_array())
                error(p + "/tracks", "expected an array of tracks, found " + describeJson(*tr));
            else
                for (size_t i = 0; i < tr->size(); ++i)
                    readTrack((*tr)[i], p + "/tracks/" + std::to_string(i), st, latest);
        }
        if (auto ev = sj.find("events"); ev != sj.end()) {
            if (!ev->is_array())
                error(p + "/events", "expected an array of events, found " + describeJson(*ev));
            else
                for (size_t i = 0; i < ev->size(); ++i)
                    readEvent((*ev)[i], p + "/events/" + std::to_string(i), st, latest);
            // Sorts events into playing order. The sort is stable, so events with equal times stay
            // in document order: "b" at 0.5, "a" at 0.2, "c" at 0.5 become a, b, c.
            std::stable_sort(st.events.begin(), st.events.end(),
                             [](const AnimEvent& a, const AnimEvent& b) { return a.time < b.time; });
        }
        // Without a "length" the clip ends at its last key or event: keys up to 0.8 s and an event
        // at 1.2 s give 1.2.
        st.length = latest;
        if (auto l = sj.find("length"); l != sj.end()) {
            float len = 0;
            if (time(*l, p + "/length", len, "a length in seconds >= 0")) {
                // The small margin forgives rounding in hand-written numbers. A length of 0.5 with
                // an event at 0.75 is an error, since that event would lie past the end.
                if (len + 1e-6f < latest)
                    error(p + "/length", "expected a length that holds every key and event (at least " +
                                             std::to_string(latest) + " s), found " + describeJson(*l));
                // Lifts a length that passed only by the margin up to the last key or event, so
                // none lies beyond the end.
                st.length = std::max(len, latest);
            }
        }
        // A loop needs a period above zero to repeat by. This catches an explicit 0 as well as a
        // looping state with no length, keys or events to give it one.
        if (st.loop && st.length <= 0) error(p + "/loop", "expected a looping state to have a length above 0, found 0");
    }

    // Reads one track and appends it to st when at least one key is usable. Accepted keys raise
    // latest; a track given up early adds no channel.
    void readTrack(const json& tj, const std::string& p, AnimState& st, float& latest) {
        if (!tj.is_object()) {
            error(p, "expected a track {\"path\", \"property\", \"keys\"}, found " + describeJson(tj));
            return;
        }
        onlyKeys(tj, p, "a track", {"path", "property", "curve", "keys"});
        AnimTrack track;
        std::string objPath;
        if (auto it = tj.find("path"); it != tj.end()) {
            if (it->is_string())
                objPath = it->get<std::string>();
            else
                error(p + "/path",
                      "expected a path of child names such as \"Wing/Tip\" (\"\" for the object itself), found " +
                          describeJson(*it));
        }
        // "." and "" both mean the animated object itself; using one spelling makes them share a
        // channel and lets the duplicate check below see them as equal.
        if (objPath == ".") objPath.clear();
        AnimProperty prop = AnimProperty::Position;
        if (auto it = tj.find("property"); it == tj.end()) {
            error(p + "/property", "expected \"position\", \"rotation\" or \"scale\", found none");
        } else if (it->is_string() && *it == "position") {
            prop = AnimProperty::Position;
        } else if (it->is_string() && *it == "rotation") {
            prop = AnimProperty::Rotation;
        } else if (it->is_string() && *it == "scale") {
            prop = AnimProperty::Scale;
        } else {
            // prop stays at Position after this error, so the keys are still checked, against the
            // [x, y, z] form.
            error(p + "/property", "expected \"position\", \"rotation\" or \"scale\", found " + describeJson(*it));
        }
        if (auto it = tj.find("curve"); it != tj.end()) {
            if (it->is_string() && *it == "linear")
                track.curve = AnimCurve::Linear;
            else if (it->is_string() && *it == "smooth")
                track.curve = AnimCurve::Smooth;
            else if (it->is_string() && *it == "step")
                track.curve = AnimCurve::Step;
            else
                error(p + "/curve", "expected \"linear\", \"smooth\" or \"step\", found " + describeJson(*it));
        }
        auto keys = tj.find("keys");
        if (keys == tj.end() || !keys->is_array() || keys->empty()) {
            error(p + "/keys", "expected an array of at least one key {\"time\", \"value\"}, found " +
                                   (keys == tj.end() ? std::string("none") : describeJson(*keys)));
            return;
        }
        for (size_t i = 0; i < keys->size(); ++i) {
            std::string kp = p + "/keys/" + std::to_string(i);
            const json& kj = (*keys)[i];
            if (!kj.is_object()) {
                error(kp, "expected a key {\"time\", \"value\"}, found " + describeJson(kj));
                continue;
            }
            onlyKeys(kj, kp, "a key", {"time", "value"});
            AnimKey key;
            auto t = kj.find("time");
            if (t == kj.end())
                error(kp + "/time", "expected a time in seconds >= 0, found none");
            else if (!time(*t, kp + "/time", key.time))
                continue;
            if (!track.keys.empty() && key.time < track.keys.back().time)
                error(kp + "/time", "expected key times in increasing order (at least " +
                                        std::to_string(track.keys.back().time) + "), found " + describeJson(*t));
            auto v = kj.find("value");
            const char* expected = prop == AnimProperty::Rotation ? "Euler angles [x, y, z] in degrees"
                                   : prop == AnimProperty::Scale  ? "[x, y, z] or a number"
                                                                  : "[x, y, z]";
            if (v == kj.end()) {
                error(kp + "/value", std::string("expected ") + expected + ", found none");
                continue;
            }
            // A single number is a uniform scale: 2 becomes {2, 2, 2}. Other properties need three
            // components.
            if (prop == AnimProperty::Scale && v->is_number() && std::isfinite(v->get<float>())) {
                float s = v->get<float>();
                key.value = {s, s, s};
            } else {
                bool ok = v->is_array() && v->size() == 3;
                // ok also guards the indexing: the elements are read only when the value is an
                // array of three, and the loop stops at the first unusable one.
                for (size_t k = 0; ok && k < 3; ++k) ok = (*v)[k].is_number() && std::isfinite((*v)[k].get<float>());
                if (!ok) {
                    error(kp + "/value", std::string("expected ") + expected + ", found " + describeJson(*v));
                    continue;
                }
                key.value = {(*v)[0].get<float>(), (*v)[1].get<float>(), (*v)[2].get<float>()};
            }
            // Reached only by keys with a usable value, so a rejected key does not lengthen the
            // clip.
            latest = std::max(latest, key.time);
            track.keys.push_back(key);
        }
        if (track.keys.empty()) return;
        // Registered only once the track has keys, so a track without any leaves no entry in the
        // channel table.
        track.channel = channel(objPath, prop, p);
        // A path and property pair has exactly one channel index, so comparing indices is enough
        // to find a repeat. The track is appended afterwards and can't match itself.
        for (const AnimTrack& other : st.tracks)
            if (other.channel == track.channel)
                error(p, "expected one track per object and property in a state, found a second " +
                             std::string(prop == AnimProperty::Position   ? "position"
                                         : prop == AnimProperty::Rotation ? "rotation"
                                                                          : "scale") +
                             " track for \"" + objPath + "\"");
        st.tracks.push_back(std::move(track));
    }

    // Index of the channel for this path and property, added on first use. The table belongs to
    // the whole controller, so "Wing" rotation in two states, even in different layers, shares one
    // index. Entries are only appended, which keeps earlier indices valid. The stored JSON path is
    // that of the first track to use the channel.
    uint32_t channel(const std::string& path, AnimProperty prop, const std::string& jsonPath) {
        auto& chans = controller_->channels;
        for (size_t i = 0; i < chans.size(); ++i)
            if (chans[i].path == path && chans[i].property == prop) return uint32_t(i);
        chans.push_back({path, prop, jsonPath + "/path"});
        return uint32_t(chans.size() - 1);
    }

    void readEvent(const json& ej, const std::string& p, AnimState& st, float& latest) {
        if (!ej.is_object()) {
            error(p, "expected an event {\"time\", \"op\"}, found " + describeJson(ej));
            return;
        }
        onlyKeys(ej, p, "an event", {"time", "op", "arg"});
        AnimEvent ev;
        // Recorded here because sorting moves events away from their document index; later
        // messages can still point at the right entry.
        ev.jsonPath = p;
        auto t = ej.find("time");
        if (t == ej.end())
            error(p + "/time", "expected a time in seconds >= 0, found none");
        else
            time(*t, p + "/time", ev.time);
        auto op = ej.find("op");
        if (op == ej.end())
            error(p + "/op", "expected an operation name, found none");
        else
            name(*op, p + "/op", ev.operation);
        if (auto a = ej.find("arg"); a != ej.end()) {
            // The JSON type picks the argument type, tested from narrow to wide: 5 becomes an int,
            // 5.0 a float, and 3000000000, outside the 32-bit range, a float as well. Without
            // "arg" the event keeps its default argument.
            if (a->is_boolean())
                ev.arg = Arg(a->get<bool>());
            else if ((a->is_number_integer() || a->is_number_unsigned()) && a->get<double>() >= -2147483648.0 &&
                     a->get<double>() <= 2147483647.0)
                ev.arg = Arg(a->get<int>());
            else if (a->is_number() && std::isfinite(a->get<float>()))
                ev.arg = Arg(a->get<float>());
            else if (a->is_string())
                ev.arg = Arg(a->get<std::string>());
            else
                error(p + "/arg", "expected a bool, number or string argument, found " + describeJson(*a));
        }
        // Events count towards the clip length too, even in a state without tracks.
        latest = std::max(latest, ev.time);
        st.events.push_back(std::move(ev));
    }

    // Appends the transitions of one list to out, in document order. The layer's states must be
    // complete, because targets are looked up here, and only within this layer. out may be a
    // member of one of those states: appending to it does not move the states themselves.
    void readTransitions(const json& list, const std::string& path, const AnimLayer& layer,
                         std::vector<AnimTransition>& out) {
        if (!list.is_array()) {
            error(path, "expected an array of transitions, found " + describeJson(list));
            return;
        }
        for (size_t i = 0; i < list.size(); ++i) {
            std::string p = path + "/" + std::to_string(i);
            const json& tj = list[i];
            if (!tj.is_object()) {
                error(p, "expected a transition {\"to\", \"when\" or \"exitTime\"}, found " + describeJson(tj));
                continue;
            }
            onlyKeys(tj, p, "a transition", {"to", "when", "exitTime", "duration"});
            AnimTransition tr;
            std::string to;
            if (auto t = tj.find("to"); t == tj.end()) {
                error(p + "/to", "expected the name of a state of this layer, found none");
            } else if (name(*t, p + "/to", to)) {
                tr.to = layer.findState(to);
                if (tr.to < 0) error(p + "/to", "expected the name of a state of this layer, found \"" + to + "\"");
            }
            if (auto w = tj.find("when"); w != tj.end()) readConditions(*w, p + "/when", tr);
            if (auto e = tj.find("exitTime"); e != tj.end()) {
                tr.hasExitTime =
                    time(*e, p + "/exitTime", tr.exitTime, "a normalized time >= 0 (1 is the end of the clip)");
            }
            if (auto d = tj.find("duration"); d != tj.end())
                time(*d, p + "/duration", tr.duration, "a duration in seconds >= 0");
            // A transition needs something to start it, and an empty "when" list does not count.
            // The contains test avoids a second message when "exitTime" was given but has already
            // been rejected.
            if (tr.conditions.empty() && !tr.hasExitTime && !tj.contains("exitTime"))
                error(p, "expected a transition with \"when\" conditions or an \"exitTime\", found neither");
            out.push_back(std::move(tr));
        }
    }

    // "when": ["Shoot", "isWalking", "!isBarking"]: a trigger set, a bool true, a bool false.
    void readConditions(const json& w, const std::string& p, AnimTransition& tr) {
        if (!w.is_array()) {
            error(p, "expected an array of parameter names (\"!name\" for a false bool), found " + describeJson(w));
            return;
        }
        for (size_t i = 0; i < w.size(); ++i) {
            std::string cp = p + "/" + std::to_string(i), n;
            if (!name(w[i], cp, n)) continue;
            // name() refuses empty strings, so n[0] exists. "!isBarking" gives negate = true and
            // the parameter isBarking.
            bool negate = n[0] == '!';
            std::string param = negate ? n.substr(1) : n;
            int32_t idx = controller_->findParameter(param);
            if (idx < 0) {
                error(cp, "expected the name of a declared bool or trigger, found \"" + param + "\"");
                continue;
            }
            // The "!" form tests for a false bool; a trigger has no such form here.
            if (negate && controller_->parameters[size_t(idx)].kind == AnimParameter::Kind::Trigger) {
                error(cp, "expected a bool after \"!\", found the trigger \"" + param + "\"");
                continue;
            }
            // Stores the parameter's index and the value it must have: "isWalking" expects true,
            // "!isWalking" expects false.
            tr.conditions.push_back({uint32_t(idx), !negate});
        }
    }

    std::string file_;
    std::vector<DataError>& errors_;
    // Borrowed from the shared pointer inside parse and set once the parameters are read; channel
    // and readConditions rely on it.
    AnimatorController* controller_ = nullptr;
};

// Controller names come from design data and become file paths: keep them inside
// assets/animations.
bool validControllerName(std::string_view n) {
    // Accepts names like "enemies/boss 2". A dot is not among the allowed characters, so "../boss"
    // and "boss.json" both fail.
    if (n.empty() || n.size() > 128) return false;
    bool segmentStart = true;
    for (char c : n) {
        if (c == '/') {
            if (segmentStart) return false;  // leading or doubled slash
            segmentStart = true;
            continue;
        }
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // can hold for non-ASCII bytes.
        bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == ' ';
        if (!ok) return false;
        segmentStart = false;
    }
    // Still at a segment start means the name ended in a slash, as in "enemies/".
    return !segmentStart;
}

}  // namespace

namespace {
// Null when the text does not parse as JSON or the document has errors. The controller's name is
// left for the caller to set.
std::shared_ptr<AnimatorController> parseText(std::string_view text, const std::string& file,
                                              std::vector<DataError>& errors) {
    auto doc = parseJsonText(text, file, errors);
    if (!doc) return nullptr;
    Parser parser(file, errors);
    return parser.parse(*doc);
}
}  // namespace

// The file argument serves twice, as the label in error messages and as the controller's name,
// since text in memory has no other name.
std::shared_ptr<const AnimatorController> parseAnimatorController(std::string_view text, std::string_view file,
                                                                  std::vector<DataError>& errors) {
    auto c = parseText(text, std::string(file), errors);
    if (c) c->name = std::string(file);
    return c;
}

std::shared_ptr<const AnimatorController> loadAnimatorController(const std::string& assetsDir, std::string_view name,
                                                                 std::vector<DataError>& errors) {
    // Comes before the name is joined to a path, so a refused name does not reach the file system.
    if (!validControllerName(name)) {
        errors.push_back(
            {std::string(name), "",
             "expected a controller name of letters, digits, _ - and spaces (with / between folders), found \"" +
                 std::string(name) + "\""});
        return nullptr;
    }
    if (assetsDir.empty()) {
        errors.push_back(
            {"animations/" + std::string(name) + ".json", "", "cannot read the controller: no assets folder is set"});
        return nullptr;
    }
    std::string file = (fs::path(assetsDir) / "animations" / (std::string(name) + ".json")).string();
    auto doc = parseJsonFile(file, errors, assetsDir);
    if (!doc) return nullptr;
    Parser parser(file, errors);
    auto c = parser.parse(*doc);
    // The name keeps its folder part and drops the extension: "enemies/boss", the same form the
    // caller passed in.
    if (c) c->name = std::string(name);
    return c;
}

// Loads each controller file under assets/animations only for its errors; the parsed controllers
// are dropped. True when this call added no errors, whatever the list held before.
bool checkAnimatorControllers(const std::string& assetsDir, std::vector<DataError>& errors) {
    fs::path dir = fs::path(assetsDir) / "animations";
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return true;  // a game without animations
    size_t before = errors.size();
    std::vector<std::string> names;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file() || it->path().extension() != ".json") continue;
        fs::path rel = fs::relative(it->path(), dir, ec);
        // Turns a file back into a controller name: enemies/boss.json gives "enemies/boss".
        // generic_string writes forward slashes on every platform, as validControllerName
        // requires. A file such as boss.v2.json gives "boss.v2", which that check reports.
        names.push_back((rel.parent_path() / rel.stem()).generic_string());
    }
    // Directory order is unspecified, so sorting keeps the errors in the same order from run to
    // run and between machines.
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) loadAnimatorController(assetsDir, n, errors);
    return errors.size() == before;
}

}  // namespace pb
