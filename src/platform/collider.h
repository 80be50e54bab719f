// Colliders: the shapes physics sees. A collider belongs to the nearest Rigidbody on its
// object or above it; colliders on child objects of a body form one compound body and each
// contact names the child collider that touched. A collider with no body above it is
// static. A trigger collider takes no part in collisions and reports what enters it.
//
// Sizes are in the object's local units and the object's scale multiplies them. A collider
// on a body reads the scale when it is enabled or its size changes; a collider without a
// body also follows later scale changes. A collider re-parented under another body joins
// that body at the next step.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/physics.h"
#include "platform/render.h"

class btCollisionShape;

namespace pb {

namespace physics_detail {
struct ColliderRec;
struct ShapeBuild;
}  // namespace physics_detail

class Collider : public Component {
    PB_COMPONENT(Collider, Component)
public:
    ~Collider() override;

    void fields(FieldVisitor& v) override;
    void checkData(std::vector<DataError>& errors) override;
    void onEnable() override;
    void onDisable() override;

    bool isTrigger() const { return isTrigger_; }
    void setIsTrigger(bool trigger);
    // Offset of the shape from the object's origin, in local units.
    Vec3 center() const { return center_; }
    void setCenter(Vec3 c);
    // Surface friction (0 = ice) and bounciness (0 = no bounce, 1 = keeps its speed).
    // Two touching colliders use the geometric mean of their values. A body's colliders
    // share the values of its first collider.
    float friction() const { return friction_; }
    void setFriction(float f);
    float bounciness() const { return bounciness_; }
    void setBounciness(float b);

    // The body this collider belongs to (null for a static collider or while disabled).
    Rigidbody* attachedRigidbody() const;

protected:
    Collider() = default;
    // Subclasses call this when a size changes: the shape is rebuilt.
    void shapeChanged();
    // What is wrong with the data (empty when it can make a shape). Bad data fails to load;
    // made in code, it gets an error on the console and the collider stays inert until fixed.
    virtual std::string problems() const;
    // Builds the shape for the given absolute scale from data without problems. `dynamic`
    // is true under a dynamic body.
    virtual btCollisionShape* buildShape(Vec3 scale, bool dynamic, physics_detail::ShapeBuild& out) = 0;
    virtual const char* typeName() const = 0;

private:
    friend class PhysicsWorld;
    friend struct PhysicsWorld::Impl;

    bool isTrigger_ = false;
    Vec3 center_{};
    float friction_ = 0.6f;
    float bounciness_ = 0.0f;

    // Simulation state, never copied.
    physics_detail::ColliderRec* rec_ = nullptr;
    PhysicsWorld* physics_ = nullptr;
    bool wanted_ = false;
    bool queued_ = false;
};

class BoxCollider final : public Collider {
    PB_COMPONENT(BoxCollider, Collider)
public:
    void fields(FieldVisitor& v) override;
    // Full size along each local axis.
    Vec3 size() const { return size_; }
    void setSize(Vec3 s);

protected:
    std::string problems() const override;
    btCollisionShape* buildShape(Vec3 scale, bool dynamic, physics_detail::ShapeBuild& out) override;
    const char* typeName() const override { return "BoxCollider"; }

private:
    Vec3 size_{1, 1, 1};
};

class SphereCollider final : public Collider {
    PB_COMPONENT(SphereCollider, Collider)
public:
    void fields(FieldVisitor& v) override;
    float radius() const { return radius_; }
    void setRadius(float r);

protected:
    std::string problems() const override;
    btCollisionShape* buildShape(Vec3 scale, bool dynamic, physics_detail::ShapeBuild& out) override;
    const char* typeName() const override { return "SphereCollider"; }

private:
    float radius_ = 0.5f;
};

class CapsuleCollider final : public Collider {
    PB_COMPONENT(CapsuleCollider, Collider)
public:
    void fields(FieldVisitor& v) override;
    float radius() const { return radius_; }
    void setRadius(float r);
    // Total height, end to end, including both rounded caps.
    float height() const { return height_; }
    void setHeight(float h);
    // Local axis of the capsule: 0 = x, 1 = y, 2 = z.
    int direction() const { return direction_; }
    void setDirection(int axis);

protected:
    std::string problems() const override;
    btCollisionShape* buildShape(Vec3 scale, bool dynamic, physics_detail::ShapeBuild& out) override;
    const char* typeName() const override { return "CapsuleCollider"; }

private:
    float radius_ = 0.5f;
    float height_ = 2.0f;
    int direction_ = 1;
};

// A triangle mesh. Non-convex meshes suit static and kinematic colliders; under a dynamic
// body the mesh's convex hull is used instead (with a warning), as a moving concave shape
// cannot be simulated.
//
// The mesh is either listed (vertices and triangles) or the one a MeshRenderer draws for a
// built-in shape: "mesh": "sphere" in data, or setMesh(Shape) in code, so a collider can
// take the visible shape of its object.
class MeshCollider final : public Collider {
    PB_COMPONENT(MeshCollider, Collider)
public:
    // Names of the "mesh" field: "none" (the listed vertices), then the built-in shapes.
    static constexpr std::array<std::string_view, kShapeCount + 1> kMeshNames = {
        "none", "box", "sphere", "cylinder", "cone", "capsule", "plane"};

    void fields(FieldVisitor& v) override;
    void onEnable() override;
    // Takes the built-in shape's triangles (shared corners welded).
    void setMesh(Shape primitive);
    bool convex() const { return convex_; }
    void setConvex(bool convex);
    const std::vector<Vec3>& vertices() const { return vertices_; }
    // Three vertex indices per triangle.
    const std::vector<int>& triangles() const { return triangles_; }
    void setMesh(std::vector<Vec3> vertices, std::vector<int> triangles);

protected:
    std::string problems() const override;
    btCollisionShape* buildShape(Vec3 scale, bool dynamic, physics_detail::ShapeBuild& out) override;
    const char* typeName() const override { return "MeshCollider"; }

private:
    bool convex_ = false;
    int mesh_ = 0;  // index into kMeshNames
    std::vector<Vec3> vertices_;
    std::vector<int> triangles_;
};

}  // namespace pb
