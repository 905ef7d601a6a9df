/*
 * Each frame brings the static picture up to date, copies it to the screen and paints the moving
 * layers over it: the route, the character's cross, then either the hovered NPC or the cell
 * readout. Map points pass through _to_panel and then gain the window's top-left to become screen
 * pixels. The hover fields are filled by the pointer code and only read here.
 */
#include <string>

#include "client/gfx/shapes.h"
#include "client/ui/text.h"
#include "client/ui/worldmap/window.h"

namespace ks2::client::ui::worldmap {

namespace {
gfx::Rgba rgba(Colour c) {
  return {c.r, c.g, c.b, 255};
}
constexpr gfx::Rgba BLACK{0, 0, 0, 255};
}  // namespace

void WorldMapWindow::draw(SDL_Surface* surface) {
  refresh();
  if (!_static) return;
  gfx::blit_copy(_static.get(), surface, rect.x, rect.y);
  WorldMapHost* world = _world();
  if (!world) return;
  const MapPoint at = world->map_player();
  const Point p = _to_panel(at.x, at.y);
  const Point c{rect.x + p.x, rect.y + p.y};
  _draw_route(surface, c, world->map_route());
  _draw_player(surface, c.x, c.y);
  // A hovered NPC wins over the cell readout, so at most one label box shows per frame.
  if (hover_npc) {
    const int hx = hover_npc->x + rect.x, hy = hover_npc->y + rect.y;
    gfx::fill_rect(surface, {hx - 3, hy - 3, 6, 6}, rgba(MARK_NPC_HOT));
    gfx::outline_rect(surface, {hx - 3, hy - 3, 6, 6}, BLACK);
    _draw_tip(surface, hx, hy, hover_npc->name);
  } else if (hover_map && hover_screen) {
    _draw_coord(surface, hover_screen->x, hover_screen->y);
  }
}

void WorldMapWindow::_draw_route(SDL_Surface* surface, Point start, const std::vector<MapPoint>& path) const {
  if (path.empty()) return;
  std::vector<SDL_Point> points{{start.x, start.y}};
  for (const auto& w : path) {
    const Point p = _to_panel(w.x, w.y);
    points.push_back({rect.x + p.x, rect.y + p.y});
  }
  // The wide dark line goes first and the thin bright one over it, which leaves a dark edge on
  // both sides.
  gfx::polyline(surface, points, rgba(ROUTE_EDGE), 3);
  gfx::polyline(surface, points, rgba(ROUTE_LINE), 1);
  const SDL_Point end = points.back();
  // With STOP_BOX at 5, half is 2: the bright outline starts 2 pixels up and left of the end
  // point, and the 7-pixel dark square behind it starts 3 pixels away, giving a one-pixel rim.
  const int half = STOP_BOX / 2;
  gfx::fill_rect(surface, {end.x - half - 1, end.y - half - 1, STOP_BOX + 2, STOP_BOX + 2}, rgba(ROUTE_EDGE));
  gfx::outline_rect(surface, {end.x - half, end.y - half, STOP_BOX, STOP_BOX}, rgba(ROUTE_LINE));
}

void WorldMapWindow::_draw_player(SDL_Surface* surface, int x, int y) {
  constexpr int REACH = 5;
  // Black at width 3 must come before the bright stroke at width 1, or it would cover it.
  for (const auto& [colour, width] : {std::pair{BLACK, 3}, std::pair{rgba(MARK_PLAYER), 1}}) {
    gfx::line(surface, {x - REACH, y - REACH}, {x + REACH, y + REACH}, colour, width);
    gfx::line(surface, {x - REACH, y + REACH}, {x + REACH, y - REACH}, colour, width);
  }
}

namespace {
// A readout box (dark, gold rim) holding `label`, already placed.
void label_box(SDL_Surface* surface, const Rect& box, std::string_view label) {
  gfx::fill_rect(surface, box.sdl(), rgba(FRAME_DARK));
  gfx::outline_rect(surface, box.sdl(), rgba(FRAME_GOLD));
  text::blit(surface, box.x + TIP_PAD, box.y + 1, label, TAG_TEXT, text::SIZE_SMALL, false, true);
}
}  // namespace

void WorldMapWindow::_draw_coord(SDL_Surface* surface, int x, int y) const {
  if (!hover_map) return;
  const auto [cx, cy] = coord_at(hover_map->x, hover_map->y);
  const std::string label = std::to_string(cx) + "," + std::to_string(cy);
  const int w = text::text_width(label, text::SIZE_SMALL, true) + 2 * TIP_PAD;
  const Rect inner{rect.x + 2, rect.y + 2, rect.w - 4, rect.h - 4};
  // The box normally sits above the pointer, its top at y - 25. Where that would cross the frame's
  // top it flips below, to y + 16, so that move_inside doesn't push it onto the pointer.
  int top = y - COORD_LIFT - TAG_H;
  if (top < inner.y) top = y + COORD_LIFT + 6;
  label_box(surface, move_inside({x - w / 2, top, w, TAG_H}, inner), label);
}

void WorldMapWindow::_draw_tip(SDL_Surface* surface, int x, int y, std::string_view name) const {
  const int w = text::text_width(name, text::SIZE_SMALL, true) + 2 * TIP_PAD;
  const Rect inner{rect.x + 2, rect.y + 2, rect.w - 4, rect.h - 4};
  label_box(surface, move_inside({x + 8, y - TAG_H - 6, w, TAG_H}, inner), name);
}

}  // namespace ks2::client::ui::worldmap
