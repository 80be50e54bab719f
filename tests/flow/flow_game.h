// The game as the player starts it, headless on the virtual clock: the real build list and
// scenes (or a test folder of them), a data folder of its own, and the trace kept in memory.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/session.h"
#include "flow/level_loader.h"
#include "platform/data.h"
#include "platform/registry.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/world.h"
#include "support/game_fixture.h"

namespace pb::test {

// The game's types, as the executable registers them.
inline const TypeRegistry& flowRegistry() { return app::gameRegistry(); }

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A copy of the game's assets whose build list is the real loading scene, `levels` copies of
// the flow's test level (tests/flow/data/FlowLevel.json) and the bonus level.
inline std::filesystem::path flowAssets(int levels) {
    namespace fs = std::filesystem;
    fs::path dir = freshTempPath("flow-assets");
    fs::copy(shippedAssets(), dir, fs::copy_options::recursive);
    const std::string level = readFile(fs::path(PB_SOURCE_DIR) / "tests/flow/data/FlowLevel.json");
    nlohmann::json game = nlohmann::json::parse(readFile(dir / "game.json"));
    nlohmann::json scenes = nlohmann::json::array({"Loading"});
    for (int i = 1; i <= levels; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Level%02d", i);
        std::ofstream(dir / "scenes" / (std::string(name) + ".json")) << level;
        scenes.push_back(name);
    }
    scenes.push_back("BonusLevel");
    std::ofstream(dir / "scenes/BonusLevel.json") << level;
    game["scenes"] = scenes;
    std::ofstream(dir / "game.json") << game.dump(2) << "\n";
    std::string loading = readFile(dir / "scenes/Loading.json");
    loading = std::regex_replace(loading, std::regex("\"totalLevels\": *[0-9]+"),
                                 "\"totalLevels\": " + std::to_string(levels));
    std::ofstream(dir / "scenes/Loading.json") << loading;
    return dir;
}

inline std::filesystem::path freshDataDir(const std::string& tag) { return freshTempPath("flow-" + tag); }

class FlowGame {
public:
    // `levels` 0: the game's own assets; otherwise the test level `levels` times.
    explicit FlowGame(int levels = 0, std::filesystem::path dataDir = freshDataDir("game"), uint64_t seed = 1)
        : dataDir_(std::move(dataDir)), seed_(seed) {
        if (levels > 0) {
            assetsDir_ = flowAssets(levels).string();
            ownsAssets_ = true;
        } else {
            assetsDir_ = shippedAssets();
        }
        boot();
    }
    // The game on a given assets folder (the shipped one, or a test copy the caller owns).
    FlowGame(std::string assetsDir, std::filesystem::path dataDir, uint64_t seed = 1)
        : assetsDir_(std::move(assetsDir)), dataDir_(std::move(dataDir)), seed_(seed) {
        boot();
    }
    ~FlowGame() {
        world_.reset();
        if (ownsData_) std::filesystem::remove_all(dataDir_);
        if (ownsAssets_) std::filesystem::remove_all(assetsDir_);
    }

    World& world() { return *world_; }
    const std::string& assetsDir() const { return assetsDir_; }
    StoredSettings& store() { return world().settings(); }
    int key(std::string_view k) { return int(store().getInt(k)); }
    const std::filesystem::path& dataDir() const { return dataDir_; }
    // The data folder outlives this game (a second process or run reads it).
    void keepData() { ownsData_ = false; }

    // Trace lines seen so far whose event is `name`.
    std::vector<std::string> events(std::string_view name) const { return trace_.events(name); }
    const std::vector<std::string>& trace() const { return trace_.lines(); }
    const TraceLines& traceLines() const { return trace_; }
    void clearTrace() { trace_.clear(); }

    void run(double seconds) { world().runFor(seconds); }
    template <class Pred>
    bool runUntil(Pred done, double maxSeconds) {
        const double end = world().time().realtime + maxSeconds;
        while (world().time().realtime < end) {
            world().frame(1.0 / 60.0);
            if (done()) return true;
        }
        return false;
    }
    bool inScene(std::string_view name) { return world().scenes().activeSceneName() == name; }

private:
    void boot() {
        LevelLoader::PlayBonusLevel = false;  // a static: nothing carries over from another test
        WorldConfig cfg;
        cfg.seed = seed_;
        cfg.dataDir = dataDir_.string();
        cfg.assetsDir = assetsDir_;
        cfg.registry = &flowRegistry();
        world_ = std::make_unique<World>(cfg);
        trace_.attach(world());
        std::vector<DataError> errors;
        EXPECT_TRUE(world().scenes().loadBuildList(assetsDir_, &errors));
        EXPECT_TRUE(world().scenes().load(0));
    }

    std::string assetsDir_;
    std::filesystem::path dataDir_;
    uint64_t seed_;
    bool ownsData_ = true;
    bool ownsAssets_ = false;
    std::unique_ptr<World> world_;
    TraceLines trace_;
};

}  // namespace pb::test
