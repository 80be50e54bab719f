#include "traversal/markers.h"

#include "platform/world.h"

namespace pb {

void EnemyToLookAt::fixedUpdate() {
    // Only the marker goes; the dead target's object plays out its own death.
    if (!isAlive) world().destroy(this);
}

}  // namespace pb
