// What birds, hunters and the dog ask of the rest of the game, in one place: recognising a
// stone, the shot budget, the helmet roll, the pop-ups, the fever meter, the core loop,
// the character and the sling. Each call reaches its component through that component's
// instance; when the instance is absent (not in the level, destroyed) the call does
// nothing and a query gives the stated fallback.
#pragma once

#include <optional>
#include <string_view>

#include "platform/math.h"
#include "platform/physics.h"

namespace pb {

class GameObject;
class World;

namespace enemies {

// A stone seen in a contact: the object to remove when the stone is used up, and how many
// contacts it has made (1 on its first).
struct StoneHit {
    GameObject* object = nullptr;
    int hits = 1;
};
// The stone of a contact, if the other side is one.
std::optional<StoneHit> stoneOf(const Collision& contact);

// Shot budget.
void increaseTheMovesCount(World& world, int amount);
// Helmet roll of the level: whether random helmets are on, and one roll (won without a
// level configuration).
bool checkIfCanUseRanodmness(World& world);
bool enbaleHelmetOrNot(World& world);
// Pop-ups; showComplimentText also counts a headshot.
void showSharpShooterText(World& world, float shotDistance);
void showComplimentText(World& world, bool isHeadShot);
void showDangerEffect(World& world);
// The level is lost; `source` names who reached the player ("bird", "hunter", "dog").
void onLoosingGame(World& world, std::string_view source);
// The player character: its position and whether it stands at a zone's stop.
std::optional<Vec3> playerPosition(World& world);
bool isPlayerStoppedAtPoint(World& world);
// The sling: its position and the pause of its input.
std::optional<Vec3> slingPosition(World& world);
void pauseSlingInput(World& world);

}  // namespace enemies
}  // namespace pb
