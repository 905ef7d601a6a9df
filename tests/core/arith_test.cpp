/*
 * Pins down the arithmetic helpers where they differ from plain C++ operators and casts. Division
 * and remainder are checked as a pair, since together they must rebuild the dividend. Rounding
 * sends ties to the even neighbour, and conversions to integers cut or round first and then check
 * the range. Results that cannot be represented, and division by zero, raise ValueError instead of
 * wrapping or being undefined.
 */
#include "core/arith.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace ks2::core {
namespace {

TEST(FloorDiv, IntegersRoundTowardNegativeInfinity) {
  struct Case {
    int64_t a, b, q, r;
  };
  // The remainder takes the divisor's sign: for -7 and 2, C++ gives -3 and -1, while flooring
  // gives -4 and 1.
  const Case cases[] = {
      {7, 2, 3, 1},   {-7, 2, -4, 1}, {7, -2, -4, -1}, {-7, -2, 3, -1}, {-1, 2, -1, 1},
      {-1, 4, -1, 3}, {0, 5, 0, 0},   {6, 3, 2, 0},    {-6, 3, -2, 0},  {INT64_MIN, 1, INT64_MIN, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(floor_div(c.a, c.b), c.q) << c.a << " // " << c.b;
    EXPECT_EQ(floor_mod(c.a, c.b), c.r) << c.a << " % " << c.b;
    EXPECT_EQ(floor_div(c.a, c.b) * c.b + floor_mod(c.a, c.b), c.a);
  }
  EXPECT_THROW(floor_div<int64_t>(1, 0), ValueError);
  EXPECT_THROW(floor_mod<int64_t>(1, 0), ValueError);
  // The quotient would be 2^63, one more than int64_t holds. The remainder is simply 0, but the
  // built-in % is undefined for this pair, so floor_mod has to handle it separately.
  EXPECT_THROW(floor_div<int64_t>(INT64_MIN, -1), ValueError);
  EXPECT_EQ(floor_mod<int64_t>(INT64_MIN, -1), 0);
}

TEST(FloorDiv, RealNumbers) {
  EXPECT_EQ(floor_mod(-7.5, 2.0), 0.5);
  EXPECT_EQ(floor_mod(7.5, -2.0), -0.5);
  EXPECT_DOUBLE_EQ(floor_mod(-0.1, 1.0), 0.9);
  EXPECT_THROW(floor_mod(1.0, 0.0), ValueError);
}

TEST(RoundHalfEven, WholeNumbers) {
  const std::pair<double, double> cases[] = {
      {0.5, 0.0},   {1.5, 2.0},   {2.5, 2.0},    {-0.5, -0.0},
      {-1.5, -2.0}, {-2.5, -2.0}, {2.4999, 2.0}, {2.5001, 3.0},
  };
  for (auto [x, want] : cases) EXPECT_EQ(round_half_even(x), want) << x;
}

TEST(RoundHalfEven, DecimalPlacesUseTheExactBinaryValue) {
  EXPECT_EQ(round_half_even(2.675, 2), 2.67);  // 2.675 is stored just below the half
  EXPECT_EQ(round_half_even(0.125, 2), 0.12);  // an exact tie goes to even
  EXPECT_EQ(round_half_even(0.375, 2), 0.38);
  // Negative places round to the left of the point: 1235 is 123.5 tens, a tie that goes to the
  // even 124 and gives 1240.
  EXPECT_EQ(round_half_even(1234.5, -1), 1230.0);
  EXPECT_EQ(round_half_even(1235.0, -1), 1240.0);
}

TEST(TruncTo, CutsAndChecksRange) {
  EXPECT_EQ(trunc_to<int>(2.9), 2);
  EXPECT_EQ(trunc_to<int>(-2.9), -2);
  // This double is exactly -2^63, the lowest int64_t; its positive twin on the next line is one
  // past the highest.
  EXPECT_EQ(trunc_to<int64_t>(-9.2233720368547758e18), INT64_MIN);
  EXPECT_THROW(trunc_to<int64_t>(9.2233720368547758e18), ValueError);
  EXPECT_THROW(trunc_to<int32_t>(2147483648.0), ValueError);
  EXPECT_THROW(trunc_to<uint8_t>(-1.0), ValueError);
  // The fraction goes before the range is checked, so 255.9 still fits a byte.
  EXPECT_EQ(trunc_to<uint8_t>(255.9), 255);
  EXPECT_THROW(trunc_to<int>(std::nan("")), ValueError);
  EXPECT_THROW(trunc_to<int>(INFINITY), ValueError);
  EXPECT_EQ(round_to<int>(2.5), 2);
  EXPECT_EQ(round_to<int>(3.5), 4);
}

TEST(Checked, OverflowThrows) {
  EXPECT_EQ(checked_mul(int64_t{1} << 31, int64_t{1} << 31), int64_t{1} << 62);
  EXPECT_THROW(checked_mul(int64_t{1} << 32, int64_t{1} << 32), ValueError);
  EXPECT_THROW(checked_add(INT64_MAX, int64_t{1}), ValueError);
}

}  // namespace
}  // namespace ks2::core
