// The world screen's click walking: goals and found paths, the movement tick with its
// slides along walls, hold-to-walk, and the position reports.
#include <algorithm>
#include <cmath>

#include "client/screens/world/desks/desks.h"
#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/ui/manager.h"
#include "client/world/charsprite.h"
#include "client/world/marker.h"

namespace ks2::client::screens::world {

namespace {

// A point moved inside the margin the walker keeps from every edge of the map.
rules::walkmap::Point inside_margin(rules::walkmap::Point p, double w, double h) {
  return {std::max(EDGE, std::min(p.x, w - EDGE)), std::max(EDGE, std::min(p.y, h - EDGE))};
}

}  // namespace

void WorldScreen::_set_target(double tx, double ty) {
  // A goal (or a waypoint) in the margin could never be reached: the walker would tread
  // on the spot toward it for ever, reporting as it goes. Goals and waypoints are moved
  // inside it, as every step is.
  if (map) {
    const auto p = inside_margin({tx, ty}, map->width, map->height);
    tx = p.x;
    ty = p.y;
  }
  target = std::pair{tx, ty};
  if (!walk) {
    path = {{tx, ty}};
    _path_goal.reset();
    return;
  }
  const auto goal = walk->cell_of(tx, ty);
  if (_path_goal == goal && (!path.empty() || (_paths && _paths->pending()))) return;
  _path_goal = goal;
  path = walk->find_path(px, py, tx, ty);
  if (_paths) {
    if (walk->last_search_capped()) {
      // Too long a search for one frame (a winding path across a large zone, or a goal
      // far from every cell the walker can reach): the worker finds the whole path while
      // the walker stands, and a later frame takes it.
      path.clear();
      _paths->request(px, py, tx, ty);
    } else {
      _paths->cancel();
    }
  }
  if (map) {
    for (auto& p : path) p = inside_margin(p, map->width, map->height);
  }
}

void WorldScreen::_take_found_path() {
  if (!_paths || !target) return;
  auto found = _paths->take();
  if (!found) return;
  path = std::move(*found);
  if (map) {
    for (auto& p : path) p = inside_margin(p, map->width, map->height);
  }
}

bool WorldScreen::minimap_walk(double mx, double my) {
  if (battle || wipe || !walk) return false;
  if (follower.on()) return false;  // a member walks behind its leader
  if (link->vendor_open()) {
    toast_.show("Not while minding a shop.");
    return false;
  }
  _path_goal.reset();
  _set_target(mx, my);
  _mouse_held = false;
  return !path.empty() || (_paths && _paths->pending());
}

void WorldScreen::_clear_target() {
  target.reset();
  path.clear();
  _path_goal.reset();
  if (_paths) _paths->cancel();
}

std::pair<double, double> WorldScreen::_move_dir() {
  // An attached editor that holds the keyboard keeps the character where it stands.
  if (admin && admin->wants_keyboard()) return {0.0, 0.0};
  if (follower.on()) return follower.dir();
  while (!path.empty()) {
    const double ox = path.front().x - px;
    const double oy = path.front().y - py;
    const double d = std::sqrt(ox * ox + oy * oy);
    if (d > ARRIVE_EPS) return {ox / d, oy / d};
    path.erase(path.begin());
    if (path.empty()) _clear_target();
  }
  return {0.0, 0.0};
}

Step WorldScreen::_step_player_tick() {
  const bool following = follower.on();
  auto [dx, dy] = _move_dir();
  if (dx == 0.0 && dy == 0.0) return Step::Stood;
  double step = MOVE_STEP;
  if (following) {
    // A member that fell behind walks faster, never past its place.
    if (follower.dist > MEMBER_GAP + STUCK_SLACK) step *= FOLLOW_CATCH_UP;
    step = std::min(step, follower.dist);
  } else if (!path.empty()) {
    step = std::min(step, std::hypot(path.front().x - px, path.front().y - py));
  }
  const double w = map ? map->width : 0.0;
  const double h = map ? map->height : 0.0;
  double nx = std::max(EDGE, std::min(px + dx * step, w - EDGE));
  double ny = std::max(EDGE, std::min(py + dy * step, h - EDGE));
  if (std::abs(nx - px) + std::abs(ny - py) < MIN_SLIDE) {
    // Held by the margin: whatever lies ahead cannot be reached.
    _clear_target();
    return Step::Stood;
  }
  if (walk && !walk->is_walkable(nx, ny)) {
    if (walk->is_walkable(nx, py)) {
      ny = py;
      dy = 0.0;
    } else if (walk->is_walkable(px, ny)) {
      nx = px;
      dx = 0.0;
    } else {
      _clear_target();
      return Step::Stood;
    }
    // A slide that barely moves (the wall lies almost straight across the walk) is a
    // block: otherwise the walker would tread on the spot, reporting as it goes.
    if (std::abs(nx - px) + std::abs(ny - py) < MIN_SLIDE) {
      _clear_target();
      return Step::Stood;
    }
  }
  px = nx;
  py = ny;
  location.given = true;  // a spot the player walked to
  _update_camera();
  if (sprite) {
    sprite->set_motion(true, dx, dy);
    sprite->step_walk();
  }
  if (desks->exits.check()) {
    if (sprite) sprite->set_motion(false);
    return Step::ZoneExit;
  }
  return Step::Moved;
}

bool WorldScreen::_lmb_down() const {
  return mouse_state().first;
}

void WorldScreen::_refresh_hold_target() {
  if (!_mouse_held) return;
  if (!_lmb_down()) {
    _mouse_held = false;
    if (marker) marker->release();
    return;
  }
  const auto at = mouse_state().second;
  if (_ui_covers(app->ui_pos({at.first, at.second}))) return;
  _set_target(cam_x + at.first, cam_y + at.second);
  if (marker && target) marker->hold_at(target->first, target->second);
}

void WorldScreen::_report_position(double dt, bool moving) {
  _tick_accum += dt;
  const double interval = link->in_party() ? PARTY_TICK_INTERVAL : POS_TICK_INTERVAL;
  if (_tick_accum < interval) return;
  _tick_accum = 0.0;
  const std::pair<std::int64_t, std::int64_t> pos{static_cast<std::int64_t>(px),
                                                  static_cast<std::int64_t>(py)};
  if (!moving && _last_sent == pos) return;
  _last_sent = pos;
  link->report_position(static_cast<std::uint32_t>(char_.id), pos.first, pos.second);
}

}  // namespace ks2::client::screens::world
