#include "platform/ragdoll.h"

#include <cmath>

#include "platform/log.h"
#include "platform/world.h"

namespace pb {

namespace {
Quat leanRotation(float degrees) { return Quat::angleAxis(degrees, Vec3::right()); }
}  // namespace

void ActiveRagdoll::fields(FieldVisitor& v) {
    v.field("pinWeight", pinWeight);
    v.field("dead", dead);
    v.field("uprightWeight", uprightWeight);
    v.field("limpLean", limpLean);
    v.field("deadLean", deadLean);
    v.field("collapseSeconds", collapseSeconds);
    v.field("pivot", pivot);
    v.field("appliedLean", appliedLean);
    v.op("setPinWeight", &ActiveRagdoll::setPinWeight);
    v.op("setDead", &ActiveRagdoll::setDead);
}

void ActiveRagdoll::awake() {
    pinWeight = std::isfinite(pinWeight) ? clamp01(pinWeight) : 1.0f;
    // Placed dead in the scene (or copied from a dead body): it already lies there.
    collapse_ = dead ? 1.0f : 0.0f;
    deathStartLean_ = deadLean;
}

void ActiveRagdoll::setPinWeight(float weight) {
    if (!std::isfinite(weight)) {
        logWarning("ragdoll", "ActiveRagdoll on \"" + gameObject().name() + "\": pin weight must be a number; kept " +
                                  std::to_string(pinWeight));
        return;
    }
    pinWeight = clamp01(weight);
}

void ActiveRagdoll::setDead(bool isDead) {
    if (isDead == dead) return;
    if (isDead) deathStartLean_ = leanAngle();  // fall from the lean it has now
    dead = isDead;
    collapse_ = 0.0f;
}

float ActiveRagdoll::leanAngle() const {
    if (dead) {
        float c = collapse_;
        return deathStartLean_ + (deadLean - deathStartLean_) * c * c;  // falling gathers speed
    }
    float w = std::isfinite(pinWeight) ? clamp01(pinWeight) : 1.0f;
    float limp = uprightWeight > 0 ? clamp01((uprightWeight - w) / uprightWeight) : 0.0f;
    return limpLean * limp;
}

void ActiveRagdoll::lateUpdate() {
    if (dead && collapse_ < 1.0f) {
        float dt = world().time().deltaTime;
        collapse_ = collapseSeconds > 0 ? std::min(1.0f, collapse_ + dt / collapseSeconds) : 1.0f;
    }
    float angle = leanAngle();
    if (angle == 0.0f && appliedLean == 0.0f) return;  // standing straight: nothing to move
    syncBones(bonesSynced_ ? 0.0f : appliedLean);
    bonesSynced_ = true;
    pose(angle);
    appliedLean = angle;
}

// Keeps one entry per direct child. A child someone else moved since our last write (the
// animator, a tween, game code) takes that as its new pose without lean.
void ActiveRagdoll::syncBones(float undo) {
    const Quat undoRot = leanRotation(undo).inverse();
    const auto& children = transform().children();
    std::vector<Bone> next;
    next.reserve(children.size());
    for (GameObject* child : children) {
        if (!child->alive()) continue;
        const Transform& t = child->transform();
        Bone* old = nullptr;
        for (Bone& b : bones_)
            if (b.object.get() == child) old = &b;
        Bone b;
        if (old) {
            b = *old;
            if (t.localPosition() != b.writtenPosition) b.basePosition = t.localPosition();
            if (t.localRotation() != b.writtenRotation) b.baseRotation = t.localRotation();
        } else {
            // New to us. Before our first pass the children carry `appliedLean` (a copy of a
            // leaning body); a child added later carries none.
            b.object = child;
            b.basePosition = pivot + undoRot * (t.localPosition() - pivot);
            b.baseRotation = undoRot * t.localRotation();
        }
        next.push_back(std::move(b));
    }
    bones_ = std::move(next);
}

void ActiveRagdoll::pose(float angle) {
    const Quat r = leanRotation(angle);
    for (Bone& b : bones_) {
        GameObject* o = b.object.get();
        if (!o) continue;
        Transform& t = o->transform();
        t.setLocalPosition(pivot + r * (b.basePosition - pivot));
        t.setLocalRotation(r * b.baseRotation);
        b.writtenPosition = t.localPosition();
        b.writtenRotation = t.localRotation();
    }
}

// Switched off or removed: the body stands as its animation left it.
void ActiveRagdoll::onDisable() {
    if (appliedLean != 0.0f) {
        syncBones(bonesSynced_ ? 0.0f : appliedLean);
        pose(0.0f);
    }
    appliedLean = 0.0f;
    bones_.clear();
    bonesSynced_ = false;
}

}  // namespace pb
