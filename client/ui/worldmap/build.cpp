#include <algorithm>
#include <cmath>
#include <cstdint>

#include "client/gfx/shapes.h"
#include "client/shell/screen.h"
#include "client/ui/manager.h"
#include "client/ui/worldmap/window.h"
#include "core/log.h"

namespace ks2::client::ui::worldmap {

namespace {
const auto& logger() {
  static auto l = core::log::get("ks2.worldmap");
  return l;
}
gfx::Rgba rgba(Colour c) {
  return {c.r, c.g, c.b, 255};
}
}  // namespace

void WorldMapWindow::setup() {
  // Nothing is on screen until the first build: no box that would take the pointer.
  rect = {CENTER.x, CENTER.y, 0, 0};
  _built_for.reset();
  scale = 1.0;
  origin = {0, 0};
  _terrain.reset();
  _static.reset();
  _npc_marks.clear();
  hover_npc.reset();
  hover_map.reset();
  hover_screen.reset();
  _terrain_size = {0, 0};
  _press.reset();
}

WorldMapHost* WorldMapWindow::_world() const {
  if (!manager || !manager->world) return nullptr;
  return dynamic_cast<WorldMapHost*>(manager->world);
}

void WorldMapWindow::on_open() {
  refresh();
}

void WorldMapWindow::on_close() {
  hover_npc.reset();
  hover_map.reset();
  hover_screen.reset();
  _press.reset();
}

void WorldMapWindow::refresh(bool force) {
  WorldMapHost* world = _world();
  if (!world) return;
  const auto terrain = world->map_terrain();
  if (!terrain) return;
  BuildKey key{world->map_current_stem(), terrain->width, terrain->height, world->map_npc_count()};
  if (key == _built_for && !force) return;
  _built_for = std::move(key);
  _build(*world);
}

void WorldMapWindow::_build(WorldMapHost& world) {
  const auto terrain = world.map_terrain();
  // A terrain without pixels (a zone whose map holds no tile is 800 x 0) or without a
  // surface has nothing to show: the last zone's panel goes, and nothing takes the pointer.
  if (!terrain || !terrain->surface || terrain->width <= 0 || terrain->height <= 0) {
    logger()->warn("world map: the zone {} has no terrain to show ({} x {})", world.map_current_stem(),
                   terrain ? terrain->width : 0, terrain ? terrain->height : 0);
    rect = {CENTER.x, CENTER.y, 0, 0};
    _terrain.reset();
    _static.reset();
    _npc_marks.clear();
    hover_npc.reset();
    _terrain_size = {0, 0};
    return;
  }
  const int mw = terrain->width, mh = terrain->height;
  scale = std::min(static_cast<double>(MAX_W) / mw, static_cast<double>(MAX_H) / mh);
  const int tw = std::max(1, static_cast<int>(std::nearbyint(mw * scale)));
  const int th = std::max(1, static_cast<int>(std::nearbyint(mh * scale)));
  _terrain = gfx::scale_area(terrain->surface, {tw, th});
  origin = {PAD, PAD};
  _terrain_size = {tw, th};

  const int W = tw + 2 * PAD, H = th + 2 * PAD;
  gfx::Surface panel = gfx::make_surface({W, H}, false);
  gfx::fill(panel.get(), rgba(FRAME_DARK));
  gfx::outline_rect(panel.get(), {2, 2, W - 4, H - 4}, rgba(FRAME_GOLD));
  gfx::blit_copy(_terrain.get(), panel.get(), origin.x, origin.y);

  for (const auto& placed : _place_tags(_exit_tags(world), tw, th))
    _draw_tag(panel.get(), placed.text, placed.box);

  _npc_marks.clear();
  hover_npc.reset();
  for (const auto& npc : world.map_npcs()) {
    const Point p = _to_panel(npc.x, npc.y);
    gfx::fill_rect(panel.get(), {p.x - 2, p.y - 2, 4, 4}, rgba(MARK_NPC));
    _npc_marks.push_back({p.x, p.y, npc.name});
  }
  _static = std::move(panel);

  rect = {CENTER.x - W / 2, CENTER.y - H / 2, W, H};
  rect.x = std::clamp(rect.x, 0, std::max(0, SCREEN_W - W));
}

namespace {

// A panel pixel from its origin and a map coordinate already scaled, cut toward zero. A
// table's coordinate far beyond any map (up to a u32's 2^32, or no number) lands at OFF
// past the origin, off every surface, rather than wrapping round to a pixel on the panel.
int panel_pixel(int origin, double scaled) {
  constexpr std::int64_t OFF = std::int64_t{1} << 24;
  if (!(std::abs(scaled) < static_cast<double>(OFF))) return static_cast<int>(origin + OFF);
  return static_cast<int>(origin + static_cast<std::int64_t>(std::trunc(scaled)));
}

}  // namespace

Point WorldMapWindow::_to_panel(double mx, double my) const {
  return {panel_pixel(origin.x, mx * scale), panel_pixel(origin.y, my * scale)};
}

std::optional<MapPoint> WorldMapWindow::to_map(Point pos) const {
  const int x = pos.x - origin.x, y = pos.y - origin.y;
  const auto [tw, th] = _terrain_size;
  if (x < 0 || x >= tw || y < 0 || y >= th || scale <= 0) return std::nullopt;
  return MapPoint{x / scale, y / scale};
}

}  // namespace ks2::client::ui::worldmap
