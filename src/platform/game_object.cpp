/*
 * Keeps the object tree's placement and forwards object changes to the world. Each transform
 * stores local position, rotation and scale, and its world matrix is a cache rebuilt on demand
 * from the parent's. Setters mark the whole subtree stale, and world-space setters convert into
 * the parent's space before storing. Re-parenting updates the links on both sides, then the stale
 * marks, then the active state.
 */
#include "platform/game_object.h"

#include <algorithm>

#include "platform/component.h"
#include "platform/world.h"

namespace pb {

// --- Transform ---

void Transform::markDirty() {
    // Stopping here relies on a rule: below a stale transform everything is already stale. It
    // holds because localToWorld refreshes the ancestors before it clears a child's flag.
    if (dirty_) return;
    dirty_ = true;
    for (GameObject* c : children_) c->transform_.markDirty();
}

void Transform::setLocalPosition(Vec3 p) {
    localPosition_ = p;
    dirty_ = false;  // force propagation even if already dirty below
    markDirty();
}

void Transform::setLocalRotation(Quat q) {
    localRotation_ = q.normalized();
    dirty_ = false;
    markDirty();
}

void Transform::setLocalScale(Vec3 s) {
    localScale_ = s;
    dirty_ = false;
    markDirty();
}

const Mat4& Transform::localToWorld() const {
    if (dirty_) {
        Mat4 local = Mat4::trs(localPosition_, localRotation_, localScale_);
        // The recursion refreshes stale ancestors first, so a deep read costs one matrix product
        // per stale level. This const method writes the cache.
        world_ = parent_ ? parent_->transform_.localToWorld() * local : local;
        dirty_ = false;
    }
    return world_;
}

Vec3 Transform::position() const {
    const Mat4& m = localToWorld();
    // Elements 12 to 14 hold the matrix's translation.
    return {m.m[12], m.m[13], m.m[14]};
}

// Composed from the local rotations up the chain rather than taken from the matrix, so scale does
// not affect it. It is recomputed on each call.
Quat Transform::rotation() const {
    Quat q = localRotation_;
    for (GameObject* p = parent_; p; p = p->transform_.parent_) q = p->transform_.localRotation_ * q;
    return q.normalized();
}

// Combines the scales alone and ignores rotations between levels, so under a rotated child of an
// unevenly scaled parent it is only an approximation.
Vec3 Transform::lossyScale() const {
    Vec3 s = localScale_;
    for (GameObject* p = parent_; p; p = p->transform_.parent_) s = pb::scale(s, p->transform_.localScale_);
    return s;
}

void Transform::setPosition(Vec3 p) {
    if (!parent_) {
        setLocalPosition(p);
        return;
    }
    setLocalPosition(parent_->transform_.inverseTransformPoint(p));
}

void Transform::setRotation(Quat q) {
    if (!parent_) {
        setLocalRotation(q);
        return;
    }
    // World rotation is parent * local, so the local part is the parent's inverse times q.
    setLocalRotation(parent_->transform_.rotation().inverse() * q);
}

void Transform::setPositionAndRotation(Vec3 p, Quat q) {
    setPosition(p);
    setRotation(q);
}

// In local mode delta is turned by the object's own world rotation but not scaled, so a length of
// 1 stays 1 world unit.
void Transform::translate(Vec3 delta, bool worldSpace) {
    if (worldSpace)
        setPosition(position() + delta);
    else
        setPosition(position() + rotation() * delta);
}

void Transform::rotate(Vec3 eulerDegrees, bool worldSpace) {
    Quat r = Quat::euler(eulerDegrees);
    if (worldSpace)
        setRotation(r * rotation());
    else
        setLocalRotation(localRotation_ * r);
}

void Transform::lookAt(Vec3 target, Vec3 worldUp) {
    Vec3 dir = target - position();
    // A target within about a millionth of a unit gives no usable direction, so the rotation is
    // left alone.
    if (dir.sqrLength() < 1e-12f) return;
    setRotation(Quat::lookRotation(dir, worldUp));
}

// The walk starts at the owner, so an object counts as a child of itself. setParent depends on
// this to refuse making an object its own parent.
bool Transform::isChildOf(const GameObject& ancestor) const {
    for (const GameObject* p = &owner_; p; p = p->transform_.parent_)
        if (p == &ancestor) return true;
    return false;
}

GameObject& Transform::root() const {
    GameObject* o = &owner_;
    while (o->transform_.parent_) o = o->transform_.parent_;
    return *o;
}

size_t Transform::siblingIndex() const {
    const auto& list = parent_ ? parent_->transform_.children_ : owner_.world().roots();
    auto it = std::find(list.begin(), list.end(), &owner_);
    return it == list.end() ? 0 : size_t(it - list.begin());
}

// The index counts positions after removal: moving A to 1 in [A, B, C] gives [B, A, C]. Larger
// indexes mean the end, and root objects are not reordered.
void Transform::setSiblingIndex(size_t index) {
    if (!parent_) return;
    auto& list = parent_->transform_.children_;
    auto it = std::find(list.begin(), list.end(), &owner_);
    if (it == list.end()) return;
    list.erase(it);
    index = std::min(index, list.size());
    list.insert(list.begin() + long(index), &owner_);
}

// The path is relative to this object; an empty one returns the object itself, and ".." above a
// root gives null. The first living child with a matching name is taken at each step, with no
// return to a later namesake if the rest of the path fails.
GameObject* Transform::find(std::string_view path) const {
    const GameObject* cur = &owner_;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            cur = cur->transform_.parent_;
            if (!cur) return nullptr;
            continue;
        }
        const GameObject* next = nullptr;
        for (GameObject* c : cur->transform_.children_)
            if (c->alive() && c->name() == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        cur = next;
    }
    return const_cast<GameObject*>(cur);
}

bool Transform::setParent(GameObject* newParent, bool keepWorld) {
    if (newParent == parent_) return true;
    if (!owner_.alive()) return false;
    // A parent on its way out would take the child with it.
    if (newParent && !newParent->alive()) return false;
    if (newParent && newParent->transform_.isChildOf(owner_)) return false;  // a cycle
    // The world pose must be read before the links change, since these calls walk through parent_.
    Vec3 wp = position();
    Quat wr = rotation();
    Vec3 ws = lossyScale();
    World& world = owner_.world();
    if (parent_) {
        auto& siblings = parent_->transform_.children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), &owner_), siblings.end());
    } else {
        world.setRootState(&owner_, false);
    }
    parent_ = newParent;
    if (parent_)
        parent_->transform_.children_.push_back(&owner_);
    else
        world.setRootState(&owner_, true);
    // A re-parented object is no longer kept across loads on its own.
    if (parent_) owner_.persistent_ = false;
    if (keepWorld) {
        Vec3 ps = parent_ ? parent_->transform_.lossyScale() : Vec3::one();
        // A parent scale of 0 cannot be undone, so that axis becomes 0. Otherwise a world scale of
        // 2 under a parent scale of 4 is stored as 0.5.
        auto div = [](float a, float b) { return b != 0.0f ? a / b : 0.0f; };
        localScale_ = {div(ws.x, ps.x), div(ws.y, ps.y), div(ws.z, ps.z)};
        dirty_ = false;
        markDirty();
        setRotation(wr);
        setPosition(wp);
    } else {
        dirty_ = false;
        markDirty();
    }
    // Done once the links are final, so the world sees the new parent.
    world.refreshActive(&owner_);
    return true;
}

// --- GameObject ---

GameObject::~GameObject() = default;

// Out-of-range layers are clamped, so 40 becomes 31.
void GameObject::setLayer(int layer) { layer_ = std::clamp(layer, 0, 31); }

void GameObject::setActive(bool active) {
    if (!alive() || activeSelf_ == active) return;
    activeSelf_ = active;
    world().refreshActive(this);
}

Component* GameObject::addComponent(const ComponentType& type) {
    if (!alive() || !type.create) return nullptr;
    return world().attachComponent(this, type);
}

// Only the first living component that has the operation receives the call. Returning straight
// after invoke also means the loop never continues over a component list the operation may have
// changed.
bool GameObject::callOperation(std::string_view name, const Arg& arg) {
    for (const auto& c : components_) {
        if (!c->alive()) continue;
        if (const Operation* op = c->type().findOperation(name)) {
            op->invoke(*c, arg);
            return true;
        }
    }
    return false;
}

}  // namespace pb
