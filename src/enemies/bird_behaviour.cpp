/*
 * Runs a living bird's behaviour, partly per frame and partly per physics step. BirdAnimation
 * casts one ray down to choose between the grounded and flying states and another to find water,
 * which kills the bird through TheBird::decreaseHp. An attacking bird skips both rays:
 * BirdAttacking turns it, flies it at the camera and raises the loss once on arrival. The two
 * share the hit reaction, since BirdAnimation leaves the animator alone while BirdAttacking shows
 * the damage state. BirdMovementActivator and BirdLookAt go by distance along z alone.
 */
#include "enemies/bird_behaviour.h"

#include "enemies/bird.h"
#include "game/signals.h"
#include "platform/camera.h"
#include "platform/collider.h"
#include "platform/physics.h"
#include "platform/spline_walker.h"
#include "platform/world.h"
#include "sling/sling_controller.h"

namespace pb {

namespace {
// Where the sling stands, while there is one.
std::optional<Vec3> slingSpot() {
    const SlingController* sling = SlingController::instance.get();
    if (!sling) return std::nullopt;
    return sling->transform().position();
}
}  // namespace

// --- BirdAnimation ---

void BirdAnimation::fields(FieldVisitor& v) {
    v.field("isDead", isDead);
    v.field("knockedOnce", knockedOnce);
    v.field("birdAnimator", birdAnimator);
    // kStateNames is indexed by the enum's value, so its order has to follow the enumerators:
    // Flying = 1 picks the second name.
    v.field("startAnimation", startAnimation, kStateNames);
    v.field("knockedOnceAnimation", knockedOnceAnimation, kStateNames);
    v.field("radius", radius);
    v.field("offset", offset);
    v.field("mask", mask);
    v.field("waterLayer", waterLayer);
    v.field("rayStart", rayStart);
    v.op("hasKnockedOnce", &BirdAnimation::hasKnockedOnce);
    v.op("killedTheBird", &BirdAnimation::killedTheBird);
}

void BirdAnimation::start() {
    theBird = getComponent<TheBird>();
    birdAttacking = getComponent<BirdAttacking>();
}

Vec3 BirdAnimation::origin() const {
    const GameObject* from = rayStart.get();
    return (from ? from->transform().position() : transform().position()) + Vec3{0, offset, 0};
}

// An attacking bird leaves at once, so neither the ground ray nor the water ray ever applies to
// it.
void BirdAnimation::update() {
    const BirdAttacking* attacking = birdAttacking.get();
    if (attacking && attacking->HasAttackPlayer()) return;
    // A dead bird keeps its death pose: nothing more is asked of its animator.
    const TheBird* bird = theBird.get();
    if (bird && !bird->checkIFIsAlive()) return;
    PhysicsWorld& physics = world().system<PhysicsWorld>();
    const Vec3 from = origin();
    RaycastHit hit;
    // The ray is `radius` long, and the default mask of -1 becomes a value with all 32 bits set,
    // so every layer counts as ground.
    const bool grounded = physics.raycast(from, Vec3{0, -1, 0}, hit, radius, uint32_t(mask));
    // During a hit reaction the state is left as it is; otherwise the next frame would replace
    // "Damage" before it could be seen.
    if (!(attacking && attacking->isGivingHitReaction())) {
        // With the default states a grounded bird shows Idle until hasKnockedOnce is called and
        // Flying from then on; off the ground it shows Flying either way.
        if (Animator* a = birdAnimator.get()) {
            // Animator::play leaves a state that is already playing alone.
            a->play(grounded ? stateName(knockedOnce ? knockedOnceAnimation : startAnimation) : "Flying");
        }
    }
    // This isDead is the latch of the water check, separate from TheBird::isDead, and stops the
    // ray from reporting the same water again each frame.
    if (waterLayer == 0 || isDead) return;
    RaycastHit water;
    // This ray reaches 1000 units whatever `radius` is, so a bird high above water is caught too.
    // The hit must also carry the Water tag; an untagged surface on a searched layer does nothing.
    if (physics.raycast(from, Vec3{0, -1, 0}, water, 1000.0f, uint32_t(waterLayer))) {
        const GameObject* o = water.gameObject();
        if (o && o->compareTag("Water")) {
            isDead = true;
            killedTheBird();
        }
    }
}

// Tested here again for attackers because the method is also exposed as an op and can be called
// without update().
void BirdAnimation::killedTheBird() {
    const BirdAttacking* attacking = birdAttacking.get();
    if (attacking && attacking->HasAttackPlayer()) return;
    if (TheBird* bird = theBird.get()) {
        // The cause has to be set before decreaseHp and put back after it, so that a later outside
        // death is again reported with the default cause.
        bird->setDeathCause("water");
        bird->decreaseHp(false, true);
        bird->setDeathCause("explosion");
    }
}

// --- BirdAttacking ---

void BirdAttacking::fields(FieldVisitor& v) {
    v.field("birdAnimator", birdAnimator);
    v.field("singleHitFeatherFX", singleHitFeatherFX);
    v.field("rootObject", rootObject);
    v.field("rb", rb);
    v.field("hasAttackPlayer", hasAttackPlayer);
    v.field("lookAtSpeed", lookAtSpeed);
    v.field("moveSpeed", moveSpeed);
    v.field("startMovingAtDistance", startMovingAtDistance);
    v.field("stopAtDistance", stopAtDistance);
    v.field("distance", distance);
    v.field("isInAttackMode", isInAttackMode);
    v.field("hitCoolDownDelay", hitCoolDownDelay);
    v.op("onHittingBird", &BirdAttacking::onHittingBird);
}

// startingPos is taken before the bird leaves its spline and later serves as the height the flight
// returns to.
void BirdAttacking::start() {
    birdAnimation = getComponent<BirdAnimation>();
    theBird = getComponent<TheBird>();
    startingPos = transform().position();
    if (!hasAttackPlayer) return;
    // An attacking bird flies on its own: it never rides its spline.
    const GameObject* parent = transform().parent();
    BirdMovementActivator* activator = parent ? parent->getComponentInParent<BirdMovementActivator>(true) : nullptr;
    // The root moves up to the activator's own parent, beside the spline carrier instead of under
    // it, and keeps its place in the world. Without this the walker would go on moving the bird
    // while fixedUpdate flies it.
    if (GameObject* root = rootObject.get(); activator && root)
        root->transform().setParent(activator->transform().parent(), true);
}

void BirdAttacking::fixedUpdate() {
    const TheBird* bird = theBird.get();
    if (!hasAttackPlayer || !bird || !bird->checkIFIsAlive()) return;
    const Camera* cam = Camera::main(world());
    if (!cam) return;
    const float dt = world().time().fixedDeltaTime;
    // A hit frees the body (it falls off its perch), but an attacker keeps to its own flight:
    // the stone's push must not carry it off the map, where no stone could reach it again.
    if (Rigidbody* body = rb.get(); body && !body->isKinematic()) {
        body->setVelocity({});
        body->setAngularVelocity({});
    }
    const Vec3 c = cam->transform().position();
    if (GameObject* root = rootObject.get()) {
        Vec3 toPlayer = c - root->transform().position();
        // Dropping the height difference keeps the bird upright as it turns. The length test below
        // skips the turn when the camera is straight above or below, where no direction is left.
        toPlayer.y = 0;
        if (toPlayer.length() > 1e-5f) {
            const Quat look = Quat::lookRotation(toPlayer, Vec3::up());
            // Turns by a share of the remaining angle: at the default speed of 25 and a 0.02 s
            // step that is 0.5, half the gap each step.
            root->transform().setRotation(slerp(root->transform().rotation(), look, dt * lookAtSpeed));
        }
    }
    const Rigidbody* body = rb.get();
    const Vec3 b = body ? body->position() : transform().position();
    distance = pb::distance(c, b);
    // isInAttackMode makes arrival a one-time event: the trace, the loss signal and the attack
    // animation happen on a single step. Nothing in this class clears it.
    if (distance <= stopAtDistance && !isInAttackMode) {
        isInAttackMode = true;
        world()
            .trace()
            .event("enemy")
            .field("target", bird->traceName())
            .field("kind", "bird")
            .field("action", "attack");
        game::signals().loss.raise("bird");
        if (Animator* a = birdAnimator.get()) a->play("Attack");
    }
    // After arrival the bird still turns to the camera and has its velocity cleared, but it no
    // longer changes place.
    if (isInAttackMode) return;
    // It waits while the player walks between zones.
    if (!(distance < startMovingAtDistance && game::signals().playerStopped.ask() && bird->checkIFIsAlive())) return;
    if (!flying_) {
        flying_ = true;
        world().trace().event("enemy").field("target", bird->traceName()).field("kind", "bird").field("action", "fly");
    }
    // Sideways and height are eased first, then the whole point moves toward the camera at the
    // starting height. With moveSpeed 4 and a 0.02 s step, x closes 0.004 of its gap, y closes
    // 0.24 of its gap, and the move adds at most 0.08 units. The quick y easing brings a bird that
    // was knocked down back to its height.
    Vec3 p{lerp(b.x, c.x, moveSpeed / 20.0f * dt), lerp(b.y, startingPos.y, moveSpeed * 3.0f * dt), b.z};
    p = moveTowards(p, Vec3{c.x, startingPos.y, c.z}, moveSpeed * dt);
    transform().setPosition(p);
}

// Only the reaction is limited here: a hit within 0.6 s of the last one that counted plays no
// animation and leaves no feathers.
void BirdAttacking::onHittingBird(bool /*isHeadShot*/) {
    if (hitCoolDownDelay) return;
    hitCoolDownDelay = true;
    if (Animator* a = birdAnimator.get()) a->play("Damage");
    startRoutine(hitReaction());
    if (const GameObject* feathers = singleHitFeatherFX.get()) {
        GameObject* fx = world().instantiate(*feathers, transform().position(), Quat::identity());
        fx->setActive(true);
        world().destroy(fx, 3.0f);
    }
}

Routine BirdAttacking::hitReaction() {
    co_await wait(0.6);
    // Clearing the flag hands the animator back to BirdAnimation, whose next update may replace
    // the start animation played below. An attacker gets no such update and stays in that state
    // until it attacks or is hit again.
    hitCoolDownDelay = false;
    const BirdAnimation* anim = birdAnimation.get();
    if (Animator* a = birdAnimator.get())
        a->play(BirdAnimation::stateName(anim ? anim->startAnimation : BirdAnimation::AllAnimationStates::Idle));
}

// --- BirdLookAt ---

void BirdLookAt::fields(FieldVisitor& v) {
    v.field("lookAt", lookAt);
    v.field("distanceToStartFollowing", distanceToStartFollowing);
    v.field("canLookAT", canLookAT);
}

void BirdLookAt::fixedUpdate() {
    GameObject* target = lookAt.get();
    if (!target || !canLookAT) return;
    // Without a sling the target stays where it was last put.
    std::optional<Vec3> sling = slingSpot();
    if (!sling) return;
    // Only the distance along the path counts, signed: a bird behind the sling follows too.
    if (transform().position().z - sling->z <= distanceToStartFollowing) target->transform().setPosition(*sling);
}

// --- BirdMovementActivator ---

void BirdMovementActivator::fields(FieldVisitor& v) {
    v.field("isDistanecBasedActivation", isDistanecBasedActivation);
    v.field("distanceBeforeStartMoving", distanceBeforeStartMoving);
    v.field("startingSpeed", startingSpeed);
    v.field("hasStartedMoving", hasStartedMoving);
}

void BirdMovementActivator::start() {
    walker = getComponent<SplineSpeedWalker>();
    SplineSpeedWalker* w = walker.get();
    // The walker's speed must be saved before it is set to 0 below, since checkDistance restores
    // it from here. This overwrites any startingSpeed given in data.
    if (w) startingSpeed = w->speed;
    if (!isDistanecBasedActivation) return;
    if (w) w->speed = 0.0f;
    startRoutine(checkDistance());
}

// Looks four times a second, so the start can come up to about 0.25 s late. With the default of
// 13, a bird at z 40 starts once the camera reaches z 27. The loop goes on after that but does
// nothing while hasStartedMoving is set.
Routine BirdMovementActivator::checkDistance() {
    for (;;) {
        co_await wait(0.25);
        if (hasStartedMoving) continue;
        const Camera* cam = Camera::main(world());
        if (cam && transform().position().z - cam->transform().position().z <= distanceBeforeStartMoving) {
            hasStartedMoving = true;
            if (SplineSpeedWalker* w = walker.get()) w->speed = startingSpeed;
        }
    }
}

}  // namespace pb
