// The zones: each painted from a short list of features (ground, roads, ponds, houses,
// trees, exits), from which the terrain tiles, the walk grid, the cover mask and the
// control block all follow, so the four always agree.
#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "rules/common/seasonal.h"
#include "rules/install/cover.h"
#include "rules/maps/walkmap.h"
#include "rules/maps/zones.h"
#include "rules/npcgate.h"
#include "tools/devkit/battle_sheet_writer.h"
#include "tools/devkit/devworld.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devkit/jpeg_maker.h"
#include "tools/devkit/map_writer.h"
#include "tools/devkit/media_maker.h"
#include "tools/devkit/sketch.h"

namespace ks2::devkit::world {

namespace {

using namespace sketch;

constexpr int CELL_W = 16;
constexpr int CELL_H = 8;
constexpr int TILE_W = 800;
constexpr int TILE_H = 600;
// How far above a crystal's spot its sign's first line stands: clear of the head of one
// standing on the spot (the development figures stand about 72 pixels tall).
constexpr int CRYSTAL_SIGN_RISE = 104;
// How far above a gate's top its sign stands (a side edge's gate): a name's row (16) more
// than the sign's own height, so a name beside the gate's top does not meet it.
constexpr int GATE_SIGN_RISE = 34;

struct Tree {
  int x, y;  // the foot of the trunk
};
struct House {
  SDL_Rect walls;
  std::string name;
  int door_strip = 0;  // the exit strip of its door; 0 for a door that leads nowhere
};
struct Pond {
  int cx, cy, rx, ry;
};
// A strip of cells (both corners included) that leads to `dest`, where the walker
// arrives in the cells of `arrival`. `gates` are further patches of the same strip
// (a signposted gate near the spawn, a short walk away).
struct Exit {
  int strip;
  SDL_Rect cells;  // x, y: first column and row; w, h: last column and row
  std::string dest;
  SDL_Rect arrival;
  std::string sign;
  std::vector<SDL_Rect> gates = {};
};
struct Placement {
  std::string asset;
  int x, y;
};
struct Zone {
  std::string stem;
  std::string label;
  int tiles_x, tiles_y;
  Rgba ground;
  Rgba road_colour;
  std::vector<SDL_Rect> roads;
  std::vector<SDL_Rect> walls;  // blocked, painted as walls
  std::vector<SDL_Rect> beams;  // walkable, painted overhead: covered
  std::vector<Pond> ponds;
  std::vector<House> houses;
  std::vector<Tree> trees;
  std::vector<Exit> exits;
  std::vector<Placement> placements;
};

// A trip's mine: one hall of one screen whose chests stand on its road, its strip at the
// west end leading back up to Amberfield's north road.
Zone mine_hall(std::string stem, std::string label, Rgba ground, Rgba road) {
  return {std::move(stem),
          std::move(label),
          1,
          1,
          ground,
          road,
          {{0, 260, 800, 80}},
          {{0, 0, 800, 120}},
          {{0, 160, 800, 16}},
          {},
          {},
          {},
          {{1, {0, 33, 1, 41}, "Map001.map", {73, 30, 77, 33}, "to Amberfield"}},
          {{"lamp.MDA", 400, 240}}};
}

// A guild mine: a long hall of rock under the hill, its gate and crystals at its east end
// where the mine table sets them, its strip at the west end leading back up to Harrowgate's
// high road beside the mines' doors.
Zone guild_mine(std::string stem, std::string label, Rgba ground, Rgba road) {
  return {std::move(stem),
          std::move(label),
          6,
          2,
          ground,
          road,
          {{0, 260, 4800, 80}, {3900, 340, 800, 440}},
          {{0, 0, 4800, 140}, {0, 1120, 4800, 80}, {4760, 0, 40, 1200}},
          {{600, 200, 700, 16}},
          {},
          {},
          {},
          {{1, {0, 33, 1, 41}, "Map002.map", {60, 34, 63, 38}, "to Harrowgate"}},
          {{"lamp.MDA", 4200, 400}, {"lamp.MDA", 2000, 250}}};
}

// Amberfield's spawn (900, 950) has a signposted gate to Harrowgate a straight walk east
// of it, at the end of a short lane.
//
// Every exit lies where a walker can stand on it with the HUD clear of it: not within the
// bottom bar's height of a map's lower edge, nor in the top corners the portrait and the
// minimap cover. The Smithy, a single screen, keeps its door above the bottom bar.
//
// The zone registry moves the arrival of two strips (Harrowgate's way to Amberfield and
// the smithy's door) to fixed points: (2136, 2132) on Amberfield and (200, 1452) on
// Harrowgate. Both zones are laid out so that those points are open road.
const std::vector<Zone>& all_zones() {
  static const std::vector<Zone> zones{
      {"Map001",
       "Amberfield",
       3,
       4,
       {70, 130, 60},
       {180, 150, 100},
       {{0, 2100, 2400, 80}, {1160, 200, 80, 2100}, {880, 920, 280, 60}},
       {},
       {},
       {{600, 1600, 160, 80}},
       {{{1400, 1750, 200, 130}, "Farmhouse", 0}},
       {{300, 300},
        {430, 250},
        {360, 440},
        {600, 200},
        {1500, 300},
        {1700, 420},
        {1900, 260},
        {2100, 500},
        {300, 1200},
        {500, 1350},
        {800, 1000},
        {1500, 1500},
        {1800, 1300},
        {2000, 1700},
        {400, 1900},
        {700, 2000},
        {1600, 2350},
        {2200, 900}},
       {{1, {147, 262, 149, 272}, "Map002.map", {5, 35, 7, 39}, "to Harrowgate", {{65, 115, 67, 122}}},
        {2, {0, 262, 2, 272}, "Map108.map", {141, 106, 144, 110}, "to Pine Hollow"},
        {3, {73, 25, 77, 27}, "Map034.map", {148, 58, 151, 60}, "to Copperhill Mine"}},
       // The portal marks the north road's way to the Copperhill Mine.
       {{"lamp.MDA", 1300, 2080},
        {"lamp.MDA", 1100, 2200},
        {"Back002.wav", 600, 1600},
        {"obj101.MDA", 1208, 236}}},
      // Pine Hollow: the fields west of Amberfield, where the start town's wild packs roam
      // among the pines. Its road runs from the strip back to Amberfield's south road on its
      // east edge.
      {"Map108",
       "Pine Hollow",
       3,
       3,
       {55, 110, 50},
       {160, 135, 90},
       {{300, 840, 2100, 80}, {1100, 300, 80, 1200}},
       {},
       {},
       {{700, 1300, 200, 100}},
       {},
       {{250, 400},
        {500, 300},
        {800, 500},
        {1500, 350},
        {1800, 600},
        {2100, 300},
        {400, 1100},
        {700, 1000},
        {1500, 1200},
        {1900, 1400},
        {2200, 1200},
        {400, 1600}},
       {{1, {147, 104, 149, 112}, "Map001.map", {4, 264, 7, 268}, "to Amberfield"}},
       {{"lamp.MDA", 2200, 820}}},
      {"Map002",
       "Harrowgate",
       2,
       3,
       {150, 140, 125},
       {110, 100, 90},
       {{0, 260, 1600, 80}, {160, 340, 80, 1360}, {240, 1390, 160, 30}},
       {},
       {},
       {},
       {{{300, 90, 200, 150}, "Inn", 0},
        {{280, 1250, 200, 140}, "Smithy", 2},
        {{520, 400, 180, 120}, "Shop", 0},
        {{900, 700, 220, 150}, "Hall", 0}},
       {{1300, 480}, {1450, 520}, {900, 520}, {600, 1000}, {1300, 1200}, {800, 1600}, {1400, 1700}},
       {{1, {0, 32, 2, 42}, "Map001.map", {132, 264, 135, 268}, "to Amberfield"},
        {2, {22, 170, 24, 173}, "Map038.map", {23, 52, 26, 55}, "Smithy"},
        {3, {97, 33, 99, 41}, "Map003.map", {3, 34, 5, 38}, "to Brightwater"}},
       {{"lamp.MDA", 700, 250}, {"lamp.MDA", 1300, 250}, {"lamp.MDA", 260, 1440}}},
      {"Map038",
       "Smithy",
       1,
       1,
       {140, 100, 60},
       {120, 85, 50},
       {},
       {{0, 0, 800, 120},
        {0, 0, 32, 600},
        {768, 0, 32, 600},
        {0, 496, 368, 104},
        {432, 496, 368, 104},
        {368, 520, 64, 80},
        {360, 300, 80, 40},
        {140, 150, 130, 70}},
       {{32, 180, 736, 16}},
       {},
       {},
       {},
       {{1, {23, 62, 26, 64}, "Map002.map", {11, 179, 13, 183}, "out"}},
       {{"lamp.MDA", 600, 160}}},
      // Brightwater's duel square: open ground inside the home town's arena, where duels
      // count on the Kung Fu board. Its road leads west to Harrowgate. The town's open
      // ground reaches past (2080, 1420), so the spot a fallen fighter is set down at and
      // the spot the war sends its fighters home to both lie on it.
      {"Map003",
       "Brightwater",
       3,
       3,
       {160, 150, 120},
       {130, 120, 95},
       {{0, 260, 800, 80}},
       {},
       {{0, 100, 800, 16}},
       {},
       {},
       {},
       {{1, {0, 33, 1, 41}, "Map002.map", {93, 34, 95, 38}, "to Harrowgate"}},
       {{"lamp.MDA", 400, 240}}},
      // The battleground: the arena inside a ring of walls, the two teams' prep areas
      // outside it, cut apart by a wall north and south. Its heralds and statues are NPCs
      // (devworld_war.cpp); no strip leads in or out, the heralds move a fighter.
      {"Map250",
       "Battleground",
       5,
       5,
       {120, 110, 90},
       {160, 140, 110},
       {{1248, 1000, 2304, 60}, {2200, 348, 60, 1604}, {300, 2500, 2000, 60}, {2500, 2600, 1480, 60}},
       {{1200, 300, 2400, 48},
        {1200, 1952, 2400, 48},
        {1200, 300, 48, 1700},
        {3552, 300, 48, 1700},
        {2376, 0, 48, 300},
        {2376, 2000, 48, 1000}},
       {},
       {},
       {},
       {{500, 2300}, {900, 2750}, {3700, 2300}, {3300, 2800}, {1500, 500}, {3300, 500}},
       {},
       {{"lamp.MDA", 1800, 640},
        {"lamp.MDA", 3250, 1480},
        {"lamp.MDA", 640, 2400},
        {"lamp.MDA", 3960, 2500}}},
      // The guild headquarters: a walled court with the pillar at its heart and the gods'
      // ring around it, the spawn on its north walk. No strip leads in or out: the door in
      // Harrowgate and the porter beside the spawn move a member (devworld_hq.cpp).
      {"Map240",
       "Guild Headquarters",
       3,
       3,
       {110, 100, 120},
       {170, 160, 140},
       {{1300, 860, 1000, 80}, {1750, 860, 80, 560}, {1300, 1130, 1000, 60}},
       {{0, 0, 2400, 120}, {0, 1700, 2400, 100}, {0, 0, 48, 1800}, {2352, 0, 48, 1800}},
       {{1300, 760, 1000, 16}},
       {},
       {},
       {},
       {},
       {{"lamp.MDA", 1400, 840}, {"lamp.MDA", 2150, 840}}},
      // The Copperhill Mine: a hall of rock under a wall of the hill, its gate at the
      // arrival point (2400, 440) and its crystals a short walk below it (painted from the
      // crystal table). Its way-out NPC stands beside the gate; the gate's road climbs to
      // the strip back to Amberfield's north road, where the road from Amberfield comes in.
      {"Map034",
       "Copperhill Mine",
       4,
       2,
       {75, 65, 70},
       {105, 90, 80},
       {{2340, 380, 120, 320}, {400, 640, 2600, 60}},
       {{0, 0, 3200, 140}, {0, 1120, 3200, 80}, {0, 0, 40, 1200}, {3160, 0, 40, 1200}, {1200, 900, 400, 60}},
       {{600, 400, 700, 16}, {2700, 400, 300, 16}},
       {},
       {},
       {},
       {{1, {147, 20, 152, 22}, "Map001.map", {73, 30, 77, 33}, "to Amberfield"}},
       {{"lamp.MDA", 2480, 400}, {"lamp.MDA", 2200, 700}}},
      // The Gold Mine: one hall of rock under the hill where a trip's chests stand (the guide
      // in Amberfield takes a character down; no strip leads in).
      mine_hall("Map035", "Gold Mine", {90, 75, 45}, {130, 105, 60}),
      // The Ashes Pit: a hall of ash where the same guide takes a character down on a trip
      // of its own.
      mine_hall("Map030", "Ashes Pit", {70, 62, 58}, {110, 98, 90}),
      // The guild mines, entered through their doors in Harrowgate.
      guild_mine("Map037", "Dragonspine Mine", {80, 70, 90}, {120, 105, 120}),
      guild_mine("Map095", "Redstone Mine", {95, 60, 55}, {140, 95, 80}),
      // The prison (map 68): four walled cells along its north wall, which no path leaves,
      // and below them the halls with the prison's door out to Harrowgate. The cells and
      // where a prisoner is set down in each follow from this walk grid alone.
      {"Map068",
       "Prison",
       2,
       2,
       {95, 95, 100},
       {125, 120, 115},
       {{0, 780, 1600, 60}, {770, 480, 60, 660}},
       {{0, 0, 1600, 120},
        {0, 120, 32, 320},
        {384, 120, 32, 320},
        {784, 120, 32, 320},
        {1184, 120, 32, 320},
        {1568, 120, 32, 320},
        {0, 440, 1600, 40}},
       {{300, 600, 1000, 16}},
       {},
       {},
       {},
       {{2, {48, 135, 51, 138}, "Map002.map", {60, 34, 63, 38}, "out"}},
       {{"lamp.MDA", 400, 520}, {"lamp.MDA", 1200, 520}}},
  };
  return zones;
}

struct Grid {
  int cols, rows;
  std::vector<std::uint16_t> cells;
  std::vector<bool> cover;
  std::uint16_t& at(int c, int r) { return cells[static_cast<std::size_t>(r * cols + c)]; }
  // Applies `f` to every cell whose centre lies in the map rectangle.
  template <typename F>
  void each_in(SDL_Rect r, F f) {
    for (int row = 0; row < rows; ++row)
      for (int c = 0; c < cols; ++c) {
        const int px = c * CELL_W + CELL_W / 2, py = row * CELL_H + CELL_H / 2;
        if (px >= r.x && px < r.x + r.w && py >= r.y && py < r.y + r.h) f(c, row);
      }
  }
};

// The strip's main patch and its gates.
std::vector<SDL_Rect> patches_of(const Exit& e) {
  std::vector<SDL_Rect> out{e.cells};
  out.insert(out.end(), e.gates.begin(), e.gates.end());
  return out;
}

SDL_Rect roof_of(const House& h) {
  return {h.walls.x - 10, h.walls.y - 50, h.walls.w + 20, 80};
}

Grid walk_grid(const Zone& z) {
  Grid g{z.tiles_x * TILE_W / CELL_W, z.tiles_y * TILE_H / CELL_H, {}, {}};
  g.cells.assign(static_cast<std::size_t>(g.cols * g.rows), 0);
  g.cover.assign(g.cells.size(), false);
  const auto block = [&](int c, int r) { g.at(c, r) = rules::walkmap::BLOCKED; };
  const auto covered = [&](int c, int r) { g.cover[static_cast<std::size_t>(r * g.cols + c)] = true; };
  for (const SDL_Rect& w : z.walls) g.each_in(w, block);
  for (const SDL_Rect& b : z.beams) g.each_in(b, covered);
  for (const Pond& p : z.ponds) {
    for (int r = 0; r < g.rows; ++r)
      for (int c = 0; c < g.cols; ++c) {
        const double u = (c * CELL_W + CELL_W / 2.0 - p.cx) / p.rx,
                     v = (r * CELL_H + CELL_H / 2.0 - p.cy) / p.ry;
        if (u * u + v * v <= 1.0) block(c, r);
      }
  }
  for (const House& h : z.houses) {
    g.each_in(roof_of(h), covered);
    g.each_in({h.walls.x, h.walls.y + 30, h.walls.w, h.walls.h - 30}, block);
  }
  for (const Tree& t : z.trees) {
    g.each_in({t.x - 34, t.y - 90, 68, 68}, covered);
    g.each_in({t.x - 8, t.y - 8, 16, 10}, block);
  }
  for (const Exit& e : z.exits)
    for (const SDL_Rect& cells : patches_of(e))
      for (int r = cells.y; r <= cells.h; ++r)
        for (int c = cells.x; c <= cells.w; ++c)
          g.at(c, r) = static_cast<std::uint16_t>(rules::walkmap::EVENT_FLAG | e.strip);
  // Blocked cells are never covered: the mask marks only ground a walker can stand on.
  for (std::size_t i = 0; i < g.cells.size(); ++i) {
    if (g.cells[i] & rules::walkmap::BLOCKED) g.cover[i] = false;
  }
  return g;
}

Surface terrain(const Zone& z) {
  const int w = z.tiles_x * TILE_W, h = z.tiles_y * TILE_H;
  Surface s = opaque(w, h, z.ground);
  SDL_Surface* p = s.get();
  const Rgba darker{static_cast<std::uint8_t>(z.ground.r * 15 / 16),
                    static_cast<std::uint8_t>(z.ground.g * 15 / 16),
                    static_cast<std::uint8_t>(z.ground.b * 15 / 16)};
  if (detail::marks()) {
    // A faint 100-pixel check so that scrolling shows.
    for (int y = 0; y < h; y += 100)
      for (int x = (y / 100 % 2) * 100; x < w; x += 200) rect(p, x, y, 100, 100, darker);
  } else {
    // Tufts of grass and a few flowers scattered over the ground, the same every run.
    const Rgba lighter{static_cast<std::uint8_t>(std::min(255, z.ground.r + 22)),
                       static_cast<std::uint8_t>(std::min(255, z.ground.g + 22)),
                       static_cast<std::uint8_t>(std::min(255, z.ground.b + 14))};
    std::uint32_t seed = 2166136261u;
    for (char c : z.stem) seed = (seed ^ static_cast<std::uint8_t>(c)) * 16777619u;
    const auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return seed >> 8;
    };
    for (int y = 20; y < h; y += 40)
      for (int x = 20; x < w; x += 40) {
        const int tx = x + static_cast<int>(next() % 30) - 15, ty = y + static_cast<int>(next() % 30) - 15;
        const std::uint32_t kind = next() % 16;
        if (kind < 5) {
          ellipse(p, tx, ty, 9, 3, darker);
        } else if (kind < 9) {
          ellipse(p, tx, ty, 6, 2, lighter);
        } else if (kind == 9) {
          disc(p, tx, ty, 2, {240, 230, 120});
        } else if (kind == 10) {
          disc(p, tx, ty, 2, {230, 150, 190});
        }
      }
  }
  for (const SDL_Rect& r : z.roads) rect(p, r.x, r.y, r.w, r.h, z.road_colour);
  for (const Pond& o : z.ponds) {
    ellipse(p, o.cx, o.cy, o.rx + 6, o.ry + 6, {90, 80, 60});
    ellipse(p, o.cx, o.cy, o.rx, o.ry, {50, 90, 190});
    if (detail::marks()) text(p, o.cx - 16, o.cy - 6, "pond", {220, 230, 255});
  }
  for (const SDL_Rect& r : z.walls) {
    rect(p, r.x, r.y, r.w, r.h, {90, 80, 75});
    outline(p, r.x, r.y, r.w, r.h, 2, {50, 45, 40});
  }
  for (const House& hs : z.houses) {
    const SDL_Rect& r = hs.walls;
    rect(p, r.x, r.y, r.w, r.h, {200, 180, 140});
    outline(p, r.x, r.y, r.w, r.h, 2, {90, 70, 50});
    for (int k = 0; k < 2; ++k) rect(p, r.x + 24 + k * (r.w - 72), r.y + 50, 24, 24, {120, 170, 220});
    if (hs.door_strip == 0) rect(p, r.x + r.w / 2 - 15, r.y + r.h - 40, 30, 40, {110, 70, 40});
    const SDL_Rect roof = roof_of(hs);
    rect(p, roof.x, roof.y, roof.w, roof.h, {150, 50, 40});
    outline(p, roof.x, roof.y, roof.w, roof.h, 2, {90, 30, 20});
    text_in(p, roof, hs.name, {255, 240, 200}, 16);
  }
  for (const Exit& e : z.exits)
    for (const SDL_Rect& cells : patches_of(e)) {
      const int x = cells.x * CELL_W, y = cells.y * CELL_H;
      const int ew = (cells.w - cells.x + 1) * CELL_W, eh = (cells.h - cells.y + 1) * CELL_H;
      rect(p, x, y, ew, eh, {230, 200, 40});
      outline(p, x, y, ew, eh, 2, {120, 60, 0});
      // The sign stands past the end of its gate along the map's edge, where no one stands:
      // a gate in a side edge (taller than wide) takes it above (or under, where the map
      // ends first), since whoever comes through the gate stands beside it, and their
      // names would cover the sign there; any other gate takes it to its right, or under
      // it where the map ends first. Above a gate it stands a name's row clear of the
      // gate's top, over the names of those who stand just above and beside it.
      const int tw = text_width(e.sign, 12);
      if (eh > ew) {
        const int tx = std::clamp(x + ew / 2 - tw / 2, 4, w - tw - 4);
        text(p, tx, y - GATE_SIGN_RISE >= 4 ? y - GATE_SIGN_RISE : y + eh + 4, e.sign, {255, 255, 160});
        continue;
      }
      if (x + ew + 6 + tw < w - 4) {
        text(p, x + ew + 6, y + eh / 2 - 7, e.sign, {255, 255, 160});
        continue;
      }
      const int tx = std::clamp(x + ew / 2 - tw / 2, 4, w - tw - 4);
      const int ty = y + eh + 4 < h - 16 ? y + eh + 4 : y - 18;
      text(p, tx, ty, e.sign, {255, 255, 160});
    }
  // A mine's crystals, where the crystal table stands them, each with what mines it: a click
  // on the ground walks, and the Pickaxe used from the bag beside a crystal swings at it.
  // The sign stands over the crystal, above the head of whoever swings on its spot: under
  // it, the names of those standing there would cover it.
  for (const detail::CrystalSpot& c : detail::crystals_of(rules::npcgate::map_number(core::Json(z.stem)))) {
    const int cx = static_cast<int>(c.x), cy = static_cast<int>(c.y);
    disc(p, cx, cy - 20, 22, {150, 80, 200});
    disc(p, cx - 6, cy - 28, 8, {220, 180, 250});
    text(p, cx - text_width("crystal", 11) / 2, cy - CRYSTAL_SIGN_RISE, "crystal", {240, 220, 255}, 11);
    text(p, cx - text_width("use a Pickaxe here", 11) / 2, cy - CRYSTAL_SIGN_RISE + 14, "use a Pickaxe here",
         {240, 220, 255}, 11);
  }
  for (const SDL_Rect& b : z.beams) {
    rect(p, b.x, b.y, b.w, b.h, {80, 50, 25});
    if (detail::marks()) text(p, b.x + 8, b.y + 2, "beam", {230, 210, 180}, 11);
  }
  for (const Tree& t : z.trees) {
    rect(p, t.x - 5, t.y - 30, 10, 30, {100, 70, 40});
    disc(p, t.x, t.y - 56, 34, {30, 90, 30});
    disc(p, t.x - 8, t.y - 64, 14, {60, 130, 50});
  }
  // With the marks: the zone's name and file below the portrait's corner of the screen,
  // which hides the map's top-left corner when the view rests there, and a cross with its
  // coordinates every 400 x 300 pixels.
  if (!detail::marks()) return s;
  text(p, 12, 116, z.label + " (" + z.stem + ")", {255, 255, 255}, 16);
  for (int y = 300; y < h; y += 300)
    for (int x = 400; x < w; x += 400) {
      rect(p, x - 4, y, 9, 1, {255, 255, 255});
      rect(p, x, y - 4, 1, 9, {255, 255, 255});
      text(p, x + 4, y + 2, std::to_string(x) + "," + std::to_string(y), {240, 240, 240}, 11);
    }
  return s;
}

std::string map_bytes(const Zone& z, const Grid& g) {
  MapWriter m;
  m.grid(CELL_W, CELL_H, static_cast<std::uint32_t>(g.cols), static_cast<std::uint32_t>(g.rows));
  for (int r = 0; r < g.rows; ++r)
    for (int c = 0; c < g.cols; ++c)
      m.cell(static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(r),
             g.cells[static_cast<std::size_t>(r * g.cols + c)]);
  const int w = z.tiles_x * TILE_W, h = z.tiles_y * TILE_H;
  m.image_head(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
               static_cast<std::uint32_t>(z.tiles_x), static_cast<std::uint32_t>(z.tiles_y));
  Surface whole = terrain(z);
  for (int ty = 0; ty < z.tiles_y; ++ty)
    for (int tx = 0; tx < z.tiles_x; ++tx) {
      Surface tile = opaque(TILE_W, TILE_H, {0, 0, 0});
      SDL_Rect src{tx * TILE_W, ty * TILE_H, TILE_W, TILE_H};
      SDL_BlitSurface(whole.get(), &src, tile.get(), nullptr);
      m.tile(encode_jpeg(tile.get(), 85));
    }
  for (const Placement& p : z.placements) m.place(p.asset, p.x, p.y);
  for (const Exit& e : z.exits)
    m.exit(e.dest, static_cast<std::uint32_t>(e.strip), static_cast<std::uint32_t>(e.arrival.x),
           static_cast<std::uint32_t>(e.arrival.y), static_cast<std::uint32_t>(e.arrival.w),
           static_cast<std::uint32_t>(e.arrival.h));
  return m.bytes();
}

std::string cover_text(const Zone& z, const Grid& g) {
  rules::install::cover::CoverMask mask(z.stem, CELL_W, CELL_H, g.cols, g.rows);
  for (int r = 0; r < g.rows; ++r)
    for (int c = 0; c < g.cols; ++c) {
      if (g.cover[static_cast<std::size_t>(r * g.cols + c)]) mask.set(c, r, true);
    }
  return mask.to_text();
}

}  // namespace

const std::vector<ZoneInfo>& zones() {
  static const std::vector<ZoneInfo> out = [] {
    std::vector<ZoneInfo> v;
    for (const Zone& z : all_zones()) {
      ZoneInfo info{z.stem, z.label, {}};
      for (const Exit& e : z.exits) info.exits.emplace_back(e.strip, e.dest.substr(0, e.dest.find('.')));
      v.push_back(std::move(info));
    }
    return v;
  }();
  return out;
}

namespace detail {

// The winter art of a zone: its terrain under snow, at exactly the map's size.
std::string winter_bytes(const Zone& z) {
  Surface s = terrain(z);
  SDL_Surface* p = s.get();
  SDL_LockSurface(p);
  for (int y = 0; y < p->h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(p->pixels) + y * p->pitch);
    for (int x = 0; x < p->w; ++x) {
      std::uint8_t r, g, b;
      SDL_GetRGB(row[x], p->format, &r, &g, &b);
      row[x] = SDL_MapRGB(p->format, static_cast<std::uint8_t>((r + 2 * 230) / 3),
                          static_cast<std::uint8_t>((g + 2 * 236) / 3),
                          static_cast<std::uint8_t>((b + 2 * 250) / 3));
    }
  }
  SDL_UnlockSurface(p);
  return encode_jpeg(p, 85);
}

namespace {

// The effects the interface plays by name (a window opened, a button pressed, a window
// closed, coins counted): a short tone each, where no other piece of the world has made one.
constexpr std::pair<const char*, int> INTERFACE_EFFECTS[] = {
    {"Button01", 880}, {"Button02", 660}, {"Button03", 550}, {"money", 1320}};

// The music every zone names for its field and its fights (and the winter track of a
// winter map): a short plain tone for each track no other piece of the world has made, so
// that entering a zone or a fight finds its track. Without ffmpeg there is no music (said
// on stderr) and the client logs each missing track.
void zone_sound_members(Members& out) {
  for (const auto& [name, hz] : INTERFACE_EFFECTS) {
    const std::string member = "efc/" + std::string(name) + ".wav";
    if (!out.contains(member)) out[member] = effect_tone(hz);
  }
  std::vector<std::string> tracks;
  const auto want = [&](const std::optional<std::string>& key) {
    if (key && std::find(tracks.begin(), tracks.end(), *key) == tracks.end()) tracks.push_back(*key);
  };
  for (const Zone& z : all_zones()) {
    want(rules::zones::music_for_map(z.stem));
    want(rules::zones::battle_music_for_map(z.stem));
    if (z.stem == "Map001") want(std::string(rules::seasonal::WINTER_MUSIC));
  }
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() / ("ks2-devworld-music-" + std::to_string(::getpid()));
  int hz = 330;
  try {
    for (const std::string& key : tracks) {
      const std::string member = "music/" + key + ".mp3";
      hz += 22;
      if (!out.contains(member)) out[member] = mp3_of(tone(2.0, hz), scratch);
    }
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "devworld: no zone music (%s); scripts/setup installs ffmpeg\n", e.what());
  }
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
}

}  // namespace

void zone_members(Members& out, std::map<std::string, std::string>& covers) {
  zone_sound_members(out);
  for (const Zone& z : all_zones()) {
    const Grid g = walk_grid(z);
    out["map/" + z.stem + ".map"] = map_bytes(z, g);
    covers[z.stem] = cover_text(z, g);
    // The start zone is one of the winter maps: the server's winter flag snows it over.
    if (z.stem == "Map001") out["winter/" + z.stem + ".jpg"] = winter_bytes(z);
  }
}

}  // namespace detail

}  // namespace ks2::devkit::world
