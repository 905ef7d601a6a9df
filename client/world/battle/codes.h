// The fight's numeric vocabulary: the command codes of an action's rows and of every round
// event, the bits of an event's flag word and the results of a fight's end (the protocol's,
// shared with the server's battle engine through proto/fight.h) and the status numbers,
// with the small tables keyed by them that the command bar, the cursor, the banner line
// and the refusal notice read.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "proto/fight.h"
#include "rules/skills/skills.h"

namespace ks2::client::world::battle {

// ---- The wire's codes are the protocol's (proto/fight.h): the command codes of a row's
// order and of what an event's acting unit did, the event flag bits (bit 16, the server's
// berserk mark, the client reads nowhere) and the end results.
using namespace proto::fight_commands;

using namespace proto::event_flags;
using proto::has_flag;

using proto::END_DEFEAT;
using proto::END_FLED;
using proto::END_VICTORY;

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
using rules::skills::status_name;
using rules::skills::STATUS_NAMES;
using Status = rules::skills::Int;

// The statuses that count as buffs when an event puts one on a unit.
inline constexpr std::array<Status, 5> BUFF_STATUSES{ST_ENHANCE, ST_PROTECT, ST_HASTE, ST_PHYS_REFLECT,
                                                     ST_MAGIC_REFLECT};

// What each status looks like on a fighter (looping art, a flash, grey) is the status-art
// module's to say: status_art.h reads it from there.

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
