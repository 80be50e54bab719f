// Each finale ends by its own rule (the chicken comes to rest, the ball smashes its target,
// the last duck falls). When a finale's end can no longer come — nothing left to hit, no
// chicken, no hinge on the chest — it ends by the nearest of those rules instead of
// holding the level for ever, and a `finale_dead_end` trace line says which and why.
#pragma once

#include <string_view>

namespace pb {

class BouncyChicken;
class EndingRoadManager;
class GameObject;
class LastBall;
class World;

namespace finale {

void traceDeadEnd(World& world, std::string_view kind, std::string_view reason, int coins);

// At the path end: a finale with nothing to play ends at once by its nearest rule.
// Returns true when it ended the level.
bool endIfNothingToPlay(EndingRoadManager& road);

// The big ball: no unbroken pane is left ahead of it along the road.
bool noPaneLeftAhead(const LastBall& ball);

// A chicken far below every ground keeps falling and never comes to rest.
bool fellOffTheWorld(const GameObject& object);
inline constexpr float kFellOffHeight = -30.0f;

}  // namespace finale
}  // namespace pb
