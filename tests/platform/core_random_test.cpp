// The world's seeded generator: repeatable per seed, integer ranges exclude the upper
// bound, float ranges include both ends and never step outside them.
#include <climits>
#include <iomanip>
#include <ostream>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "platform/random.h"
#include "support/world_fixture.h"

namespace pb::test {
namespace {

TEST(Random, SeedDecidesTheSequence) {
    auto draws = [](Random r) {
        std::vector<int> out;
        for (int i = 0; i < 16; ++i) out.push_back(r.range(0, 1000));
        return out;
    };
    EXPECT_EQ(draws(Random(7)), draws(Random(7)));
    EXPECT_NE(draws(Random(7)), draws(Random(8)));
    Random r(7);
    r.range(0, 10);
    r.reseed(7);
    EXPECT_EQ(draws(r), draws(Random(7)));

    // The world's generator is seeded from its configuration.
    WorldFixture a(42), b(42);
    EXPECT_EQ(draws(a.world().random()), draws(Random(42)));
    EXPECT_EQ(draws(a.world().random()), draws(b.world().random()));
}

// Recorded runs (`--seed N`) replay only if a seed gives the same draws on every platform
// and standard library; these are the draws of seed 1.
TEST(Random, DrawsArePinnedPerSeed) {
    Random r(1);
    std::vector<int> got;
    for (int i = 0; i < 8; ++i) got.push_back(r.range(0, 1000));
    EXPECT_EQ(got, (std::vector<int>{394, 331, 147, 248, 166, 974, 879, 631}));
}

struct IntRangeCase {
    int lo, hi;
    int distinct;  // how many different values must come out
    friend std::ostream& operator<<(std::ostream& os, const IntRangeCase& c) {
        return os << "[" << c.lo << ", " << c.hi << ")";
    }
};

class IntRange : public testing::TestWithParam<IntRangeCase> {};

TEST_P(IntRange, ExcludesUpperBoundAndReachesEveryValue) {
    const IntRangeCase& c = GetParam();
    Random r(3);
    std::set<int> seen;
    for (int i = 0; i < 20000; ++i) {
        int v = r.range(c.lo, c.hi);
        if (c.hi > c.lo) {
            ASSERT_GE(v, c.lo);
            ASSERT_LT(v, c.hi);
        } else {
            ASSERT_EQ(v, c.lo) << "an empty range gives its lower bound";
        }
        seen.insert(v);
    }
    EXPECT_EQ(int(seen.size()), c.distinct);
}

INSTANTIATE_TEST_SUITE_P(Core, IntRange,
                         testing::Values(IntRangeCase{0, 3, 3}, IntRangeCase{-2, 2, 4}, IntRangeCase{5, 6, 1},
                                         IntRangeCase{7, 7, 1}, IntRangeCase{7, 3, 1},
                                         IntRangeCase{INT_MIN, INT_MIN + 3, 3}, IntRangeCase{INT_MAX - 2, INT_MAX, 2}));

TEST(Random, IntRangeIsUniform) {
    Random r(11);
    int counts[10] = {};
    const int n = 100000;
    for (int i = 0; i < n; ++i) ++counts[r.range(0, 10)];
    for (int c : counts) EXPECT_NEAR(c, n / 10, n / 10 * 0.05);

    // The widest range: both halves come out, the top value never.
    int negative = 0;
    for (int i = 0; i < 1000; ++i) {
        int v = r.range(INT_MIN, INT_MAX);
        ASSERT_LT(v, INT_MAX);
        negative += v < 0;
    }
    EXPECT_GT(negative, 400);
    EXPECT_LT(negative, 600);
}

TEST(Random, FloatRangeStaysInsideAndIsUniform) {
    Random r(5);
    int buckets[10] = {};
    double sum = 0;
    const int n = 100000;
    for (int i = 0; i < n; ++i) {
        float v = r.range(-1.0f, 1.0f);
        ASSERT_GE(v, -1.0f);
        ASSERT_LE(v, 1.0f);
        sum += v;
        ++buckets[std::min(9, int((v + 1.0f) * 5.0f))];
    }
    for (int b : buckets) EXPECT_NEAR(b, n / 10, n / 10 * 0.05);
    EXPECT_NEAR(sum / n, 0.0, 0.01);
    EXPECT_EQ(r.range(2.5f, 2.5f), 2.5f);
    float v = r.value();
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 1.0f);
}

// Seeds found by search whose first float draw is the lowest and the highest step of the
// generator's scale, so both ends of a range can be checked exactly.
constexpr uint64_t kSeedDrawingLowest = 7310476;
constexpr uint64_t kSeedDrawingHighest = 4510158;

struct FloatEndsCase {
    float lo, hi;
    friend std::ostream& operator<<(std::ostream& os, const FloatEndsCase& c) {
        return os << std::setprecision(9) << "[" << c.lo << ", " << c.hi << "]";
    }
};

class FloatRangeEnds : public testing::TestWithParam<FloatEndsCase> {};

TEST_P(FloatRangeEnds, BothEndsComeOutExactly) {
    const FloatEndsCase& c = GetParam();
    ASSERT_EQ(Random(kSeedDrawingLowest).range(0.0f, 1.0f), 0.0f) << "the generator changed; search new seeds";
    ASSERT_EQ(Random(kSeedDrawingHighest).range(0.0f, 1.0f), 1.0f) << "the generator changed; search new seeds";
    const float low = Random(kSeedDrawingLowest).range(c.lo, c.hi);
    const float high = Random(kSeedDrawingHighest).range(c.lo, c.hi);
    EXPECT_EQ(low, c.lo) << std::setprecision(9) << "got " << low;
    EXPECT_EQ(high, c.hi) << std::setprecision(9) << "got " << high << "; the top end must be hi itself, never past it";
}

// The last rows are ranges where lo + (hi - lo) rounds past hi in float arithmetic.
INSTANTIATE_TEST_SUITE_P(Core, FloatRangeEnds,
                         testing::Values(FloatEndsCase{0.0f, 1.0f}, FloatEndsCase{-1.0f, 1.0f},
                                         FloatEndsCase{0.1f, 0.7f}, FloatEndsCase{-5.5f, 2.25f},
                                         FloatEndsCase{-2.0f, 0.7f}, FloatEndsCase{-0.2f, 0.1f},
                                         FloatEndsCase{-0.3f, 0.1f}));

}  // namespace
}  // namespace pb::test
