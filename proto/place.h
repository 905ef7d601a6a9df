// A place on a map as the wire carries it, one builder and one reader, so that both sides
// share one layout: u32 map, u32 x, u32 y. It is the whole body of the location push
// (0x03/0x41, the server's word of where the character stands) and of the location save
// (0x03/0x40) and the teleport request (0x03/0x45) the client sends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/bytes.h"

namespace ks2::proto {

struct Place {
  std::uint32_t map = 0, x = 0, y = 0;
  friend bool operator==(const Place&, const Place&) = default;
};
inline constexpr std::size_t PLACE_BODY = 12;

// A figure outside 0 to 4294967295 is written as the nearer end.
core::Bytes place_body(std::int64_t map, std::int64_t x, std::int64_t y);
// Nothing under PLACE_BODY bytes; bytes past it are ignored.
std::optional<Place> read_place(core::ByteView body);

}  // namespace ks2::proto
