// Rigid-body physics on Bullet: one PhysicsWorld per World, stepped in the world's fixed
// steps. Each step: sync the scene into the simulation (kinematic targets, moved colliders,
// teleported bodies, sweeps of fast bodies), one simulation step of 0.02 s, bodies' poses
// back into their transforms, contact and trigger enter events to both sides, then every
// change asked for inside those callbacks (destroy, enable/disable, kinematic switch, ...).
//
// Bodies and colliders are components (rigidbody.h, collider.h); this header holds the
// events, the queries and the collision matrix.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/math.h"
#include "platform/world.h"

namespace pb {

class Camera;
class Collider;
class Rigidbody;
class TypeRegistry;
struct Ray;

// Layers are the GameObject's layer (0..31). A layer mask has bit (1 << layer) set for
// each layer it includes.
constexpr uint32_t layerBit(int layer) { return 1u << (uint32_t(layer) & 31u); }
constexpr uint32_t kAllLayers = 0xffffffffu;
// Rays skip this layer unless a mask names it.
constexpr int kIgnoreRaycastLayer = 2;
constexpr uint32_t kDefaultRaycastLayers = ~layerBit(kIgnoreRaycastLayer);

// Whether a query reports trigger colliders.
enum class QueryTriggers { Collide, Ignore };

// How a push acts on a body. Force and Acceleration last one physics step; Impulse and
// VelocityChange act at once. Acceleration and VelocityChange ignore the mass.
enum class ForceMode { Force = 0, Acceleration = 1, Impulse = 2, VelocityChange = 3 };

struct ContactPoint {
    Vec3 point;
    // Unit normal of the contact, pointing from the other collider toward this one.
    Vec3 normal;
    // Negative while the shapes overlap.
    float separation = 0;
};

// A new contact between two colliders, as seen from one side. The pointers are valid for
// the duration of the callback; keep Refs for anything used later.
struct Collision {
    static constexpr int kMaxContacts = 4;

    Collider* collider = nullptr;      // the other collider
    GameObject* gameObject = nullptr;  // the other collider's object
    Rigidbody* rigidbody = nullptr;    // the other body; null for a collider without one
    Collider* thisCollider = nullptr;  // this side's collider (a child collider of a body)
    // The other body's velocity minus this one's, taken before the collision response.
    Vec3 relativeVelocity;
    // Impulse the contact applied to this side in the step it began (N·s).
    Vec3 impulse;
    int contactCount = 0;
    ContactPoint contacts[kMaxContacts];
};

struct RaycastHit {
    Vec3 point;
    Vec3 normal;
    float distance = 0;
    Collider* collider = nullptr;
    Rigidbody* rigidbody() const;
    GameObject* gameObject() const;
};

class PhysicsWorld final : public WorldSystem {
public:
    explicit PhysicsWorld(World& world);
    ~PhysicsWorld() override;

    void fixedStep(float dt) override;

    Vec3 gravity() const;
    void setGravity(Vec3 g);

    // --- collision matrix (all layers collide with each other by default) ---
    void setLayerCollision(int layerA, int layerB, bool collide);
    bool layersCollide(int layerA, int layerB) const;
    // The layers that `layer` collides with.
    uint32_t collisionMask(int layer) const;

    // --- queries ---
    // Queries see the poses of the last step, and every body and collider enabled, disabled
    // or destroyed since. syncTransforms() brings in the transforms moved since then too
    // (kinematic bodies keep the velocity of their whole move for the next step).
    void syncTransforms();
    // Closest hit along the ray within maxDistance.
    bool raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance = INFINITY,
                 uint32_t layerMask = kDefaultRaycastLayers, QueryTriggers triggers = QueryTriggers::Collide);
    bool raycast(const Ray& ray, RaycastHit& hit, float maxDistance = INFINITY,
                 uint32_t layerMask = kDefaultRaycastLayers, QueryTriggers triggers = QueryTriggers::Collide);
    // Ray from the camera through a screen point (pixels, origin bottom-left), unlimited.
    bool raycast(const Camera& camera, Vec2 screenPoint, RaycastHit& hit, uint32_t layerMask = kDefaultRaycastLayers,
                 QueryTriggers triggers = QueryTriggers::Collide);
    // Every collider whose volume meets the sphere, each once, in a stable order.
    std::vector<Collider*> overlapSphere(Vec3 center, float radius, uint32_t layerMask = kAllLayers,
                                         QueryTriggers triggers = QueryTriggers::Collide);
    // Explosion on every dynamic body in range (see Rigidbody::addExplosionForce).
    void addExplosionForce(float force, Vec3 center, float radius, float upwardsModifier = 0.0f,
                           uint32_t layerMask = kAllLayers, ForceMode mode = ForceMode::Force);

    // --- inspection (tests, debug view) ---
    size_t bodyCount() const;
    size_t staticColliderCount() const;
    uint64_t stepCount() const;
    // Hash of every body's pose, for determinism checks.
    uint64_t stateHash() const;

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// Adds Rigidbody and the collider types to design data.
void registerPhysicsTypes(TypeRegistry& registry);

}  // namespace pb
