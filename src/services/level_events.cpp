/*
 * Reports a level's start, win or loss to two analytics services in turn, each with its own status
 * word and the same level name.
 */
#include "services/level_events.h"

#include "game/stored_keys.h"
#include "platform/analytics.h"
#include "platform/settings.h"
#include "platform/world.h"

namespace pb {

namespace {
// Service B files every level under one environment.
constexpr const char* kEnvironment = "Levels";

void sendPair(World& world, const char* statusA, const char* typeB) {
    // Built once per pair, so both services get the same name although levelName reads the
    // settings afresh on each call.
    const std::string name = levelName(world);
    Analytics& analytics = world.system<Analytics>();
    analytics.progressionA(statusA, name);
    analytics.progressionB(typeB, kEnvironment, name);
}
}  // namespace

std::string levelName(World& world) { return "Level" + std::to_string(world.settings().getInt(keys::currentLevel)); }

void sendLevelStartEvents(World& world) { sendPair(world, "start", "started"); }
void sendLevelCompleteEvents(World& world) { sendPair(world, "complete", "completed"); }
void sendLevelFailEvents(World& world) { sendPair(world, "fail", "failed"); }

}  // namespace pb
