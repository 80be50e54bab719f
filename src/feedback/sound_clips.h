// Names of the sound effects the game plays; each is synthesized from assets/sounds.json.
// Design data names them in its clip fields (AudioManager, PlayAudioClip, audio channels).
#pragma once

#include <array>
#include <string_view>

namespace pb {

inline constexpr std::string_view kClipShot = "shot";            // a stone leaves the sling
inline constexpr std::string_view kClipHit = "hit";              // a stone strikes a target
inline constexpr std::string_view kClipHeadshot = "headshot";    // a strike on the head
inline constexpr std::string_view kClipExplosion = "explosion";  // a barrel goes off
inline constexpr std::string_view kClipGlass = "glass";          // a pane shatters
inline constexpr std::string_view kClipCrate = "crate";          // a crate crashes
inline constexpr std::string_view kClipSplash = "splash";        // something falls in water
inline constexpr std::string_view kClipCoin = "coin";            // a coin reaches the counter
inline constexpr std::string_view kClipFiveXCoin =
    "fiveXCoin";  // the coin payout; the core loop asks for it by this name
inline constexpr std::string_view kClipWin = "win";
inline constexpr std::string_view kClipLoss = "loss";
inline constexpr std::string_view kClipButton = "button";    // an interface control
inline constexpr std::string_view kClipLaunch = "launch";    // a launcher fires a ball
inline constexpr std::string_view kClipKill = "kill";        // a bird, hunter or dummy goes down
inline constexpr std::string_view kClipThud = "thud";        // a stone strikes anything at all
inline constexpr std::string_view kClipDryFire = "dryFire";  // a tap the sling cannot take yet
inline constexpr std::string_view kClipPop = "pop";          // a balloon bunch bursts

inline constexpr std::array<std::string_view, 17> kGameClips = {
    kClipShot,   kClipHit,  kClipHeadshot,  kClipExplosion, kClipGlass, kClipCrate,
    kClipSplash, kClipCoin, kClipFiveXCoin, kClipWin,       kClipLoss,  kClipButton,
    kClipLaunch, kClipKill, kClipThud,      kClipDryFire,   kClipPop};

}  // namespace pb
