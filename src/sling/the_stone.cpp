/*
 * Runs a stone from spawn to removal. The fade routine starts with the stone, and contact or an
 * explicit fade starts it again; the earliest run reaches the destroy first, so a later one does
 * not extend the stone's life. The fever state is read twice, for the look at spawn and for the
 * effect at contact, and the two can differ.
 */
#include "sling/the_stone.h"

#include "feedback/haptic_manager.h"
#include "platform/tween_animation.h"
#include "platform/world.h"
#include "sling/fever_mode.h"
#include "sling/sling_controller.h"

namespace pb {

void TheStone::fields(FieldVisitor& v) {
    v.field("rb", rb);
    v.field("trailObject", trailObject);
    v.field("tweenObject", tweenObject);
    v.field("electricTrail", electricTrail);
    v.field("electricEffect", electricEffect);
    v.field("explosiveRange", explosiveRange);
    v.field("hitFx", hitFx);
    v.field("hasCollided", hasCollided);
    v.field("collisonX", collisonX);
    v.op("setTheTypeOfTheStone", &TheStone::setTheTypeOfTheStone);
    v.op("justCollided", &TheStone::justCollided);
    v.op("FadeTheStone", &TheStone::FadeTheStone);
}

void TheStone::start() {
    sling_ = world().findObjectOfType<SlingController>();
    startRoutine(sequencedFadeAndKill());
}

void TheStone::onCollisionEnter(const Collision&) { justCollided(); }

void TheStone::setTheTypeOfTheStone() {
    if (!FeverMode::running()) {
        if (GameObject* t = trailObject.get()) t->setActive(true);
    } else {
        if (GameObject* t = electricTrail.get()) t->setActive(true);
        if (GameObject* e = electricEffect.get()) e->setActive(true);
    }
}

void TheStone::justCollided() {
    // Later contacts stop here, so one stone gives one haptic pulse, one effect and a single
    // increment of collisonX.
    if (hasCollided) return;
    if (HapticManager* haptics = HapticManager::instance.get()) haptics->playTheHeavyHaptics();
    hasCollided = true;
    if (Rigidbody* body = rb.get()) body->setUseGravity(true);
    // The fever state of this moment picks the effect, not the one of the shot.
    GameObject* fx = (FeverMode::running() ? explosiveRange : hitFx).get();
    if (fx) {
        // Detached with its world pose kept, so the effect stays at the point of contact and
        // outlives the stone, with its own 2 s limit.
        fx->transform().setParent(nullptr, true);
        fx->setActive(true);
        world().destroy(fx, 2.0f);
    }
    collisonX += 1;
    startRoutine(sequencedFadeAndKill());
}

void TheStone::FadeTheStone() { startRoutine(sequencedFadeAndKill()); }

Routine TheStone::sequencedFadeAndKill() {
    // The spin is stopped and the rotation reset before the waits; trails go off after 1 s and the
    // object after 2 s.
    if (GameObject* t = tweenObject.get()) {
        if (auto* tween = t->getComponent<TweenAnimation>()) tween->pause();
        t->transform().setRotation(Quat::identity());
    }
    co_await wait(1.0f);
    if (GameObject* t = trailObject.get()) t->setActive(false);
    if (GameObject* t = electricTrail.get()) t->setActive(false);
    co_await wait(1.0f);
    world().destroy(&gameObject());
}

// Lets a target accept a contact from a child collider of the stone, not just from the object that
// holds the component.
TheStone* TheStone::of(const GameObject* other) {
    if (!other || !other->alive()) return nullptr;
    if (auto* s = other->getComponentInParent<TheStone>(true)) return s;
    const GameObject* root = other;
    while (root->transform().parent()) root = root->transform().parent();
    return root->getComponent<TheStone>();
}

}  // namespace pb
