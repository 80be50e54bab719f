// Registers this folder's component types with design data.
#include "platform/registry.h"
#include "sling/fever_mode.h"
#include "sling/moves.h"
#include "sling/sling_controller.h"
#include "sling/the_stone.h"

namespace pb {

void registerSlingTypes(TypeRegistry& r) {
    r.add<TheStone>();
    r.add<SlingController>();
    r.add<SlingClamper>();
    r.add<MovesUiManager>();
    r.add<BonusShotsUi>();
    r.add<HeadShotCounter>();
    r.add<FeverMode>();
    r.add<BubbleMovement>();
    r.add<PowerShotUi>();
}

}  // namespace pb
