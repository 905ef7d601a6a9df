// The battle engine's vocabulary: the fight sub-operations, the order commands and the two
// command lists, the round-event flags, refusals, order rows, end modes, record sizes, unit
// kinds, id bases, formation cells and the tuning figures of the fight. The codes that
// cross the fight wire are the same numbers the client's session and battle scene hold.
// The encounter figures (party sizes, enemy cells, level offsets, capture curve, chief and
// boss chances) live with the encounter rules in encounters.h.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "rules/encounters/tables.h"
#include "rules/skills/skills.h"

namespace ks2::server::combat {

// ---- Fight sub-operations, all riding operation 0x0c. The engine builds bodies; the
// connection handlers frame them with these numbers.
inline constexpr std::uint32_t SUB_FIGHT_REQUEST = 0x20;
inline constexpr std::uint32_t SUB_FIGHT_START = 0x21;
inline constexpr std::uint32_t SUB_FIGHT_ACTION = 0x22;
inline constexpr std::uint32_t SUB_FIGHT_ROUND = 0x23;
inline constexpr std::uint32_t SUB_FIGHT_END = 0x24;
inline constexpr std::uint32_t SUB_FIGHT_REFUSE = 0x25;
inline constexpr std::uint32_t SUB_FIGHT_ACK = 0x26;
inline constexpr std::uint32_t SUB_FIGHT_JOIN = 0x27;
inline constexpr std::uint32_t SUB_FIGHT_AWAY = 0x28;
inline constexpr std::uint32_t SUB_FIGHT_FACE = 0x29;
inline constexpr std::uint32_t SUB_FIGHT_WATCHERS = 0x2A;
inline constexpr std::uint32_t SUB_FIGHT_WATCH = 0x2B;

// The face shown over a pet that may disobey.
inline constexpr std::uint32_t LOYALTY_FACE = 63;

// ---- Order commands: the `cmd` of an order row and of a round event.
inline constexpr std::uint32_t CMD_ATTACK = 1;
inline constexpr std::uint32_t CMD_DEFEND = 2;
inline constexpr std::uint32_t CMD_FLEE = 3;    // the character's row only
inline constexpr std::uint32_t CMD_DODGE = 4;
inline constexpr std::uint32_t CMD_CAPTURE = 5;  // the character's row only
inline constexpr std::uint32_t CMD_SKILL = 6;
inline constexpr std::uint32_t CMD_STATUS = 7;  // never an order: the status events the engine writes
inline constexpr std::uint32_t CMD_RECALL = 8;  // the pet's row only
inline constexpr std::uint32_t CMD_CHANGE = 9;
inline constexpr std::uint32_t CMD_ITEM = 10;

// The commands each row of an order may name, in order.
inline constexpr std::array<std::uint32_t, 8> PLAYER_COMMANDS{CMD_ATTACK, CMD_DEFEND, CMD_FLEE,  CMD_DODGE,
                                                              CMD_CAPTURE, CMD_SKILL, CMD_CHANGE, CMD_ITEM};
inline constexpr std::array<std::uint32_t, 7> PET_COMMANDS{CMD_ATTACK, CMD_DEFEND, CMD_DODGE, CMD_SKILL,
                                                           CMD_RECALL, CMD_CHANGE, CMD_ITEM};

// ---- Round-event flags: bits of an event's `flags`.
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
inline constexpr std::uint32_t FLAG_BERSERK = 1u << 16;
inline constexpr std::uint32_t FLAG_NO_MP = 1u << 17;
inline constexpr std::uint32_t FLAG_COMBO = 1u << 18;
inline constexpr std::uint32_t FLAG_DISOBEY = 1u << 19;
inline constexpr std::uint32_t FLAG_COUNTER = 1u << 20;
inline constexpr std::uint32_t FLAG_PIERCE = 1u << 21;
inline constexpr std::uint32_t FLAG_PROTECT = 1u << 22;
inline constexpr std::uint32_t FLAG_COUNTDOWN = 1u << 23;

// The client version whose windows read the countdown events; the handlers' concern.
inline constexpr std::string_view COUNTDOWN_VERSION = "1.3.16";

// Status behaviours whose turns left the turn start does not report as a countdown.
inline constexpr std::array<std::string_view, 4> COUNTED_ELSEWHERE{rules::skills::B_DOT, rules::skills::B_MP_DRAIN,
                                                                   rules::skills::B_DOOM, rules::skills::B_STANCE};

// ---- Refusals, rows and end modes.
inline constexpr std::uint32_t REFUSE_NO_MP = 1;
inline constexpr std::uint32_t REFUSE_UNKNOWN_SKILL = 2;
inline constexpr std::uint32_t REFUSE_NO_TARGET = 3;
inline constexpr std::uint32_t REFUSE_BAD_PET = 4;
inline constexpr std::uint32_t REFUSE_BAD_ITEM = 5;
inline constexpr std::uint32_t ROW_PLAYER = 0;
inline constexpr std::uint32_t ROW_PET = 1;
inline constexpr std::uint32_t END_VICTORY = 1;
inline constexpr std::uint32_t END_DEFEAT = 2;
inline constexpr std::uint32_t END_FLED = 3;


// Where a character that lost a fight is put back on its feet.
struct Location {
  std::int64_t map;
  std::int64_t x;
  std::int64_t y;
};
inline constexpr Location REVIVE_POINT{3, 1714, 1098};

// ---- Records and sizes.
inline constexpr std::size_t MEMBER_RECORD = 80;
inline constexpr std::size_t EVENT_RECORD = 32;
// Little-endian: u32 src, u32 tgt, u32 cmd, i32 damage, u32 flags, i32 tgt_hp, u32 skill,
// u16 status id, u16 status rounds.
inline constexpr std::string_view EVENT_FORMAT = "<IIIiIiIHH";
inline constexpr std::size_t ORDER_FIELDS = 8;

// The bytes a little-endian layout such as EVENT_FORMAT packs to (I and i: 4, H: 2).
constexpr std::size_t packed_size(std::string_view format) {
  std::size_t n = 0;
  for (char c : format) {
    if (c == 'I' || c == 'i') n += 4;
    if (c == 'H' || c == 'h') n += 2;
  }
  return n;
}
static_assert(packed_size(EVENT_FORMAT) == EVENT_RECORD, "a round event is 32 bytes");

// ---- Unit kinds, marks and ids.
inline constexpr std::uint32_t TYPE_PLAYER = 0;
inline constexpr std::uint32_t TYPE_MONSTER = 1;
inline constexpr std::uint32_t TYPE_PET = 2;
inline constexpr std::uint32_t MARK_CROSS = 1;
inline constexpr std::uint32_t MONSTER_ID_FLAG = 0x8E000000u;
inline constexpr std::uint32_t PET_ID_FLAG = 0x8F000000u;
// The most a monster id or a pet uid may carry into the low sixteen bits of a unit id.
inline constexpr std::int64_t UNIT_ID_LOW_MASK = 0xFFFF;
static_assert(rules::encounters::MAX_MONSTER_ID == UNIT_ID_LOW_MASK);

// ---- Formation cells (0 to 9 on each side) and sizes.
// The cell of a side's n-th character and of its pet: each character in the back column,
// its pet in the front cell of the same row. Five characters at most on a side.
inline constexpr std::array<std::int64_t, 5> CHAR_SLOTS{0, 3, 2, 7, 6};
inline constexpr std::array<std::int64_t, 5> PET_SLOTS{1, 5, 4, 9, 8};
using rules::encounters::SCRIPTED_FIGHT_BASE;
inline constexpr std::size_t MAX_WATCHERS = 10;

// ---- Tuning figures.
inline constexpr std::int64_t EXP_OUT_OF_BAND = 40;
inline constexpr std::int64_t WILD_FIGHT_GOLD = 300;
inline constexpr std::array<std::int64_t, 2> WILD_GOLD_RANGE{2500, 4000};
inline constexpr double DEFENCE_PER_LEVEL = 1.2;
inline constexpr double PET_DEFENCE_PER_LEVEL = 6.0;
inline constexpr double GEAR_DEFENCE_SCALE = 0.3;
inline constexpr std::int64_t DODGE_RATE = 30;
inline constexpr double MONSTER_SKILL_CHANCE = 0.5;

}  // namespace ks2::server::combat
