/*
 * Expands a 64-bit seed into four 32-bit words of state and draws integers and floats from them.
 * Every draw that reaches nextU32 moves the state on, so a result depends on the seed and on how
 * many draws came before it.
 */
#include "platform/random.h"

#include <algorithm>

namespace pb {

static uint64_t splitmix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

void Random::reseed(uint64_t seed) {
    uint64_t x = seed;
    uint64_t a = splitmix(x), b = splitmix(x);
    s_[0] = uint32_t(a);
    s_[1] = uint32_t(a >> 32);
    s_[2] = uint32_t(b);
    s_[3] = uint32_t(b >> 32);
    // From an all-zero state the shifts, xors and rotations below would give zero forever.
    if ((s_[0] | s_[1] | s_[2] | s_[3]) == 0) s_[0] = 1;
}

static inline uint32_t rotl(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

uint32_t Random::nextU32() {
    uint32_t result = rotl(s_[1] * 5, 7) * 9;
    uint32_t t = s_[1] << 9;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 11);
    return result;
}

int Random::range(int lo, int hi) {
    // An empty range returns without drawing, so the sequence does not advance.
    if (hi <= lo) return lo;
    uint64_t span = uint64_t(int64_t(hi) - int64_t(lo));
    // Lemire's unbiased bounded draw.
    uint64_t m = uint64_t(nextU32()) * span;
    uint32_t l = uint32_t(m);
    if (l < span) {
        // The negation wraps to 2^32 - span, so this is 2^32 mod span. For span 6 it is 4: low
        // halves 0 to 3 are drawn again, leaving each result equally likely.
        uint32_t threshold = uint32_t(-uint32_t(span)) % uint32_t(span);
        while (l < threshold) {
            m = uint64_t(nextU32()) * span;
            l = uint32_t(m);
        }
    }
    return int(int64_t(lo) + int64_t(m >> 32));
}

float Random::range(float lo, float hi) {
    // 24 random bits over [0, 2^24] inclusive so both ends can come out.
    uint32_t r = nextU32() % ((1u << 24) + 1u);
    if (r == 0) return lo;
    if (r == (1u << 24)) return hi;
    float t = float(r) / float(1u << 24);
    float v = lo + (hi - lo) * t;
    // Rounding must never step outside the range.
    return lo <= hi ? std::clamp(v, lo, hi) : std::clamp(v, hi, lo);
}

}  // namespace pb
