// The spots a client reports for a character in play, judged against the spot the server
// holds for it in the world record (server/world): the position tick on the held map and
// the location save, which names its map. A report is taken when it stands on a map the
// server serves, on a walkable cell of that map's grid, and is a walk from the held spot
// (position.h: no faster than a walk on the same map, through one of the old map's exits
// onto another, or the start map on the first save after the character's entry). A party
// member's report on the held map also passes as a jump onto its leader's trail (the spots
// the leader's reports were taken at in the last seconds, `Player::trail`). With the checks
// off (`enforced`) only the map and the coordinates' bounds are judged.
#pragma once

#include <cstdint>
#include <optional>

#include "server/combat/battle.h"
#include "server/movement/grids.h"
#include "server/movement/trail.h"
#include "server/world/players.h"

namespace ks2::server::movement {

// Whether a location save naming `to` at `now` is taken from the held record `held`.
// `maps`: the maps the server serves (nothing: any map above 0, no grid); `leader`: the
// trail of the party leader `held` follows (nothing: it follows none).
bool save_taken(const world::Player& held, const world::Spot& to, double now, const MapGrids* maps,
                const Trail& leader);
// Whether a position tick at (x, y) on the held map at `now` is taken.
bool tick_taken(const world::Player& held, std::int64_t x, std::int64_t y, double now, const MapGrids* maps,
                const Trail& leader);
// The trail of the leader of the party `character` is a member of; nothing for a character
// in no party, for a leader itself, or when the leader is out of play.
Trail leader_trail(world::Players& players, std::int64_t character);
// The held spot of `p`, just taken from its report at `now`, added to its trail.
void note_taken(world::Player& p, double now);

// What the NPC gate reads of the character's held spot (its talk left to the caller):
// nothing held for a character out of play.
combat::ConnView held_view(const world::Players& players, std::optional<std::int64_t> character);

}  // namespace ks2::server::movement
