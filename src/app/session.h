// What every way of running the game shares: the type registry, the world made from the
// command line, the build list and the first scene.
#pragma once

#include <memory>
#include <string>

#include "app/bot.h"
#include "app/cli.h"
#include "app/replay.h"
#include "platform/registry.h"
#include "platform/world.h"

namespace pb::app {

// Platform, game and demo component types.
const TypeRegistry& gameRegistry();

class Session {
public:
    // Builds the world; `clock` null means the world's own virtual clock.
    Session(const Options& options, Clock* clock);
    // Reads the build list and loads the first scene. False (with the reason printed) when
    // the data is broken.
    bool start();
    World& world() { return *world_; }
    const Options& options() const { return options_; }
    // Runs before every frame: feeds replayed taps, lets the bot tap.
    void beforeFrame();
    // True once the run has done what its limits ask (--levels N: the Nth level played, won
    // or lost, has been left and the loading scene is back).
    // A bot that saw no progress for a long time ends the run too (see stuck()).
    bool finished() const { return finished_ || stuck(); }
    // The bot gave up, or a replay ran out of taps short of --levels: the run ends with exit
    // status 3.
    bool stuck() const { return (bot_ && bot_->stuck()) || replayRanOut_; }
    int levelsStarted() const { return levelsStarted_; }
    // Levels won or lost and left.
    int levelsPlayed() const { return levelsPlayed_; }
    // A level designer's reload: checks the loading scene and the level scene now played on
    // disk; when both are sound, plays that level again from the loading scene, keeping the
    // stored progress, and returns true. Otherwise the level keeps running and `errors`
    // says what is wrong.
    bool reloadLevel(std::vector<std::string>& errors);
    // Real seconds a replay waits, once its last tap is in, for the levels --levels asks for
    // before it ends the run: no more input will come, so a level waiting for one waits forever.
    static constexpr double kReplayGraceSeconds = 60;
    const Bot* bot() const { return bot_.get(); }

private:
    void watch(std::string_view event, const std::string& line);
    void checkReplayRanOut();

    Options options_;
    std::unique_ptr<World> world_;
    std::unique_ptr<TapReplay> replay_;
    std::unique_ptr<Bot> bot_;
    int levelsStarted_ = 0;
    int levelsPlayed_ = 0;
    bool levelDecided_ = false;  // the level now played was won or lost
    bool finished_ = false;
    double progressAt_ = 0;  // real time of the last tap fed or level event
    bool replayRanOut_ = false;
    int level_ = 0;  // the level now played ("CURRENTLEVEL") and its scene
    std::string scene_;
};

// The exit status of a bot run that got stuck (no hit, no zone cleared for 5 minutes of play).
inline constexpr int kExitStuck = 3;

int runHeadless(const Options& options);
int runCheckData(const Options& options);

}  // namespace pb::app
