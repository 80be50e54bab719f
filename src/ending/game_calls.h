// The finales' calls into the rest of the game: the core loop, the sling and its power bar,
// the shot budgets, the follow camera and the pop-up texts, each reached through its
// `instance`. A call on an absent instance does nothing and a query on it reads 0 / false,
// so a finale plays in any scene.
#pragma once

#include <string>
#include <string_view>

#include "platform/math.h"

namespace pb {

class GameObject;
class World;

namespace finale {

// Core loop: the win signal (first call wins; `source` names the finale for the trace),
// the level's coins.
void winGame(float delay, std::string_view source);
void setCoinAmount(int amount);
void increaseCoinAmount(int amount);
void spawnCoins(int amount);
bool levelWon();
bool levelLost();
// Shot budgets.
void increaseTheMovesCount(int amount);
void increaseTheRewardX(int amount);
// Sling: taps refused from now on; its world position is where the player stands.
void pauseSlingInput();
bool playerPosition(Vec3& out);
// Power bar: the smash target fixed by the finale's first tap, as a whole number.
int returnMaxToSmash();
// Follow camera.
void followTarget(GameObject& target);
// "+" pop-up.
void showCustomText(const std::string& text);

// TheStone on the object itself, or also on one of its parents.
bool carriesStone(const GameObject& object, bool includeParents);

}  // namespace finale
}  // namespace pb
