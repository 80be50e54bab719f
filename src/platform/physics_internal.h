// Inside the physics layer: the Bullet world and the records that tie components to
// Bullet objects. Only physics.cpp, rigidbody.cpp and collider.cpp include this.
//
// Identity: every collider and body gets a fresh id each time it enters the simulation.
// Contact pairs are keyed by ids and events are delivered in id order, so runs repeat
// exactly; pointers are never keys. Bullet objects carry:
//   user index  = kind (static / kinematic / dynamic) | trigger bit
//   user index2 = id of the owning body (0 for a collider without a body)
//   user index3 = role (body, or a collider's own object)
//   user pointer= BodyRec* for a body, ColliderRec* for a collider's own object
// Every shape's user pointer is its Collider*.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "platform/collider.h"
#include "platform/physics.h"
#include "platform/rigidbody.h"

namespace pb::physics_detail {

enum Kind : int { kStatic = 0, kKinematic = 1, kDynamic = 2 };
constexpr int kKindMask = 3;
constexpr int kTriggerBit = 4;
enum Role : int { kRoleBody = 0, kRoleCollider = 1 };

// A pair that has been apart for more than this many steps enters again when it touches.
// Bullet drops and re-makes contacts of resting compound children for a step or two.
constexpr uint32_t kExitSteps = 5;
// A kinematic body moved farther than this in one step was placed, not moved: it gets no
// velocity from the jump.
constexpr float kKinematicTeleport = 2.0f;

inline btVector3 toBt(Vec3 v) { return {v.x, v.y, v.z}; }
inline Vec3 fromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion toBt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
inline Quat fromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
inline Vec3 absScale(Vec3 s) { return {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)}; }

inline float massOf(const Rigidbody& rb) {
    const float m = rb.mass();
    return (m > 0.0f && std::isfinite(m)) ? m : 1.0f;
}

// Speeds decay as e^(-drag * t); Bullet scales them by (1 - damping)^dt.
inline float dampingOf(float drag) {
    if (!(drag > 0.0f) || !std::isfinite(drag)) return 0.0f;
    return std::clamp(1.0f - std::exp(-drag), 0.0f, 1.0f);
}

// What a collider's shape needs besides the shape itself.
struct ShapeBuild {
    std::unique_ptr<btTriangleMesh> mesh;  // a concave mesh's triangles (outlive the shape)
    float ccdRadius = 0;                   // about the smallest half-size, for fast-body sweeps
};

struct BodyRec {
    Rigidbody* rb = nullptr;
    uint32_t id = 0;
    Kind kind = kDynamic;
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btCompoundShape> emptyShape;  // a body without colliders still falls
    std::vector<Collider*> solids;                // attached solid colliders
    std::vector<Collider*> triggers;              // attached triggers (own objects following the body)
    std::vector<Collider*> children;              // solids in the built shape, in compound order
    size_t index = 0;                             // in Impl::bodies
    bool inWorld = false;
    bool shapeDirty = true;
    bool kindDirty = false;
    bool fresh = true;            // not yet stepped since it was (re)built
    bool movingChildren = false;  // compound children on other objects: re-placed each step
    bool wasActive = false;
    int layer = 0;  // the body object's layer when added
    int group = 0, mask = 0;
    Vec3 writtenPos;  // local pose last written to (or read from) the transform
    Quat writtenRot;
    btVector3 preVelocity{0, 0, 0};  // velocity before this step's response
    float ccdRadius = 0;
    // The collider of a body made of exactly one (read on every contact, so kept here).
    Collider* single = nullptr;
    uint32_t singleId = 0;
};

struct ColliderRec {
    Collider* collider = nullptr;
    uint32_t id = 0;
    std::unique_ptr<btCollisionShape> shape;  // null when the data made no shape
    std::unique_ptr<btTriangleMesh> mesh;
    std::unique_ptr<btCollisionObject> object;  // own object: static collider or trigger
    BodyRec* owner = nullptr;
    size_t index = 0;      // in Impl::colliders
    bool trigger = false;  // as built
    bool rehome = false;   // owner went away or changed kind: rebuild and re-attach
    bool shapeDirty = false;
    btTransform local = btTransform::getIdentity();  // pose relative to the owner body
    Mat4 seenMatrix;                                 // world matrix when last placed (own objects)
    Vec3 scale{1, 1, 1};
    int layer = 0;
    float ccdRadius = 0;
};

// Bullet's world, exposing the contacts that continuous collision predicted.
class DynamicsWorld final : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    const btAlignedObjectArray<btPersistentManifold*>& predictiveManifolds() const { return m_predictiveManifolds; }
};

// Which object pairs the broadphase lets through: the layer test, at least one body, and
// for solid pairs at least one dynamic body; never two parts of the same body.
bool pairAllowed(const btCollisionObject* a, const btCollisionObject* b);

class PairRules final : public btOverlapFilterCallback {
public:
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
            !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
            return false;
        return pairAllowed(static_cast<const btCollisionObject*>(p0->m_clientObject),
                           static_cast<const btCollisionObject*>(p1->m_clientObject));
    }
};

// Touching pairs seen recently: key -> last step seen. Open addressing, insert only;
// entries not seen for a while are dropped when the table is rebuilt.
class PairTable {
public:
    // 16 bytes, so that the table of a big pile stays in cache.
    struct Slot {
        uint64_t key = 0;       // 0 = empty (ids start at 1)
        uint32_t lastSeen = 0;  // step number, modulo 2^32
        int32_t event = -1;     // index of this step's new event, or -1
    };
    Slot& findOrInsert(uint64_t key, bool& inserted);
    // Drops entries not seen for more than `maxAge` steps once the table fills up.
    void prune(uint32_t now, uint32_t maxAge);
    size_t size() const { return used_; }

private:
    void rebuild(size_t capacity, uint32_t now, uint32_t maxAge);
    std::vector<Slot> slots_ = std::vector<Slot>(256);
    size_t used_ = 0;
};

// A contact or trigger pair that began in this step. Side A is the collider with the
// lower id; normals point toward A and the impulse is the one on A.
struct PendingEvent {
    uint64_t key = 0;
    Collider* a = nullptr;
    Collider* b = nullptr;
    Rigidbody* bodyA = nullptr;
    Rigidbody* bodyB = nullptr;
    Vec3 velA, velB;
    Vec3 impulseOnA;
    bool trigger = false;
    int count = 0;
    ContactPoint points[Collision::kMaxContacts];
    void addPoint(Vec3 p, Vec3 normalTowardA, float separation);
};

// A push at the centre of mass. The factors of frozen axes mask every mode.
inline void push(btRigidBody& b, const btVector3& f, ForceMode mode) {
    switch (mode) {
        case ForceMode::Force: b.applyCentralForce(f); break;
        case ForceMode::Acceleration:
            if (b.getInvMass() > 0) b.applyCentralForce(f / b.getInvMass());
            break;
        case ForceMode::Impulse: b.applyCentralImpulse(f); break;
        case ForceMode::VelocityChange: b.setLinearVelocity(b.getLinearVelocity() + f * b.getLinearFactor()); break;
    }
    b.activate(true);
}

// A collider found from a Bullet object (and child index), with its current id.
struct Side {
    Collider* collider = nullptr;
    uint32_t id = 0;
};

struct SweepHit {
    const btCollisionObject* object;
    int index;
    float fraction;
    btVector3 point;
    btVector3 normal;
};

}  // namespace pb::physics_detail

namespace pb {

struct PhysicsWorld::Impl {
    using BodyRec = physics_detail::BodyRec;
    using ColliderRec = physics_detail::ColliderRec;

    explicit Impl(World& w);
    ~Impl();

    World& world;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    physics_detail::DynamicsWorld dyn{&dispatcher, &broadphase, &solver, &config};
    physics_detail::PairRules rules;
    uint32_t matrix[32];
    uint32_t nextId = 1;
    uint64_t step = 0;
    bool dispatching = false;
    bool flushing = false;
    bool matrixDirty = false;

    std::vector<BodyRec*> bodies;         // every body in the simulation
    std::vector<ColliderRec*> colliders;  // every collider in the simulation
    std::vector<Rigidbody*> dirtyBodies;
    std::vector<Collider*> dirtyColliders;
    std::vector<BodyRec*> rebuilds;          // bodies whose shape or kind changed
    std::vector<BodyRec*> sweepers;          // fast bodies swept this step
    std::vector<std::function<void()>> ops;  // pushes held back until a pending change is applied

    physics_detail::PairTable pairs;
    std::vector<physics_detail::PendingEvent> events;
    std::vector<physics_detail::SweepHit> sweepHits;
    std::vector<const void*> predictive;
    std::vector<Component*> scratch;

    // Queries reuse one sphere object that is never in the world.
    btSphereShape queryShape{1.0f};
    btCollisionObject queryObject;

    // --- changes from components ---
    void touch(Rigidbody* rb);
    void touch(Collider* c);
    // Applies queued changes now unless callbacks are being delivered.
    void flush();
    // Drops a component that is going away, whatever the state.
    void forget(Rigidbody* rb);
    void forget(Collider* c);
    // Runs fn on the body now, or after the pending change when it has one.
    template <class Fn>
    void bodyOp(Rigidbody* rb, Fn&& fn);
    bool pending(const Rigidbody* rb) const;
    bool layersCollide(int a, int b) const { return (matrix[a & 31] & layerBit(b)) != 0; }

    // --- reconciling components with Bullet ---
    void reconcileBody(Rigidbody* rb);
    void reconcileCollider(Collider* c);
    void createBody(Rigidbody* rb);
    void destroyBody(BodyRec* r);
    void markRebuild(BodyRec* r);
    void buildBody(BodyRec* r);
    void applyBodySettings(BodyRec* r);
    static void setFactors(btRigidBody& b, int constraints);
    void applyGravity(BodyRec* r);
    void applySleep(BodyRec* r);
    btVector3 inertiaOf(const BodyRec* r, float mass) const;
    void addToWorld(BodyRec* r);
    void removeFromWorld(BodyRec* r);
    void attachCollider(Collider* c, BodyRec* owner, uint32_t keepId);
    void detachCollider(ColliderRec* r);
    void addOwnObject(ColliderRec* r);
    void wakeAround(const btCollisionObject* o);
    BodyRec* findOwner(const Collider* c) const;
    btTransform colliderPose(const Collider& c) const;
    void updateGroups(BodyRec* r);
    void readdAll();

    // --- the step ---
    void fixedStep(float dt);
    void dropDead();
    void syncBodies(float dt);
    void placeBody(BodyRec* r, float dt, bool stepping);
    void placeOwnObjects();
    void sweep(BodyRec* r, float dt);
    void writeBack();
    void scanContacts();
    void record(physics_detail::Side s0, physics_detail::Side s1, const btPersistentManifold* m, bool predictive);
    void recordSweep(Collider* self, physics_detail::Side other, const physics_detail::SweepHit& h);
    physics_detail::PendingEvent* enter(physics_detail::Side s0, physics_detail::Side s1, bool& aIsS0);
    void dispatch();
    void deliver(const physics_detail::PendingEvent& e, bool sideA);
    template <class Fn>
    void callComponents(GameObject& o, Fn&& fn);

    // --- lookups ---
    physics_detail::Side resolve(const btCollisionObject* o, int childIndex, const btVector3& near) const;
    bool colliderVisible(const Collider* c, uint32_t layerMask, QueryTriggers triggers) const;
    // Whether a query may report any collider of this Bullet object (the test a hit on it
    // would face, asked of every collider it holds).
    bool mayHit(const btCollisionObject* o, uint32_t layerMask, QueryTriggers triggers) const;
    void explode(BodyRec* r, float force, Vec3 center, float radius, float upwards, ForceMode mode, float distance,
                 const btVector3& point);
    void explodeOne(BodyRec* r, float force, Vec3 center, float radius, float upwards, ForceMode mode);
};

template <class Fn>
void PhysicsWorld::Impl::bodyOp(Rigidbody* rb, Fn&& fn) {
    if (!rb->alive()) return;
    if (dispatching && pending(rb)) {
        Ref<Rigidbody> ref(rb);
        ops.push_back([ref, fn]() mutable {
            Rigidbody* r = ref.get();
            if (r && r->rec_ && r->rec_->inWorld) fn(*r, *r->rec_->body);
        });
        return;
    }
    flush();
    if (rb->rec_ && rb->rec_->inWorld) fn(*rb, *rb->rec_->body);
}

}  // namespace pb
