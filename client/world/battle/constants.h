// The battle module's constants that the world reads before a fight: which battle sheets
// are player characters' and the facing a pet's battle sprite takes.
#pragma once

#include <cstdint>

namespace ks2::client::world::battle {

// The facing of a pet on the player's side, and of a character whose sheet is not a
// player sheet (0 NE, 1 SW, 2 NW, 3 SE).
inline constexpr int PET_FACING = 1;

// Whether `file` is one of the player characters' battle sheets: base + 10 x tier for
// base 1 to 8 and tier 0 to 2 (1-8, 11-18, 21-28).
constexpr bool is_player_sheet(std::int64_t file) {
  if (file < 1 || file > 28) return false;
  const std::int64_t base = file % 10;
  return base >= 1 && base <= 8;
}

}  // namespace ks2::client::world::battle
