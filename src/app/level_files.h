// Adding a level scene to the game's files, as `new-level` and `generate-level` both do: the
// scene is written to scenes/NAME.json, NAME goes into the build list before "BonusLevel",
// the loader's `totalLevels` is raised to match, and the result is checked as check-data
// checks it. A refusal at any step leaves every file as it was.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pb::app {

bool readTextFile(const std::filesystem::path& file, std::string& out);

class LevelInstall {
public:
    // `tool` names the command in the messages ("new-level").
    LevelInstall(std::string tool, std::string assetsDir) : tool_(std::move(tool)), assets_(std::move(assetsDir)) {}

    // Checks that `name` can become a new level scene and reads the files it will change.
    // False with `why` set on a refusal.
    bool prepare(const std::string& name, std::string& why);

    // Writes the scene, the build list and the loading scene, then checks them. On failure
    // it prints the check's errors, puts every file back and returns false with `why` set.
    bool install(const std::string& sceneText, std::string& why);

    // What was done and how to play, check and reload it.
    void printNextSteps(const std::string& madeFrom) const;

    // Prints "pebbleshot TOOL: WHY; nothing was changed" and returns the refusal status, 1.
    int refuse(const std::string& why) const;

    int levelIndex() const { return levelIndex_; }
    std::filesystem::path target() const { return target_; }

private:
    std::string tool_, assets_, name_;
    std::filesystem::path target_, listFile_, loadingFile_;
    std::string listText_, loadingText_, newList_, newLoading_;
    int levelIndex_ = 0;  // also the new totalLevels: the scene takes the bonus level's place
};

}  // namespace pb::app
