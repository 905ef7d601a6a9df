/*
 * Reads length-prefixed text and converts request figures to their field widths, either holding
 * them in range or throwing core::ValueError.
 */
#include "client/net/session/wire.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/error.h"

namespace ks2::client::net::session {

std::string read_short_text(core::ByteReader& r) {
  const std::size_t n = r.u8();
  return utf8_lossy(r.bytes(std::min(n, r.remaining())));
}

// ---- Request arguments: clamp, raise-and-refuse, refuse -----------------------------------

std::uint16_t clamp_u16(double v) {
  // NaN must go first: it fails both comparisons below and would reach the cast, which is
  // undefined for it.
  if (std::isnan(v)) return 0;
  const double t = std::trunc(v);
  if (t <= 0) return 0;
  if (t >= 65535) return 65535;
  return static_cast<std::uint16_t>(t);
}

std::uint32_t floor_u32(double v, std::string_view what) {
  if (!std::isfinite(v)) throw core::ValueError(std::string(what) + " is not a finite number");
  const double t = std::trunc(v);
  if (t <= 0) return 0;
  // The test follows truncation, so 4294967295.9 still passes as 4294967295, while 4294967296 is
  // refused.
  if (t > 4294967295.0)
    throw core::ValueError(std::string(what) + " " + std::to_string(t) + " does not fit 32 bits");
  return static_cast<std::uint32_t>(t);
}

std::uint32_t exact_u32(std::int64_t v, std::string_view what) {
  return core::checked_u32(v, what);
}

}  // namespace ks2::client::net::session
