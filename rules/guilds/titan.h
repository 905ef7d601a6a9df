// The weekly Titan board: each reset week's fastest counted Vedor Ive run of any guild,
// under `titan` at the top of the guild store's document ({week, best}). When the week
// turns, the first submit or turn hands back the last week's best (settled once, for the
// caller to pay) and starts the new week empty.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "core/json.h"
#include "core/seam.h"
#include "rules/guilds/record.h"

namespace ks2::rules::guilds {

class GuildStore;

inline constexpr std::int64_t TITAN_LEVEL = 80;
inline constexpr std::int64_t TITAN_GOLD = 1'000'000;
inline constexpr std::int64_t TITAN_GUILD_EXP = 20'000;

// The ISO week of the moment's reset day ("2026-W53"): the week turns at the Monday reset.
std::string week_key(std::optional<double> now = std::nullopt);
// The ISO week of a year-month-day date ("2027-01-01" gives "2026-W53"); empty for text
// that is no date.
std::string iso_week_of(const std::string& day);

// A settled week's best: {seconds, guild, guild_name, members}.
using TitanBest = core::Json;

// A copy of the board ({} before its first use).
KS2_TEST_SEAM core::Json titan_board(GuildStore& store);
namespace doc {
// The stored board, made {} when missing.
core::Json& titan_board(core::Json& doc);
}  // namespace doc

// Counts a run of `seconds` by the guild's party (`members`: a list of rows, copied).
// First: whether the run is the week's new best (stored with its time rounded to a tenth);
// second: the last week's best when this call turned the week. A time that is negative or
// not finite is refused (false, nothing) and changes nothing.
std::pair<bool, std::optional<TitanBest>> titan_submit(GuildStore& store, const Guild& guild, double seconds,
                                                       const core::Json& members,
                                                       std::optional<double> now = std::nullopt);
// Closes the week when it has turned: the last week's best, or nothing.
std::optional<TitanBest> titan_turn(GuildStore& store, std::optional<double> now = std::nullopt);

// `seconds` rounded to the tenth nearest its exact binary value, a half to the even tenth.
double round_tenth(double seconds);

}  // namespace ks2::rules::guilds
