// The rule every target of the sling shares, birds and hunters alike: what a hit takes off
// its health, when the hit kills, what the kill adds to the fever meter, and the "hit" and
// "kill" lines of the trace. Each target keeps its own effects between these steps.
#pragma once

#include <string_view>

namespace pb {

class World;

namespace enemies {

// A stone on the head takes twice what one on the body takes.
inline constexpr float kHeadShotDamage = 2.0f;
inline constexpr float kBodyShotDamage = 1.0f;
// A headshot kill fills the fever meter twice as fast as a body-shot kill.
inline constexpr float kHeadShotFeverGain = 1.0f;
inline constexpr float kBodyShotFeverGain = 0.5f;

// A hit: takes its damage off `health` and writes the "hit" line. `externalDeath` is a
// hit by anything but a stone (an explosion, a fall), which the trace shows as part "-".
void takeHit(World& world, std::string_view target, std::string_view kind, bool isHeadShot, bool externalDeath,
             float& health);
// Whether the hit kills: the health is gone, or its cause kills outright.
inline bool isKilled(float health, bool externalDeath) { return health <= 0.0f || externalDeath; }
// The kill's "kill" line; `cause` is "stone" for a stone.
void traceKill(World& world, std::string_view target, std::string_view kind, bool isHeadShot, std::string_view cause);
// The kill's share of the fever meter.
void gainFever(bool isHeadShot);

}  // namespace enemies
}  // namespace pb
