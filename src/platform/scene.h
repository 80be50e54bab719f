// The scene list and scene loading (single mode: a load replaces every object that is not
// kept across loads).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data.h"

namespace pb {

class World;

// A load in progress; `isDone()` turns true in a later frame, when the scene is in.
class SceneLoad {
public:
    bool isDone() const { return done_; }
    bool failed() const { return failed_; }
    const std::string& sceneName() const { return name_; }

private:
    friend class SceneManager;
    std::string name_;
    int index_ = -1;
    bool done_ = false;
    bool failed_ = false;
};

class SceneManager {
public:
    explicit SceneManager(World& world);

    // Reads the build list from `<assetsDir>/game.json` ("scenes": [names]).
    bool loadBuildList(const std::string& assetsDir, std::vector<DataError>* errors);
    void setBuildList(std::vector<std::string> names) { buildList_ = std::move(names); }
    const std::vector<std::string>& buildList() const { return buildList_; }
    int sceneCount() const { return int(buildList_.size()); }
    int buildIndexOf(std::string_view name) const;
    const std::string& assetsDir() const { return assetsDir_; }
    void setAssetsDir(std::string dir) { assetsDir_ = std::move(dir); }

    // Loads at once. False (with the errors logged and kept) when the scene is unknown or
    // its data is broken; the objects already there are replaced only on success.
    bool load(int buildIndex);
    bool load(std::string_view name);
    // Loads in a later frame (at the start of the next one).
    std::shared_ptr<SceneLoad> loadAsync(int buildIndex);
    std::shared_ptr<SceneLoad> loadAsync(std::string_view name);

    const std::string& activeSceneName() const { return activeName_; }
    int activeSceneIndex() const { return activeIndex_; }
    // Errors of the last failed load.
    const std::vector<DataError>& lastErrors() const { return lastErrors_; }
    // A load failed since the last call (the headless runner exits non-zero on it).
    bool takeFailure() {
        bool f = failedSinceCheck_;
        failedSinceCheck_ = false;
        return f;
    }

    // Called by the world at the start of each frame.
    void completePending();

private:
    bool loadNamed(const std::string& name, int index);

    World& world_;
    std::string assetsDir_;
    std::vector<std::string> buildList_;
    std::string activeName_;
    int activeIndex_ = -1;
    std::vector<std::shared_ptr<SceneLoad>> pending_;
    std::vector<DataError> lastErrors_;
    bool failedSinceCheck_ = false;
};

}  // namespace pb
