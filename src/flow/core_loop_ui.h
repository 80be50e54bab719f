// The flow of one level: the first tap, the win and fail sequences with their panels, the
// coin payout (optionally multiplied by a rewarded video), the advance of the stored
// progress and the return through the loading scene.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/ui.h"

namespace pb {

class ResultUI;

class CoreLoopUi : public Component {
    PB_COMPONENT(CoreLoopUi, Component)
public:
    static Ref<CoreLoopUi> instance;
    // A watched video's multiplied coins from this many on are paid mostly at once, with only
    // the level's own coins flown to the counter: a few hundred flying coins would bury the card.
    static constexpr int kPayMostlyAtOnceFrom = 120;

    Ref<GameObject> startingPanel;
    Ref<GameObject> commonLevel;
    Ref<GameObject> feverModeButton;
    Ref<GameObject> levelProgressBg;
    Ref<GameObject> WinPanel;
    // The card on the win panel: held back while the ranking shows over the panel.
    Ref<GameObject> winCard;
    Ref<GameObject> deathPanel;
    Ref<GameObject> hudCanvas;
    Ref<GameObject> interactiveButtonsOnWinScreen;
    Ref<GameObject> collectedcoins;
    Ref<GameObject> flyingCoin;
    float coinmin = 0.0f;
    float coinMax = 0.0f;
    Ref<Text> coinsText;
    Ref<Text> collectedCoinText;
    Ref<GameObject> outOfBallsText;
    int coinMultiplier = 5;
    Ref<GameObject> rewardButtonsContainer;
    Ref<GameObject> navButtonsContainer;
    Ref<Button> rewardButton;
    Ref<Text> rewardedVideoBtnText;
    // Shown in place of a live reward button while no rewarded video is loaded.
    Ref<GameObject> noVideoText;
    Ref<ResultUI> leaderBoard;
    Ref<GameObject> bonusLevelPanel;
    std::vector<Binding> onstartingGame;
    bool hasWon = false;
    bool hasLost = false;
    bool firstClick = false;
    int coins = 0;

    void fields(FieldVisitor& v) override;
    void awake() override;
    void update() override;
    void checkData(std::vector<DataError>& errors) override;

    // --- signals from the rest of the game ---
    void hideTutorial();
    // `source` names the raiser in the trace ("path_end", "moves", "chest", ...).
    void onWinningGame(float delay, std::string_view source);
    void onLoosingGame(std::string_view source);
    void onReachingFinishLine();
    void setCoinAmount(int amount);
    void IncreaseCoinAmount(int amount);
    void spawnCoins(int amount);
    void WatchRewardedVideoCallback(bool isCompleted);
    bool checkIfWon() const { return hasWon; }
    bool checkIfLost() const { return hasLost; }

    // --- interface controls ---
    void On_WatchRewardedVideo();
    void On_NoThanks();
    void restartTheLevel(bool isWinButton);
    void PlayBonusLevel();
    void ShowLeaderBoard();

    // A return to the loading scene has begun; further returns are ignored.
    bool isReturning() const { return returning_; }

private:
    // Operations called by name from data (the raiser is then the data itself).
    void winFromData(float delay) { onWinningGame(delay, "data"); }
    void lossFromData() { onLoosingGame("data"); }

    Routine winSequence(float delay);
    Routine failSequence();
    Routine returnToLoading(bool hideWinButtons);
    Routine bonusReturn();
    Routine showBonusOfferLater();
    void showCollected();
    void pay(bool video, int atOnce, int flying);

    // Keeps the reward button in step with whether a video can be watched now.
    void refreshRewardChoice();
    // The win card follows the ranking once the player has closed it.
    void showWinCardAfterRanking();

    bool returning_ = false;
    bool rewardChoice_ = false;  // the reward buttons are up
    bool videoAsked_ = false;    // the reward button was pressed
    bool winCardWaits_ = false;  // the win card waits for the ranking to close
    bool rankingShown_ = false;
    Vec3 winCardScale_{1, 1, 1};
};

}  // namespace pb
