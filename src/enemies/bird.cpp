/*
 * Runs a bird from its first frame to its death, along with its health bar, its helmet and the egg
 * it may hatch from. A stone's contact reaches BirdHitDetection, which has TheBird lose health,
 * drop off its carrier and leave its spline; the hit that kills also plays the death and removes
 * the root object. The health bar only reads the bird's state. Helmet and egg each break at one
 * stone and destroy it. Bird and helmet also adjust the shot budget as they start, so their set-up
 * decides how many shots the player gets.
 */
#include "enemies/bird.h"

#include "enemies/bird_behaviour.h"
#include "enemies/health_bar.h"
#include "enemies/target_rules.h"
#include "enemies/trace_names.h"
#include "feedback/gameplay_feedback.h"
#include "game/signals.h"
#include "game/strike_trace.h"
#include "platform/world.h"
#include "sling/moves.h"

namespace pb {

namespace {
// Targets and their helmets add the shots they take to the shot budget.
void addShots(int amount) {
    if (MovesUiManager* moves = MovesUiManager::instance.get()) moves->increaseTheMovesCount(amount);
}
}  // namespace

// The level's name for the bird (see enemies::reportedName).
std::string_view TheBird::traceName() const { return enemies::reportedName(gameObject(), rootObject.get()); }

// --- TheBird ---

void TheBird::checkData(std::vector<DataError>& errors) {
    // A bird below no health would die of nothing, or never.
    if (totalHealth <= 0)
        errors.push_back({"", "/totalHealth", "expected a health above 0, found " + std::to_string(totalHealth)});
}

void TheBird::fields(FieldVisitor& v) {
    v.field("birdAnimator", birdAnimator);
    v.field("fallForce", fallForce);
    v.field("birdRigidBody", birdRigidBody);
    v.field("rootObject", rootObject);
    v.field("activeRagdoll", activeRagdoll);
    v.field("explodeFxTemplate", explodeFxTemplate);
    v.field("hpDecreaseFx", hpDecreaseFx);
    v.field("totalHealth", totalHealth);
    v.field("helmet", helmet);
    v.field("wearingHelmet", wearingHelmet);
    v.field("enemyToLookAt", enemyToLookAt);
    v.field("isDead", isDead);
    v.field("hasUnparented", hasUnparented);
    v.field("hasFallenOff", hasFallenOff);
    v.field("invinsibleDuration", invinsibleDuration);
    v.op("MakeTheBirdFall", &TheBird::MakeTheBirdFall);
    v.op("removeTheParentSpline", &TheBird::removeTheParentSpline);
    v.op("showHitFx", &TheBird::showHitFx);
}

void TheBird::start() {
    birdAnimation = getComponent<BirdAnimation>();
    birdAttacking = getComponent<BirdAttacking>();
    startingHealth = totalHealth;
    checkForHelmet();
    startRoutine(invincibility());
    const BirdAttacking* attacking = birdAttacking.get();
    // An attacking bird costs two shots: it has to be stopped before it arrives.
    addShots(attacking && attacking->HasAttackPlayer() ? 2 : 1);
}

Routine TheBird::invincibility() {
    // While invinsibleDuration is set, decreaseHp ignores hits and external deaths alike; this
    // ends that half a second after start.
    co_await wait(0.5);
    invinsibleDuration = false;
}

void TheBird::checkForHelmet() {
    GameObject* h = helmet.get();
    // wearingHelmet alone does not put the helmet on: it only allows the roll, which then decides.
    // A bird not marked for one gets the same roll when random helmets are on.
    if (wearingHelmet || game::signals().randomHelmets.ask()) {
        const bool wear = game::signals().helmetRoll.ask();
        if (h) h->setActive(wear);
    } else {
        if (h) h->setActive(false);
        // start adds 1 or 2 after this, so a bird refused the roll adds 0 in all, or 1 if it
        // attacks. A helmet's own shot is counted apart, in Helmet::start.
        addShots(-1);
    }
    // A helmet only ever protects a bird that one hit would otherwise finish.
    if (totalHealth >= 2.0f && h) h->setActive(false);
}

void TheBird::update() {
    const BirdAttacking* attacking = birdAttacking.get();
    // Once the bird has fallen off, its position must be left to the rigid body; copying the
    // carrier's here would undo the fall every frame.
    if (!hasFallenOff && !(attacking && attacking->HasAttackPlayer())) {
        // The bird rides its carrier, which its spline walker moves.
        if (const GameObject* parent = transform().parent()) transform().setPosition(parent->transform().position());
    }
    // The marker removes itself once it reads dead; a removed one reads null.
    if (EnemyToLookAt* marker = enemyToLookAt.get()) marker->setIFAliveOrDead(!isDead);
}

void TheBird::decreaseHp(bool isHeadShot, bool externalDeath) {
    if (invinsibleDuration) return;
    enemies::takeHit(world(), traceName(), "bird", isHeadShot, externalDeath, totalHealth);
    // A bird already dead still takes hits and their lines, but dies once.
    const bool wasDead = isDead;
    // Judged after takeHit has been handed totalHealth, so the two calls must stay in this order.
    // An external death can kill whatever health is left.
    if (!wasDead && enemies::isKilled(totalHealth, externalDeath)) {
        isDead = true;
        game::traceKill(world(), traceName(), "bird", isHeadShot,
                        externalDeath ? deathCause_ : std::string_view("stone"));
        KillMeNow(isHeadShot);
        enemies::gainFever(isHeadShot);
    }
}

void TheBird::KillMeNow(bool isHeadShot) {
    if (isHeadShot) {
        if (std::optional<Vec3> player = game::signals().playerPosition.ask())
            if (GameplayUiFeedback* f = GameplayUiFeedback::instance.get())
                f->showSharpShooterText(distance(transform().position(), *player));
    }
    spawnFx(explodeFxTemplate.get(), 3.0f);
    if (Animator* a = birdAnimator.get()) a->play("Death");
    if (GameplayUiFeedback* f = GameplayUiFeedback::instance.get()) f->showComplimentText(isHeadShot);
    MakeTheBirdFall();
    if (ActiveRagdoll* r = activeRagdoll.get()) r->setDead(true);
    // The root stays for one second so that the death animation and the fall can be seen. The
    // explosion copy has its own timer of 3 seconds.
    if (GameObject* root = rootObject.get()) world().destroy(root, 1.0f);
}

void TheBird::MakeTheBirdFall() {
    // KillMeNow, the hit detection and design data can each ask for the fall, and a killing hit
    // asks twice. The latch keeps the downward impulse from being applied again.
    if (hasFallenOff) return;
    hasFallenOff = true;
    const BirdAttacking* attacking = birdAttacking.get();
    if (Rigidbody* body = birdRigidBody.get()) {
        // An attacking bird keeps whatever gravity setting it has; the others need it switched on
        // to go on falling after the impulse.
        if (!(attacking && attacking->HasAttackPlayer())) body->setUseGravity(true);
        body->addForce(Vec3{0, -fallForce, 0}, ForceMode::Impulse);
        body->setIsKinematic(false);
    }
    if (BirdAnimation* anim = birdAnimation.get()) anim->hasKnockedOnce();
}

void TheBird::removeTheParentSpline() {
    if (hasUnparented) return;
    // Set before the lookup, so a call that finds no activator is not tried again later.
    hasUnparented = true;
    const GameObject* parent = transform().parent();
    BirdMovementActivator* activator = parent ? parent->getComponentInParent<BirdMovementActivator>(true) : nullptr;
    GameObject* root = rootObject.get();
    // Moves the root up beside the activator, keeping its place in the world: level > activator >
    // root becomes level > root. From then on the activator's movement no longer carries the bird.
    if (activator && root) root->transform().setParent(activator->transform().parent(), true);
}

void TheBird::showHitFx() { spawnFx(hpDecreaseFx.get(), 3.0f); }

void TheBird::spawnFx(GameObject* fxTemplate, float lifetime) {
    if (!fxTemplate) return;
    // A copy is made because the template is needed again at the next hit. It is turned to the
    // world's axes, not to the bird's.
    GameObject* fx = world().instantiate(*fxTemplate, transform().position(), Quat::identity());
    fx->setActive(true);
    world().destroy(fx, lifetime);
}

// --- BirdHitDetection ---

void BirdHitDetection::fields(FieldVisitor& v) {
    v.field("theBird", theBird);
    v.field("isAttackingBird", isAttackingBird);
    v.field("birdAttacking", birdAttacking);
    v.field("isHead", isHead);
    v.field("readyAfterCoolDown", readyAfterCoolDown);
}

void BirdHitDetection::onCollisionEnter(const Collision& contact) {
    std::optional<enemies::StoneHit> stone = enemies::stoneOf(contact);
    if (!stone) return;
    const bool isHeadShot = isHead;
    // A stone counts on its first hit only, so one that has already struck and bounces here with
    // hits at 2 is ignored. The cooldown flag belongs to this component; another BirdHitDetection
    // on the same bird keeps its own.
    if (stone->hits > 1 || !readyAfterCoolDown) return;
    readyAfterCoolDown = false;
    if (TheBird* bird = theBird.get()) {
        bird->decreaseHp(isHeadShot, false);
        // This does not depend on the health left: a bird that survives the hit is knocked off its
        // carrier too.
        bird->MakeTheBirdFall();
        bird->removeTheParentSpline();
        bird->showHitFx();
    }
    tellBirdAttackScriptThatWeHitHim();
    startRoutine(coolDown());
}

void BirdHitDetection::tellBirdAttackScriptThatWeHitHim() {
    if (!isAttackingBird) return;
    if (BirdAttacking* b = birdAttacking.get()) b->onHittingBird(isHead);
}

Routine BirdHitDetection::coolDown() {
    co_await wait(0.2);
    readyAfterCoolDown = true;
}

// --- BirdHealthBar ---

void BirdHealthBar::fields(FieldVisitor& v) {
    v.field("slider", slider);
    v.field("TheBird", theBird);
    v.field("followObject", followObject);
    v.field("lerpSpeed", lerpSpeed);
    v.field("differnce", differnce);
}

void BirdHealthBar::awake() { enemies::hangHealthBar(transform(), followObject.get(), differnce, slider.get()); }

void BirdHealthBar::fixedUpdate() {
    const TheBird* bird = theBird.get();
    // A dead bird's bar lingers for half a second, less than the second its root is kept, so it
    // can still ease towards the final value. With no bird at all it goes without delay. removing_
    // keeps later steps from scheduling the removal again.
    if ((!bird || !bird->checkIFIsAlive()) && !removing_) {
        removing_ = true;
        world().destroy(&gameObject(), bird ? 0.5f : 0.0f);
    }
    // The last argument is the step's share of the easing: a lerpSpeed of 5 with steps of 0.02 s
    // passes 0.1.
    if (bird)
        enemies::easeHealthBar(slider.get(), bird->returnCurrentHeadShots(), bird->returnHeadShotsToKill(),
                               lerpSpeed * world().time().fixedDeltaTime);
    follow();
}

// Again after the frame's movers ran: physics steps do not come every frame, and a bar
// that kept only their pace would judder behind a flying target.
void BirdHealthBar::lateUpdate() { follow(); }

void BirdHealthBar::follow() { enemies::followHealthBar(transform(), followObject.get(), differnce); }

// --- Helmet ---

void Helmet::fields(FieldVisitor& v) {
    v.field("shatterChunk", shatterChunk);
    v.field("hasBroken", hasBroken);
}

// Makes up for the stone the helmet will use up when it breaks.
void Helmet::start() { addShots(1); }

void Helmet::onCollisionEnter(const Collision& contact) {
    std::optional<enemies::StoneHit> stone = enemies::stoneOf(contact);
    if (!stone || stone->hits >= 2 || hasBroken) return;
    hasBroken = true;
    if (GameObject* chunk = shatterChunk.get()) {
        // Freed from the helmet first, or the pieces would vanish with it when it is destroyed
        // below.
        chunk->transform().setParent(nullptr, true);
        chunk->setActive(true);
        world().destroy(chunk, 1.5f);
    }
    game::traceHit(world(), gameObject().name(), "helmet");
    // The helmet takes the stone: it goes no further.
    if (stone->object) world().destroy(stone->object);
    world().destroy(&gameObject());
}

// --- EggHitDetection ---

void EggHitDetection::fields(FieldVisitor& v) {
    v.field("shatterChunk", shatterChunk);
    v.field("birdObjectHolder", birdObjectHolder);
    v.field("hasBroken", hasBroken);
}

void EggHitDetection::onCollisionEnter(const Collision& contact) {
    std::optional<enemies::StoneHit> stone = enemies::stoneOf(contact);
    if (!stone || stone->hits >= 2 || hasBroken) return;
    hasBroken = true;
    if (stone->object) world().destroy(stone->object);
    game::traceHit(world(), gameObject().name(), "egg");
    if (GameObject* chunk = shatterChunk.get()) {
        // The shell pieces outlive the egg they fell from.
        if (chunk->transform().isChildOf(gameObject())) chunk->transform().setParent(nullptr, true);
        chunk->setActive(true);
        world().destroy(chunk, 1.5f);
    }
    if (GameObject* holder = birdObjectHolder.get()) {
        // A bird held inside the egg has to move out to the egg's parent before the egg is
        // destroyed, keeping its place in the world. A holder kept elsewhere stays under its own
        // parent.
        if (holder->transform().isChildOf(gameObject())) holder->transform().setParent(transform().parent(), true);
        holder->setActive(true);
        if (const TheBird* hatched = holder->getComponentInChildren<TheBird>())
            world()
                .trace()
                .event("enemy")
                .field("target", hatched->traceName())
                .field("kind", "bird")
                .field("action", "wake");
    }
    // Has to come last: whatever is still a child of the egg goes with it.
    world().destroy(&gameObject());
}

}  // namespace pb
