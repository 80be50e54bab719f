// The rule every target of the sling shares, birds and hunters alike: which contact is a
// stone, what a hit takes off its health (with its "hit" line), when the hit kills and what
// the kill adds to the fever meter. The "kill" line is game::traceKill. Each target keeps its
// own effects between these steps.
#pragma once

#include <optional>
#include <string_view>

#include "platform/physics.h"

namespace pb {

class GameObject;
class World;

namespace enemies {

// A stone seen in a contact: the object to remove when the stone is used up, and how many
// contacts it has made (1 on its first).
struct StoneHit {
    GameObject* object = nullptr;
    int hits = 1;
};
// The stone of a contact, if the other side is one.
std::optional<StoneHit> stoneOf(const Collision& contact);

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
// The kill's share of the fever meter.
void gainFever(bool isHeadShot);

}  // namespace enemies
}  // namespace pb
