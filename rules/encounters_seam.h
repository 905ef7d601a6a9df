// The encounter and monster tables as the hunt rules read them, behind one small seam
// until those tables are part of the library. The encounter rules install their lookups
// with `install` at start-up; until then the stand-ins answer as tables that hold no
// map and no monster.
//
// Safe from any thread: `install` swaps the whole set under a lock.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "core/json.h"

namespace ks2::rules::encounters_seam {

struct EncounterTables {
  // The wild table of a map exactly as authored (a table switched off included), or nothing.
  std::function<std::optional<core::Json>(std::int64_t map_no)> wild_table;
  // The monster record under that id, or nothing.
  std::function<std::optional<core::Json>(std::int64_t monster_id)> monster_def;
};

// Puts `tables` in place; a member left empty keeps its stand-in.
void install(EncounterTables tables);
// Back to the stand-ins (tests).
void reset();

std::optional<core::Json> wild_table(std::int64_t map_no);
std::optional<core::Json> monster_def(std::int64_t monster_id);

}  // namespace ks2::rules::encounters_seam
