/*
 * Passes enemy events and questions on to the components that handle them, and recognises stones
 * in contacts. Instances are looked up afresh on each call, so no pointer is kept that could
 * outlive its component. The World parameters are unused here, because the lookups go through
 * static instances.
 */
#include "enemies/enemy_calls.h"

#include "feedback/gameplay_feedback.h"
#include "flow/core_loop_ui.h"
#include "flow/level_loader.h"
#include "platform/collider.h"
#include "sling/fever_mode.h"
#include "sling/moves.h"
#include "sling/sling_controller.h"
#include "sling/the_stone.h"
#include "traversal/character_movement.h"
#include "platform/rigidbody.h"
#include "platform/world.h"

namespace pb::enemies {

// Looks for the stone component on the collider's object, then on the object of its rigidbody, and
// only then falls back to layers. The fallback reports 1 hit every time, so such a stone passes as
// a first contact however often it has bounced.
std::optional<StoneHit> stoneOf(const Collision& contact) {
    GameObject* other = contact.gameObject;
    GameObject* body = contact.rigidbody ? &contact.rigidbody->gameObject() : nullptr;
    for (GameObject* side : {other, body}) {
        if (TheStone* stone = TheStone::of(side)) return StoneHit{&stone->gameObject(), stone->returnTheHitX()};
    }
    // A stone without its component (a test ball, a thrown prop) counts by its layer.
    if (other && other->layer() == kStoneLayer) return StoneHit{body ? body : other, 1};
    // Covers a collider on another layer whose body is on the stone layer.
    if (body && body->layer() == kStoneLayer) return StoneHit{body, 1};
    return std::nullopt;
}

// The amount may be negative: a hunter that gets no helmet roll passes -1.
void increaseTheMovesCount(World&, int amount) {
    if (MovesUiManager* moves = MovesUiManager::instance.get()) moves->increaseTheMovesCount(amount);
}
// False without a level configuration, so only a hunter with wearingHelmet set goes on to the
// roll.
bool checkIfCanUseRanodmness(World&) {
    const LevelObjectives* level = LevelObjectives::instance.get();
    return level && level->checkIfCanUseRanodmness();
}

bool enbaleHelmetOrNot(World&) {
    // Without a level configuration there is no roll to lose: a designer's helmet stays on.
    LevelObjectives* level = LevelObjectives::instance.get();
    return !level || level->enbaleHelmetOrNot();
}

void showSharpShooterText(World&, float shotDistance) {
    if (GameplayUiFeedback* f = GameplayUiFeedback::instance.get()) f->showSharpShooterText(shotDistance);
}

void showComplimentText(World&, bool isHeadShot) {
    if (GameplayUiFeedback* f = GameplayUiFeedback::instance.get()) f->showComplimentText(isHeadShot);
}

void showDangerEffect(World&) {
    if (GameplayUiFeedback* f = GameplayUiFeedback::instance.get()) f->showDangerEffect();
}
void increaseTheFeverMeter(World&, float amount) {
    if (FeverMode* fever = FeverMode::instance.get()) fever->increaseTheFeverMeter(amount);
}
// Has no latch of its own: birds, hunters and dogs each keep a flag so that they report a loss
// once.
void onLoosingGame(World&, std::string_view source) {
    if (CoreLoopUi* loop = CoreLoopUi::instance.get()) loop->onLoosingGame(source);
}
std::optional<Vec3> playerPosition(World&) {
    const CharacterMovement* player = CharacterMovement::instance.get();
    if (!player) return std::nullopt;
    return player->transform().position();
}

// False without a player, which keeps an attacking bird waiting in place.
bool isPlayerStoppedAtPoint(World&) {
    const CharacterMovement* player = CharacterMovement::instance.get();
    return player && player->isStoppedAtPoint();
}

// Without a sling a hunter neither turns nor walks, while a dog falls back to the player and then
// the camera.
std::optional<Vec3> slingPosition(World&) {
    const SlingController* sling = SlingController::instance.get();
    if (!sling) return std::nullopt;
    return sling->transform().position();
}

// These calls offer no matching resume.
void pauseSlingInput(World&) {
    if (SlingController* sling = SlingController::instance.get()) sling->pauseTheInput();
}

}  // namespace pb::enemies
