#include "flow/leveling_system.h"

#include <set>
#include <string>

#include "flow/core_loop_ui.h"
#include "flow/level_loader.h"
#include "platform/data.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/pictures.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/world.h"

namespace pb {

Ref<LevelingSystem> LevelingSystem::instance;
Ref<LocationsProgressBar> LocationsProgressBar::instance;

// The stored 64-bit value is narrowed to int, so these helpers suit only values that fit in one.
int storedInt(World& world, std::string_view key) { return int(world.settings().getInt(key)); }
void storeInt(World& world, std::string_view key, int value) { world.settings().setInt(key, value); }

void LevelingSystem::fields(FieldVisitor& v) {
    v.field("loopFromFirstLevel", loopFromFirstLevel);
    v.field("CurrentLevelText", CurrentLevelText);
    v.field("nextLevelText", nextLevelText);
    v.op("UpdateLevelCounters", &LevelingSystem::UpdateLevelCounters);
    v.op("updateWorldProgress", &LevelingSystem::updateWorldProgress);
}

namespace {

// Highest level count a store can hold and the game still count on from (an int, with room).
constexpr int64_t kMaxStoredLevel = 1'000'000'000;

// A counter key as the game means it: a whole number from `lo` up.
bool soundCounter(const StoredSettings& s, std::string_view key, int64_t lo) {
    if (!s.holdsInt(key)) return false;
    const int64_t v = s.getInt(key);
    return v >= lo && v <= kMaxStoredLevel;
}

// Repairs already told to the player this run: coins that keep passing the cap are capped at
// every return to the loading scene, and said once.
struct ProgressRepairsSaid final : WorldSystem {
    using WorldSystem::WorldSystem;
    std::set<std::string> said;
};

}  // namespace

void repairProgressKeys(World& w) {
    StoredSettings& s = w.settings();
    std::vector<std::string> fixed;
    auto put = [&](std::string_view key, int64_t value) {
        if (w.system<ProgressRepairsSaid>().said.insert(std::string(key) + " = " + std::to_string(value)).second)
            fixed.push_back(std::string(key) + " = " + std::to_string(value));
        s.setInt(key, value);
    };
    // The level the player is on and the one after it always differ by one: a broken one is
    // rebuilt from the sound one, and both start over only when neither can be read.
    const bool current = soundCounter(s, keys::currentLevel, 1);
    const bool next = soundCounter(s, keys::nextLevel, 2);
    if (!current && next)
        put(keys::currentLevel, s.getInt(keys::nextLevel) - 1);
    else if (current && !next)
        put(keys::nextLevel, s.getInt(keys::currentLevel) + 1);
    else if (!current && !next)
        put(keys::currentLevel, 1), put(keys::nextLevel, 2);
    else if (s.getInt(keys::nextLevel) != s.getInt(keys::currentLevel) + 1)
        // Both readable but apart (99999 and 4): the level the player is on is the one the game
        // plays and counts, so the one after it follows it.
        put(keys::nextLevel, s.getInt(keys::currentLevel) + 1);
    // The location counters the progress bar reads and the coins, where they were written
    // (one never written reads 0, as the game means it).
    auto broken = [&](std::string_view key, int64_t lo, int64_t hi) {
        return s.hasKey(key) && (!soundCounter(s, key, lo) || s.getInt(key) > hi);
    };
    if (broken(keys::worldNumber, 1, kMaxStoredLevel)) put(keys::worldNumber, 1);
    if (broken(keys::levelsToLocation, 0, 4)) put(keys::levelsToLocation, 0);
    if (broken(keys::location, 0, 3)) put(keys::location, 0);
    if (broken(keys::coins, 0, kMaxStoredLevel))
        put(keys::coins, s.holdsInt(keys::coins) && s.getInt(keys::coins) > kMaxStoredLevel ? kMaxStoredLevel : 0);
    if (fixed.empty()) return;
    std::string list;
    for (const std::string& f : fixed) list += (list.empty() ? "" : ", ") + f;
    logWarning("progress", "stored progress " + s.path() + " held values the game cannot use; repaired: " + list);
}

void LevelingSystem::awake() {
    World& w = world();
    // A fresh install: every key the game reads gets its starting value, before the
    // loader reads "SCENEX" 0.1 s from now.
    if (storedInt(w, keys::start) == 0) {
        storeInt(w, keys::start, 1);
        storeInt(w, keys::currentLevel, 1);
        storeInt(w, keys::nextLevel, 2);
        storeInt(w, keys::coins, 0);
        storeInt(w, keys::color, 0);
        storeInt(w, keys::sound, 1);
        storeInt(w, keys::vibration, 1);
        storeInt(w, keys::best, 0);
        storeInt(w, keys::sceneX, 1);
        storeInt(w, keys::location, 0);
        storeInt(w, keys::levelsToLocation, 0);
        storeInt(w, keys::worldNumber, 1);
    }
    repairProgressKeys(w);
    instance = this;
}

void LevelingSystem::start() {
    if (Text* t = CurrentLevelText.get()) t->text = std::to_string(storedInt(world(), keys::currentLevel));
    if (Text* t = nextLevelText.get()) t->text = std::to_string(storedInt(world(), keys::nextLevel));
}

// Level scenes sit between the loading scene at build index 0 and the bonus level. With the bonus
// level at index 11 the levels are 1 to 10, so the result is 10. Without a bonus level, every
// scene after index 0 counts as a level.
int LevelingSystem::totalLevels() const {
    if (LevelLoader* loader = LevelLoader::instance.get()) return loader->totalLevels;
    SceneManager& scenes = world().scenes();
    int bonus = scenes.buildIndexOf(kBonusLevelScene);
    return bonus > 0 ? bonus - 1 : scenes.sceneCount() - 1;
}

// The two level numbers and the colour only ever climb here, while the scene index wraps. With 10
// levels, finishing scene 10 makes s 11, which is past the total, so looping stores scene 1
// although the level number shown goes on to 11.
void LevelingSystem::UpdateLevelCounters() {
    World& w = world();
    storeInt(w, keys::currentLevel, storedInt(w, keys::currentLevel) + 1);
    storeInt(w, keys::nextLevel, storedInt(w, keys::nextLevel) + 1);
    storeInt(w, keys::color, storedInt(w, keys::color) + 1);
    const int s = storedInt(w, keys::sceneX) + 1;
    storeInt(w, keys::sceneX, s);
    const int total = totalLevels();
    if (s <= total) return;
    // The last level scene was just finished: start over, or (loop off) pick any scene but
    // the one just played.
    if (loopFromFirstLevel)
        storeInt(w, keys::sceneX, 1);
    else
        storeInt(w, keys::sceneX, total <= 1 ? 1 : w.random().range(1, total));
}

// A win that makes five moves on one location and clears the count. The location index wraps at 4
// but the world number does not: a fifth win at location 3, world 4 stores location 0, world 5. A
// loss changes no key and only redraws the bar.
void LevelingSystem::updateWorldProgress(bool hasWon) {
    World& w = world();
    if (hasWon) {
        int passed = storedInt(w, keys::levelsToLocation) + 1;
        storeInt(w, keys::levelsToLocation, passed);
        if (passed >= 5) {
            storeInt(w, keys::location, storedInt(w, keys::location) + 1);
            storeInt(w, keys::worldNumber, storedInt(w, keys::worldNumber) + 1);
            storeInt(w, keys::levelsToLocation, 0);
        }
        if (storedInt(w, keys::location) >= 4) storeInt(w, keys::location, 0);
    }
    if (LocationsProgressBar* bar = LocationsProgressBar::instance.get()) {
        bar->updateTheSlider();
        bar->updateTheImages();
    }
}

void LevelingSystem::update() {
    // Development aid: N skips the level being played.
    if (!world().system<Input>().keyDown(Key::N)) return;
    // A return under way has already decided the next level.
    if (CoreLoopUi* loop = CoreLoopUi::instance.get(); loop && loop->isReturning()) return;
    UpdateLevelCounters();
    world().trace().event("level_skipped").field("level", storedInt(world(), keys::currentLevel));
    // The shared root goes first, as on every return, so the reloaded loading scene's own
    // loader is the only one and loads the next level.
    if (CoreLoopUi* loop = CoreLoopUi::instance.get())
        if (GameObject* root = loop->commonLevel.get()) world().destroy(root);
    if (LevelLoader* loader = LevelLoader::instance.get()) world().destroy(&loader->gameObject());
    world().scenes().load(0);
}

void LocationsProgressBar::fields(FieldVisitor& v) {
    v.field("slider", slider);
    v.field("locationSprites", locationSprites);
    v.field("currentLocationImage", currentLocationImage);
    v.field("nextLocationImage", nextLocationImage);
    v.field("worldTxt", worldTxt);
}

void LocationsProgressBar::awake() { instance = this; }

void LocationsProgressBar::checkData(std::vector<DataError>& errors) {
    if (locationSprites.size() < 4)
        errors.push_back({"", "/locationSprites",
                          "expected at least 4 location pictures, found " + std::to_string(locationSprites.size())});
    Pictures& pictures = world().system<Pictures>();
    for (size_t i = 0; i < locationSprites.size(); ++i)
        if (locationSprites[i].empty() || !pictures.known(locationSprites[i]))
            errors.push_back(
                {"", "/locationSprites/" + std::to_string(i), pictures.describeUnknown(locationSprites[i])});
}

void LocationsProgressBar::updateTheSlider() {
    // The divisor must match the five wins that updateWorldProgress asks for. Three wins give 0.6,
    // and the fifth win resets the count, so the bar then starts again at 0.
    if (Slider* s = slider.get()) s->setValue(float(storedInt(world(), keys::levelsToLocation)) / 5.0f);
    if (Text* t = worldTxt.get()) t->text = "Location " + std::to_string(storedInt(world(), keys::worldNumber));
}

void LocationsProgressBar::updateTheImages() {
    if (locationSprites.empty()) return;
    const int count = int(locationSprites.size());
    int l = storedInt(world(), keys::location);
    // A stored index outside the pictures (an edited store) shows the first location.
    if (l < 0 || l >= count) l = 0;
    if (Image* img = currentLocationImage.get()) img->sprite = locationSprites[size_t(l)];
    if (Image* img = nextLocationImage.get())
        img->sprite = locationSprites[l + 1 < 4 && l + 1 < count ? size_t(l + 1) : 0];
}

}  // namespace pb
