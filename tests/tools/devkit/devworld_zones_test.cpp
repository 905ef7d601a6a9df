// The generated zones walked on foot: from every place a character arrives in a zone (a
// released prisoner beside its cell included), each of the zone's exits is reached over
// walkable cells that the HUD does not cover, with the view following the walker as the
// world screen's does (centred, held at the map's edges). Every zone is reached on foot
// from the spawn but the battleground (its warden and heralds send a fighter) and the
// prison (a sentence does), whose cells no walk leaves.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "client/screens/world/world.h"
#include "client/world/mapfile.h"
#include "core/files.h"
#include "rules/common/data_dir.h"
#include "rules/maps/mapcontrol.h"
#include "rules/maps/walkmap.h"
#include "rules/maps/zones.h"
#include "rules/npcgate.h"
#include "rules/prison/cells.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/walk_world.h"
#include "tools/devkit/devworld.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devkit/devworld_talk.h"

namespace ks2::test {
namespace {

namespace world = devkit::world;

constexpr int VIEW_W = 800;
constexpr int VIEW_H = 600;
// What the HUD covers of the view: the portrait's corner, the minimap and the bottom bar.
const std::vector<SDL_Rect> HUD{{0, 0, 195, 105}, {636, 0, 164, 80}, {0, 535, 800, 65}};

struct Zone {
  rules::walkmap::WalkMap grid;
  rules::mapcontrol::Control control;
};

// Where a map point shows in the view when the walker stands on it.
SDL_Point on_screen(int x, int y, int map_w, int map_h) {
  const int cam_x = std::clamp(x - VIEW_W / 2, 0, std::max(0, map_w - VIEW_W));
  const int cam_y = std::clamp(y - VIEW_H / 2, 0, std::max(0, map_h - VIEW_H));
  return {x - cam_x, y - cam_y};
}

bool under_hud(SDL_Point p) {
  return std::any_of(HUD.begin(), HUD.end(), [&](const SDL_Rect& r) { return SDL_PointInRect(&p, &r); });
}

// The cells reached on foot from `starts`, stepping to the four neighbours, over walkable
// cells whose centres the HUD leaves in sight.
std::vector<bool> reached(const rules::walkmap::WalkMap& g, const std::vector<std::pair<int, int>>& starts) {
  const int w = g.cols() * g.cell_w(), h = g.rows() * g.cell_h();
  const auto open = [&](int c, int r) {
    if (c < 0 || r < 0 || c >= g.cols() || r >= g.rows() || !g.cell_walkable(c, r)) return false;
    return !under_hud(on_screen(c * g.cell_w() + g.cell_w() / 2, r * g.cell_h() + g.cell_h() / 2, w, h));
  };
  std::vector<bool> seen(static_cast<std::size_t>(g.cols() * g.rows()), false);
  std::deque<std::pair<int, int>> todo;
  for (const auto& [c, r] : starts) {
    if (!open(c, r) || seen[static_cast<std::size_t>(r * g.cols() + c)]) continue;
    seen[static_cast<std::size_t>(r * g.cols() + c)] = true;
    todo.emplace_back(c, r);
  }
  while (!todo.empty()) {
    const auto [c, r] = todo.front();
    todo.pop_front();
    for (const auto& [dc, dr] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
      const int nc = c + dc, nr = r + dr;
      if (!open(nc, nr) || seen[static_cast<std::size_t>(nr * g.cols() + nc)]) continue;
      seen[static_cast<std::size_t>(nr * g.cols() + nc)] = true;
      todo.emplace_back(nc, nr);
    }
  }
  return seen;
}

TEST(DevWorldZones, EveryExitIsReachedOnFootFromEveryArrivalClearOfTheHud) {
  // The world ctest's walk_world fixture wrote for the run, or, run alone, one written here.
  TempDir own;
  const std::optional<std::filesystem::path> shared = fixture_world();
  if (!shared) world::write_world(own.path(), {.marks = false});
  const std::filesystem::path& dir = shared ? *shared : own.path();
  const ScopedEnv zones_path{"KS2_ZONES_PATH", std::nullopt};
  rules::zones::testing::reset();
  rules::data_dir::set(dir / world::TABLE_DIR);
  struct Forget {
    ~Forget() {
      rules::zones::testing::reset();
      rules::data_dir::reset();
    }
  } forget;
  std::map<std::string, Zone> zones;
  for (const auto& z : world::zones()) {
    const std::string bytes = core::read_file(dir / "map" / (z.stem + ".map"));
    auto grid = rules::walkmap::parse_walkmap(core::as_bytes(bytes), z.stem);
    ASSERT_TRUE(grid) << z.stem;
    zones.emplace(z.stem, Zone{*grid, rules::mapcontrol::parse_control(core::as_bytes(bytes), z.stem)});
  }
  // Where a character arrives in each zone: the start zone's spawn, and the landing of
  // every strip that leads there (the zone registry's point when it moves the landing).
  struct Arrival {
    std::string from;
    std::vector<std::pair<int, int>> cells;
  };
  std::map<std::string, std::vector<Arrival>> arrivals;
  {
    const std::string start = rules::zones::map_stem_for_zone(rules::zones::start_zone());
    const auto& g = zones.at(start).grid;
    const auto [x, y] = client::screens::world::DEFAULT_SPAWN;
    arrivals[start].push_back(
        {"the spawn", {{static_cast<int>(x) / g.cell_w(), static_cast<int>(y) / g.cell_h()}}});
  }
  for (const auto& [stem, zone] : zones) {
    for (const auto& e : zone.control.exits) {
      ASSERT_TRUE(zones.count(e.dest_stem())) << stem << " -> " << e.dest_map;
      const auto& g = zones.at(e.dest_stem()).grid;
      Arrival a{stem + " strip " + std::to_string(e.event_id), {}};
      if (const auto point = rules::zones::arrival_for(stem, e.event_id)) {
        a.cells.emplace_back(static_cast<int>(point->x) / g.cell_w(),
                             static_cast<int>(point->y) / g.cell_h());
      } else {
        for (std::uint32_t r = e.row0; r <= e.row1; ++r)
          for (std::uint32_t c = e.col0; c <= e.col1; ++c) a.cells.emplace_back(c, r);
      }
      arrivals[e.dest_stem()].push_back(std::move(a));
    }
  }
  // A released prisoner is set down in the prison's halls beside its cell.
  {
    const std::string prison = rules::zones::stem_for_number(rules::prison::PRISON_MAP);
    ASSERT_TRUE(zones.count(prison));
    const auto& g = zones.at(prison).grid;
    for (const rules::prison::Cell& c : rules::prison::cells_of(g)) {
      arrivals[prison].push_back(
          {"the release from cell " + std::to_string(c.index),
           {{static_cast<int>(c.out.first) / g.cell_w(), static_cast<int>(c.out.second) / g.cell_h()}}});
    }
  }
  int walked = 0;
  for (const auto& [stem, zone] : zones) {
    const auto& g = zone.grid;
    for (const Arrival& a : arrivals[stem]) {
      const std::vector<bool> seen = reached(g, a.cells);
      EXPECT_TRUE(std::find(seen.begin(), seen.end(), true) != seen.end())
          << stem << ": the arrival from " << a.from << " is blocked or under the HUD";
      for (const auto& e : zone.control.exits) {
        bool out = false;
        for (int r = 0; r < g.rows() && !out; ++r)
          for (int c = 0; c < g.cols() && !out; ++c) {
            const auto flags = g.cells()[static_cast<std::size_t>(r * g.cols() + c)];
            out = (flags & rules::walkmap::EVENT_FLAG) && (flags & 0xFF) == e.event_id &&
                  seen[static_cast<std::size_t>(r * g.cols() + c)];
          }
        EXPECT_TRUE(out) << stem << ": strip " << e.event_id << " (to " << e.dest_map
                         << ") cannot be reached on foot clear of the HUD from " << a.from;
        ++walked;
      }
    }
  }
  EXPECT_GE(walked, 4);
}

// The zones a walker reaches from the start zone through exit strips, and every zone the
// world has: all of them are walked to but the seven a character is sent to.
TEST(DevWorldZones, EveryZoneButTheBattlegroundAndThePrisonIsReachedOnFootFromTheStart) {
  TempDir own;
  const std::optional<std::filesystem::path> shared = fixture_world();
  if (!shared) world::write_world(own.path(), {.marks = false});
  const std::filesystem::path& dir = shared ? *shared : own.path();
  const std::string start = world::zones().front().stem;
  std::set<std::string> walked_to{start};
  std::vector<std::string> todo{start};
  while (!todo.empty()) {
    const std::string at = todo.back();
    todo.pop_back();
    const std::string bytes = core::read_file(dir / "map" / (at + ".map"));
    for (const auto& e : rules::mapcontrol::parse_control(core::as_bytes(bytes), at).exits) {
      if (walked_to.insert(e.dest_stem()).second) todo.push_back(e.dest_stem());
    }
  }
  const std::string prison = rules::zones::stem_for_number(rules::prison::PRISON_MAP);
  for (const auto& z : world::zones()) {
    const bool sent = z.stem == prison || z.stem == world::BATTLEGROUND_STEM || z.stem == world::HQ_STEM ||
                      z.stem == rules::zones::stem_for_number(world::detail::DEV_GOLD_MINE_MAP) ||
                      z.stem == rules::zones::stem_for_number(world::detail::DEV_ASHES_PIT_MAP) ||
                      z.stem == "Map037" || z.stem == "Map095";
    EXPECT_EQ(walked_to.contains(z.stem), !sent) << z.stem << " (" << z.label << ")";
  }
  // The prison's cells: walled pockets of its grid, each a prisoner's floor that reaches no
  // exit strip, with its halls' release spot outside every cell.
  const std::string bytes = core::read_file(dir / "map" / (prison + ".map"));
  const auto grid = rules::walkmap::parse_walkmap(core::as_bytes(bytes), prison);
  ASSERT_TRUE(grid);
  const rules::prison::Prison jail(std::make_shared<const rules::walkmap::WalkMap>(*grid));
  ASSERT_GE(jail.cells().size(), 4u);
  for (const rules::prison::Cell& c : jail.cells()) {
    SCOPED_TRACE("cell " + std::to_string(c.index));
    const auto spot = grid->cell_of(static_cast<double>(c.spot.first), static_cast<double>(c.spot.second));
    EXPECT_TRUE(jail.in_cell(c.index, rules::prison::PRISON_MAP,
                             std::pair<double, double>(c.spot.first, c.spot.second)));
    const std::vector<bool> floor = reached(*grid, {{spot.c, spot.r}});
    for (int r = 0; r < grid->rows(); ++r)
      for (int col = 0; col < grid->cols(); ++col) {
        const auto flags = grid->cells()[static_cast<std::size_t>(r * grid->cols() + col)];
        if (flags & rules::walkmap::EVENT_FLAG) {
          EXPECT_FALSE(floor[static_cast<std::size_t>(r * grid->cols() + col)]) << "a cell reaches a strip";
        }
      }
    for (const rules::prison::Cell& other : jail.cells())
      EXPECT_FALSE(jail.in_cell(other.index, rules::prison::PRISON_MAP,
                                std::pair<double, double>(c.out.first, c.out.second)))
          << "its release spot lies in cell " << other.index;
  }
}

// The pixels of `s` in [x0, x1) x [y0, y1) whose colour `is` takes.
template <typename Is>
int pixels_where(SDL_Surface* s, int x0, int y0, int x1, int y1, Is is) {
  int n = 0;
  SDL_LockSurface(s);
  for (int y = std::max(0, y0); y < std::min(s->h, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(s->w, x1); ++x) {
      const auto px = *reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s->pixels) +
                                                              y * s->pitch + x * 4);
      std::uint8_t r, g, b;
      SDL_GetRGB(px, s->format, &r, &g, &b);
      n += is(r, g, b) ? 1 : 0;
    }
  SDL_UnlockSurface(s);
  return n;
}

// A mine's crystal signs stand clear of the names of whoever stands on a crystal's spot to
// swing at it: the label under a figure (a title, its name and its rank, 7 to 55 pixels
// under its feet, a long name up to 120 pixels wide) falls on plain ground, and each sign
// is there to read over the crystal, above the head of the one on its spot.
TEST(DevWorldZones, ACrystalsSignStandsClearOfTheNamesOnItsSpot) {
  TempDir own;
  const std::optional<std::filesystem::path> shared = fixture_world();
  if (!shared) world::write_world(own.path(), {.marks = false});
  const std::filesystem::path& dir = shared ? *shared : own.path();
  const std::string stem = "Map034";  // the Copperhill Mine
  const std::string bytes = core::read_file(dir / "map" / (stem + ".map"));
  const auto map = client::world::mapfile::load_map_bytes(core::as_bytes(bytes), stem);
  SDL_Surface* s = map.surface.get();
  ASSERT_NE(s, nullptr);
  const auto crystals = world::detail::crystals_of(rules::npcgate::map_number(core::Json(stem)));
  ASSERT_FALSE(crystals.empty());
  // The sign's pale lettering (the map's pictures are JPEG: a little off its colour).
  const auto lettered = [s](int x0, int y0, int x1, int y1) {
    return pixels_where(s, x0, y0, x1, y1,
                        [](int r, int g, int b) { return r >= 200 && g >= 190 && b >= 225; });
  };
  for (const auto& c : crystals) {
    SCOPED_TRACE("crystal at " + std::to_string(c.x) + "," + std::to_string(c.y));
    const int cx = static_cast<int>(c.x), cy = static_cast<int>(c.y);
    EXPECT_EQ(lettered(cx - 60, cy + 5, cx + 60, cy + 56), 0) << "the sign lies where the names go";
    EXPECT_GT(lettered(cx - 60, cy - 120, cx + 60, cy - 72), 30) << "the sign is missing over the crystal";
  }
}

// No gate's sign lies where an NPC's name is drawn: the name under an NPC (its cap-top 23
// pixels under its feet, one line of about 6 pixels a letter) falls on ground that carries
// no sign's lettering (Elder Maren's beside the lane's gate to Harrowgate).
TEST(DevWorldZones, NoGatesSignLiesUnderAnNpcsName) {
  TempDir own;
  const std::optional<std::filesystem::path> shared = fixture_world();
  if (!shared) world::write_world(own.path(), {.marks = false});
  const std::filesystem::path& dir = shared ? *shared : own.path();
  const core::Json npcs = core::Json::parse(core::read_file(dir / world::TABLE_DIR / "npcs.json"));
  std::map<std::string, client::world::mapfile::MapSurface> maps;
  int looked = 0;
  for (const core::Json& n : npcs.at("npcs")) {
    const std::string stem = n.value("map", std::string());
    const std::string name = n.value("name", std::string());
    if (stem.empty() || name.empty() || !std::filesystem::exists(dir / "map" / (stem + ".map"))) continue;
    if (!maps.contains(stem)) {
      const std::string bytes = core::read_file(dir / "map" / (stem + ".map"));
      maps.emplace(stem, client::world::mapfile::load_map_bytes(core::as_bytes(bytes), stem));
    }
    SDL_Surface* s = maps.at(stem).surface.get();
    ASSERT_NE(s, nullptr) << stem;
    const int x = n.at("x").get<int>(), y = n.at("y").get<int>();
    const int half = static_cast<int>(name.size()) * 3 + 2;
    // A gate's sign's pale yellow (the map's pictures are JPEG: a little off it).
    const int lettered = pixels_where(s, x - half, y + 21, x + half, y + 37, [](int r, int g, int b) {
      return r >= 235 && g >= 235 && b >= 110 && b <= 210;
    });
    ++looked;
    EXPECT_EQ(lettered, 0) << name << " in " << stem << ": a sign lies under the name";
  }
  EXPECT_GT(looked, 20);
}

}  // namespace
}  // namespace ks2::test
