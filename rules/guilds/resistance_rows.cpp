#include "rules/guilds/resistance_rows.h"

namespace ks2::rules::guilds {

namespace {
constexpr ResistanceRow single(std::string_view key, std::string_view label, std::string_view worn) {
  return {key, label, {worn, {}}, {15, 0}, {10, 0}};
}
constexpr ResistanceRow pair(std::string_view key, std::string_view label, std::string_view rate,
                             std::string_view second, std::int64_t major2 = 15, std::int64_t minor2 = 10) {
  return {key, label, {rate, second}, {15, major2}, {10, minor2}};
}
}  // namespace

const std::array<ResistanceRow, ROW_COUNT> ROWS{
    single("fire", "Fire Resistance", "res_fire"),
    single("water", "Ice Resistance", "res_water"),
    single("light", "Flash Resistance", "res_light"),
    single("dark", "Dark Resistance", "res_dark"),
    single("physical", "Melee Resistance", "res_physical"),
    single("poison", "Poison Resistance", "res_poison"),
    single("chaos", "Chaos Resistance", "res_chaos"),
    single("stun", "Stun Resistance", "res_stun"),
    single("sleep", "Hypnotize Resistance", "res_sleep"),
    single("frailty", "Frailty Resistance", "res_frailty"),
    single("death", "Death Resist", "death"),
    single("drain", "Drain Resistance", "drain"),
    single("crit_res", "Crit Resist", "res_crit"),
    single("pierce_res", "Pierce Resist", "res_pierce"),
    single("hit", "Hit Rate", "hit"),
    single("dodge", "Dodge", "dodge"),
    pair("berserk", "Berserk Rate/Dmg", "berserk_rate", "berserk_dmg"),
    pair("critical", "Critical Rate/Dmg", "crit_rate", "crit_dmg"),
    pair("pierce", "Pierce Rate/Dmg", "pierce_rate", "pierce_dmg"),
    pair("counter", "Counter Rate/Dmg", "counter_rate", "counter_dmg"),
    pair("combo", "Combo Rate/Count", "combo_rate", "combo_count", 3, 2),
    pair("melee_reflect", "Melee Reflect", "melee_reflect_rate", "melee_reflect_dmg"),
    pair("magic_reflect", "Magic Reflect", "magic_reflect_rate", "magic_reflect_dmg"),
};

std::optional<std::size_t> row_index(std::string_view key) {
  for (std::size_t i = 0; i < ROWS.size(); ++i)
    if (ROWS[i].key == key) return i;
  return std::nullopt;
}

}  // namespace ks2::rules::guilds
