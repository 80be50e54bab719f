#include "ending/finale_dead_ends.h"

#include "ending/ending_road.h"
#include "ending/finale_targets.h"
#include "ending/gallery.h"
#include "ending/game_calls.h"
#include "platform/world.h"
#include "props/crates.h"

namespace pb::finale {

void traceDeadEnd(World& world, std::string_view kind, std::string_view reason, int coins) {
    world.trace().event("finale_dead_end").field("kind", kind).field("reason", reason).field("coins", coins);
}

bool endIfNothingToPlay(EndingRoadManager& road) {
    World& world = road.world();
    const bool chickenFinale = road.isChickenEnding && !road.isGlassEnding && !road.isRouletteEnding;
    if (chickenFinale) {
        GameObject* c = road.chicken.get();
        if (c && c->getComponent<BouncyChicken>()) return false;
        // As if the chicken had come to rest before its first platform: it pays what it
        // touched, nothing.
        traceDeadEnd(world, "chicken", "no_chicken", 0);
        winGame(BouncyChicken::kWinDelay, "chicken");
        setCoinAmount(0);
        return true;
    }
    if (road.finaleKind() != "none" || road.isNoEnding) return false;
    if (EndingGallery::instance.get()) {
        // No duck is left standing: the gallery's own end, with nothing to pay.
        traceDeadEnd(world, "gallery", "no_ducks", 0);
        winGame(EndingGallery::kWinDelay, "gallery");
        return true;
    }
    // Nothing placed to play: the level without a finale.
    traceDeadEnd(world, "none", "no_finale", EndingRoadManager::kNoEndingCoins);
    winGame(1.0f, "path_end");
    increaseCoinAmount(EndingRoadManager::kNoEndingCoins);
    return true;
}

bool noPaneLeftAhead(const LastBall& ball) {
    const float z = ball.transform().position().z;
    for (BreakGlass* pane : ball.world().findObjectsOfType<BreakGlass>())
        if (!pane->isBroken() && pane->transform().position().z > z - 0.5f) return false;
    return true;
}

bool fellOffTheWorld(const GameObject& object) { return object.transform().position().y < kFellOffHeight; }

}  // namespace pb::finale
