// `pebbleshot generate-level NAME --seed N [--difficulty D] [--finale KIND] [--assets DIR]`:
// draws a level draft for a designer to edit by hand: a path of stops, zones of targets from
// the kit (perched, helmeted and looping birds, attackers, eggs, standing and walking hunters,
// the dog, barrels, balloons, buttons, crates, water), the star thresholds and a finale. The
// difficulty sets how many zones and targets, the share of attackers and hunters, how far and
// how fast they are, and the thresholds. The same arguments give the same file. A draft is
// checked as check-data checks it and added to the build list like `new-level` does; one that
// would not pass is drawn again, or refused with the reason, and then nothing is written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pb::app {

// The finales a draft can end with; Random picks one from the seed.
enum class DraftFinale { Road, Chest, Glass, Roulette, Gallery, Dummies, None, Random };

struct GenerateLevelOptions {
    std::string name;
    uint64_t seed = 0;
    bool seedGiven = false;
    int difficulty = 5;  // 1 (first steps) to 10 (the hardest)
    DraftFinale finale = DraftFinale::Random;
    std::string assetsDir;
};

// What the difficulty sets; every draft of that difficulty keeps to it.
struct DraftKnobs {
    int zones;
    int minTargets, maxTargets;     // per zone, birds and hunters (eggs and props come on top)
    double threatShare;             // the share of targets that are attackers or hunters
    double nearDepth, farDepth;     // how far ahead of its stop a zone's targets stand
    double attackSpeed;             // an attacking bird's flight
    double loopSpeed;               // a bird on a loop
    double walkSpeed;               // a walking hunter
    double thirdStarShare;          // the third star's headshots, as a share of the targets
};
DraftKnobs draftKnobs(int difficulty);

std::optional<GenerateLevelOptions> parseGenerateLevelOptions(const std::vector<std::string>& args,
                                                              std::string& error);

// The scene text of the draft, without writing anything. Empty with `why` set when no draw
// of this seed keeps to the rules.
std::string drawLevelDraft(const GenerateLevelOptions& options, std::string& why);

// Draws, checks, writes and prints what it did. Exit status: 0 done, 1 refused (nothing changed).
int runGenerateLevel(const GenerateLevelOptions& options);

}  // namespace pb::app
