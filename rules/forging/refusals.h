// The lines the forge answers a refused request with: nine fixed texts and seven composed
// from the rules. The server's character store picks the line; the client only shows it.
#pragma once

#include <string>
#include <string_view>

#include "core/seam.h"
#include "rules/forging/costs.h"

namespace ks2::rules::forging {

inline constexpr std::string_view REFUSE_FIGHT = "Not in a fight.";
inline constexpr std::string_view REFUSE_ALREADY = "You already have a trade.";
inline constexpr std::string_view REFUSE_BAD_TYPE = "Choose Weapon, Armor, Helm or Shoe.";
inline constexpr std::string_view REFUSE_NOT_FORGER = "You are not a forger.";
inline constexpr std::string_view REFUSE_SAME_TRADE = "That is already your trade.";
inline constexpr std::string_view REFUSE_NOT_YOUR_TRADE = "That is not your trade's work.";
inline constexpr std::string_view REFUSE_NO_ROOM = "Your bag is full.";
inline constexpr std::string_view REFUSE_TOP_TIER = "That piece is at the Holy Set's top tier.";
inline constexpr std::string_view REFUSE_NOT_TEN = "Bring a +10 piece of your own trade.";

// "A Weapon Durarar Adiduradaz 3 crafts pieces up to level 3."
std::string refuse_level(std::string_view forge_type, Int level);
// "Bring a <ore>." or "Bring <n> <ore>." A craft costs stones and gold here, never ore, so
// the forge has no refusal that asks for it.
KS2_BY_DESIGN std::string refuse_ore(Int level);
// "A Shoe Forger works only Shoe pieces and Mauves."
std::string refuse_trade(std::string_view forge_type);
// "Bring <cost_label>."
std::string refuse_cost(const Cost& cost);
// "Only a Holy Forging God 12 may raise a piece to tier 2."
std::string refuse_upgrade(Int to_tier);
// "Only a Holy Forging God 11 may reforge a +10 into a Holy piece."
std::string refuse_reforge();
// "Only a Holy Forging God 11 may roll a tier 1 Holy piece."
std::string refuse_holy(Int tier);

}  // namespace ks2::rules::forging
