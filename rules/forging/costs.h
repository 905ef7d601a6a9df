// The forge's price list: a craft at each forging level, a Holy piece crafted from
// nothing, a reforge of a race-line +10 into a Holy tier-1 piece and a Holy upgrade one
// tier up, each a Cost; the line a price reads as; which piece a reforge takes, which
// level an upgrade needs and what a Holy piece may become one tier up. A table of the
// rules file that lacks an entry falls back to the default entry.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "rules/forging/rules.h"

namespace ks2::rules::forging {

struct Cost {
  Int stones = 0;
  Int stone = 0;  // the stones' item id
  Int diamonds = 0;
  Int gold = 0;
  friend bool operator==(const Cost&, const Cost&) = default;
};

// A price entry made a full cost (design name: _cost): counts raised to at least 0, a stone
// of 0 or none the item of holy_stone().
Cost cost_of(const CostEntry& entry);
// The gold a race-line craft at `level` (clamped to 1..10) takes.
Int craft_gold(Int level);
// The level's ore and craft_gold at 1 to 10, holy_craft_cost(level - 10) above.
Cost craft_cost(Int level);
Cost holy_craft_cost(Int tier);
Cost reforge_cost();
Cost upgrade_cost(Int to_tier);
// "1 Super Dragon Stone + 1 Big Diamond + 2,000,000 gold"; "nothing" for an empty price.
std::string cost_label(const Cost& cost);
// Whether the piece is the race-line +10 of the trade.
bool reforges(std::string_view forge_type, Int item_type);
Int upgrade_level(Int to_tier);
// What a Holy piece may become one tier up: the trade's eight pieces of the next tier, or
// for a piece of no trade's slot the next tier's rows of its own name stem; empty at the
// top tier and for anything that is not Holy.
std::vector<Int> upgrade_pool(Int item_type);

}  // namespace ks2::rules::forging
