#include "feedback/result_ui.h"

#include <algorithm>
#include <cmath>

#include "game/stored_keys.h"
#include "platform/data.h"
#include "platform/log.h"
#include "platform/pictures.h"
#include "platform/settings.h"
#include "platform/text_asset.h"
#include "platform/tween.h"
#include "platform/world.h"

namespace pb {

namespace {
// The player's row starts facing row 110 and climbs to a row drawn from 8..13.
constexpr int kStartRow = 110;
constexpr int kGoalRowMin = 8, kGoalRowMax = 13;
// Shared by the scrolling list and the rank counter, so that both end together.
constexpr float kClimbSeconds = 3.0f;
// Row r faces the player's row when the list is scrolled up by r rows less two.
Vec2 scrollFor(int row) { return {0.0f, float(row) * ResultUI::kRowSpacing - 300.0f}; }
}  // namespace

// --- PlayerResult ---

void PlayerResult::fields(FieldVisitor& v) {
    v.field("sttText", sttText);
    v.field("nameText", nameText);
    v.field("scoreText", scoreText);
    v.field("flagImg", flagImg);
    v.field("stt", stt);
    v.field("stt2", stt2);
    v.op("SetStt", &PlayerResult::SetStt);
    v.op("HideProfile", &PlayerResult::HideProfile);
}

// The number shown is the row index plus the rank offset: row 110 with rank 1500 reads "#1610".
// The name "Player" is shown as "You".
void PlayerResult::Init(int _stt, const std::string& _name, int _score, const std::string& _flag, int _fakeStt) {
    if (Text* t = sttText.get()) t->text = "#" + std::to_string(_stt + _fakeStt);
    if (Text* t = nameText.get()) t->text = _name == "Player" ? "You" : _name;
    if (Text* t = scoreText.get()) t->text = std::to_string(_score);
    if (Image* i = flagImg.get()) i->sprite = _flag;
    stt = _stt;
    stt2 = _fakeStt;
}

// Changes the label only; stt and stt2 keep what Init gave them, so the counter can call this
// every frame.
void PlayerResult::SetStt(int _stt) {
    if (Text* t = sttText.get()) t->text = "#" + std::to_string(_stt);
}

// The argument goes straight to setActive: false switches the row's children off, true switches
// them on. The row object itself stays active and keeps its place in the list.
void PlayerResult::HideProfile(bool isHide) {
    for (GameObject* child : transform().children()) child->setActive(isHide);
}

// --- ResultUI ---

void ResultUI::fields(FieldVisitor& v) {
    v.field("flagArray", flagArray);
    v.field("animCur", animCur);
    v.field("starCloneArray", starCloneArray);
    v.field("starText", starText);
    v.field("playerResultParent", playerResultParent);
    v.field("playerResultTemplate", playerResultTemplate);
    v.field("myResult", myResult);
    v.field("nameText", nameText);
    v.field("currentScale", currentScale);
    v.op("ShowResult", &ResultUI::ShowResult);
    v.op("OnClick_NextLevel", &ResultUI::OnClick_NextLevel);
}

int ResultUI::RankPlayerIndex() const {
    return int(std::clamp<int64_t>(world().settings().getInt(keys::rankPlayerIndex), 1, INT32_MAX));
}

void ResultUI::setRankPlayerIndex(int value) { world().settings().setInt(keys::rankPlayerIndex, std::max(1, value)); }

// Gives distinct values from 0 up to but not including maxNumber, so they can be used directly as
// indices. It returns an empty list when there are too few values; without that test the redraw
// loop would never end. Redraws become frequent as lenght nears maxNumber.
std::vector<int> ResultUI::RandomIntArray(int lenght, int maxNumber) {
    std::vector<int> out(size_t(std::max(0, lenght)));
    if (maxNumber < lenght) return {};  // cannot be distinct
    Random& random = world().random();
    for (size_t i = 0; i < out.size(); ++i) {
        // Draw again until the value differs from every earlier one.
        for (;;) {
            out[i] = random.range(0, maxNumber);
            bool seen = false;
            for (size_t j = 0; j < i && !seen; ++j) seen = out[j] == out[i];
            if (!seen) break;
        }
    }
    return out;
}

// Returns the first reason why the board cannot be shown, or an empty string when it can. Both the
// data check and ShowResult rely on it, so what passes here is used later without further tests.
std::string ResultUI::whyNoBoard() {
    if (flagArray.size() < size_t(kMinFlags))
        return "flagArray holds " + std::to_string(flagArray.size()) + " flags; the board needs at least " +
               std::to_string(kMinFlags) + " (entry " + std::to_string(kPlayerFlag) + " is the player's)";
    std::string error;
    const std::string* text = world().system<TextAssets>().find(nameText, &error);
    if (!text) return "nameText: " + error;
    const size_t lines = splitLines(*text).size();
    // One drawn index picks both a flag and a name, so each flag needs a line; spare lines at the
    // end are never drawn.
    if (lines < flagArray.size())
        return "the names text \"" + nameText + "\" has " + std::to_string(lines) + " lines, fewer than the " +
               std::to_string(flagArray.size()) + " flags";
    if (!playerResultParent) return "playerResultParent is not set";
    if (!playerResultTemplate) return "playerResultTemplate is not set";
    if (!myResult) return "myResult is not set";
    return {};
}

void ResultUI::checkData(std::vector<DataError>& errors) {
    // A screen with no flags and no names is not set up yet: it loads, and refuses to show
    // with a message. Once either is given, everything the board needs must be there.
    if (flagArray.empty() && nameText.empty()) return;
    if (std::string why = whyNoBoard(); !why.empty()) {
        errors.push_back({"", "", why});
        return;
    }
    // Pictures are looked at only once the board is complete, and each bad flag gets its own error
    // with its index.
    Pictures& pictures = world().system<Pictures>();
    for (size_t i = 0; i < flagArray.size(); ++i)
        if (flagArray[i].empty() || !pictures.known(flagArray[i]))
            errors.push_back({"", "/flagArray/" + std::to_string(i), pictures.describeUnknown(flagArray[i])});
}

void ResultUI::ShowResult(int _starNumber) {
    if (std::string why = whyNoBoard(); !why.empty()) {
        logError("ranking", "no ranking screen: " + why);
        return;
    }
    // A showing asked for while one runs replaces it: two climbs at once would both store
    // their climb and fight over the list.
    stopAllRoutines();
    killTweens(playerResultParent->gameObject());
    if (PlayerResult* me = myResult.get()) killTweens(me->gameObject());
    for (Ref<GameObject>& star : starCloneArray)
        if (GameObject* s = star.get()) killTweens(*s);

    starNumber = _starNumber;
    nameArray = splitLines(*world().system<TextAssets>().find(nameText));

    StoredSettings& store = world().settings();
    if (store.getInt(keys::firstTimeResult) == 0) {
        setRankPlayerIndex(kFirstRank);
        store.setInt(keys::firstTimeResult, 1);
    }

    for (Ref<PlayerResult>& row : listPlayerResult)
        if (PlayerResult* r = row.get()) world().destroy(&r->gameObject());
    listPlayerResult.clear();

    RectTransform* list = playerResultParent.get();
    list->anchoredPosition = {0, 0};

    // Names and flags are drawn with the same indices; rows read the first 120 drawn, so a
    // second showing in the same screen's life shows the first showing's people again.
    const std::vector<int> drawn = RandomIntArray(kRows, int(flagArray.size()));
    for (int index : drawn) listFlagRandom.push_back(flagArray[size_t(index)]);
    for (int index : drawn) listNameRandom.push_back(nameArray[size_t(index)]);

    const GameObject& rowTemplate = playerResultTemplate->gameObject();
    const int rank = RankPlayerIndex();
    size_t ready = 0;
    for (int i = 0; i < kRows; ++i) {
        // Rows made ahead are taken in the order they were made; any shortfall is made now.
        GameObject* copy = nullptr;
        while (!copy && ready < readyRows_.size())
            if (PlayerResult* r = readyRows_[ready++].get()) copy = &r->gameObject();
        if (!copy) copy = world().instantiate(rowTemplate, &list->gameObject());
        copy->setActive(true);
        auto* row = copy->getComponent<PlayerResult>();
        row->Init(i, listNameRandom[size_t(i)], 0, listFlagRandom[size_t(i)], rank);
        listPlayerResult.push_back(row);
    }
    readyRows_.clear();
    if (auto* layout = list->gameObject().getComponent<VerticalLayout>()) layout->layout();

    gameObject().setActive(true);
    startRoutine(climb());
}

void ResultUI::prepareRows() {
    RectTransform* list = playerResultParent.get();
    const PlayerResult* rowTemplate = playerResultTemplate.get();
    if (!list || !rowTemplate) return;
    std::erase_if(readyRows_, [](const Ref<PlayerResult>& r) { return !r.get(); });
    while (readyRows_.size() < size_t(kRows)) {
        GameObject* copy = world().instantiate(rowTemplate->gameObject(), &list->gameObject());
        copy->setActive(false);  // asleep and out of the layout until shown
        auto* row = copy->getComponent<PlayerResult>();
        if (!row) {
            world().destroy(copy);
            return;
        }
        readyRows_.push_back(row);
    }
}

Routine ResultUI::climb() {
    if (Text* t = starText.get()) t->text = std::to_string(starNumber);
    for (Ref<GameObject>& star : starCloneArray)
        if (GameObject* s = star.get()) s->setActive(false);
    const int s = kStartRow;
    const int score = 0;
    const int g = world().random().range(kGoalRowMin, kGoalRowMax + 1);
    playerResultParent->anchoredPosition = scrollFor(s);
    PlayerResult* me = myResult.get();
    if (auto* rect = me->getComponent<RectTransform>()) rect->anchoredPosition = {0, -475};
    me->transform().setLocalScale(currentScale);
    // The climb is decided here and stored at once: a player who leaves the screen before it
    // has played out keeps it.
    const int R = RankPlayerIndex();
    const int r0 = s + R;
    setRankPlayerIndex(R + g - s);
    me->Init(s, "Player", score, flagArray[kPlayerFlag], R);
    // The player's row stands over the list: the rows it passes through are left empty.
    for (int row : {s, g})
        if (PlayerResult* r = listPlayerResult[size_t(row)].get()) r->HideProfile(false);
    const Vec2 target = scrollFor(g);
    co_await wait(0.8);

    const int stars = std::min(starNumber, int(starCloneArray.size()));
    for (int k = 0; k < stars; ++k) {
        GameObject* star = starCloneArray[size_t(k)].get();
        if (star) {
            star->setActive(true);
            RectTransform* rect = star->getComponent<RectTransform>();
            if (rect) rect->anchoredPosition = {-80, 0};
            star->transform().setLocalScale({0, 0, 0});
            Ref<GameObject> flying = star;
            tweenScale(*star, Vec3{1.2f, 1.2f, 0.0f}, 0.4f).setEase(Ease::InOutSine).onComplete([flying] {
                GameObject* o = flying.get();
                RectTransform* r = o ? o->getComponent<RectTransform>() : nullptr;
                if (!r) return;
                tweenAnchorPos(*r, {490, -625}, 0.4f).setEase(Ease::Flash).onComplete([flying] {
                    if (GameObject* done = flying.get()) done->setActive(false);
                });
            });
        }
        co_await wait(0.1);
    }
    co_await wait(1.0);

    // The rows may have been taken away while the screen waited: then there is nothing to climb.
    if (!(me = myResult.get()) || !playerResultParent) co_return;
    tweenScale(me->gameObject(), Vec3{1.1f, 1.1f, 0.0f}, 0.2f).setLoops(2, LoopType::Yoyo);
    co_await wait(0.5);

    if (!(me = myResult.get()) || !playerResultParent) co_return;
    me->Init(g, "Player", score, flagArray[kPlayerFlag], R);
    startRoutine(rankCounter(r0, g + R, kClimbSeconds));
    Ref<PlayerResult> mine = me;
    const Vec3 pulse = currentScale * 1.2f;
    tweenAnchorPos(*playerResultParent, target, kClimbSeconds).setEase(animCur).onComplete([mine, pulse] {
        if (PlayerResult* p = mine.get()) tweenScale(p->gameObject(), pulse, 0.2f).setLoops(2, LoopType::Yoyo);
    });
}

Routine ResultUI::rankCounter(int start, int target, float duration) {
    float t = 0;
    while (t < duration) {
        t += world().time().deltaTime;
        // Clamping makes the last pass land on the target even when the frame overruns the
        // duration. Halfway from 1610 to 1510 the label reads 1560; fractions are cut off. With a
        // duration of zero or less the label is not touched.
        const float value = float(start) + float(target - start) * clamp01(t / duration);
        if (PlayerResult* me = myResult.get()) me->SetStt(int(value));
        co_await nextFrame();
    }
}

// Only hides the board; the rank was already stored during the climb.
void ResultUI::OnClick_NextLevel() { gameObject().setActive(false); }

// --- TabController ---

void TabController::fields(FieldVisitor& v) {
    v.field("tabCount", tabCount);
    v.op("SetTabFront", &TabController::SetTabFront);
}

void TabController::SetTabFront(GameObject* tabObject) {
    // A negative count is raised to 0 first, because converting it to an unsigned index would give
    // a huge number.
    if (tabObject) tabObject->transform().setSiblingIndex(size_t(std::max(0, tabCount)));
}

}  // namespace pb
