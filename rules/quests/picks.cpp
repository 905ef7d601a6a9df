/*
 * Rolls the target of a pick or seal quest and later maps the stored pick back to its row in the
 * definition. roll_pick hands over to the banded form when the block has targets; otherwise it
 * draws from the plain NPC list. pick_fight and pick_rewards both go through pick_target, which
 * finds the row by index for a seal and by NPC id for a banded pick. The plain form has no target
 * rows, so its picks land on none.
 */
#include "rules/quests/picks.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/error.h"
#include "rules/common/table_value.h"
#include "rules/quests/switches.h"
#include "rules/quests/values.h"

namespace ks2::rules::quests {

namespace {

using core::Json;
using core::member;

using values::figure;
using values::list_of;
using values::whole;

const Json& targets_of(const Json& quest) {
  return list_of(member(member(quest, "pick"), "targets"));
}

// Missing bounds read as 0, so a row without levels has the band 0 to 0 and is judged by its
// distance from 0.
std::pair<std::int64_t, std::int64_t> band(const Json& row) {
  if (!row.is_object()) throw core::ValueError("a target row is not an object");
  const Json& levels = list_of(member(row, "levels"));
  const std::int64_t lo = levels.size() > 0 ? whole(levels[0], "levels") : 0;
  const std::int64_t hi = levels.size() > 1 ? whole(levels[1], "levels") : 0;
  return {lo, hi};
}

}  // namespace

std::optional<Json> roll_pick(const Json& quest, std::optional<std::int64_t> level, rng::Source* rng) {
  if (!quest.is_object()) throw core::ValueError("roll_pick: no quest");
  const Json& block = member(quest, "pick");
  if (core::truthy(member(block, "targets"))) return roll_banded_pick(block, level, rng);
  std::vector<std::int64_t> npcs;
  for (const Json& n : list_of(member(block, "npcs"))) npcs.push_back(whole(n, "npc"));
  if (npcs.empty()) return std::nullopt;
  rng::Source& r = rng::or_default(rng);
  const std::int64_t target = r.choice(npcs);
  // Keeps the line-up between 1 and the number of NPCs, so the target itself always has a place.
  const std::int64_t show = std::max<std::int64_t>(
      1, std::min<std::int64_t>(figure(block, "show", 3), static_cast<std::int64_t>(npcs.size())));
  std::vector<std::int64_t> others;
  // Removes every copy of the target, so others can be shorter than show - 1. For NPCs 5, 5, 6
  // with target 5 and show 3, others holds just 6, and k drops from 2 to 1.
  for (std::int64_t n : npcs)
    if (n != target) others.push_back(n);
  std::vector<std::int64_t> suspects{target};
  const auto k =
      static_cast<std::size_t>(std::min<std::int64_t>(show - 1, static_cast<std::int64_t>(others.size())));
  for (std::int64_t n : r.sample(others, k)) suspects.push_back(n);
  // The target was put in first; without the shuffle its position would give it away.
  r.shuffle(suspects);
  return Json{{"target", target}, {"suspects", suspects}};
}

std::optional<Json> roll_banded_pick(const Json& spec, std::optional<std::int64_t> level, rng::Source* rng) {
  std::vector<const Json*> rows;
  for (const Json& row : list_of(member(spec, "targets"))) {
    if (!row.is_object()) throw core::ValueError("a target row is not an object");
    if (figure(row, "npc") != 0) rows.push_back(&row);
  }
  if (rows.empty()) return std::nullopt;
  // A level that is unset or 0 is treated as level 1.
  const std::int64_t lvl = level && *level != 0 ? *level : 1;
  std::vector<const Json*> fitting;
  for (const Json* row : rows) {
    const auto [lo, hi] = band(*row);
    if (lo <= lvl && lvl <= hi) fitting.push_back(row);
  }
  if (fitting.empty()) {
    // Distance to the nearer end of a band. At level 15, bands [1,10] and [20,30] are both 5 away,
    // so both rows enter the draw.
    auto distance = [lvl](const Json& row) {
      const auto [lo, hi] = band(row);
      return std::min(std::llabs(lvl - lo), std::llabs(lvl - hi));
    };
    // -1 marks that no distance has been taken yet; real distances are never negative.
    long long best = -1;
    for (const Json* row : rows) best = best < 0 ? distance(*row) : std::min(best, distance(*row));
    for (const Json* row : rows)
      if (distance(*row) == best) fitting.push_back(row);
  }
  const Json& chosen = *rng::or_default(rng).choice(fitting);
  const std::int64_t npc = figure(chosen, "npc");
  return Json{{"target", npc}, {"suspects", {npc}}};
}

std::optional<Json> pick_target(const Json& quest, const Json& entry) {
  if (!core::truthy(quest) || !core::truthy(entry)) return std::nullopt;
  const Json& pick = member(entry, "pick");
  const std::int64_t target = figure(pick, "target");
  if (target == 0) return std::nullopt;
  const Json& rows = targets_of(quest);
  // A stored row index takes precedence over the target number, because a seal's target is a
  // position and not an NPC id. An index outside the current rows lands on nothing.
  if (pick.is_object() && pick.contains("row")) {
    const std::int64_t i = whole(pick["row"], "row");
    if (i < 0 || static_cast<std::uint64_t>(i) >= rows.size()) return std::nullopt;
    return rows[static_cast<std::size_t>(i)];
  }
  for (const Json& row : rows)
    if (figure(row, "npc") == target) return row;
  return std::nullopt;
}

std::int64_t pick_fight(const Json& quest, const Json& entry) {
  // The forced fight needs a non-empty seal block and a pick in the entry, but not a row that can
  // still be found.
  if (const auto forced = quest_switches::seal_fight();
      forced && !seal_spec(quest).empty() && core::truthy(member(entry, "pick")))
    return *forced;
  const auto row = pick_target(quest, entry);
  return row ? figure(*row, "fight") : 0;
}

Json pick_rewards(const Json& quest, const Json& entry) {
  const auto row = pick_target(quest, entry);
  if (!row) return Json::object();
  const Json& rewards = member(*row, "rewards");
  return rewards.is_object() ? rewards : Json::object();
}

Json seal_spec(const Json& quest) {
  const Json& seal = member(quest, "seal");
  return seal.is_object() ? seal : Json::object();
}

std::optional<Json> roll_seal(const Json& quest, std::int64_t done_today) {
  if (!quest.is_object()) throw core::ValueError("roll_seal: no quest");
  const Json& rows = targets_of(quest);
  if (rows.empty()) return std::nullopt;
  // With three rows, 0 seals done gives row 0 and 5 done gives row 2, so the last form repeats.
  // The empty check above keeps the upper bound from falling below 0.
  const std::int64_t row = std::max<std::int64_t>(
      0, std::min<std::int64_t>(done_today, static_cast<std::int64_t>(rows.size()) - 1));
  // The target is the row plus one because pick_target reads a target of 0 as no pick, which would
  // lose the first form.
  return Json{{"target", row + 1}, {"suspects", Json::array()}, {"row", row}};
}

}  // namespace ks2::rules::quests
