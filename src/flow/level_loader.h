// Level loading and per-level configuration: the loader of the loading scene that picks
// the level scene from the stored progress, the level's objectives and shot budget, the
// fallback of a level scene opened on its own, and the continue button's manager.
#pragma once

#include <memory>
#include <string_view>

#include "platform/component.h"

namespace pb {

class SceneLoad;

inline constexpr std::string_view kBonusLevelScene = "BonusLevel";

class LevelLoader : public Component {
    PB_COMPONENT(LevelLoader, Component)
public:
    static Ref<LevelLoader> instance;
    // Asks the next loader for the bonus level instead of the stored one; shared by all
    // loaders, so it outlives the one that was asked.
    static bool PlayBonusLevel;

    Ref<GameObject> loadingScreen;
    Ref<GameObject> bonusLevelPanel;
    int totalLevels = 1;
    bool isDebug = false;
    int levelIndex = 1;

    void fields(FieldVisitor& v) override;
    void awake() override;
    void checkData(std::vector<DataError>& errors) override;

private:
    Routine loadTheLevel();
};

class LevelObjectives : public Component {
    PB_COMPONENT(LevelObjectives, Component)
public:
    static Ref<LevelObjectives> instance;

    int firstObjectiveCount = 0;
    int secondObjectiveCount = 0;
    int thirdObjectiveCount = 0;
    bool randomHelmet = false;
    int helmetRandomness = 0;
    bool LimitedMoves = false;

    void fields(FieldVisitor& v) override;
    void checkData(std::vector<DataError>& errors) override;
    void awake() override;
    void start() override;

    // The level's helmet roll: true with probability 1 / helmetRandomness (always for 0 or 1).
    bool enbaleHelmetOrNot();
    bool checkIfCanUseRanodmness() const { return randomHelmet; }
    // The shots this level grants before its birds and hunters add their own.
    int startingShots() const;
    // Active objects carrying a target marker.
    int markedTargets() const;

    static constexpr int kUnlimitedShots = 999999;
    // The roulette's bonus stones ("3 Left"): the finale ends as the last is fired.
    static constexpr int kRouletteBonusShots = 3;
};

// Sends a level scene opened by itself back through the loading scene.
class PlayFromAnyScene : public Component {
    PB_COMPONENT(PlayFromAnyScene, Component)
public:
    void onEnable() override;
};

class ABTestingManager : public Component {
    PB_COMPONENT(ABTestingManager, Component)
public:
    static Ref<ABTestingManager> Instance;

    Ref<GameObject> continueButton;

    void fields(FieldVisitor& v) override;
    void awake() override;

    void OnCompletingZone() {}
    void onClickingContinue();
};

}  // namespace pb
