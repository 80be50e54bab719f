/*
 * Fills gaps in a type registry with components that do little more than write down the calls they
 * get. addMissingPeers goes through the list and leaves a name alone if the registry already has
 * it, so it has to run after the real types are registered and before a scene that names these
 * components is loaded. During play the ops append lines to the log behind peerCalls, and a test
 * reads them back in call order. isStandIn then tells a test which of the two types it got, so it
 * knows whether the log can be expected to hold anything.
 */
#include "peers_fake.h"

#include <string_view>

namespace pb::test {

// The list is built on first use and lives as long as the process. It is handed out by reference
// so a test can empty it; lines from an earlier test in the same process stay until someone does.
std::vector<std::string>& peerCalls() {
    static std::vector<std::string> calls;
    return calls;
}

namespace fake {
inline void note(std::string s) { peerCalls().push_back(std::move(s)); }

// The nested namespace lets this class share its name with the real component without a clash,
// while the registry still sees the plain name.
class CharacterMovement : public Component {
    PB_COMPONENT(CharacterMovement, Component)
public:
    void fields(FieldVisitor& v) override {
        v.op("startTheMovement", &CharacterMovement::startTheMovement);
        v.op("unPauseMoving", &CharacterMovement::unPauseMoving);
    }
    void startTheMovement() { note("CharacterMovement.startTheMovement"); }
    void unPauseMoving() { note("CharacterMovement.unPauseMoving"); }
};

class SlingController : public Component {
    PB_COMPONENT(SlingController, Component)
public:
    void fields(FieldVisitor& v) override { v.op("unPauseTheInput", &SlingController::unPauseTheInput); }
    void unPauseTheInput() { note("SlingController.unPauseTheInput"); }
};

// Unlike its neighbours this one keeps state: calls with 5 and then 3 leave availableMoves at 8,
// while the log shows the two amounts and not the total. A negative amount is subtracted with no
// lower bound.
class MovesUiManager : public Component {
    PB_COMPONENT(MovesUiManager, Component)
public:
    int availableMoves = 0;
    void fields(FieldVisitor& v) override {
        v.field("availableMoves", availableMoves);
        v.op("increaseTheMovesCount", &MovesUiManager::increaseTheMovesCount);
    }
    void increaseTheMovesCount(int amount) {
        availableMoves += amount;
        note("MovesUiManager.increaseTheMovesCount " + std::to_string(amount));
    }
};

class HeadShotCounter : public Component {
    PB_COMPONENT(HeadShotCounter, Component)
public:
    // Nothing here changes the count; it is a field so that scene data or a test can set it.
    int currentHeadShots = 0;
    void fields(FieldVisitor& v) override {
        v.field("currentHeadShots", currentHeadShots);
        v.op("startTheObjectivesSequence", &HeadShotCounter::startTheObjectivesSequence);
    }
    void startTheObjectivesSequence() { note("HeadShotCounter.startTheObjectivesSequence"); }
};

class BonusShotsUi : public Component {
    PB_COMPONENT(BonusShotsUi, Component)
public:
    void fields(FieldVisitor& v) override { v.op("initPanel", &BonusShotsUi::initPanel); }
    void initPanel(int amount) { note("BonusShotsUi.initPanel " + std::to_string(amount)); }
};

class ResultUI : public Component {
    PB_COMPONENT(ResultUI, Component)
public:
    void fields(FieldVisitor& v) override { v.op("ShowResult", &ResultUI::ShowResult); }
    void ShowResult(int stars) { note("ResultUI.ShowResult " + std::to_string(stars)); }
};

class GameplayUiFeedback : public Component {
    PB_COMPONENT(GameplayUiFeedback, Component)
public:
    void fields(FieldVisitor& v) override { v.op("onGameWin", &GameplayUiFeedback::onGameWin); }
    void onGameWin() { note("GameplayUiFeedback.onGameWin"); }
};

class AudioManager : public Component {
    PB_COMPONENT(AudioManager, Component)
public:
    void fields(FieldVisitor& v) override { v.op("playMyClip", &AudioManager::playMyClip); }
    void playMyClip(std::string clip) { note("AudioManager.playMyClip " + clip); }
};

class AdsManager : public Component {
    PB_COMPONENT(AdsManager, Component)
public:
    void fields(FieldVisitor& v) override {
        v.op("ShowBannerAd", &AdsManager::ShowBannerAd);
        v.op("ShowFullScreenAd", &AdsManager::ShowFullScreenAd);
        v.op("ShowOrHideMRECAds", &AdsManager::ShowOrHideMRECAds);
        v.op("ShowRewardedAd", &AdsManager::ShowRewardedAd);
    }
    void ShowBannerAd() { note("AdsManager.ShowBannerAd"); }
    void ShowFullScreenAd() { note("AdsManager.ShowFullScreenAd"); }
    // The flag is spelled out as a word, so a test compares with "AdsManager.ShowOrHideMRECAds
    // true" and not with 1.
    void ShowOrHideMRECAds(bool show) { note(std::string("AdsManager.ShowOrHideMRECAds ") + (show ? "true" : "false")); }
    void ShowRewardedAd() { note("AdsManager.ShowRewardedAd"); }
};

// Has no fields or ops and logs nothing; registering it just makes the name known.
class EnemyToLookAt : public Component {
    PB_COMPONENT(EnemyToLookAt, Component)
};
}  // namespace fake

namespace {
template <class T>
void addIfMissing(TypeRegistry& r) {
    // The name decides, not the C++ type, so a real type registered earlier wins and a second call
    // adds nothing.
    if (!r.find(T::kTypeName)) r.add<T>();
}
}  // namespace

void addMissingPeers(TypeRegistry& r) {
    addIfMissing<fake::CharacterMovement>(r);
    addIfMissing<fake::SlingController>(r);
    addIfMissing<fake::MovesUiManager>(r);
    addIfMissing<fake::HeadShotCounter>(r);
    addIfMissing<fake::BonusShotsUi>(r);
    addIfMissing<fake::ResultUI>(r);
    addIfMissing<fake::GameplayUiFeedback>(r);
    addIfMissing<fake::AudioManager>(r);
    addIfMissing<fake::AdsManager>(r);
    addIfMissing<fake::EnemyToLookAt>(r);
}

// Compares the address of the registered type descriptor, not the name, because the real type and
// the one here share the name. An unknown name gives false, the same answer as a real type.
bool isStandIn(const TypeRegistry& r, std::string_view name) {
    const ComponentType* t = r.find(name);
    if (!t) return false;
    // This list has to match the one in addMissingPeers; a type added there but not here would be
    // reported as real.
    for (const ComponentType* s :
         {&typeOf<fake::CharacterMovement>(), &typeOf<fake::SlingController>(), &typeOf<fake::MovesUiManager>(),
          &typeOf<fake::HeadShotCounter>(), &typeOf<fake::BonusShotsUi>(), &typeOf<fake::ResultUI>(),
          &typeOf<fake::GameplayUiFeedback>(), &typeOf<fake::AudioManager>(), &typeOf<fake::AdsManager>(),
          &typeOf<fake::EnemyToLookAt>()})
        if (s == t) return true;
    return false;
}

}  // namespace pb::test
