// Animation curves: a value over time given by keys with slopes, evaluated as cubic
// Hermite pieces between keys. Design data uses them to shape tweens ("ease by a curve")
// and anything else that needs a designer-drawn profile.
#pragma once

#include <vector>

#include "platform/fields.h"

namespace pb {

struct Keyframe {
    float time = 0.0f;
    float value = 0.0f;
    // Slopes (value per second) arriving at and leaving the key. A non-finite slope holds
    // the left key's value up to the next key (a step).
    float inTangent = 0.0f;
    float outTangent = 0.0f;

    void fields(FieldVisitor& v) {
        v.field("time", time);
        v.field("value", value);
        v.field("inTangent", inTangent);
        v.field("outTangent", outTangent);
    }
};

class AnimationCurve {
public:
    // In ascending time (equal times make a jump).
    std::vector<Keyframe> keys;

    // Value at `time`; before the first key the first value, after the last the last one;
    // 0 without keys.
    float evaluate(float time) const;
    bool empty() const { return keys.empty(); }
    // True when the keys are in ascending time; sort() puts them so (stable).
    bool isSorted() const;
    void sort();

    // A straight line from (t0, v0) to (t1, v1).
    static AnimationCurve linear(float t0, float v0, float t1, float v1);
    // Flat at both ends, S-shaped between.
    static AnimationCurve easeInOut(float t0, float v0, float t1, float v1);

    void fields(FieldVisitor& v) { v.field("keys", keys); }
};

}  // namespace pb
