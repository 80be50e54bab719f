// Registers this folder's component types with design data.
#include "platform/registry.h"
#include "props/crates.h"
#include "props/explosives.h"
#include "props/slow_motion.h"
#include "props/small_effects.h"
#include "props/triggered_props.h"

namespace pb {

// Registration is by hand: nothing here discovers types, so a new component in one of the five
// props headers needs its own add line. Components without fields of their own, such as
// weightProp, BackWall and LimbChecker, are listed in the same way as the rest.
void registerPropsTypes(TypeRegistry& r) {
    r.add<BarrelExplosive>();
    r.add<ExplosiveBullet>();
    r.add<ExplosionEffect>();
    r.add<BallonProp>();
    r.add<weightProp>();
    r.add<ButtonTrigger>();
    r.add<WaterCollider>();
    r.add<BackWall>();
    r.add<DestroyOffscreen>();
    r.add<LimbChecker>();
    r.add<LimbDismember>();
    r.add<BreakGlass>();
    r.add<GlassBreaker>();
    r.add<ShardScatter>();
    r.add<CrashCrate>();
    r.add<Shooter>();
    r.add<ColliderUpdater>();
    r.add<SlowMotionController>();
    r.add<SlowMoManager>();
    r.add<ApplyingSlowMotion>();
    r.add<AnimateMaterialUVs>();
    r.add<Movement>();
}

}  // namespace pb
