// The rules a level scene must keep to be played to its end, beyond what each component
// checks of its own fields: check-data and the F5 reload refuse a level that would start
// and then wait for ever (no objectives, a finale whose end cannot come, a zone with
// nothing to count).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/data.h"

namespace pb {
class Component;
class GameObject;
class SceneManager;
}  // namespace pb

namespace pb::app {

// Whether an enemy's trigger can fire from where the player stands. An attacking bird flies
// once the camera at its zone's stop is nearer than its startMovingAtDistance; a walking
// hunter walks once the sling is nearer than its own; a dog wakes when a stone strikes it,
// so the camera must see it (its far clip, or the fog's end when nearer).
struct EnemyReach {
    const Component* enemy = nullptr;  // the BirdAttacking, Thehunter or DogEnemy
    std::string_view kind;             // "bird", "hunter" or "dog"
    std::string name;                  // as the trace names it
    std::string_view field;            // the trigger's field on `enemy` ("" for the dog)
    float needed = 0.0f;               // the enemy acts only from nearer than this
    float found = 0.0f;                // the nearest the camera (birds, dog) or sling (hunters) stands, at a stop
    bool acts() const { return found < needed; }
};

// Every attacking bird, walking hunter and dog of a level scene as built (asleep), measured
// from the data alone: the player's rest at each stop (the stop's depth less the
// character's distanceToStop, plus its braking), the camera rig's offset from the
// character turned toward the enemy, and the enemy's own position. An enemy inside a zone's
// holder is measured from that zone's stops, since the player walks on only once it is
// dead; any other from every stop. Empty without a walking character and its path.
std::vector<EnemyReach> enemyReachFromStops(const std::vector<GameObject*>& roots);

class LevelRules {
public:
    // The build list tells the level scenes (after the loading scene, up to "BonusLevel").
    explicit LevelRules(const SceneManager& scenes) : scenes_(scenes) {}

    // The check to hand to DataLoader::addSceneCheck; it keeps a reference to this object.
    SceneCheck asCheck();
    void check(const SceneCheckInput& in, std::vector<DataError>& errors);

    // What makes a level play worse without stopping it (explosions at full speed).
    const std::vector<DataError>& warnings() const { return warnings_; }

    bool isLevelScene(std::string_view scene) const;

private:
    const SceneManager& scenes_;
    bool sharedSlowMotion_ = false;  // the loading scene's shared root holds the controller
    std::vector<DataError> warnings_;
};

}  // namespace pb::app
