#include "flow/level_loader.h"

#include <algorithm>
#include <string>

#include "feedback/result_ui.h"
#include "flow/core_loop_ui.h"
#include "flow/leveling_system.h"
#include "game/markers.h"
#include "game/signals.h"
#include "platform/data.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/world.h"
#include "services/ads_manager.h"
#include "services/level_events.h"
#include "sling/moves.h"
#include "sling/sling_controller.h"
#include "traversal/character_movement.h"

namespace pb {

Ref<LevelLoader> LevelLoader::instance;
// A one-time request: CoreLoopUi sets it before returning to the loading scene, and the next
// loader clears it once the bonus scene has been requested.
bool LevelLoader::PlayBonusLevel = false;
Ref<LevelObjectives> LevelObjectives::instance;
Ref<ABTestingManager> ABTestingManager::Instance;

void LevelLoader::fields(FieldVisitor& v) {
    v.field("loadingScreen", loadingScreen);
    v.field("bonusLevelPanel", bonusLevelPanel);
    v.field("totalLevels", totalLevels);
    v.field("isDebug", isDebug);
    v.field("levelIndex", levelIndex);
}

void LevelLoader::checkData(std::vector<DataError>& errors) {
    if (totalLevels < 1) {
        errors.push_back({"", "/totalLevels", "expected at least 1 level scene, found " + std::to_string(totalLevels)});
        return;
    }
    // The level scenes sit between the loading scene and the bonus level of the build list;
    // a count that disagrees would load the wrong scene or none.
    const SceneManager& scenes = world().scenes();
    if (scenes.buildList().empty()) return;
    if (isDebug && (levelIndex < 1 || levelIndex >= scenes.sceneCount()))
        errors.push_back({"", "/levelIndex",
                          "expected a build index of a scene after the loading scene (1.." +
                              std::to_string(scenes.sceneCount() - 1) + "), found " + std::to_string(levelIndex)});
    const int bonus = scenes.buildIndexOf(kBonusLevelScene);
    const int levels = bonus >= 0 ? bonus - 1 : scenes.sceneCount() - 1;
    if (bonus < 0)
        errors.push_back(
            {"", "/totalLevels",
             "expected a scene named \"BonusLevel\" after the level scenes in the build list, found none"});
    else if (totalLevels != levels)
        errors.push_back(
            {"", "/totalLevels",
             "expected " + std::to_string(levels) +
                 " (the level scenes between the loading scene and \"BonusLevel\" in the build list), found " +
                 std::to_string(totalLevels)});
}

void LevelLoader::awake() {
    // The loading scene is loaded again at every return; only the first live loader runs.
    if (LevelLoader* other = instance.get(); other && other != this) {
        world().destroy(&gameObject());
        return;
    }
    instance = this;
    // The routine still has work to do after the level scene has replaced the loading scene, so
    // its object must outlive that change.
    world().dontDestroyOnLoad(&gameObject());
    startRoutine(loadTheLevel());
}

Routine LevelLoader::loadTheLevel() {
    co_await wait(0.1);
    World& w = world();
    SceneManager& scenes = w.scenes();
    std::shared_ptr<SceneLoad> load;
    if (PlayBonusLevel) {
        load = scenes.loadAsync(kBonusLevelScene);
        PlayBonusLevel = false;
    } else {
        int index = isDebug ? levelIndex : storedInt(w, keys::sceneX);
        // A store from a build with more level scenes (or an edited one) names a scene this
        // build does not have: start again from the first level scene rather than hang here.
        if (!isDebug && (index < 1 || index > totalLevels)) {
            logWarning("flow", "stored level scene " + std::to_string(index) + " is not one of 1.." +
                                   std::to_string(totalLevels) + "; level scene 1 is played");
            index = 1;
            storeInt(w, keys::sceneX, index);
        }
        load = scenes.loadAsync(index);
    }
    while (!load->isDone() && !load->failed()) co_await nextFrame();
    if (load->failed()) co_return;  // the scene manager has reported why
    if (GameObject* screen = loadingScreen.get()) screen->setActive(false);
    const int level = storedInt(w, keys::currentLevel);
    const int index = scenes.activeSceneIndex();
    if (level % 5 == 0 && index != totalLevels + 1)
        if (GameObject* panel = bonusLevelPanel.get()) panel->setActive(true);
    if (AdsManager* ads = AdsManager::instance.get()) ads->ShowBannerAd();
    w.trace().event("level_start").field("level", level).field("scene", scenes.activeSceneName()).field("index", index);
    sendLevelStartEvents(w);
    // The ranking's rows are made during the load rather than in the frame of the win.
    if (CoreLoopUi* loop = CoreLoopUi::instance.get())
        if (ResultUI* ranking = loop->leaderBoard.get()) ranking->prepareRows();
}

void LevelObjectives::fields(FieldVisitor& v) {
    v.field("firstObjectiveCount", firstObjectiveCount);
    v.field("secondObjectiveCount", secondObjectiveCount);
    v.field("thirdObjectiveCount", thirdObjectiveCount);
    v.field("randomHelmet", randomHelmet);
    v.field("helmetRandomness", helmetRandomness);
    v.field("LimitedMoves", LimitedMoves);
}

void LevelObjectives::checkData(std::vector<DataError>& errors) {
    // A headshot count below none is a goal no level can mean.
    const std::pair<const char*, int> counts[] = {{"/firstObjectiveCount", firstObjectiveCount},
                                                  {"/secondObjectiveCount", secondObjectiveCount},
                                                  {"/thirdObjectiveCount", thirdObjectiveCount}};
    for (const auto& [path, n] : counts)
        if (n < 0) errors.push_back({"", path, "expected a count of 0 or more, found " + std::to_string(n)});
}

// Overrides the LimitedMoves field, so start and startingShots both take the branch with
// kUnlimitedShots unless the flag is set again afterwards.
void LevelObjectives::awake() {
    instance = this;
    // Every level grants the large budget below.
    LimitedMoves = false;
}

// Counts objects, not components: an object carrying two EnemyToLookAt components counts once.
int LevelObjectives::markedTargets() const {
    std::vector<const GameObject*> objects;
    for (EnemyToLookAt* c : world().findObjectsOfType<EnemyToLookAt>()) {
        const GameObject* o = &c->gameObject();
        if (std::find(objects.begin(), objects.end(), o) == objects.end()) objects.push_back(o);
    }
    return int(objects.size());
}

// Computes the same sum that start grants piece by piece, so a change to one must be made in the
// other. With 7 marked targets on level 21 it is kUnlimitedShots + 2 + 15, as 7 / 3 rounds down to
// 2.
int LevelObjectives::startingShots() const {
    int shots = LimitedMoves ? 0 : kUnlimitedShots;
    shots += markedTargets() / 3;
    const int level = storedInt(world(), keys::currentLevel);
    if (level == 1 || level == 21) shots += 15;
    return shots;
}

void LevelObjectives::start() {
    World& w = world();
    if (HeadShotCounter* counter = HeadShotCounter::instance.get())
        counter->initalizeObjectives(firstObjectiveCount, secondObjectiveCount, thirdObjectiveCount);
    if (BonusShotsUi* bonus = BonusShotsUi::instance.get()) bonus->initPanel(kRouletteBonusShots);
    MovesUiManager* moves = MovesUiManager::instance.get();
    if (!moves) return;
    if (!LimitedMoves) {
        moves->increaseTheMovesCount(kUnlimitedShots);
        // A seven-digit count says nothing to a player and spills out of its pill.
        moves->disableTheHolder();
    }
    moves->increaseTheMovesCount(markedTargets() / 3);
    const int level = storedInt(w, keys::currentLevel);
    if (level == 1 || level == 21) moves->increaseTheMovesCount(15);
}

// A helmetRandomness of 1 or less gives a helmet every time and keeps an empty or reversed range
// away from the draw. Above that only a draw of 0 gives one, so larger values make helmets rarer.
bool LevelObjectives::enbaleHelmetOrNot() {
    if (helmetRandomness <= 1) return true;
    return world().random().range(0, helmetRandomness) == 0;
}

// A live CoreLoopUi means the shared objects are already there. Otherwise scene 0 is loaded, and
// play starts through the loader.
void PlayFromAnyScene::onEnable() {
    if (CoreLoopUi::instance) return;
    world().scenes().load(0);
}

void ABTestingManager::fields(FieldVisitor& v) {
    v.field("continueButton", continueButton);
    v.op("onClickingContinue", &ABTestingManager::onClickingContinue);
    v.op("OnCompletingZone", &ABTestingManager::OnCompletingZone);
}

void ABTestingManager::awake() {
    if (ABTestingManager* other = Instance.get(); other && other != this) {
        // Removes only the duplicate component and leaves its object in place, whereas LevelLoader
        // destroys the whole object.
        world().destroy(this);
        return;
    }
    Instance = this;
    world().dontDestroyOnLoad(&gameObject());
}

// Releases the sling input and the character's movement together, then hides the button. Each part
// is skipped if its object is absent.
void ABTestingManager::onClickingContinue() {
    if (SlingController* sling = SlingController::instance.get()) sling->unPauseTheInput();
    if (CharacterMovement* character = CharacterMovement::instance.get()) character->unPauseMoving();
    if (GameObject* b = continueButton.get()) b->setActive(false);
}

namespace {
// The level's configuration answers the helmet roll; the A/B test hears each cleared zone.
[[maybe_unused]] const bool kLevelAnswers = [] {
    game::signals().zoneCleared.listen([] {
        if (ABTestingManager* ab = ABTestingManager::Instance.get()) ab->OnCompletingZone();
    });
    game::signals().randomHelmets.answer([] {
        const LevelObjectives* level = LevelObjectives::instance.get();
        return level && level->checkIfCanUseRanodmness();
    });
    game::signals().helmetRoll.answer([] {
        // Without a level configuration there is no roll to lose: a designer's helmet stays on.
        LevelObjectives* level = LevelObjectives::instance.get();
        return !level || level->enbaleHelmetOrNot();
    });
    return true;
}();
}  // namespace

}  // namespace pb
