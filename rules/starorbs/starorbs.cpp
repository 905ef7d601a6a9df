/*
 * Keeps up to seven numbered balls, each lying on one cell of a wild map, in a JSON store, and
 * answers where they are. Lookups go through balls(), which first rolls a place for every number
 * lacking one, so even on_map, nearest, at_ball or hint may change the store. reroll moves a
 * single ball and leaves the others where they lie. The tracker functions work from item ids
 * alone, and wish_prize draws from pools its caller supplies.
 */
#include "rules/starorbs/starorbs.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

#include "core/error.h"
#include "core/log.h"
#include "rules/common/data_dir.h"
#include "rules/common/store.h"
#include "rules/encounters/tables.h"
#include "rules/events/labels.h"
#include "rules/treasure.h"

namespace ks2::rules::starorbs {

namespace {

using core::Json;

// A member of a ball record as a whole number; 0 when absent.
std::int64_t member_int(const Json& ball, std::string_view key) {
  const Json& v = core::member(ball, key);
  if (v.is_null()) return 0;
  const auto n = core::as_whole(v);
  if (!n) throw core::ValueError("a ball's " + std::string(key) + " is not a whole number: " + v.dump());
  return *n;
}

}  // namespace

// Returns the first fault as text, or an empty string for a document that passes. Absent and null
// members pass, as do entries that are not objects, because the readers below treat those as 0 or
// step over them. A number that is not whole is refused here, since member_int would throw on it
// in the middle of a lookup.
std::string check_document(const Json& doc) {
  const Json& list = core::member(doc, "balls");
  if (list.is_null()) return {};
  if (!list.is_array()) return "balls is not a list";
  for (const Json& ball : list) {
    if (!ball.is_object()) continue;
    for (const char* key : {"n", "map", "col", "row"}) {
      const Json& v = core::member(ball, key);
      if (v.is_null()) continue;
      const std::optional<std::int64_t> n = core::as_whole(v);
      if (!n) return std::string("a ball's ") + key + " is not a whole number";
      if (*n < 0) return std::string("a ball's ") + key + " is below 0";
    }
  }
  return {};
}

// Of two records with the same number the later one wins. A record without a number lands under 0,
// which balls() leaves out of its list.
std::map<std::int64_t, Ball> index_balls(const Json& list) {
  std::map<std::int64_t, Ball> by_number;
  for (const Json& b : list)
    if (b.is_object()) by_number[member_int(b, "n")] = b;
  return by_number;
}

namespace {

// The balls' store: its document and stamp are the design's `_state` and `_mtime`, and its
// `Store::read` and `edit` the design's `_load` and `_save` (rules/common/README.md).
store::ModuleStore& module_store() {
  // Built on the first call and shared by every function here; check_document is handed over as
  // the store's check, and a document without a list gets an empty one.
  static store::ModuleStore s("KS2_STARORBS_PATH", "starorbs.json", [](const std::filesystem::path& path) {
    return store::Options{
        .path = path,
        .logger = LOGGER,
        .fill_defaults =
            [](Json& doc) {
              if (!doc.contains("balls")) doc["balls"] = Json::array();
            },
        .check = check_document,
        .undo_failed = true,
        .dump = core::DumpOptions{.indent = 1, .ascii = true},
    };
  });
  return s;
}

store::Store& the_store() {
  return module_store().get();
}

std::string pairs_of(const Json& list) {
  std::string out = "[";
  for (const Json& b : list) {
    if (out.size() > 1) out += ", ";
    out += "(" + std::to_string(member_int(b, "n")) + ", " + std::to_string(member_int(b, "map")) + ")";
  }
  return out + "]";
}

}  // namespace

// The position in TRACKERS doubles as the count of balls held: 49025 gives 0, 49053 gives 4, and
// an id outside the list gives -1.
int mounted(std::int64_t item_type) {
  const auto it = std::find(TRACKERS.begin(), TRACKERS.end(), item_type);
  return it == TRACKERS.end() ? -1 : static_cast<int>(it - TRACKERS.begin());
}

bool is_tracker(std::int64_t item_type) {
  return mounted(item_type) >= 0;
}

std::optional<std::int64_t> next_tracker(std::int64_t item_type) {
  const int n = mounted(item_type);
  // The full tracker, at position 7, has no successor; going on would index one past the eight
  // entries.
  if (n < 0 || n >= BALLS) return std::nullopt;
  return TRACKERS[static_cast<std::size_t>(n + 1)];
}

std::vector<std::int64_t> wild_maps() {
  std::vector<std::int64_t> out;
  for (const auto& [map_no, table] : encounters::all_encounter_tables()) {
    if (!encounters::enabled(table)) continue;
    if (core::truthy(core::member(*table, "level_range")) && core::truthy(core::member(*table, "monsters")))
      out.push_back(map_no);
  }
  // Sorted so that a shuffle starts from the same order whatever order the tables come in, which
  // lets a given random source repeat its result.
  std::sort(out.begin(), out.end());
  return out;
}

std::optional<Ball> roll_ball(std::int64_t n, rng::Source* rng) {
  rng::Source& src = rng::or_default(rng);
  std::vector<std::int64_t> maps = wild_maps();
  // Walking a shuffled list tries each map at most once, so a map without a grid or without
  // candidate cells just passes the turn to the next, and the loop is sure to end.
  src.shuffle(maps);
  for (const std::int64_t map_no : maps) {
    const treasure::Grid grid = treasure::walk_for(map_no);
    if (!grid) continue;
    const treasure::Cells cells = treasure::_candidate_cells(grid);
    if (!cells || cells->empty()) continue;
    const walkmap::Cell& cell = src.choice(*cells);
    return Json{{"n", n}, {"map", map_no}, {"col", cell.c}, {"row", cell.r}};
  }
  core::log::get(LOGGER)->warn("star orbs: no wild map has a walkable grid");
  return std::nullopt;
}

std::filesystem::path store_path() {
  return module_store().path();
}

void place_store(std::optional<std::filesystem::path> file) {
  module_store().place(std::move(file));
}

std::string store_fault() {
  return module_store().fault();
}

std::vector<Ball> balls() {
  bool rolled = false;
  Json kept = the_store().edit_now([&](Json& doc, bool& changed) {
    std::map<std::int64_t, Json> by_number = index_balls(doc["balls"]);
    // Numbers are filled one by one: a record that names a map is kept as it is, while a missing
    // one, or one whose map is absent or 0, is rolled. If no map can take a ball, the number keeps
    // whatever it had and the next call tries again.
    for (std::int64_t n = 1; n <= BALLS; ++n) {
      const auto it = by_number.find(n);
      if (it != by_number.end() && core::truthy(core::member(it->second, "map"))) continue;
      if (auto ball = roll_ball(n)) {
        by_number[n] = std::move(*ball);
        rolled = changed = true;
      }
    }
    // The map is ordered by key, so the list comes out in ascending number; numbers outside 1 to 7
    // are dropped.
    Json list = Json::array();
    for (auto& [n, b] : by_number)
      if (n >= 1 && n <= BALLS) list.push_back(std::move(b));
    doc["balls"] = list;
    return list;
  });
  if (rolled) core::log::get(LOGGER)->info("star orbs: rolled -> {}", pairs_of(kept));
  return std::vector<Ball>(kept.begin(), kept.end());
}

// Every record numbered n goes out, duplicates included, before the fresh one is added. When the
// roll fails the ball is simply gone from the list, nothing is returned, and the next balls()
// tries to place it again.
std::optional<Ball> reroll(std::int64_t n) {
  std::optional<Ball> fresh;
  the_store().edit_now([&](Json& doc, bool& changed) {
    fresh = roll_ball(n);
    Json list = Json::array();
    for (const Json& b : doc["balls"])
      if (!b.is_object() || member_int(b, "n") != n) list.push_back(b);
    if (fresh) list.push_back(*fresh);
    // Restores number order after the append; entries that are not objects sort as 0, and the
    // stable sort keeps equal ones in their existing order.
    std::stable_sort(list.begin(), list.end(), [](const Json& a, const Json& b) {
      return (a.is_object() ? member_int(a, "n") : 0) < (b.is_object() ? member_int(b, "n") : 0);
    });
    doc["balls"] = std::move(list);
    changed = true;
  });
  core::log::get(LOGGER)->info("star orbs: ball {} rolled again -> map {}", n,
                               fresh ? std::to_string(member_int(*fresh, "map")) : std::string("None"));
  return fresh;
}

std::vector<Ball> on_map(std::int64_t map_no) {
  std::vector<Ball> out;
  for (Ball& b : balls())
    if (member_int(b, "map") == map_no) out.push_back(std::move(b));
  return out;
}

std::pair<std::optional<Ball>, double> nearest(std::int64_t map_no, double x, double y) {
  const walkmap::Cell at = treasure::cell_of(map_no, x, y);
  std::optional<Ball> best;
  double best_d = std::numeric_limits<double>::infinity();
  for (Ball& b : on_map(map_no)) {
    // Distance is the larger of the column and row gaps, in cells, so a diagonal step counts as
    // one: 3 columns and 5 rows away is 5.
    const auto d = static_cast<double>(
        std::max(std::llabs(member_int(b, "col") - at.c), std::llabs(member_int(b, "row") - at.r)));
    // The strict comparison leaves a tie with the ball met first, which is the lower number. With
    // no ball on the map the distance stays infinite.
    if (d < best_d) {
      best_d = d;
      best = std::move(b);
    }
  }
  return {std::move(best), best_d};
}

std::optional<Ball> at_ball(std::int64_t map_no, double x, double y) {
  auto [ball, d] = nearest(map_no, x, y);
  if (ball && d <= static_cast<double>(RADIUS)) return ball;
  return std::nullopt;
}

std::string hint(std::int64_t map_no, double x, double y) {
  const auto [ball, d] = nearest(map_no, x, y);
  if (!ball) {
    // With no ball on this map, one of all the balls is picked at random and only its map is
    // named, so repeated hints may point to different maps.
    const std::vector<Ball> all = balls();
    if (all.empty()) return "The tracker is silent.";
    const Ball& pick = rng::thread_source().choice(all);
    return "The tracker strains toward " + events::map_label(member_int(pick, "map")) + ".";
  }
  const treasure::Grid grid = treasure::walk_for(map_no);
  // The ball was rolled on this map's grid; a grid that no longer reads measures in the
  // cells the position was found in.
  const int cw = grid ? grid->cell_w() : treasure::DEFAULT_CELL_W;
  const int ch = grid ? grid->cell_h() : treasure::DEFAULT_CELL_H;
  // The ball stands at its cell's middle pixel (whole pixels, as the grid counts them).
  const std::int64_t ball_x = member_int(*ball, "col") * cw + cw / 2;
  const std::int64_t ball_y = member_int(*ball, "row") * ch + ch / 2;
  const auto bx = static_cast<double>(ball_x);
  const auto by = static_cast<double>(ball_y);
  // atan2 gives -180 to 180 degrees; negative angles are shifted up by 360. 0 points along growing
  // x and 90 along growing y, the way rows count.
  double angle = std::fmod(std::atan2(by - y, bx - x) * 180.0 / M_PI, 360.0);
  if (angle < 0) angle += 360.0;
  // Adding half a sector centres each 45-degree sector on its direction. An angle of 350 gives
  // 372.5 / 45, floored to 8, and the remainder brings it back to sector 0 beside angle 10.
  const auto sector = static_cast<std::int64_t>(std::floor((angle + 22.5) / 45.0)) % 8;
  const char* band = d <= RADIUS        ? "very close"
                     : d <= CLOSE_CELLS ? "close"
                     : d <= NEAR_CELLS  ? "near"
                                        : "far";
  return std::string("The tracker hums: a Star Orb lies ") + band + ", to the " +
         COMPASS[static_cast<std::size_t>(sector)] + ".";
}

std::optional<std::pair<std::int64_t, std::string>> wish_prize(const Json& character, std::int64_t pick,
                                                               const PoolItems& pool_items,
                                                               rng::Source* rng) {
  rng::Source& src = rng::or_default(rng);
  if (pick == WISH_ARMOR) {
    const auto ids = pool_items(character, Json{{"aod", Json::array({AOD_PLUS})}});
    if (ids.empty()) return std::nullopt;
    return std::pair{src.choice(ids), std::string("armor")};
  }
  if (pick != WISH_EGG) return std::nullopt;
  std::string tier = src.random() < SAINT_CHANCE ? "saint" : "deity";
  auto ids = pool_items(character, Json{{"tier", tier}});
  // An empty saint pool falls back to deity, and tier changes with it so the returned word names
  // the pool the item really came from. The second emptiness test must stay ahead of the choice,
  // which needs at least one id.
  if (ids.empty()) {
    tier = "deity";
    ids = pool_items(character, Json{{"tier", tier}});
  }
  if (ids.empty()) return std::nullopt;
  return std::pair{src.choice(ids), tier};
}

namespace testing {
void reset() {
  module_store().reset();
}
}  // namespace testing

}  // namespace ks2::rules::starorbs
