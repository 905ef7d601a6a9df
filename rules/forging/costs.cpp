/*
 * Prices the forge's actions by finding an entry in the rules in force, or else in the built-in
 * defaults, and filling its gaps through cost_of. A craft splits at HOLY_FROM: up to that level it
 * takes ore and gold, above it the table of Holy tiers answers. The pool of a Holy upgrade comes
 * from the gear catalogue instead, matched by slot, tier and, outside the four trades, by name
 * stem. No state is kept here, so a price follows whatever rules() returns at the time of the
 * call.
 */
#include "rules/forging/costs.h"

#include <algorithm>

#include "core/text.h"
#include "rules/common/table_value.h"
#include "rules/forging/trade.h"
#include "rules/items/catalog.h"

namespace ks2::rules::forging {

namespace {

// A key that neither table has is priced as an empty entry, which gives zero counts and the stone
// of holy_stone().
Cost table_cost(const std::map<Int, CostEntry>& table, const std::map<Int, CostEntry>& fallback, Int key) {
  if (const auto it = table.find(key); it != table.end()) return cost_of(it->second);
  const auto it = fallback.find(key);
  return cost_of(it == fallback.end() ? CostEntry{} : it->second);
}

// The name before the last blank (the whole name without one).
std::string stem_of(const std::string& name) {
  const std::size_t at = name.rfind(' ');
  return at == std::string::npos ? name : name.substr(0, at);
}

}  // namespace

Cost cost_of(const CostEntry& entry) {
  Cost c;
  c.stones = std::max<Int>(entry.stones.value_or(0), 0);
  c.stone = entry.stone.value_or(0);
  // An entry may leave its stone out: the default holy_craft of tier 3 names none, so it becomes 2
  // of item 31014 and 2,000,000 gold.
  if (c.stone == 0) c.stone = holy_stone();
  c.diamonds = std::max<Int>(entry.diamonds.value_or(0), 0);
  c.gold = std::max<Int>(entry.gold.value_or(0), 0);
  return c;
}

Int craft_gold(Int level) {
  const Int l = std::clamp<Int>(level, 1, HOLY_FROM);
  const std::shared_ptr<const Rules> r = rules();
  if (const auto it = r->craft_gold.find(l); it != r->craft_gold.end()) return std::max<Int>(it->second, 0);
  const auto& fallback = Rules::defaults().craft_gold;
  const auto it = fallback.find(l);
  return it == fallback.end() ? 0 : std::max<Int>(it->second, 0);
}

Cost craft_cost(Int level) {
  const Int tier = level - HOLY_FROM;
  // By default level 12 is tier 2 and takes 2 of item 31013 and 2,000,000 gold. Level 10 gives
  // tier 0 and stays below, at 1 of ore 31011 and 700,000 gold.
  if (tier >= 1) return holy_craft_cost(tier);
  return Cost{ores_per_craft(), ore_for(level), 0, craft_gold(level)};
}

Cost holy_craft_cost(Int tier) {
  // The pointer from rules() is a temporary that lives until this expression ends, which keeps the
  // table alive during the lookup; the result must be a copy, not a reference into it.
  return table_cost(rules()->holy_craft, Rules::defaults().holy_craft, tier);
}

Cost upgrade_cost(Int to_tier) {
  return table_cost(rules()->holy_upgrade, Rules::defaults().holy_upgrade, to_tier);
}

Cost reforge_cost() {
  return cost_of(rules()->holy_reforge);
}

std::string cost_label(const Cost& cost) {
  std::vector<std::string> parts;
  if (cost.stones != 0) {
    const Int id = cost.stone != 0 ? cost.stone : holy_stone();
    const auto entry = items::get(id);
    const std::string name = entry && !entry->name.empty() ? entry->name : "Super Dragon Stone";
    parts.push_back(std::to_string(cost.stones) + " " + name + (cost.stones > 1 ? "s" : ""));
  }
  if (cost.diamonds != 0)
    parts.push_back(std::to_string(cost.diamonds) + " Big Diamond" + (cost.diamonds > 1 ? "s" : ""));
  if (cost.gold != 0) parts.push_back(core::text::grouped(cost.gold) + " gold");
  if (parts.empty()) return "nothing";
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : " + ") + p;
  return out;
}

bool reforges(std::string_view forge_type, Int item_type) {
  const auto at = craft_level_of(item_type);
  // Level 10 can only come from a race-line name ending in +10, since a Holy piece of a trade
  // starts at level 11.
  return at && at->first == forge_type && at->second == REFORGE_FROM;
}

Int upgrade_level(Int to_tier) {
  return HOLY_FROM + to_tier;
}

std::vector<Int> upgrade_pool(Int item_type) {
  const items::CatalogPtr gear = items::gear();
  const items::EntryPtr* found = gear->find(item_type);
  if (!found) return {};
  const items::Entry& d = **found;
  const auto tier_of = [](const items::Entry& e) {
    return table_value::integer_part(core::member(e.record, "tier")).value_or(0);
  };
  const auto is_holy = [](const items::Entry& e) { return core::member(e.record, "set") == "holy"; };
  if (!is_holy(d)) return {};
  const Int tier = tier_of(d);
  // The top tier is 13 - 10 = 3, so only tiers 1 and 2 have a next one.
  if (tier < 1 || tier >= MAX_LEVEL - HOLY_FROM) return {};
  const std::string slot = d.equip ? d.equip->slot : std::string();
  // craftable goes by forging level, so a piece of tier 1 looks up 10 + 1 + 1 = 12, the level of
  // tier 2.
  if (is_type(slot)) return craftable(slot, HOLY_FROM + tier + 1);
  const std::string stem = stem_of(d.name);
  std::vector<Int> out;
  for (const auto& [id, g] : *gear) {
    if (is_holy(*g) && tier_of(*g) == tier + 1 && (g->equip ? g->equip->slot : std::string()) == slot &&
        stem_of(g->name) == stem)
      out.push_back(id);
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace ks2::rules::forging
