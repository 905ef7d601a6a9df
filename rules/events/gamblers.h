// The gamblers: a player stakes gold on a 3 x 3 grid of faces like the lottery's, at any
// time. The settings stand in the `gambling` block at the top of data/events.json (read
// afresh at every call); the grid is rolled with the lottery's rules on a spec carrying
// the lottery's faces and the gamblers' own odds, and the payout is the stake times the
// tier's multiple.
//
// The stake is the client's word: the server takes it only when stake_allowed says so (one
// of the offered stakes, and the purse holds it), at the moment of the gamble.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "core/json.h"
#include "core/seam.h"

namespace ks2::rules::events {

inline constexpr std::int64_t GAMBLE_STAKES_DEFAULT[] = {250, 500, 1000, 10000};

struct GambleRules {
  std::vector<std::int64_t> stakes;                  // positive, never empty, file order
  std::map<std::int64_t, std::int64_t> multipliers;  // always holds tiers 1 to 3
  std::map<std::int64_t, double> odds;               // always holds tiers 1 to 3
  friend bool operator==(const GambleRules&, const GambleRules&) = default;
};
const std::map<std::int64_t, std::int64_t>& GAMBLE_MULTIPLIERS_DEFAULT();
const std::map<std::int64_t, double>& GAMBLE_ODDS_DEFAULT();

// The settings as the file stands. A missing or unreadable file gives the defaults after
// "events.json unreadable" at error level. Throws TableError for a block that is not an
// object, `stakes` that is not a list, or a stake that is not a whole number.
GambleRules gambling();
// {"lottery": {"faces": the lottery's faces, "odds": {"1": ..., "2": ..., "3": ...}}}.
core::Json gamble_spec(const GambleRules& rules);
// The same over gambling(), the rules as the file stands.
KS2_BY_DESIGN core::Json gamble_spec();
// stake x the tier's multiple (0 for a tier without one). Throws core::ValueError when the
// product does not fit in 64 bits.
std::int64_t gamble_payout(std::int64_t stake, std::int64_t tier, const GambleRules& rules);
// The same over gambling().
KS2_BY_DESIGN std::int64_t gamble_payout(std::int64_t stake, std::int64_t tier);
// Whether the server may take this stake: one of the offered stakes, and no more than the
// purse holds.
bool stake_allowed(std::int64_t stake, std::int64_t purse, const GambleRules& rules);

}  // namespace ks2::rules::events
