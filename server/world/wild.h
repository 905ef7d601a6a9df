// The wild packs a walk meets in the field: the walk toward the next roll kept on the
// character's record in play (`Player::walk`), and what a won wild fight drops.
//
// Every taken step of a character on one map adds the distance from the spot it stood on
// (at most WALK_STEP_MAX a step) to the walk; when the budget the encounter rules drew for
// that map (`combat::next_encounter_distance`) is spent, the zone's wild party is rolled
// at the stored character's level and a fresh budget drawn. A new map starts a new budget.
// The character's no-encounter timer keeps a weak pack away. The walk lives with the
// players in play, not with a connection, so a new connection goes on with it.
#pragma once

#include <cstdint>
#include <optional>

#include "rules/common/rng.h"
#include "server/accounts/store/store.h"
#include "server/combat/encounters.h"
#include "server/world/fights.h"
#include "server/world/players.h"

namespace ks2::server::world {

// The most one step adds to the walk, map pixels.
inline constexpr double WALK_STEP_MAX = 400.0;

// `who` stepped from `from` to `to`, both accepted spots: the walk moved on, and the party
// it meets at this step, or nothing; `fighters` is how many characters would fight it (a
// party's pack is rolled for them all). Reads the stored character; nothing for one that
// is not stored. Loop thread only.
std::optional<combat::Party> wild_step(accounts::CharacterStore& chars, rules::rng::Source& random,
                                       WildWalk& walk, const Fighter& who, const Spot& from, const Spot& to,
                                       std::int64_t fighters = 1);

// A won wild fight of `who` on `map`: its quest drops (a collect stage's item, a Deific
// round's Honor Fragment), the season's Christmas rolls and its event drops, each told to
// it through the players in play (a rare Christmas prize to everyone in play). Loop thread
// only.
void wild_won(accounts::CharacterStore& chars, Players& players, rules::rng::Source& random,
              const Fighter& who, std::int64_t map);

}  // namespace ks2::server::world
