// The finales' calls into the rest of the game: the core loop, the sling and its power bar,
// the shot budgets, the follow camera and the pop-up texts. They are reached by the names
// their types, operations and fields carry in design data, through the first active
// component of that type in the scene (each is a one-per-scene singleton), so a finale
// plays in any scene: a call on a part the scene lacks does nothing and a query on it
// reads 0 / false.
#pragma once

#include <string>
#include <string_view>

#include "platform/fields.h"
#include "platform/math.h"

namespace pb {

class Component;
class GameObject;
class World;

namespace finale {

// The first active component registered under `type`, or null. Found components are
// remembered until they go; a miss is searched again at most once a frame.
Component* peer(World& world, std::string_view type);
// Calls `operation` on that component; false when there is none.
bool call(World& world, std::string_view type, std::string_view operation, const Arg& arg = {});
// A bool / number field of that component by its data name (false / 0 when absent).
bool readBool(World& world, std::string_view type, std::string_view field);
float readFloat(World& world, std::string_view type, std::string_view field);
// Whether `object` carries a component registered under `type`.
bool carries(const GameObject& object, std::string_view type);

// --- the calls themselves ---
// Core loop: the win signal (first call wins; `source` names the finale for the trace),
// the level's coins.
void winGame(World& world, float delay, std::string_view source);
void setCoinAmount(World& world, int amount);
void increaseCoinAmount(World& world, int amount);
void spawnCoins(World& world, int amount);
bool levelWon(World& world);
bool levelLost(World& world);
// Shot budgets.
void increaseTheMovesCount(World& world, int amount);
void increaseTheRewardX(World& world, int amount);
// Sling: taps refused from now on; its world position is where the player stands.
void pauseSlingInput(World& world);
bool playerPosition(World& world, Vec3& out);
// Power bar: the smash target fixed by the finale's first tap, as a whole number.
int returnMaxToSmash(World& world);
// Follow camera.
void followTarget(World& world, GameObject& target);
// "+" pop-up.
void showCustomText(World& world, const std::string& text);

// A stone is known by its TheStone component (on the object, an ancestor or its root)
// or by the stones' physics layer.
inline constexpr int kStoneLayer = 10;
bool isStoneBody(const GameObject& object);
// TheStone on the object itself or one of its parents.
bool carriesStone(const GameObject& object, bool includeParents);

}  // namespace finale
}  // namespace pb
