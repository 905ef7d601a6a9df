// The fight's numeric vocabulary, shared with the server's battle engine: the command
// codes of an action's rows and of every round event, the bits of an event's flag word,
// the results of a fight's end and the status numbers, with the small tables keyed by
// them that the command bar, the cursor, the banner line and the refusal notice read.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "rules/skills/skills.h"

namespace ks2::client::world::battle {

// ---- Command codes: a row's order and what an event's acting unit did ----------------
inline constexpr std::uint32_t CMD_ATTACK = 1;
inline constexpr std::uint32_t CMD_DEFEND = 2;
inline constexpr std::uint32_t CMD_FLEE = 3;
inline constexpr std::uint32_t CMD_DODGE = 4;
inline constexpr std::uint32_t CMD_CAPTURE = 5;
inline constexpr std::uint32_t CMD_SKILL = 6;
inline constexpr std::uint32_t CMD_STATUS = 7;  // round events only, never an order
inline constexpr std::uint32_t CMD_RECALL = 8;
inline constexpr std::uint32_t CMD_CHANGE = 9;
inline constexpr std::uint32_t CMD_ITEM = 10;

// ---- Event flag bits ----------------------------------------------------------------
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
// Bit 16 is the server's berserk mark; the client reads it nowhere.
inline constexpr std::uint32_t FLAG_NO_MP = 1u << 17;
inline constexpr std::uint32_t FLAG_COMBO = 1u << 18;
inline constexpr std::uint32_t FLAG_DISOBEY = 1u << 19;
inline constexpr std::uint32_t FLAG_COUNTER = 1u << 20;
inline constexpr std::uint32_t FLAG_PIERCE = 1u << 21;
inline constexpr std::uint32_t FLAG_PROTECT = 1u << 22;
inline constexpr std::uint32_t FLAG_COUNTDOWN = 1u << 23;

// Whether an event's flag word carries `flag`.
constexpr bool has_flag(std::uint32_t flags, std::uint32_t flag) { return (flags & flag) != 0; }

// ---- End results ----------------------------------------------------------------------
inline constexpr std::int64_t END_VICTORY = 1;
inline constexpr std::int64_t END_DEFEAT = 2;
inline constexpr std::int64_t END_FLED = 3;

// ---- Small keyed tables -------------------------------------------------------------------

template <class K>
struct Named {
  K key;
  std::string_view text;
};

// Looks a key up in a table of Named rows; nothing when the table has no such row.
template <class K, std::size_t N, class Q>
constexpr std::optional<std::string_view> lookup(const std::array<Named<K>, N>& table, Q key) {
  for (const auto& row : table) {
    if (row.key == key) return row.text;
  }
  return std::nullopt;
}

// The log panel's label of each command, in code order (a status event shows none).
inline constexpr std::array<Named<std::uint32_t>, 10> CMD_LABELS{{
    {CMD_ATTACK, "Attack"},
    {CMD_DEFEND, "Defend"},
    {CMD_FLEE, "Escape"},
    {CMD_DODGE, "Dodge"},
    {CMD_CAPTURE, "Capture"},
    {CMD_SKILL, "Skill"},
    {CMD_STATUS, ""},
    {CMD_RECALL, "Recall"},
    {CMD_CHANGE, "Change"},
    {CMD_ITEM, "Item"},
}};
// The game cursor's pointer worn while a command is aimed; others keep the ordinary one.
inline constexpr std::array<Named<std::uint32_t>, 5> CMD_POINTERS{{
    {CMD_ATTACK, "attack"},
    {CMD_SKILL, "skill"},
    {CMD_CAPTURE, "capture"},
    {CMD_DEFEND, "defend"},
    {CMD_ITEM, "give"},
}};
// The pointer worn over each of the bar's buttons, by button key.
inline constexpr std::array<Named<std::string_view>, 5> BUTTON_POINTERS{{
    {"atk", "attack"},
    {"skill", "skill"},
    {"def", "defend"},
    {"ctu", "capture"},
    {"bag", "bag"},
}};

// Status numbers and their banner names are the skill rules' (ST_POISON ... ST_DODGE,
// STATUS_NAMES, status_name); the battle reads them from there.
using rules::skills::ST_CHAOS;
using rules::skills::ST_DOOM;
using rules::skills::ST_ENHANCE;
using rules::skills::ST_HASTE;
using rules::skills::ST_MAGIC_REFLECT;
using rules::skills::ST_PHYS_REFLECT;
using rules::skills::ST_POISON;
using rules::skills::ST_PROTECT;
using rules::skills::ST_SLEEP;
using rules::skills::ST_STUN;
using rules::skills::STATUS_NAMES;
using rules::skills::status_name;
using Status = rules::skills::Int;

// The statuses that count as buffs when an event puts one on a unit.
inline constexpr std::array<Status, 5> BUFF_STATUSES{ST_ENHANCE, ST_PROTECT, ST_HASTE, ST_PHYS_REFLECT,
                                                  ST_MAGIC_REFLECT};

// The statuses the status-art module draws looping art for, and those it flashes; the
// ring under a buffed ally stands in for a buff that has neither.
inline constexpr std::array<Status, 6> STATUS_ART_STATUSES{ST_CHAOS, ST_STUN, ST_SLEEP, ST_ENHANCE, ST_PROTECT, ST_HASTE};
inline constexpr std::array<Status, 4> FLASH_STATUSES{ST_POISON, ST_PHYS_REFLECT, ST_MAGIC_REFLECT, ST_DOOM};

// The buffs with neither art nor a flash, in BUFF_STATUSES order: the statuses the
// field draws a ring for. Built from the tables above, so it fills by itself when a buff
// loses its art or flash.
struct RingStatuses {
  std::array<Status, BUFF_STATUSES.size()> ids{};
  std::size_t size = 0;
  constexpr bool contains(Status id) const { return std::find(ids.begin(), ids.begin() + size, id) != ids.begin() + size; }
  constexpr bool empty() const { return size == 0; }
};
constexpr RingStatuses ring_statuses() {
  RingStatuses out;
  for (Status id : BUFF_STATUSES) {
    const bool art = std::find(STATUS_ART_STATUSES.begin(), STATUS_ART_STATUSES.end(), id) != STATUS_ART_STATUSES.end();
    const bool flash = std::find(FLASH_STATUSES.begin(), FLASH_STATUSES.end(), id) != FLASH_STATUSES.end();
    if (!art && !flash) out.ids[out.size++] = id;
  }
  return out;
}
inline constexpr RingStatuses RING_STATUSES = ring_statuses();

// The numeral after a skill's name in the banner line ("Fire IV").
inline constexpr std::array<Named<int>, 4> RANK_NUMERALS{{{1, "I"}, {2, "II"}, {3, "III"}, {4, "IV"}}};

// The banner's notice for a refused action, by the refusal's reason.
inline constexpr std::array<Named<int>, 5> REFUSE_TEXT{{
    {1, "Not enough MP."},
    {2, "You cannot cast that."},
    {3, "There is nothing to cast it at."},
    {4, "That pet cannot take the field."},
    {5, "That cannot be used here."},
}};
// The notice for a reason the table does not hold.
inline constexpr std::string_view REFUSE_FALLBACK = "That action was refused.";

}  // namespace ks2::client::world::battle
