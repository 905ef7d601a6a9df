// Following the party leader: the direction of each movement tick behind the leader, the
// stuck rule and the snap onto the leader (whom to follow is the party desk's).
#include <algorithm>
#include <cmath>

#include "client/screens/world/world.h"
#include "client/world/charsprite.h"
#include "client/world/marker.h"
#include "client/world/players.h"
#include "core/log.h"

namespace ks2::client::screens::world {

namespace {

auto logger() {
  return core::log::get("ks2.world");
}

}  // namespace

bool WorldScreen::_following() const {
  return _follow_id != 0;
}

// ---- Walking behind the leader ------------------------------------------------------------------

cw::players::RemotePlayer* WorldScreen::_leader_sprite() const {
  if (!players) return nullptr;
  const auto party = link->party();
  if (!party || party->leader == 0) return nullptr;
  return players->get(party->leader);
}

std::pair<double, double> WorldScreen::_follow_dir() {
  const auto* leader = _leader_sprite();
  _follow_dist = 0.0;
  if (!leader) return {0.0, 0.0};
  // The place in line: the index in the roster (the leader first); a character missing
  // from it takes the first place behind the leader.
  std::int64_t place = 1;
  if (const auto party = link->party()) {
    const auto it = std::find(party->ids.begin(), party->ids.end(), char_.id);
    if (it != party->ids.end()) place = it - party->ids.begin();
  }
  const std::pair spot{leader->tx, leader->ty};
  if (_follow_seen != spot) {
    _follow_seen = spot;
    party_trail.push(spot.first, spot.second);
  }
  const double back_by = MEMBER_GAP * static_cast<double>(std::max<std::int64_t>(1, place));
  rules::walkmap::Point goal{};
  if (const auto back = party_trail.point_back(back_by)) {
    goal = {back->x, back->y};
  } else {
    // The path is still shorter than the place: walk at its oldest point, standing once
    // within the place's distance of it.
    const auto tail = party_trail.tail();
    if (!tail || std::hypot(tail->x - px, tail->y - py) <= back_by) return {0.0, 0.0};
    goal = {tail->x, tail->y};
  }
  const double dx = goal.x - px, dy = goal.y - py;
  const double dist = std::hypot(dx, dy);
  if (dist <= ARRIVE_EPS) return {0.0, 0.0};
  _follow_dist = dist;
  return {dx / dist, dy / dist};
}

bool WorldScreen::_check_stuck() {
  const double d = _follow_dist;
  if (d <= MEMBER_GAP + STUCK_SLACK || _stuck_best <= 0.0 || d < _stuck_best - 1.0) {
    // Near its place, standing, or getting closer: no time without progress.
    _stuck_t = 0.0;
    _stuck_best = d;
    return false;
  }
  _stuck_t += MOVE_TICK;
  if (_stuck_t < STUCK_SECONDS) return false;
  return _snap_to_leader("stuck");
}

bool WorldScreen::_snap_to_leader(std::string_view why) {
  const auto* leader = _leader_sprite();
  if (!leader) return false;
  logger()->info("put on the party leader's spot ({}): {:.0f}, {:.0f}", why, leader->x, leader->y);
  px = leader->x;
  py = leader->y;
  _loc_given = true;  // the party's own spot, saved like a walked one
  _update_camera();
  party_trail.clear();
  _follow_seen.reset();
  _follow_dist = 0.0;
  _stuck_t = 0.0;
  _stuck_best = 0.0;
  if (sprite) sprite->set_motion(false);
  // The next position report goes out at once, and the spot is saved now.
  _tick_accum = POS_TICK_INTERVAL;
  save_location(true);
  return true;
}

}  // namespace ks2::client::screens::world
