/*
 * Forwards finale requests to the objects that own the coins, shots, sling, power bar, camera and
 * pop-ups. Each function fetches its `instance` at the moment of the call and checks it for null,
 * so no pointer is kept between calls and the finales need not include those owners' headers.
 */
#include "ending/game_calls.h"

#include "feedback/gameplay_feedback.h"
#include "flow/core_loop_ui.h"
#include "sling/fever_mode.h"
#include "sling/moves.h"
#include "sling/sling_controller.h"
#include "sling/the_stone.h"
#include "traversal/camera_rigs.h"

namespace pb::finale {

void winGame(float delay, std::string_view source) {
    if (CoreLoopUi* c = CoreLoopUi::instance.get()) c->onWinningGame(delay, source);
}
void setCoinAmount(int amount) {
    if (CoreLoopUi* c = CoreLoopUi::instance.get()) c->setCoinAmount(amount);
}
void increaseCoinAmount(int amount) {
    if (CoreLoopUi* c = CoreLoopUi::instance.get()) c->IncreaseCoinAmount(amount);
}
void spawnCoins(int amount) {
    if (CoreLoopUi* c = CoreLoopUi::instance.get()) c->spawnCoins(amount);
}
// Without a core loop both this and levelLost read false, so "not won" does not imply "lost".
bool levelWon() {
    CoreLoopUi* c = CoreLoopUi::instance.get();
    return c && c->hasWon;
}
bool levelLost() {
    CoreLoopUi* c = CoreLoopUi::instance.get();
    return c && c->hasLost;
}

void increaseTheMovesCount(int amount) {
    if (MovesUiManager* m = MovesUiManager::instance.get()) m->increaseTheMovesCount(amount);
}
void increaseTheRewardX(int amount) {
    if (BonusShotsUi* b = BonusShotsUi::instance.get()) b->IncreaseTheRewardX(amount);
}

void pauseSlingInput() {
    if (SlingController* s = SlingController::instance.get()) s->pauseTheInput();
}
// On false `out` is left as it was, so callers must check the result before using it.
bool playerPosition(Vec3& out) {
    SlingController* s = SlingController::instance.get();
    if (!s) return false;
    out = s->transform().position();
    return true;
}

// The chicken multiplies its launch impulse by this value, so without a power bar that impulse is
// zero.
int returnMaxToSmash() {
    PowerShotUi* p = PowerShotUi::instance.get();
    return p ? p->returnMaxToSmash() : 0;
}

void followTarget(GameObject& target) {
    if (FollowLastShot* f = FollowLastShot::instance.get()) f->updateTheTarget(&target);
}

void showCustomText(const std::string& text) {
    if (GameplayUiFeedback* g = GameplayUiFeedback::instance.get()) g->showCustomText(text);
}

// The parent search serves contacts whose collider lies below the object that carries TheStone;
// the gallery's ducks ask for it.
bool carriesStone(const GameObject& object, bool includeParents) {
    return includeParents ? object.getComponentInParent<TheStone>(true) != nullptr
                          : object.getComponent<TheStone>() != nullptr;
}

}  // namespace pb::finale
