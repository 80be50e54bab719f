/*
 * Picks a traced name by climbing from the enemy's root to the nearest scene instance above it, or
 * the root itself.
 */
#include "enemies/trace_names.h"

#include "enemies/bird.h"
#include "enemies/hunter.h"
#include "platform/game_object.h"

namespace pb::enemies {

std::string_view reportedName(const GameObject& self, const GameObject* root) {
    const GameObject* start = root ? root : &self;
    for (const GameObject* at = start; at; at = at->transform().parent()) {
        if (!at->isSceneInstance()) continue;
        // A flock placed as one instance keeps each bird's own name.
        const size_t enemies =
            at->getComponentsInChildren<TheBird>(true).size() + at->getComponentsInChildren<Thehunter>(true).size();
        if (enemies <= 1) return at->name();
        // Only the nearest instance is judged: if it holds two enemies, outer ones are not tried.
        break;
    }
    return start->name();
}

}  // namespace pb::enemies
