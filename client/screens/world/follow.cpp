// Following the party leader: the direction of each movement tick behind the leader, the
// stuck rule and the snap onto the leader (whom to follow is the party desk's).
#include "client/screens/world/follow.h"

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

bool Follower::on() const {
  return id != 0;
}

// ---- Walking behind the leader ------------------------------------------------------------------

cw::players::RemotePlayer* Follower::leader_sprite() const {
  if (!world_.players) return nullptr;
  const auto party = world_.link->party();
  if (!party || party->leader == 0) return nullptr;
  return world_.players->get(party->leader);
}

std::pair<double, double> Follower::dir() {
  const auto* leader = leader_sprite();
  dist = 0.0;
  if (!leader) return {0.0, 0.0};
  // The place in line, counted as every screen counts it (formation_slot: its position in
  // the roster, at least 1); a character missing from the roster takes the first place
  // behind the leader.
  int place = 1;
  if (const auto party = world_.link->party()) {
    if (const auto slot = formation_slot(party->ids, party->leader, world_.char_.id)) place = *slot;
  }
  const std::pair spot{leader->tx, leader->ty};
  if (seen != spot) {
    seen = spot;
    world_.party_trail.push(spot.first, spot.second);
  }
  const double back_by = MEMBER_GAP * static_cast<double>(place);
  rules::walkmap::Point goal{};
  if (const auto back = world_.party_trail.point_back(back_by)) {
    goal = {back->x, back->y};
  } else {
    // The path is still shorter than the place: walk at its oldest point, standing once
    // within the place's distance of it.
    const auto tail = world_.party_trail.tail();
    if (!tail || std::hypot(tail->x - world_.px, tail->y - world_.py) <= back_by) return {0.0, 0.0};
    goal = {tail->x, tail->y};
  }
  const double dx = goal.x - world_.px, dy = goal.y - world_.py;
  const double to_goal = std::hypot(dx, dy);
  if (to_goal <= ARRIVE_EPS) return {0.0, 0.0};
  dist = to_goal;
  return {dx / to_goal, dy / to_goal};
}

bool Follower::check_stuck() {
  const double d = dist;
  if (d <= MEMBER_GAP + STUCK_SLACK || stuck_best <= 0.0 || d < stuck_best - 1.0) {
    // Near its place, standing, or getting closer: no time without progress.
    stuck_t = 0.0;
    stuck_best = d;
    return false;
  }
  stuck_t += MOVE_TICK;
  if (stuck_t < STUCK_SECONDS) return false;
  return snap_to_leader("stuck");
}

bool Follower::snap_to_leader(std::string_view why) {
  const auto* leader = leader_sprite();
  if (!leader) return false;
  logger()->info("put on the party leader's spot ({}): {:.0f}, {:.0f}", why, leader->x, leader->y);
  world_.px = leader->x;
  world_.py = leader->y;
  world_.location.given = true;  // the party's own spot, saved like a walked one
  world_._update_camera();
  world_.party_trail.clear();
  seen.reset();
  dist = 0.0;
  stuck_t = 0.0;
  stuck_best = 0.0;
  if (world_.sprite) world_.sprite->set_motion(false);
  // The next position report goes out at once, and the spot is saved now.
  world_._tick_accum = POS_TICK_INTERVAL;
  world_.save_location(true);
  return true;
}

}  // namespace ks2::client::screens::world
