/*
 * Holds the data of the collider shapes and builds Bullet shapes from it, with the object's scale
 * worked into the dimensions. Enabling, disabling and setters do not build anything here: they
 * touch the collider in the physics world, and buildShape makes the shape from the values current
 * when it is called. Each buildShape also reports a ccdRadius, taken from the shape's thinnest
 * extent or its radius. The problems methods check a shape's own fields first and then the shared
 * ones, and stop at the first fault.
 */
#include "platform/collider.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include <BulletCollision/CollisionShapes/btTriangleMesh.h>

#include "platform/data.h"
#include "platform/log.h"
#include "platform/physics_internal.h"
#include "platform/render_mesh.h"

namespace pb {

using namespace physics_detail;

namespace {
// Smallest size a scaled shape keeps: a zero scale hides an object but Bullet cannot
// simulate a shape without volume.
constexpr float kMinSize = 1e-4f;

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool nonNegative(float f) { return std::isfinite(f) && f >= 0; }

std::string shown(float f) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", double(f));
    return b;
}
std::string shown(Vec3 v) { return "[" + shown(v.x) + ", " + shown(v.y) + ", " + shown(v.z) + "]"; }

// The position in this list is the value of direction_, so the order must stay x, y, z.
constexpr std::array<std::string_view, 3> kAxes = {"x", "y", "z"};
}  // namespace

// --- Collider ---

Collider::~Collider() {
    // physics_ is kept after a disable, so a collider that was ever enabled is still forgotten
    // here.
    if (physics_) physics_->impl().forget(this);
}

void Collider::fields(FieldVisitor& v) {
    v.field("isTrigger", isTrigger_);
    v.field("center", center_);
    v.field("friction", friction_);
    v.field("bounciness", bounciness_);
}

// The isfinite tests are needed beside the range tests, because NaN compares false with everything
// and would pass as in range.
std::string Collider::problems() const {
    if (!nonNegative(friction_)) return "friction must be a number of 0 or more, found " + shown(friction_);
    if (!std::isfinite(bounciness_) || bounciness_ < 0 || bounciness_ > 1)
        return "bounciness must be from 0 to 1, found " + shown(bounciness_);
    if (!finite(center_)) return "center must be finite, found " + shown(center_);
    return "";
}

// The text up to the first space becomes the path: "radius must be finite..." gives "/radius". A
// new message in problems() must therefore open with the exact field name.
void Collider::checkData(std::vector<DataError>& errors) {
    // Each message starts with the field it is about: the error points at that field.
    if (std::string p = problems(); !p.empty())
        errors.push_back({"", "/" + p.substr(0, p.find(' ')), std::string(typeName()) + ": " + p});
}

void Collider::onEnable() {
    physics_ = &world().system<PhysicsWorld>();
    wanted_ = true;
    physics_->impl().touch(this);
}

void Collider::onDisable() {
    wanted_ = false;
    // A collider that was never enabled has nothing to withdraw.
    if (!physics_) return;
    physics_->impl().touch(this);
    // Flushed at once, unlike in onEnable, so the removal does not wait for a later flush. wanted_
    // must already be false by then.
    physics_->impl().flush();
}

// Before the first enable, or while disabled, a setter only stores its value; there is no live
// shape to refresh.
void Collider::shapeChanged() {
    if (!physics_ || !wanted_) return;
    // There may be no record yet just after enabling; the touch below is then enough.
    if (rec_) rec_->shapeDirty = true;
    physics_->impl().touch(this);
}

void Collider::setIsTrigger(bool trigger) {
    isTrigger_ = trigger;
    shapeChanged();
}

void Collider::setCenter(Vec3 c) {
    center_ = c;
    shapeChanged();
}

// Surface values take the same route as dimensions: the record is marked dirty although the
// geometry stays the same.
void Collider::setFriction(float f) {
    friction_ = f;
    shapeChanged();
}

void Collider::setBounciness(float b) {
    bounciness_ = b;
    shapeChanged();
}

Rigidbody* Collider::attachedRigidbody() const {
    if (!physics_) return nullptr;
    // Pending changes are settled first, since rec_ and its owner may be out of date until then.
    physics_->impl().flush();
    return rec_ && rec_->owner ? rec_->owner->rb : nullptr;
}

// --- BoxCollider ---

void BoxCollider::fields(FieldVisitor& v) {
    Collider::fields(v);
    v.field("size", size_);
}

void BoxCollider::setSize(Vec3 s) {
    size_ = s;
    shapeChanged();
}

std::string BoxCollider::problems() const {
    if (!finite(size_) || size_.x < 0 || size_.y < 0 || size_.z < 0)
        return "size must be finite and not negative, found " + shown(size_);
    return Collider::problems();
}

btCollisionShape* BoxCollider::buildShape(Vec3 scale, bool, ShapeBuild& out) {
    const Vec3 s = pb::scale(size_, scale);
    // Bullet takes half extents. Size [2, 0, 2] at scale 1 gives (1, 0.0001, 1), so a flat box
    // keeps some volume.
    const btVector3 half(std::max(s.x * 0.5f, kMinSize), std::max(s.y * 0.5f, kMinSize),
                         std::max(s.z * 0.5f, kMinSize));
    auto* box = new btBoxShape(half);
    // Bullet keeps the margin inside the box; small boxes get a smaller one so that their
    // corners stay sharp enough.
    const float smallest = std::min({half.x(), half.y(), half.z()});
    // The cap is a fifth of the thinnest half extent: 0.05 allows a margin of at most 0.01.
    const float margin = std::min(box->getMargin(), 0.2f * smallest);
    if (margin != box->getMargin()) box->setMargin(margin);
    out.ccdRadius = smallest;
    return box;
}

// --- SphereCollider ---

void SphereCollider::fields(FieldVisitor& v) {
    Collider::fields(v);
    v.field("radius", radius_);
}

void SphereCollider::setRadius(float r) {
    radius_ = r;
    shapeChanged();
}

std::string SphereCollider::problems() const {
    if (!nonNegative(radius_)) return "radius must be finite and not negative, found " + shown(radius_);
    return Collider::problems();
}

btCollisionShape* SphereCollider::buildShape(Vec3 scale, bool, ShapeBuild& out) {
    // A sphere cannot stretch, so the largest axis scale wins: radius 0.5 under scale (1, 2, 3)
    // becomes 1.5.
    const float r = std::max(radius_ * std::max({scale.x, scale.y, scale.z}), kMinSize);
    out.ccdRadius = r;
    return new btSphereShape(r);
}

// --- CapsuleCollider ---

void CapsuleCollider::fields(FieldVisitor& v) {
    Collider::fields(v);
    v.field("radius", radius_);
    v.field("height", height_);
    v.enumField("direction", direction_, kAxes);
}

void CapsuleCollider::setRadius(float r) {
    radius_ = r;
    shapeChanged();
}

void CapsuleCollider::setHeight(float h) {
    height_ = h;
    shapeChanged();
}

void CapsuleCollider::setDirection(int axis) {
    direction_ = axis;
    shapeChanged();
}

std::string CapsuleCollider::problems() const {
    if (!nonNegative(radius_)) return "radius must be finite and not negative, found " + shown(radius_);
    if (!nonNegative(height_)) return "height must be finite and not negative, found " + shown(height_);
    if (direction_ < 0 || direction_ > 2)
        return "direction must be 0 (x), 1 (y) or 2 (z), found " + std::to_string(direction_);
    return Collider::problems();
}

// The scale along the axis stretches the height and the other two scale the radius. With radius
// 0.5, height 3, direction 1 and scale (1, 2, 1), r is 0.5 and the cap centres lie 3 * 2 - 1 = 5
// apart. Height 0.8 at scale 1 would give -0.2, which is raised to 0.
btCollisionShape* CapsuleCollider::buildShape(Vec3 scale, bool, ShapeBuild& out) {
    const int a = direction_;
    // The modulo picks the two axes other than `a`: for 1 (y) they are 2 and 0.
    const float across = std::max(scale[(a + 1) % 3], scale[(a + 2) % 3]);
    const float r = std::max(radius_ * across, kMinSize);
    // Bullet's height is between the cap centres; ours is end to end. A capsule shorter
    // than its diameter is a sphere.
    const float between = std::max(height_ * scale[a] - 2.0f * r, 0.0f);
    out.ccdRadius = r;
    // Bullet has a class for each axis; the plain capsule stands along y.
    if (a == 0) return new btCapsuleShapeX(r, between);
    if (a == 2) return new btCapsuleShapeZ(r, between);
    return new btCapsuleShape(r, between);
}

// --- MeshCollider ---

void MeshCollider::fields(FieldVisitor& v) {
    Collider::fields(v);
    v.field("convex", convex_);
    v.enumField("mesh", mesh_, std::span<const std::string_view>(kMeshNames.data(), kMeshNames.size()));
    v.field("vertices", vertices_);
    v.field("triangles", triangles_);
}

void MeshCollider::onEnable() {
    // A collider named after a built-in shape in data builds its triangles when it starts.
    if (mesh_ > 0 && vertices_.empty()) weldPrimitive(static_cast<Shape>(mesh_ - 1), vertices_, triangles_);
    // Comes after the weld, so the vertices are in place before physics hears of this collider.
    Collider::onEnable();
}

void MeshCollider::setMesh(Shape primitive) {
    // Stored one higher than the enum value, because 0 means no built-in shape; onEnable takes the
    // 1 off again.
    mesh_ = static_cast<int>(primitive) + 1;
    weldPrimitive(primitive, vertices_, triangles_);
    shapeChanged();
}

void MeshCollider::setConvex(bool convex) {
    convex_ = convex;
    shapeChanged();
}

void MeshCollider::setMesh(std::vector<Vec3> vertices, std::vector<int> triangles) {
    // Clears the built-in choice, so that onEnable cannot replace the caller's mesh, even an empty
    // one.
    mesh_ = 0;
    vertices_ = std::move(vertices);
    triangles_ = std::move(triangles);
    shapeChanged();
}

std::string MeshCollider::problems() const {
    // Not a fault: a named shape has no vertices until onEnable welds them.
    if (vertices_.empty() && mesh_ > 0) return Collider::problems();
    if (vertices_.empty()) return "vertices must hold the mesh's points, found none";
    for (const Vec3& p : vertices_)
        if (!finite(p)) return "vertices must be finite numbers, found " + shown(p);
    // A convex mesh is the hull of its vertices; triangles are needed otherwise (a concave
    // mesh under a dynamic body falls back to its hull, but its data must still be whole).
    if (!convex_ && (triangles_.empty() || triangles_.size() % 3 != 0))
        return "triangles must hold three vertex indices per triangle, found " + std::to_string(triangles_.size()) +
               " indices";
    // Checked for convex meshes too. buildShape uses these indices without a bounds check, so bad
    // ones must be caught here.
    for (int i : triangles_)
        if (i < 0 || size_t(i) >= vertices_.size())
            return "triangles must index the vertices (0 to " + std::to_string(int(vertices_.size()) - 1) +
                   "), found index " + std::to_string(i);
    return Collider::problems();
}

btCollisionShape* MeshCollider::buildShape(Vec3 scale, bool dynamic, ShapeBuild& out) {
    // Starts inside out, so the first point sets both corners.
    btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
    for (const Vec3& p : vertices_) {
        const btVector3 q = toBt(pb::scale(p, scale));
        lo.setMin(q);
        hi.setMax(q);
    }
    const btVector3 ext = (hi - lo) * 0.5f;
    // Half the thinnest side of the bounds. Points spanning 4 x 2 x 0 give half sizes 2, 1 and 0,
    // and the floor then keeps the radius at 0.0001.
    out.ccdRadius = std::max(std::min({ext.x(), ext.y(), ext.z()}), kMinSize);
    // `dynamic` forces the hull even when the data asks for a concave mesh.
    if (convex_ || dynamic) {
        if (!convex_)
            logWarning("physics", "MeshCollider on '" + gameObject().name() +
                                      "': a concave mesh cannot move under physics; its convex hull is used");
        auto* shape = new btConvexHullShape();
        // Passing false skips updating the bounds for each point, so the single recalculation
        // after the loop is required.
        for (const Vec3& p : vertices_) shape->addPoint(toBt(pb::scale(p, scale)), false);
        shape->recalcLocalAabb();
        // The hull's margin lies outside its points; keep it thin so that things rest on
        // the visible surface.
        shape->setMargin(0.005f);
        return shape;
    }
    auto mesh = std::make_unique<btTriangleMesh>(true, false);
    // The bound t + 2 keeps a leftover one or two indices from being read as a triangle.
    for (size_t t = 0; t + 2 < triangles_.size(); t += 3)
        mesh->addTriangle(toBt(pb::scale(vertices_[size_t(triangles_[t])], scale)),
                          toBt(pb::scale(vertices_[size_t(triangles_[t + 1])], scale)),
                          toBt(pb::scale(vertices_[size_t(triangles_[t + 2])], scale)), false);
    // The Bullet shape keeps a plain pointer to the triangle mesh and does not own it.
    auto* shape = new btBvhTriangleMeshShape(mesh.get(), true);
    // Ownership goes out with the result; the mesh must outlive the shape that reads it.
    out.mesh = std::move(mesh);
    return shape;
}

}  // namespace pb
