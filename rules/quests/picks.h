// Picks and seals: a quest whose definition carries a `pick` block hides its target among
// suspects (plain form) or names the one row that suits the accepter's level (banded form);
// a seal quest meets its forms in order by the seals made that reset day. Server-side rules:
// the character store rolls at the accept and reads the fight and rewards later. Pure
// functions of their arguments, the random source and KS2_SEAL_FIGHT; any thread.
//
// Records: {"target", "suspects"} and, for a seal, "row". Malformed definition data (an NPC
// id, `show`, a band or `row` that is not a whole number, a row that is not an object)
// throws core::ValueError and nothing is written.
#pragma once

#include <cstdint>
#include <optional>

#include "core/json.h"
#include "rules/common/rng.h"

namespace ks2::rules::quests {

inline constexpr std::int64_t SEAL_DAILY = 5;
inline constexpr std::int64_t SEAL_ROCK_DAILY = 20;

// Draws, in this order: the target (one index), the other suspects (a sample), a shuffle.
std::optional<core::Json> roll_pick(const core::Json& quest, std::optional<std::int64_t> level = std::nullopt,
                                    rng::Source* rng = nullptr);
// The row that suits the level (or, with none, the rows nearest by either end of the band),
// one chosen uniformly.
std::optional<core::Json> roll_banded_pick(const core::Json& spec, std::optional<std::int64_t> level,
                                           rng::Source* rng = nullptr);
// The target row the entry's pick landed on: by "row" when the pick has one, else the first
// row naming the target.
std::optional<core::Json> pick_target(const core::Json& quest, const core::Json& entry);
// The fight the pick offers (0: none); KS2_SEAL_FIGHT forces it for every seal quest's pick.
std::int64_t pick_fight(const core::Json& quest, const core::Json& entry);
// A copy of the landed row's rewards; an empty object with none.
core::Json pick_rewards(const core::Json& quest, const core::Json& entry);
// A copy of the quest's seal block; an empty object with none.
core::Json seal_spec(const core::Json& quest);
// The seal form met after `done_today` seals: the row index clamped to the forms.
std::optional<core::Json> roll_seal(const core::Json& quest, std::int64_t done_today);

}  // namespace ks2::rules::quests
