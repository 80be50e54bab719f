// Markers that level designers put on scene objects: a stop marker halts the walking
// character close in front of it, a target marker names something the sling and camera
// may turn to and that counts as a target left.
#pragma once

#include "platform/component.h"
#include "platform/registry.h"
#include "platform/world.h"

namespace pb {

// Its presence on an active object makes that object a stop. It goes with its zone.
class AimableObject : public Component {
    PB_COMPONENT(AimableObject, Component)
public:
    void fields(FieldVisitor&) override {}
};

// On an object of a bird or hunter. The target writes the alive flag; once it reads dead
// the marker removes itself, so searches stop finding it.
class EnemyToLookAt : public Component {
    PB_COMPONENT(EnemyToLookAt, Component)
public:
    bool isAlive = true;

    void fields(FieldVisitor& v) override {
        v.field("isAlive", isAlive);
        v.op("setIFAliveOrDead", &EnemyToLookAt::setIFAliveOrDead);
    }
    void fixedUpdate() override {
        // Only the marker goes; the dead target's object plays out its own death.
        if (!isAlive) world().destroy(this);
    }

    bool checkIFIsAlive() const { return isAlive; }
    void setIFAliveOrDead(bool _value) { isAlive = _value; }
};

}  // namespace pb
