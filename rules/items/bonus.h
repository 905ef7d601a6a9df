// Equipment bonuses: the bonus keys, the names their card lines show, and the one sum of
// what a worn set adds to a character (its pieces' own blocks, the gems seated in them
// and the lines of worn Holy Set pieces). The character store folds the sum into the
// stat rules (the `gear` bonus map of rules/stats/stats.h); the status window previews it.
//
// The gem and Holy Set rules are reached through the hooks below; until they are set,
// no gem and no Holy line adds anything and no item is a gem or a stardust.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/bytes.h"
#include "core/json.h"
#include "rules/items/catalog.h"
#include "rules/stats/stats.h"

namespace ks2::rules::items {

struct BonusKey {
  std::string_view key;
  std::string_view name;  // what a label shows
  bool percent;           // the label carries a percent sign
};

// The 42 bonus keys in their order: the base stats, the resistances by element, the
// diamond figures, drain, the percent stats, critical resistance, the reflect figures.
// One table for the design's several: its `name` column is BONUS_NAMES, its `percent`
// column PERCENT_KEYS, and three of its stretches are DIAMOND_KEYS ("crit_rate" to
// "death"), PERCENT_STAT_KEYS ("hp_pct" to "spd_pct") and REFLECT_KEYS (the last four).
// The resistance stretch, "res_" and each element, stands for the element list (design
// name: _ELEMENTS).
inline constexpr std::array<BonusKey, 42> BONUS_KEYS{{
    {"atk", "Attack", false},
    {"def", "Defence", false},
    {"spd", "Speed", false},
    {"hp", "Health", false},
    {"mp", "Mana", false},
    {"str", "Strength", false},
    {"vit", "Stamina", false},
    {"dex", "Agility", false},
    {"int", "Intellect", false},
    {"dodge", "Dodge Rate", true},
    {"hit", "Hit Rate", true},
    {"berserk_rate", "Berserk Rate", true},
    {"berserk_dmg", "Berserk Damage", true},
    {"res_dark", "Dark Resistance", false},
    {"res_light", "Flash Resistance", false},
    {"res_water", "Ice Resistance", false},
    {"res_fire", "Fire Resistance", false},
    {"res_physical", "Melee Resistance", false},
    {"res_poison", "Poison Resistance", false},
    {"res_chaos", "Chaos Resistance", false},
    {"res_stun", "Stun Resistance", false},
    {"res_sleep", "Hypnotize Resistance", false},
    {"res_frailty", "Frailty Resistance", false},
    {"crit_rate", "Critical Rate", true},
    {"crit_dmg", "Critical Damage", false},
    {"combo_rate", "Combo Rate", true},
    {"combo_count", "Combo Count", false},
    {"counter_rate", "Counter Rate", true},
    {"counter_dmg", "Counter Damage", false},
    {"pierce_rate", "Pierce Rate", true},
    {"pierce_dmg", "Pierce Damage", false},
    {"death", "Death Resistance", false},
    {"drain", "Drain Resistance", false},
    {"hp_pct", "Health", true},
    {"mp_pct", "Mana", true},
    {"atk_pct", "Attack", true},
    {"spd_pct", "Speed", true},
    {"crit", "Critical Resistance", false},
    {"magic_reflect_rate", "Magic Reflect Rate", true},
    {"magic_reflect_dmg", "Magic Reflect Value", false},
    {"phys_reflect_rate", "Physical Reflect Rate", true},
    {"phys_reflect_dmg", "Physical Reflect Value", false},
}};

// The row of a bonus key, or null for a key outside BONUS_KEYS.
const BonusKey* bonus_key(std::string_view key);
// The name a label shows for `key` (the key itself when it has none); design name:
// BONUS_NAMES, the names of BONUS_KEYS by key.
std::string_view bonus_name(std::string_view key);
// Whether the label of `key` carries a percent sign.
bool is_percent_key(std::string_view key);

// One card line for one bonus: "+200 Speed", "+15% Dodge Rate", "-5 Attack".
std::string bonus_label(std::string_view key, std::int64_t amount);

// The bonus sum of a worn set: every key of BONUS_KEYS first and in that order (0 where
// nothing worn carries it), then any other key the gem or Holy sums bring. `worn` is a
// record of slot name to item type, `sockets` of slot name to the seated gems' item
// types, `holy` of slot name to a worn Holy piece's lines; each may be null. A slot whose
// item is not gear adds nothing; a piece's key outside BONUS_KEYS is ignored; an amount
// of the gem or Holy sums that is not a number is logged and skipped.
stats::BonusMap equip_bonus(const core::Json& worn, const core::Json& sockets = nullptr,
                            const core::Json& holy = nullptr);

// ---- what the item rules ask of the gem and Holy Set rules

// A gem's or diamond's record: its family ("gem" or "diamond"), its kind (its index in
// the family's kinds) and its grade.
struct GemInfo {
  std::string family;
  std::int64_t kind = 0;
  std::int64_t grade = 0;
};
struct GemRules {
  // The summed figures of the seated gems: a record of bonus key to amount.
  std::function<core::Json(const core::Json& sockets, const core::Json& worn, const core::Json& holy)>
      socket_bonus;
  std::function<std::optional<GemInfo>(ItemType)> gem_info;
  std::function<bool(ItemType)> is_stardust;
};
void set_gem_rules(GemRules rules);
// The summed bonus lines of the worn Holy pieces: a record of bonus key to amount.
using HolyBonus = std::function<core::Json(const core::Json& holy)>;
void set_holy_bonus(HolyBonus bonus_of);
// The holy-set lines of the bag's and the worn set's pieces, read from the body of the
// holy-lines push: (bag slot -> lines record, worn-slot name -> lines record).
using HolyPieces = std::pair<std::map<std::uint32_t, core::Json>, std::map<std::string, core::Json>>;
using HolyLinesReader = std::function<HolyPieces(core::ByteView body)>;
void set_holy_lines_reader(HolyLinesReader reader);

// The gem rules' answers, or nothing / false while they are not set.
std::optional<GemInfo> gem_info(ItemType type);
bool is_stardust(ItemType type);
// The Holy rules' reading of a holy-lines body; both maps empty while they are not set.
HolyPieces read_holy_lines(core::ByteView body);

}  // namespace ks2::rules::items
