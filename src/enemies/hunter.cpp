/*
 * Runs hunters and the dog, from the stone that touches them to the kill or the lost level.
 * HunterHit turns a stone contact into Thehunter::onHittingHunter and sets the ragdoll's pin
 * weight; RagdollEffect then brings the weight back, and an attacking hunter walks only once it is
 * nearly there. HunterGroundCheck calls the same method on finding water, so both kinds of death
 * share one path. HunterHealthBar only reads the hunter's state. The dog has no health here: a
 * stone starts a timed run that ends in the same loss signal a hunter raises at the sling.
 */
#include "enemies/hunter.h"

#include "enemies/health_bar.h"
#include "enemies/target_rules.h"
#include "enemies/trace_names.h"
#include "feedback/gameplay_feedback.h"
#include "game/signals.h"
#include "game/strike_trace.h"
#include "platform/camera.h"
#include "platform/physics.h"
#include "platform/tween.h"
#include "platform/world.h"
#include "sling/moves.h"
#include "sling/sling_controller.h"

namespace pb {

namespace {

// Targets and their helmets add the shots they take to the shot budget.
void addShots(int amount) {
    if (MovesUiManager* moves = MovesUiManager::instance.get()) moves->increaseTheMovesCount(amount);
}

// Where the sling stands, while there is one.
std::optional<Vec3> slingSpot() {
    const SlingController* sling = SlingController::instance.get();
    if (!sling) return std::nullopt;
    return sling->transform().position();
}

// Where a hunter walks to and a dog runs to: the sling, else the player, else the camera.
std::optional<Vec3> playerSpot(World& world) {
    if (std::optional<Vec3> sling = slingSpot()) return sling;
    if (std::optional<Vec3> player = game::signals().playerPosition.ask()) return player;
    if (const Camera* cam = Camera::main(world)) return cam->transform().position();
    return std::nullopt;
}
}  // namespace

// --- RagdollEffect ---

void RagdollEffect::fields(FieldVisitor& v) {
    v.field("activeRagdoll", activeRagdoll);
    v.field("lerpSpeed", lerpSpeed);
    v.field("StandingWeight", StandingWeight);
    v.op("setNewPinWeight", &RagdollEffect::setNewPinWeight);
}

void RagdollEffect::fixedUpdate() {
    // The body firms up again after every hit, and goes on doing so after death (the
    // dead state, not the pin weight, lays a dead hunter down).
    ActiveRagdoll* r = activeRagdoll.get();
    if (!r) return;
    // Closes a share of the gap each step: at a share of 0.1, a weight of 0.2 with a
    // StandingWeight of 1 becomes 0.28, then 0.352.
    r->setPinWeight(clamp01(lerp(r->getPinWeight(), StandingWeight, lerpSpeed * world().time().fixedDeltaTime)));
}

void RagdollEffect::setNewPinWeight(float value) {
    if (ActiveRagdoll* r = activeRagdoll.get()) r->setPinWeight(value);
}

// The easing comes ever nearer to StandingWeight without a step that lands on it, hence the
// margin: for a StandingWeight of 1, 0.975 is enough. Without a ragdoll the answer is yes, so such
// a hunter can still walk.
bool RagdollEffect::checkIfCloseToFullWeight() const {
    const ActiveRagdoll* r = activeRagdoll.get();
    return !r || r->getPinWeight() >= StandingWeight - 0.025f;
}

// --- Thehunter ---

void Thehunter::checkData(std::vector<DataError>& errors) {
    // A hunter below no health would die of nothing, or never.
    if (totalHealth <= 0)
        errors.push_back({"", "/totalHealth", "expected a health above 0, found " + std::to_string(totalHealth)});
}

std::string_view Thehunter::traceName() const { return enemies::reportedName(gameObject(), rootObject.get()); }

void Thehunter::fields(FieldVisitor& v) {
    v.field("hunterAnimator", hunterAnimator);
    v.field("rootObject", rootObject);
    v.field("KillFx", KillFx);
    v.field("hitFx", hitFx);
    v.field("bodyMeshes", bodyMeshes);
    v.field("killedMat", killedMat);
    v.field("activeRagdoll", activeRagdoll);
    v.field("ragdollEffect", ragdollEffect);
    v.field("hasAttackPlayer", hasAttackPlayer);
    v.field("lookAtSpeed", lookAtSpeed);
    v.field("moveSpeed", moveSpeed);
    v.field("startMovingAtDistance", startMovingAtDistance);
    v.field("stopAtDistance", stopAtDistance);
    v.field("totalHealth", totalHealth);
    v.field("helmet", helmet);
    v.field("wearingHelmet", wearingHelmet);
    v.field("enemyToLookAt", enemyToLookAt);
    v.field("distance", distance);
    v.field("isAlive", isAlive);
    v.field("isInAttackMode", isInAttackMode);
}

void Thehunter::start() {
    // Copied before any hit can lower totalHealth, so the full health stays known.
    startingHealth = totalHealth;
    checkForHelmet();
    // Together with checkForHelmet this adds 3 shots when a helmet is possible and 3 - 1 = 2 when
    // it is not.
    addShots(3);
}

void Thehunter::checkForHelmet() {
    GameObject* h = helmet.get();
    if (wearingHelmet || game::signals().randomHelmets.ask()) {
        // The roll is made even when no helmet object is set. Losing it hides the helmet but does
        // not take back the extra shot.
        const bool wear = game::signals().helmetRoll.ask();
        if (h) h->setActive(wear);
    } else {
        if (h) h->setActive(false);
        addShots(-1);
    }
}

void Thehunter::onHittingHunter(bool isHeadShot, bool externalDeath, Vec3 stonePos) {
    // A dead hunter keeps its colliders for a while; this stops later hits from tracing a second
    // kill or gaining fever again.
    if (!isAlive) return;
    // The hit has to be applied before isKilled looks at the health below.
    enemies::takeHit(world(), traceName(), "hunter", isHeadShot, externalDeath, totalHealth);
    // An outside death has no stone at the spot, so it shows no hit effect; the kill effect still
    // appears there.
    if (!externalDeath) spawnFxAt(hitFx.get(), stonePos, 2.0f);
    if (enemies::isKilled(totalHealth, externalDeath)) {
        isAlive = false;
        game::traceKill(world(), traceName(), "hunter", isHeadShot,
                        externalDeath ? deathCause_ : std::string_view("stone"));
        killEffect(stonePos, isHeadShot);
        enemies::gainFever(isHeadShot);
    }
}

void Thehunter::spawnFxAt(const GameObject* fxTemplate, Vec3 at, float lifetime) {
    if (!fxTemplate) return;
    GameObject* fx = world().instantiate(*fxTemplate, at, Quat::identity());
    // Without a parent the effect stays where it was made and does not move or vanish with another
    // object.
    fx->transform().setParent(nullptr, true);
    world().destroy(fx, lifetime);
    fx->setActive(true);
}

void Thehunter::killEffect(Vec3 stonePos, bool isHeadShot) {
    spawnFxAt(KillFx.get(), stonePos, 3.0f);
    if (isHeadShot)
        if (GameplayUiFeedback* f = GameplayUiFeedback::instance.get()) f->showComplimentText(true);
    // A low pin weight lets the body give way while the death state starts; physicsRoutine turns
    // the ragdoll itself dead later.
    if (ActiveRagdoll* r = activeRagdoll.get()) r->setPinWeight(0.1f);
    if (Animator* a = hunterAnimator.get()) a->play("Death");
    isAlive = false;
    for (const Ref<MeshRenderer>& mesh : bodyMeshes)
        if (MeshRenderer* m = mesh.get()) m->setColor(killedMat);
    startRoutine(physicsRoutine());
    // Every hunter kill is measured for the long-shot praise, headshot or not.
    if (std::optional<Vec3> player = game::signals().playerPosition.ask())
        if (GameplayUiFeedback* f = GameplayUiFeedback::instance.get())
            f->showSharpShooterText(pb::distance(transform().position(), *player));
}

// The ragdoll goes dead 0.75 s after the kill, which leaves the death animation time to show, and
// the component goes at 1.25 s. Code that holds a Ref to the hunter must expect it to become null
// then, as HunterHealthBar does.
Routine Thehunter::physicsRoutine() {
    co_await wait(0.75);
    if (ActiveRagdoll* r = activeRagdoll.get()) r->setDead(true);
    co_await wait(0.5);
    // Without its component the hunter is no longer a target its zone waits for.
    world().destroy(this);
}

void Thehunter::fixedUpdate() {
    // Comes before the early returns so that the marker is also kept right for dead hunters and
    // for those that do not attack.
    if (EnemyToLookAt* marker = enemyToLookAt.get()) marker->setIFAliveOrDead(isAlive);
    if (!hasAttackPlayer || !isAlive) return;
    std::optional<Vec3> sling = slingSpot();
    GameObject* root = rootObject.get();
    // Without a sling the hunter stands still; the player's position is not used in its place.
    if (!sling || !root) return;
    const float dt = world().time().fixedDeltaTime;
    Transform& t = root->transform();
    Vec3 dir = *sling - t.position();
    // Only the heading counts, so the hunter does not lean toward a sling that is higher or lower.
    dir.y = 0;
    if (dir.length() > 1e-5f) t.setRotation(slerp(t.rotation(), Quat::lookRotation(dir, Vec3::up()), dt * lookAtSpeed));
    // This distance includes height, while the walk below is level. stopAtDistance therefore has
    // to be larger than the height gap between root and sling, or the hunter could stand right
    // below the sling and never attack.
    distance = pb::distance(t.position(), *sling);
    const RagdollEffect* effect = ragdollEffect.get();
    // A hunter still limp from a hit pauses its walk until the ragdoll has firmed up. The attack
    // below does not wait for this.
    const bool standing = !effect || effect->checkIfCloseToFullWeight();
    if (distance < startMovingAtDistance && distance > stopAtDistance && !isInAttackMode && standing) {
        if (Animator* a = hunterAnimator.get()) a->play("Walk");
        // walking_ limits the trace to the first step of the walk, even if hits interrupt it
        // later.
        if (!walking_) {
            walking_ = true;
            world().trace().event("enemy").field("target", traceName()).field("kind", "hunter").field("action", "walk");
        }
        const Vec3 goal{sling->x, t.position().y, sling->z};
        t.setPosition(moveTowards(t.position(), goal, moveSpeed * dt));
        return;
    }
    if (distance <= stopAtDistance && !isInAttackMode) {
        // Set once and not cleared in this class, so the loss is raised a single time and the walk
        // cannot resume.
        isInAttackMode = true;
        world().trace().event("enemy").field("target", traceName()).field("kind", "hunter").field("action", "attack");
        game::signals().loss.raise("hunter");
        if (Animator* a = hunterAnimator.get()) a->play("Attack");
    }
}

// --- HunterHit ---

void HunterHit::fields(FieldVisitor& v) {
    v.field("theHunter", theHunter);
    v.field("ragdollEffect", ragdollEffect);
    v.field("weightToPin", weightToPin);
    v.field("isHead", isHead);
    v.field("readyAfterCoolDown", readyAfterCoolDown);
}

void HunterHit::onCollisionEnter(const Collision& contact) {
    std::optional<enemies::StoneHit> stone = enemies::stoneOf(contact);
    if (!stone) return;
    const bool isHeadShot = isHead;
    // Only a stone's first contact hurts: one that has bounced off something else already has a
    // count above 1. Refused stones are not removed either.
    if (stone->hits > 1 || !readyAfterCoolDown) return;
    readyAfterCoolDown = false;
    // The position is read while the stone still exists; it places the hit and kill effects.
    const Vec3 stonePos = stone->object ? stone->object->transform().position() : transform().position();
    if (Thehunter* h = theHunter.get()) h->onHittingHunter(isHeadShot, false, stonePos);
    // A hunter stops the stone.
    if (stone->object) world().destroy(stone->object);
    // Set after the damage, so it also replaces the 0.1 that killEffect gives on a killing hit.
    if (RagdollEffect* e = ragdollEffect.get()) e->setNewPinWeight(weightToPin);
    startRoutine(coolDown());
}

// The flag belongs to this one collider, so a hit on the body does not block the head during these
// 0.2 s.
Routine HunterHit::coolDown() {
    co_await wait(0.2);
    readyAfterCoolDown = true;
}

// --- HunterGroundCheck ---

void HunterGroundCheck::fields(FieldVisitor& v) {
    v.field("radius", radius);
    v.field("offset", offset);
    v.field("root", root);
    v.field("hunter", hunter);
    v.field("waterLayer", waterLayer);
    v.field("rayStart", rayStart);
}

void HunterGroundCheck::update() {
    if (isDead || waterLayer == 0) return;
    const GameObject* from = rayStart.get();
    const Vec3 start = from ? from->transform().position() : transform().position();
    RaycastHit hit;
    // Here `radius` is the ray's length, so water counts only when it is that close below the
    // start point, `offset` included.
    if (!world().system<PhysicsWorld>().raycast(start + Vec3{0, offset, 0}, Vec3{0, -1, 0}, hit, radius,
                                                uint32_t(waterLayer)))
        return;
    // Set before the hunter is told, so the check fires once even if the hunter was already dead
    // from a stone.
    isDead = true;
    if (Thehunter* h = hunter.get()) {
        // onHittingHunter reads the cause during the call, so it must be set before and can be put
        // back right after.
        h->setDeathCause("water");
        h->onHittingHunter(false, true, start);
        h->setDeathCause("explosion");
    }
    // Happens whether or not a hunter is set, and also removes the root of one that a stone had
    // killed earlier.
    if (GameObject* r = root.get()) world().destroy(r, 1.0f);
}

// --- HunterHealthBar ---

void HunterHealthBar::fields(FieldVisitor& v) {
    v.field("slider", slider);
    v.field("theHunter", theHunter);
    v.field("followObject", followObject);
    v.field("lerpSpeed", lerpSpeed);
    v.field("differnce", differnce);
}

void HunterHealthBar::onEnable() {
    // Hanging the bar measures its offset, fills it and takes it off its parent. Doing that again
    // on a later enable would refill a bar that already shows damage.
    if (placed_) return;
    placed_ = true;
    enemies::hangHealthBar(transform(), followObject.get(), differnce, slider.get());
}

void HunterHealthBar::fixedUpdate() {
    const Thehunter* h = theHunter.get();
    // A missing hunter counts as dead, since the component removes itself after a kill. The bar
    // has to remove itself because it no longer has a parent to go with, and removing_ keeps this
    // to one request.
    if ((!h || !h->AmIAlive()) && !removing_) {
        removing_ = true;
        world().destroy(&gameObject(), 0.5f);
    }
    // Goes on during the last 0.5 s, so the bar is seen draining before it disappears.
    if (h)
        enemies::easeHealthBar(slider.get(), h->returnCurrentHeadShots(), h->returnHeadShotsToKill(),
                               lerpSpeed * world().time().fixedDeltaTime);
    follow();
}

// Again after the frame's movers ran: physics steps do not come every frame, and a bar
// that kept only their pace would judder behind a flying target.
void HunterHealthBar::lateUpdate() { follow(); }

void HunterHealthBar::follow() { enemies::followHealthBar(transform(), followObject.get(), differnce); }

// --- DogEnemy ---

void DogEnemy::fields(FieldVisitor& v) {
    v.field("isAttacking", isAttacking);
    v.field("dogAnimator", dogAnimator);
    v.field("allAnimations", allAnimations, kStateNames);
}

void DogEnemy::start() {
    if (allAnimations == AllAnimationStates::Walking)
        if (Animator* a = dogAnimator.get()) a->setBool("isWalking", true);
}

void DogEnemy::onCollisionEnter(const Collision& contact) {
    std::optional<enemies::StoneHit> stone = enemies::stoneOf(contact);
    // Unlike a hunter, the dog ignores the stone's hit count, so one that bounced off something
    // first wakes it too. isAttacking is not cleared in this class, which keeps the run from
    // starting twice.
    if (!stone || isAttacking) return;
    isAttacking = true;
    game::traceHit(world(), gameObject().name(), "dog");
    world().trace().event("enemy").field("target", gameObject().name()).field("kind", "dog").field("action", "wake");
    // Off its parent, with its place in the world kept, the dog is no longer carried along by
    // whatever it was attached to.
    transform().setParent(nullptr, true);
    tweenRotate(gameObject(), {0, 90, 0}, 0.2f);
    startRoutine(attack());
    // The player can fire no more: the dog is coming.
    if (SlingController* sling = SlingController::instance.get()) sling->pauseTheInput();
}

// Counted from the hit, the dog barks from 0.2 s to 0.7 s, runs from 0.9 s, shakes the camera at
// 1.9 s and loses the level at 3.9 s. The first wait matches the 0.2 s turn started in
// onCollisionEnter.
Routine DogEnemy::attack() {
    co_await wait(0.2);
    if (Animator* a = dogAnimator.get()) a->setBool("isBarking", true);
    if (GameplayUiFeedback* f = GameplayUiFeedback::instance.get()) f->showDangerEffect();
    co_await wait(0.5);
    if (Animator* a = dogAnimator.get()) a->setBool("isBarking", false);
    co_await wait(0.2);
    if (Animator* a = dogAnimator.get()) a->setBool("isRunning", true);
    world().trace().event("enemy").field("target", gameObject().name()).field("kind", "dog").field("action", "attack");
    // The goal is read once as the run begins, at the dog's own height, so it does not follow a
    // player who moves afterwards.
    if (std::optional<Vec3> goal = playerSpot(world()))
        tweenMove(gameObject(), {goal->x, transform().position().y, goal->z}, 3.0f);
    // This wait and the 2 s one below add up to the 3 s of the run, so the loss comes as the dog
    // arrives. Change the three together.
    co_await wait(1.0);
    if (Camera* cam = Camera::main(world())) restartTweens(cam->gameObject(), "Shake");
    co_await wait(2.0);
    game::signals().loss.raise("dog");
}

}  // namespace pb
