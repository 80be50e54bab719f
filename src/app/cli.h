// Command line of the pebbleshot executable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/balance.h"
#include "app/level_draft.h"
#include "app/new_level.h"

namespace pb::app {

// The bot's knobs. Chances, each from 0 to 1: to take the bonus level when it is offered, to
// watch the video on the win screen, to miss a shot, to aim at the body instead of the head.
// Seconds: the reaction before the first shot after the player stops or an attacker sets off,
// and the pace between taps at targets; and how long (seconds of real time) it looks at a panel
// or card before it taps on it.
struct BotChances {
    double bonus = 0.5;
    double video = 0.5;
    double miss = 0.1;
    double body = 0.25;
    double reaction = 0.0;
    double pace = 0.35;
    double look = 0.6;
};

// Kinds of players, each a set of the knobs above (bonus and video stay as given).
enum class BotSkill { Sharp, Average, Careless };
inline constexpr const char* kBotSkillNames[] = {"sharp", "average", "careless"};
BotChances withSkill(BotChances knobs, BotSkill skill);

struct Options {
    enum class Mode { Play, CheckData, NewLevel, GenerateLevel, Balance, Help };
    Mode mode = Mode::Play;
    bool headless = false;
    bool autoplay = false;
    BotChances bot;
    bool botGiven = false;          // --bot was given (it needs --autoplay)
    std::optional<int> level;       // play this level scene (the loader's debug index)
    std::string replayPath;         // taps of an earlier trace to feed back
    std::optional<double> seconds;  // stop after this much real (virtual) time
    std::optional<int> levels;      // stop after this many levels were played
    std::string dataDir;            // stored settings; default $XDG_DATA_HOME/pebbleshot
    std::string assetsDir;          // folder with game.json, scenes/, prefabs/
    uint64_t seed = 1;
    std::string scene;  // first scene to load instead of build index 0
    std::string tracePath;
    std::string screenshotPath;
    double screenshotAt = 0;
    // --after TEXT: --at counts from the first trace line holding TEXT instead of the start.
    std::string screenshotAfter;
    bool listTypes = false;    // check-data --list
    NewLevelOptions newLevel;  // new-level NAME [--from SCENE] [--assets DIR]
    GenerateLevelOptions generateLevel;  // generate-level NAME --seed N [--difficulty D] [--finale KIND] [--assets DIR]
    BalanceOptions balance;    // balance [--levels A-B] [--runs N] ...
};

// Parses argv; on a bad argument returns nullopt and sets `error`.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error);
std::string usage();
// $XDG_DATA_HOME/pebbleshot, else $HOME/.local/share/pebbleshot, else ./pebbleshot-data.
std::string defaultDataDir();
std::string defaultAssetsDir();

}  // namespace pb::app
