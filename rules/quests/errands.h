// Errands: a quest whose definition carries an `errand` block sends the runner along a
// route of stops (stop k is stage k), each at an NPC drawn from the block's pool, and each
// wanting its parcel: an item handed to the runner for delivery there, an item the runner
// buys itself, a question (a quiz code), or a fight (FIGHT_ROUND). The route and the parcels
// are rolled once, at the accept; a wrong answer re-rolls that one stop. Then, at the
// accept, some stops become fight rounds; once a run, one stop yields the errand's stones;
// and every delivery pays one row of the errand's delivery table.
//
// Server-side rules the character store calls; pure functions of their arguments, the
// random source, the question count and KS2_ERRAND_STONE_ROUND; any thread. A value of the
// block that is not a whole number, or a count that drives a loop (stops, quiz and fight
// counts, stone quantities) outside its range, throws core::ValueError; the definitions
// loader refuses such a definition at load (check_errand).
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/seam.h"
#include "rules/common/rng.h"

namespace ks2::rules::quests {

// The parcel value of a fight round.
inline constexpr std::int64_t FIGHT_ROUND = 0;
// The most stops one run may have (far above any authored errand).
inline constexpr std::int64_t MAX_ERRAND_STOPS = 1000;
// The largest count or quantity a pair [lo, hi] of the block may name.
inline constexpr std::int64_t MAX_ERRAND_COUNT = 1000000;

// Throws core::ValueError naming the key when a count of the errand block is not a whole
// number within its range: stops 0..MAX_ERRAND_STOPS (0: the stage count), quiz.count and
// the pairs fights.count and stone.qty 0..MAX_ERRAND_COUNT (a pair: exactly two numbers).
void check_errand(const core::Json& quest);

// ---- Routes and parcels -------------------------------------------------------------

// One NPC per stop, never the one before it (nor the starter first) unless the pool leaves
// no other; nothing without an errand block or NPCs.
std::optional<std::vector<std::int64_t>> roll_route(const core::Json& quest, rng::Source* rng = nullptr);
// The items the runner brings itself.
std::set<std::int64_t> errand_buy(const core::Json& quest);
// One parcel per stop: an item (never the one before it unless there is no other), or, while
// questions are on offer, a question code (each question at most once). Empty when the
// errand names no item. `quiz` false: no questions (a client too old to show them).
std::vector<std::int64_t> roll_parcels(const core::Json& quest, bool quiz = true, rng::Source* rng = nullptr);
// The stop that replaces a question answered wrong at stop `here`: (NPC, item), the NPC
// neither the asking one nor the next. Throws core::ValueError when the errand has lost its
// NPCs or its items.
std::pair<std::int64_t, std::int64_t> roll_errand_redo(const core::Json& quest, const core::Json& entry,
                                                       std::int64_t here, rng::Source* rng = nullptr);
bool is_question(const core::Json& value);
// Null and booleans are never fight rounds; "0" is one.
bool is_fight_round(const core::Json& value);
// Whether the parcel is an item handed to the runner: not bought, not a question, not a fight.
bool hands_parcel(const core::Json& quest, const core::Json& value);
// The NPC of the entry's current stop; 0 before or past the route.
std::int64_t errand_target(const core::Json& entry);

// ---- Fight rounds, stones, delivery pay ---------------------------------------------

// Turns some stops (never the first) into fight rounds at the block's fight NPCs, changing
// both lists in place; the stops made fights, ascending. Nothing changes for a route under 2
// stops or parcels not as long as the route.
std::vector<std::int64_t> roll_errand_fights(const core::Json& quest, std::vector<std::int64_t>& route,
                                             std::vector<std::int64_t>& parcels, rng::Source* rng = nullptr);
// The NPCs at which an errand's fight rounds may stand (none for a quest without fights).
KS2_BY_DESIGN std::set<std::int64_t> errand_fight_npcs(const core::Json& quest);
// The stones the stop the entry stands on yields (asked before the advance): one stop in a
// run, each equally likely, the last when no earlier one took them; 0 once they landed.
std::int64_t roll_stone(const core::Json& quest, const core::Json& entry, rng::Source* rng = nullptr);
// A figure: a whole number (a real loses its fraction), or a pair [lo, hi] drawn from.
std::int64_t roll_figure(const core::Json& value, rng::Source* rng = nullptr);
// A copy of one delivery row's rewards drawn by weight, its exp, gold and pet_exp rolled;
// nothing when no row counts.
std::optional<core::Json> roll_delivery(const core::Json& quest, rng::Source* rng = nullptr);

}  // namespace ks2::rules::quests
