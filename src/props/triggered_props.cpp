/*
 * Turns contacts into one-off changes in the scene. Each trigger or collision callback first
 * decides whether what arrived counts, mostly through the stone helpers, which differ in whether
 * they look at the object, its ancestors or its root. It then switches objects on or off, spawns
 * effect copies or destroys things. Props that react once set a flag before doing so, and later
 * contacts stop at it. Steps that need time run as routines on the prop: the button's delay, the
 * water's cooldown and the camera watch, which needs no contact at all.
 */
#include "props/triggered_props.h"

#include "enemies/bird.h"
#include "enemies/hunter.h"
#include "game/markers.h"
#include "game/strike_trace.h"
#include "platform/camera.h"
#include "platform/collider.h"
#include "platform/rigidbody.h"
#include "platform/trace.h"
#include "platform/world.h"
#include "props/crates.h"
#include "props/stone_contact.h"

namespace pb {

namespace {

// The object of the body behind a contact (the collider's own object for a static one).
GameObject* bodyObject(const Collision& c) { return c.rigidbody ? &c.rigidbody->gameObject() : c.gameObject; }

}  // namespace

// --- BallonProp ---

void BallonProp::fields(FieldVisitor& v) {
    v.field("hasPopped", hasPopped);
    v.field("allBallons", allBallons);
    v.field("popFx", popFx);
    v.field("weight", weight);
}

// Looks at the root of what entered, so a collider on a child part of a stone counts, while a
// stone parented under some other object does not.
void BallonProp::onTriggerEnter(Collider& other) {
    if (hasPopped || !stoneAtRoot(&other.gameObject())) return;
    hasPopped = true;
    game::traceHit(world(), gameObject().name(), "balloon");
    if (GameObject* fx = popFx.get()) fx->setActive(true);
    if (GameObject* w = weight.get()) {
        // Moved out before the balloons are switched off below: a weight sitting under allBallons
        // would otherwise vanish with them. Ending kinematic mode then hands its body to the
        // physics simulation, which lets it fall.
        w->transform().setParent(&gameObject(), true);
        if (Rigidbody* body = w->getComponent<Rigidbody>()) body->setIsKinematic(false);
    }
    if (GameObject* balloons = allBallons.get()) balloons->setActive(false);
}

// --- ButtonTrigger ---

void ButtonTrigger::fields(FieldVisitor& v) {
    v.field("objectToActivate", objectToActivate);
    v.field("delayToActivate", delayToActivate);
    v.field("indicatorFx", indicatorFx);
    v.field("HitFx", HitFx);
    v.field("aimableScriptObject", aimableScriptObject);
    v.field("buttonPushInAnimation", buttonPushInAnimation);
    v.field("hasTriggered", hasTriggered);
}

// Hides the target at start, so the scene may leave it active; activate() is what brings it back.
void ButtonTrigger::start() {
    if (GameObject* o = objectToActivate.get()) o->setActive(false);
}

void ButtonTrigger::onCollisionEnter(const Collision& c) {
    if (hasTriggered) return;
    GameObject* stone = stoneInParents(bodyObject(c));
    if (!stone) return;
    // Set before any effect runs, so a further contact, from this stone or another, cannot start a
    // second activation.
    hasTriggered = true;
    game::traceHit(world(), gameObject().name(), "button");
    if (TweenAnimation* push = buttonPushInAnimation.get()) push->playById("Scale");
    if (GameObject* o = indicatorFx.get()) o->setActive(false);
    if (GameObject* o = HitFx.get()) o->setActive(true);
    // Without its stop marker the button no longer holds the walking character.
    if (GameObject* stop = aimableScriptObject.get())
        if (AimableObject* marker = stop->getComponent<AimableObject>()) world().destroy(marker);
    // The routine belongs to the button and not to the stone, so destroying the stone on the next
    // line does not cut the delay short.
    startRoutine(activate());
    world().destroy(stone);
}

Routine ButtonTrigger::activate() {
    co_await wait(delayToActivate);
    // Looked up after the wait because the object may have gone in the meantime; a null ends the
    // routine quietly.
    GameObject* o = objectToActivate.get();
    if (!o) co_return;
    o->setActive(true);
    if (TweenAnimation* t = o->getComponent<TweenAnimation>()) t->playById("Scale");
}

// --- WaterCollider ---

void WaterCollider::fields(FieldVisitor& v) {
    v.field("splashFx", splashFx);
    v.field("coolDown", coolDown);
    v.field("readyAfterCoolDown", readyAfterCoolDown);
}

// Birds and crates splash even during the cooldown and close it again for stones. A stone splashes
// only when readyAfterCoolDown is true, and must be the entering object itself, since stoneOn()
// does not look at parents.
void WaterCollider::onTriggerEnter(Collider& other) {
    // A bird or crate may enter through a collider on one of its parts: its body's object
    // is the one that carries it then.
    GameObject& entering = other.gameObject();
    Rigidbody* body = other.attachedRigidbody();
    GameObject* owner = body ? &body->gameObject() : &entering;
    TheBird* bird = entering.getComponent<TheBird>();
    if (!bird) bird = owner->getComponent<TheBird>();
    const bool crate = entering.getComponent<CrashCrate>() || owner->getComponent<CrashCrate>();
    const bool alwaysSplashes = bird || crate;
    if (!alwaysSplashes && !(stoneOn(&entering) && readyAfterCoolDown)) return;
    readyAfterCoolDown = false;
    startRoutine(coolingDown());
    if (GameObject* splash = splashFx.get()) {
        const Vec3 at = entering.transform().position();
        // The splash takes x and z from what entered and its height from the water. Something at
        // (4, -1, 7) entering water at height 0 splashes at (4, 0, 7).
        GameObject* copy =
            world().instantiate(*splash, Vec3{at.x, transform().position().y, at.z}, splash->transform().rotation());
        // The copy is switched on explicitly so that an inactive template works too, and it is
        // removed after two seconds.
        copy->setActive(true);
        world().destroy(copy, 2.0f);
    }
    // A drowned bird is no target any more: no death sequence, no headshot, no fever. One
    // already brought down (its body falling in) has died once and only splashes.
    if (bird && !bird->isDead) {
        game::traceKill(world(), bird->traceName(), "bird", false, "water");
        // Only the TheBird component is destroyed, so the bird's object stays in the scene. The
        // trace comes first because it reads the name from that component.
        world().destroy(bird);
    }
}

Routine WaterCollider::coolingDown() {
    co_await wait(coolDown);
    readyAfterCoolDown = true;
}

// --- BackWall ---

void BackWall::onTriggerEnter(Collider& other) {
    GameObject& entering = other.gameObject();
    if (GameObject* stone = stoneInParents(&entering)) world().destroy(stone);
    if (Thehunter* hunter = entering.getComponentInParent<Thehunter>()) {
        // A living hunter stays; a dead one is tidied away.
        if (!hunter->AmIAlive()) {
            // The hunter may sit on a part of a larger figure, so rootObject is preferred and the
            // component's own object is the fallback. Removal waits three seconds.
            GameObject* whole = hunter->rootObject.get();
            world().destroy(whole ? whole : &hunter->gameObject(), 3.0f);
        }
    } else if (entering.getComponent<CrashCrate>()) {
        Rigidbody* body = other.attachedRigidbody();
        // Speed counts in any direction and must exceed 10: a velocity of (6, 0, 8) has length
        // exactly 10 and the crate stays, while (6, 0, 9), about 10.8, removes it. A crate without
        // a body stays.
        if (body && body->velocity().length() > 10.0f) world().destroy(&entering);
    }
}

// --- DestroyOffscreen ---

void DestroyOffscreen::fields(FieldVisitor& v) { v.field("deltaBeforeKill", deltaBeforeKill); }

void DestroyOffscreen::onEnable() { startRoutine(watch()); }

// Checks once a second instead of every frame, so removal can come up to about a second after the
// limit is passed.
Routine DestroyOffscreen::watch() {
    for (;;) {
        co_await wait(1.0);
        Camera* cam = Camera::main(world());
        // With deltaBeforeKill at 10 and the camera at z 50, an object at z 40 gives -10 and goes,
        // one at z 41 gives -9 and stays. Without a main camera the check is skipped and tried
        // again a second later.
        if (cam && transform().position().z - cam->transform().position().z <= -deltaBeforeKill) {
            world().destroy(&gameObject());
            co_return;
        }
    }
}

// --- LimbDismember ---

void LimbDismember::fields(FieldVisitor& v) {
    v.field("fx", fx);
    v.field("hasChopped", hasChopped);
    v.op("dismemberNow", &LimbDismember::dismemberNow);
}

// The hasChopped test sits here and not in dismemberNow(), which LimbChecker calls directly.
void LimbDismember::onCollisionEnter(const Collision& c) {
    if (!hasChopped && stoneInParents(bodyObject(c))) dismemberNow();
}

void LimbDismember::dismemberNow() {
    hasChopped = true;
    if (GameObject* t = fx.get()) {
        GameObject* copy = world().instantiate(*t, transform().position(), t->transform().rotation());
        copy->setActive(true);
    }
    // Zero scale shrinks the limb and its children to nothing while the object stays active, so
    // references to it remain usable.
    transform().setLocalScale({0, 0, 0});
}

// --- LimbChecker ---

void LimbChecker::onCollisionEnter(const Collision& c) {
    if (!c.gameObject) return;
    if (LimbDismember* limb = c.gameObject->getComponent<LimbDismember>()) limb->dismemberNow();
}

}  // namespace pb
