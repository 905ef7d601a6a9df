/*
 * Turns mouse events into walks and hover state. A left press on the window is remembered in
 * _press, and the matching release asks the world for a walk if the pointer hardly moved; motion
 * refreshes the hover fields that drawing reads. Events still go on to the base window afterwards.
 */
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "client/ui/worldmap/window.h"
#include "core/arith.h"

namespace ks2::client::ui::worldmap {

bool WorldMapWindow::handle_event(const Event& event) {
  if (event.type == EventType::MOUSEBUTTONDOWN && event.button == 1 && event.pos && covers(*event.pos)) {
    _press = std::pair{*event.pos, local(*event.pos)};
  } else if (event.type == EventType::MOUSEBUTTONUP && event.button == 1 && _press) {
    // The exchange clears _press whatever follows, so one press gives at most one walk. The walk
    // goes to the pressed point, not to the released one.
    const auto [pressed, at] = *std::exchange(_press, std::nullopt);
    const Point up = event.pos.value_or(pressed);
    if (std::abs(up.x - pressed.x) + std::abs(up.y - pressed.y) <= CLICK_SLOP) {
      const auto target = to_map(at);
      if (WorldMapHost* world = _world(); target && world) world->minimap_walk(target->x, target->y);
    }
  }
  return Window::handle_event(event);
}

bool WorldMapWindow::content_event(const Event& event, Point pos) {
  if (event.type == EventType::MOUSEMOTION) {
    hover_npc = _npc_at(pos);
    hover_map = to_map(pos);
    hover_screen = hover_map ? event.pos : std::nullopt;
  }
  return false;
}

std::pair<std::int64_t, std::int64_t> WorldMapWindow::coord_at(double mx, double my) const {
  const WorldMapHost* world = _world();
  const rules::walkmap::WalkMap* walk = world ? world->map_walk() : nullptr;
  // Without a walk grid, cells count as 16 by 8 map pixels, so x = 35.9 truncates to 35 and falls
  // in column 2.
  const std::int64_t cw = walk ? walk->cell_w() : 16, ch = walk ? walk->cell_h() : 8;
  return {core::floor_div<std::int64_t>(static_cast<std::int64_t>(std::trunc(mx)), cw),
          core::floor_div<std::int64_t>(static_cast<std::int64_t>(std::trunc(my)), ch)};
}

std::optional<NpcMark> WorldMapWindow::_npc_at(Point pos) const {
  std::optional<NpcMark> pick;
  // In 64 bits, and a dot farther than the reach along either axis is passed over first: a
  // dot far off the panel never wraps round to a near one.
  constexpr std::int64_t reach = NPC_PICK;
  // One more than the squared reach, so a dot exactly 5 pixels away (25 < 26) is still picked,
  // while one at (4, 4) gives 32 and is not.
  std::int64_t best = reach * reach + 1;
  for (const auto& m : _npc_marks) {
    const std::int64_t dx = std::int64_t{m.x} - pos.x, dy = std::int64_t{m.y} - pos.y;
    if (std::abs(dx) > reach || std::abs(dy) > reach) continue;
    const std::int64_t d = dx * dx + dy * dy;
    // The strict comparison keeps the earlier mark when two are equally near.
    if (d < best) pick = m, best = d;
  }
  return pick;
}

}  // namespace ks2::client::ui::worldmap
