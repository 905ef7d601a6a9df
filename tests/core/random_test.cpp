/*
 * Pins the generator's raw 64-bit outputs for fixed seeds, then checks what is drawn from it:
 * reals from 0 up to but not including 1, integers between two inclusive ends, and values below a
 * bound. The expected streams are exact, so a change in seeding fails here.
 */
#include "core/random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace ks2::core {
namespace {

TEST(Pcg64, FixedSeedsGiveTheReferenceStreams) {
  struct Case {
    std::uint64_t seed;
    std::vector<std::uint64_t> first;
  };
  // The outputs of the reference PCG64 with seed-sequence seeding.
  const Case cases[] = {
      {7, {11530976094092348043ull, 16550673365885938325ull, 14308875409591826786ull}},
      {0, {11749869230777074271ull, 4976686463289251617ull}},
      {(std::uint64_t{1} << 40) + 5, {87427594128977387ull, 6872972437549564694ull}},  // two seed words
  };
  for (const Case& c : cases) {
    Pcg64 rng(c.seed);
    for (std::uint64_t want : c.first) EXPECT_EQ(rng.next_u64(), want) << "seed " << c.seed;
  }
}

TEST(Pcg64, RealsComeFromTheTop53Bits) {
  Pcg64 rng(7);
  // Seed 7's first output, 11530976094092348043, divided by 2^64 is about 0.6251. The second gives
  // about 0.8972, and -pi + 0.8972 * 2 pi is about 2.4958.
  EXPECT_DOUBLE_EQ(rng.random(), 0.625095466604667);
  EXPECT_EQ(rng.uniform(-3.141592653589793, 3.141592653589793), 2.4957679180609933);
  Pcg64 a(99), b(99);
  for (int i = 0; i < 1000; ++i) {
    const double u = a.random();
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
    ASSERT_EQ(u, b.random());
  }
}

TEST(Pcg64, WholeNumbersCoverTheirRangeBothEndsIncluded) {
  Pcg64 rng(3);
  std::set<std::int64_t> seen;
  for (int i = 0; i < 2000; ++i) {
    const std::int64_t v = rng.integers(225, 255);
    ASSERT_GE(v, 225);
    ASSERT_LE(v, 255);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 31u);
  EXPECT_EQ(rng.integers(5, 5), 5);
  // Equal ends leave one value; reversed ends give back the first argument.
  EXPECT_EQ(rng.integers(9, 2), 9);
  // This range holds 2^64 values, a count that wraps to 0 in 64 bits.
  const std::int64_t wide = rng.integers(INT64_MIN, INT64_MAX);  // the whole range
  (void)wide;
  EXPECT_LE(rng.integers(-3, -1), -1);
  EXPECT_EQ(rng.below(0), 0u);
  EXPECT_EQ(rng.below(1), 0u);
  // Bounds past 2^63 are drawn over their whole width.
  const std::uint64_t big = (std::uint64_t{1} << 63) + 12345;
  bool high_half = false;
  for (int i = 0; i < 64; ++i) {
    const std::uint64_t v = rng.below(big);
    ASSERT_LT(v, big);
    high_half = high_half || v >= big / 2;
  }
  EXPECT_TRUE(high_half);
}

TEST(Pcg64, TheSharedGeneratorIsOneObject) {
  EXPECT_EQ(&shared_rng(), &shared_rng());
  const double u = shared_rng().random();
  EXPECT_GE(u, 0.0);
  EXPECT_LT(u, 1.0);
}

}  // namespace
}  // namespace ks2::core
