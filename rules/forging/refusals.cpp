/*
 * Composes refusal sentences from the same labels, rank names, prices and level constants that the
 * forging rules use, so the numbers a player reads follow those rules. These functions only build
 * text and do not decide whether a request is refused.
 */
#include "rules/forging/refusals.h"

#include "rules/forging/trade.h"
#include "rules/items/catalog.h"

namespace ks2::rules::forging {

std::string refuse_level(std::string_view forge_type, Int level) {
  return "A " + rank_name(forge_type, level) + " crafts pieces up to level " + std::to_string(level) + ".";
}

std::string refuse_ore(Int level) {
  const Int n = ores_per_craft();
  const std::string name = items::get(ore_for(level))->name;
  if (n > 1) return "Bring " + std::to_string(n) + " " + name + ".";
  return "Bring a " + name + ".";
}

std::string refuse_trade(std::string_view forge_type) {
  const std::string t = label(forge_type);
  return "A " + t + " Forger works only " + t + " pieces and Mauves.";
}

std::string refuse_cost(const Cost& cost) {
  return "Bring " + cost_label(cost) + ".";
}

std::string refuse_upgrade(Int to_tier) {
  return "Only a Holy Forging God " + std::to_string(upgrade_level(to_tier)) + " may raise a piece to tier " +
         std::to_string(to_tier) + ".";
}

std::string refuse_reforge() {
  return "Only a Holy Forging God " + std::to_string(REFORGE_LEVEL) + " may reforge a +10 into a Holy piece.";
}

// The level named is the sum that holy_tier_allowed compares with: tier 1 asks for level 11, tier
// 3 for level 13.
std::string refuse_holy(Int tier) {
  return "Only a Holy Forging God " + std::to_string(HOLY_FROM + tier) + " may roll a tier " +
         std::to_string(tier) + " Holy piece.";
}

}  // namespace ks2::rules::forging
