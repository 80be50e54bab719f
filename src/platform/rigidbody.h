// A rigid body: the object moves under physics (dynamic) or follows its transform and
// pushes others (kinematic). Colliders on the object and on its children form the body's
// shape; a child object with its own Rigidbody is a separate body. The centre of mass is
// the object's origin.
//
// Setting a dynamic body's transform places it there (its velocity is kept). A kinematic
// body moved by its transform gets the velocity of the move, unless it jumped more than 2
// units in one step (then it was placed, not moved).
//
// Velocities are in units per second (angular: radians per second, world axes). Pushes
// wake a sleeping body. Changes made inside contact or trigger callbacks that rebuild the
// body (kinematic switch, enable/disable) are applied after the callbacks, and pushes given
// to such a body in the meantime are applied after that change, in order.
#pragma once

#include "platform/component.h"
#include "platform/physics.h"

namespace pb {

namespace physics_detail {
struct BodyRec;
}

// Per world axis; combine with |. Position freezing masks forces and collision response.
enum RigidbodyConstraints : int {
    kConstraintsNone = 0,
    kFreezePositionX = 1 << 1,
    kFreezePositionY = 1 << 2,
    kFreezePositionZ = 1 << 3,
    kFreezeRotationX = 1 << 4,
    kFreezeRotationY = 1 << 5,
    kFreezeRotationZ = 1 << 6,
    kFreezePosition = kFreezePositionX | kFreezePositionY | kFreezePositionZ,
    kFreezeRotation = kFreezeRotationX | kFreezeRotationY | kFreezeRotationZ,
    kFreezeAll = kFreezePosition | kFreezeRotation,
};

// Continuous: fast bodies are swept each step, so they neither tunnel through thin or
// small targets nor miss their contact event. Meant for small fast projectiles.
enum class CollisionDetection { Discrete = 0, Continuous = 1 };

class Rigidbody final : public Component {
    PB_COMPONENT(Rigidbody, Component)
public:
    Rigidbody() = default;
    ~Rigidbody() override;

    void fields(FieldVisitor& v) override;
    void checkData(std::vector<DataError>& errors) override;
    void onEnable() override;
    void onDisable() override;

    float mass() const { return mass_; }
    // Must be above 0; other values are refused with an error.
    void setMass(float mass);
    bool useGravity() const { return useGravity_; }
    void setUseGravity(bool on);
    bool isKinematic() const { return isKinematic_; }
    void setIsKinematic(bool on);
    // Speeds fall off as e^(-drag * seconds); 0 keeps them.
    float drag() const { return drag_; }
    void setDrag(float drag);
    float angularDrag() const { return angularDrag_; }
    void setAngularDrag(float drag);
    int constraints() const { return constraints_; }
    // Freezing an axis also stops the motion along it; kConstraintsNone frees every axis.
    void setConstraints(int constraints);
    CollisionDetection collisionDetection() const { return collisionDetection_; }
    void setCollisionDetection(CollisionDetection mode);
    // Speed (units/s, and rad/s for turning) below which a body may fall asleep after a
    // while; 0 keeps it awake for good.
    float sleepThreshold() const { return sleepThreshold_; }
    void setSleepThreshold(float speed);

    Vec3 velocity() const;
    void setVelocity(Vec3 v);
    Vec3 angularVelocity() const;
    void setAngularVelocity(Vec3 w);

    void addForce(Vec3 force, ForceMode mode = ForceMode::Force);
    void addForceAtPosition(Vec3 force, Vec3 worldPosition, ForceMode mode = ForceMode::Force);
    void addTorque(Vec3 torque, ForceMode mode = ForceMode::Force);
    // A push of `force` away from `center` that falls linearly from full strength at the
    // centre to zero at `radius` (distance measured to the body's nearest surface point),
    // directed from a point `upwardsModifier` below the centre, so bodies are also lifted.
    // Nothing happens beyond the radius.
    void addExplosionForce(float force, Vec3 center, float radius, float upwardsModifier = 0.0f,
                           ForceMode mode = ForceMode::Force);

    // The body's pose in the simulation (the transform's while not simulated).
    Vec3 position() const;
    Quat rotation() const;

    bool isSleeping() const;
    void wakeUp();
    void sleep();

private:
    friend class PhysicsWorld;
    friend struct PhysicsWorld::Impl;

    float mass_ = 1.0f;
    float drag_ = 0.0f;
    float angularDrag_ = 0.05f;
    bool useGravity_ = true;
    bool isKinematic_ = false;
    int constraints_ = kConstraintsNone;
    CollisionDetection collisionDetection_ = CollisionDetection::Discrete;
    float sleepThreshold_ = 0.1f;

    // Simulation state, never copied.
    physics_detail::BodyRec* rec_ = nullptr;
    PhysicsWorld* physics_ = nullptr;
    bool wanted_ = false;  // enabled and active: should be simulated
    bool queued_ = false;  // in the physics world's list of pending changes
};

}  // namespace pb
