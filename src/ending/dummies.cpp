/*
 * Runs the targets of the ending: they wander or stand until one is knocked down, then run at the
 * player. A stone's collision enters through the hit detector, which passes its head-or-body flag
 * to the dummy it refers to. The dummy's per-frame update handles the chase and the attack, and
 * pauses the patrol first, because both write the same position. Either the last dummy falling or
 * one reaching the player raises the win signal.
 */
#include "ending/dummies.h"

#include "ending/ending_road.h"
#include "game/signals.h"
#include "game/stored_keys.h"
#include "game/strike_trace.h"
#include "platform/camera.h"
#include "platform/physics.h"
#include "platform/registry.h"
#include "platform/rigidbody.h"
#include "platform/settings.h"
#include "platform/world.h"
#include "sling/sling_controller.h"
#include "sling/the_stone.h"

namespace pb {

// --- EndingDummy ---

void EndingDummy::fields(FieldVisitor& v) {
    v.field("animator", animator);
    v.field("chaseSpeed", chaseSpeed);
    v.field("startMovingAtDistance", startMovingAtDistance);
    v.field("stopAtDistance", stopAtDistance);
    v.field("hitFx", hitFx);
    v.field("killForce", killForce);
    v.field("isDead", isDead);
    v.field("isInAttackMode", isInAttackMode);
    v.field("distance", distance);
    v.field("dummyPatroling", dummyPatroling);
    v.op("onGettingHit", &EndingDummy::onGettingHit);
}

void EndingDummy::start() {
    // A patrol assigned beforehand is kept; only an empty reference is filled from the same
    // object.
    if (!dummyPatroling) dummyPatroling = getComponent<DummyPatroling>();
}

void EndingDummy::play(std::string_view state) {
    if (Animator* a = animator.get()) a->play(state);
}

void EndingDummy::stopPatrol() {
    if (DummyPatroling* p = dummyPatroling.get()) p->stopMoving();
}

void EndingDummy::onGettingHit(bool isBullsEye) {
    // Once the level is lost, a head hit falls through to the body branch: the dummy flinches but
    // cannot die. A dead dummy ignores both kinds.
    if (isBullsEye && !isDead && !game::signals().levelLost.ask()) {
        // Set before the effects below, so another collision of the same stone cannot count this
        // dummy twice.
        isDead = true;
        game::traceHit(world(), gameObject().name(), "dummy", "head", 0);
        game::traceKill(world(), gameObject().name(), "dummy", true, "stone");
        stopPatrol();
        play("Die");
        if (GameObject* fx = hitFx.get()) {
            // Detached first, so the effect does not follow the body as it is thrown; it is
            // removed after 2 seconds.
            fx->transform().setParent(nullptr, true);
            fx->setActive(true);
            world().destroy(fx, 2.0f);
        }
        if (EndingRoadManager* road = EndingRoadManager::instance.get()) road->increaseKnockedDummies();
        if (EndingPlatform* p = getComponentInParent<EndingPlatform>()) p->platformEffects();
        Rigidbody* body = getComponent<Rigidbody>();
        if (!body) body = gameObject().addComponent<Rigidbody>();
        // A kinematic body ignores forces, so this must come before the impulse.
        body->setIsKinematic(false);
        body->addForce(killForce, ForceMode::Impulse);
        // The last one down with none left to reach the player: a clean sweep ends the
        // finale too, or the level would wait for an attack that can no longer come.
        if (!anyStanding()) game::signals().win.raise(kWinDelay, "dummy");
    } else if (!isDead) {
        game::traceHit(world(), gameObject().name(), "dummy", "body", 1);
        play("TakeDamage");
    }
}

bool EndingDummy::anyStanding() {
    for (EndingDummy* d : world().findObjectsOfType<EndingDummy>())
        if (d != this && !d->isDead) return true;
    return false;
}

void EndingDummy::update() {
    if (isDead) return;
    EndingRoadManager* road = EndingRoadManager::instance.get();
    // Nobody charges until the road has counted a first knocked dummy.
    if (!road || road->knockedDummies < 1) return;
    if (game::signals().levelWon.ask() || game::signals().levelLost.ask()) return;
    const SlingController* sling = SlingController::instance.get();  // where the player stands
    if (!sling) return;
    const Vec3 player = sling->transform().position();
    const Vec3 here = transform().position();
    distance = pb::distance(here, player);
    if (distance < startMovingAtDistance && distance > stopAtDistance && !isInAttackMode) {
        stopPatrol();
        play("JumpForward");
        // Aim past the player, so the run carries it into reach.
        const Vec3 goal{player.x, here.y, player.z - stopAtDistance - 1.0f};
        transform().setPosition(moveTowards(here, goal, chaseSpeed * world().time().deltaTime));
    }
    // The distance was measured before this frame's move, so a dummy that steps into reach attacks
    // on its next update. The flag lets each dummy attack once and also ends its chase.
    if (distance <= stopAtDistance && !isInAttackMode) {
        isInAttackMode = true;
        stopPatrol();
        game::signals().win.raise(kWinDelay, "dummy");
        play("Attack");
        if (Camera* cam = Camera::main(world())) restartTweens(cam->gameObject(), "Shake");
        tweenMoveX(gameObject(), player.x, kAttackSlide);
    }
}

// --- DummyPatroling ---

void DummyPatroling::fields(FieldVisitor& v) {
    v.field("time", time);
    v.field("amountToMove", amountToMove);
    v.field("minRandom", minRandom);
    v.field("maxRandom", maxRandom);
    v.field("hasStopped", hasStopped);
    v.op("RandomPositionSet", &DummyPatroling::RandomPositionSet);
    v.op("stopMoving", &DummyPatroling::stopMoving);
}

// Upper bound of the draw in start(), where only a 0 patrols, so smaller means more patrols: level
// 4 draws from range(0, 10), level 5 from range(0, 4).
int DummyPatroling::patrolOdds(int level) {
    if (level <= 4) return 10;
    if (level <= 14) return 4;
    if (level <= 29) return 3;
    return 2;
}

void DummyPatroling::start() {
    mySequence = makeSequence(world());
    const int level = int(world().settings().getInt(keys::currentLevel));
    if (world().random().range(0, patrolOdds(level)) != 0)
        RandomPositionSet();
    else
        patrol();
}

void DummyPatroling::RandomPositionSet() {
    transform().translate({world().random().range(minRandom, maxRandom), 0, 0}, true);
}

void DummyPatroling::patrol() {
    patrols_ = true;
    // The side picks the end to start from. The target is read after the shift, so the path is
    // centred on the old place: from x 5 with amountToMove 2, a shift along world x to 7 gives a
    // run to 7 - 4 = 3 and back.
    const int side = world().random().range(0, 2);
    mySequence.setLoops(-1, LoopType::Yoyo);
    // A random leg between half of time and all of it keeps neighbours out of step.
    const float leg = world().random().range(time * 0.5f, time);
    if (side == 1) {
        transform().translate({amountToMove, 0, 0}, true);
        mySequence.append(tweenMoveX(gameObject(), transform().position().x - 2.0f * amountToMove, leg));
    } else {
        transform().translate({-amountToMove, 0, 0}, true);
        mySequence.append(tweenMoveX(gameObject(), transform().position().x + 2.0f * amountToMove, leg));
    }
}

void DummyPatroling::stopMoving() {
    // The chase calls this every frame; only the first call pauses the sequence.
    if (hasStopped) return;
    hasStopped = true;
    mySequence.pause();
}

// --- DummyHitDetection ---

void DummyHitDetection::fields(FieldVisitor& v) {
    v.field("dummy", dummy);
    v.field("isBullsEye", isBullsEye);
}

void DummyHitDetection::onCollisionEnter(const Collision& collision) {
    // Only a body carrying the stone component counts; scenery without a rigidbody is dropped by
    // the first test.
    if (!collision.rigidbody || !collision.rigidbody->gameObject().getComponent<TheStone>()) return;
    if (EndingDummy* d = dummy.get()) d->onGettingHit(isBullsEye);
}

void registerDummyTypes(TypeRegistry& r) {
    r.add<EndingDummy>();
    r.add<DummyPatroling>();
    r.add<DummyHitDetection>();
}

}  // namespace pb
