/*
 * Decides whether a reported spot may follow the held one, and supplies the trail and the view
 * drawn from held spots. save_taken and tick_taken only judge and leave the record unchanged; both
 * ask on_grid before they judge the move, which on the same map is done by walked_or_followed. The
 * leader's trail they are given is what leader_trail looks up, and a trail grows through
 * note_taken.
 */
#include "server/movement/reports.h"

#include "core/log.h"
#include "server/accounts/store/record.h"
#include "server/movement/position.h"
#include "server/world/parties.h"

namespace ks2::server::movement {

namespace {

auto logger() {
  return core::log::get("ks2.movement");
}

Point point(std::int64_t x, std::int64_t y) {
  return {static_cast<double>(x), static_cast<double>(y)};
}

bool on_grid(const MapGrids* maps, std::int64_t map, std::int64_t x, std::int64_t y) {
  if (!enforced() || !maps || maps->walkable(map, point(x, y))) return true;
  logger()->info("a reported spot on map {} at ({}, {}) is off the walk grid; refused", map, x, y);
  return false;
}

// Whether a report at `to` on the held map passes as a walk from the held spot or, for a
// party member, as a jump onto its leader's trail.
bool walked_or_followed(const world::Player& held, Point to, double now, const Trail& leader) {
  if (step_ok(HeldSpot{point(held.spot.x, held.spot.y), held.moved_at}, to, now)) return true;
  if (!on_trail(leader, held.spot.map, to, now)) return false;
  logger()->debug("a reported spot on map {} at ({}, {}) is a jump onto the party leader's trail; taken",
                  held.spot.map, to.x, to.y);
  return true;
}

}  // namespace

bool save_taken(const world::Player& held, const world::Spot& to, double now, const MapGrids* maps,
                const Trail& leader) {
  // These bounds hold even with the checks off. Coordinates 0 and MAX_COORD are both accepted.
  if (to.map <= 0 || (maps && !maps->has_map(to.map)) || to.x < 0 || to.y < 0 || to.x > accounts::MAX_COORD ||
      to.y > accounts::MAX_COORD) {
    logger()->warn("a location save on map {} at ({}, {}) names no place of the world; refused", to.map, to.x,
                   to.y);
    return false;
  }
  if (!on_grid(maps, to.map, to.x, to.y)) return false;
  if (!enforced()) return true;
  const Point from = point(held.spot.x, held.spot.y);
  // The leader's trail counts only when the map stays the same. A change of map needs an exit
  // strip, except that a character not yet saved may land anywhere on the start map that passed
  // the tests above.
  const bool ok = to.map == held.spot.map ? walked_or_followed(held, point(to.x, to.y), now, leader)
                                          : walked_exit(held.spot.map, from, to.map, point(to.x, to.y)) ||
                                                (!held.saved && to.map == start_map());
  if (!ok) {
    logger()->info("a location save on map {} at ({}, {}) is no walk from the held spot on map {}; refused",
                   to.map, to.x, to.y, held.spot.map);
  }
  return ok;
}

bool tick_taken(const world::Player& held, std::int64_t x, std::int64_t y, double now, const MapGrids* maps,
                const Trail& leader) {
  // A tick names no map, so the grid of the held one is used.
  if (!on_grid(maps, held.spot.map, x, y)) return false;
  if (enforced() && !walked_or_followed(held, point(x, y), now, leader)) {
    logger()->info("a position tick at ({}, {}) is no walk from the held spot; refused", x, y);
    return false;
  }
  return true;
}

Trail leader_trail(world::Players& players, std::int64_t character) {
  const world::Party* party = players.parties().party_of(character);
  // A leader gets no trail, or it could jump back onto its own recent spots.
  if (!party || party->leader() == character) return nullptr;
  const world::Player* leader = players.find(party->leader());
  return leader ? leader->trail : nullptr;
}

void note_taken(world::Player& p, double now) {
  // Reads the spot out of the record, so the record must already hold the accepted one; otherwise
  // the old spot is added under the new time.
  p.trail = note_spot(p.trail, p.spot.map, point(p.spot.x, p.spot.y), now);
}

combat::ConnView held_view(const world::Players& players, std::optional<std::int64_t> character) {
  combat::ConnView v;
  const world::Player* p = character ? players.find(*character) : nullptr;
  if (!p) return v;
  v.enc_map = p->spot.map;
  v.position = std::pair{static_cast<double>(p->spot.x), static_cast<double>(p->spot.y)};
  v.pos_at = p->moved_at;
  return v;
}

}  // namespace ks2::server::movement
