// The world's seeded generator (xoshiro128**), identical on every platform for a seed.
#pragma once

#include <cstdint>

namespace pb {

class Random {
public:
    explicit Random(uint64_t seed = 1) { reseed(seed); }
    void reseed(uint64_t seed);
    uint32_t nextU32();
    // Integer in [lo, hi): the upper bound is excluded. Returns lo when hi <= lo.
    int range(int lo, int hiExclusive);
    // Float in [lo, hi]: both ends included.
    float range(float lo, float hi);
    // Float in [0, 1].
    float value() { return range(0.0f, 1.0f); }

private:
    uint32_t s_[4];
};

}  // namespace pb
