// Component types of the game, known to design data by name.
#include "platform/registry.h"

namespace pb {

void registerGameTypes(TypeRegistry& /*registry*/) {
    // The game's subsystems add their components here as they arrive.
}

}  // namespace pb
