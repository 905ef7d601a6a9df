// The duel notice push (0x03/0xA1), one builder and one reader, so that the server that
// writes it and the client that reads it share one layout: u32 code (NOTICE_* of
// pvp.h), u32 a figure (the character challenged, the points won), then the 16-byte GBK
// name field (rules/charnames) of the one it names; an 8-byte body has no name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/bytes.h"

namespace ks2::rules::pvp {

inline constexpr std::size_t NOTICE_HEAD = 8;
inline constexpr std::size_t NOTICE_BODY = NOTICE_HEAD + 16;

struct Notice {
  std::uint32_t code = 0, value = 0;
  std::string name;
  friend bool operator==(const Notice&, const Notice&) = default;
};
// What one held in memory, its name included (a capped list weighs its entries by this).
inline std::size_t entry_bytes(const Notice& n) {
  return sizeof(n) + n.name.size();
}

// The notice body, the name field always written (whole characters only, cut to the field).
core::Bytes notice_body(const Notice& notice);
// Nothing under NOTICE_HEAD bytes; the name only from a body that holds its whole field.
// Never throws.
std::optional<Notice> read_notice(core::ByteView body);

}  // namespace ks2::rules::pvp
