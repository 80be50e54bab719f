// The "hit" and "kill" lines of the trace, written by everything a stone can strike (birds,
// hunters, helmets, eggs, the dog, barrels, crates, buttons, glass, the finales' targets), so
// each line has one shape: the target's name, its kind, the part struck and the health left.
#pragma once

#include <string_view>

#include "platform/trace.h"
#include "platform/world.h"

namespace pb::game {

// A strike. `part` is "head", "body" or "-" for a target without parts (or a hit that is not
// a stone's); `health` is what is left after it (0 for a target that has none).
inline void traceHit(World& world, std::string_view target, std::string_view kind, std::string_view part = "-",
                     double health = 0.0) {
    world.trace().event("hit").field("target", target).field("kind", kind).field("part", part).field("health", health);
}

// A kill; `cause` is "stone" for a stone, else what killed ("water", "explosion", ...).
inline void traceKill(World& world, std::string_view target, std::string_view kind, bool headshot,
                      std::string_view cause) {
    world.trace()
        .event("kill")
        .field("target", target)
        .field("kind", kind)
        .field("headshot", headshot)
        .field("cause", cause);
}

}  // namespace pb::game
