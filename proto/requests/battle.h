// The requests of the battle family (0x0C), one struct, one writer and one reader each, so
// that the client that fights and the server's battle share one layout. Little-endian u32
// throughout.
//
//   0x0C/0x20 FIGHT_REQUEST  u32 the fight an NPC's dialogue offers
//   0x0C/0x22 FIGHT_ACTION   the order's ORDER_FIELDS words (the character's row: command,
//                            target; the pet's: command, target; then the character's skill,
//                            the pet's, the character's bag slot, the pet's), then a flag
//                            word (FIGHT_PER_UNIT) that may be left out
//   0x0C/0x26 FIGHT_ACK      u32 round, then the segment of a pause that may be left out
//
// An order reads as many whole words as the body holds, up to ORDER_FIELDS, and the flag
// word only after all of them. Every reader answers nothing for a body without its first
// word and never throws.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/bytes.h"
#include "core/seam.h"
#include "proto/fight.h"

namespace ks2::proto::requests {

struct FightAsk {
  std::uint32_t fight = 0;
  friend bool operator==(const FightAsk&, const FightAsk&) = default;
};
KS2_TEST_SEAM inline constexpr std::size_t FIGHT_ASK_SIZE = 4;
core::Bytes fight_ask_body(const FightAsk& ask);
std::optional<FightAsk> read_fight_ask(core::ByteView body);

struct FightOrder {
  std::array<std::uint32_t, ORDER_FIELDS> words{};  // zero past `fields`
  std::size_t fields = ORDER_FIELDS;                // the words the body holds
  std::optional<std::uint32_t> flags;               // only after all the words
  friend bool operator==(const FightOrder&, const FightOrder&) = default;
};
inline constexpr std::size_t FIGHT_ORDER_HEAD = 4;
// The first `fields` words (at most ORDER_FIELDS), and the flag word when set and every word
// is written.
core::Bytes fight_order_body(const FightOrder& order);
std::optional<FightOrder> read_fight_order(core::ByteView body);

struct FightAck {
  std::uint32_t round = 0;
  std::optional<std::uint32_t> segment;
  friend bool operator==(const FightAck&, const FightAck&) = default;
};
inline constexpr std::size_t FIGHT_ACK_HEAD = 4;
core::Bytes fight_ack_body(const FightAck& ack);
std::optional<FightAck> read_fight_ack(core::ByteView body);

}  // namespace ks2::proto::requests
