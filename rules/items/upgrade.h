// The Armor of Dreams upgrade ladder: every rung of one line has the line's base name, a
// blank, a plus sign and the rung's number ("Heavenly Armor +3"). The ladder is read from
// the names, never from the item ids: a line is whatever gear shares its base name.
//
// Names are compared as the catalog's own entries write them (get_raw), never as a
// translated client shows them, so the ladder is the same in every language.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "rules/items/catalog.h"

namespace ks2::rules::items {

// The top rung: a piece at +5 has no next rung, whatever entries exist.
inline constexpr std::int64_t AOD_MAX_PLUS = 5;
// Current plus -> the chance (0 to 1) that one step up succeeds.
inline constexpr std::array<std::pair<std::int64_t, double>, 4> AOD_UPGRADE_ODDS{{
    {1, 0.8},
    {2, 0.6},
    {3, 0.4},
    {4, 0.2},
}};
// The chance of a step up from `plus`; nothing for a plus with no chance (0, 5 ...).
std::optional<double> aod_upgrade_odds(std::int64_t plus);

// The plus at the end of a name ("... +N", N one or more decimal digits after the last
// " +", a base before it that is not empty); 0 for any other name.
std::int64_t plus_of_name(std::string_view name);
// The plus of an item's catalog name; 0 for a name without one or an unknown item.
std::int64_t aod_plus(ItemType type);
// The item type of the next rung of the same line: the first gear entry of the authored
// side of the catalog (the gear table with the authored entries laid over it) whose name
// is the base, " +" and the plus plus one; 0 at the top, for a piece without a plus, or
// when no such entry exists. The imported table is not searched.
ItemType aod_next(ItemType type);

}  // namespace ks2::rules::items
