/*
 * Tests whether a position is near a treasure spot, looks up the fight for a map and rolls loot
 * tables into prizes. Positions are compared as cells, through the same grids the spots are drawn
 * from. roll_loot treats each roll separately and asks the caller's resolver which items the drawn
 * pool can give. Nothing is kept here between calls, but the random source advances, so the order
 * and number of draws are part of the behaviour.
 */
#include "rules/treasure_dig.h"

#include <algorithm>
#include <string>

#include "core/error.h"
#include "core/log.h"
#include "rules/common/table_value.h"
#include "rules/mines/big_find.h"
#include "rules/treasure.h"

namespace ks2::rules::treasure {

namespace {

using core::Json;
using core::member;

// A spot without col or row lies here, out of every position's reach.
constexpr std::int64_t NO_CELL = -1000000;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.treasure");
}

std::int64_t whole(const Json& v, std::string_view what) {
  return table_value::require_integer_part(v, what);
}

// A value read as int() and float() read it: booleans as 1 and 0.
std::int64_t loose_whole(const Json& v, std::string_view what) {
  if (auto n = table_value::integer_part(v, {.booleans = true})) return *n;
  return whole(v, what);  // throws with the table's message
}
double loose_real(const Json& v, std::string_view what) {
  if (auto x = table_value::real(v, {.booleans = true})) return *x;
  return table_value::require_real(v, what);
}

std::int64_t spot_cell(const Json& spot, std::string_view key) {
  const Json& v = member(spot, key);
  return v.is_null() ? NO_CELL : whole(v, key);
}

// The difference of two 64-bit values may need 65 bits, hence the wider type. With radius 8, cells
// 100 and 108 match and 100 and 109 do not; a negative radius matches nothing.
bool within(std::int64_t a, std::int64_t b, std::int64_t radius) {
  const __int128 d = static_cast<__int128>(a) - b;
  return (d < 0 ? -d : d) <= radius;
}

// A missing weight counts as 1, while one that is present but null or 0 counts as 0.
double pool_weight(const Json& pool) {
  if (!pool.contains("weight")) return 1.0;
  const Json& w = pool["weight"];
  return core::truthy(w) ? loose_real(w, "loot pool weight") : 0.0;
}

}  // namespace

bool at_spot(const Json& spot, std::int64_t map_no, double x, double y, std::int64_t radius) {
  if (!core::truthy(spot) || !spot.is_object()) return false;
  const Json& m = member(spot, "map");
  // A spot without a map number is taken as map 0. The test comes before cell_of, so a spot on
  // another map loads no grid.
  if ((m.is_null() ? 0 : whole(m, "spot map")) != map_no) return false;
  const walkmap::Cell cell = cell_of(map_no, x, y);
  return within(cell.c, spot_cell(spot, "col"), radius) && within(cell.r, spot_cell(spot, "row"), radius);
}

std::int64_t fight_for(const Json& spec, std::int64_t map_no) {
  const Json& fight = member(spec, "fight");
  if (!core::truthy(fight)) return 0;
  // A plain value serves every map. An object such as {"9": 120} gives 120 on map 9 and 0 on map
  // 7.
  if (!fight.is_object()) return loose_whole(fight, "treasure fight");
  // JSON keys are always text: the map number in decimal is the one key to look for.
  const Json& entry = member(fight, std::to_string(map_no));
  return core::truthy(entry) ? loose_whole(entry, "treasure fight") : 0;
}

std::vector<Prize> roll_loot(const Json& loot, const Resolver& resolve, rng::Source* rng) {
  std::vector<Prize> prizes;
  // An empty table returns before the random source is touched.
  if (!core::truthy(loot)) return prizes;
  if (!loot.is_array()) throw core::ValueError("a loot table is not a list");
  rng::Source& r = rng::or_default(rng);
  for (std::size_t n = 0; n < loot.size(); ++n) {
    const Json& roll = loot[n];
    if (!roll.is_object()) throw core::ValueError("a loot roll is not an object");
    const Json& c = member(roll, "chance");
    const double chance = core::truthy(c) ? loose_real(c, "loot chance") : 0.0;
    const Json& pools = member(roll, "pools");
    if (!core::truthy(pools)) continue;
    if (!pools.is_array()) throw core::ValueError("a loot roll's pools are not a list");
    // The draw is made even for a chance of 0, so the chance does not alter how many draws precede
    // it. With a chance of 0.3, a draw of 0.29 hits and 0.3 misses.
    if (pools.empty() || r.random() >= chance) continue;
    std::vector<double> weights;
    for (const Json& pool : pools) {
      if (!pool.is_object()) throw core::ValueError("a loot pool is not an object");
      // Weights are read only after a hit and kept in pool order, so the drawn index fits pools
      // directly. A negative weight counts as 0 instead of lowering the total.
      weights.push_back(std::max(0.0, pool_weight(pool)));
    }
    // A hit whose pools all weigh 0 has nothing to draw by: the call fails and pays nothing.
    const Json& pool = pools[r.weighted_index(weights)];
    const std::vector<std::int64_t> choices = resolve ? resolve(pool) : std::vector<std::int64_t>{};
    if (choices.empty()) {
      logger()->warn("treasure loot: pool {} resolves to nothing", pool.dump());
      continue;
    }
    const std::int64_t got = r.choice(choices);
    const bool big = core::truthy(member(pool, "mine_gem")) && mines::big_find::is_big_find(got);
    const Json& q = member(pool, "qty");
    // A missing, zero or negative quantity pays 1.
    const std::int64_t qty = std::max<std::int64_t>(1, core::truthy(q) ? loose_whole(q, "loot qty") : 1);
    // Any one of three is enough: the roll's flag, the pool's flag, or a big find from a pool
    // marked mine_gem.
    const bool announce =
        core::truthy(member(roll, "announce")) || core::truthy(member(pool, "announce")) || big;
    prizes.push_back({got, qty, announce});
  }
  return prizes;
}

}  // namespace ks2::rules::treasure
