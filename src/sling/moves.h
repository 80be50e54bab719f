// The counters of the level's interface that shots and kills move: the shot budget, the
// roulette finale's bonus shots, and the headshot objectives with their ticks and stars.
#pragma once

#include <vector>

#include "platform/component.h"
#include "platform/ui.h"

namespace pb {

// The shot budget. Every ordinary shot costs one; targets, helmets and the ending road add
// to it. The shot that spends the last move ends the level 2 s later: lost if target
// markers remain, won if none do.
class MovesUiManager : public Component {
    PB_COMPONENT(MovesUiManager, Component)
public:
    static Ref<MovesUiManager> instance;

    int availableMoves = 0;
    Ref<Text> movesText;
    Ref<GameObject> holderObject;

    void fields(FieldVisitor& v) override;
    void awake() override;
    void start() override { showCount(); }

    void increaseTheMovesCount(int amount);
    void decreaseTheMoves();
    void enableTheHolder();
    // Hides the counter's panel: a budget without a limit has no count worth showing.
    void disableTheHolder();
    int returnTheAvailableMoves() const { return availableMoves; }

private:
    void showCount();
    Routine gameOverWithDelay();
};

// The roulette finale's bonus shots, counted down after the path's end; the same text
// shows the finale's reward multiplier.
class BonusShotsUi : public Component {
    PB_COMPONENT(BonusShotsUi, Component)
public:
    static Ref<BonusShotsUi> instance;

    Ref<Text> countTxt;
    Ref<GameObject> holderObject;
    int totalShots = 0;
    bool isInBonusMode = false;

    void fields(FieldVisitor& v) override;
    void awake() override { instance = this; }

    void initPanel(int _amount);
    void startTheBonusMode();
    void decreaseTheMoves();
    void IncreaseTheRewardX(int amount);
    bool checkIfIsInBonusShotsMode() const { return isInBonusMode; }

private:
    void showCount();
    void bounce();
};

// Headshot kills against the level's three thresholds: ticks during play, and ticks with
// stars one after another on the win panel.
class HeadShotCounter : public Component {
    PB_COMPONENT(HeadShotCounter, Component)
public:
    static Ref<HeadShotCounter> instance;

    int currentHeadShots = 0;
    std::vector<Ref<GameObject>> allTicks;
    std::vector<Ref<GameObject>> hudTicks;
    std::vector<Ref<GameObject>> innerStars;
    std::vector<Ref<Text>> ObjectiveDescriptions;
    std::vector<Ref<Text>> hudObjectiveDescriptions;
    Ref<Text> winScreenHeadShotText;
    int firstObjectiveCount = 0;
    int secondObjectiveCount = 0;
    int thirdObjectiveCount = 0;

    void fields(FieldVisitor& v) override;
    void checkData(std::vector<DataError>& errors) override;
    void awake() override { instance = this; }

    void initalizeObjectives(int first, int second, int third);
    void increaseHeadShots();
    void checkForHeadShotCompletion();
    void startTheObjectivesSequence();
    int returnTotalHeadshots() const { return currentHeadShots; }

private:
    int threshold(int i) const;
    Routine delayedTicksEnable();
};

}  // namespace pb
