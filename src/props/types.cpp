// Registers this folder's component types with design data.
#include "platform/registry.h"
#include "props/slow_motion.h"
#include "props/small_effects.h"

namespace pb {

void registerPropsTypes(TypeRegistry& r) {
    r.add<SlowMotionController>();
    r.add<SlowMoManager>();
    r.add<ApplyingSlowMotion>();
    r.add<AnimateMaterialUVs>();
    r.add<Movement>();
}

}  // namespace pb
