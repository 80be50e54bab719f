#include "ending/finale_aim.h"

#include "ending/dummies.h"
#include "ending/finale_targets.h"
#include "ending/gallery.h"
#include "platform/world.h"

namespace pb {

bool finaleAimPoint(World& world, Vec3 from, Vec3& out) {
    float best = INFINITY;
    auto consider = [&](Vec3 p) {
        const float d = distance(from, p);
        if (d < best) best = d, out = p;
    };
    for (EndingTarget* duck : world.findObjectsOfType<EndingTarget>())
        if (!duck->hasKnocked) consider(duck->transform().position() + Vec3{0, 0.3f, 0});
    if (best < INFINITY) return true;
    for (DummyHitDetection* part : world.findObjectsOfType<DummyHitDetection>()) {
        EndingDummy* dummy = part->dummy.get();
        if (part->isBullsEye && dummy && !dummy->isDead) consider(part->transform().position());
    }
    if (best < INFINITY) return true;
    // The chicken, once it stands on the road and until the stone has sent it off: a tap at
    // the middle of the screen misses it when the camera comes to rest a little to one side.
    for (BouncyChicken* chicken : world.findObjectsOfType<BouncyChicken>())
        if (!chicken->gotHit) consider(chicken->transform().position() + Vec3{0, 0.9f, 0});
    return best < INFINITY;
}

}  // namespace pb
