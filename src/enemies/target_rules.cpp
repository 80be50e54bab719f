#include "enemies/target_rules.h"

#include "platform/trace.h"
#include "platform/world.h"
#include "sling/fever_mode.h"

namespace pb::enemies {

void takeHit(World& world, std::string_view target, std::string_view kind, bool isHeadShot, bool externalDeath,
             float& health) {
    health -= isHeadShot ? kHeadShotDamage : kBodyShotDamage;
    world.trace().event("hit")
        .field("target", target)
        .field("kind", kind)
        .field("part", externalDeath ? "-" : isHeadShot ? "head" : "body")
        .field("health", health);
}

void traceKill(World& world, std::string_view target, std::string_view kind, bool isHeadShot, std::string_view cause) {
    world.trace().event("kill")
        .field("target", target)
        .field("kind", kind)
        .field("headshot", isHeadShot)
        .field("cause", cause);
}

void gainFever(bool isHeadShot) {
    if (FeverMode* fever = FeverMode::instance.get())
        fever->increaseTheFeverMeter(isHeadShot ? kHeadShotFeverGain : kBodyShotFeverGain);
}

}  // namespace pb::enemies
