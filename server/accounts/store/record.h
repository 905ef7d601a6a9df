// The character store's file layout and the character record: member names, their
// defaults, and the readers every store operation uses on a stored record. The record is
// the parsed JSON object itself, changed in place; there is no class around it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "rules/holy/rules.h"

namespace ks2::server::accounts {

using core::Json;

// The id reserved for the developer character; a fresh store hands out ids from 2.
inline constexpr std::int64_t DEVELOPER_ID = 1;
inline constexpr std::int64_t STARTING_TALENT = 10000;
inline constexpr std::int64_t MAX_COORD = 65535;
inline constexpr std::int64_t MAX_PETS = 10;
inline constexpr std::int64_t OWED_MAX = 30;
inline constexpr std::int64_t CHEATER_TITLE = 940;
// The largest purse or reputation balance: the 32-bit unsigned field the client reads.
inline constexpr std::int64_t GOLD_CAP = 4294967295;
inline constexpr std::int64_t REPUTATION_CAP = 4294967295;
// The largest ingot, Forging EXP, Redeem Points and Contribution balance: the 32-bit
// unsigned field each is told in.
inline constexpr std::int64_t BALANCE_CAP = 4294967295;
inline constexpr std::int64_t REPUTATION_PER_HOUR = 2;

// Top-level members of the store file.
inline constexpr std::string_view NEXT_ID = "next_id";
inline constexpr std::string_view ACCOUNTS = "accounts";
inline constexpr std::string_view EXP_TABLE_RAISE_KEY = "exp_table_raise";
inline constexpr std::string_view PET_REBORN_TABLE_KEY = "pet_reborn_table";

// The two ingot balances, silver first: the order `ingots` answers them.
inline constexpr std::array<std::string_view, 2> INGOT_FIELDS{"silver_ingots", "gold_ingots"};
inline constexpr std::array<std::string_view, 2> LOGOUT_EFFECT_FIELDS{"no_encounter_until",
                                                                      "encounter_boost_until"};

// Refusal words and texts shared by the store's operations.
inline constexpr std::string_view REFUSE_BAG_FULL = "bag full";
inline constexpr std::string_view REFUSE_EMPTY_SLOT = "empty slot";
inline constexpr std::string_view REFUSE_NOTHING_WORN = "nothing worn there";
inline constexpr std::string_view REFUSE_NOT_IN_BAG = "nothing there";
inline constexpr std::string_view REFUSE_NO_GOLD = "not enough gold";
inline constexpr std::string_view REFUSE_NO_SERVICE = "Not enough Service Rate.";
// A change whose record could not be written (a full or failing disk): undone, and refused.
inline constexpr std::string_view REFUSE_NOT_WRITTEN =
    "That could not be saved just now, so nothing changed. Please try again in a while.";
inline constexpr std::string_view REFUSE_QUEST_ITEM = "a quest item can't be sold";
inline constexpr std::string_view REFUSE_NOTHING_TO_SELL = "nothing to sell";
inline constexpr std::string_view REFUSE_QUEST_DROP = "a quest item can't be dropped";
inline constexpr std::string_view REFUSE_NOT_QUEST_ITEM = "Only quest items can be thrown away here.";
inline constexpr std::string_view REFUSE_NOT_HOLY = rules::holy::REFUSE_NOT_HOLY;
inline constexpr std::string_view REFUSE_NO_CARNELIAN = rules::holy::REFUSE_NO_CARNELIAN;

// The rebirth refusal words, and their wire codes (0: no refusal).
inline constexpr std::string_view REBORN_REFUSED_LEVEL = "level";
inline constexpr std::string_view REBORN_REFUSED_MAX = "max";
inline constexpr std::string_view REBORN_REFUSED_GEAR = "gear";
inline constexpr std::string_view REBORN_REFUSED_PICK = "pick";
inline constexpr std::string_view REBORN_REFUSED_SKILLS = "skills";
inline constexpr std::array<std::string_view, 5> REBORN_REFUSALS{REBORN_REFUSED_LEVEL, REBORN_REFUSED_MAX,
                                                                 REBORN_REFUSED_GEAR, REBORN_REFUSED_PICK,
                                                                 REBORN_REFUSED_SKILLS};
// The code of a refusal word: 0 for none, 1 to 5 in the order above (design name:
// REBORN_REASON_CODES).
constexpr std::int64_t reborn_reason_code(std::optional<std::string_view> refusal) {
  if (!refusal) return 0;
  for (std::size_t i = 0; i < REBORN_REFUSALS.size(); ++i)
    if (REBORN_REFUSALS[i] == *refusal) return static_cast<std::int64_t>(i) + 1;
  return 0;
}

// What the bag's add operation answers: the slots it changed, and how many went into the
// bag, into the hidden queue of owed items, and past its end. (The record itself is the
// store's: look it up, rather than carry a copy of it in every grant's answer.)
struct Added {
  std::vector<std::int64_t> changed_slots;
  std::int64_t landed = 0;
  std::int64_t queued = 0;
  std::int64_t lost = 0;
};

// The integer reading of a value: an integer as it is, a real cut toward zero, decimal
// integer text parsed, true and false as 1 and 0; nothing for anything else.
std::optional<std::int64_t> integer_of(const Json& v);

// The member `key` of a record as an integer: `fallback` when the record lacks it or holds
// null or empty text. Throws core::ValueError naming the
// member when it holds something without an integer reading.
std::int64_t int_field(const Json& record, std::string_view key, std::int64_t fallback = 0);
// The members of the list `key` that have an integer reading, in order; empty when the
// record lacks the list (or holds something else there).
std::vector<std::int64_t> int_list(const Json& record, std::string_view key);
// The member as text: a string as it is, a missing or null member as "", anything else in
// its JSON form.
std::string text_field(const Json& record, std::string_view key);
// The member when the record holds it, else nothing (never inserts).
const Json* field(const Json& record, std::string_view key);
Json* field(Json& record, std::string_view key);

// The key names are compared by: trimmed and lower-cased by the Unicode rules.
std::string name_key(std::string_view name);

// a + b, held at the ends of the 64-bit range instead of wrapping.
std::int64_t saturating_add(std::int64_t a, std::int64_t b);

// A signed whole number for a log line: "+5", "-3", "+0".
std::string signed_text(std::int64_t n);
// Whole-number text with "," between each group of three digits ("25,000,000").
std::string grouped(std::int64_t n);
// Text fit for one log line: control characters and backslashes as escapes, the rest as
// it is, invalid UTF-8 replaced.
std::string log_safe(std::string_view s);
// The quoted form of a name in a log line ('Ab').
std::string repr(std::string_view s);
// The first 16 characters of an identity, for log lines.
std::string identity_prefix(std::string_view identity_hex);

}  // namespace ks2::server::accounts
