// The progression events of a level, sent to both analytics services. The level loader
// sends the start pair when a level (or the bonus level) has loaded; the core loop sends
// the complete pair on a win and the fail pair on a loss.
#pragma once

#include <string>

namespace pb {

class World;

// "Level" followed by the stored "CURRENTLEVEL", read now: Level1, Level12, Level100.
std::string levelName(World& world);

void sendLevelStartEvents(World& world);     // A start, then B started
void sendLevelCompleteEvents(World& world);  // A complete, then B completed
void sendLevelFailEvents(World& world);      // A fail, then B failed

}  // namespace pb
