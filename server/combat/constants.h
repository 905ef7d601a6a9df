// The battle engine's vocabulary: the fight sub-operations, the order commands and the two
// command lists, the round-event flags, refusals, order rows, end modes, record sizes, unit
// kinds, id bases, formation cells and the tuning figures of the fight. The codes that
// cross the fight wire are the protocol's (proto/), which the client's session and battle
// scene read too.
// The encounter figures (party sizes, enemy cells, level offsets, capture curve, chief and
// boss chances) live with the encounter rules in encounters.h.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/seam.h"
#include "proto/fight.h"
#include "proto/messages.h"
#include "rules/encounters/tables.h"
#include "rules/skills/skills.h"

namespace ks2::server::combat {

// ---- Fight sub-operations, all riding operation 0x0c (proto/messages.def). The engine
// builds bodies; the connection handlers frame them with these numbers.
using proto::SUB_FIGHT_ACK;
using proto::SUB_FIGHT_ACTION;
using proto::SUB_FIGHT_AWAY;
using proto::SUB_FIGHT_END;
using proto::SUB_FIGHT_FACE;
using proto::SUB_FIGHT_JOIN;
using proto::SUB_FIGHT_REFUSE;
using proto::SUB_FIGHT_REQUEST;
using proto::SUB_FIGHT_ROUND;
using proto::SUB_FIGHT_START;
using proto::SUB_FIGHT_WATCH;
using proto::SUB_FIGHT_WATCHERS;

// The face shown over a pet that may disobey.
inline constexpr std::uint32_t LOYALTY_FACE = 63;

// ---- Order commands: the `cmd` of an order row and of a round event (proto/fight.h).
using namespace proto::fight_commands;

// The commands each row of an order may name, in order.
inline constexpr std::array<std::uint32_t, 8> PLAYER_COMMANDS{CMD_ATTACK,  CMD_DEFEND, CMD_FLEE,   CMD_DODGE,
                                                              CMD_CAPTURE, CMD_SKILL,  CMD_CHANGE, CMD_ITEM};
inline constexpr std::array<std::uint32_t, 7> PET_COMMANDS{CMD_ATTACK, CMD_DEFEND, CMD_DODGE, CMD_SKILL,
                                                           CMD_RECALL, CMD_CHANGE, CMD_ITEM};

// ---- Round-event flags: bits of an event's `flags` (proto/fight.h).
using namespace proto::event_flags;

// The client version whose windows read the countdown events (FLAG_COUNTDOWN): the
// connection handlers' concern, and this server admits no older client, so nothing reads it.
KS2_BY_DESIGN inline constexpr std::string_view COUNTDOWN_VERSION = "1.3.16";

// Status behaviours whose turns left the turn start does not report as a countdown.
inline constexpr std::array<std::string_view, 4> COUNTED_ELSEWHERE{
    rules::skills::B_DOT, rules::skills::B_MP_DRAIN, rules::skills::B_DOOM, rules::skills::B_STANCE};

// ---- Refusals, rows and end modes (proto/fight.h).
using proto::END_DEFEAT;
using proto::END_FLED;
using proto::END_VICTORY;
// Whether a fight's end brings its prize (a practice fight's crystal roll): to one who stayed
// in it, whatever its outcome, never to one who fled.
inline constexpr bool end_brings_prize(std::uint32_t end) {
  return end != END_FLED;
}
using proto::REFUSE_BAD_ITEM;
using proto::REFUSE_BAD_PET;
using proto::REFUSE_NO_MP;
using proto::REFUSE_NO_TARGET;
using proto::REFUSE_UNKNOWN_SKILL;
using proto::ROW_PET;
using proto::ROW_PLAYER;

// Where a character that lost a fight is put back on its feet.
struct Location {
  std::int64_t map;
  std::int64_t x;
  std::int64_t y;
};
inline constexpr Location REVIVE_POINT{3, 1714, 1098};

// ---- Records and sizes.
// The protocol's (proto/fight.h), under the engine's names. A unit's record (Unit::record)
// is MEMBER_RECORD bytes; the connection handlers read the size off the protocol.
KS2_BY_DESIGN inline constexpr std::size_t MEMBER_RECORD = proto::FIGHT_MEMBER_RECORD;
inline constexpr std::size_t EVENT_RECORD = proto::FIGHT_EVENT_RECORD;
// Little-endian: u32 src, u32 tgt, u32 cmd, i32 damage, u32 flags, i32 tgt_hp, u32 skill,
// u16 status id, u16 status rounds.
inline constexpr std::string_view EVENT_FORMAT = proto::FIGHT_EVENT_FORMAT;
using proto::ORDER_FIELDS;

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
inline constexpr std::uint32_t TYPE_PLAYER = proto::FIGHTER_CHARACTER;
inline constexpr std::uint32_t TYPE_MONSTER = proto::FIGHTER_MONSTER;
inline constexpr std::uint32_t TYPE_PET = proto::FIGHTER_PET;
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
