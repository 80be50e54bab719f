#include "enemies/enemy_calls.h"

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
bool checkIfCanUseRanodmness(World&) { return false; }
bool enbaleHelmetOrNot(World&) { return false; }
void showSharpShooterText(World&, float) {}
void showComplimentText(World&, bool) {}
void showDangerEffect(World&) {}
void increaseTheFeverMeter(World&, float) {}
void onLoosingGame(World&, std::string_view) {}
std::optional<Vec3> playerPosition(World&) { return std::nullopt; }
bool isPlayerStoppedAtPoint(World&) { return false; }
std::optional<Vec3> slingPosition(World&) { return std::nullopt; }
void pauseSlingInput(World&) {}

}  // namespace pb::enemies
