// The guild Resistance page's rows: 23 in a fixed order, each with its key, label, the
// worn-set key names it fills (two on a pair row, the rate half first) and the guild's own
// Major and Minor figures. The Defiler's picks name these rows too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ks2::rules::guilds {

inline constexpr int MAJOR = 0;
inline constexpr int MINOR = 1;
// A row that is not set, where a row travels as a number; never stored.
inline constexpr std::uint32_t NO_ROW = 65535;

struct ResistanceRow {
  std::string_view key;
  std::string_view label;
  std::array<std::string_view, 2> keys;  // the second is empty on a single row
  std::array<std::int64_t, 2> major;     // design name: major_fig; the second is 0 on a single row
  std::array<std::int64_t, 2> minor;     // design name: minor_fig
  bool pair() const { return !keys[1].empty(); }
};

namespace detail {
// A row of one stat key: Major 15, Minor 10 (design name: _RES).
constexpr ResistanceRow single(std::string_view key, std::string_view label, std::string_view worn) {
  return {key, label, {worn, {}}, {15, 0}, {10, 0}};
}
// A row of two stat keys: Major (15, 15), Minor (10, 10) unless given (design name: _PAIR).
constexpr ResistanceRow pair(std::string_view key, std::string_view label, std::string_view rate,
                             std::string_view second, std::int64_t major2 = 15, std::int64_t minor2 = 10) {
  return {key, label, {rate, second}, {15, major2}, {10, minor2}};
}
}  // namespace detail

inline constexpr std::size_t ROW_COUNT = 23;
inline constexpr std::array<ResistanceRow, ROW_COUNT> ROWS{
    detail::single("fire", "Fire Resistance", "res_fire"),
    detail::single("water", "Ice Resistance", "res_water"),
    detail::single("light", "Flash Resistance", "res_light"),
    detail::single("dark", "Dark Resistance", "res_dark"),
    detail::single("physical", "Melee Resistance", "res_physical"),
    detail::single("poison", "Poison Resistance", "res_poison"),
    detail::single("chaos", "Chaos Resistance", "res_chaos"),
    detail::single("stun", "Stun Resistance", "res_stun"),
    detail::single("sleep", "Hypnotize Resistance", "res_sleep"),
    detail::single("frailty", "Frailty Resistance", "res_frailty"),
    detail::single("death", "Death Resist", "death"),
    detail::single("drain", "Drain Resistance", "drain"),
    detail::single("crit_res", "Crit Resist", "res_crit"),
    detail::single("pierce_res", "Pierce Resist", "res_pierce"),
    detail::single("hit", "Hit Rate", "hit"),
    detail::single("dodge", "Dodge", "dodge"),
    detail::pair("berserk", "Berserk Rate/Dmg", "berserk_rate", "berserk_dmg"),
    detail::pair("critical", "Critical Rate/Dmg", "crit_rate", "crit_dmg"),
    detail::pair("pierce", "Pierce Rate/Dmg", "pierce_rate", "pierce_dmg"),
    detail::pair("counter", "Counter Rate/Dmg", "counter_rate", "counter_dmg"),
    detail::pair("combo", "Combo Rate/Count", "combo_rate", "combo_count", 3, 2),
    detail::pair("melee_reflect", "Melee Reflect", "melee_reflect_rate", "melee_reflect_dmg"),
    detail::pair("magic_reflect", "Magic Reflect", "magic_reflect_rate", "magic_reflect_dmg"),
};

// The index of the row with that key, or nothing (ROW_INDEX).
std::optional<std::size_t> row_index(std::string_view key);

}  // namespace ks2::rules::guilds
