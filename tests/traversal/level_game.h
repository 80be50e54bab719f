// The real game headless on the virtual clock, from the loading scene of assets/, with a
// data folder of its own and the trace kept in memory: for whole-level tests.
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
#include "platform/world.h"

namespace pb::test {

class LevelGame {
public:
    LevelGame() {
        static std::atomic<int> n{0};
        dataDir_ = std::filesystem::temp_directory_path() /
                   ("pb-traversal-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
        std::filesystem::remove_all(dataDir_);
        LevelLoader::PlayBonusLevel = false;  // a static: nothing carries over from another test
        app::Options o;
        o.headless = true;
        o.assetsDir = std::string(PB_SOURCE_DIR) + "/assets";
        o.dataDir = dataDir_.string();
        session_ = std::make_unique<app::Session>(o, nullptr);
        world().trace().setSink([this](const std::string& line) { trace_.push_back(line); });
        EXPECT_TRUE(session_->start());
    }
    ~LevelGame() {
        session_.reset();
        std::filesystem::remove_all(dataDir_);
    }

    World& world() { return session_->world(); }
    // Trace lines seen so far whose event is `name`.
    std::vector<std::string> events(std::string_view name) const {
        std::vector<std::string> out;
        const std::string needle = "\"event\":\"" + std::string(name) + "\"";
        for (const auto& l : trace_)
            if (l.find(needle) != std::string::npos) out.push_back(l);
        return out;
    }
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

private:
    std::filesystem::path dataDir_;
    std::unique_ptr<app::Session> session_;
    std::vector<std::string> trace_;
};

}  // namespace pb::test
