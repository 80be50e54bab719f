/*
 * Turns a build list into loaded scenes. Loads by index or by name both end in one routine that
 * builds the new objects first and only then destroys the old roots, so a failed build costs the
 * player nothing. Asynchronous requests wait in a queue that is drained once per call of
 * completePending, through those same immediate loads. A failure on any of these load paths raises
 * a flag that stays up until it is taken.
 */
#include "platform/scene.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/json_data.h"
#include "platform/log.h"
#include "platform/service_settings.h"
#include "platform/settings.h"
#include "platform/world.h"

namespace pb {

SceneManager::SceneManager(World& world) : world_(world) {}

bool SceneManager::loadBuildList(const std::string& assetsDir, std::vector<DataError>* errors) {
    assetsDir_ = assetsDir;
    std::string file = (std::filesystem::path(assetsDir) / "game.json").string();
    // Returns false so that each check can record its error and leave in one statement; `errors`
    // may be null.
    auto fail = [&](std::string path, std::string msg) {
        if (errors) errors->push_back({file, std::move(path), std::move(msg)});
        return false;
    };
    std::vector<DataError> parseErrors;
    auto doc = parseBuildFile(assetsDir, parseErrors);  // game.json holds keys
    if (!doc) {
        if (errors) errors->insert(errors->end(), parseErrors.begin(), parseErrors.end());
        return false;
    }
    const nlohmann::json& j = *doc;
    auto scenes = j.find("scenes");
    if (!j.is_object() || scenes == j.end() || !scenes->is_array() || scenes->empty())
        return fail("/scenes", "expected a non-empty array of scene names");
    // Gathered apart from buildList_ and moved in only after every entry has passed, so a rejected
    // file leaves the previous list in force.
    std::vector<std::string> names;
    for (size_t i = 0; i < scenes->size(); ++i) {
        const nlohmann::json& n = (*scenes)[i];
        const std::string path = "/scenes/" + std::to_string(i);
        if (!n.is_string() || !isValidAssetName(n.get<std::string>()))
            return fail(path, "expected a scene name of letters, digits, _ - and spaces, found " + describeJson(n));
        // A key pasted here would be named by every load of the scene and in the trace.
        if (withoutHidden(n.get<std::string>()) != n.get<std::string>())
            return fail(path, "expected a scene name, found one of the build's keys (not shown)");
        if (std::find(names.begin(), names.end(), n.get<std::string>()) != names.end())
            return fail(path,
                        "expected each scene once in the build list, found \"" + n.get<std::string>() + "\" again");
        names.push_back(n.get<std::string>());
    }
    buildList_ = std::move(names);
    return true;
}

// Gives the zero-based position, or -1 when the name is not listed; the comparison is exact, case
// included.
int SceneManager::buildIndexOf(std::string_view name) const {
    for (size_t i = 0; i < buildList_.size(); ++i)
        if (buildList_[i] == name) return int(i);
    return -1;
}

bool SceneManager::loadNamed(const std::string& name, int index) {
    lastErrors_.clear();
    // Flush point: what the player earned is on disk before the next scene starts.
    world_.settings().flush();
    DataLoader loader(world_, assetsDir_);
    std::vector<GameObject*> roots;
    // Build the new scene asleep first: a broken file leaves the current scene in place.
    bool ok = loader.buildScene(name, lastErrors_, roots);
    if (ok) {
        // Works on its own list, so destroying objects cannot disturb the loop. The new scene's
        // roots are skipped by the search, persistent ones by their flag.
        std::vector<GameObject*> old = world_.roots();
        for (GameObject* r : old)
            if (!r->persistent() && std::find(roots.begin(), roots.end(), r) == roots.end()) world_.destroy(r);
        // Set before finishLoading, so whatever that call sets off already sees the new scene as
        // the active one.
        activeName_ = name;
        activeIndex_ = index;
        world_.trace().event("scene_load").field("scene", name).field("index", index);
        for (GameObject* r : roots) world_.finishLoading(r);
        return true;
    }
    {
        failedSinceCheck_ = true;
        for (const DataError& e : lastErrors_) logError("data", e.text());
        world_.trace().event("scene_load_failed").field("scene", name).field("errors", int(lastErrors_.size()));
        return false;
    }
}

bool SceneManager::load(int buildIndex) {
    // With three scenes, 0 to 2 pass, while -1 and 3 are refused before anything is flushed or
    // built.
    if (buildIndex < 0 || buildIndex >= int(buildList_.size())) {
        logError("scenes", "no scene at build index " + std::to_string(buildIndex) + " (the build list has " +
                               std::to_string(buildList_.size()) + ")");
        failedSinceCheck_ = true;
        return false;
    }
    return loadNamed(buildList_[size_t(buildIndex)], buildIndex);
}

bool SceneManager::load(std::string_view name) {
    int index = buildIndexOf(name);
    if (index < 0) {
        logError("scenes", "no scene named \"" + std::string(name) + "\" in the build list");
        failedSinceCheck_ = true;
        return false;
    }
    return loadNamed(std::string(name), index);
}

// A bad index is not refused here: the request is queued with an empty name and the error surfaces
// when it is carried out.
std::shared_ptr<SceneLoad> SceneManager::loadAsync(int buildIndex) {
    auto op = std::make_shared<SceneLoad>();
    op->index_ = buildIndex;
    if (buildIndex >= 0 && buildIndex < int(buildList_.size())) op->name_ = buildList_[size_t(buildIndex)];
    pending_.push_back(op);
    return op;
}

std::shared_ptr<SceneLoad> SceneManager::loadAsync(std::string_view name) {
    auto op = std::make_shared<SceneLoad>();
    op->name_ = std::string(name);
    op->index_ = buildIndexOf(name);
    pending_.push_back(op);
    return op;
}

void SceneManager::completePending() {
    if (pending_.empty()) return;
    // Swapped out first, so a request made while these loads run joins pending_ for the next call
    // instead of growing the list being walked.
    std::vector<std::shared_ptr<SceneLoad>> batch;
    batch.swap(pending_);
    for (auto& op : batch) {
        // An index found at request time wins over the name, even if the build list has changed
        // since. With -1 the name is looked up again.
        bool ok = op->index_ >= 0 ? load(op->index_) : load(std::string_view(op->name_));
        op->failed_ = !ok;
        // Set on failure too, so a caller that waits for isDone() must still ask failed().
        op->done_ = true;
    }
}

}  // namespace pb
