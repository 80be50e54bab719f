/*
 * Sets off explosions and shows them. A barrel goes off through its own speed or a hard contact,
 * an ExplosiveBullet as soon as it starts; both then switch on their effect object, run explodeAt
 * around their position and destroy themselves. explodeAt hurts birds and hunters and pushes
 * bodies within the sphere. ExplosionEffect has no link to either class: it reacts to being
 * enabled, which happens when the effect object it sits on is activated. The callers of onDeath
 * set isDead first, since onDeath itself does not check it.
 */
#include "props/explosives.h"

#include <cmath>

#include "enemies/bird.h"
#include "enemies/hunter.h"
#include "game/strike_trace.h"
#include "platform/camera.h"
#include "platform/collider.h"
#include "platform/trace.h"
#include "platform/tween.h"
#include "platform/world.h"
#include "props/slow_motion.h"

namespace pb {

std::vector<Collider*> explodeAt(World& world, Vec3 center, float radius, float power, float upwardsModifier,
                                 uint32_t layerMask) {
    std::vector<Collider*> reached;
    // An empty mask reaches nothing. Barrels and bullets have a mask of 0 by default, so until one
    // is set they show their effect but push and hurt nobody.
    if (layerMask == 0 || radius <= 0.0f) return reached;
    reached = world.system<PhysicsWorld>().overlapSphere(center, radius, layerMask);
    for (Collider* collider : reached) {
        // What happened to an earlier collider in this loop can have destroyed a later one, so
        // each is checked when its turn comes. Skipped colliders stay in the returned list.
        if (!collider->alive()) continue;
        GameObject& object = collider->gameObject();
        // Birds and hunters die of it (a bird in its first moments shrugs it off); every
        // collider of theirs in range calls, only the first one kills.
        TheBird* bird = object.getComponent<TheBird>();
        // A bird's colliders may sit on child parts, so the search goes on up the hierarchy.
        if (!bird) bird = object.getComponentInParent<TheBird>();
        if (bird) bird->decreaseHp(false, true);
        if (HunterHit* hit = object.getComponent<HunterHit>())
            if (Thehunter* hunter = hit->returnTheHunter()) hunter->onHittingHunter(false, true, center);
        // Bodies are freed on every axis so the blast can throw and spin them.
        if (Rigidbody* body = object.getComponent<Rigidbody>()) {
            body->setConstraints(kConstraintsNone);
            body->addExplosionForce(power, center, radius, upwardsModifier);
        }
    }
    return reached;
}

namespace {

// Lets an effect play out on its own and removes it after `seconds`.
void releaseEffect(Component& owner, GameObject* fx, float seconds, bool detach) {
    if (!fx) return;
    // Needed when the effect is a child of the object about to be destroyed, as it would be
    // removed along with it.
    if (detach) fx->transform().setParent(nullptr, true);
    fx->setActive(true);
    owner.world().destroy(fx, seconds);
}

void traceGoingOff(Component& c) { game::traceHit(c.world(), c.gameObject().name(), "barrel"); }

}  // namespace

// --- BarrelExplosive ---

void BarrelExplosive::fields(FieldVisitor& v) {
    v.field("explodeFx", explodeFx);
    v.field("isDead", isDead);
    v.field("rb", rb);
    v.field("minVelocityToDie", minVelocityToDie);
    v.field("radius", radius);
    v.field("power", power);
    v.field("UpwardsModifier", UpwardsModifier);
    v.field("layerMask", layerMask);
}

// Replaces any body loaded through the fields with the one on this object. Without a body, update
// does nothing and only a contact can set the barrel off.
void BarrelExplosive::start() { rb = Ref<Rigidbody>(getComponent<Rigidbody>()); }

void BarrelExplosive::update() {
    Rigidbody* body = rb.get();
    if (!body || isDead) return;
    // Motion alone needs half the contact speed: with the default of 10, moving at 5 is enough,
    // while a contact needs a relative speed of 10. A push from another explosion counts as well,
    // so one barrel can set off the next.
    if (body->velocity().length() >= minVelocityToDie * 0.5f) {
        isDead = true;
        onDeath();
    }
}

void BarrelExplosive::onCollisionEnter(const Collision& c) {
    if (isDead || c.relativeVelocity.length() < minVelocityToDie) return;
    isDead = true;
    onDeath();
}

// The effect is let go and the blast is run while this object still exists, because both need its
// hierarchy or position; destroying it comes last.
void BarrelExplosive::onDeath() {
    traceGoingOff(*this);
    releaseEffect(*this, explodeFx.get(), 3.0f, true);
    if (SlowMoManager* slowMo = SlowMoManager::instance.get()) slowMo->AddslowMo();
    addExplosiveForce();
    world().destroy(&gameObject());
}

void BarrelExplosive::addExplosiveForce() {
    // The cast keeps the bits of the signed field, so a mask of -1 becomes all 32 bits set and
    // reaches every layer.
    explodeAt(world(), transform().position(), radius, power, UpwardsModifier, uint32_t(layerMask));
}

// --- ExplosiveBullet ---

void ExplosiveBullet::fields(FieldVisitor& v) {
    v.field("explodeFx", explodeFx);
    v.field("isDead", isDead);
    v.field("radius", radius);
    v.field("power", power);
    v.field("UpwardsModifier", UpwardsModifier);
    v.field("layerMask", layerMask);
}

// An object loaded with isDead already true never goes off.
void ExplosiveBullet::start() {
    if (isDead) return;
    isDead = true;
    onDeath();
}

void ExplosiveBullet::onDeath() {
    // The effect stays where it is; one placed inside this object is let go first, or it
    // would vanish with the object before anyone saw it.
    GameObject* fx = explodeFx.get();
    releaseEffect(*this, fx, 2.0f, fx && fx->transform().isChildOf(gameObject()));
    addExplosiveForce();
    world().destroy(&gameObject());
}

void ExplosiveBullet::addExplosiveForce() {
    explodeAt(world(), transform().position(), radius, power, UpwardsModifier, uint32_t(layerMask));
}

// --- ExplosionEffect ---

void ExplosionEffect::fields(FieldVisitor& v) {
    v.field("flash", flash);
    v.field("flashScale", flashScale);
    v.field("flashSeconds", flashSeconds);
    v.field("shakeStrength", shakeStrength);
    v.field("shakeSeconds", shakeSeconds);
}

void ExplosionEffect::onEnable() {
    if (MeshRenderer* f = flash.get()) {
        GameObject& flashObject = f->gameObject();
        // Each time the effect is enabled the flash starts again from 0.2, whatever scale the
        // object was given, and grows to flashScale.
        flashObject.transform().setLocalScale({0.2f, 0.2f, 0.2f});
        tweenScale(flashObject, flashScale, flashSeconds);
        // The fade starts from the flash's current alpha, so a flash set to 0.6 goes from 0.6 to 0
        // without first jumping to opaque.
        const float alpha = f->color.a;
        // The callback runs over later frames, when the renderer may be gone, so it holds a Ref
        // and checks it on each call.
        Ref<MeshRenderer> target(f);
        tweenValue(world(), alpha, 0.0f, flashSeconds, [target](float a) {
            if (MeshRenderer* r = target.get()) r->setAlpha(a);
        }).setLink(flashObject);
    }
    if (shakeStrength > 0.0f && shakeSeconds > 0.0f)
        if (Camera* cam = Camera::main(world())) {
            ShakeSettings shake;
            // The depth axis shakes half as much as the other two: 0.35 gives 0.35, 0.35 and
            // 0.175.
            shake.strength = {shakeStrength, shakeStrength, shakeStrength * 0.5f};
            shake.vibrato = 20;
            tweenShakePosition(cam->gameObject(), shakeSeconds, shake);
        }
}

}  // namespace pb
