/*
 * Lays out the end of a level in two stages: the chest platform goes down at scene start, the
 * numbered platforms once the character has completed its path. The manager holds the shared
 * flags, counters and road position; the character's run and the signal handlers at the bottom
 * reach them through a static instance that awake sets, and test it for null. The chicken takes
 * its bonus from the amount stored on a platform, while knocked dummies and the chest report their
 * results through the coinsSet and win signals.
 */
#include "ending/ending_road.h"

#include "ending/dummies.h"
#include "ending/finale_dead_ends.h"
#include "ending/finale_targets.h"
#include "ending/gallery.h"
#include "game/signals.h"
#include "platform/collider.h"
#include "platform/physics.h"
#include "platform/registry.h"
#include "platform/tween.h"
#include "platform/world.h"
#include "sling/moves.h"
#include "sling/sling_controller.h"

namespace pb {

Ref<EndingRoadManager> EndingRoadManager::instance;

// --- EndingRoadManager ---

void EndingRoadManager::fields(FieldVisitor& v) {
    v.field("isChickenEnding", isChickenEnding);
    v.field("templatePlatfrom", templatePlatfrom);
    v.field("chicken", chicken);
    v.field("totalRoads", totalRoads);
    v.field("amountAdditionPerPlatfrom", amountAdditionPerPlatfrom);
    v.field("RoadLength", RoadLength);
    v.field("isGlassEnding", isGlassEnding);
    v.field("glass", glass);
    v.field("isRouletteEnding", isRouletteEnding);
    v.field("rouletteEnding", rouletteEnding);
    v.field("isNoEnding", isNoEnding);
    v.field("PlatfromSpawnPosition", PlatfromSpawnPosition);
    v.field("currentAmount", currentAmount);
    v.field("currentlySpawned", currentlySpawned);
    v.field("lastPlatform", lastPlatform);
    v.field("knockedDummies", knockedDummies);
    v.op("spawnNewPlatform", &EndingRoadManager::spawnNewPlatform);
    v.op("SpawnNow", &EndingRoadManager::SpawnNow);
    v.op("increaseKnockedDummies", &EndingRoadManager::increaseKnockedDummies);
    v.op("moveChickenIn", &EndingRoadManager::moveChickenIn);
}

void EndingRoadManager::awake() { instance = this; }

// Only z changes: x, y, rotation and parent come from the template, so its placement in the scene
// lines up the whole road. The template is inactive, so both callers switch the copy on. Returns
// null without a template.
GameObject* EndingRoadManager::copyTemplateAt(float z) {
    GameObject* tpl = templatePlatfrom.get();
    if (!tpl) return nullptr;
    const Vec3 at = tpl->transform().position();
    return world().instantiate(*tpl, Vec3{at.x, at.y, z}, tpl->transform().rotation(), tpl->transform().parent());
}

// PlatfromSpawnPosition must be read from the template before the chest platform is placed from
// it. With the template at z 100, RoadLength 21 and totalRoads 10, the chest goes to 100 + 210 =
// 310; the numbered platforms later take 100 to 289 and leave PlatfromSpawnPosition at 310, the
// same spot.
void EndingRoadManager::start() {
    if (isGlassEnding)
        if (GameObject* g = glass.get()) g->setActive(true);
    if (!buildsRoad()) return;
    if (GameObject* tpl = templatePlatfrom.get()) PlatfromSpawnPosition = tpl->transform().position().z;
    // The chest platform stands right after the last numbered one from the start, so the
    // player sees the 200 before the road is there.
    if (GameObject* last = copyTemplateAt(PlatfromSpawnPosition + RoadLength * float(totalRoads))) {
        last->setName("ChestPlatform");
        last->setActive(true);
        if (EndingPlatform* p = last->getComponent<EndingPlatform>()) {
            p->initValue(kChestPrize, true);
            if (!isGlassEnding) p->DropTheChest();
            lastPlatform = p;
        }
    }
    // Only chicken and glass scenes get here; the others returned above without extra moves.
    if (MovesUiManager* moves = MovesUiManager::instance.get()) moves->increaseTheMovesCount(kMovesForTheRoad);
}

// The order of the tests decides when several flags are set; roulette comes first, just as it
// cancels the road in buildsRoad. isNoEnding is tested before the scene is searched, so it hides
// any dummies or ducks. The result "none" covers both that flag and a scene with nothing playable,
// and endIfNothingToPlay checks isNoEnding as well to tell them apart.
std::string EndingRoadManager::finaleKind() const {
    if (isRouletteEnding) return "roulette";
    if (isGlassEnding) return "glass";
    if (isChickenEnding) return "chicken";
    if (isNoEnding) return "none";
    if (world().findObjectOfType<EndingDummy>()) return "dummies";
    if (EndingGallery* g = EndingGallery::instance.get(); g && g->hadMoreThanZeroInTheStarting) return "gallery";
    return "none";
}

void EndingRoadManager::spawnNewPlatform() {
    // The character completes its path once; a second call would build a second road.
    if (pathCompleted_) return;
    pathCompleted_ = true;
    world().trace().event("finale").field("kind", finaleKind());
    if (!isGlassEnding)
        if (GameObject* c = chicken.get()) c->setActive(true);
    if (isRouletteEnding)
        if (GameObject* r = rouletteEnding.get()) r->setActive(true);
    if (buildsRoad())
        for (int i = 0; i < totalRoads; ++i) SpawnNow();
    // Must stay last: it looks for the chicken component and may end the level on the spot,
    // writing its dead-end line after the finale event above.
    finale::endIfNothingToPlay(*this);
}

// With an addition of 5 the first platform shows X5 at the road's start and the second X10 one
// RoadLength further. Amount and position advance even when there is no template, while
// currentlySpawned counts real copies only.
void EndingRoadManager::SpawnNow() {
    if (currentlySpawned >= totalRoads) return;
    GameObject* copy = copyTemplateAt(PlatfromSpawnPosition);
    currentAmount += amountAdditionPerPlatfrom;
    PlatfromSpawnPosition += RoadLength;
    if (!copy) return;
    copy->setName("Platform" + std::to_string(currentlySpawned + 1));
    copy->setActive(true);
    ++currentlySpawned;
    if (EndingPlatform* p = copy->getComponent<EndingPlatform>()) p->initValue(currentAmount, false);
}

// Both the bonus display and the signal get the running total, not the gain: with an addition of
// 10, three dummies raise 10, 20 and 30. The chest drops only if a last platform is set.
void EndingRoadManager::increaseKnockedDummies() {
    ++knockedDummies;
    if (knockedDummies >= totalRoads)
        if (EndingPlatform* last = lastPlatform.get()) last->DropTheChest();
    if (BonusShotsUi* bonus = BonusShotsUi::instance.get())
        bonus->IncreaseTheRewardX(knockedDummies * amountAdditionPerPlatfrom);
    game::signals().coinsSet.raise(amountAdditionPerPlatfrom * knockedDummies);
}

void EndingRoadManager::moveChickenIn() {
    if (isGlassEnding || isRouletteEnding) return;
    GameObject* c = chicken.get();
    if (!c) return;
    // The slide is relative, 25 units along +x from where the chicken is parked. The chicken gets
    // the same duration, so its wait for a shot begins as the slide ends.
    tweenMoveX(*c, c->transform().position().x + 25.0f, kChickenEntry);
    if (BouncyChicken* b = c->getComponent<BouncyChicken>()) b->callIn(kChickenEntry);
}

// --- EndingPlatform ---

void EndingPlatform::fields(FieldVisitor& v) {
    v.field("amountTxt", amountTxt);
    v.field("chest", chest);
    v.field("fx", fx);
    v.field("fillerMesh", fillerMesh);
    v.field("lastGroundMat", lastGroundMat);
    v.field("amount", amount);
    v.op("DropTheChest", &EndingPlatform::DropTheChest);
    v.op("platformEffects", &EndingPlatform::platformEffects);
}

void EndingPlatform::initValue(int _amount, bool /*isChestPlatfrom*/) {
    // This stored value is what a chicken touching the platform takes as its bonus, so the chest
    // platform must hold the chest prize too.
    amount = _amount;
    if (Text3D* t = amountTxt.get()) t->setText("X" + std::to_string(amount));
}

void EndingPlatform::DropTheChest() {
    if (GameObject* c = chest.get()) c->setActive(true);
}

void EndingPlatform::platformEffects() {
    if (MeshRenderer* m = fillerMesh.get()) m->setColor(lastGroundMat);
    if (GameObject* f = fx.get()) {
        f->setActive(true);
        world().destroy(f, 3.0f);
    }
}

// --- EndingChest ---

void EndingChest::fields(FieldVisitor& v) {
    v.field("openingEffect", openingEffect);
    v.field("hing", hing);
    v.field("hitFx", hitFx);
    v.field("hasKnocked", hasKnocked);
}

namespace {
// Effects are children placed in the prefab; they play where they stand, freed of their
// parent so that they outlive a moving or vanishing owner.
void releaseEffect(World& world, Ref<GameObject>& effect, float lifetime) {
    GameObject* e = effect.get();
    if (!e) return;
    e->transform().setParent(nullptr, true);
    e->setActive(true);
    world.destroy(e, lifetime);
}
}  // namespace

void EndingChest::onCollisionEnter(const Collision& collision) {
    // Only the chicken opens the chest; stones and the big ball bounce off.
    BouncyChicken* chicken =
        collision.rigidbody ? collision.rigidbody->gameObject().getComponent<BouncyChicken>() : nullptr;
    // The latch makes the chest pay once, however often the chicken bounces against it.
    if (!chicken || hasKnocked) return;
    hasKnocked = true;
    releaseEffect(world(), hitFx, 5.0f);
    if (SlingController* sling = SlingController::instance.get()) sling->pauseTheInput();
    ShakeSettings shake;
    shake.strength = {0.5f, 0.5f, 0.5f};
    shake.vibrato = 10;
    shake.randomness = 90.0f;
    shake.fadeOut = true;
    tweenShakeScale(gameObject(), 0.5f, shake);
    // The lid starts after 0.75 s and turns for 0.25 s, so the chest opens 1 s after the hit. The
    // callback holds a Ref rather than a bare pointer, since the chest may be gone by then. The
    // branch without a hinge waits the same 1 s.
    if (GameObject* h = hing.get())
        tweenRotate(*h, {90, 0, 0}, kLidTurn)
            .setDelay(kLidDelay)
            .setLoops(1)
            .onComplete([self = Ref<EndingChest>(this)] {
                if (EndingChest* c = self.get()) c->openTheChest();
            });
    else
        startRoutine(openWithoutHinge());
    // Paid at the hit, before the lid moves. A chicken that later comes to rest sets the coins
    // again from the platform it touched last, which is 200 as well on the chest platform.
    game::signals().coinsSet.raise(EndingRoadManager::kChestPrize);
}

Routine EndingChest::openWithoutHinge() {
    finale::traceDeadEnd(world(), "chicken", "no_hinge", kChestPrize);
    co_await wait(kLidDelay + kLidTurn);
    openTheChest();
}

// Both lid paths end here. The win is raised with a 2.5 s delay, so it falls about 3.5 s after the
// hit.
void EndingChest::openTheChest() {
    releaseEffect(world(), openingEffect, 5.0f);
    if (EndingPlatform* p = getComponentInParent<EndingPlatform>()) p->platformEffects();
    if (BonusShotsUi* bonus = BonusShotsUi::instance.get()) bonus->IncreaseTheRewardX(EndingRoadManager::kChestPrize);
    game::signals().win.raise(2.5f, "chest");
}

// --- PlatformDetector ---

void PlatformDetector::fields(FieldVisitor& v) {
    v.field("meshRenderer", meshRenderer);
    v.field("chicken", chicken);
    v.field("mat", mat);
}

// The lookups go up through the parents because the collider that enters may sit on a child. A
// chicken that is not flying lights nothing, and the ball counts only while the chicken is missing
// or inactive.
void PlatformDetector::onTriggerEnter(Collider& other) {
    GameObject& o = other.gameObject();
    bool light = false;
    if (BouncyChicken* c = o.getComponentInParent<BouncyChicken>(true); c && c->checkIfChickenIsflying()) light = true;
    if (o.getComponentInParent<LastBall>(true)) {
        GameObject* ch = chicken.get();
        if (!ch || !ch->activeInHierarchy()) light = true;
    }
    if (light)
        if (MeshRenderer* m = meshRenderer.get()) m->setColor(mat);
}

// --- EndingMovement ---

void EndingMovement::fields(FieldVisitor& v) {
    v.field("maxSpeed", maxSpeed);
    v.field("increaseFactor", increaseFactor);
    v.field("canMove", canMove);
    v.field("currentSpeed", currentSpeed);
    v.op("startMovement", &EndingMovement::startMovement);
}

void EndingMovement::startMovement() { startRoutine(delayedStart()); }

Routine EndingMovement::delayedStart() {
    co_await wait(1.0f);
    canMove = true;
}

// Each lerp closes a share of the remaining gap: with maxSpeed 10, increaseFactor 2 and a 0.02 s
// frame, the speed goes from 0 to 0.4 and then to 0.784. Braking uses three times that factor.
// Scenes that build no road leave PlatfromSpawnPosition at its field value, so there the chest
// position must come from the scene data.
void EndingMovement::update() {
    const float dt = world().time().deltaTime;
    EndingRoadManager* road = EndingRoadManager::instance.get();
    const int knocked = road ? road->knockedDummies : 0;
    const int total = road ? road->totalRoads : 0;
    const float chestZ = road ? road->PlatfromSpawnPosition : 0.0f;
    const bool playing = !game::signals().levelWon.ask() && !game::signals().levelLost.ask();
    // Speeds up while dummies are left to knock, after the first has fallen.
    if (canMove && playing && knocked > 0 && knocked < total)
        currentSpeed = lerp(currentSpeed, maxSpeed, increaseFactor * dt);
    // Comes to rest before the chest platform.
    if (transform().position().z >= chestZ - kSlowDownDistance)
        currentSpeed = lerp(currentSpeed, 0.0f, 3.0f * increaseFactor * dt);
    // Once enough dummies are down the speed is no longer raised but still applied, so the
    // character coasts on to the braking zone. Winning or losing stops it at once.
    if (canMove && playing) transform().translate(Vec3{0, 0, 1} * (currentSpeed * dt), true);
}

void registerEndingRoadTypes(TypeRegistry& r) {
    r.add<EndingRoadManager>();
    r.add<EndingPlatform>();
    r.add<EndingChest>();
    r.add<PlatformDetector>();
    r.add<EndingMovement>();
}

namespace {
// The ending road says which finale the level ends on, and calls the chicken in.
[[maybe_unused]] const bool kEndingAnswers = [] {
    // Registered during static initialisation, before a manager has woken, so the handlers look
    // the instance up when called. Without a manager the answer is a default EndingKind.
    game::signals().ending.answer([] {
        const EndingRoadManager* e = EndingRoadManager::instance.get();
        if (!e) return game::EndingKind{};
        return game::EndingKind{e->isGlassEnding, e->isChickenEnding, e->isRouletteEnding};
    });
    game::signals().finaleFirstTap.listen([] {
        if (EndingRoadManager* e = EndingRoadManager::instance.get()) e->moveChickenIn();
    });
    return true;
}();
}  // namespace

}  // namespace pb
