// The Ingot Exchange, the exp Masters and the weekend rule: parameters of services that
// touch a character's experience or purse, carried out by the character store and asked
// by the world screen.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "core/seam.h"

namespace ks2::rules::items {

// The NPCs of the Ingot Exchange (the development world sells ingots at its guild clerk).
KS2_BY_DESIGN inline constexpr std::array<std::int64_t, 2> INGOT_EXCHANGES{218, 328};
inline constexpr std::int64_t GOLD_INGOT_PRICE = 250000;
// The most Gold Ingots one purchase may buy: its total price stays within a u32.
inline constexpr std::int64_t INGOT_BUY_MAX = 4294967295LL / GOLD_INGOT_PRICE;

struct Master {
  std::int64_t npc;
  std::string_view name;
  std::string_view effect;  // the timer field its hours run on
  std::string_view label;
  std::int64_t hours;       // the allowance per period
  std::string_view period;  // "day" or "week"
};
inline constexpr std::array<Master, 2> MASTERS{{
    {188, "Master Aldric", "double_exp_until", "Double EXP", 2, "day"},
    {465, "Master Sirelle", "triple_exp_until", "Tri-EXP", 2, "week"},
}};
// The NPC ids of the exp Masters, made from MASTERS.
KS2_BY_DESIGN inline constexpr std::array<std::int64_t, MASTERS.size()> DOUBLE_EXP_NPCS = [] {
  std::array<std::int64_t, MASTERS.size()> out{};
  for (std::size_t i = 0; i < MASTERS.size(); ++i) out[i] = MASTERS[i].npc;
  return out;
}();

inline constexpr std::string_view WEEKEND_EXP_EVENT = "weekend_exp";
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 2> WEEKEND_NO_STACK{{
    {"double_exp_until",
     "The Weekend Triple EXP is on: Double EXP stacks with it -- wild fights pay x6 -- and its time still "
     "runs"},
    {"triple_exp_until",
     "The Weekend Triple EXP is on: Tri-EXP stacks with it -- wild fights pay x9 -- and its time still runs"},
}};
// The weekend warning for a timer field, or nothing for any other field.
constexpr std::optional<std::string_view> weekend_no_stack_line(std::string_view field) {
  for (const auto& [f, line] : WEEKEND_NO_STACK) {
    if (f == field) return line;
  }
  return std::nullopt;
}

}  // namespace ks2::rules::items
