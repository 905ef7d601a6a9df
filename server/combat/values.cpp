/*
 * Turns loosely typed JSON figures into 64-bit integers and doubles for the encounter rules. The
 * readers with a fallback pass any non-null member on to the strict ones, so a malformed figure
 * throws under its key instead of quietly taking the default. The arithmetic helpers clamp at the
 * ends of the range rather than wrap.
 */
#include "server/combat/values.h"

#include <cmath>
#include <limits>

#include "core/error.h"
#include "rules/common/table_value.h"

namespace ks2::server::combat::values {

namespace tv = rules::table_value;

std::int64_t int_of(const core::Json& v, const std::string& what) {
  const std::optional<std::int64_t> n = tv::integer_part(v, {.real_text = true});
  if (!n) throw core::ValueError(what + ": not a whole number: " + shown(v));
  return *n;
}

double real_of(const core::Json& v, const std::string& what) {
  const std::optional<double> x = tv::real(v);
  if (!x) throw core::ValueError(what + ": not a number: " + shown(v));
  return *x;
}

std::int64_t int_or(const core::Json& record, const char* key, std::int64_t fallback) {
  const core::Json& v = core::member(record, key);
  return v.is_null() ? fallback : int_of(v, key);
}

double real_or(const core::Json& record, const char* key, double fallback) {
  const core::Json& v = core::member(record, key);
  return v.is_null() ? fallback : real_of(v, key);
}

std::int64_t nearest(double x) {
  if (std::isnan(x)) throw core::ValueError("a figure is not a number");
  constexpr double top = 9223372036854775807.0;  // 2^63, the first real past the range
  // 2^63 itself must be caught here, since casting it to int64 is undefined; the next double below
  // it fits.
  if (x >= top) return std::numeric_limits<std::int64_t>::max();
  if (x <= -top) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(std::nearbyint(x));
}

std::int64_t add_sat(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  // Two addends overflow only when their signs agree, so the sign of b alone tells which end was
  // passed.
  if (__builtin_add_overflow(a, b, &out)) {
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  }
  return out;
}

std::string shown(const core::Json& v) {
  if (v.is_string()) return v.get<std::string>();
  std::string text = v.dump();
  // 61 bytes and three dots make 64; strings have already been returned uncut.
  if (text.size() > 64) text = text.substr(0, 61) + "...";
  return text;
}

}  // namespace ks2::server::combat::values
