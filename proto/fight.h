// The fight's vocabulary on the wire, shared by the client's session and battle scene and
// the server's battle engine: the command codes of an order's rows and of every round
// event, the bits of an event's flag word, the refusals, the results of a fight's end,
// the kinds of fighter, and the records of the fight family 0x0c.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ks2::proto {

// ---- Command codes: a row's order and what an event's acting unit did (a reader takes
// them whole with `using namespace proto::fight_commands;`).
inline namespace fight_commands {

inline constexpr std::uint32_t CMD_ATTACK = 1;
inline constexpr std::uint32_t CMD_DEFEND = 2;
inline constexpr std::uint32_t CMD_FLEE = 3;  // the character's row only
inline constexpr std::uint32_t CMD_DODGE = 4;
inline constexpr std::uint32_t CMD_CAPTURE = 5;  // the character's row only
inline constexpr std::uint32_t CMD_SKILL = 6;
inline constexpr std::uint32_t CMD_STATUS = 7;  // round events only, never an order
inline constexpr std::uint32_t CMD_RECALL = 8;  // the pet's row only
inline constexpr std::uint32_t CMD_CHANGE = 9;
inline constexpr std::uint32_t CMD_ITEM = 10;

}  // namespace fight_commands

// ---- Event flag bits (a reader takes them whole with `using namespace proto::event_flags;`).
inline namespace event_flags {

inline constexpr std::uint32_t FLAG_MISS = 1u << 0;
inline constexpr std::uint32_t FLAG_CRIT = 1u << 1;
inline constexpr std::uint32_t FLAG_DEFENDED = 1u << 2;
inline constexpr std::uint32_t FLAG_DIED = 1u << 3;
inline constexpr std::uint32_t FLAG_DODGED = 1u << 4;
inline constexpr std::uint32_t FLAG_CAPTURED = 1u << 5;
inline constexpr std::uint32_t FLAG_UNCATCHABLE = 1u << 6;
inline constexpr std::uint32_t FLAG_PETS_FULL = 1u << 7;
inline constexpr std::uint32_t FLAG_STATUS_ON = 1u << 8;
inline constexpr std::uint32_t FLAG_STATUS_OFF = 1u << 9;
inline constexpr std::uint32_t FLAG_RESISTED = 1u << 10;
inline constexpr std::uint32_t FLAG_HEAL = 1u << 11;
inline constexpr std::uint32_t FLAG_SUPPRESSED = 1u << 12;
inline constexpr std::uint32_t FLAG_REFLECTED = 1u << 13;
inline constexpr std::uint32_t FLAG_MANA = 1u << 14;
inline constexpr std::uint32_t FLAG_WEAK = 1u << 15;
inline constexpr std::uint32_t FLAG_BERSERK = 1u << 16;  // the server's mark; the client reads it nowhere
inline constexpr std::uint32_t FLAG_NO_MP = 1u << 17;
inline constexpr std::uint32_t FLAG_COMBO = 1u << 18;
inline constexpr std::uint32_t FLAG_DISOBEY = 1u << 19;
inline constexpr std::uint32_t FLAG_COUNTER = 1u << 20;
inline constexpr std::uint32_t FLAG_PIERCE = 1u << 21;
inline constexpr std::uint32_t FLAG_PROTECT = 1u << 22;
inline constexpr std::uint32_t FLAG_COUNTDOWN = 1u << 23;

}  // namespace event_flags

// Whether an event's flag word carries `flag`.
constexpr bool has_flag(std::uint32_t flags, std::uint32_t flag) {
  return (flags & flag) != 0;
}

// ---- Refusal reasons of 0x0C/0x25.
inline constexpr std::uint32_t REFUSE_NO_MP = 1;          // not enough MP for the skill
inline constexpr std::uint32_t REFUSE_UNKNOWN_SKILL = 2;  // the caster does not have the skill
inline constexpr std::uint32_t REFUSE_NO_TARGET = 3;      // no valid target
inline constexpr std::uint32_t REFUSE_BAD_PET = 4;        // that pet cannot take the field
inline constexpr std::uint32_t REFUSE_BAD_ITEM = 5;       // that cannot be used here

// ---- The rows of an order 0x0C/0x22, and its flags.
inline constexpr std::uint32_t ROW_PLAYER = 0;
inline constexpr std::uint32_t ROW_PET = 1;
inline constexpr std::size_t ORDER_FIELDS = 8;  // the u32 words of an order, both rows
// This client plays each round unit by unit, so the server pauses a round before each
// unit this client commands.
inline constexpr std::uint32_t FIGHT_PER_UNIT = 1;

// ---- The round trailer's phase of 0x0C/0x23.
inline constexpr std::uint32_t ROUND_DONE = 0;  // the round is complete
// The round is paused before the unit named in the trailer acts; more frames of this
// round follow.
inline constexpr std::uint32_t ROUND_WAIT = 1;

// ---- End results of 0x0C/0x24.
inline constexpr std::uint32_t END_VICTORY = 1;
inline constexpr std::uint32_t END_DEFEAT = 2;
inline constexpr std::uint32_t END_FLED = 3;

// ---- Records.
inline constexpr std::size_t FIGHT_MEMBER_RECORD = 80;  // one fighter of 0x0C/0x21 and 0x0C/0x27
inline constexpr std::uint32_t FIGHTER_CHARACTER = 0;   // type of a fighter record: a player's character
inline constexpr std::uint32_t FIGHTER_MONSTER = 1;     // same: a monster
inline constexpr std::uint32_t FIGHTER_PET = 2;         // same: a pet
inline constexpr std::size_t FIGHT_EVENT_RECORD = 32;   // one event of a round 0x0C/0x23
// The event record: u32 source, u32 target, u32 command, i32 damage, u32 flags, i32 target
// HP, u32 skill, u16 status, u16 status rounds.
inline constexpr std::string_view FIGHT_EVENT_FORMAT = "<IIIiIiIHH";
inline constexpr std::size_t FIGHT_ROUND_TRAILER = 12;  // phase, unit, segment index
inline constexpr std::size_t FIGHT_END_BASE = 28;       // first block of the fight end 0x0C/0x24
inline constexpr std::size_t FIGHT_END_PET = 28;        // the pet block behind it

}  // namespace ks2::proto
