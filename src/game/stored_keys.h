// The keys of the stored settings, in one place: the player's progress, choices and the
// once-only flags. Their spelling is what saved games hold, so it never changes.
#pragma once

#include <string_view>

namespace pb::keys {

// Progress.
inline constexpr std::string_view start = "start";
inline constexpr std::string_view currentLevel = "CURRENTLEVEL";
inline constexpr std::string_view nextLevel = "NEXTLEVEL";
inline constexpr std::string_view sceneX = "SCENEX";
inline constexpr std::string_view coins = "COINS";
inline constexpr std::string_view color = "COLOR";
inline constexpr std::string_view best = "BEST";
inline constexpr std::string_view location = "LOCATION";
inline constexpr std::string_view levelsToLocation = "LEVEL_PASSED_TO_REACH_LOCATION";
inline constexpr std::string_view worldNumber = "WORLD";
// The player's choices in the settings card (1 on, 0 off).
inline constexpr std::string_view sound = "SOUND";
inline constexpr std::string_view vibration = "VIBRATION";
// The ranking's made-up rank, added to every row shown.
inline constexpr std::string_view rankPlayerIndex = "RankPlayerIndex";
// Once-only flags: the first result screen, the first open of the game (app-open ads).
inline constexpr std::string_view firstTimeResult = "FirstTimeResult";
inline constexpr std::string_view firstOpen = "FirstOpen";

}  // namespace pb::keys
