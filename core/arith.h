// Arithmetic with the conventions of the game's rules: division rounds down (toward
// negative infinity), remainders take the divisor's sign, rounding is half to even.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <string>

#include "core/error.h"

namespace ks2::core {

// Whole-number division rounded down: floor_div(-1, 2) == -1. Throws on division by zero.
template <std::integral T>
constexpr T floor_div(T a, T b) {
  if (b == 0) throw ValueError("integer division by zero");
  if constexpr (std::is_signed_v<T>) {
    if (a == std::numeric_limits<T>::min() && b == -1) throw ValueError("integer division overflows");
    T q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
  } else {
    return a / b;
  }
}

// The remainder that goes with floor_div: floor_mod(-1, 4) == 3; its sign is the divisor's.
template <std::integral T>
constexpr T floor_mod(T a, T b) {
  if (b == 0) throw ValueError("integer modulo by zero");
  if constexpr (std::is_signed_v<T>) {
    if (b == -1) return 0;
    T r = a % b;
    if (r != 0 && ((r < 0) != (b < 0))) r += b;
    return r;
  } else {
    return a % b;
  }
}

// The floor remainder of real numbers, as the rules compute it (its sign is the divisor's).
double floor_mod(double a, double b);

// Nearest whole number, halves to the even neighbour: 0.5 -> 0, 1.5 -> 2, -2.5 -> -2.
inline double round_half_even(double x) {
  return std::nearbyint(x);
}

// Rounds half to even at `digits` decimal places, the way the rules' round(x, n) does
// (correctly rounded on the decimal value of the double).
double round_half_even(double x, int digits);

// The integer part of x ("cut to its integer part"), checked to fit T.
template <std::integral T = std::int64_t>
T trunc_to(double x) {
  if (!std::isfinite(x)) throw ValueError("cannot convert a non-finite number to an integer");
  double t = std::trunc(x);
  // Compare in double: the bounds of 64-bit types are exactly representable as powers of two.
  constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
  constexpr T half_max = std::numeric_limits<T>::max() / 2;
  constexpr double hi_excl = std::is_signed_v<T> ? -lo : 2.0 * (static_cast<double>(half_max) + 1.0);
  if (t < lo || t >= hi_excl) throw ValueError("number out of range: " + std::to_string(x));
  return static_cast<T>(t);
}

// The nearest whole number (half to even), checked to fit T.
template <std::integral T = std::int64_t>
T round_to(double x) {
  return trunc_to<T>(round_half_even(x));
}

// a * b and a + b on 64-bit integers, throwing ValueError on overflow (sizes, offsets).
std::int64_t checked_mul(std::int64_t a, std::int64_t b);
std::int64_t checked_add(std::int64_t a, std::int64_t b);

}  // namespace ks2::core
