// The shipped game headless on the virtual clock, as the player starts it: the real assets,
// a data folder of its own (removed afterwards) and the trace kept in memory. The harness of
// the whole-level tests of every folder.
#pragma once

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/session.h"
#include "flow/level_loader.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/world.h"
#include "support/game_fixture.h"

namespace pb::test {

class GameSession {
public:
    using Prepare = std::function<void(const std::filesystem::path& dataDir)>;
    using Adjust = std::function<void(app::Options&)>;

    // `tag` names the data folder; `prepare` fills it before the start; `adjust` changes the
    // run's options.
    explicit GameSession(const std::string& tag = "game", const Prepare& prepare = {}, const Adjust& adjust = {}) {
        dataDir_ = freshTempPath(tag);
        std::filesystem::create_directories(dataDir_);
        if (prepare) prepare(dataDir_);
        LevelLoader::PlayBonusLevel = false;  // a static: nothing carries over from another test
        app::Options o;
        o.headless = true;
        o.assetsDir = shippedAssets();
        o.dataDir = dataDir_.string();
        if (adjust) adjust(o);
        session_ = std::make_unique<app::Session>(o, nullptr);
        trace_.attach(world());
        EXPECT_TRUE(session_->start());
    }
    GameSession(const GameSession&) = delete;
    GameSession& operator=(const GameSession&) = delete;
    virtual ~GameSession() {
        session_.reset();
        std::filesystem::remove_all(dataDir_);
    }

    World& world() { return session_->world(); }
    app::Session& session() { return *session_; }
    int key(std::string_view k) { return int(world().settings().getInt(k)); }
    const std::filesystem::path& dataDir() const { return dataDir_; }
    bool inScene(std::string_view name) { return world().scenes().activeSceneName() == name; }

    // Trace lines seen so far whose event is `name`.
    std::vector<std::string> events(std::string_view name) const { return trace_.events(name); }
    const std::vector<std::string>& trace() const { return trace_.lines(); }
    const TraceLines& traceLines() const { return trace_; }
    void clearTrace() { trace_.clear(); }

    // Frames of 1/60 s, each after the session's own work (the --level choice, a bot).
    void run(double seconds) {
        const long frames = std::lround(seconds * 60.0);
        for (long i = 0; i < frames && !world().quitRequested(); ++i) frame();
    }
    template <class Pred>
    bool runUntil(Pred done, double maxSeconds) {
        const double end = world().time().realtime + maxSeconds;
        while (world().time().realtime < end) {
            frame();
            if (done()) return true;
        }
        return false;
    }

private:
    void frame() {
        session_->beforeFrame();
        world().frame(1.0 / 60.0);
    }

    std::filesystem::path dataDir_;
    std::unique_ptr<app::Session> session_;
    TraceLines trace_;
};

}  // namespace pb::test
