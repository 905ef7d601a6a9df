/*
 * Writes and reads the 12-byte place body, clamping figures on the way out and checking only the
 * length on the way in.
 */
#include "proto/place.h"

#include <algorithm>
#include <limits>

namespace ks2::proto {

core::Bytes place_body(std::int64_t map, std::int64_t x, std::int64_t y) {
  // Clamps before narrowing, because a bare cast would wrap: -1 becomes 0 here, not 4294967295.
  const auto word = [](std::int64_t v) {
    return static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::uint32_t>::max()));
  };
  return core::ByteWriter().u32(word(map)).u32(word(x)).u32(word(y)).take();
}

std::optional<Place> read_place(core::ByteView body) {
  if (body.size() < PLACE_BODY) return std::nullopt;
  const std::uint8_t* p = body.data();
  return Place{core::load_u32(p), core::load_u32(p + 4), core::load_u32(p + 8)};
}

}  // namespace ks2::proto
