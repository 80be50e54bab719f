/*
 * Gives enemy code free functions for recognising a stone and for reaching the shot budget, the
 * pop-ups, the player and the sling. They go one of two ways: to a component's static instance,
 * tested for null on each call, or to a signal in game::signals(), which is raised or asked
 * directly. None of them reads its World argument.
 */
#include "enemies/enemy_calls.h"

#include "feedback/gameplay_feedback.h"
#include "game/signals.h"
#include "platform/collider.h"
#include "platform/rigidbody.h"
#include "platform/world.h"
#include "sling/moves.h"
#include "sling/sling_controller.h"
#include "sling/the_stone.h"

namespace pb::enemies {

std::optional<StoneHit> stoneOf(const Collision& contact) {
    GameObject* other = contact.gameObject;
    GameObject* body = contact.rigidbody ? &contact.rigidbody->gameObject() : nullptr;
    // The collider's own object is tried before its rigidbody's object, because a collider can sit
    // on a child of the body.
    for (GameObject* side : {other, body}) {
        if (TheStone* stone = TheStone::of(side)) return StoneHit{&stone->gameObject(), stone->returnTheHitX()};
    }
    // A stone without its component (a test ball, a thrown prop) counts by its layer.
    if (other && other->layer() == kStoneLayer) return StoneHit{body ? body : other, 1};
    // Reached when only the body is on the stone layer. Both layer matches report 1 hit, so a
    // caller that refuses later contacts, as HunterHit does, takes every contact of such an object
    // as its first.
    if (body && body->layer() == kStoneLayer) return StoneHit{body, 1};
    return std::nullopt;
}

void increaseTheMovesCount(World&, int amount) {
    if (MovesUiManager* moves = MovesUiManager::instance.get()) moves->increaseTheMovesCount(amount);
}
bool checkIfCanUseRanodmness(World&) { return game::signals().randomHelmets.ask(); }

bool enbaleHelmetOrNot(World&) { return game::signals().helmetRoll.ask(); }

void showSharpShooterText(World&, float shotDistance) {
    if (GameplayUiFeedback* f = GameplayUiFeedback::instance.get()) f->showSharpShooterText(shotDistance);
}

void showComplimentText(World&, bool isHeadShot) {
    if (GameplayUiFeedback* f = GameplayUiFeedback::instance.get()) f->showComplimentText(isHeadShot);
}

void showDangerEffect(World&) {
    if (GameplayUiFeedback* f = GameplayUiFeedback::instance.get()) f->showDangerEffect();
}
void onLoosingGame(World&, std::string_view source) {
    game::signals().loss.raise(source);
}
std::optional<Vec3> playerPosition(World&) { return game::signals().playerPosition.ask(); }

bool isPlayerStoppedAtPoint(World&) { return game::signals().playerStopped.ask(); }

std::optional<Vec3> slingPosition(World&) {
    const SlingController* sling = SlingController::instance.get();
    if (!sling) return std::nullopt;
    return sling->transform().position();
}

void pauseSlingInput(World&) {
    if (SlingController* sling = SlingController::instance.get()) sling->pauseTheInput();
}

}  // namespace pb::enemies
