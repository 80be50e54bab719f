#include "enemies/enemy_calls.h"

#include "feedback/gameplay_feedback.h"
#include "flow/core_loop_ui.h"
#include "flow/level_loader.h"
#include "platform/collider.h"
#include "platform/rigidbody.h"
#include "platform/world.h"

namespace pb::enemies {

std::optional<StoneHit> stoneOf(const Collision& contact) {
    GameObject* other = contact.gameObject;
    GameObject* body = contact.rigidbody ? &contact.rigidbody->gameObject() : nullptr;
    if (other && other->layer() == kStoneLayer) return StoneHit{body ? body : other, 1};
    if (body && body->layer() == kStoneLayer) return StoneHit{body, 1};
    return std::nullopt;
}

void increaseTheMovesCount(World&, int) {}
bool checkIfCanUseRanodmness(World&) {
    const LevelObjectives* level = LevelObjectives::instance.get();
    return level && level->checkIfCanUseRanodmness();
}

bool enbaleHelmetOrNot(World&) {
    LevelObjectives* level = LevelObjectives::instance.get();
    return level && level->enbaleHelmetOrNot();
}

void showSharpShooterText(World&, float shotDistance) {
    if (GameplayUiFeedback* f = GameplayUiFeedback::instance.get()) f->showSharpShooterText(shotDistance);
}

void showComplimentText(World&, bool) {}

void showDangerEffect(World&) {
    if (GameplayUiFeedback* f = GameplayUiFeedback::instance.get()) f->showDangerEffect();
}
void increaseTheFeverMeter(World&, float) {}
void onLoosingGame(World&, std::string_view source) {
    if (CoreLoopUi* loop = CoreLoopUi::instance.get()) loop->onLoosingGame(source);
}
std::optional<Vec3> playerPosition(World&) { return std::nullopt; }
bool isPlayerStoppedAtPoint(World&) { return false; }
std::optional<Vec3> slingPosition(World&) { return std::nullopt; }
void pauseSlingInput(World&) {}

}  // namespace pb::enemies
