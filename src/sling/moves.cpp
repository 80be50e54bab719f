/*
 * Keeps the counts that shots and kills change, and lets the two shot counts end the level.
 * Spending the last ordinary move starts a delayed check that raises a loss or a win by the
 * targets left; spending the last bonus shot pauses the sling and raises a win. Headshot kills
 * come in through a signal listener and light the ticks seen during play, while
 * startTheObjectivesSequence lights the other ticks and the stars one by one. Each component is
 * reached through its static instance, which awake sets.
 */
#include "sling/moves.h"

#include <string>

#include "feedback/gameplay_feedback.h"
#include "game/signals.h"
#include "platform/data.h"
#include "platform/tween.h"
#include "platform/world.h"
#include "sling/sling_controller.h"

namespace pb {

namespace {
// Display references are optional: an unset one is skipped here and in setText, so the counting
// works without its display.
void setActive(const Ref<GameObject>& o, bool on) {
    if (GameObject* g = o.get()) g->setActive(on);
}
void setText(const Ref<Text>& t, std::string s) {
    if (Text* w = t.get()) w->text = std::move(s);
}
void winIn(float delay, std::string_view source) { game::signals().win.raise(delay, source); }
}  // namespace

// --- shot budget ---

Ref<MovesUiManager> MovesUiManager::instance;

void MovesUiManager::fields(FieldVisitor& v) {
    v.field("availableMoves", availableMoves);
    v.field("movesText", movesText);
    v.field("holderObject", holderObject);
    v.op("increaseTheMovesCount", &MovesUiManager::increaseTheMovesCount);
    v.op("decreaseTheMoves", &MovesUiManager::decreaseTheMoves);
    v.op("enableTheHolder", &MovesUiManager::enableTheHolder);
    v.op("disableTheHolder", &MovesUiManager::disableTheHolder);
}

void MovesUiManager::awake() {
    instance = this;
    showCount();
}

void MovesUiManager::increaseTheMovesCount(int amount) {
    availableMoves += amount;
    if (DangerEffect* danger = DangerEffect::instance.get()) danger->stopTheEffect();
    showCount();
}

void MovesUiManager::decreaseTheMoves() {
    // The count is never taken below zero here. A call at zero starts the same end check as the
    // shot that takes it from 1 to 0.
    if (availableMoves <= 0) {
        startRoutine(gameOverWithDelay());
    } else {
        --availableMoves;
        if (availableMoves == 0) startRoutine(gameOverWithDelay());
    }
    showCount();
}

void MovesUiManager::enableTheHolder() { setActive(holderObject, true); }

void MovesUiManager::disableTheHolder() { setActive(holderObject, false); }

void MovesUiManager::showCount() { setText(movesText, std::to_string(availableMoves)); }

Routine MovesUiManager::gameOverWithDelay() {
    co_await wait(2.0f);
    // Shots added meanwhile (a target that appeared) keep the level going.
    if (availableMoves > 0) co_return;
    // Asked only after the wait, so a target brought down by the last stone within those 2 seconds
    // no longer counts. The win raised below carries a further delay of 1 second.
    const int left = game::signals().targetsLeft.ask();
    if (left > 0) {
        game::signals().loss.raise("moves");
    } else {
        winIn(1.0f, "moves");
    }
}

// --- bonus shots ---

Ref<BonusShotsUi> BonusShotsUi::instance;

void BonusShotsUi::fields(FieldVisitor& v) {
    v.field("countTxt", countTxt);
    v.field("holderObject", holderObject);
    v.field("totalShots", totalShots);
    v.field("isInBonusMode", isInBonusMode);
    v.op("initPanel", &BonusShotsUi::initPanel);
    v.op("startTheBonusMode", &BonusShotsUi::startTheBonusMode);
    v.op("decreaseTheMoves", &BonusShotsUi::decreaseTheMoves);
    v.op("IncreaseTheRewardX", &BonusShotsUi::IncreaseTheRewardX);
}

void BonusShotsUi::initPanel(int _amount) {
    // Sets the number only; shots do not count down until startTheBonusMode turns the mode on.
    totalShots = _amount;
    showCount();
}

void BonusShotsUi::startTheBonusMode() {
    // In other endings isInBonusMode keeps its value, normally false, and the two methods below
    // then do nothing.
    if (!game::signals().ending.ask().roulette) return;
    isInBonusMode = true;
    setActive(holderObject, true);
}

void BonusShotsUi::decreaseTheMoves() {
    if (!isInBonusMode) return;
    --totalShots;
    showCount();
    bounce();
    if (totalShots <= 0) {
        // Cleared before the win is raised, so another call stops at the test above and cannot
        // raise a second one.
        isInBonusMode = false;
        // The sling refuses taps while this is set, so none starts a new shot during the second
        // before the win.
        if (SlingController* sling = SlingController::instance.get()) sling->isInputPaused = true;
        winIn(1.0f, "bonus_shots");
    }
}

void BonusShotsUi::IncreaseTheRewardX(int amount) {
    if (!isInBonusMode) return;
    // Borrows the count's text without touching totalShots; the next showCount writes the
    // remaining shots over it.
    setText(countTxt, "X " + std::to_string(amount));
    bounce();
}

void BonusShotsUi::showCount() { setText(countTxt, " : " + std::to_string(totalShots) + " Left"); }

void BonusShotsUi::bounce() {
    if (Text* t = countTxt.get()) restartTweens(t->gameObject(), "Bounce");
}

// --- headshot objectives ---

Ref<HeadShotCounter> HeadShotCounter::instance;

void HeadShotCounter::fields(FieldVisitor& v) {
    v.field("currentHeadShots", currentHeadShots);
    v.field("allTicks", allTicks);
    v.field("hudTicks", hudTicks);
    v.field("innerStars", innerStars);
    v.field("ObjectiveDescriptions", ObjectiveDescriptions);
    v.field("hudObjectiveDescriptions", hudObjectiveDescriptions);
    v.field("winScreenHeadShotText", winScreenHeadShotText);
    v.field("firstObjectiveCount", firstObjectiveCount);
    v.field("secondObjectiveCount", secondObjectiveCount);
    v.field("thirdObjectiveCount", thirdObjectiveCount);
    v.op("increaseHeadShots", &HeadShotCounter::increaseHeadShots);
    v.op("checkForHeadShotCompletion", &HeadShotCounter::checkForHeadShotCompletion);
    v.op("startTheObjectivesSequence", &HeadShotCounter::startTheObjectivesSequence);
}

void HeadShotCounter::checkData(std::vector<DataError>& errors) {
    // One entry per objective: a short list would leave an objective without its tick, a
    // long one would show a fourth. A list left empty is a display the interface does not
    // have (a level tested without its win panel, say).
    auto three = [&](size_t n, const char* field) {
        if (n != 3 && n != 0)
            errors.push_back({"", field, "expected 3 entries (one per objective), found " + std::to_string(n)});
    };
    three(hudTicks.size(), "hudTicks");
    three(hudObjectiveDescriptions.size(), "hudObjectiveDescriptions");
    three(allTicks.size(), "allTicks");
    three(innerStars.size(), "innerStars");
    three(ObjectiveDescriptions.size(), "ObjectiveDescriptions");
}

int HeadShotCounter::threshold(int i) const {
    // Any index other than 0 or 1 gives the third threshold; the callers here stay within 0 to 2.
    return i == 0 ? firstObjectiveCount : i == 1 ? secondObjectiveCount : thirdObjectiveCount;
}

void HeadShotCounter::initalizeObjectives(int first, int second, int third) {
    // Stored before the loop, since threshold(i) reads these fields for the labels. Left at their
    // default of 0, all three objectives would count as reached without a headshot.
    firstObjectiveCount = first;
    secondObjectiveCount = second;
    thirdObjectiveCount = third;
    for (int i = 0; i < 3; ++i) {
        const std::string label = std::to_string(threshold(i)) + " HeadShots";
        // checkData accepts empty lists, so each index is tested before use, here and where the
        // ticks are lit.
        if (size_t(i) < ObjectiveDescriptions.size()) setText(ObjectiveDescriptions[size_t(i)], label);
        if (size_t(i) < hudObjectiveDescriptions.size()) setText(hudObjectiveDescriptions[size_t(i)], label);
    }
}

void HeadShotCounter::increaseHeadShots() {
    ++currentHeadShots;
    setText(winScreenHeadShotText, "You Scored: " + std::to_string(currentHeadShots) + " HeadShots!");
    // With thresholds 2, 5 and 8, a count of 5 turns on the first two ticks. Turning on a tick
    // that is already lit changes nothing, so the full recheck needs no memory of earlier ones.
    checkForHeadShotCompletion();
}

void HeadShotCounter::checkForHeadShotCompletion() {
    // Each objective on its own: thresholds out of order light whichever are reached.
    for (int i = 0; i < 3; ++i)
        if (currentHeadShots >= threshold(i) && size_t(i) < hudTicks.size()) setActive(hudTicks[size_t(i)], true);
}

void HeadShotCounter::startTheObjectivesSequence() { startRoutine(delayedTicksEnable()); }

Routine HeadShotCounter::delayedTicksEnable() {
    int lit = 0;
    for (int i = 0; i < 3; ++i) {
        // The wait comes before the test, so a missed objective still takes its turn: with only
        // the first and third reached, they light at about 0.2 and 0.6 seconds.
        co_await wait(0.2f);
        if (currentHeadShots < threshold(i)) continue;
        if (size_t(i) < allTicks.size()) setActive(allTicks[size_t(i)], true);
        if (size_t(i) < innerStars.size() && innerStars[size_t(i)]) {
            setActive(innerStars[size_t(i)], true);
            // Counts stars really shown, not objectives reached: with an empty innerStars the
            // trace reports 0 even if all three thresholds are met.
            ++lit;
        }
    }
    world().trace().event("stars").field("count", lit).field("headshots", currentHeadShots);
}

namespace {
// The headshot counter counts each headshot kill the pop-up announces, and tells the total.
[[maybe_unused]] const bool kHeadshotsCounted = [] {
    // Registered once, during static initialisation, before a counter exists. Both handlers
    // therefore look up the current instance on each call; without one, a kill is not counted and
    // the total is 0.
    game::signals().headshotKill.listen([] {
        if (HeadShotCounter* counter = HeadShotCounter::instance.get()) counter->increaseHeadShots();
    });
    game::signals().headshots.answer([] {
        const HeadShotCounter* counter = HeadShotCounter::instance.get();
        return counter ? counter->currentHeadShots : 0;
    });
    return true;
}();
}  // namespace

}  // namespace pb
