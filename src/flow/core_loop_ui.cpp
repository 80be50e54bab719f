#include "flow/core_loop_ui.h"

#include <string>

#include "feedback/audio_manager.h"
#include "feedback/gameplay_feedback.h"
#include "feedback/result_ui.h"
#include "flow/level_loader.h"
#include "flow/leveling_system.h"
#include "game/signals.h"
#include "platform/camera.h"
#include "platform/data.h"
#include "platform/rect_transform.h"
#include "platform/review_prompt.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/tween.h"
#include "platform/world.h"
#include "services/ads_manager.h"
#include "services/level_events.h"
#include "sling/moves.h"
#include "traversal/character_movement.h"

namespace pb {

// Replaced by whichever object ran awake last. PlayFromAnyScene also tests it to decide whether
// the loading scene has to be loaded first.
Ref<CoreLoopUi> CoreLoopUi::instance;

namespace {
// An empty reference is skipped, so a panel left out of the design data does not stop a sequence
// halfway.
void setActive(const Ref<GameObject>& o, bool active) {
    if (GameObject* g = o.get()) g->setActive(active);
}
}  // namespace

void CoreLoopUi::fields(FieldVisitor& v) {
    v.field("startingPanel", startingPanel);
    v.field("commonLevel", commonLevel);
    v.field("feverModeButton", feverModeButton);
    v.field("levelProgressBg", levelProgressBg);
    v.field("WinPanel", WinPanel);
    v.field("winCard", winCard);
    v.field("deathPanel", deathPanel);
    v.field("hudCanvas", hudCanvas);
    v.field("interactiveButtonsOnWinScreen", interactiveButtonsOnWinScreen);
    v.field("collectedcoins", collectedcoins);
    v.field("flyingCoin", flyingCoin);
    v.field("coinmin", coinmin);
    v.field("coinMax", coinMax);
    v.field("coinsText", coinsText);
    v.field("collectedCoinText", collectedCoinText);
    v.field("outOfBallsText", outOfBallsText);
    v.field("coinMultiplier", coinMultiplier);
    v.field("rewardButtonsContainer", rewardButtonsContainer);
    v.field("navButtonsContainer", navButtonsContainer);
    v.field("rewardButton", rewardButton);
    v.field("rewardedVideoBtnText", rewardedVideoBtnText);
    v.field("noVideoText", noVideoText);
    v.field("leaderBoard", leaderBoard);
    v.field("bonusLevelPanel", bonusLevelPanel);
    v.field("onstartingGame", onstartingGame);
    v.field("hasWon", hasWon);
    v.field("hasLost", hasLost);
    v.field("firstClick", firstClick);
    v.field("coins", coins);
    v.op("hideTutorial", &CoreLoopUi::hideTutorial);
    v.op("onWinningGame", &CoreLoopUi::winFromData);
    v.op("onLoosingGame", &CoreLoopUi::lossFromData);
    v.op("onReachingFinishLine", &CoreLoopUi::onReachingFinishLine);
    v.op("setCoinAmount", &CoreLoopUi::setCoinAmount);
    v.op("IncreaseCoinAmount", &CoreLoopUi::IncreaseCoinAmount);
    v.op("spawnCoins", &CoreLoopUi::spawnCoins);
    v.op("WatchRewardedVideoCallback", &CoreLoopUi::WatchRewardedVideoCallback);
    v.op("On_WatchRewardedVideo", &CoreLoopUi::On_WatchRewardedVideo);
    v.op("On_NoThanks", &CoreLoopUi::On_NoThanks);
    v.op("restartTheLevel", &CoreLoopUi::restartTheLevel);
    v.op("PlayBonusLevel", &CoreLoopUi::PlayBonusLevel);
    v.op("ShowLeaderBoard", &CoreLoopUi::ShowLeaderBoard);
}

void CoreLoopUi::checkData(std::vector<DataError>& errors) {
    // Without it the old loader would outlive every return and the next pass would load nothing.
    if (!commonLevel) errors.push_back({"", "/commonLevel", "expected the shared root object, found none"});
    if (coinmin > coinMax)
        errors.push_back(
            {"", "/coinMax",
             "expected coinMax at least coinmin (" + std::to_string(coinmin) + "), found " + std::to_string(coinMax)});
}

void CoreLoopUi::awake() {
    instance = this;
    // Written once, so a multiplier of 5 reads "5X" and a later change of coinMultiplier would not
    // reach the label.
    if (Text* t = rewardedVideoBtnText.get()) t->text = std::to_string(coinMultiplier) + "X";
}

void CoreLoopUi::update() {
    if (Text* t = coinsText.get()) t->text = std::to_string(world().settings().getInt(keys::coins));
    showWinCardAfterRanking();
    if (rewardChoice_) refreshRewardChoice();
}

void CoreLoopUi::refreshRewardChoice() {
    // With no video loaded the button would do nothing: it stays dimmed and says why until
    // one arrives; "No thanks" works either way.
    AdsManager* ads = AdsManager::instance.get();
    const bool available = ads && ads->CheckForRewardedAdAvailability();
    if (Button* b = rewardButton.get()) b->interactable = available && !videoAsked_ && !returning_;
    setActive(noVideoText, !available && !videoAsked_ && !returning_);
}

void CoreLoopUi::hideTutorial() {
    // Taps before the level scene (and its character) is in are not the first tap.
    CharacterMovement* character = CharacterMovement::instance.get();
    if (firstClick || !character) return;
    // Set only once a character exists, so a tap that came too early does not use up the start. It
    // is also set before the bindings run, so one that calls back here returns at once.
    firstClick = true;
    setActive(startingPanel, false);
    character->startTheMovement();
    world().trace().event("first_tap");
    for (const Binding& b : onstartingGame) b.call();
}

void CoreLoopUi::onReachingFinishLine() {
    setActive(levelProgressBg, false);
    if (GameObject* button = feverModeButton.get()) {
        // The fever button slides off to the right.
        if (RectTransform* rect = button->getComponent<RectTransform>())
            tweenAnchorPos(*rect, {5000.0f, rect->anchoredPosition.y}, 1.0f);
        else
            tweenMoveX(*button, 5000.0f, 1.0f);
    }
}

void CoreLoopUi::showCollected() {
    if (Text* t = collectedCoinText.get()) t->text = "+" + std::to_string(coins);
}

// Takes effect only while coins is not yet positive: after a call with 10, a call with 20 leaves
// 10. IncreaseCoinAmount has no such condition and adds to whatever is there.
void CoreLoopUi::setCoinAmount(int amount) {
    if (coins > 0) return;
    coins = amount;
    showCollected();
}

void CoreLoopUi::IncreaseCoinAmount(int amount) {
    coins += amount;
    showCollected();
}

void CoreLoopUi::onWinningGame(float delay, std::string_view source) {
    // The first outcome stands: a level already lost (its camera shaken, its death panel on
    // the way with the fail ads) is not won as well.
    if (hasWon || hasLost) {
        world().trace().event("win_signal").field("source", source).field("delay", delay).field("ignored", true);
        return;
    }
    hasWon = true;
    world().trace().event("win_signal").field("source", source).field("delay", delay);
    // The coins counted so far: a finale that pays as it is won adds its own just after this
    // line, and the video may multiply them; what the level paid is the `payout` line.
    world()
        .trace()
        .event("level_won")
        .field("level", storedInt(world(), keys::currentLevel))
        .field("coins_so_far", coins);
    startRoutine(winSequence(delay));
    if (GameplayUiFeedback* feedback = GameplayUiFeedback::instance.get()) feedback->onGameWin();
}

Routine CoreLoopUi::winSequence(float delay) {
    co_await wait(delay);
    // The cards take over from the in-play win text, one at a time: the ranking's climb
    // first, then the win card with its stars and the reward offer. The card's NEXT belongs
    // to the reward choice and never shows before it.
    if (GameplayUiFeedback* feedback = GameplayUiFeedback::instance.get())
        if (GameObject* t = feedback->winTxt.get()) t->setActive(false);
    setActive(navButtonsContainer, false);
    // Held back at no size (its coins, stars and buttons keep working) until its turn.
    winCardWaits_ = leaderBoard.get() != nullptr && winCard.get() != nullptr;
    if (winCardWaits_) {
        winCardScale_ = winCard->transform().localScale();
        winCard->transform().setLocalScale({0, 0, winCardScale_.z});
    }
    setActive(WinPanel, true);
    setActive(hudCanvas, false);
    co_await wait(0.1);
    World& w = world();
    int headShots = 0;
    if (HeadShotCounter* counter = HeadShotCounter::instance.get()) {
        counter->startTheObjectivesSequence();
        headShots = counter->currentHeadShots;
    }
    if (ResultUI* ranking = leaderBoard.get()) {
        ranking->ShowResult(headShots);
        rankingShown_ = true;
    }
    sendLevelCompleteEvents(w);
    if (LevelingSystem* leveling = LevelingSystem::instance.get()) leveling->updateWorldProgress(false);
    co_await wait(0.5);
    if (Button* b = rewardButton.get()) b->interactable = true;
    setActive(rewardButtonsContainer, true);
    setActive(navButtonsContainer, false);
    rewardChoice_ = true;
    refreshRewardChoice();
}

void CoreLoopUi::showWinCardAfterRanking() {
    ResultUI* ranking = leaderBoard.get();
    if (winCardWaits_ && (!ranking || (rankingShown_ && !ranking->gameObject().activeInHierarchy()))) {
        winCardWaits_ = false;
        if (GameObject* card = winCard.get())
            tweenScale(*card, winCardScale_, 0.3f).setEase(Ease::OutBack).setLink(*card);
    }
    // The level is won and the player choosing: a calm moment for a waiting review card.
    if (rewardChoice_ && !winCardWaits_ && !returning_) world().system<ReviewPrompt>().calmMoment();
}

void CoreLoopUi::onLoosingGame(std::string_view source) {
    if (hasLost || hasWon) {
        world().trace().event("loss_signal").field("source", source).field("ignored", true);
        return;
    }
    hasLost = true;
    world().trace().event("loss_signal").field("source", source);
    world()
        .trace()
        .event("level_lost")
        .field("level", storedInt(world(), keys::currentLevel))
        .field("coins_so_far", coins);
    startRoutine(failSequence());
}

// The camera's "Shake" tweens restart after 0.1 seconds and the death panel follows 2 seconds
// later, which leaves time to see how the level was lost.
Routine CoreLoopUi::failSequence() {
    co_await wait(0.1);
    World& w = world();
    if (Camera* cam = Camera::main(w)) restartTweens(cam->gameObject(), "Shake");
    // The text needs a moves manager with no moves left. A loss with moves in hand, or without a
    // manager, goes on to the death panel alone.
    if (MovesUiManager* moves = MovesUiManager::instance.get(); moves && moves->availableMoves <= 0)
        setActive(outOfBallsText, true);
    co_await wait(2.0);
    setActive(deathPanel, true);
    setActive(hudCanvas, false);
    if (AdsManager* ads = AdsManager::instance.get()) {
        ads->ShowFullScreenAd();
        // Stays shown on the death panel until restartTheLevel hides it.
        ads->ShowOrHideMRECAds(true);
    }
    if (LevelingSystem* leveling = LevelingSystem::instance.get()) leveling->updateWorldProgress(false);
    sendLevelFailEvents(w);
}

void CoreLoopUi::On_WatchRewardedVideo() {
    if (returning_) return;
    if (AdsManager* ads = AdsManager::instance.get()) ads->ShowRewardedAd();
    videoAsked_ = true;
    if (Button* b = rewardButton.get()) b->interactable = false;
}

void CoreLoopUi::pay(bool video, int atOnce, int flying) {
    world()
        .trace()
        .event("payout")
        .field("coins", coins)
        .field("video", video)
        .field("at_once", atOnce)
        .field("flying", coins > 0 ? flying : 0)
        .field("paid", atOnce + (coins > 0 ? flying : 0));
    if (atOnce != 0) world().settings().setInt(keys::coins, world().settings().getInt(keys::coins) + atOnce);
    spawnCoins(flying);
}

void CoreLoopUi::WatchRewardedVideoCallback(bool isCompleted) {
    // A result that arrives once the return is under way has been paid for already (or is
    // the bonus offer's video, which pays nothing).
    if (returning_) return;
    const int c = coins;
    if (isCompleted) {
        const int p = coinMultiplier * c;
        // The flying coins add c themselves, so the rest of the multiplied amount is paid at once.
        if (p >= kPayMostlyAtOnceFrom)
            pay(true, p - c, c);
        else
            pay(true, 0, p);
        restartTheLevel(true);
        startRoutine(showBonusOfferLater());
    } else {
        pay(false, 0, c);
        restartTheLevel(true);
    }
}

Routine CoreLoopUi::showBonusOfferLater() {
    co_await wait(2.0);
    setActive(bonusLevelPanel, true);
}

void CoreLoopUi::On_NoThanks() {
    if (returning_) return;
    if (AdsManager* ads = AdsManager::instance.get()) ads->ShowFullScreenAd();
    if (Button* b = rewardButton.get()) b->interactable = false;
    pay(false, 0, coins);
    restartTheLevel(true);
}

// The condition looks at the coins won in the level, not at `amount`: with none won there are no
// copies and no sound. The sound plays once per call, however many coins are made, and even
// without a template.
void CoreLoopUi::spawnCoins(int amount) {
    if (coins <= 0) return;
    if (GameObject* tmpl = flyingCoin.get()) {
        World& w = world();
        // Copies share the template's parent, so its anchored position means the same place for
        // them.
        GameObject* parent = tmpl->transform().parent();
        RectTransform* tmplRect = tmpl->getComponent<RectTransform>();
        for (int i = 0; i < amount; ++i) {
            GameObject* copy = w.instantiate(*tmpl, parent);
            const float dx = w.random().range(coinmin, coinMax);
            const float dy = w.random().range(coinmin, coinMax);
            // Interface coins are placed by their anchored position; others in the world.
            if (RectTransform* rect = copy->getComponent<RectTransform>(); rect && tmplRect)
                rect->anchoredPosition = tmplRect->anchoredPosition + Vec2{dx, dy};
            else {
                Vec3 p = tmpl->transform().position();
                copy->transform().setPosition({p.x + dx, p.y + dy, 0.0f});
            }
            // Copies are activated explicitly, so the template itself can be kept inactive.
            copy->setActive(true);
        }
    }
    if (AudioManager* audio = AudioManager::instance.get()) audio->playMyClip(audio->fiveXCoin);
}

void CoreLoopUi::restartTheLevel(bool isWinButton) {
    // A second request (a double tap, a late video result) must not advance or pay twice.
    if (returning_) return;
    returning_ = true;
    World& w = world();
    // The wait in returnToLoading runs on game time, so at a time scale of 0 the return would
    // never finish.
    w.setTimeScale(1.0f);
    if (AdsManager* ads = AdsManager::instance.get()) ads->ShowOrHideMRECAds(false);
    // With false the level counters stay as stored and nothing is flushed here.
    if (isWinButton) {
        if (LevelingSystem* leveling = LevelingSystem::instance.get()) {
            leveling->UpdateLevelCounters();
            leveling->updateWorldProgress(true);
        }
        // The advance reaches the disk as one write, so a game killed during the return
        // restarts with all of it or none of it.
        w.settings().flush();
    }
    startRoutine(returnToLoading(coins > 0));
}

Routine CoreLoopUi::returnToLoading(bool hideWinButtons) {
    if (hideWinButtons) {
        setActive(interactiveButtonsOnWinScreen, false);
        setActive(collectedcoins, false);
    }
    co_await wait(1.0);
    World& w = world();
    // The root goes before scene 0 is loaded, because LevelLoader::awake gives way to a loader
    // that is still alive.
    if (GameObject* root = commonLevel.get()) w.destroy(root);
    w.scenes().loadAsync(0);
}

void CoreLoopUi::PlayBonusLevel() {
    if (returning_) return;
    // Set before the video is requested, so its result finds the return under way and
    // WatchRewardedVideoCallback pays nothing.
    returning_ = true;
    world().setTimeScale(1.0f);
    if (AdsManager* ads = AdsManager::instance.get()) ads->ShowRewardedAd();
    startRoutine(bonusReturn());
}

Routine CoreLoopUi::bonusReturn() {
    co_await wait(0.2);
    World& w = world();
    if (GameObject* root = commonLevel.get()) w.destroy(root);
    // The flag is static and so survives the destroyed root. It must be set before the next loader
    // reads it, shortly after its awake.
    LevelLoader::PlayBonusLevel = true;
    w.scenes().loadAsync(0);
}

void CoreLoopUi::ShowLeaderBoard() {
    if (ResultUI* ranking = leaderBoard.get()) ranking->ShowResult(coins);
}

namespace {
// The core loop owns the level's outcome and its coins: it hears the win and loss signals,
// the path end, the coins and the first shot of every subsystem below it, on its instance.
[[maybe_unused]] const bool kCoreLoopListens = [] {
    game::Signals& s = game::signals();
    s.win.listen([](float delay, std::string_view source) {
        if (CoreLoopUi* c = CoreLoopUi::instance.get()) c->onWinningGame(delay, source);
    });
    s.loss.listen([](std::string_view source) {
        if (CoreLoopUi* c = CoreLoopUi::instance.get()) c->onLoosingGame(source);
    });
    s.pathEnd.listen([] {
        if (CoreLoopUi* c = CoreLoopUi::instance.get()) c->onReachingFinishLine();
    });
    s.coinsEarned.listen([](int amount) {
        if (CoreLoopUi* c = CoreLoopUi::instance.get()) c->IncreaseCoinAmount(amount);
    });
    s.coinsSet.listen([](int amount) {
        if (CoreLoopUi* c = CoreLoopUi::instance.get()) c->setCoinAmount(amount);
    });
    s.coinsSpawned.listen([](int amount) {
        if (CoreLoopUi* c = CoreLoopUi::instance.get()) c->spawnCoins(amount);
    });
    s.shot.listen([] {
        if (CoreLoopUi* c = CoreLoopUi::instance.get()) c->hideTutorial();
    });
    s.levelWon.answer([] {
        const CoreLoopUi* c = CoreLoopUi::instance.get();
        return c && c->hasWon;
    });
    s.levelLost.answer([] {
        const CoreLoopUi* c = CoreLoopUi::instance.get();
        return c && c->hasLost;
    });
    s.rewardedVideo.answer([](bool isCompleted) {
        CoreLoopUi* c = CoreLoopUi::instance.get();
        if (!c || !c->enabled() || !c->gameObject().activeInHierarchy()) return false;
        c->WatchRewardedVideoCallback(isCompleted);
        return true;
    });
    return true;
}();
}  // namespace

}  // namespace pb
