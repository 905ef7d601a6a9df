// Hunts and sweeps: a hunt quest sends the character to catch a pet on a map chosen by
// the character's level (only a pet whose uid reaches the floor rolled at the accept
// counts); a sweep quest leaves each of its sweep stages at one walkable spot of one map,
// rolled at the accept, one per region of the map's ground. Server-side rules; pure
// functions of their arguments, the encounter tables (rules/encounters), the walk
// grids (rules/treasure) and the random source; any thread. Malformed definition data
// throws core::ValueError and nothing is written.
//
// Records: a hunt {"map", "floor"}; the sweep spots a list of spot records {"map", "col",
// "row"}, the n-th for the quest's n-th sweep stage.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "core/json.h"
#include "rules/common/rng.h"

namespace ks2::rules::quests {

// The reach around a sweep spot, in walk-grid cells, when the sweep block names none.
inline constexpr std::int64_t SWEEP_RADIUS = 8;
// A sweep block's split of the map's ground when it names none.
inline constexpr std::int64_t SWEEP_COLS = 4;
inline constexpr std::int64_t SWEEP_ROWS = 2;

// The hunt for that level, or nothing without a usable band: the first band holding the
// level, failing that the last band whose low end the level reaches (bands without maps
// never count). Draws one choice among the band's maps.
std::optional<core::Json> roll_hunt(const core::Json& quest, std::int64_t level, std::int64_t next_pet_uid,
                                    rng::Source* rng = nullptr);
// The pet species a catch on that map can yield, by its wild table's monsters.
std::set<std::int64_t> hunt_species(std::int64_t map_no);
// The sweep spots of an accept: at most one per sweep stage, possibly none (no ground, no
// sweep stage). The regions are rolled either way. A cols or rows outside
// 0..treasure::MAX_REGION_SPLIT is an error of the definition.
std::vector<core::Json> roll_sweep(const core::Json& quest, rng::Source* rng = nullptr);
// The block's reach (SWEEP_RADIUS without one); a null quest counts as none.
std::int64_t sweep_radius(const core::Json& quest);
// A copy of the spot of the entry's current sweep stage, or nothing (an unknown quest, a
// stage that is not a sweep stage, a sweep stage past the rolled spots).
std::optional<core::Json> sweep_spot(std::int64_t quest_id, const core::Json& entry);

}  // namespace ks2::rules::quests
