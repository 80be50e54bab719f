// Registers this folder's component types with design data.
#include "platform/registry.h"
#include "traversal/bezier_walker_for_player.h"
#include "traversal/camera_rigs.h"
#include "traversal/character_movement.h"
#include "traversal/head_look.h"
#include "traversal/level_progress_manager.h"
#include "traversal/markers.h"
#include "traversal/walk_cycle.h"
#include "traversal/zone.h"

namespace pb {

// Design data can name one of these components only once it is added here, and the lookups in
// peers.h go by the registered name. A new component in this folder therefore needs its header
// above and a line in this list.
void registerTraversalTypes(TypeRegistry& r) {
    r.add<AimableObject>();
    r.add<EnemyToLookAt>();
    r.add<CharacterMovement>();
    r.add<BezierWalkerForPlayer>();
    r.add<LevelProgressManager>();
    r.add<MatchWidth>();
    r.add<FollowLastShot>();
    r.add<FollowFraming>();
    r.add<AutoCameraOrbit>();
    r.add<Zone>();
    r.add<ZoneManager>();
    r.add<WalkCycle>();
    r.add<HeadLook>();
}

}  // namespace pb
