/*
 * Checks whether a scroll item can bring a character to a given spot. scroll_reaches looks up the
 * item's spec and branches on its kind: town scrolls must match the spot beside a nurse from
 * nurse_arrival, zone scrolls a cell centre accepted by zone_spot, and both resolve place names
 * through known_zone_map.
 */
#include "server/movement/scrolls.h"

#include "core/text.h"
#include "rules/items/families.h"
#include "rules/maps/zones.h"
#include "rules/npcgate.h"

namespace ks2::server::movement {

namespace {

namespace walkmap = rules::walkmap;

// Whether `to` is a spot a zones scroll rolls on `zone`'s map.
bool zone_spot(std::string_view zone, const ScrollSpot& to, const MapGrids* maps) {
  const auto map = known_zone_map(zone);
  if (!map || *map != to.map) return false;
  const walkmap::WalkMap* grid = maps ? maps->grid(to.map) : nullptr;
  // Without a grid the cell cannot be judged: any spot on the right map passes, provided the map
  // table, if given, knows the map.
  if (!grid) return !maps || maps->has_map(to.map);
  const walkmap::Cell cell = grid->cell_of(static_cast<double>(to.x), static_cast<double>(to.y));
  const auto region = grid->largest_region();
  if (!region || grid->component(cell.c, cell.r) != *region) return false;
  const walkmap::Point centre = grid->center(cell.c, cell.r);
  // The centre is cut to whole pixels first, so a centre coordinate of 24.5 is matched by 24, and
  // other pixels of the cell are refused.
  return static_cast<std::int64_t>(centre.x) == to.x && static_cast<std::int64_t>(centre.y) == to.y;
}

}  // namespace

std::optional<std::int64_t> known_zone_map(std::string_view zone) {
  if (zone.empty()) return std::nullopt;
  const std::string stem = rules::zones::map_stem_for_zone(zone);
  const std::string label = rules::zones::label_for_map(stem);
  // The name must be the label or the stem of the map it resolved to, ASCII case aside; a stem
  // returned for some other name does not count.
  if (!core::text::iequals_ascii(label, zone) && !core::text::iequals_ascii(stem, zone)) return std::nullopt;
  const std::int64_t n = rules::zones::map_number(stem);
  return n > 0 ? std::optional(n) : std::nullopt;
}

std::optional<ScrollSpot> nurse_arrival(std::string_view town) {
  const auto map = known_zone_map(town);
  if (!map) return std::nullopt;
  const rules::npcgate::IndexPtr idx = rules::npcgate::index();
  for (const auto& [id, rec] : idx->npcs)
    if (rec.map == *map && rec.name == "Nurse")
      return ScrollSpot{*map, rec.x + NURSE_OFFSET.first, rec.y + NURSE_OFFSET.second};
  return std::nullopt;
}

bool scroll_reaches(std::int64_t item_type, const ScrollSpot& to, const MapGrids* maps) {
  if (item_type < 0 || item_type > 0xFFFFFFFFll) return false;
  const rules::items::ScrollSpec* spec =
      rules::items::teleport_scroll(static_cast<rules::items::ItemType>(item_type));
  if (!spec) return false;
  // A town without a nurse gives an empty optional, which equals no spot.
  if (spec->kind == "town") return nurse_arrival(spec->town) == to;
  if (spec->kind == "towns") {
    for (const std::string_view town : spec->places)
      if (nurse_arrival(town) == to) return true;
    return false;
  }
  if (spec->kind == "zones") {
    for (const std::string_view zone : spec->places)
      if (zone_spot(zone, to, maps)) return true;
  }
  return false;
}

}  // namespace ks2::server::movement
