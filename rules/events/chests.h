// What the prize events pay: a Gold Chest rolled off the entry's weighted `chest` table, a
// Gold Mine trip's gold split over its chests, and a Gold Box (a step drawn by weight: a
// race-line armor plus, a Holy tier, an Armor of Dreams plus or a fixed item, then one
// piece of that step's pool drawn evenly). The rolls only compute: the server pays what
// they answer when the prize is opened; the client never calls them.
//
// A malformed table reaches the caller as TableError: a figure that is an empty list or no
// number, a `gold_total` or box key that is not a whole number, a weight that is no number,
// a box entry that is not an object, chest rows whose weights are all 0.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/json.h"
#include "rules/common/rng.h"
#include "rules/events/table.h"

namespace ks2::rules::events {

inline constexpr std::int64_t MINE_GOLD_TOTAL = 2'000'000;

// (piece, rare); (0, false) when nothing resolved.
using PrizePiece = std::pair<std::int64_t, bool>;

// (low, high) of a figure: one number, or a list whose first and last elements are its
// bounds in either order.
std::pair<std::int64_t, std::int64_t> _range(const core::Json& value);
// {"exp": n}, {"gold": n}, {"item": t, "qty": q} or {}: one weighted row (of those
// carrying `want` when given), then its figure drawn.
core::Json roll_chest(const Entry& spec, rng::Source* rng = nullptr,
                      std::optional<std::string_view> want = {});
// `gold_total`, or MINE_GOLD_TOTAL when unset.
std::int64_t mine_total(const Entry& spec);
// The trip's gold over `count` chests, each by a weight drawn in [0.5, 1.5]; the list sums
// to the total exactly (the last chest takes what truncation left).
std::vector<std::int64_t> mine_golds(const Entry& spec, std::int64_t count, rng::Source* rng = nullptr);
// A box step's pool, ascending: every Armor of Dreams piece of that plus; else every Holy
// Set body armor of that tier; else every race-line body armor (600 to 919) named " +plus".
std::vector<std::int64_t> box_pieces(std::optional<std::int64_t> plus = {},
                                     std::optional<std::int64_t> holy_tier = {},
                                     std::optional<std::int64_t> aod_plus = {});
// One box: a step by weight, then one piece of its pool evenly; an `items` step is its item.
PrizePiece roll_box(const Entry& spec, rng::Source* rng = nullptr, bool holy_only = false);

}  // namespace ks2::rules::events
