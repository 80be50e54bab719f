// The stone of every shot: thrown once by the sling, it flies straight (no gravity) until
// its first contact, then falls. On that contact it pulses the heavy haptic, drops a hit
// effect (the explosive one while the fever runs) and counts the hit; what the hit does to
// a target is the target's business. Every stone is gone 2 s of game time after its spawn.
#pragma once

#include "platform/component.h"
#include "platform/rigidbody.h"

namespace pb {

// The physics layer every stone flies on: the stone prefabs (stone, stone_power, big_ball)
// are on it, and the targets and props that a stone breaks tell it from anything else
// thrown at them by this layer when it carries no TheStone.
inline constexpr int kStoneLayer = 10;

class SlingController;

class TheStone : public Component {
    PB_COMPONENT(TheStone, Component)
public:
    Ref<Rigidbody> rb;
    Ref<GameObject> trailObject;
    Ref<GameObject> tweenObject;
    Ref<GameObject> electricTrail;
    Ref<GameObject> electricEffect;
    Ref<GameObject> explosiveRange;
    Ref<GameObject> hitFx;
    bool hasCollided = false;
    int collisonX = 0;

    void fields(FieldVisitor& v) override;
    void start() override;
    void onCollisionEnter(const Collision& c) override;

    // The ordinary or the fever look, chosen once right after the spawn.
    void setTheTypeOfTheStone();
    void justCollided();
    void FadeTheStone();
    bool checkIfHasCollided() const { return hasCollided; }
    int returnTheHitX() const { return collisonX; }

    // The stone a contact came from: its component on the other body's object, an
    // ancestor or the root; null for anything else.
    static TheStone* of(const GameObject* other);
    // The layer every stone is on.
    static constexpr int kLayer = kStoneLayer;

private:
    Routine sequencedFadeAndKill();
    Ref<SlingController> sling_;
};

}  // namespace pb
