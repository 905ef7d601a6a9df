/*
 * Answers questions about what sort of quest an id or definition is, and picks the next guild
 * quest. The id-based functions fetch the definitions on each call and hold them in a local while
 * they use references into them. Guild quests are chosen in two steps: the level filter gives the
 * candidates, then the configured order is tried before a weighted draw. That order and its turn
 * counter are the state kept between calls, and every caller in the process shares them.
 */
#include "rules/quests/kinds.h"

#include <atomic>
#include <mutex>

#include "core/error.h"
#include "core/text.h"
#include "rules/common/servertime.h"
#include "rules/common/table_value.h"
#include "rules/items/seam.h"
#include "rules/quests/definitions.h"
#include "rules/quests/switches.h"
#include "rules/quests/values.h"

namespace ks2::rules::quests {

namespace {

using core::Json;
using core::member;

using values::whole;

// An unknown id gives a static empty object, so callers can read members without a null check. For
// a known id the reference points into defs, which the caller must keep alive.
const Json& def_of(const Defs& defs, std::int64_t id) {
  static const Json empty = Json::object();
  const Json* d = quest_def(defs, id);
  return d ? *d : empty;
}

void add_items(const Json& v, std::set<std::int64_t>& out) {
  if (v.is_array()) {
    for (const Json& i : v) out.insert(whole(i, "item"));
  } else {
    out.insert(whole(v, "item"));
  }
}

// Gathers the item ids a definition mentions: those of its collect stages, its treasure and its
// fetch jobs. A deific stage names no item itself, so one or more of them bring in the whole honor
// item list once. quest_only_items compares these sets between quests, so a new place for item ids
// in a definition has to be added here too.
std::set<std::int64_t> named_items(const Json& def) {
  std::set<std::int64_t> out;
  bool deific = false;
  const Json& stages = member(def, "stages");
  if (stages.is_array())
    for (const Json& st : stages) {
      if (member(st, "kind") == "collect" && core::truthy(member(st, "item"))) add_items(st["item"], out);
      if (member(st, "kind") == "deific") deific = true;
    }
  if (const Json& t = member(member(def, "treasure"), "item"); core::truthy(t)) add_items(t, out);
  if (deific)
    for (std::int64_t i : items_seam::honor_items()) out.insert(i);
  const Json& jobs = member(member(def, "fetch"), "jobs");
  if (jobs.is_array())
    for (const Json& job : jobs)
      if (core::truthy(member(job, "item"))) add_items(job["item"], out);
  return out;
}

// The mutex guards ids, which stays unset until the first read; turn is atomic and is advanced
// without the lock.
struct GuildOrder {
  std::mutex mutex;
  std::optional<std::vector<std::int64_t>> ids;
  std::atomic<std::uint64_t> turn{0};  // design name: _guild_turn
};

GuildOrder& guild_order() {
  static GuildOrder g;
  return g;
}

// Returns a copy made under the lock, so the caller can walk the order without holding it. An
// empty order is remembered as well and is not read again.
std::vector<std::int64_t> order_ids() {
  GuildOrder& g = guild_order();
  std::lock_guard lock(g.mutex);
  if (!g.ids) g.ids = quest_switches::guild_quest_order();
  return *g.ids;
}

}  // namespace

std::string quit_line(std::uint32_t code, std::string_view name) {
  std::string_view text;
  switch (code) {
    case QUIT_OK:
      text = "You have given up {name}.";
      break;
    case QUIT_MAIN:
      text = "{name} is part of your main story and cannot be given up.";
      break;
    case QUIT_IN_BATTLE:
      text = "You cannot give up a quest in the middle of a fight.";
      break;
    default:
      text = "You are not on that quest.";
      break;
  }
  return core::text::replace_all(text, "{name}", name);
}

bool is_main(std::int64_t quest_id) {
  const DefsPtr defs = quest_defs();
  const Json& def = def_of(*defs, quest_id);
  // A definition without a category counts as main story. So does an unknown id, since def_of then
  // gives an empty object.
  return !def.contains("category") || def["category"] == "main";
}

bool is_solo(const Json& quest) {
  return core::truthy(member(quest, "solo"));
}

bool is_party_errand(const Json& quest) {
  return core::truthy(member(quest, "party_accept")) && core::truthy(member(quest, "errand"));
}

std::vector<std::int64_t> rebirth_roads(std::int64_t reborn) {
  std::vector<std::int64_t> out;
  // Roads accumulate with each rebirth: reborn 2 gives quests 23 and 30.
  for (const auto& [n, quest] : REBIRTH_ROADS)
    if (n <= reborn) out.push_back(quest);
  return out;
}

std::set<std::int64_t> quest_only_items(std::int64_t quest_id) {
  const DefsPtr defs = quest_defs();
  const Json* mine = quest_def(*defs, quest_id);
  if (!mine) return {};
  std::set<std::int64_t> others;
  // The items of all other quests are gathered first. If this quest names 5 and 6 and another
  // names 6, only 5 can remain, and it must also be a quest item.
  for (const auto& [id, def] : *defs)
    if (id != quest_id) others.merge(named_items(def));
  std::set<std::int64_t> out;
  for (std::int64_t item : named_items(*mine))
    if (!others.count(item) && items_seam::is_quest_item(item)) out.insert(item);
  return out;
}

std::int64_t streak_round(const Json& character, std::int64_t quest_id) {
  const DefsPtr defs = quest_defs();
  const Json& streak = member(member(def_of(*defs, quest_id), "rewards"), "streak");
  if (!core::truthy(streak)) return 0;
  const Json& rounds = member(streak, "rounds");
  const std::int64_t cap = std::max<std::int64_t>(1, core::truthy(rounds) ? whole(rounds, "rounds") : 10);
  const Json& last = member(member(character, "quest_rounds"), std::to_string(quest_id));
  const std::int64_t n = core::truthy(last) ? whole(last, "quest round") : 0;
  // Reaching the cap ends the run. With rounds 3, a last round of 2 returns 2, while a last round
  // of 3 returns 0.
  return n > 0 && n < cap ? n : 0;
}

std::string daily_day(std::int64_t quest_id, std::optional<double> now) {
  const DefsPtr defs = quest_defs();
  const Json& hour = member(def_of(*defs, quest_id), "reset_hour");
  std::optional<int> h;
  if (!hour.is_null()) h = static_cast<int>(whole(hour, "reset_hour"));
  return servertime::day_key(now, h);
}

std::vector<std::int64_t> guild_quest_ids() {
  const DefsPtr defs = quest_defs();
  std::vector<std::int64_t> out;
  for (const auto& [id, def] : *defs)
    if (core::truthy(member(def, "guild_quest"))) out.push_back(id);
  return out;  // the map is ordered by id
}

bool is_guild_quest(std::int64_t quest_id) {
  const DefsPtr defs = quest_defs();
  return core::truthy(member(def_of(*defs, quest_id), "guild_quest"));
}

bool guild_quest_fits(const Json& quest, std::int64_t level) {
  const Json& lo = member(quest, "min_level");
  const Json& hi = member(quest, "max_level");
  const std::int64_t floor = core::truthy(lo) ? whole(lo, "min_level") : 0;
  const std::int64_t ceiling = core::truthy(hi) ? whole(hi, "max_level") : 0;
  // A max_level that is unset or 0 means no upper limit: with min_level 10 alone, level 50 fits.
  return level >= floor && (ceiling == 0 || level <= ceiling);
}

std::optional<std::int64_t> roll_guild_quest(std::int64_t level, rng::Source* rng) {
  const DefsPtr defs = quest_defs();
  std::vector<std::int64_t> candidates;
  for (std::int64_t id : guild_quest_ids())
    if (const Json* def = quest_def(*defs, id); def && guild_quest_fits(*def, level))
      candidates.push_back(id);
  if (candidates.empty()) return std::nullopt;
  const std::vector<std::int64_t> order = order_ids();
  for (std::size_t step = 0; step < order.size(); ++step) {
    // Every step uses up a turn, including those that land on a quest that does not fit. With
    // order 7, 8, 9, turn 0 and only 8 fitting, the call passes 7, returns 8 and leaves the turn
    // at 2, so the next call starts at 9. An empty order skips the loop, so the modulo never
    // divides by zero.
    const std::int64_t id = order[guild_order().turn.fetch_add(1) % order.size()];
    if (std::find(candidates.begin(), candidates.end(), id) != candidates.end()) return id;
  }
  std::vector<double> weights;
  for (std::int64_t id : candidates) {
    const Json& w = member(member(*quest_def(*defs, id), "guild_quest"), "weight");
    double weight = 1.0;
    // A missing weight counts as 1, but a weight written as null counts as 0, as does one that is
    // not a number; contains tells the first two apart. One weight is pushed per candidate to keep
    // both lists aligned by index.
    if (w.is_null() && member(*quest_def(*defs, id), "guild_quest").contains("weight"))
      weight = 0.0;
    else if (!w.is_null())
      weight = table_value::real(w).value_or(0.0);
    weights.push_back(weight);
  }
  return candidates[rng::or_default(rng).weighted_index_or_even(weights)];
}

namespace testing {
void reset_guild_order() {
  GuildOrder& g = guild_order();
  std::lock_guard lock(g.mutex);
  g.ids.reset();
  g.turn = 0;
}
}  // namespace testing

}  // namespace ks2::rules::quests
