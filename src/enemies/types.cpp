// Registers this folder's component types with design data.
#include "enemies/bird.h"
#include "enemies/bird_behaviour.h"
#include "enemies/hunter.h"
#include "platform/registry.h"

namespace pb {

// Makes the bird, hunter and dog components known to the given registry, with one add per type; a
// new component in these enemy headers needs its own line here to be registered.
void registerEnemiesTypes(TypeRegistry& r) {
    r.add<TheBird>();
    r.add<BirdHitDetection>();
    r.add<BirdHealthBar>();
    r.add<Helmet>();
    r.add<EggHitDetection>();
    r.add<BirdAnimation>();
    r.add<BirdAttacking>();
    r.add<BirdLookAt>();
    r.add<BirdMovementActivator>();
    r.add<Thehunter>();
    r.add<HunterHit>();
    r.add<HunterGroundCheck>();
    r.add<HunterHealthBar>();
    r.add<RagdollEffect>();
    r.add<DogEnemy>();
}

}  // namespace pb
