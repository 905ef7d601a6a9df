// The guild's blessing and resistance rows: key and shown name, by row number. A paired
// row ("Berserk Rate/Dmg") holds a rate half and a second half.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ks2::rules::guild_rows {

struct GuildRow {
  std::string_view key, name;
};
inline constexpr std::array<GuildRow, 23> ROWS{{
    {"fire", "Fire Resistance"},     {"water", "Ice Resistance"},       {"light", "Flash Resistance"},
    {"dark", "Dark Resistance"},     {"physical", "Melee Resistance"},  {"poison", "Poison Resistance"},
    {"chaos", "Chaos Resistance"},   {"stun", "Stun Resistance"},       {"sleep", "Hypnotize Resistance"},
    {"frailty", "Frailty Resistance"}, {"death", "Death Resist"},       {"drain", "Drain Resistance"},
    {"crit_res", "Crit Resist"},     {"pierce_res", "Pierce Resist"},   {"hit", "Hit Rate"},
    {"dodge", "Dodge"},              {"berserk", "Berserk Rate/Dmg"},   {"critical", "Critical Rate/Dmg"},
    {"pierce", "Pierce Rate/Dmg"},   {"counter", "Counter Rate/Dmg"},   {"combo", "Combo Rate/Count"},
    {"melee_reflect", "Melee Reflect"}, {"magic_reflect", "Magic Reflect"},
}};
inline constexpr std::int64_t PART_RATE = 0, PART_DMG = 1;

// The row number of a key, or nothing.
constexpr std::optional<std::int64_t> row_index(std::string_view key) {
  for (std::size_t i = 0; i < ROWS.size(); ++i) {
    if (ROWS[i].key == key) return static_cast<std::int64_t>(i);
  }
  return std::nullopt;
}

// The row's label; on a paired row only the half `part` names ("Berserk Rate", "Berserk
// Dmg"). Empty outside the table.
inline std::string part_label(std::int64_t row, std::int64_t part) {
  if (row < 0 || row >= static_cast<std::int64_t>(ROWS.size())) return {};
  const std::string_view name = ROWS[static_cast<std::size_t>(row)].name;
  const std::size_t slash = name.find('/');
  if (slash == std::string_view::npos) return std::string(name);
  const std::size_t space = name.rfind(' ', slash);
  const std::string_view stem = space == std::string_view::npos ? std::string_view() : name.substr(0, space + 1);
  const std::string_view first =
      name.substr(space == std::string_view::npos ? 0 : space + 1, slash - (space == std::string_view::npos ? 0 : space + 1));
  return std::string(stem) + std::string(part == PART_DMG ? name.substr(slash + 1) : first);
}

}  // namespace ks2::rules::guild_rows
