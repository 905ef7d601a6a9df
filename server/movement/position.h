// What the server checks of the spots a client reports: a step no faster than a walk from
// the server's own last accepted spot, a jump onto the party leader's recent trail, a change
// of map only through one of the old map's exits, and the map a character may start on.
// Every check is made against what the server holds (`HeldSpot`), never against a spot or a
// time the request names: a report only ever supplies the new spot.
#pragma once

#include <cstdint>
#include <optional>

#include "server/movement/exits.h"
#include "server/movement/trail.h"

namespace ks2::server::movement {

// Map pixels a second a reported spot may move from the last accepted one (one and a half
// times the client's walk), plus SLACK whatever the time.
inline constexpr double MAX_SPEED = 312.0;
inline constexpr double SLACK = 96.0;
// How near a spot of the leader's trail a member's report must be, and for how long a spot
// stays in the trail.
inline constexpr double LEADER_REACH = 48.0;
inline constexpr double LEADER_TRAIL_SECONDS = 3.0;
// How near a strip's cell the old spot, and how near its arrival point the new spot, must
// lie for a change of map.
inline constexpr double EXIT_REACH = 96.0;
inline constexpr double ARRIVAL_REACH = 96.0;

// The server's last accepted spot of a character and the time it was accepted.
struct HeldSpot {
  Point pos;
  double at = 0.0;
};

// Whether the checks are on: off when KS2_MOVES is "free" (trimmed, any case) or logins
// are off on this server. Read at each call.
bool enforced();
// Whether a character may walk from the held spot to `reported` by `now`: always when the
// server holds none; else within MAX_SPEED x the seconds since it (never below 0) + SLACK.
bool step_ok(const std::optional<HeldSpot>& held, Point reported, double now);
// The trail with the spot added (coordinates cut toward zero) and what is older than
// LEADER_TRAIL_SECONDS dropped. The trail given is not changed.
Trail note_spot(const Trail& trail, std::int64_t map_no, Point pos, double now);
// Whether `pos` on `map_no` lies within LEADER_REACH of a spot of the trail on that map
// not older than LEADER_TRAIL_SECONDS.
bool on_trail(const Trail& trail, std::int64_t map_no, Point pos, double now);
// Whether landing at `new_pos` on `new_map` is a walk out of `old_map` from the held spot:
// at a strip leading there whose own arrival point is where the save lands.
bool walked_exit(std::int64_t old_map, const std::optional<Point>& old_pos, std::int64_t new_map,
                 Point new_pos);
// The map number of the start zone's map.
std::int64_t start_map();

}  // namespace ks2::server::movement
