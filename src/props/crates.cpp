/*
 * Breaks glass panes and crates, and launches balls. A tap, a projectile's contact or its passage
 * through a trigger volume all end in BreakIt, which works once per pane: it frees the frame, puts
 * a random shard set in the pane's place, wakes the sound object and destroys the pane.
 * GlassBreaker samples its body's velocity in each physics step for use in its contact handler.
 * ShardScatter sets the pieces of a shard set moving when it starts. The crate, launcher and
 * collider classes don't depend on the glass.
 */
#include "props/crates.h"

#include "feedback/audio_manager.h"
#include "game/signals.h"
#include "game/strike_trace.h"
#include "platform/data.h"
#include "platform/tap.h"
#include "platform/trace.h"
#include "platform/world.h"

namespace pb {

// --- BreakGlass ---

void BreakGlass::fields(FieldVisitor& v) {
    v.field("BrokenGlassGO", BrokenGlassGO);
    v.field("BreakSound", BreakSound);
    v.field("SoundEmitter", SoundEmitter);
    v.field("shell", shell);
    v.field("SoundEmitterLifetime", SoundEmitterLifetime);
    v.field("ShardsLifetime", ShardsLifetime);
    v.field("ShardMass", ShardMass);
    v.field("ShardMaterial", ShardMaterial);
    v.field("BreakByVelocity", BreakByVelocity);
    v.field("BreakVelocity", BreakVelocity);
    v.field("BreakByImpulse", BreakByImpulse);
    v.field("BreakImpulse", BreakImpulse);
    v.field("BreakByClick", BreakByClick);
    v.field("SlowdownCoefficient", SlowdownCoefficient);
    v.op("BreakIt", &BreakGlass::BreakIt);
}

void BreakGlass::checkData(std::vector<DataError>& errors) {
    if (ShardMass <= 0.0f)
        errors.push_back(
            {"", "", "BreakGlass: ShardMass: expected a mass above 0, found " + std::to_string(ShardMass)});
    // Only empty entries are errors. An empty list passes, and BreakIt then leaves no shards but
    // still plays the sound and removes the pane.
    for (size_t i = 0; i < BrokenGlassGO.size(); ++i)
        if (!BrokenGlassGO[i])
            errors.push_back({"", "", "BreakGlass: BrokenGlassGO[" + std::to_string(i) + "]: expected a shard set"});
}

void BreakGlass::update() {
    if (BreakByClick && tappedOn(world(), gameObject())) BreakIt();
}

void BreakGlass::BreakIt() {
    // Two breakers in one step must not shatter one pane twice.
    if (broken_) return;
    broken_ = true;
    game::traceHit(world(), gameObject().name(), "glass");
    // The pose is read once here and shared by the shards and the sound object, so both appear
    // exactly where the pane stood.
    const Vec3 position = transform().position();
    const Quat rotation = transform().rotation();
    // The pane's object is destroyed at the end of this method and takes its children with it, so
    // the frame has to leave the hierarchy first.
    if (GameObject* frame = shell.get()) frame->transform().setParent(nullptr, true);
    if (!BrokenGlassGO.empty()) {
        const int pick = world().random().range(0, int(BrokenGlassGO.size()));
        if (GameObject* set = BrokenGlassGO[size_t(pick)].get()) {
            GameObject* copy = world().instantiate(*set, position, rotation);
            BrokenGlassInstance = Ref<GameObject>(copy);
            // The pane's world scale is used, not its local one, so scaling inherited from its
            // parents reaches the shards too.
            copy->transform().setLocalScale(transform().lossyScale());
            // Only direct children are coloured and weighted; pieces nested deeper keep the values
            // of their template.
            for (GameObject* shard : copy->transform().children()) {
                if (MeshRenderer* r = shard->getComponent<MeshRenderer>()) {
                    r->color = ShardMaterial;
                    r->transparent = ShardMaterial.a < 1.0f;
                }
                if (Rigidbody* body = shard->getComponent<Rigidbody>()) body->setMass(ShardMass);
            }
            // Scale, colour and mass are set before this, so a set whose template is kept inactive
            // is complete when it first becomes active.
            copy->setActive(true);
            if (ShardsLifetime > 0.0f) world().destroy(copy, ShardsLifetime);
        }
    }
    if (BreakSound)
        if (GameObject* emitter = SoundEmitter.get()) {
            // The emitter plays its sound as it wakes.
            GameObject* copy = world().instantiate(*emitter, position, rotation);
            copy->setActive(true);
            world().destroy(copy, SoundEmitterLifetime);
        }
    world().destroy(&gameObject());
}

// --- GlassBreaker ---

void GlassBreaker::fields(FieldVisitor& v) {
    v.field("isTriggered", isTriggered);
    v.field("vel", vel);
    v.field("g", g);
    v.field("rb", rb);
}

// Keeps the velocity from before a contact, because by the time onCollisionEnter runs the
// collision may already have changed the body's own.
void GlassBreaker::fixedUpdate() {
    if (Rigidbody* body = rb.get()) vel = body->velocity();
}

void GlassBreaker::onCollisionEnter(const Collision& c) {
    if (isTriggered || !c.gameObject) return;
    BreakGlass* pane = c.gameObject->getComponent<BreakGlass>();
    // The collider that was hit can sit on a child object while the pane is on the object of the
    // rigidbody, so that one is tried second.
    if (!pane && c.rigidbody) pane = c.rigidbody->gameObject().getComponent<BreakGlass>();
    if (!pane) return;
    g = Ref<BreakGlass>(pane);
    Rigidbody* body = rb.get();
    // Starts from the sampled velocity, so the direction of flight is kept: 10 units per second
    // with a coefficient of 0.6 becomes 6.
    if (body) body->setVelocity(vel * pane->SlowdownCoefficient);
    const float speed = c.relativeVelocity.length();
    const float mass = body ? body->mass() : 0.0f;
    // Either enabled test is enough. For the impulse test with a threshold of 2, a mass of 0.5 at
    // speed 3 gives 1.5 and fails, while speed 4 gives 2 and breaks the pane. Without a body the
    // mass counts as 0, so only a threshold of 0 or less can pass.
    const bool breaks = (pane->BreakByVelocity && speed >= pane->BreakVelocity) ||
                        (pane->BreakByImpulse && speed * mass >= pane->BreakImpulse);
    if (!breaks) return;
    pane->BreakIt();
    world().destroy(&gameObject());
}

// Unlike the contact path, this one tests no speed and does not destroy the projectile, so one
// ball can go through several panes.
void GlassBreaker::onTriggerEnter(Collider& other) {
    if (!isTriggered) return;
    BreakGlass* pane = other.gameObject().getComponent<BreakGlass>();
    if (!pane) return;
    pane->BreakIt();
    // The big ball of the glass finale counts its panes.
    game::signals().paneSmashed.raise(gameObject());
}

// --- ShardScatter ---

void ShardScatter::fields(FieldVisitor& v) { v.field("speed", speed); }

// Each piece gets 0.6 of its outward direction plus the full forward direction, scaled by the
// speed and a random factor from 0.6 to 1. At speed 3 and factor 1, a piece straight to the side
// leaves at 1.8 sideways and 3 forward. The velocity is set directly, so the mass of a shard makes
// no difference.
void ShardScatter::start() {
    const Vec3 centre = transform().position();
    const Vec3 on = transform().forward();
    for (GameObject* shard : transform().children()) {
        Rigidbody* body = shard->getComponent<Rigidbody>();
        if (!body) continue;
        Vec3 out = shard->transform().position() - centre;
        // A piece at the very centre has no direction to normalize, so it is sent upward.
        out = out.length() > 1e-4f ? out.normalized() : Vec3{0, 1, 0};
        const float jitter = world().random().range(0.6f, 1.0f);
        body->setVelocity((out * 0.6f + on) * (speed * jitter));
    }
}

// --- CrashCrate ---

void CrashCrate::fields(FieldVisitor& v) {
    v.field("wholeCrate", wholeCrate);
    v.field("boxCollider", boxCollider);
    v.field("fracturedCrate", fracturedCrate);
    v.field("crashAudioSFx", crashAudioSFx);
    v.field("rb", rb);
    v.field("forceToKill", forceToKill);
    v.field("isDead", isDead);
    v.op("ExplodeTheCrate", &CrashCrate::ExplodeTheCrate);
    v.op("Test", &CrashCrate::Test);
}

// Only traces and plays the sound; the crate stays whole until ExplodeTheCrate is called. With
// forceToKill at 0, every contact passes the test.
void CrashCrate::onCollisionEnter(const Collision& c) {
    if (c.relativeVelocity.length() < forceToKill) return;
    game::traceHit(world(), gameObject().name(), "crate");
    if (AudioManager* audio = AudioManager::instance.get()) audio->playCooledDownSound(crashAudioSFx);
}

void CrashCrate::ExplodeTheCrate() {
    if (isDead) return;
    isDead = true;
    if (MeshRenderer* r = wholeCrate.get()) r->setEnabled(false);
    if (BoxCollider* b = boxCollider.get()) b->setEnabled(false);
    if (GameObject* f = fracturedCrate.get()) {
        // The fractured version must leave the crate before the crate's object is destroyed below,
        // or it would go with it.
        f->transform().setParent(nullptr, true);
        f->setActive(true);
    }
    if (AudioManager* audio = AudioManager::instance.get()) audio->playCooledDownSound(crashAudioSFx);
    world().destroy(&gameObject());
}

// Shows the same swap as ExplodeTheCrate but leaves isDead alone, keeps the fractured version
// attached and destroys nothing, so ExplodeTheCrate can still run afterwards.
void CrashCrate::Test() {
    if (MeshRenderer* r = wholeCrate.get()) r->setEnabled(false);
    if (BoxCollider* b = boxCollider.get()) b->setEnabled(false);
    if (GameObject* f = fracturedCrate.get()) f->setActive(true);
}

// --- Shooter ---

void Shooter::fields(FieldVisitor& v) {
    v.field("ball", ball);
    v.field("spawnPoint", spawnPoint);
    v.field("target", target);
    v.field("shootAudioClip", shootAudioClip);
    v.op("Shoot", &Shooter::Shoot);
}

// The ball and the spawn point are required; the target is optional, and without one the ball
// flies along the forward axis of the identity rotation. The impulse has a fixed size of 1, so the
// launch speed depends on the mass: a ball of mass 0.5 leaves at 2 units per second.
void Shooter::Shoot() {
    GameObject* t = ball.get();
    GameObject* from = spawnPoint.get();
    if (!t || !from) return;
    GameObject* copy = world().instantiate(*t, from->transform().position(), Quat::identity());
    copy->setActive(true);
    if (GameObject* aim = target.get()) copy->transform().lookAt(aim->transform().position());
    if (Rigidbody* body = copy->getComponent<Rigidbody>())
        body->addForce(copy->transform().forward() * 1.0f, ForceMode::Impulse);
    if (AudioChannel* s = shootAudioClip.get()) playGameSound(s, s->clip);
}

// --- ColliderUpdater ---

void ColliderUpdater::fields(FieldVisitor& v) {
    v.field("meshFilter", meshFilter);
    v.field("meshCollider", meshCollider);
}

// Runs once, so a shape given to the renderer later does not reach the collider through here.
void ColliderUpdater::start() {
    MeshRenderer* source = meshFilter.get();
    MeshCollider* target = meshCollider.get();
    if (source && target) target->setMesh(source->shape);
}

}  // namespace pb
