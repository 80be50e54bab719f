// Stored progress: the first-run values of every key, the advance after a won level (which
// also picks the next level scene), the world/location progress and the bar that shows it.
#pragma once

#include <string_view>
#include <vector>

#include "game/stored_keys.h"
#include "platform/component.h"
#include "platform/ui.h"

namespace pb {

class StoredSettings;

// Reads and writes an integer key (stored settings hold 64-bit values; the game's are small).
int storedInt(World& world, std::string_view key);
void storeInt(World& world, std::string_view key, int value);

// Puts back the progress keys a broken or edited store holds in a form the game cannot use
// (a text, a fraction, nothing, a number out of range), from the keys that are sound, and
// says what it changed. Nothing plays a level below 1 after it.
void repairProgressKeys(World& world);

class LevelingSystem : public Component {
    PB_COMPONENT(LevelingSystem, Component)
public:
    static Ref<LevelingSystem> instance;

    bool loopFromFirstLevel = true;
    Ref<Text> CurrentLevelText;
    Ref<Text> nextLevelText;

    void fields(FieldVisitor& v) override;
    void awake() override;
    void start() override;
    void update() override;

    // The advance after a won level: counters up, next level scene chosen.
    void UpdateLevelCounters();
    // Location progress (+1 level towards the next location when won), then the bar.
    void updateWorldProgress(bool hasWon);

    // The level count the advance wraps at: the loader's, else the scenes between the
    // loading scene and the bonus level in the build list.
    int totalLevels() const;
};

class LocationsProgressBar : public Component {
    PB_COMPONENT(LocationsProgressBar, Component)
public:
    static Ref<LocationsProgressBar> instance;

    Ref<Slider> slider;
    std::vector<std::string> locationSprites;
    Ref<Image> currentLocationImage;
    Ref<Image> nextLocationImage;
    Ref<Text> worldTxt;

    void fields(FieldVisitor& v) override;
    void awake() override;
    void checkData(std::vector<DataError>& errors) override;

    void updateTheSlider();
    void updateTheImages();
};

}  // namespace pb
