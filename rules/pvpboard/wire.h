// The board push, family 0x03, sub-operation 0xA3 (the Deific board's 0xA4 shares it), all
// integers little-endian:
//   u32 seconds left, u32 points, u32 place (0: not on the board), u32 count,
//   count x (u32 points, u8 name length, name bytes),
//   u32 last count, last count x (u8 place, u8 name length, name bytes)
// Names are UTF-8 cut to their first 32 code points. The client's reader takes a name cut
// short by the body's end only as the body's last field; a body that ends before a count
// (the kings' count too) is cut short and read as nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/bytes.h"

namespace ks2::rules::pvpboard {

// The most top rows a body carries.
inline constexpr std::size_t TOP_SHOWN = 10;
// The most code points of a name field.
inline constexpr std::size_t NAME_CHARS = 32;

struct BoardPush {
  std::uint32_t left = 0, points = 0, place = 0;
  std::vector<std::pair<std::uint32_t, std::string>> top;   // (points, name)
  std::vector<std::pair<std::uint32_t, std::string>> last;  // (place, name)
  friend bool operator==(const BoardPush&, const BoardPush&) = default;
};

// The name field: a length byte and the UTF-8 of the first 32 code points (ill-formed
// bytes become U+FFFD first). design name: _name.
std::string name_field(std::string_view name);

// A push body from its parts: seconds left, the viewer's points and place, the top rows
// (points, name; the first TOP_SHOWN are written) and last week's entries (a place or a
// tier byte, name). Figures are clamped to their fields.
core::Bytes push_body(std::int64_t left, std::pair<std::int64_t, std::int64_t> own,
                      const std::vector<std::pair<std::int64_t, std::string>>& top,
                      const std::vector<std::pair<std::uint8_t, std::string>>& last);

// Reads a board push. Throws core::DecodeError for a body under 16 bytes, or one cut
// inside a top row's points or before a length or place byte; names clipped by the end
// keep what is there, ill-formed UTF-8 becomes U+FFFD, trailing bytes are ignored. Each
// loop is bounded by the bytes left, never by the count alone.
BoardPush parse(core::ByteView body);

}  // namespace ks2::rules::pvpboard
