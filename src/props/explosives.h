// Explosive barrels and the one-shot explosion a powered stone leaves where it lands. Both
// push every body in range and kill the birds and hunters they reach.
#pragma once

#include <vector>

#include "platform/component.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/rigidbody.h"

namespace pb {

// The explosion shared by barrels and one-shot explosions: every collider that meets the
// sphere, in the layers of the mask, in the order found. Returns the colliders reached.
std::vector<Collider*> explodeAt(World& world, Vec3 center, float radius, float power, float upwardsModifier,
                                 uint32_t layerMask);

class BarrelExplosive : public Component {
    PB_COMPONENT(BarrelExplosive, Component)
public:
    Ref<GameObject> explodeFx;  // inactive until the explosion
    bool isDead = false;
    Ref<Rigidbody> rb;  // fetched at start
    float minVelocityToDie = 10.0f;
    float radius = 5.0f;
    float power = 10.0f;
    float UpwardsModifier = 100.0f;
    // Bit (1 << layer) for each layer the explosion reaches; none by default.
    int layerMask = 0;

    void fields(FieldVisitor& v) override;
    void start() override;
    void update() override;
    void onCollisionEnter(const Collision& c) override;
    void onDeath();
    void addExplosiveForce();
};

class ExplosiveBullet : public Component {
    PB_COMPONENT(ExplosiveBullet, Component)
public:
    Ref<GameObject> explodeFx;
    bool isDead = false;
    float radius = 5.0f;
    float power = 10.0f;
    float UpwardsModifier = 100.0f;
    int layerMask = 0;

    void fields(FieldVisitor& v) override;
    // Goes off the moment its object is first active.
    void start() override;
    void onDeath();
    void addExplosiveForce();
};

// What an explosion looks like when its effect object switches on: a flash that swells and
// fades, and the camera shaking. Particle bursts and the sound on the same object play by
// themselves.
class ExplosionEffect : public Component {
    PB_COMPONENT(ExplosionEffect, Component)
public:
    Ref<MeshRenderer> flash;  // swells from nothing to flashScale while it fades
    float flashScale = 4.0f;
    float flashSeconds = 0.35f;
    float shakeStrength = 0.35f;  // units the camera is thrown about
    float shakeSeconds = 0.4f;

    void fields(FieldVisitor& v) override;
    void onEnable() override;
};

}  // namespace pb
