// The requests of the NPC shop family (0x0A), one struct, one writer and one reader each, so
// that the client that asks and the server that serves share one layout. Little-endian.
//
//   0x0A/0x01 BUY   u16 count, u16 the shop's row
//   0x0A/0x03 SELL  u16 count, u16 bag slot, then for a quest item thrown away the u8 step
//                   (DISPOSE_ASK or DISPOSE_GO); a sale carries none
//
// Every reader answers nothing for a body shorter than its size (the shortest its router row
// takes) and never throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/bytes.h"

namespace ks2::proto::requests {

struct Buy {
  std::uint16_t qty = 0, row = 0;
  friend bool operator==(const Buy&, const Buy&) = default;
};
inline constexpr std::size_t BUY_SIZE = 4;
core::Bytes buy_body(const Buy& buy);
std::optional<Buy> read_buy(core::ByteView body);

struct Sell {
  std::uint16_t qty = 0, slot = 0;
  std::optional<std::uint8_t> step;  // nothing: a plain sale
  friend bool operator==(const Sell&, const Sell&) = default;
};
inline constexpr std::size_t SELL_SIZE = 4;  // the step byte may follow
core::Bytes sell_body(const Sell& sell);
std::optional<Sell> read_sell(core::ByteView body);

}  // namespace ks2::proto::requests
