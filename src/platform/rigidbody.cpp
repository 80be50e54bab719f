/*
 * Carries a component's settings and pushes over to its Bullet body. Setters store the value in
 * the component first, then hand the physics world an operation on the body through bodyOp().
 * Changes that add, remove or rebuild the body go through touch() instead, and velocity reads call
 * flush() first so pending changes count. Before the first onEnable() sets physics_, setters only
 * store their value and pushes do nothing.
 */
#include "platform/rigidbody.h"

#include <array>
#include <cmath>
#include <string>

#include "platform/data.h"
#include "platform/log.h"
#include "platform/physics_internal.h"

namespace pb {

using namespace physics_detail;

Rigidbody::~Rigidbody() {
    // The physics world keeps pointers to this component, in its records or its list of pending
    // changes, so it must drop them before the memory goes.
    if (physics_) physics_->impl().forget(this);
}

namespace {
// In the order of the CollisionDetection values: 0 is discrete, 1 is continuous.
constexpr std::array<std::string_view, 2> kDetectionModes = {"discrete", "continuous"};
}

void Rigidbody::fields(FieldVisitor& v) {
    v.field("mass", mass_);
    v.field("drag", drag_);
    v.field("angularDrag", angularDrag_);
    v.field("useGravity", useGravity_);
    v.field("isKinematic", isKinematic_);
    v.field("constraints", constraints_);
    v.field("collisionDetection", collisionDetection_, kDetectionModes);
    v.field("sleepThreshold", sleepThreshold_);
}

void Rigidbody::checkData(std::vector<DataError>& errors) {
    auto add = [&](const std::string& p) { errors.push_back({"", "", "Rigidbody: " + p}); };
    // The comparisons here are written negated so that NaN fails them too: NaN > 0 is false, so it
    // is reported. Infinity passes the comparison and needs the isfinite test.
    if (!(mass_ > 0.0f) || !std::isfinite(mass_)) add("mass must be above 0, found " + std::to_string(mass_));
    if (!(drag_ >= 0.0f) || !(angularDrag_ >= 0.0f)) add("drag and angularDrag must be 0 or more");
    if (!(sleepThreshold_ >= 0.0f)) add("sleepThreshold must be 0 or more");
    // Bullet cannot simulate a body of no size or turned inside out.
    const Vec3 sc = transform().lossyScale();
    // One infinite axis makes the sum infinite, so a single isfinite test covers all three.
    if (!(sc.x > 0.0f && sc.y > 0.0f && sc.z > 0.0f) || !std::isfinite(sc.x + sc.y + sc.z))
        errors.push_back({"", "",
                          "Rigidbody: the object's scale must be above 0 on every axis, found [" +
                              std::to_string(sc.x) + ", " + std::to_string(sc.y) + ", " + std::to_string(sc.z) + "]"});
    // kFreezeAll is 2 + 4 + 8 + 16 + 32 + 64 = 126, so 1, 128 or a negative number leaves a bit
    // outside the mask and is reported.
    if (constraints_ & ~kFreezeAll)
        add("constraints must combine the freeze bits 2 to 64 (126 freezes all), found " +
            std::to_string(constraints_));
}

void Rigidbody::onEnable() {
    physics_ = &world().system<PhysicsWorld>();
    wanted_ = true;
    physics_->impl().touch(this);
}

void Rigidbody::onDisable() {
    // physics_ stays set after disabling; wanted_ alone tells that the body should no longer be
    // simulated.
    wanted_ = false;
    if (!physics_) return;
    physics_->impl().touch(this);
    // Applies the queued change without waiting for the next step or query.
    physics_->impl().flush();
}

void Rigidbody::setMass(float mass) {
    if (!(mass > 0.0f) || !std::isfinite(mass)) {
        logError("physics", "Rigidbody on '" + gameObject().name() + "': mass must be above 0, found " +
                                std::to_string(mass) + "; kept " + std::to_string(mass_));
        return;
    }
    mass_ = mass;
    if (!physics_) return;
    PhysicsWorld::Impl& im = physics_->impl();
    im.bodyOp(this, [&im, mass](Rigidbody& rb, btRigidBody& b) {
        // Bullet gives bodies that forces do not move a mass of zero, so only a dynamic body takes
        // the new one; for the others mass_ just keeps it.
        if (rb.rec_->kind != kDynamic) return;
        // Inertia depends on the mass and is worked out anew. setMassProps() stores it in the
        // body's own axes; updateInertiaTensor() then refreshes the world-axes version that
        // turning uses.
        b.setMassProps(mass, im.inertiaOf(rb.rec_, mass));
        b.updateInertiaTensor();
        b.activate(true);
    });
}

void Rigidbody::setUseGravity(bool on) {
    useGravity_ = on;
    if (!physics_) return;
    PhysicsWorld::Impl& im = physics_->impl();
    im.bodyOp(this, [&im](Rigidbody& rb, btRigidBody& b) {
        im.applyGravity(rb.rec_);
        // A sleeping body is not integrated, so without waking it the new gravity would not show.
        b.activate(true);
    });
}

void Rigidbody::setIsKinematic(bool on) {
    if (isKinematic_ == on) return;
    // A disabled body has nothing to rebuild: onEnable() queues it anyway, with the flag already
    // stored.
    isKinematic_ = on;
    // Switching rebuilds the body; done at the next step or query, or after the callbacks.
    if (physics_ && wanted_) physics_->impl().touch(this);
}

void Rigidbody::setDrag(float drag) {
    drag_ = drag;
    if (!physics_) return;
    // Bullet sets both dampings in one call, so the operation reads both fields from the
    // component. Bullet's damping is the share of speed lost per second while drag is an exponent,
    // hence dampingOf().
    physics_->impl().bodyOp(
        this, [](Rigidbody& rb, btRigidBody& b) { b.setDamping(dampingOf(rb.drag_), dampingOf(rb.angularDrag_)); });
}

void Rigidbody::setAngularDrag(float drag) {
    angularDrag_ = drag;
    // Passing the unchanged drag_ sends both values on, which works because angularDrag_ is
    // already stored.
    setDrag(drag_);
}

void Rigidbody::setConstraints(int constraints) {
    // Bits outside the mask are dropped silently, where checkData() reports them: 3 becomes 2,
    // freezing position X only.
    constraints_ = constraints & kFreezeAll;
    if (!physics_) return;
    physics_->impl().bodyOp(this, [](Rigidbody& rb, btRigidBody& b) {
        PhysicsWorld::Impl::setFactors(b, rb.constraints_);
        b.activate(true);
    });
}

void Rigidbody::setCollisionDetection(CollisionDetection mode) {
    collisionDetection_ = mode;
    if (!physics_) return;
    physics_->impl().bodyOp(this, [](Rigidbody& rb, btRigidBody& b) {
        const float r = rb.rec_->ccdRadius;
        const bool on = rb.collisionDetection_ == CollisionDetection::Continuous && r > 0;
        // Bullet sweeps a body only when it moves farther in a step than the threshold, and a
        // threshold of 0 turns sweeping off. With a ccdRadius of 0.2, a move above 0.2 is swept
        // with a sphere of radius 0.1.
        b.setCcdMotionThreshold(on ? r : 0.0f);
        b.setCcdSweptSphereRadius(on ? 0.5f * r : 0.0f);
    });
}

void Rigidbody::setSleepThreshold(float speed) {
    // Negative, infinite and NaN speeds all become 0, which means the body never falls asleep.
    sleepThreshold_ = std::isfinite(speed) ? std::max(0.0f, speed) : 0.0f;
    if (!physics_) return;
    PhysicsWorld::Impl& im = physics_->impl();
    im.bodyOp(this, [&im](Rigidbody& rb, btRigidBody& b) {
        b.setSleepingThresholds(rb.sleepThreshold_, rb.sleepThreshold_);
        im.applySleep(rb.rec_);
    });
}

Vec3 Rigidbody::velocity() const {
    if (!physics_) return {};
    physics_->impl().flush();
    // Zero while there is no body, for example when the component was never enabled.
    return rec_ && rec_->body ? fromBt(rec_->body->getLinearVelocity()) : Vec3{};
}

void Rigidbody::setVelocity(Vec3 v) {
    if (!physics_) return;
    physics_->impl().bodyOp(this, [v](Rigidbody& rb, btRigidBody& b) {
        if (rb.rec_->kind != kDynamic) return;
        // Bullet does not apply the linear factor to a velocity set directly, so it is multiplied
        // in here to keep frozen axes still: (3, 4, 0) with Y frozen becomes (3, 0, 0).
        b.setLinearVelocity(toBt(v) * b.getLinearFactor());
        b.activate(true);
    });
}

Vec3 Rigidbody::angularVelocity() const {
    if (!physics_) return {};
    physics_->impl().flush();
    return rec_ && rec_->body ? fromBt(rec_->body->getAngularVelocity()) : Vec3{};
}

void Rigidbody::setAngularVelocity(Vec3 w) {
    if (!physics_) return;
    physics_->impl().bodyOp(this, [w](Rigidbody& rb, btRigidBody& b) {
        if (rb.rec_->kind != kDynamic) return;
        b.setAngularVelocity(toBt(w) * b.getAngularFactor());
        b.activate(true);
    });
}

void Rigidbody::addForce(Vec3 force, ForceMode mode) {
    if (!physics_) return;
    physics_->impl().bodyOp(this, [force, mode](Rigidbody& rb, btRigidBody& b) {
        if (rb.rec_->kind == kDynamic) push(b, toBt(force), mode);
    });
}

void Rigidbody::addForceAtPosition(Vec3 force, Vec3 worldPosition, ForceMode mode) {
    if (!physics_) return;
    physics_->impl().bodyOp(this, [force, worldPosition, mode](Rigidbody& rb, btRigidBody& b) {
        if (rb.rec_->kind != kDynamic) return;
        // Bullet takes the point as an offset from the centre of mass, in world axes; the farther
        // the force's line passes from the centre, the more the body turns.
        const btVector3 rel = toBt(worldPosition) - b.getCenterOfMassPosition();
        // Dividing by the inverse mass multiplies by the mass, which Bullet divides out again: an
        // acceleration of 3 on a mass of 2 becomes a force of 3 / 0.5 = 6. The dynamic check above
        // keeps the inverse mass from being zero.
        btVector3 f = toBt(force);
        // Acceleration and velocity change ignore the mass.
        if (mode == ForceMode::Acceleration || mode == ForceMode::VelocityChange) f /= b.getInvMass();
        // Forces add up and act over the coming step; impulses change the velocity at once.
        if (mode == ForceMode::Force || mode == ForceMode::Acceleration)
            b.applyForce(f, rel);
        else
            b.applyImpulse(f, rel);
        b.activate(true);
    });
}

void Rigidbody::addTorque(Vec3 torque, ForceMode mode) {
    if (!physics_) return;
    // Read at the call, so an operation that has to wait still uses the step length of that
    // moment.
    const float dt = world().time().fixedDeltaTime;
    physics_->impl().bodyOp(this, [torque, mode, dt](Rigidbody& rb, btRigidBody& b) {
        if (rb.rec_->kind != kDynamic) return;
        const btVector3 t = toBt(torque);
        switch (mode) {
            case ForceMode::Force: b.applyTorque(t); break;
            case ForceMode::Impulse: b.applyTorqueImpulse(t); break;
            // Angular acceleration for one step, or an angular velocity change, whatever
            // the inertia.
            case ForceMode::Acceleration:
                // With a step of 0.02 s, an acceleration of 10 adds 0.2 rad/s, once per call.
                // Frozen axes get nothing, since their angular factor is 0.
                b.setAngularVelocity(b.getAngularVelocity() + t * b.getAngularFactor() * dt);
                break;
            case ForceMode::VelocityChange:
                b.setAngularVelocity(b.getAngularVelocity() + t * b.getAngularFactor());
                break;
        }
        b.activate(true);
    });
}

void Rigidbody::addExplosionForce(float force, Vec3 center, float radius, float upwardsModifier, ForceMode mode) {
    if (!physics_) return;
    PhysicsWorld::Impl& im = physics_->impl();
    im.bodyOp(this, [&im, force, center, radius, upwardsModifier, mode](Rigidbody& rb, btRigidBody&) {
        im.explodeOne(rb.rec_, force, center, radius, upwardsModifier, mode);
    });
}

Vec3 Rigidbody::position() const {
    // Reads the pose as it stands, without the flush() that velocity() does, so changes still
    // queued do not show here.
    if (rec_ && rec_->inWorld) return fromBt(rec_->body->getWorldTransform().getOrigin());
    return transform().position();
}

Quat Rigidbody::rotation() const {
    if (rec_ && rec_->inWorld) return fromBt(rec_->body->getWorldTransform().getRotation());
    return transform().rotation();
}

bool Rigidbody::isSleeping() const {
    if (physics_) physics_->impl().flush();
    // A body outside the simulation counts as not sleeping.
    return rec_ && rec_->inWorld && rec_->body->getActivationState() == ISLAND_SLEEPING;
}

void Rigidbody::wakeUp() {
    if (!physics_) return;
    // The true forces activation; without it Bullet ignores the call for static and kinematic
    // bodies.
    physics_->impl().bodyOp(this, [](Rigidbody&, btRigidBody& b) { b.activate(true); });
}

void Rigidbody::sleep() {
    if (!physics_) return;
    physics_->impl().bodyOp(this, [](Rigidbody& rb, btRigidBody& b) {
        if (rb.rec_->kind != kDynamic) return;
        // Cleared first, so that a later wake-up does not resume the old motion.
        b.setLinearVelocity(btVector3(0, 0, 0));
        b.setAngularVelocity(btVector3(0, 0, 0));
        b.setActivationState(ISLAND_SLEEPING);
    });
}

}  // namespace pb
