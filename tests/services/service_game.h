// The whole game headless on the virtual clock, as the player starts it: the real assets,
// a data folder of its own (with an ads.json when given), and the trace kept in memory.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/session.h"
#include "flow/level_loader.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/world.h"

namespace pb::test {

class ServiceGame {
public:
    explicit ServiceGame(const std::string& adsJson = {}) {
        static std::atomic<int> n{0};
        dataDir_ = std::filesystem::temp_directory_path() /
                   ("pb-services-game-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
        std::filesystem::remove_all(dataDir_);
        std::filesystem::create_directories(dataDir_);
        if (!adsJson.empty()) std::ofstream(dataDir_ / "ads.json") << adsJson;
        LevelLoader::PlayBonusLevel = false;  // a static: nothing carries over from another test
        app::Options o;
        o.headless = true;
        o.assetsDir = std::string(PB_SOURCE_DIR) + "/assets";
        o.dataDir = dataDir_.string();
        session_ = std::make_unique<app::Session>(o, nullptr);
        world().trace().setSink([this](const std::string& line) { trace_.push_back(line); });
        EXPECT_TRUE(session_->start());
    }
    ~ServiceGame() {
        session_.reset();
        std::filesystem::remove_all(dataDir_);
    }

    World& world() { return session_->world(); }
    int key(std::string_view k) { return int(world().settings().getInt(k)); }
    const std::filesystem::path& dataDir() const { return dataDir_; }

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
    std::filesystem::path dataDir_;
    std::unique_ptr<app::Session> session_;
    std::vector<std::string> trace_;
};

}  // namespace pb::test
