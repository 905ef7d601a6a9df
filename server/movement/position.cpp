/*
 * Judges a reported spot by distance and age: step_ok against the held spot, on_trail against a
 * leader's recent spots, walked_exit against the strips that exits_to finds. note_spot builds the
 * trail that on_trail reads, so both need times from the same clock.
 */
#include "server/movement/position.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/text.h"
#include "rules/maps/zones.h"
#include "server/auth/accounts.h"

namespace ks2::server::movement {

namespace {

double distance(Point a, Point b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

std::int64_t cut(double v) {
  // Casting a non-finite or out-of-range double to an integer is undefined, so the first becomes 0
  // and the second is clamped inside the int64 range; -3.7 becomes -3.
  if (!std::isfinite(v)) return 0;
  return static_cast<std::int64_t>(std::clamp(std::trunc(v), -9.0e18, 9.0e18));
}

}  // namespace

bool enforced() {
  const char* v = std::getenv("KS2_MOVES");
  if (v && core::text::lower(core::text::strip(v)) == "free") return false;
  return auth::enabled();
}

bool step_ok(const std::optional<HeldSpot>& held, Point reported, double now) {
  if (!held) return true;
  const double d = distance(held->pos, reported);
  // A spot or a time that is not finite never passes.
  if (!std::isfinite(d) || !std::isfinite(now - held->at)) return false;
  // Half a second after the held spot the reach is 312 x 0.5 + 96 = 252 pixels; a clock that
  // stepped back leaves just the 96 of SLACK.
  return d <= MAX_SPEED * std::max(0.0, now - held->at) + SLACK;
}

Trail note_spot(const Trail& trail, std::int64_t map_no, Point pos, double now) {
  auto out = std::make_shared<std::vector<TrailSpot>>();
  if (trail)
    for (const TrailSpot& s : *trail)
      if (now - s.time <= LEADER_TRAIL_SECONDS) out->push_back(s);
  out->push_back({now, map_no, cut(pos.x), cut(pos.y)});
  return out;
}

bool on_trail(const Trail& trail, std::int64_t map_no, Point pos, double now) {
  if (!trail) return false;
  for (const TrailSpot& s : *trail) {
    // Age is checked again here because a trail is pruned only when a spot is added to it.
    if (now - s.time > LEADER_TRAIL_SECONDS || s.map != map_no) continue;
    if (distance({static_cast<double>(s.x), static_cast<double>(s.y)}, pos) <= LEADER_REACH) return true;
  }
  return false;
}

bool walked_exit(std::int64_t old_map, const std::optional<Point>& old_pos, std::int64_t new_map,
                 Point new_pos) {
  if (!old_pos) return false;
  for (const ExitStrip& exit : exits_to(old_map, new_map)) {
    // Written as a negated <= so that a NaN distance is passed over.
    if (!(distance(exit.arrival, new_pos) <= ARRIVAL_REACH)) continue;
    for (const Point& cell : *exit.cells)
      if (distance(cell, *old_pos) <= EXIT_REACH) return true;
  }
  return false;
}

std::int64_t start_map() {
  return rules::zones::map_number(rules::zones::map_stem_for_zone(rules::zones::start_zone()));
}

}  // namespace ks2::server::movement
