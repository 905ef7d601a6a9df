// Prize spawns: a prize event's roll draws distinct maps out of its pool, places one spawn
// on each and dresses every spawn with a kind drawn by weight (the sheet it wears, the name
// over it and the prize its click pays).
//
// Test harness switch, read at every roll: KS2_PRIZE_MAPS, comma-separated map numbers
// standing in for the pool (pieces that are not all digits are skipped).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rules/common/rng.h"
#include "rules/events/table.h"

namespace ks2::rules::events {

struct PrizeKind {
  std::string kind;
  std::string name;       // the kind when absent
  std::int64_t file = 0;  // the spawn block's `file` when absent
  double weight = 1.0;    // 0 or more
  friend bool operator==(const PrizeKind&, const PrizeKind&) = default;
};

// The readable kinds in file order (others skipped with a warning).
std::vector<PrizeKind> prize_kinds(const Entry& spec);
// One spawn on each of up to `maps_per_roll` (unset 10) maps drawn from the pool, each with
// its kind's `kind`, `name` and `file`; ids from `first_id` without gaps. Draws through
// `rng`: the map sample, then one kind per placed spawn (the cells come from the thread's
// own generator). Empty,
// with nothing drawn, for an empty pool or no kinds. Throws TableError when every kind
// weighs 0 and a spawn was placed.
core::Json roll_prize_spawns(const Entry& spec, std::int64_t first_id, rng::Source* rng = nullptr);

}  // namespace ks2::rules::events
