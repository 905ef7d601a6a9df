/*
 * Turns a scroll item into a dialogue page whose choices carry their destinations. The scroll's
 * kind decides the page: a mark scroll reads the session's marks, town scrolls look for a Nurse on
 * the town's map, and zone scrolls roll a cell of the zone's walk grid. Grids are read on first
 * need and kept per map stem, failures included, so a bad grid leads to the fallback spot without
 * being read again. The loader, the grid cache and the default generator are process-wide state
 * shared by the calls.
 */
#include "client/world/scrolls.h"

#include <map>

#include "client/world/npc.h"
#include "client/world/zones.h"
#include "core/error.h"
#include "core/log.h"
#include "rules/items/catalog.h"
#include "rules/maps/zones.h"

namespace ks2::client::world::scrolls {

namespace {

using core::Json;
namespace walkmap = rules::walkmap;

const auto& logger() {
  static auto l = core::log::get("ks2.scrolls");
  return l;
}

// Starts out empty, and an empty loader makes _walkmap read the map file.
testing::GridLoader& loader() {
  static testing::GridLoader l;
  return l;
}

// Stem -> its walk grid, or nothing when it could not be read (kept: never retried).
std::map<std::string, std::optional<walkmap::WalkMap>, std::less<>>& walkmaps() {
  static std::map<std::string, std::optional<walkmap::WalkMap>, std::less<>> cache;
  return cache;
}

// Both a grid without cells and a read that throws are stored as an empty entry, so the warning
// appears once per stem until the cache is cleared.
const std::optional<walkmap::WalkMap>& _walkmap(std::string_view stem) {
  auto& cache = walkmaps();
  if (auto it = cache.find(stem); it != cache.end()) return it->second;
  std::optional<walkmap::WalkMap> grid;
  try {
    if (loader()) {
      grid = loader()(stem);
    } else {
      grid = zones::load_walkmap(zones::map_file_for_zone(rules::zones::label_for_map(stem)));
    }
    if (!grid) logger()->warn("the walk grid of {} has no cells; its scroll spots stay closed", stem);
  } catch (const std::exception& e) {
    logger()->warn("the walk grid of {} cannot be read ({}); its scroll spots stay closed", stem, e.what());
  }
  // Map nodes do not move when other stems are added, so the returned reference holds until
  // set_grid_loader clears the cache.
  return cache.emplace(std::string(stem), std::move(grid)).first->second;
}

Rng& default_rng() {
  static Rng rng{std::random_device{}()};
  return rng;
}

// Without a spot the choice is a label with the `missing` text appended and no "teleport" key, so
// it carries no destination.
Json teleport_choice(std::string label, const std::optional<Spot>& spot, std::string_view missing) {
  if (!spot) return Json{{"label", label + std::string(missing)}};
  return Json{{"label", std::move(label)},
              {"teleport", {{"map", spot->map}, {"x", spot->x}, {"y", spot->y}}}};
}

}  // namespace

const rules::items::ScrollSpec* spec(std::int64_t item_type) {
  // Numbers outside the unsigned 32-bit range are turned away before the cast, which could
  // otherwise change them into another item's type.
  if (item_type < 0 || item_type > 0xFFFFFFFFll) return nullptr;
  return rules::items::teleport_scroll(static_cast<rules::items::ItemType>(item_type));
}

std::int64_t map_no(std::string_view zone) {
  const std::string stem = rules::zones::map_stem_for_zone(zone);
  // Three characters of prefix plus three or four digits make a length of 6 or 7. For "Map321" the
  // loop builds 3, 32, 321; any other character after the prefix gives 0.
  if (stem.size() < 6 || stem.size() > 7) return 0;
  std::int64_t n = 0;
  for (char c : std::string_view(stem).substr(3)) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

std::optional<Spot> nurse_spot(std::string_view town) {
  const std::string stem = rules::zones::map_stem_for_zone(town);
  for (const npc::NPCRef& npc : npc::npcs_for_map(stem)) {
    if (!npc) continue;
    // The English name is compared when there is one, the plain name otherwise. The match is
    // exact, and the first Nurse in the map's list wins.
    const std::string& name = npc->name_en.empty() ? npc->name : npc->name_en;
    if (name == "Nurse") return Spot{map_no(town), npc->x + NURSE_OFFSET.first, npc->y + NURSE_OFFSET.second};
  }
  return std::nullopt;
}

// Gathers every cell of the largest region and draws one with equal chance, so the cost is a full
// pass over the grid per call.
std::optional<Spot> random_spot_on(const walkmap::WalkMap& grid, std::int64_t map, Rng& rng) {
  const std::optional<std::int32_t> biggest = grid.largest_region();
  if (!biggest) return std::nullopt;
  std::vector<std::pair<std::int64_t, std::int64_t>> cells;
  for (std::int64_t r = 0; r < grid.rows(); ++r)
    for (std::int64_t c = 0; c < grid.cols(); ++c)
      if (grid.component(c, r) == *biggest) cells.emplace_back(c, r);
  // The upper bound size() - 1 would wrap around on an empty list; the early return above for a
  // grid without a region prevents that.
  std::uniform_int_distribution<std::size_t> pick(0, cells.size() - 1);
  const auto [c, r] = cells[pick(rng)];
  const walkmap::Point p = grid.center(c, r);
  return Spot{map, static_cast<std::int64_t>(p.x), static_cast<std::int64_t>(p.y)};
}

Spot random_spot(std::string_view zone, Rng* rng) {
  const std::string stem = rules::zones::map_stem_for_zone(zone);
  const std::int64_t map = map_no(zone);
  // The fallback keeps the zone's own map number, so a missing grid changes the position and not
  // the map. That number is 0 when the stem carries none.
  const Spot fallback{map, FALLBACK_SPOT.first, FALLBACK_SPOT.second};
  const auto& grid = _walkmap(stem);
  if (!grid) return fallback;
  return random_spot_on(*grid, map, rng ? *rng : default_rng()).value_or(fallback);
}

// Returns nothing both for an item that is no scroll and for a scroll kind not handled below. Each
// page that is built ends with the decline choice.
std::optional<std::pair<std::string, Json>> dialogue(std::int64_t item_type, std::int64_t slot,
                                                     const net::Session* session, Rng* rng) {
  const rules::items::ScrollSpec* s = spec(item_type);
  if (!s) return std::nullopt;
  std::string title = "Teleport Scroll";
  try {
    const auto type = static_cast<rules::items::ItemType>(item_type);
    // The catalog name is optional: an unknown item, an empty name or a lookup that throws leaves
    // the default title in place and the page is still built.
    if (const auto entry = rules::items::get(type);
        rules::items::exists(type) && entry && !entry->name.empty())
      title = entry->name;
  } catch (const std::exception& e) {
    logger()->warn("scroll {}: no catalog name ({})", item_type, e.what());
  }
  const Json decline{{"label", DECLINE}};
  Json choices = Json::array();
  std::string text;
  if (s->kind == "mark") {
    std::optional<net::session::Mark> mark;
    if (session) {
      const auto& marks = session->scroll_marks;
      // A mark stored for this slot comes first; the entry under -1 is used when the slot has
      // none.
      if (auto it = marks.find(slot); it != marks.end())
        mark = it->second;
      else if (auto any = marks.find(-1); any != marks.end())
        mark = any->second;
    }
    // A mark on map 0 counts as no mark. The question changes with it, but the Yes choice below is
    // the same in both cases and carries just the slot, not a destination.
    if (mark && mark->map != 0) {
      text = "Return to #Y" + rules::zones::display_label(rules::zones::stem_for_number(mark->map)) + "#E?";
    } else {
      text = "Mark this spot?";
    }
    choices.push_back(Json{{"label", "#GYes.#E"}, {"scroll_use", slot}});
  } else if (s->kind == "town") {
    text = "Return to #Y" + std::string(s->town) + "#E?";
    choices.push_back(teleport_choice("#GYes.#E", nurse_spot(s->town), NO_NURSE));
  } else if (s->kind == "towns" || s->kind == "zones") {
    text = "Where to?";
    for (std::string_view place : s->places) {
      if (place.empty()) continue;  // a place the world has no zone for yet
      const std::string label = "#G" + std::string(place) + "#E";
      if (s->kind == "towns")
        choices.push_back(teleport_choice(label, nurse_spot(place), NO_NURSE));
      else
        choices.push_back(teleport_choice(label, random_spot(place, rng), {}));
    }
  } else {
    return std::nullopt;
  }
  choices.push_back(decline);
  return std::pair{std::move(title), Json{{"text", text}, {"choices", std::move(choices)}}};
}

namespace testing {
void set_grid_loader(GridLoader l) {
  loader() = std::move(l);
  // Cached grids came from the previous loader and would hide the new one for stems already read.
  walkmaps().clear();
}
}  // namespace testing

}  // namespace ks2::client::world::scrolls
