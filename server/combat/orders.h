// The round's orders as the client sends them: a member's eight-word order, the action
// and acknowledgement frames read off the wire, a refused row, and what the filing path
// did with one frame. The filing itself is the battle's (`Battle::file_action`,
// orders.cpp).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/bytes.h"
#include "proto/requests/battle.h"
#include "server/combat/constants.h"

namespace ks2::server::combat {

// A member's order for a round: the action frame's first eight words, in this order.
using Order = std::array<std::uint32_t, ORDER_FIELDS>;
inline constexpr std::size_t O_CMD = 0;            // the character row's command
inline constexpr std::size_t O_TARGET = 1;         // the character row's target id
inline constexpr std::size_t O_PET_CMD = 2;        // the pet row's command; 0: no instruction
inline constexpr std::size_t O_PET_TARGET = 3;     // the pet row's target id
inline constexpr std::size_t O_SKILL = 4;          // the skill a CMD_SKILL on the character row casts
inline constexpr std::size_t O_PET_SKILL = 5;      // the same for the pet row
inline constexpr std::size_t O_ITEM_SLOT = 6;      // the bag slot a CMD_ITEM on the character row uses
inline constexpr std::size_t O_PET_ITEM_SLOT = 7;  // the same for the pet row
// CMD_ATTACK followed by seven zeros.
inline constexpr Order DEFAULT_ORDER{CMD_ATTACK, 0, 0, 0, 0, 0, 0, 0};
// The first eight of `words`, padded with zeros; longer sequences are cut.
Order order_of(std::span<const std::uint32_t> words);

// An action frame (0x0c/0x22) as the client sends it: the order's words the body holds
// whole (at most ORDER_FIELDS; `order` is padded with zeros past them), and the flag word
// after them that asks for the round unit by unit. Bytes past the flag word are ignored.
struct ActionFrame {
  Order order{};
  std::size_t fields = 0;  // the whole order words the body held
  bool per_unit = false;
  // The words to file (`Battle::file_action`): the ones the body held.
  std::span<const std::uint32_t> words() const { return {order.data(), fields}; }
};
ActionFrame read_action(core::ByteView body);
// A round acknowledgement (0x0c/0x26): the round, and the segment of a pause when the body
// holds a second word. Nothing for a body without a whole first word.
using AckFrame = proto::requests::FightAck;
std::optional<AckFrame> read_ack(core::ByteView body);

// A refused order row as the refusal body carries it.
struct Refusal {
  std::uint32_t reason = 0;
  std::uint32_t row = ROW_PLAYER;
  std::uint32_t cmd = 0;
  std::uint32_t skill_id = 0;
  friend bool operator==(const Refusal&, const Refusal&) = default;
};

// What the filing path (`Battle::file_action`) did with one action frame.
struct Filing {
  std::optional<Refusal> refused;  // the row refused: nothing was filed
  bool filed = false;              // the order went to `order` (between rounds) or `latest` (in a round)
  bool ready = false;              // between rounds: `ready` after filing
  bool go = false;                 // in a round: the frame was the waited unit's GO
};

}  // namespace ks2::server::combat
