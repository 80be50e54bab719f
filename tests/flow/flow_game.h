// The game as the player starts it, headless on the virtual clock: the real build list and
// scenes (or a test folder of them), a data folder of its own, and the trace kept in memory.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/session.h"
#include "flow/level_loader.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/world.h"

namespace pb::test {

inline std::filesystem::path freshDataDir(const std::string& tag) {
    static std::atomic<int> n{0};
    auto dir = std::filesystem::temp_directory_path() /
               ("pb-flow-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    std::filesystem::remove_all(dir);
    return dir;
}

class FlowGame {
public:
    explicit FlowGame(std::string assetsDir = std::string(PB_SOURCE_DIR) + "/assets",
                      std::filesystem::path dataDir = freshDataDir("game"), uint64_t seed = 1)
        : assetsDir_(std::move(assetsDir)), dataDir_(std::move(dataDir)), seed_(seed) {
        boot();
    }
    ~FlowGame() {
        session_.reset();
        if (ownsData_) std::filesystem::remove_all(dataDir_);
    }

    World& world() { return session_->world(); }
    StoredSettings& store() { return world().settings(); }
    int key(std::string_view k) { return int(store().getInt(k)); }
    const std::filesystem::path& dataDir() const { return dataDir_; }
    // The data folder outlives this game (a second process or run reads it).
    void keepData() { ownsData_ = false; }

    // Trace lines seen so far whose event is `name`.
    std::vector<std::string> events(std::string_view name) const {
        std::vector<std::string> out;
        const std::string needle = "\"event\":\"" + std::string(name) + "\"";
        for (const auto& l : trace_)
            if (l.find(needle) != std::string::npos) out.push_back(l);
        return out;
    }
    const std::vector<std::string>& trace() const { return trace_; }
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
        app::Options o;
        o.headless = true;
        o.assetsDir = assetsDir_;
        o.dataDir = dataDir_.string();
        o.seed = seed_;
        session_ = std::make_unique<app::Session>(o, nullptr);
        world().trace().setSink([this](const std::string& line) { trace_.push_back(line); });
        EXPECT_TRUE(session_->start());
    }

    std::string assetsDir_;
    std::filesystem::path dataDir_;
    uint64_t seed_;
    bool ownsData_ = true;
    std::unique_ptr<app::Session> session_;
    std::vector<std::string> trace_;
};

}  // namespace pb::test
