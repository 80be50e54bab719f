// `pebbleshot balance`: how hard each level is. It plays every level of a range many times
// with each of the bot's skill profiles, each run a headless child process of this same
// executable with its own seed and a fresh data folder, several at a time, and reads each
// child's trace: won or lost and why, the time to win, shots, headshots, stars, coins and
// which attackers set off. It writes DIR/balance.json and DIR/balance.csv (one row per level
// and skill) and DIR/report.html with plots drawn by scripts/balance_report.py. A run that
// crashes or hangs (killed after its timeout) is counted and named with its seed and the
// command that repeats it; it never stops the others. The same arguments give the same
// numbers: seeds follow from the level, the skill and the run's number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pb::app {

struct BalanceOptions {
    int firstLevel = 1, lastLevel = 10;  // level scenes, as --level numbers them
    int runs = 10;                       // per level and skill
    std::vector<std::string> skills{"sharp", "average", "careless"};
    int jobs = 0;  // children at a time; 0: the number of cores
    std::string outDir = "balance";
    std::string assetsDir;  // empty: the game's default
    double timeout = 240;   // real seconds a run may take before it counts as hung
};

// Parses the arguments after "balance"; on a bad one returns nullopt and sets `error`.
std::optional<BalanceOptions> parseBalanceOptions(const std::vector<std::string>& args, std::string& error);

// The seed of one run: the same level, skill and run number give the same seed.
uint64_t balanceSeed(int level, int skillIndex, int run);

// Runs it all and prints the progress and where the report went. Exit status: 0 done (also
// when runs crashed or hung: they are in the report), 1 when nothing could be written, 2 on a
// level range the build list does not hold.
int runBalance(const BalanceOptions& options);

}  // namespace pb::app
