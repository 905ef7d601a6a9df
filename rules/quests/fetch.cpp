/*
 * Rolls the job of a fetch quest and works out which item and drop a stage uses for a given quest
 * entry. The stage functions look under the entry's "fetch" member for the same "item" and "map"
 * keys that roll_fetch writes, and prefer them to the stage's own values. stage_items builds on
 * stage_item, and road_stages in turn calls stage_items with a null entry to learn what a stage
 * asks for by itself.
 */
#include "rules/quests/fetch.h"

#include <algorithm>

#include "core/error.h"
#include "rules/common/table_value.h"
#include "rules/quests/switches.h"
#include "rules/quests/values.h"

namespace ks2::rules::quests {

namespace {

using core::Json;
using core::member;
using values::figure;
using values::whole;

// Whether the job's band holds the level; a band of fewer than two numbers is an error once
// the level reaches its first bound.
bool fits(const Json& job, std::int64_t level) {
  const Json& levels = member(job, "levels");
  // A job without levels never counts as fitting, yet it can still be drawn when no job fits.
  if (!core::truthy(levels)) return false;
  if (!levels.is_array()) throw core::ValueError("a fetch job's levels are not a list");
  if (whole(levels[0], "levels") > level) return false;
  if (levels.size() < 2) throw core::ValueError("a fetch job's levels hold fewer than two numbers");
  return level <= whole(levels[1], "levels");
}

}  // namespace

std::optional<Json> roll_fetch(const Json& quest, std::optional<std::int64_t> level, rng::Source* rng) {
  if (!quest.is_object()) throw core::ValueError("roll_fetch: no quest");
  const Json& jobs = member(member(quest, "fetch"), "jobs");
  if (!jobs.is_array() || jobs.empty()) return std::nullopt;
  std::vector<std::size_t> fitting;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (!jobs[i].is_object()) throw core::ValueError("a fetch job is not an object");
    // Positions in the whole jobs list are kept, not the jobs: with bands [1,10] and [11,20],
    // level 15 leaves fitting = {1}, and the result says job 1. Without a level the list stays
    // empty and the draw covers all jobs.
    if (level && fits(jobs[i], *level)) fitting.push_back(i);
  }
  rng::Source& r = rng::or_default(rng);
  std::size_t i = fitting.empty() ? r.index(jobs.size()) : r.choice(fitting);
  // The switch is consulted after the draw, so a forced job uses up the same random draw as a
  // rolled one.
  if (const auto forced =
          quest_switches::fetch_job(figure(quest, "id"), static_cast<std::int64_t>(jobs.size())))
    i = static_cast<std::size_t>(*forced);
  return Json{{"job", i}, {"item", figure(jobs[i], "item")}, {"map", figure(jobs[i], "map")}};
}

Json stage_item(const Json& stage, const Json& entry) {
  const Json& fetch = member(entry, "fetch");
  if (core::truthy(member(fetch, "item"))) return whole(fetch["item"], "fetch item");
  return member(stage, "item");
}

Json stage_drop(const Json& stage, const Json& entry) {
  const Json& drop = member(stage, "drop");
  const Json& fetch = member(entry, "fetch");
  if (core::truthy(drop) && drop.is_object() && core::truthy(member(fetch, "map"))) {
    // The drop is copied because the original belongs to the shared quest definition; only the
    // copy gets the job's map.
    Json laid = drop;
    laid["map"] = whole(fetch["map"], "fetch map");
    return laid;
  }
  return drop;
}

std::vector<std::int64_t> stage_items(const Json& stage, const Json& entry) {
  if (!stage.is_object()) throw core::ValueError("stage_items: no stage");
  const Json& kind_json = member(stage, "kind");
  const std::string kind = kind_json.is_string() ? kind_json.get<std::string>() : "talk";
  if (kind == "equip" && core::truthy(member(stage, "item"))) return {whole(stage["item"], "item")};
  if (kind != "collect" || core::truthy(member(stage, "common"))) return {};
  const Json item = stage_item(stage, entry);
  // A list of items has no single id to report, so it yields nothing, as does a missing item.
  if (item.is_null() || item.is_array()) return {};
  return {whole(item, "item")};
}

StageRoads road_stages(std::int64_t quest_id, const Json& quest, std::int64_t item) {
  StageRoads out;
  out.roads = npcgate::obtain_roads(quest_id, item);
  for (const npcgate::Road& road : out.roads) out.stages.insert(road.stage);
  const Json& stages = member(quest, "stages");
  if (!stages.is_array()) return out;
  for (std::size_t k = 0; k < stages.size(); ++k) {
    const Json& stage = stages[k];
    if (member(stage, "kind") != "collect" || !core::truthy(member(stage, "drop"))) continue;
    // The null entry leaves out any rolled job, so a stage counts here by its own "item" alone.
    const std::vector<std::int64_t> own = stage_items(stage, Json());
    if (std::find(own.begin(), own.end(), item) != own.end()) out.stages.insert(static_cast<std::int64_t>(k));
  }
  return out;
}

}  // namespace ks2::rules::quests
