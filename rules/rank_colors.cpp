#include "rules/rank_colors.h"

#include <algorithm>

#include "rules/stats/stats.h"

namespace ks2::rules::rank_colors {

Rgb skill_color(std::int64_t total) {
  Rgb out = TEXT_COLOR;
  for (const auto& [need, colour] : SKILL_COLORS) {
    if (total >= need) out = colour;
  }
  return out;
}

Rgb reborn_color(std::int64_t reborn) {
  const auto last = static_cast<std::int64_t>(REBORN_COLORS.size()) - 1;
  return REBORN_COLORS[static_cast<std::size_t>(std::clamp<std::int64_t>(reborn, 0, last))];
}

std::string_view rank_name(std::int64_t index) {
  const auto last = static_cast<std::int64_t>(RANKS.size()) - 1;
  return RANKS[static_cast<std::size_t>(std::clamp<std::int64_t>(index, 0, last))];
}

std::string_view rank_for(std::int64_t level, std::int64_t reborn) {
  // The stat rules are linked in and called directly (design names: _stats, _STATS, the
  // handle of them bound on first use).
  return stats::rank_for(level, reborn);
}

}  // namespace ks2::rules::rank_colors
