/*
 * Gives the finales plain functions that pass a request on to a game signal or to the current
 * instance of a sling or interface class. Nothing is stored here: the instance is looked up afresh
 * on each call, so callers need not keep a reference to it. carriesStone stands apart, as it only
 * inspects the object given.
 */
#include "ending/game_calls.h"

#include "feedback/gameplay_feedback.h"
#include "game/signals.h"
#include "sling/fever_mode.h"
#include "sling/moves.h"
#include "sling/sling_controller.h"
#include "sling/the_stone.h"

namespace pb::finale {

void winGame(float delay, std::string_view source) { game::signals().win.raise(delay, source); }
void setCoinAmount(int amount) { game::signals().coinsSet.raise(amount); }
void increaseCoinAmount(int amount) { game::signals().coinsEarned.raise(amount); }
void spawnCoins(int amount) { game::signals().coinsSpawned.raise(amount); }
bool levelWon() { return game::signals().levelWon.ask(); }
bool levelLost() { return game::signals().levelLost.ask(); }

void increaseTheMovesCount(int amount) {
    if (MovesUiManager* m = MovesUiManager::instance.get()) m->increaseTheMovesCount(amount);
}
void increaseTheRewardX(int amount) {
    if (BonusShotsUi* b = BonusShotsUi::instance.get()) b->IncreaseTheRewardX(amount);
}

void pauseSlingInput() {
    if (SlingController* s = SlingController::instance.get()) s->pauseTheInput();
}
bool playerPosition(Vec3& out) {
    // On false, out is left as the caller set it, so the result has to be tested first.
    SlingController* s = SlingController::instance.get();
    if (!s) return false;
    out = s->transform().position();
    return true;
}

int returnMaxToSmash() {
    PowerShotUi* p = PowerShotUi::instance.get();
    // A caller cannot tell a missing power bar from a target of 0.
    return p ? p->returnMaxToSmash() : 0;
}

void followTarget(GameObject& target) {
    game::signals().followShot.raise(target);
}

void showCustomText(const std::string& text) {
    if (GameplayUiFeedback* g = GameplayUiFeedback::instance.get()) g->showCustomText(text);
}

bool carriesStone(const GameObject& object, bool includeParents) {
    return includeParents ? object.getComponentInParent<TheStone>(true) != nullptr
                          : object.getComponent<TheStone>() != nullptr;
}

}  // namespace pb::finale
