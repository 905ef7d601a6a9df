/*
 * Rolls and reads the parts of an errand run from the quest's errand block and the runner's entry.
 * roll_route and roll_parcels build two lists of equal length, indexed by stop; roll_errand_fights
 * then overwrites some positions in both, so it has to come after them. During the run the entry's
 * stage is the index into its route, which errand_target and roll_stone rely on. Entries are only
 * read here: what a roll returns has to be stored by the caller.
 */
#include "rules/quests/errands.h"

#include <algorithm>
#include <numeric>

#include "core/error.h"
#include "rules/common/table_value.h"
#include "rules/quests/definitions.h"
#include "rules/quests/switches.h"
#include "rules/quests/values.h"
#include "rules/quiz.h"

namespace ks2::rules::quests {

namespace {

using core::Json;
using core::member;
using values::figure;
using values::list_of;
using values::whole;

const Json& errand_of(const Json& quest) {
  return member(quest, "errand");
}

// Order and duplicates are kept, so an id written twice in a pool is twice as likely to be drawn
// from it.
std::vector<std::int64_t> wholes(const Json& list, std::string_view what) {
  std::vector<std::int64_t> out;
  for (const Json& v : list_of(list)) out.push_back(whole(v, what));
  return out;
}

// The number of stops in one run: `stops`, else the stage count; at least 1.
std::int64_t stops_of(const Json& quest) {
  const Json& v = member(errand_of(quest), "stops");
  std::int64_t stops =
      core::truthy(v) ? table_value::require_integer_part(v, "errand stops", 0, MAX_ERRAND_STOPS) : 0;
  // Zero or absent stops fall back to the stages: 5 stages give 5 stops, and a quest with no
  // stages still gets 1 from the clamp.
  if (stops == 0) stops = static_cast<std::int64_t>(list_of(member(quest, "stages")).size());
  return std::clamp<std::int64_t>(stops, 1, MAX_ERRAND_STOPS);
}

// A pair [lo, hi] of counts, sorted; `fallback` when absent, null or empty (an empty list,
// text or object, false, 0).
std::pair<std::int64_t, std::int64_t> count_pair(const Json& v, std::string_view what,
                                                 std::pair<std::int64_t, std::int64_t> fallback) {
  if (!core::truthy(v)) return fallback;
  if (!v.is_array() || v.size() != 2) throw core::ValueError(std::string(what) + " is not a pair [lo, hi]");
  const std::int64_t a = table_value::require_integer_part(v[0], what, 0, MAX_ERRAND_COUNT);
  const std::int64_t b = table_value::require_integer_part(v[1], what, 0, MAX_ERRAND_COUNT);
  // The order written does not matter: [5, 2] reads as (2, 5), which gives randint its bounds the
  // right way round.
  return {std::min(a, b), std::max(a, b)};
}

// quiz.count as written: nothing when absent or null.
std::optional<std::int64_t> quiz_count(const Json& quiz) {
  const Json& v = member(quiz, "count");
  // Absent and 0 differ for roll_parcels: with no count each stop asks by chance of the share,
  // while a count of 0 allows no question even if a share is set.
  if (v.is_null()) return std::nullopt;
  return table_value::require_integer_part(v, "quiz count", 0, MAX_ERRAND_COUNT);
}

// The errand's items: `parcels` in authored order, then the distinct `buy` items ascending.
std::vector<std::int64_t> item_pool(const Json& quest) {
  // An item named in both lists stands in the pool twice and is drawn more often.
  std::vector<std::int64_t> pool = wholes(member(errand_of(quest), "parcels"), "errand parcel");
  for (std::int64_t b : errand_buy(quest)) pool.push_back(b);
  return pool;
}

// The entries of `pool` other than those in `avoid`; the whole pool when none remains.
std::vector<std::int64_t> other_than(const std::vector<std::int64_t>& pool,
                                     std::initializer_list<std::int64_t> avoid) {
  std::vector<std::int64_t> out;
  for (std::int64_t v : pool)
    if (std::find(avoid.begin(), avoid.end(), v) == avoid.end()) out.push_back(v);
  // Falling back to the whole pool keeps the result non-empty for any non-empty pool, so the
  // choice made from it has something to draw; a pool of one NPC simply repeats it.
  return out.empty() ? pool : out;
}

}  // namespace

void check_errand(const Json& quest) {
  const Json& errand = errand_of(quest);
  // Only the counts are checked here; NPC and item ids are read when a roll needs them, and a bad
  // one throws then.
  if (!errand.is_object()) return;
  if (const Json& v = member(errand, "stops"); !v.is_null())
    (void)table_value::require_integer_part(v, "errand stops", 0, MAX_ERRAND_STOPS);
  (void)quiz_count(member(errand, "quiz"));
  (void)count_pair(member(member(errand, "fights"), "count"), "fights count", {0, 0});
  (void)count_pair(member(member(errand, "stone"), "qty"), "stone qty", {1, 1});
}

std::optional<std::vector<std::int64_t>> roll_route(const Json& quest, rng::Source* rng) {
  const std::vector<std::int64_t> pool = wholes(member(errand_of(quest), "npcs"), "errand NPC");
  if (pool.empty()) return std::nullopt;
  const std::int64_t stops = stops_of(quest);
  rng::Source& r = rng::or_default(rng);
  // The starter takes the place of a stop before the first. With pool [1, 2, 3] and starter 1, the
  // first stop is 2 or 3; if it is 2, the next is 1 or 3.
  std::int64_t avoid = figure(errand_of(quest), "starter");
  std::vector<std::int64_t> route;
  route.reserve(static_cast<std::size_t>(stops));
  for (std::int64_t k = 0; k < stops; ++k) {
    route.push_back(r.choice(other_than(pool, {avoid})));
    avoid = route.back();
  }
  return route;
}

std::set<std::int64_t> errand_buy(const Json& quest) {
  const std::vector<std::int64_t> buy = wholes(member(errand_of(quest), "buy"), "errand buy item");
  return {buy.begin(), buy.end()};
}

std::vector<std::int64_t> roll_parcels(const Json& quest, bool quiz, rng::Source* rng) {
  const std::vector<std::int64_t> pool = item_pool(quest);
  // Without items there are no parcels at all, even when the quiz block could fill stops with
  // questions.
  if (pool.empty()) return {};
  const std::int64_t stops = stops_of(quest);
  double share = 0;
  std::optional<std::int64_t> count;
  if (quiz) {
    const Json& block = member(errand_of(quest), "quiz");
    const Json& s = member(block, "share");
    share = core::truthy(s) ? table_value::require_real(s, "quiz share") : 0.0;
    count = quiz_count(block);
  }
  rng::Source& r = rng::or_default(rng);
  std::vector<std::int64_t> offer;
  std::int64_t questions = 0;
  if (share > 0 || (count && *count != 0)) {
    questions = quiz::count();
    offer.resize(static_cast<std::size_t>(questions));
    std::iota(offer.begin(), offer.end(), 0);
    // The shuffled question numbers are taken from the back one at a time, so no question comes up
    // twice in a run.
    r.shuffle(offer);
  }
  // Unset means each stop decides by the share; set, even to an empty set, means exactly these
  // stops ask.
  std::optional<std::set<std::size_t>> asking;
  if (count && !offer.empty()) {
    // The sample cannot exceed the stops or the questions there are: a count of 5 with 3 stops and
    // 10 questions asks at all 3. It also means the offer cannot run out before the chosen stops
    // are served.
    const auto m = static_cast<std::size_t>(std::min({*count, stops, questions}));
    const std::vector<std::size_t> drawn = r.sample_indexes(static_cast<std::size_t>(stops), m);
    asking.emplace(drawn.begin(), drawn.end());
  }
  std::vector<std::int64_t> out;
  out.reserve(static_cast<std::size_t>(stops));
  for (std::int64_t k = 0; k < stops; ++k) {
    const bool asks =
        !offer.empty() && (asking ? asking->contains(static_cast<std::size_t>(k)) : r.random() < share);
    if (asks) {
      out.push_back(quiz::code(offer.back()));
      offer.pop_back();
    } else if (out.empty()) {
      out.push_back(r.choice(pool));
    } else {
      // Only the parcel directly before is avoided. After a question that is the question's code,
      // so the item handed out before the question may come again.
      out.push_back(r.choice(other_than(pool, {out.back()})));
    }
  }
  return out;
}

std::pair<std::int64_t, std::int64_t> roll_errand_redo(const Json& quest, const Json& entry,
                                                       std::int64_t here, rng::Source* rng) {
  const std::vector<std::int64_t> npcs = wholes(member(errand_of(quest), "npcs"), "errand NPC");
  const std::vector<std::int64_t> pool = item_pool(quest);
  if (npcs.empty()) throw core::ValueError("the errand has no NPCs left to send the runner to");
  if (pool.empty()) throw core::ValueError("the errand has no items left to hand the runner");
  const Json& route = list_of(member(entry, "route"));
  // A stop outside the route is an empty optional, which equals no NPC and so excludes none.
  auto stop = [&](std::int64_t k) -> std::optional<std::int64_t> {
    if (k < 0 || static_cast<std::uint64_t>(k) >= route.size()) return std::nullopt;
    return whole(route[static_cast<std::size_t>(k)], "route stop");
  };
  std::vector<std::int64_t> candidates;
  const auto a = stop(here), b = stop(here + 1);
  // With NPCs [1, 2, 3] and route [1, 2], a wrong answer at stop 0 leaves only 3; at stop 1, the
  // last, it leaves 1 or 3.
  for (std::int64_t n : npcs)
    if (n != a && n != b) candidates.push_back(n);
  if (candidates.empty()) candidates = npcs;
  rng::Source& r = rng::or_default(rng);
  const std::int64_t npc = r.choice(candidates);
  // The item is drawn from the whole pool and may match a neighbouring stop's.
  return {npc, r.choice(pool)};
}

bool is_question(const Json& value) {
  return quiz::is_code(value);
}

bool is_fight_round(const Json& value) {
  // Answered before the comparison, so that a missing parcel is not taken for the fight value 0.
  if (value.is_null() || value.is_boolean()) return false;
  return whole(value, "parcel") == FIGHT_ROUND;
}

bool hands_parcel(const Json& quest, const Json& value) {
  const std::int64_t n = whole(value, "parcel");
  // Bought items are in item_pool too, so a rolled parcel may be one; the runner brings it and is
  // handed nothing.
  if (errand_buy(quest).contains(n)) return false;
  return !is_question(value) && !is_fight_round(value);
}

std::int64_t errand_target(const Json& entry) {
  const Json& route = list_of(member(entry, "route"));
  const std::int64_t stage = figure(entry, "stage");
  // A stage equal to the route's length, past the last stop, falls here as well.
  if (stage < 0 || static_cast<std::uint64_t>(stage) >= route.size()) return 0;
  return whole(route[static_cast<std::size_t>(stage)], "route stop");
}

std::vector<std::int64_t> roll_errand_fights(const Json& quest, std::vector<std::int64_t>& route,
                                             std::vector<std::int64_t>& parcels, rng::Source* rng) {
  const Json& fights = member(errand_of(quest), "fights");
  const std::vector<std::int64_t> npcs = wholes(member(fights, "npcs"), "fight NPC");
  // The first stop is never a fight, so a route needs a second one; unequal lists are refused
  // because both are written at the same index below.
  if (npcs.empty() || route.size() < 2 || parcels.size() != route.size()) return {};
  const auto [lo, hi] = count_pair(member(fights, "count"), "fights count", {0, 0});
  rng::Source& r = rng::or_default(rng);
  const std::int64_t n =
      std::min<std::int64_t>(r.randint(lo, hi), static_cast<std::int64_t>(route.size()) - 1);
  std::vector<std::int64_t> stops;
  // Indexes are sampled from one fewer than the route and moved up by one: for 4 stops, 0..2
  // become stops 1..3.
  for (std::size_t i : r.sample_indexes(route.size() - 1, static_cast<std::size_t>(n)))
    stops.push_back(static_cast<std::int64_t>(i) + 1);
  // Ascending order matters for the loop below: when a stop is drawn, the one before it is already
  // final. If the one after it is a fight too, it is replaced later and then avoids this stop in
  // its turn.
  std::sort(stops.begin(), stops.end());
  for (std::int64_t s : stops) {
    const auto i = static_cast<std::size_t>(s);
    const std::int64_t before = route[i - 1];
    const std::vector<std::int64_t> candidates =
        i + 1 < route.size() ? other_than(npcs, {before, route[i + 1]}) : other_than(npcs, {before});
    route[i] = r.choice(candidates);
    parcels[i] = FIGHT_ROUND;
  }
  return stops;
}

std::set<std::int64_t> errand_fight_npcs(const Json& quest) {
  const std::vector<std::int64_t> npcs =
      wholes(member(member(errand_of(quest), "fights"), "npcs"), "fight NPC");
  return {npcs.begin(), npcs.end()};
}

std::int64_t roll_stone(const Json& quest, const Json& entry, rng::Source* rng) {
  const Json& stone = member(errand_of(quest), "stone");
  // A truthy stone in the entry marks the stones as landed; the caller has to set it when they do,
  // or a later stop could yield them again.
  if (!core::truthy(member(stone, "item")) || core::truthy(member(entry, "stone"))) return 0;
  std::int64_t stops = static_cast<std::int64_t>(list_of(member(entry, "route")).size());
  // An entry without a route takes its length from the current quest table, and 1 if that has
  // none.
  if (stops == 0) stops = stage_count(figure(quest, "id")).value_or(0);
  if (stops == 0) stops = 1;
  const std::int64_t stage = figure(entry, "stage");
  // The stops still to come, this one included; at least 1, so a stage past the end does not
  // divide by zero or go negative.
  const std::int64_t left = std::max<std::int64_t>(1, stops - stage);
  rng::Source& r = rng::or_default(rng);
  bool lands;
  if (const auto forced = quest_switches::errand_stone_round()) {
    // The forced round counts from 1 and the stage from 0. The last stop lands in any case, so a
    // round beyond the route still yields the stones.
    lands = stage + 1 == *forced || left == 1;
  } else {
    // One over the stops left makes all stops equal: with 4 stops the first has 1/4, the second
    // 3/4 x 1/3 = 1/4, and so on, until the last is certain.
    lands = r.random() < 1.0 / static_cast<double>(left);
  }
  if (!lands) return 0;
  const auto [lo, hi] = count_pair(member(stone, "qty"), "stone qty", {1, 1});
  return r.randint(lo, hi);
}

std::int64_t roll_figure(const Json& value, rng::Source* rng) {
  if (value.is_array()) {
    if (value.size() != 2) throw core::ValueError("a figure is not a number nor a pair [lo, hi]");
    const std::int64_t a = whole(value[0], "figure"), b = whole(value[1], "figure");
    // Both ends are put in order first, so [9, 4] draws between 4 and 9.
    return rng::or_default(rng).randint(std::min(a, b), std::max(a, b));
  }
  if (!core::truthy(value)) return 0;
  const auto n = table_value::integer_part(value, {.booleans = true});
  if (!n) throw core::ValueError("figure: not a whole number: " + value.dump());
  return *n;
}

std::optional<Json> roll_delivery(const Json& quest, rng::Source* rng) {
  std::vector<const Json*> rows;
  std::vector<double> weights;
  for (const Json& row : list_of(member(errand_of(quest), "delivery"))) {
    // Rows without rewards are passed over and take no part in the draw, whatever their weight.
    if (!row.is_object() || !core::truthy(member(row, "rewards"))) continue;
    if (!row["rewards"].is_object()) throw core::ValueError("a delivery row's rewards are not a block");
    double w = 1.0;
    // An absent weight counts as 1, while one written as 0 or null counts as 0.
    if (row.contains("weight")) {
      const Json& v = row["weight"];
      w = core::truthy(v) ? table_value::require_real(v, "delivery weight") : 0.0;
    }
    // Rows and weights grow together, so the index drawn from the weights picks the matching row.
    rows.push_back(&row);
    weights.push_back(w);
  }
  if (rows.empty()) return std::nullopt;
  rng::Source& r = rng::or_default(rng);
  // A copy, so rolling the figures below leaves the quest's own definition and its pairs unchanged
  // for the next delivery.
  Json out = (*rows[r.weighted_index_or_even(weights)])["rewards"];
  for (const char* key : {"exp", "gold", "pet_exp"})
    if (out.contains(key)) out[key] = roll_figure(out[key], &r);
  return out;
}

}  // namespace ks2::rules::quests
