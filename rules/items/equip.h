// Equipment: the seven slots of the paper doll, who may wear a piece, and the one wear
// rule the character store applies when a piece is put on.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "rules/items/catalog.h"
#include "rules/stats/stats.h"

namespace ks2::rules::items {

// The doll slots; a slot's place in this list is its doll index.
inline constexpr std::array<std::string_view, 7> EQUIP_SLOTS{
    "weapon", "helmet", "armor", "boots", "necklace", "bangle", "ring",
};
// Race byte -> race name; gender byte -> gender name.
inline constexpr std::array<std::string_view, 4> CLASS_NAMES{"Human", "Centaur", "Mage", "Rode"};
inline constexpr std::array<std::string_view, 2> GENDER_NAMES{"Male", "Female"};

struct ReqStat {
  std::string_view key;
  std::string_view name;
  std::string_view refusal;  // "{n}" stands for the figure asked
};
// The stats a piece may ask its requirement figure in (design name: REQ_STAT_NAMES, key to
// name; the refusal text beside them).
inline constexpr std::array<ReqStat, 4> REQ_STATS{{
    {"str", "Strength", "requires {n} Strength"},
    {"int", "Intelligence", "requires {n} Intelligence"},
    {"vit", "Stamina", "requires {n} Stamina"},
    {"dex", "Agility", "requires {n} Agility"},
}};

// The doll index of a slot name, or nothing for a name that is not a doll slot.
std::optional<std::size_t> doll_index(std::string_view slot);

// The equip block of the entry get() answers, or null when the item is not gear. Shares
// the entry's ownership.
std::shared_ptr<const Equip> equip_info(ItemType type);
bool is_gear(ItemType type);

// Who the piece is for: "Rode Male", "Rode", "Female", or "Any race"; a race or gender
// missing from the tables is told as "class 7" or "gender 5".
std::string wearer_name(const Equip& eq);

// The character trying a piece on.
struct Wearer {
  std::int64_t class_byte = 0;
  std::int64_t gender_byte = 0;
  std::int64_t level = 1;
  std::int64_t reborn = 0;
  // The Strength total, for callers that pass no `attrs`; nothing: no requirement judged.
  std::optional<std::int64_t> strength;
  // The totals of the four stats (worn points included); when given, the requirement is
  // read from here and `strength` is not looked at.
  std::optional<stats::Allocation> attrs;
  // The stat the piece asks its figure in (a REQ_STATS key); anything else is Strength.
  std::optional<std::string> need;
};

// Nothing when the wearer may put the piece on, else the refusal the player is shown:
// "not equipment", "<wearer> only" for race or gender, "requires level N" (waived from
// the first rebirth on), or the requirement stat's refusal.
std::optional<std::string> can_equip(ItemType type, const Wearer& wearer);

}  // namespace ks2::rules::items
