// The heal request (0x0D/0x03): an empty body heals the asker alone; a u32 (little-endian)
// of 1 asks for the party too, any other value does not.
//
//   0x0D/0x03 HEAL  nothing, or u32 party (1: the party too)
//
// The reader takes the empty body and one of at least a whole word, answers nothing for
// one of one to three bytes, and never throws.
#pragma once

#include <cstddef>
#include <optional>

#include "core/bytes.h"

namespace ks2::proto::requests {

struct Heal {
  bool party = false;
  friend bool operator==(const Heal&, const Heal&) = default;
};
inline constexpr std::size_t HEAL_PARTY_BODY = 4;
core::Bytes heal_body(const Heal& heal);
std::optional<Heal> read_heal(core::ByteView body);

}  // namespace ks2::proto::requests
