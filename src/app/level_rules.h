// The rules a level scene must keep to be played to its end, beyond what each component
// checks of its own fields: check-data and the F5 reload refuse a level that would start
// and then wait for ever (no objectives, a finale whose end cannot come, a zone with
// nothing to count).
#pragma once

#include <string>
#include <vector>

#include "platform/data.h"

namespace pb {
class SceneManager;
}

namespace pb::app {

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
