/*
 * Shows one randomly chosen arrangement of ducks, pays for each duck a stone knocks down and
 * raises the win once none is left. A duck counts as standing while its EndingTarget component
 * exists; the component removes itself when hit, so the two classes need no shared counter.
 * recount polls the number and update compares it with zero. showGallery has to run before
 * openTheDoor, which returns early while no ducks have been found.
 */
#include "ending/gallery.h"

#include "game/signals.h"
#include "game/strike_trace.h"
#include "platform/physics.h"
#include "platform/registry.h"
#include "platform/rigidbody.h"
#include "platform/tween.h"
#include "platform/world.h"
#include "sling/the_stone.h"

namespace pb {

Ref<EndingGallery> EndingGallery::instance;

// --- EndingGallery ---

void EndingGallery::fields(FieldVisitor& v) {
    v.field("allObstacleVariations", allObstacleVariations);
    v.field("doors", doors);
    v.field("galleryHolder", galleryHolder);
    v.field("totalTargets", totalTargets);
    v.field("hasCleared", hasCleared);
    v.field("hadMoreThanZeroInTheStarting", hadMoreThanZeroInTheStarting);
    v.field("groupOfDucksParent", groupOfDucksParent);
    v.op("showGallery", &EndingGallery::showGallery);
    v.op("openTheDoor", &EndingGallery::openTheDoor);
}

void EndingGallery::awake() { instance = this; }

int EndingGallery::countDucks() const {
    GameObject* group = groupOfDucksParent.get();
    return group ? int(group->getComponentsInChildren<EndingTarget>().size()) : 0;
}

void EndingGallery::showGallery() {
    // One arrangement per level: a second call must not swap the ducks under the player.
    if (shown_) return;
    shown_ = true;
    if (GameObject* h = galleryHolder.get()) h->setActive(true);
    if (!allObstacleVariations.empty()) {
        // The pick is used as an index, so the range must exclude its upper end: three
        // arrangements give 0, 1 or 2.
        const int pick = world().random().range(0, int(allObstacleVariations.size()));
        if (GameObject* g = allObstacleVariations[size_t(pick)].get()) {
            g->setActive(true);
            groupOfDucksParent = g;
        }
    }
    totalTargets = countDucks();
    // Kept for isWaitingForShots: with 5 ducks at first it can hold while the count is 5, and ends
    // once recount reads 4.
    ducksAtFirst_ = totalTargets;
    if (totalTargets > 0) hadMoreThanZeroInTheStarting = true;
    startRoutine(recount());
}

Routine EndingGallery::recount() {
    for (;;) {
        totalTargets = countDucks();
        co_await wait(kRecount);
    }
}

void EndingGallery::openTheDoor() {
    if (!hadMoreThanZeroInTheStarting) return;
    doorsOpened_ = true;
    for (Ref<GameObject>& d : doors)
        if (GameObject* door = d.get()) playTweens(*door, "Open");
}

void EndingGallery::update() {
    // The count is also 0 before the gallery is shown, so hadMoreThanZeroInTheStarting keeps that
    // from reading as a win. hasCleared lets the signal go out once.
    if (totalTargets > 0 || hasCleared || !hadMoreThanZeroInTheStarting) return;
    hasCleared = true;
    game::signals().win.raise(kWinDelay, "gallery");
}

// --- EndingTarget ---

void EndingTarget::fields(FieldVisitor& v) {
    v.field("hitFx", hitFx);
    v.field("txt", txt);
    v.field("allPossibleAmounts", allPossibleAmounts);
    v.field("amount", amount);
    v.field("hasKnocked", hasKnocked);
}

void EndingTarget::start() {
    if (!allPossibleAmounts.empty())
        amount = allPossibleAmounts[size_t(world().random().range(0, int(allPossibleAmounts.size())))];
    if (Text3D* t = txt.get()) t->setText(std::to_string(amount));
}

void EndingTarget::onCollisionEnter(const Collision& collision) {
    GameObject* other = collision.rigidbody ? &collision.rigidbody->gameObject() : collision.gameObject;
    if (!other || !other->getComponentInParent<TheStone>(true) || hasKnocked) return;
    // Latched before paying, so a further contact while the component still exists cannot pay
    // twice.
    hasKnocked = true;
    if (GameObject* fx = hitFx.get()) {
        // Detached so that the "Fall" tween on the parent does not carry the effect along.
        fx->transform().setParent(nullptr, true);
        fx->setActive(true);
        world().destroy(fx, 2.0f);
    }
    if (GameObject* parent = gameObject().transform().parent()) playTweens(*parent, "Fall");
    game::traceHit(world(), gameObject().name(), "duck");
    game::signals().coinsSpawned.raise(amount);
    // Without its component the duck no longer counts as standing.
    world().destroy(this);
}

void registerGalleryTypes(TypeRegistry& r) {
    r.add<EndingGallery>();
    r.add<EndingTarget>();
}

}  // namespace pb
