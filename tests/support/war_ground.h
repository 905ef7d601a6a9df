// A Guild War battleground's terrain file (map 250) of 260 x 340 cells of 16 x 8 pixels:
// the arena inside the walls (columns 80 to 220, rows 50 to 250), Blue's prep area across
// the one-cell wall of column 79 (columns 20 to 78, rows 200 to 330) and Red's far off
// (columns 230 to 255, rows 300 to 335). Each team's spawns lie where the war puts them.
#pragma once

#include <string>

#include "rules/maps/walkmap.h"
#include "tests/support/map_writer.h"

namespace ks2::test {

inline std::string war_ground_map() {
  MapWriter w;
  w.grid(16, 8, 260, 340, rules::walkmap::BLOCKED);
  w.rect(80, 50, 220, 250, 0);
  w.rect(20, 200, 78, 330, 0);
  w.rect(230, 300, 255, 335, 0);
  return w.bytes();
}

}  // namespace ks2::test
