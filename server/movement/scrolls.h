// Where a teleport scroll may carry its holder, judged on the server's own records: the
// scroll specs of the item rules (rules/items/families.h), the zone registry, the NPC file
// and the walk grids of the maps the server serves. A town scroll ("town", "towns") sets
// its holder down a step to the right of the Nurse of one of its towns (the first NPC of
// that town's map named "Nurse", NURSE_OFFSET beside her); a zones scroll on a cell of the
// largest walkable region of one of its zones' maps, a cell's centre as the client rolls it.
// A place the zone registry does not know is no destination. None of these scrolls is
// spent by the move; the winged scroll ("mark") moves through its own bag use.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "server/movement/grids.h"

namespace ks2::server::movement {

// The arrival beside a town's Nurse: a step to her right.
inline constexpr std::pair<std::int64_t, std::int64_t> NURSE_OFFSET{60, 0};

struct ScrollSpot {
  std::int64_t map = 0, x = 0, y = 0;
  friend bool operator==(const ScrollSpot&, const ScrollSpot&) = default;
};

// The map number of a zone the registry knows by that name; nothing for an unknown name.
std::optional<std::int64_t> known_zone_map(std::string_view zone);
// The arrival beside the town's Nurse, or nothing (an unknown town, or no Nurse on its map).
std::optional<ScrollSpot> nurse_arrival(std::string_view town);
// Whether a scroll of `item_type` may set its holder down at `to`. `maps` judges a zones
// scroll's cell (without it, or for a map without a grid, only the map is judged).
bool scroll_reaches(std::int64_t item_type, const ScrollSpot& to, const MapGrids* maps);

}  // namespace ks2::server::movement
