// Breakable glass panes and the projectiles that break them, crates that crash audibly and
// can swap themselves for a fractured version, a ball launcher, and a mesh collider that
// takes its object's visible shape.
#pragma once

#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/collider.h"
#include "platform/component.h"
#include "platform/render.h"
#include "platform/rigidbody.h"

namespace pb {

class BreakGlass : public Component {
    PB_COMPONENT(BreakGlass, Component)
public:
    std::vector<Ref<GameObject>> BrokenGlassGO;  // shard sets; one is chosen per break
    bool BreakSound = true;
    Ref<GameObject> SoundEmitter;  // template of an object that plays the breaking sound as it wakes
    Ref<GameObject> shell;         // the frame, kept when the glass breaks
    float SoundEmitterLifetime = 2.0f;
    float ShardsLifetime = 3.0f;  // 0 or less keeps the shards
    float ShardMass = 0.5f;
    Color ShardMaterial{0.72f, 0.9f, 1.0f, 0.6f};  // see-through when its alpha is below 1
    bool BreakByVelocity = true;
    float BreakVelocity = 2.0f;
    bool BreakByImpulse = false;
    float BreakImpulse = 2.0f;
    bool BreakByClick = false;
    float SlowdownCoefficient = 0.6f;

    void fields(FieldVisitor& v) override;
    void checkData(std::vector<DataError>& errors) override;
    void update() override;
    void BreakIt();
    // The shard set of the last break.
    GameObject* brokenGlassInstance() const { return BrokenGlassInstance.get(); }
    bool isBroken() const { return broken_; }

private:
    Ref<GameObject> BrokenGlassInstance;
    bool broken_ = false;
};

// On a projectile that can break panes.
class GlassBreaker : public Component {
    PB_COMPONENT(GlassBreaker, Component)
public:
    // Breaks panes by passing through their trigger volumes instead of by contact.
    bool isTriggered = false;
    Vec3 vel{};         // the body's velocity at the last physics step
    Ref<BreakGlass> g;  // the pane last touched
    Ref<Rigidbody> rb;

    void fields(FieldVisitor& v) override;
    void fixedUpdate() override;
    void onCollisionEnter(const Collision& c) override;
    void onTriggerEnter(Collider& other) override;
};

// Throws the pieces of a fresh shard set outward and on along the pane's facing.
class ShardScatter : public Component {
    PB_COMPONENT(ShardScatter, Component)
public:
    float speed = 3.0f;

    void fields(FieldVisitor& v) override;
    void start() override;
};

class CrashCrate : public Component {
    PB_COMPONENT(CrashCrate, Component)
public:
    Ref<MeshRenderer> wholeCrate;
    Ref<BoxCollider> boxCollider;
    Ref<GameObject> fracturedCrate;  // inactive until the crash
    std::string crashAudioSFx;       // clip
    Ref<Rigidbody> rb;
    float forceToKill = 0.0f;  // contact speed that plays the crash sound
    bool isDead = false;

    void fields(FieldVisitor& v) override;
    void onCollisionEnter(const Collision& c) override;
    void ExplodeTheCrate();
    void Test();
};

class Shooter : public Component {
    PB_COMPONENT(Shooter, Component)
public:
    Ref<GameObject> ball;  // template
    Ref<GameObject> spawnPoint;
    Ref<GameObject> target;
    Ref<AudioChannel> shootAudioClip;

    void fields(FieldVisitor& v) override;
    void Shoot();
};

class ColliderUpdater : public Component {
    PB_COMPONENT(ColliderUpdater, Component)
public:
    Ref<MeshRenderer> meshFilter;
    Ref<MeshCollider> meshCollider;

    void fields(FieldVisitor& v) override;
    void start() override;
};

}  // namespace pb
