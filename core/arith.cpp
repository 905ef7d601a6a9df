#include "core/arith.h"

#include <cstdio>
#include <cstdlib>

namespace ks2::core {

// The real-number floor division and modulo follow the classic fmod-based algorithm,
// which gives the exact remainder and a quotient consistent with it.
static void float_divmod(double a, double b, double& div, double& mod) {
  if (b == 0.0) throw ValueError("float division by zero");
  mod = std::fmod(a, b);
  div = (a - mod) / b;
  if (mod != 0.0) {
    if ((b < 0) != (mod < 0)) {
      mod += b;
      div -= 1.0;
    }
  } else {
    mod = std::copysign(0.0, b);
  }
  if (div != 0.0) {
    double floordiv = std::floor(div);
    if (div - floordiv > 0.5) floordiv += 1.0;
    div = floordiv;
  } else {
    div = std::copysign(0.0, a / b);
  }
}

double floor_mod(double a, double b) {
  double d, m;
  float_divmod(a, b, d, m);
  return m;
}

double round_half_even(double x, int digits) {
  if (!std::isfinite(x)) return x;
  if (digits > 300 || digits < -300) return x;
  char buf[512];
  // printf's rounding of the %.*f form is correctly rounded, half to even, on the exact
  // binary value, which is what a decimal round must give.
  if (digits >= 0) {
    std::snprintf(buf, sizeof buf, "%.*f", digits, x);
    return std::strtod(buf, nullptr);
  }
  double scale = std::pow(10.0, -digits);
  double y = std::nearbyint(x / scale) * scale;
  return y;
}

std::int64_t checked_mul(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) throw ValueError("integer overflow in multiplication");
  return r;
}
std::int64_t checked_add(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_add_overflow(a, b, &r)) throw ValueError("integer overflow in addition");
  return r;
}

}  // namespace ks2::core
