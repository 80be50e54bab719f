/*
 * Keeps a Bullet world in step with the game's Rigidbody and Collider components. Changed
 * components are queued by touch(), and flush() turns the queues into Bullet bodies and objects,
 * each tracked by a record that the component points to. fixedStep() flushes, copies game poses
 * in, sweeps fast bodies, steps Bullet, copies poses out, gathers new contacts as events and
 * delivers them. flush() does nothing while callbacks run, so what they change is applied once all
 * of them have returned. Queries flush first and then ask Bullet directly.
 */
#include "platform/physics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/camera.h"
#include "platform/collider.h"
#include "platform/log.h"
#include "platform/physics_internal.h"
#include "platform/registry.h"
#include "platform/rigidbody.h"

namespace pb {

using namespace physics_detail;

// ---------------------------------------------------------------------------------------
// Pair rules and the pair table

namespace physics_detail {

bool pairAllowed(const btCollisionObject* a, const btCollisionObject* b) {
    // Every Bullet object carries its kind and trigger bit in the user index and the id of its
    // body, or 0, in the second one. buildBody and addOwnObject write these tags, and this
    // function needs nothing else.
    const int fa = a->getUserIndex(), fb = b->getUserIndex();
    const int ka = fa & kKindMask, kb = fb & kKindMask;
    // Nothing happens between colliders that have no body.
    if (ka == kStatic && kb == kStatic) return false;
    // A body's own colliders and triggers never meet each other.
    const int oa = a->getUserIndex2();
    if (oa != 0 && oa == b->getUserIndex2()) return false;
    // Solid contacts need something that moves under physics.
    if (!((fa | fb) & kTriggerBit) && ka != kDynamic && kb != kDynamic) return false;
    // What is left either involves a trigger or has a dynamic side. A kinematic solid against a
    // static one was refused above; a kinematic trigger against the same static one gets here.
    return true;
}

static inline size_t hashKey(uint64_t k) {
    // Only the low bits pick a slot, and in a pair key they hold the larger id alone. Mixing
    // brings the other id in, so the many pairs of one collider spread over the table.
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    return size_t(k);
}

PairTable::Slot& PairTable::findOrInsert(uint64_t key, bool& inserted) {
    // Growing before the search keeps at least half of the slots empty, so the probe below ends.
    // An age limit of UINT32_MAX drops nothing. Any earlier Slot reference is dead after this.
    if ((used_ + 1) * 2 > slots_.size()) rebuild(slots_.size() * 2, 0, UINT32_MAX);
    // The mask stands in for a remainder, which works only while the capacity is a power of two.
    const size_t mask = slots_.size() - 1;
    size_t i = hashKey(key) & mask;
    for (;;) {
        Slot& s = slots_[i];
        if (s.key == key) {
            inserted = false;
            return s;
        }
        // Key 0 marks an empty slot, so it can never be stored as a pair. The two ids of a pair
        // differ, so at least one half of a real key is not zero.
        if (s.key == 0) {
            s.key = key;
            s.lastSeen = 0;
            s.event = -1;
            ++used_;
            inserted = true;
            return s;
        }
        i = (i + 1) & mask;
    }
}

void PairTable::prune(uint32_t now, uint32_t maxAge) {
    // findOrInsert keeps the load under a half; past three eighths, pairs gone for good
    // are dropped (and the table shrinks back if it grew for a crowd that has gone).
    if (used_ * 8 < slots_.size() * 3) return;
    // Ages are unsigned differences, so they stay right when the 32-bit step number wraps round.
    size_t live = 0;
    for (const Slot& s : slots_)
        if (s.key && now - s.lastSeen <= maxAge) ++live;
    // The new size leaves the table at most a quarter full: 100 live pairs need 400 slots, so 256
    // is doubled to 512. It never falls below 256.
    size_t cap = 256;
    while (cap < live * 4) cap *= 2;
    rebuild(cap, now, maxAge);
}

void PairTable::rebuild(size_t capacity, uint32_t now, uint32_t maxAge) {
    // The old slots are moved out first because findOrInsert works on slots_. Both callers pass a
    // capacity that holds the survivors under half load, so these inserts do not start another
    // rebuild.
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(capacity, Slot{});
    used_ = 0;
    for (const Slot& s : old) {
        if (!s.key || now - s.lastSeen > maxAge) continue;
        bool inserted;
        Slot& n = findOrInsert(s.key, inserted);
        n.lastSeen = s.lastSeen;
    }
}

void PendingEvent::addPoint(Vec3 p, Vec3 normalTowardA, float separation) {
    if (count < Collision::kMaxContacts) {
        points[count++] = {p, normalTowardA, separation};
        return;
    }
    // Full: keep the deepest points.
    int shallowest = 0;
    for (int i = 1; i < count; ++i)
        if (points[i].separation > points[shallowest].separation) shallowest = i;
    // Separation is negative where shapes overlap, so the largest value is the shallowest point. A
    // new point at -0.03 replaces one at 0.01, while one at 0.02 is dropped.
    if (separation < points[shallowest].separation) points[shallowest] = {p, normalTowardA, separation};
}

}  // namespace physics_detail

// ---------------------------------------------------------------------------------------
// Construction

PhysicsWorld::Impl::Impl(World& w) : world(w) {
    // At first every layer collides with every layer.
    for (uint32_t& row : matrix) row = kAllLayers;
    dyn.setGravity(btVector3(0, -9.81f, 0));
    dyn.getPairCache()->setOverlapFilterCallback(&rules);
    dyn.setLatencyMotionStateInterpolation(false);
    queryObject.setCollisionShape(&queryShape);
    // Marks the shared query sphere as neither a body nor a collider: with a role of -1, resolve()
    // gives no collider for it and mayHit() refuses it.
    queryObject.setUserIndex(kStatic);
    queryObject.setUserIndex2(0);
    queryObject.setUserIndex3(-1);
}

PhysicsWorld::Impl::~Impl() {
    dispatching = false;
    flushing = true;  // nothing below may rebuild
    // Each detach removes the last record, so the loop ends. Colliders go before bodies; a solid
    // one first takes its body out of the world, because the body's shape refers to the one being
    // freed.
    while (!colliders.empty()) {
        Collider* c = colliders.back()->collider;
        detachCollider(colliders.back());
        c->physics_ = nullptr;
    }
    while (!bodies.empty()) {
        // The component is remembered here because destroyBody frees the record. Clearing physics_
        // tells a component that outlives the world that there is none any more.
        Rigidbody* rb = bodies.back()->rb;
        destroyBody(bodies.back());
        rb->physics_ = nullptr;
    }
    // The queues vanish with this object, so no component may go on believing it is queued.
    for (Collider* c : dirtyColliders) c->queued_ = false;
    for (Rigidbody* rb : dirtyBodies) rb->queued_ = false;
}

PhysicsWorld::PhysicsWorld(World& world) : WorldSystem(world), impl_(std::make_unique<Impl>(world)) {}
PhysicsWorld::~PhysicsWorld() = default;

// ---------------------------------------------------------------------------------------
// Changes from components

void PhysicsWorld::Impl::touch(Rigidbody* rb) {
    // The flag keeps a component in the queue once, however many of its settings change before the
    // next flush.
    if (rb->queued_) return;
    rb->queued_ = true;
    dirtyBodies.push_back(rb);
}

void PhysicsWorld::Impl::touch(Collider* c) {
    if (c->queued_) return;
    c->queued_ = true;
    dirtyColliders.push_back(c);
}

bool PhysicsWorld::Impl::pending(const Rigidbody* rb) const {
    // True while Bullet's copy of the body is missing or out of date: queued, without a record,
    // waiting for a rebuild, or out of the world.
    return rb->queued_ || !rb->rec_ || rb->rec_->shapeDirty || !rb->rec_->inWorld;
}

void PhysicsWorld::Impl::flush() {
    // During callbacks and inside a running flush the call returns at once and the queues keep
    // their contents; dispatch() flushes after the last callback.
    if (dispatching || flushing) return;
    if (dirtyBodies.empty() && dirtyColliders.empty() && rebuilds.empty() && ops.empty() && !matrixDirty) return;
    flushing = true;
    // Handling one queue can fill either of them, as a new body touches the colliders below it. So
    // the loop runs until both are empty, each time on a list swapped out beforehand. Bodies go
    // first because findOwner only accepts a body that has its record.
    while (!dirtyBodies.empty() || !dirtyColliders.empty()) {
        std::vector<Rigidbody*> bs;
        bs.swap(dirtyBodies);
        for (Rigidbody* rb : bs) {
            rb->queued_ = false;
            reconcileBody(rb);
        }
        std::vector<Collider*> cs;
        cs.swap(dirtyColliders);
        for (Collider* c : cs) {
            c->queued_ = false;
            reconcileCollider(c);
        }
    }
    // Compounds are built only after all colliders have settled, so a body that gained ten
    // colliders in one frame is built once, not ten times.
    std::vector<BodyRec*> build;
    build.swap(rebuilds);
    // A destroyed body waits out of the world for its removal (scene unloads take bodies
    // apart one component at a time).
    for (BodyRec* r : build)
        if (r->rb->alive()) buildBody(r);
    // Runs after the builds, so new bodies are already in the world; those still out of it read
    // the matrix when they are built.
    if (matrixDirty) {
        matrixDirty = false;
        readdAll();
    }
    flushing = false;
    // Waiting operations run last, when the bodies they act on have been built. flushing is
    // already off, so an operation may itself cause a flush, and the swapped list is not disturbed
    // by new entries.
    if (!ops.empty()) {
        std::vector<std::function<void()>> run;
        run.swap(ops);
        for (auto& op : run) op();
    }
}

void PhysicsWorld::Impl::forget(Rigidbody* rb) {
    // A pointer left in the queue would be followed by the next flush, after the component is
    // gone.
    if (rb->queued_) {
        dirtyBodies.erase(std::remove(dirtyBodies.begin(), dirtyBodies.end(), rb), dirtyBodies.end());
        rb->queued_ = false;
    }
    if (rb->rec_) {
        bool was = flushing;
        flushing = true;  // the colliders re-home at the next flush
        destroyBody(rb->rec_);
        flushing = was;
    }
    rb->physics_ = nullptr;
}

void PhysicsWorld::Impl::forget(Collider* c) {
    if (c->queued_) {
        dirtyColliders.erase(std::remove(dirtyColliders.begin(), dirtyColliders.end(), c), dirtyColliders.end());
        c->queued_ = false;
    }
    // For a solid collider this also takes its body out of the world; it returns, without this
    // shape, at the next flush.
    if (c->rec_) detachCollider(c->rec_);
    c->physics_ = nullptr;
}

void PhysicsWorld::Impl::markRebuild(BodyRec* r) {
    // shapeDirty also means "already in rebuilds", so a record is listed once. buildBody clears
    // it.
    if (r->shapeDirty) return;
    r->shapeDirty = true;
    rebuilds.push_back(r);
}

// ---------------------------------------------------------------------------------------
// Reconciling components with Bullet

void PhysicsWorld::Impl::reconcileBody(Rigidbody* rb) {
    // Disabled and destroyed components both end up without a record. One that is enabled again
    // gets a new record and a new id.
    const bool want = rb->wanted_ && rb->alive();
    BodyRec* r = rb->rec_;
    if (!want) {
        if (r) destroyBody(r);
        return;
    }
    if (!r) {
        createBody(rb);
        return;
    }
    const Kind kind = rb->isKinematic_ ? kKinematic : kDynamic;
    if (kind != r->kind) {
        r->kind = kind;
        // Makes buildBody zero the velocities, so that none is carried over from one kind to the
        // other.
        r->kindDirty = true;
        markRebuild(r);
        // Triggers carry the body's kind, and a concave mesh is built differently under a
        // dynamic body: both are made again.
        for (Collider* c : r->triggers) {
            c->rec_->rehome = true;
            touch(c);
        }
        for (Collider* c : r->solids)
            if (dynamic_cast<MeshCollider*>(c)) {
                c->rec_->rehome = true;
                touch(c);
            }
    }
}

void PhysicsWorld::Impl::createBody(Rigidbody* rb) {
    // getComponent gives the first Rigidbody of the object, so a second one fails here and stays
    // without a record.
    if (rb->gameObject().getComponent<Rigidbody>() != rb) {
        logError("physics",
                 "'" + rb->gameObject().name() + "' has more than one Rigidbody; only the first is simulated");
        return;
    }
    auto* r = new BodyRec;
    r->rb = rb;
    // Bodies and colliders draw ids from the same counter. Ids give the fixed order used for
    // events, explosions and the state hash.
    r->id = nextId++;
    r->kind = rb->isKinematic_ ? kKinematic : kDynamic;
    r->index = bodies.size();
    bodies.push_back(r);
    rb->rec_ = r;
    // markRebuild ignores a record that is already dirty, so the flag has to be off for the new
    // one to be listed.
    r->shapeDirty = false;
    markRebuild(r);
    // Written as "not above 0" so that NaN is reported as well.
    if (!(rb->mass_ > 0.0f) || !std::isfinite(rb->mass_))
        logError("physics", "Rigidbody on '" + rb->gameObject().name() + "': mass must be above 0, found " +
                                std::to_string(rb->mass_) + "; simulating with 1");
    // Colliders below may have been static or part of a body further up.
    for (Collider* c : rb->gameObject().getComponentsInChildren<Collider>())
        if (c->wanted_) touch(c);
}

void PhysicsWorld::Impl::destroyBody(BodyRec* r) {
    if (r->inWorld) removeFromWorld(r);
    for (std::vector<Collider*>* list : {&r->solids, &r->triggers})
        for (Collider* c : *list)
            if (c->rec_) {
                // The colliders outlive the body record. Without this, detachCollider would follow
                // a pointer to freed memory; rehome then makes reconcileCollider look for another
                // body, or make the collider static.
                c->rec_->owner = nullptr;
                c->rec_->rehome = true;
                touch(c);
            }
    rebuilds.erase(std::remove(rebuilds.begin(), rebuilds.end(), r), rebuilds.end());
    // The last record fills the gap, so removal needs no shifting but changes the order of bodies.
    // Code that needs a stable order sorts by id. With a single record it simply replaces itself.
    BodyRec* last = bodies.back();
    bodies[r->index] = last;
    last->index = r->index;
    bodies.pop_back();
    r->rb->rec_ = nullptr;
    delete r;
}

btVector3 PhysicsWorld::Impl::inertiaOf(const BodyRec* r, float mass) const {
    // A body without colliders turns like a solid cube of side 1, whose inertia is mass / 6 on
    // each axis: mass 3 gives 0.5.
    if (r->children.empty()) return btVector3(1, 1, 1) * (mass / 6.0f);
    btVector3 inertia(0, 0, 0);
    r->body->getCollisionShape()->calculateLocalInertia(mass, inertia);
    return inertia;
}

void PhysicsWorld::Impl::buildBody(BodyRec* r) {
    Rigidbody* rb = r->rb;
    r->shapeDirty = false;
    // Bullet keeps contacts and bounds for the shape it knows, so the shape is exchanged only
    // while the body is out of the world.
    if (r->inWorld) removeFromWorld(r);

    r->children.clear();
    for (Collider* c : r->solids)
        if (c->rec_ && c->rec_->shape) r->children.push_back(c);
    // Colliders join solids in whatever order they were attached. Sorting by creation order fixes
    // the child numbers, and with them which collider supplies the body's friction and bounce.
    std::sort(r->children.begin(), r->children.end(),
              [](const Collider* a, const Collider* b) { return a->creationOrder() < b->creationOrder(); });

    const Transform& t = rb->transform();
    const btTransform pose(toBt(t.rotation()), toBt(t.position()));
    // The old compound stays alive until the body holds the new shape.
    std::unique_ptr<btCompoundShape> oldCompound = std::move(r->compound);
    btCollisionShape* shape = nullptr;
    r->movingChildren = false;
    r->ccdRadius = 0;
    r->single = nullptr;
    r->singleId = 0;
    // The direct path needs the collider on the body's own object with a zero centre, since a
    // plain shape cannot be offset. One collider that fails this still gets a compound.
    if (r->children.size() == 1 && &r->children[0]->gameObject() == &rb->gameObject() &&
        r->children[0]->center() == Vec3{}) {
        // One centred collider: the body uses its shape directly (continuous collision
        // works on single convex shapes only).
        shape = r->children[0]->rec_->shape.get();
        // The shape sits exactly on the body, so its pose relative to the body is identity. single
        // and singleId let resolve() name the collider without a child index.
        r->children[0]->rec_->local.setIdentity();
        r->ccdRadius = r->children[0]->rec_->ccdRadius;
        r->single = r->children[0];
        r->singleId = r->children[0]->rec_->id;
    } else if (r->children.empty()) {
        // Bullet needs a shape even for a body without colliders. The empty compound is made once
        // and kept for later rebuilds.
        if (!r->emptyShape) r->emptyShape = std::make_unique<btCompoundShape>(false, 0);
        shape = r->emptyShape.get();
    } else {
        // The first argument asks for a bounding tree over the children, which is built only for
        // more than 8 of them.
        r->compound = std::make_unique<btCompoundShape>(r->children.size() > 8, int(r->children.size()));
        const btTransform inv = pose.inverse();
        for (Collider* c : r->children) {
            ColliderRec* cr = c->rec_;
            // The collider's world pose as seen from the body: body at x = 5 and collider at x =
            // 7, both unrotated, gives x = 2.
            cr->local = inv * colliderPose(*c);
            r->compound->addChildShape(cr->local, cr->shape.get());
            // A child on another object can be moved by animation, so placeBody has to compare its
            // pose at each step.
            if (&c->gameObject() != &rb->gameObject()) r->movingChildren = true;
            // The smallest child decides how short a move already counts as fast; 0 stands for
            // "none yet".
            r->ccdRadius = r->ccdRadius > 0 ? std::min(r->ccdRadius, cr->ccdRadius) : cr->ccdRadius;
        }
        shape = r->compound.get();
    }

    // A rebuild keeps the Bullet body and changes only its shape, so a moving body goes on with
    // its velocity. The mass of 0 given to a new one is replaced in applyBodySettings.
    if (!r->body) {
        btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, shape, btVector3(0, 0, 0));
        r->body = std::make_unique<btRigidBody>(info);
    } else {
        r->body->setCollisionShape(shape);
    }
    oldCompound.reset();
    btRigidBody& b = *r->body;
    // With the pointer and the role tag, contacts and query hits find their way back to this
    // record.
    b.setUserPointer(r);
    b.setUserIndex3(kRoleBody);
    b.setCenterOfMassTransform(pose);
    // Recorded as the pose last agreed on, so placeBody does not take it for a move made by the
    // game.
    r->writtenPos = t.localPosition();
    r->writtenRot = t.localRotation();
    if (r->kindDirty) {
        r->kindDirty = false;
        b.setLinearVelocity(btVector3(0, 0, 0));
        b.setAngularVelocity(btVector3(0, 0, 0));
    }
    // Settings need the finished shape for the inertia, and addToWorld needs the groups, because
    // Bullet reads the filter only when a body is added.
    applyBodySettings(r);
    updateGroups(r);
    addToWorld(r);
    // There is no earlier pose to measure from, so the next step places a kinematic body without
    // giving it a velocity.
    r->fresh = true;
}

void PhysicsWorld::Impl::applyBodySettings(BodyRec* r) {
    Rigidbody* rb = r->rb;
    btRigidBody& b = *r->body;
    // A body made with mass 0 carries Bullet's static flag. Both flags are cleared so that the
    // present kind alone decides.
    int flags = b.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
    if (r->kind == kKinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    b.setCollisionFlags(flags);
    if (r->kind == kKinematic) {
        b.setMassProps(0.0f, btVector3(0, 0, 0));
    } else {
        const float m = massOf(*rb);
        b.setMassProps(m, inertiaOf(r, m));
    }
    b.updateInertiaTensor();
    // The tags pairAllowed reads: no trigger bit, since a body's own shape holds only solid
    // colliders.
    b.setUserIndex(r->kind);
    b.setUserIndex2(int(r->id));
    b.setDamping(dampingOf(rb->drag_), dampingOf(rb->angularDrag_));
    setFactors(b, rb->constraints_);
    const float sleep = std::max(0.0f, rb->sleepThreshold_);
    b.setSleepingThresholds(sleep, sleep);
    if (rb->collisionDetection_ == CollisionDetection::Continuous && r->ccdRadius > 0) {
        // Continuous collision starts once a step moves the body further than ccdRadius, and it
        // sweeps a sphere half that size: 0.2 starts above 0.2 units per step with a sphere of
        // 0.1. Zeros turn it off.
        b.setCcdMotionThreshold(r->ccdRadius);
        b.setCcdSweptSphereRadius(0.5f * r->ccdRadius);
    } else {
        b.setCcdMotionThreshold(0.0f);
        b.setCcdSweptSphereRadius(0.0f);
    }
    const Collider* first = r->children.empty() ? nullptr : r->children[0];
    // Bullet multiplies the values of the two bodies, so storing square roots gives the geometric
    // mean: 0.4 against 0.9 works out at 0.6. The first child speaks for the whole body; without
    // colliders it is 0.6 friction and no bounce.
    b.setFriction(std::sqrt(std::max(0.0f, first ? first->friction() : 0.6f)));
    b.setRestitution(std::sqrt(std::clamp(first ? first->bounciness() : 0.0f, 0.0f, 1.0f)));
}

void PhysicsWorld::Impl::setFactors(btRigidBody& b, int constraints) {
    // A set bit means frozen and gives a factor of 0; the other axes keep 1.
    auto free = [&](int bit) { return (constraints & bit) ? 0.0f : 1.0f; };
    const btVector3 lin(free(kFreezePositionX), free(kFreezePositionY), free(kFreezePositionZ));
    const btVector3 ang(free(kFreezeRotationX), free(kFreezeRotationY), free(kFreezeRotationZ));
    b.setLinearFactor(lin);
    b.setAngularFactor(ang);
    // Factors mask pushes but not velocities already there.
    b.setLinearVelocity(b.getLinearVelocity() * lin);
    b.setAngularVelocity(b.getAngularVelocity() * ang);
}

void PhysicsWorld::Impl::applyGravity(BodyRec* r) {
    btRigidBody& b = *r->body;
    // addToWorld calls this after adding the body, so the value written here replaces the one
    // Bullet gave it on the way in.
    if (r->rb->useGravity_) {
        b.setFlags(b.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        b.setGravity(dyn.getGravity());
    } else {
        // The flag keeps addRigidBody from writing the world's gravity back.
        b.setFlags(b.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        b.setGravity(btVector3(0, 0, 0));
    }
}

void PhysicsWorld::Impl::applySleep(BodyRec* r) {
    btRigidBody& b = *r->body;
    if (r->kind == kKinematic || !(r->rb->sleepThreshold_ > 0.0f)) {
        // A sleeping kinematic body gets no velocity from its moves, and shoves badly.
        b.forceActivationState(DISABLE_DEACTIVATION);
    } else {
        // The forced call is needed because Bullet ignores an ordinary state change while
        // deactivation is disabled. The body starts awake with its sleep timer at zero, so each
        // return to the world gives it time to move.
        b.forceActivationState(ACTIVE_TAG);
        b.setDeactivationTime(0);
    }
}

void PhysicsWorld::Impl::addToWorld(BodyRec* r) {
    dyn.addRigidBody(r->body.get(), r->group, r->mask);
    r->inWorld = true;
    applyGravity(r);
    applySleep(r);
}

void PhysicsWorld::Impl::removeFromWorld(BodyRec* r) {
    if (!r->inWorld) return;
    // Comes before the removal, because the search uses the bounds Bullet keeps only for objects
    // in the world.
    wakeAround(r->body.get());
    dyn.removeRigidBody(r->body.get());
    r->inWorld = false;
}

void PhysicsWorld::Impl::updateGroups(BodyRec* r) {
    const int layer = r->rb->gameObject().layer();
    r->layer = layer;
    // Bullet has one filter per body, so it gets the layers of the body and all its children
    // together: a body on layer 2 with a child on layer 5 appears as both. That is coarser than
    // the layer rules, so enter() checks the two colliders' own layers again.
    uint32_t group = layerBit(layer), mask = matrix[layer];
    for (Collider* c : r->children) {
        const int l = c->gameObject().layer();
        c->rec_->layer = l;
        group |= layerBit(l);
        mask |= matrix[l];
    }
    r->group = int(group);
    r->mask = int(mask);
}

void PhysicsWorld::Impl::reconcileCollider(Collider* c) {
    const bool want = c->wanted_ && c->alive();
    BodyRec* owner = want ? findOwner(c) : nullptr;
    // Stays 0 when the collider is new or switched between solid and trigger. It then gets a fresh
    // id, and contacts it is already in count as new.
    uint32_t keepId = 0;
    if (ColliderRec* r = c->rec_) {
        // Nothing the record was built from has changed. A new size reaches this point as
        // shapeDirty, a changed body as rehome or as a different owner.
        if (want && !r->rehome && !r->shapeDirty && owner == r->owner && r->trigger == c->isTrigger_) return;
        // A collider rebuilt while it stays enabled (new size, new body, kind switch) keeps
        // its id, so contacts it is in go on without a new enter.
        if (want && r->trigger == c->isTrigger_) keepId = r->id;
        detachCollider(r);
    }
    if (want) attachCollider(c, owner, keepId);
}

PhysicsWorld::Impl::BodyRec* PhysicsWorld::Impl::findOwner(const Collider* c) const {
    // The search starts at the collider's own object, so the nearest body above wins. Disabled
    // bodies and surplus ones without a record are passed over.
    for (const GameObject* o = &c->gameObject(); o; o = o->transform().parent()) {
        Rigidbody* rb = o->getComponent<Rigidbody>();
        if (rb && rb->wanted_ && rb->rec_) return rb->rec_;
    }
    return nullptr;
}

btTransform PhysicsWorld::Impl::colliderPose(const Collider& c) const {
    const Transform& t = c.transform();
    // Scale is missing from the pose because buildShape puts it into the shape. The centre goes
    // through the full transform, so the offset is scaled as well.
    return btTransform(toBt(t.rotation()), toBt(t.transformPoint(c.center())));
}

void PhysicsWorld::Impl::attachCollider(Collider* c, BodyRec* owner, uint32_t keepId) {
    auto* r = new ColliderRec;
    r->collider = c;
    r->id = keepId ? keepId : nextId++;
    r->owner = owner;
    r->trigger = c->isTrigger_;
    r->index = colliders.size();
    colliders.push_back(r);
    c->rec_ = r;
    r->layer = c->gameObject().layer();
    r->scale = absScale(c->transform().lossyScale());
    // The scale and matrix used here are kept so that placeOwnObjects can tell a move from a
    // change that needs a new shape.
    r->seenMatrix = c->transform().localToWorld();
    ShapeBuild sb;
    btCollisionShape* shape = nullptr;
    if (const std::string p = c->problems(); !p.empty())
        logError("physics", std::string(c->typeName()) + " on '" + c->gameObject().name() + "': " + p);
    else
        shape = c->buildShape(r->scale, owner && owner->kind == kDynamic && !r->trigger, sb);
    // Without a shape the collider stays registered, inert, until its data changes.
    if (!shape) {
        // It is in neither of the body's lists, so it must not claim an owner that detachCollider
        // would then search.
        r->owner = nullptr;
        return;
    }
    // The shape names its collider, which is how resolve() and mayHit() identify a compound's
    // child.
    shape->setUserPointer(c);
    r->shape.reset(shape);
    // Mesh data handed over by the build is held as long as the shape; detachCollider drops the
    // shape first and the data after it.
    r->mesh = std::move(sb.mesh);
    r->ccdRadius = sb.ccdRadius;
    // A solid collider under a body gets no Bullet object of its own. It only becomes part of the
    // body's shape, at the rebuild requested here.
    if (owner && !r->trigger) {
        owner->solids.push_back(c);
        markRebuild(owner);
        return;
    }
    if (owner) owner->triggers.push_back(c);
    addOwnObject(r);
}

void PhysicsWorld::Impl::addOwnObject(ColliderRec* r) {
    Collider* c = r->collider;
    auto o = std::make_unique<btCollisionObject>();
    o->setCollisionShape(r->shape.get());
    o->setWorldTransform(colliderPose(*c));
    int flags;
    int kind;
    if (r->owner) {
        // A trigger riding on a body: moved every step, counts as that body in pair rules.
        kind = r->owner->kind;
        flags = btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE;
    } else {
        kind = kStatic;
        flags = btCollisionObject::CF_STATIC_OBJECT | (r->trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0);
    }
    o->setCollisionFlags(flags);
    // The same tags as on a body. A trigger on body 7 carries that body's kind, the trigger bit
    // and 7, so pairAllowed keeps it apart from body 7's own colliders.
    o->setUserIndex(kind | (r->trigger ? kTriggerBit : 0));
    o->setUserIndex2(r->owner ? int(r->owner->id) : 0);
    o->setUserIndex3(kRoleCollider);
    o->setUserPointer(r);
    // Square roots as in applyBodySettings, so the product with a body's value comes out right.
    o->setFriction(std::sqrt(std::max(0.0f, c->friction())));
    o->setRestitution(std::sqrt(std::clamp(c->bounciness(), 0.0f, 1.0f)));
    dyn.addCollisionObject(o.get(), int(layerBit(r->layer)), int(matrix[r->layer]));
    // Static objects sleep as Bullet's own static bodies do: pairs with sleeping bodies are
    // then left alone. Triggers on bodies stay awake.
    o->forceActivationState(r->owner ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    r->object = std::move(o);
}

void PhysicsWorld::Impl::detachCollider(ColliderRec* r) {
    Collider* c = r->collider;
    if (r->object) {
        // Must run while the object still has its place in the broadphase, or there are no bounds
        // to search.
        wakeAround(r->object.get());
        dyn.removeCollisionObject(r->object.get());
        r->object.reset();
    }
    // The owner is null for a static collider, for one without a shape, and after destroyBody has
    // cut the link.
    if (BodyRec* o = r->owner) {
        std::vector<Collider*>& list = r->trigger ? o->triggers : o->solids;
        list.erase(std::remove(list.begin(), list.end(), c), list.end());
        if (!r->trigger && r->shape) {
            // The body holds this shape: take it out of the world before the shape goes.
            removeFromWorld(o);
            markRebuild(o);
        }
    }
    r->shape.reset();
    r->mesh.reset();
    // Filled from the end as in destroyBody, so a record's index is valid only until the next
    // removal.
    ColliderRec* last = colliders.back();
    colliders[r->index] = last;
    last->index = r->index;
    colliders.pop_back();
    c->rec_ = nullptr;
    delete r;
}

namespace {
// Wakes the bodies near a collider that is about to go, so nothing stays resting on air.
struct WakeCallback final : btBroadphaseAabbCallback {
    const btCollisionObject* self;
    explicit WakeCallback(const btCollisionObject* s) : self(s) {}
    bool process(const btBroadphaseProxy* proxy) override {
        auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
        // The forced wake also resets the sleep timer, so a resting body has time to start
        // falling.
        if (o != self && !o->isStaticOrKinematicObject()) o->activate(true);
        return true;
    }
};
}  // namespace

void PhysicsWorld::Impl::wakeAround(const btCollisionObject* o) {
    const btBroadphaseProxy* p = o->getBroadphaseHandle();
    // An object that is not in the world has no proxy, and nothing can be resting on it.
    if (!p) return;
    WakeCallback cb(o);
    broadphase.aabbTest(p->m_aabbMin, p->m_aabbMax, cb);
}

void PhysicsWorld::Impl::readdAll() {
    // Bullet reads the layer filter only when an object is added, so a changed matrix reaches it
    // by taking everything out and putting it back. addToWorld also wakes the dynamic bodies that
    // can sleep.
    for (BodyRec* r : bodies) {
        if (!r->inWorld) continue;
        dyn.removeRigidBody(r->body.get());
        updateGroups(r);
        addToWorld(r);
    }
    for (ColliderRec* r : colliders) {
        if (!r->object) continue;
        // The state is put back after the re-add, so static objects stay asleep and triggers on
        // bodies stay awake.
        const int state = r->object->getActivationState();
        dyn.removeCollisionObject(r->object.get());
        dyn.addCollisionObject(r->object.get(), int(layerBit(r->layer)), int(matrix[r->layer]));
        r->object->forceActivationState(state);
    }
}

// ---------------------------------------------------------------------------------------
// The step

void PhysicsWorld::fixedStep(float dt) { impl_->fixedStep(dt); }

// The order matters. Destroyed components leave before their poses are read, the sweep needs
// positions and velocities from before the step, and poses are written back before the callbacks
// so that these see where things ended up.
void PhysicsWorld::Impl::fixedStep(float dt) {
    flush();
    ++step;
    events.clear();
    dropDead();
    syncBodies(dt);
    placeOwnObjects();
    for (BodyRec* r : sweepers) sweep(r, dt);
    sweepers.clear();
    // With 0 substeps Bullet advances by exactly dt and saves no remainder for later, so one call
    // is one step.
    dyn.stepSimulation(dt, 0, dt);
    writeBack();
    scanContacts();
    pairs.prune(uint32_t(step), kExitSteps);
    dispatch();
}

void PhysicsWorld::Impl::dropDead() {
    // Destroyed components read as absent at once, but their onDisable comes at the end of
    // the frame: take them out before another step sees them.
    bool any = false;
    for (BodyRec* r : bodies)
        if (!r->rb->alive() && r->rb->wanted_) {
            // Clearing wanted_ makes the flush below drop the record, and keeps this loop from
            // picking the same component again.
            r->rb->wanted_ = false;
            touch(r->rb);
            any = true;
        }
    for (ColliderRec* r : colliders)
        if (!r->collider->alive() && r->collider->wanted_) {
            r->collider->wanted_ = false;
            touch(r->collider);
            any = true;
        }
    if (any) flush();
}

static bool poseDiffers(const btTransform& a, const btTransform& b) {
    // The limit is a squared length: 1e-10 stands for a move of 0.00001 units. Smaller noise does
    // not count as a change.
    if ((a.getOrigin() - b.getOrigin()).length2() > 1e-10f) return true;
    // The absolute value treats q and -q as one rotation.
    return std::fabs(a.getRotation().dot(b.getRotation())) < 1.0f - 1e-7f;
}

void PhysicsWorld::Impl::placeBody(BodyRec* r, float dt, bool stepping) {
    btRigidBody& b = *r->body;
    Rigidbody* rb = r->rb;
    const Transform& t = rb->transform();
    if (r->kind == kKinematic) {
        // Kinematic bodies follow their transform. The step turns the move since the last
        // step (Bullet keeps that pose as the interpolation pose) into a velocity, so they
        // push what they meet.
        const btTransform target(toBt(t.rotation()), toBt(t.position()));
        const btVector3 delta = target.getOrigin() - b.getInterpolationWorldTransform().getOrigin();
        b.setWorldTransform(target);
        // A new body, or one that jumped further than the teleport limit, is placed without a
        // velocity; otherwise the jump would hit everything near it at enormous speed. A move of
        // 0.1 in a step of 0.02 gives a velocity of 5.
        if (r->fresh || delta.length2() > kKinematicTeleport * kKinematicTeleport) {
            b.setInterpolationWorldTransform(target);
            r->preVelocity.setZero();
        } else {
            r->preVelocity = dt > 0 ? delta / dt : btVector3(0, 0, 0);
        }
        // Inside a step Bullet renews the bounds itself; outside one, queries would still find the
        // body at its old place.
        if (!stepping) dyn.updateSingleAabb(&b);
    } else if (!(t.localPosition() == r->writtenPos) || !(t.localRotation() == r->writtenRot)) {
        // The game placed the body: teleport it, keeping its velocity.
        const btTransform pose(toBt(t.rotation()), toBt(t.position()));
        b.setWorldTransform(pose);
        // Both poses are set, so the jump is not read as motion. Waking the body makes it react to
        // its new surroundings.
        b.setInterpolationWorldTransform(pose);
        b.updateInertiaTensor();
        b.activate(true);
        dyn.updateSingleAabb(&b);
        r->writtenPos = t.localPosition();
        r->writtenRot = t.localRotation();
    }
    // Only a real step uses the mark up; syncTransforms leaves it for the step that follows.
    if (stepping) r->fresh = false;
    if (!r->movingChildren) return;
    // Animated child colliders move relative to the body.
    const btTransform inv = btTransform(toBt(t.rotation()), toBt(t.position())).inverse();
    bool changed = false;
    for (size_t i = 0; i < r->children.size(); ++i) {
        Collider* c = r->children[i];
        // A collider on the body's own object moves with it, so its relative pose cannot change.
        if (&c->gameObject() == &rb->gameObject()) continue;
        if (!c->transform().isChildOf(rb->gameObject())) {
            // Re-parented away from the body: it finds its new place at the next flush.
            c->rec_->rehome = true;
            touch(c);
            continue;
        }
        const btTransform local = inv * colliderPose(*c);
        if (!poseDiffers(local, c->rec_->local)) continue;
        c->rec_->local = local;
        // A child on another object rules out the single-shape path, so the compound exists here.
        // The false puts off the bounds, which are worked out once after the loop rather than for
        // each child.
        r->compound->updateChildTransform(int(i), local, false);
        changed = true;
    }
    if (changed) {
        r->compound->recalculateLocalAabb();
        dyn.updateSingleAabb(&b);
    }
}

void PhysicsWorld::Impl::syncBodies(float dt) {
    std::vector<BodyRec*> relayer;
    for (BodyRec* r : bodies) {
        if (!r->inWorld) continue;
        placeBody(r, dt, true);
        if (r->kind == kDynamic) {
            const btRigidBody& b = *r->body;
            // Saved before the solver changes it, so that collision callbacks report the speed of
            // approach and not what is left after the bounce.
            r->preVelocity = b.getLinearVelocity();
            r->wasActive = b.isActive();
            if (r->rb->collisionDetection_ == CollisionDetection::Continuous && r->wasActive && r->ccdRadius > 0)
                sweepers.push_back(r);
        }
        // Compares the layers the filter was made from with those the objects have now, for the
        // body and each child.
        bool moved = r->rb->gameObject().layer() != r->layer;
        for (size_t i = 0; i < r->children.size() && !moved; ++i)
            moved = r->children[i]->gameObject().layer() != r->children[i]->rec_->layer;
        if (moved) relayer.push_back(r);
    }
    // A body whose layers changed is taken out and added again, since its filter is fixed while it
    // is in the world.
    for (BodyRec* r : relayer) {
        dyn.removeRigidBody(r->body.get());
        updateGroups(r);
        addToWorld(r);
    }
    // Handles the children that placeBody found re-parented, before the step uses them.
    flush();
}

// Brings transform changes into Bullet without stepping, for queries made between steps. A
// kinematic body's ordinary move leaves the interpolation pose alone, so the next step still
// measures the whole distance and pushes with the right speed.
void PhysicsWorld::syncTransforms() {
    Impl& im = *impl_;
    im.flush();
    for (Impl::BodyRec* r : im.bodies)
        if (r->inWorld) im.placeBody(r, 0.0f, false);
    im.placeOwnObjects();
}

void PhysicsWorld::Impl::placeOwnObjects() {
    bool any = false;
    for (ColliderRec* r : colliders) {
        if (!r->object) continue;
        Collider* c = r->collider;
        const int layer = c->gameObject().layer();
        // A layer change needs a re-add for the new filter, but neither a new shape nor a new id.
        if (layer != r->layer) {
            r->layer = layer;
            const int state = r->object->getActivationState();
            dyn.removeCollisionObject(r->object.get());
            dyn.addCollisionObject(r->object.get(), int(layerBit(layer)), int(matrix[layer]));
            r->object->forceActivationState(state);
        }
        const Mat4& m = c->transform().localToWorld();
        // An exact byte comparison lets unmoved colliders, the usual case for static ones, pass
        // without any pose work.
        if (std::memcmp(&m, &r->seenMatrix, sizeof(Mat4)) == 0) continue;
        r->seenMatrix = m;
        // Moved, perhaps under another body (re-parented), or rescaled: then rebuilt.
        if (findOwner(c) != r->owner || !(absScale(c->transform().lossyScale()) == r->scale)) {
            // Stops reconcileCollider from treating the record as up to date; it is then rebuilt
            // under the same id, so contacts do not start over.
            r->shapeDirty = true;
            touch(c);
            any = true;
            continue;
        }
        r->object->setWorldTransform(colliderPose(*c));
        dyn.updateSingleAabb(r->object.get());
    }
    if (any) flush();
}

namespace {
// Every hit along a fast body's path in this step.
struct SweepCallback final : btCollisionWorld::ConvexResultCallback {
    const btCollisionObject* self;
    std::vector<SweepHit>& hits;
    SweepCallback(const btCollisionObject* s, std::vector<SweepHit>& out) : self(s), hits(out) {
        // The sweep borrows the moving body's own filter, so it meets what the body itself would
        // collide with.
        m_collisionFilterGroup = s->getBroadphaseHandle()->m_collisionFilterGroup;
        m_collisionFilterMask = s->getBroadphaseHandle()->m_collisionFilterMask;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        // Both sides must accept each other, the rule Bullet applies to ordinary pairs.
        if (!(proxy->m_collisionFilterGroup & m_collisionFilterMask) ||
            !(m_collisionFilterGroup & proxy->m_collisionFilterMask))
            return false;
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return o != self && pairAllowed(self, o);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        SweepHit h;
        h.object = r.m_hitCollisionObject;
        // For a compound Bullet puts the child number here. resolve() ignores it for objects that
        // stand for one collider, so a mesh's triangle number does no harm there.
        h.index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        h.fraction = r.m_hitFraction;
        h.point = r.m_hitPointLocal;  // world space, despite the name
        h.normal = normalInWorldSpace ? r.m_hitNormalLocal
                                      : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        hits.push_back(h);
        // Keep the closest fraction at 1 so that every hit along the path is reported.
        return m_closestHitFraction;
    }
};
}  // namespace

void PhysicsWorld::Impl::sweep(BodyRec* r, float dt) {
    // Bullet's own continuous collision keeps a fast body from passing through, but its hit
    // often never becomes a touching contact. Sweeping the path before the step finds every
    // target it reaches, with the child collider, at the poses the step starts from.
    btRigidBody& b = *r->body;
    // Estimates the velocity the step will use: the present one plus what gravity and gathered
    // forces add in dt, with frozen axes masked out. From rest, gravity of -9.81 over 0.02 adds
    // about -0.2.
    btVector3 v =
        b.getLinearVelocity() + (b.getGravity() + b.getTotalForce() * b.getInvMass()) * b.getLinearFactor() * dt;
    const btVector3 disp = v * dt;
    // A move this short leaves the finding to ordinary contacts: with a ccdRadius of 0.4, anything
    // under 0.1 units is skipped.
    if (disp.length() < 0.25f * r->ccdRadius) return;
    for (Collider* c : r->children) {
        btCollisionShape* s = c->rec_->shape.get();
        // Bullet can sweep convex shapes only, so other children are left out.
        if (!s->isConvex()) continue;
        const btTransform from = r->compound ? b.getWorldTransform() * c->rec_->local : b.getWorldTransform();
        btTransform to = from;
        // The path is a straight shift; turning during the step is not followed.
        to.setOrigin(from.getOrigin() + disp);
        sweepHits.clear();
        SweepCallback cb(&b, sweepHits);
        dyn.convexSweepTest(static_cast<btConvexShape*>(s), from, to, cb, 0.0f);
        if (sweepHits.empty()) continue;
        // Bullet reports hits in no useful order, and the loop below has to know which solid comes
        // first.
        std::sort(sweepHits.begin(), sweepHits.end(),
                  [](const SweepHit& x, const SweepHit& y) { return x.fraction < y.fraction; });
        // Triggers up to the first solid hit, and that hit: the body stops there.
        for (const SweepHit& h : sweepHits) {
            const Side other = resolve(h.object, h.index, h.point);
            if (!other.collider || !other.collider->alive()) continue;
            recordSweep(c, other, h);
            if (!other.collider->rec_->trigger) break;
        }
    }
}

void PhysicsWorld::Impl::writeBack() {
    for (BodyRec* r : bodies) {
        if (!r->inWorld || r->kind != kDynamic) continue;
        const btRigidBody& b = *r->body;
        // A body asleep before and after the step has not moved. One that fell asleep during it is
        // still written, so its last pose is not lost.
        if (!r->wasActive && !b.isActive()) continue;
        const btTransform& p = b.getWorldTransform();
        Transform& t = r->rb->transform();
        t.setPositionAndRotation(fromBt(p.getOrigin()), fromBt(p.getRotation()));
        // Read back from the transform rather than taken from Bullet, because placeBody compares
        // for exact equality and the conversion to local space may round.
        r->writtenPos = t.localPosition();
        r->writtenRot = t.localRotation();
    }
}

// Finds the event for two touching colliders, or makes one if the contact is new. Null means there
// is nothing to report: the contact is already known, or the layers do not collide. aIsC0 tells
// the caller whether its first side became side A.
PendingEvent* PhysicsWorld::Impl::enter(Side s0, Side s1, bool& aIsC0) {
    const uint32_t i0 = s0.id, i1 = s1.id;
    Collider* c0 = s0.collider;
    Collider* c1 = s1.collider;
    aIsC0 = i0 < i1;
    // The smaller id always goes into the upper half, so both orders give one key: 7 and 3 become
    // 3 in the upper half, 7 in the lower, and aIsC0 is false.
    const uint64_t key = aIsC0 ? (uint64_t(i0) << 32 | i1) : (uint64_t(i1) << 32 | i0);
    bool inserted;
    PairTable::Slot& s = pairs.findOrInsert(key, inserted);
    const uint32_t now = uint32_t(step);
    // Second sighting in this step, from another manifold or after a sweep: further points go to
    // the same event, if there is one.
    if (!inserted && s.lastSeen == now) return s.event >= 0 ? &events[size_t(s.event)] : nullptr;
    // A gap of up to kExitSteps steps does not end a contact, so a body that trembles on a surface
    // is not reported again and again.
    const bool entering = inserted || now - s.lastSeen > kExitSteps;
    s.lastSeen = now;
    s.event = -1;
    if (!entering) return nullptr;
    Collider* a = aIsC0 ? c0 : c1;
    Collider* b = aIsC0 ? c1 : c0;
    // A body's colliders share one broadphase filter; each child keeps its own layer here.
    if (!layersCollide(a->gameObject().layer(), b->gameObject().layer())) return nullptr;
    s.event = int(events.size());
    // The pointer returned below holds only until the next event is added, since the vector may
    // move. A side without a body keeps its default velocity.
    PendingEvent& e = events.emplace_back();
    e.key = key;
    e.a = a;
    e.b = b;
    e.trigger = a->rec_->trigger || b->rec_->trigger;
    if (BodyRec* o = a->rec_->owner) {
        e.bodyA = o->rb;
        e.velA = fromBt(o->preVelocity);
    }
    if (BodyRec* o = b->rec_->owner) {
        e.bodyB = o->rb;
        e.velB = fromBt(o->preVelocity);
    }
    return &e;
}

void PhysicsWorld::Impl::record(Side s0, Side s1, const btPersistentManifold* m, bool predictive) {
    bool aIsC0;
    PendingEvent* e = enter(s0, s1, aIsC0);
    if (!e) return;
    // Bullet's order of the two bodies need not match the A and B of the key, so normals and
    // impulses are flipped where it does not.
    const float sign = aIsC0 ? 1.0f : -1.0f;
    for (int j = 0; j < m->getNumContacts(); ++j) {
        const btManifoldPoint& p = m->getContactPoint(j);
        if (predictive && !(p.getAppliedImpulse() > 0)) continue;
        // m_normalWorldOnB points from body 1 toward body 0; so does the impulse on body 0.
        const btVector3 n = p.m_normalWorldOnB;
        // The full push is the normal part plus friction along two sideways directions. It adds up
        // over all points, and over all manifolds of the same pair.
        const btVector3 imp = n * p.getAppliedImpulse() + p.m_lateralFrictionDir1 * p.m_appliedImpulseLateral1 +
                              p.m_lateralFrictionDir2 * p.m_appliedImpulseLateral2;
        e->impulseOnA += fromBt(imp) * sign;
        // The reported position lies halfway between the two surfaces, which differ slightly when
        // shapes overlap.
        e->addPoint(fromBt((p.getPositionWorldOnA() + p.getPositionWorldOnB()) * 0.5f), fromBt(n) * sign,
                    p.getDistance());
    }
}

void PhysicsWorld::Impl::recordSweep(Collider* self, Side other, const SweepHit& h) {
    bool aIsSelf;
    PendingEvent* e = enter(Side{self, self->rec_->id}, other, aIsSelf);
    if (!e) return;
    const Vec3 n = fromBt(h.normal).normalized();  // toward the swept body
    // The shapes just touch at the sweep's hit, so the separation is 0. No impulse is known before
    // the step; contacts found afterwards for the same pair add theirs to this event.
    e->addPoint(fromBt(h.point), aIsSelf ? n : -n, 0.0f);
}

void PhysicsWorld::Impl::scanContacts() {
    predictive.clear();
    const auto& pm = dyn.predictiveManifolds();
    for (int i = 0; i < pm.size(); ++i) predictive.push_back(pm[i]);
    // Sorted by address only so that the binary search below can tell whether a manifold is a
    // predicted one.
    std::sort(predictive.begin(), predictive.end());
    const int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        const int np = m->getNumContacts();
        if (np == 0) continue;
        const bool pred = !predictive.empty() && std::binary_search(predictive.begin(), predictive.end(), m);
        int first = 0;
        if (pred) {
            // A predicted contact counts once the solver used it: against a moving target it
            // often settles the hit without the shapes ever touching.
            first = -1;
            for (int j = 0; j < np && first < 0; ++j)
                if (m->getContactPoint(j).getAppliedImpulse() > 0) first = j;
            if (first < 0) continue;
        }
        // One point settles which child colliders the manifold belongs to: the first one, or for a
        // predicted contact the first that the solver pushed on.
        const btManifoldPoint& p = m->getContactPoint(first);
        // Predicted contacts bring no usable child number, so -1 makes resolve() go by position.
        const Side s0 = resolve(m->getBody0(), pred ? -1 : p.m_index0, p.getPositionWorldOnA());
        const Side s1 = resolve(m->getBody1(), pred ? -1 : p.m_index1, p.getPositionWorldOnB());
        if (!s0.collider || !s1.collider || s0.id == s1.id) continue;
        record(s0, s1, m, pred);
    }
}

void PhysicsWorld::Impl::dispatch() {
    if (!events.empty()) {
        // The order of callbacks follows the ids and not Bullet's internal lists. The event
        // numbers stored in the pair table are stale after this, but they are read only in the
        // step that set them.
        std::sort(events.begin(), events.end(),
                  [](const PendingEvent& x, const PendingEvent& y) { return x.key < y.key; });
        // Blocks flush() during the callbacks, so the records and bodies the events refer to are
        // not rebuilt in between.
        dispatching = true;
        // A target that removes the stone it was hit by must not rob the stone of the
        // same contact: removals wait until every callback of the step has run.
        world.holdDestruction();
        for (const PendingEvent& e : events) {
            // Side A hears of the contact first, then side B, before the next event is taken up.
            deliver(e, true);
            deliver(e, false);
        }
        world.releaseDestruction();
        dispatching = false;
        events.clear();
    }
    // Applies what the callbacks changed, now that no event points to the old records. It also
    // runs in a step without events.
    flush();
}

template <class Fn>
void PhysicsWorld::Impl::callComponents(GameObject& o, Fn&& fn) {
    if (!o.alive()) return;
    // scratch is shared, so a nested call stacks its entries above base and removes them again.
    // The list is copied because a callback may add components to the object.
    const size_t base = scratch.size();
    for (const auto& c : o.components())
        if (c->alive()) scratch.push_back(c.get());
    const size_t end = scratch.size();
    // Components hear about contacts whether enabled or not (so one can enable itself on a
    // hit), but not once destroyed or deactivated by an earlier callback.
    for (size_t i = base; i < end; ++i) {
        // Fetched by index each time, since a nested call can make the vector move.
        Component* c = scratch[i];
        if (c->alive() && o.activeInHierarchy()) fn(*c);
    }
    scratch.resize(base);
}

void PhysicsWorld::Impl::deliver(const PendingEvent& e, bool sideA) {
    Collider* self = sideA ? e.a : e.b;
    Collider* other = sideA ? e.b : e.a;
    // A callback earlier in the step may have disabled or destroyed this collider; its side is
    // then skipped, while the other side is still told.
    if (!self->alive() || !self->wanted_) return;
    Rigidbody* selfBody = sideA ? e.bodyA : e.bodyB;
    Rigidbody* otherBody = sideA ? e.bodyB : e.bodyA;
    // When the collider sits on a child object, both the child and the body's object are told, in
    // that order. When they are the same object, bo is null and nobody is called twice.
    GameObject& so = self->gameObject();
    GameObject* bo =
        (selfBody && selfBody->alive() && &selfBody->gameObject() != &so) ? &selfBody->gameObject() : nullptr;
    if (e.trigger) {
        auto call = [other](Component& c) { c.onTriggerEnter(*other); };
        callComponents(so, call);
        if (bo) callComponents(*bo, call);
        return;
    }
    Collision col;
    col.collider = other;
    col.gameObject = &other->gameObject();
    col.rigidbody = otherBody;
    col.thisCollider = self;
    const Vec3 vSelf = sideA ? e.velA : e.velB;
    const Vec3 vOther = sideA ? e.velB : e.velA;
    // The speed of the other as seen from this side: standing still and being hit at 3 along x
    // gives +3, while the other side gets -3.
    col.relativeVelocity = vOther - vSelf;
    // Events store everything from A's view, so B gets the opposite impulse and, below, the
    // opposite normals.
    col.impulse = sideA ? e.impulseOnA : -e.impulseOnA;
    col.contactCount = e.count;
    for (int i = 0; i < e.count; ++i) {
        col.contacts[i] = e.points[i];
        if (!sideA) col.contacts[i].normal = -e.points[i].normal;
    }
    auto call = [&col](Component& c) { c.onCollisionEnter(col); };
    callComponents(so, call);
    if (bo) callComponents(*bo, call);
}

// ---------------------------------------------------------------------------------------
// Lookups and queries

Side PhysicsWorld::Impl::resolve(const btCollisionObject* o, int childIndex, const btVector3& near) const {
    if (o->getUserIndex3() == kRoleCollider) {
        const auto* cr = static_cast<const ColliderRec*>(o->getUserPointer());
        return {cr->collider, cr->id};
    }
    if (o->getUserIndex3() != kRoleBody) return {};
    const BodyRec* r = static_cast<const BodyRec*>(o->getUserPointer());
    // Without a compound the body is one collider or empty; for an empty body the collider is
    // null, which callers have to check.
    if (!r->compound) return {r->single, r->singleId};
    const int n = r->compound->getNumChildShapes();
    auto child = [&](int i) {
        auto* c = static_cast<Collider*>(r->compound->getChildShape(i)->getUserPointer());
        return Side{c, c->rec_->id};
    };
    // An index outside the range counts as missing, so a stray number cannot reach past the
    // children.
    if (childIndex >= 0 && childIndex < n) return child(childIndex);
    // No child index (a predicted contact): the child whose bounds are nearest the point.
    int best = -1;
    btScalar bestD = BT_LARGE_FLOAT;
    for (int i = 0; i < n; ++i) {
        btVector3 lo, hi;
        r->compound->getChildShape(i)->getAabb(o->getWorldTransform() * r->compound->getChildTransform(i), lo, hi);
        // The point is pulled onto the child's box, and how far it moved is the distance: a box
        // from 0 to 1 and a point at 3 give 1, so d is 2 squared = 4. A point inside gives 0.
        btVector3 q = near;
        q.setMax(lo);
        q.setMin(hi);
        const btScalar d = (q - near).length2();
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return best < 0 ? Side{} : child(best);
}

bool PhysicsWorld::Impl::colliderVisible(const Collider* c, uint32_t layerMask, QueryTriggers triggers) const {
    // A collider destroyed or disabled since the last flush is still in Bullet, so the component
    // itself is asked.
    if (!c || !c->alive() || !c->wanted_ || !c->rec_) return false;
    if (triggers == QueryTriggers::Ignore && c->rec_->trigger) return false;
    return (layerMask & layerBit(c->gameObject().layer())) != 0;
}

bool PhysicsWorld::Impl::mayHit(const btCollisionObject* o, uint32_t layerMask, QueryTriggers triggers) const {
    if (o->getUserIndex3() == kRoleCollider)
        return colliderVisible(static_cast<const ColliderRec*>(o->getUserPointer())->collider, layerMask, triggers);
    if (o->getUserIndex3() != kRoleBody) return false;
    const BodyRec* r = static_cast<const BodyRec*>(o->getUserPointer());
    // An empty body has no single collider, and the null makes it invisible.
    if (!r->compound) return colliderVisible(r->single, layerMask, triggers);
    // One visible child is enough to let the object through. Which child was really hit is checked
    // again in the callbacks, so a hidden one beside it is not reported.
    const int n = r->compound->getNumChildShapes();
    for (int i = 0; i < n; ++i)
        if (colliderVisible(static_cast<const Collider*>(r->compound->getChildShape(i)->getUserPointer()), layerMask,
                            triggers))
            return true;
    return false;
}

namespace {
struct RayCallback final : btCollisionWorld::RayResultCallback {
    const PhysicsWorld::Impl& im;
    uint32_t mask;
    QueryTriggers triggers;
    btVector3 from, to;
    Collider* hit = nullptr;
    btVector3 normal{0, 0, 0};
    RayCallback(const PhysicsWorld::Impl& i, uint32_t m, QueryTriggers t, const btVector3& f, const btVector3& e)
        : im(i), mask(m), triggers(t), from(f), to(e) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        // Layers are read from the objects' current layers, not the broadphase groups (those
        // catch up with layer changes at the next step). An object none of whose colliders
        // the ray may hit is left out before Bullet runs its exact test on it.
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (triggers == QueryTriggers::Ignore && (o->getUserIndex() & kTriggerBit)) return false;
        return im.mayHit(o, mask, triggers);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        // Hits may come in any order, and only a nearer one may replace what has been found.
        if (r.m_hitFraction >= m_closestHitFraction && hit) return m_closestHitFraction;
        const int idx = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        btVector3 p;
        p.setInterpolate3(from, to, r.m_hitFraction);
        Collider* c = im.resolve(r.m_collisionObject, idx, p).collider;
        // A hidden child leaves the closest fraction as it was, so the ray goes on to whatever
        // lies behind it.
        if (!im.colliderVisible(c, mask, triggers)) return m_closestHitFraction;
        hit = c;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        normal = normalInWorldSpace ? r.m_hitNormalLocal
                                    : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return r.m_hitFraction;
    }
};

// Colliders meeting a query sphere, with the distance from the sphere's surface.
struct SphereCallback final : btCollisionWorld::ContactResultCallback {
    const PhysicsWorld::Impl& im;
    const btCollisionObject* query;
    uint32_t mask;
    QueryTriggers triggers;
    struct Found {
        Collider* collider;
        const btCollisionObject* object;
        float distance;
        btVector3 point;
    };
    std::vector<Found> found;
    SphereCallback(const PhysicsWorld::Impl& i, const btCollisionObject* q, uint32_t m, QueryTriggers t)
        : im(i), query(q), mask(m), triggers(t) {
        // The broadphase filter is not used for the decision; needsCollision below asks mayHit
        // instead, which reads the current layers.
        m_collisionFilterGroup = -1;
        m_collisionFilterMask = int(m);
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (!mask) return false;
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (triggers == QueryTriggers::Ignore && (o->getUserIndex() & kTriggerBit)) return false;
        return im.mayHit(o, mask, triggers);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
        // Points come as soon as the bounds touch; only overlap counts.
        if (cp.getDistance() > 0) return 0;
        // Bullet may pass the query sphere as either of the two objects, so its side is looked up
        // before the other's point and index are read.
        const bool firstIsQuery = w0->getCollisionObject() == query;
        const btCollisionObject* o = firstIsQuery ? w1->getCollisionObject() : w0->getCollisionObject();
        const int idx = firstIsQuery ? index1 : index0;
        const btVector3 p = firstIsQuery ? cp.getPositionWorldOnB() : cp.getPositionWorldOnA();
        Collider* c = im.resolve(o, idx, p).collider;
        // One collider can arrive with several points, so callers remove duplicates or keep the
        // nearest. The stored distance is zero or negative: how deep it reaches into the sphere.
        if (im.colliderVisible(c, mask, triggers)) found.push_back({c, o, cp.getDistance(), p});
        return 0;
    }
};
}  // namespace

bool PhysicsWorld::raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance, uint32_t layerMask,
                           QueryTriggers triggers) {
    Impl& im = *impl_;
    // Brings in added, removed and rebuilt components. A transform moved since the last step is
    // seen only after syncTransforms or the next step.
    im.flush();
    const Vec3 d = direction.normalized();
    // A zero direction, a distance of 0 or below and NaN all count as no hit, and hit is left
    // untouched.
    if (d == Vec3{} || !(maxDistance > 0)) return false;
    // "Unlimited" is a long finite ray; single precision keeps hits exact along it.
    const float len = std::min(maxDistance, 1e6f);
    const btVector3 from = toBt(origin), to = toBt(origin + d * len);
    RayCallback cb(im, layerMask, triggers, from, to);
    im.dyn.rayTest(from, to, cb);
    if (!cb.hit) return false;
    hit.collider = cb.hit;
    btVector3 p;
    p.setInterpolate3(from, to, cb.m_closestHitFraction);
    hit.point = fromBt(p);
    hit.normal = fromBt(cb.normal).normalized();
    // The fraction is of the shortened ray, and the direction has unit length, so 0.25 of a ray of
    // 40 is a distance of 10.
    hit.distance = cb.m_closestHitFraction * len;
    return true;
}

bool PhysicsWorld::raycast(const Ray& ray, RaycastHit& hit, float maxDistance, uint32_t layerMask,
                           QueryTriggers triggers) {
    return raycast(ray.origin, ray.direction, hit, maxDistance, layerMask, triggers);
}

bool PhysicsWorld::raycast(const Camera& camera, Vec2 screenPoint, RaycastHit& hit, uint32_t layerMask,
                           QueryTriggers triggers) {
    return raycast(camera.screenPointToRay(screenPoint), hit, INFINITY, layerMask, triggers);
}

std::vector<Collider*> PhysicsWorld::overlapSphere(Vec3 center, float radius, uint32_t layerMask,
                                                   QueryTriggers triggers) {
    Impl& im = *impl_;
    im.flush();
    std::vector<Collider*> out;
    // Written so that NaN is refused together with zero, negative and infinite radii.
    if (!(radius > 0) || !std::isfinite(radius)) return out;
    // The one query sphere is shared by all sphere queries, so each sets radius and position
    // before it is used.
    im.queryShape.setUnscaledRadius(radius);
    im.queryObject.setWorldTransform(btTransform(btQuaternion::getIdentity(), toBt(center)));
    SphereCallback cb(im, &im.queryObject, layerMask, triggers);
    im.dyn.contactTest(&im.queryObject, cb);
    out.reserve(cb.found.size());
    for (const auto& f : cb.found) out.push_back(f.collider);
    // Sorting by id gives the same order for the same scene and puts repeated colliders side by
    // side, which unique needs.
    std::sort(out.begin(), out.end(), [](const Collider* a, const Collider* b) { return a->rec_->id < b->rec_->id; });
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

void PhysicsWorld::Impl::explode(BodyRec* r, float force, Vec3 center, float radius, float upwards, ForceMode mode,
                                 float distance, const btVector3& point) {
    btRigidBody& b = *r->body;
    // Distance from the centre to the body's nearest surface point.
    const float d = std::max(0.0f, radius + distance);
    // The force falls off evenly to nothing at the rim. With radius 5 and a surface point 3 inside
    // it, distance is -3, d is 2, and 1 - 2/5 leaves 0.6 of the force.
    const float magnitude = force * (1.0f - d / radius);
    if (!(magnitude > 0)) return;
    // Lowering the point the push comes from tilts it upwards; the fall-off above still uses the
    // real centre.
    const btVector3 origin = toBt(center) - btVector3(0, upwards, 0);
    // With the explosion inside the body there is no useful surface point, so the push runs toward
    // the centre of mass. If that coincides too, it goes straight up.
    btVector3 dir = (d > 0 ? point : b.getCenterOfMassPosition()) - origin;
    if (dir.length2() < 1e-12f) dir = btVector3(0, 1, 0);
    push(b, dir.normalized() * magnitude, mode);
}

void PhysicsWorld::addExplosionForce(float force, Vec3 center, float radius, float upwardsModifier, uint32_t layerMask,
                                     ForceMode mode) {
    Impl& im = *impl_;
    im.flush();
    if (!(radius > 0) || !std::isfinite(radius)) return;
    im.queryShape.setUnscaledRadius(radius);
    im.queryObject.setWorldTransform(btTransform(btQuaternion::getIdentity(), toBt(center)));
    SphereCallback cb(im, &im.queryObject, layerMask, QueryTriggers::Ignore);
    im.dyn.contactTest(&im.queryObject, cb);
    // The nearest point of each dynamic body in range.
    struct Near {
        BodyRec* body;
        float distance;
        btVector3 point;
    };
    std::vector<Near> near;
    for (const auto& f : cb.found) {
        if (f.object->getUserIndex3() != kRoleBody) continue;
        auto* r = static_cast<BodyRec*>(f.object->getUserPointer());
        // Static and kinematic objects are not moved by forces, and a destroyed body may still
        // have its record.
        if (r->kind != kDynamic || !r->rb->alive()) continue;
        // A body made of several colliders turns up once for each point found; only its nearest
        // point is kept, so it is pushed once.
        auto it = std::find_if(near.begin(), near.end(), [r](const Near& n) { return n.body == r; });
        if (it == near.end())
            near.push_back({r, f.distance, f.point});
        else if (f.distance < it->distance)
            *it = {r, f.distance, f.point};
    }
    // Bodies are pushed in the order of their ids, whatever order Bullet found them in.
    std::sort(near.begin(), near.end(), [](const Near& a, const Near& b) { return a.body->id < b.body->id; });
    for (const Near& n : near) {
        Rigidbody* rb = n.body->rb;
        const float distance = n.distance;
        const btVector3 point = n.point;
        im.bodyOp(rb,
                  [&im, force, center, radius, upwardsModifier, mode, distance, point](Rigidbody& body, btRigidBody&) {
                      im.explode(body.rec_, force, center, radius, upwardsModifier, mode, distance, point);
                  });
    }
}

// Rigidbody::addExplosionForce works on one body: the nearest point comes from a pair test.
void PhysicsWorld::Impl::explodeOne(BodyRec* r, float force, Vec3 center, float radius, float upwards, ForceMode mode) {
    if (r->kind != kDynamic || !(radius > 0) || !std::isfinite(radius)) return;
    queryShape.setUnscaledRadius(radius);
    queryObject.setWorldTransform(btTransform(btQuaternion::getIdentity(), toBt(center)));
    SphereCallback cb(*this, &queryObject, kAllLayers, QueryTriggers::Ignore);
    // Tests the sphere against this one body and ignores the rest of the world. All layers count
    // here, and triggers do not.
    dyn.contactPairTest(&queryObject, r->body.get(), cb);
    const SphereCallback::Found* best = nullptr;
    for (const auto& f : cb.found)
        if (!best || f.distance < best->distance) best = &f;
    // No overlap means the body is out of range, and nothing is pushed.
    if (best) explode(r, force, center, radius, upwards, mode, best->distance, best->point);
}

// ---------------------------------------------------------------------------------------
// Settings and inspection

Vec3 PhysicsWorld::gravity() const { return fromBt(impl_->dyn.getGravity()); }

void PhysicsWorld::setGravity(Vec3 g) {
    Impl& im = *impl_;
    im.dyn.setGravity(toBt(g));
    // Bullet passes a new gravity only to bodies that are awake. Sleeping ones get it here and are
    // woken, or they would hang where they rest. Bodies that ignore gravity are left alone.
    for (BodyRec* r : im.bodies)
        if (r->inWorld && r->kind == kDynamic && r->rb->useGravity()) {
            r->body->setGravity(toBt(g));
            r->body->activate(true);
        }
}

void PhysicsWorld::setLayerCollision(int a, int b, bool collide) {
    // Keeps the index within the 32 rows of the matrix: 33 is taken as 1.
    a &= 31;
    b &= 31;
    Impl& im = *impl_;
    const uint32_t before[2] = {im.matrix[a], im.matrix[b]};
    if (collide) {
        // Both rows are changed together, because the matrix has to stay symmetric for the answer
        // not to depend on the order of the layers.
        im.matrix[a] |= layerBit(b);
        im.matrix[b] |= layerBit(a);
    } else {
        im.matrix[a] &= ~layerBit(b);
        im.matrix[b] &= ~layerBit(a);
    }
    // Setting what is already set must not cost a re-add of the whole world.
    if (before[0] == im.matrix[a] && before[1] == im.matrix[b]) return;
    im.matrixDirty = true;
    // Called from a contact callback this does nothing yet; matrixDirty stays set until the flush
    // at the end of the step.
    im.flush();
}

bool PhysicsWorld::layersCollide(int a, int b) const { return impl_->layersCollide(a, b); }
uint32_t PhysicsWorld::collisionMask(int layer) const { return impl_->matrix[layer & 31]; }

size_t PhysicsWorld::bodyCount() const { return impl_->bodies.size(); }

// Counts colliders that stand alone in the world, static triggers included; those without a usable
// shape have no object and are left out.
size_t PhysicsWorld::staticColliderCount() const {
    size_t n = 0;
    for (const ColliderRec* r : impl_->colliders)
        if (r->object && !r->owner) ++n;
    return n;
}

uint64_t PhysicsWorld::stepCount() const { return impl_->step; }

uint64_t PhysicsWorld::stateHash() const {
    std::vector<const BodyRec*> sorted(impl_->bodies.begin(), impl_->bodies.end());
    // Removals shuffle the list of bodies, so it is put in id order before hashing.
    std::sort(sorted.begin(), sorted.end(), [](const BodyRec* a, const BodyRec* b) { return a->id < b->id; });
    uint64_t h = 1469598103934665603ULL;
    auto mix = [&h](const void* p, size_t n) {
        const auto* c = static_cast<const unsigned char*>(p);
        // Each byte is mixed in and then multiplied through, so the same values in another order
        // give another hash.
        for (size_t i = 0; i < n; ++i) h = (h ^ c[i]) * 1099511628211ULL;
    };
    for (const BodyRec* r : sorted) {
        if (!r->body) continue;
        const btTransform& t = r->body->getWorldTransform();
        const btVector3& o = t.getOrigin();
        const btQuaternion q = t.getRotation();
        // The exact bits of position and rotation are hashed, so the smallest rounding difference
        // shows. Velocities are not part of it.
        const float v[7] = {o.x(), o.y(), o.z(), q.x(), q.y(), q.z(), q.w()};
        mix(v, sizeof(v));
    }
    return h;
}

Rigidbody* RaycastHit::rigidbody() const { return collider ? collider->attachedRigidbody() : nullptr; }
GameObject* RaycastHit::gameObject() const { return collider ? &collider->gameObject() : nullptr; }

// Makes the physics components known to the registry; each further component type of this kind
// needs its own line here.
void registerPhysicsTypes(TypeRegistry& registry) {
    registry.add<Rigidbody>();
    registry.add<BoxCollider>();
    registry.add<SphereCollider>();
    registry.add<CapsuleCollider>();
    registry.add<MeshCollider>();
}

}  // namespace pb
