// Registers this folder's component types with design data.
#include "flow/core_loop_ui.h"
#include "flow/level_loader.h"
#include "flow/leveling_system.h"
#include "platform/registry.h"

namespace pb {

void registerFlowTypes(TypeRegistry& r) {
    r.add<LevelingSystem>();
    r.add<LocationsProgressBar>();
    r.add<LevelLoader>();
    r.add<LevelObjectives>();
    r.add<PlayFromAnyScene>();
    r.add<ABTestingManager>();
    r.add<CoreLoopUi>();
}

}  // namespace pb
