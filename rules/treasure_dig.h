// Treasure dig and loot: whether a position has come within reach of a quest's spot, which
// scripted fight a dig on a map starts, and the dice of a rewards block's loot table (every
// loot table, not only the treasure quests'). The dig itself belongs to the game server's
// position handling; the payout to the character store, which hands roll_loot a resolver
// that turns a pool into the item types this character may receive.
//
// Server-side rules; pure functions of their arguments, the walk grids (rules/treasure),
// the mines' big-find rule and the random source; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/json.h"
#include "rules/common/rng.h"

namespace ks2::rules::treasure {

// How close a position has to come to a spot, in walk-grid cells.
inline constexpr std::int64_t DEFAULT_RADIUS = 8;
// The odds that a dig starts the block's fight.
inline constexpr double DEFAULT_FIGHT_CHANCE = 0.5;

// True when the position's cell lies within `radius` cells of the spot's cell in both
// directions, on the spot's map. No spot, another map or a spot without col or row: false.
bool at_spot(const core::Json& spot, std::int64_t map_no, double x, double y,
             std::int64_t radius = DEFAULT_RADIUS);
// The scripted fight a dig on that map starts: the block's "fight", one for every map or
// one per map (keyed by the map number in decimal); 0 for none.
std::int64_t fight_for(const core::Json& spec, std::int64_t map_no);

// One prize of a loot roll.
struct Prize {
  std::int64_t item = 0;
  std::int64_t qty = 1;
  bool announce = false;
  friend bool operator==(const Prize&, const Prize&) = default;
};
// The item types a pool may hand this character (empty: none).
using Resolver = std::function<std::vector<std::int64_t>(const core::Json& pool)>;

// The prizes of a loot table, at most one per roll, in roll order. Per roll with pools: one
// real against the chance; on a hit one weighted draw of a pool (when every pool weighs 0,
// an even draw, logged), then, when the pool resolves to something, one choice of the item
// type. A pool resolving to nothing is logged and pays nothing. Throws core::ValueError
// for a table that does not read (a roll or pool that is not an object, a chance or weight
// that is not a real, a qty that is not a whole number); nothing of the call is returned.
std::vector<Prize> roll_loot(const core::Json& loot, const Resolver& resolve, rng::Source* rng = nullptr);

}  // namespace ks2::rules::treasure
