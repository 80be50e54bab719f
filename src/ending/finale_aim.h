// Where a player aims during a finale whose targets stand apart (the gallery's ducks, the
// dummies' bull's-eyes, the chicken): the nearest one still standing. Used by the autoplay bot.
#pragma once

#include "platform/math.h"

namespace pb {

class World;

// A point on the nearest standing duck, else on the nearest living dummy's bull's-eye, else
// on the chicken not yet sent off; false when the finale has no such target left.
bool finaleAimPoint(World& world, Vec3 from, Vec3& out);

}  // namespace pb
