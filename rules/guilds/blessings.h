// A member's blessings: a Major and a Minor, two different rows of ROWS that the guild's
// gods grant. A blessing adds its row's figures to the character's stats, scaled by the
// member's donation balance: in full at BLESS_CAP or more, in proportion below it, rounded
// down. A row index outside ROWS (NO_ROW included), stored or received, gives nothing.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "rules/common/rng.h"
#include "rules/guilds/membership.h"
#include "rules/guilds/record.h"
#include "rules/guilds/resistance_rows.h"

namespace ks2::rules::guilds {

class GuildStore;

inline constexpr std::int64_t BLESS_CAP = 15'000'000;

extern const std::string REFUSE_BLESS_ROW;   // "Your guild has no god who grants that."
extern const std::string REFUSE_BLESS_SAME;  // "Your Major and Minor must be different."

// The member chooses `row` for `slot` (MAJOR; any other slot is the Minor).
Outcome bless(GuildStore& store, const Character& ch, std::int64_t slot, std::int64_t row,
              rng::Source* rng = nullptr);

// Stat key to figure: each counted slot's row figures times balance / BLESS_CAP (a double,
// held to 0..1), cut to whole numbers. A row outside ROWS, or not in `rows` when given,
// does not count.
using Bonus = std::map<std::string, std::int64_t>;
Bonus blessing(std::optional<std::int64_t> major, std::optional<std::int64_t> minor, std::int64_t balance,
               const std::set<std::string>* rows = nullptr);
// The character's own bonus from its guild's blessings (empty out of a guild).
Bonus blessing_of(GuildStore& store, const Character& ch, rng::Source* rng = nullptr);

}  // namespace ks2::rules::guilds
