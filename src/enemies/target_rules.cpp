/*
 * Settles what a contact means for a target and what a hit costs it. A target asks stoneOf about
 * the contact first, then passes its own health to takeHit by reference, and calls gainFever for a
 * kill; nothing is remembered here between calls.
 */
#include "enemies/target_rules.h"

#include "game/strike_trace.h"
#include "platform/collider.h"
#include "platform/rigidbody.h"
#include "platform/trace.h"
#include "platform/world.h"
#include "sling/fever_mode.h"
#include "sling/the_stone.h"

namespace pb::enemies {

std::optional<StoneHit> stoneOf(const Collision& contact) {
    GameObject* other = contact.gameObject;
    GameObject* body = contact.rigidbody ? &contact.rigidbody->gameObject() : nullptr;
    // The component is tried on both objects before a layer counts, because it alone knows the
    // real number of contacts; a layer match always reports 1.
    for (GameObject* side : {other, body}) {
        if (TheStone* stone = TheStone::of(side)) return StoneHit{&stone->gameObject(), stone->returnTheHitX()};
    }
    // A stone without its component (a test ball, a thrown prop) counts by its layer.
    if (other && other->layer() == kStoneLayer) return StoneHit{body ? body : other, 1};
    if (body && body->layer() == kStoneLayer) return StoneHit{body, 1};
    return std::nullopt;
}

void takeHit(World& world, std::string_view target, std::string_view kind, bool isHeadShot, bool externalDeath,
             float& health) {
    // Health is not clamped: a headshot on 1 leaves -1, which isKilled still accepts.
    health -= isHeadShot ? kHeadShotDamage : kBodyShotDamage;
    game::traceHit(world, target, kind, externalDeath ? "-" : isHeadShot ? "head" : "body", health);
}

void gainFever(bool isHeadShot) {
    if (FeverMode* fever = FeverMode::instance.get())
        fever->increaseTheFeverMeter(isHeadShot ? kHeadShotFeverGain : kBodyShotFeverGain);
}

}  // namespace pb::enemies
