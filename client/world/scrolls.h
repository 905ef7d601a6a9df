// Teleport scrolls: a scroll used from the bag opens a box of choices like an NPC's page.
// `dialogue` turns the scroll's spec into a page in the NPC dialogue schema ({"text",
// "choices"}), so the conversation runs it unchanged: a "teleport" choice asks the server
// to move the character, a "scroll_use" choice (the winged scroll's Yes) sends the bag use,
// and the closing choice closes the box. Destinations are rolled as the box opens: a step
// beside a town's Nurse, or a random spot of a wild map's largest walkable region.
// Main thread only (the walk grid cache is not locked).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>

#include "client/net/session.h"
#include "core/json.h"
#include "rules/items/families.h"
#include "rules/maps/walkmap.h"

namespace ks2::client::world::scrolls {

inline constexpr std::pair<int, int> NURSE_OFFSET{60, 0};
inline constexpr std::string_view DECLINE = "#YNo.#E";
inline constexpr std::string_view NO_NURSE = " (no Nurse there yet)";
// Where a wild zone's arrival falls when its walk grid cannot be read or has no walkable
// cell.
inline constexpr std::pair<std::int64_t, std::int64_t> FALLBACK_SPOT{2000, 1500};

// A destination: the map number the teleport request carries and a pixel position.
struct Spot {
  std::int64_t map = 0, x = 0, y = 0;
  friend bool operator==(const Spot&, const Spot&) = default;
};

using Rng = std::mt19937_64;

// The scroll's figures, or null for an item that is no scroll (the design's `is_scroll` is
// whether this gives something).
const rules::items::ScrollSpec* spec(std::int64_t item_type);
// The map number of a zone name: the three or four digits of its map stem ("Map321" is
// 321); 0 when the stem carries no such number.
std::int64_t map_no(std::string_view zone);
// A step to the right of the town's Nurse; nothing when its map has none.
std::optional<Spot> nurse_spot(std::string_view town);
// A random cell centre of the largest walkable region of the zone's walk grid (ties to the
// region met first in row-major order); FALLBACK_SPOT on the zone's map when the grid
// cannot be read or has no walkable cell. `rng` null uses the process-wide generator.
Spot random_spot(std::string_view zone, Rng* rng = nullptr);
// The same on a grid in hand, for map number `map`; nothing when it has no walkable cell.
std::optional<Spot> random_spot_on(const rules::walkmap::WalkMap& grid, std::int64_t map, Rng& rng);
// The box of the scroll in `slot`: its title and its page; nothing for an item that is no
// teleport scroll. `session` is read only for its scroll marks.
std::optional<std::pair<std::string, core::Json>> dialogue(std::int64_t item_type, std::int64_t slot,
                                                           const net::Session* session = nullptr,
                                                           Rng* rng = nullptr);

namespace testing {
// Replaces how a stem's walk grid is read (nothing: the art layer's map file) and forgets
// the cache.
using GridLoader = std::function<std::optional<rules::walkmap::WalkMap>(std::string_view stem)>;
void set_grid_loader(GridLoader loader);
}  // namespace testing

}  // namespace ks2::client::world::scrolls
