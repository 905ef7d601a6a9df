// Fetch jobs and stage items: a fetch quest rolls one job (an item from a map) among those
// that suit the accepter's level, and the rolled job stands in for its collect stage's item
// and drop map. Server-side rules; pure functions of their arguments, the random source and
// KS2_FETCH_JOB (rules/quests/switches); any thread. Malformed definition data throws
// core::ValueError and nothing is written.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "core/json.h"
#include "rules/common/rng.h"
#include "rules/npcgate.h"

namespace ks2::rules::quests {

// {"job": index in the whole fetch.jobs list, "item", "map"}, or nothing without jobs. One
// draw (below the fitting jobs, or below all when none fits), then the forcing switch.
std::optional<core::Json> roll_fetch(const core::Json& quest,
                                     std::optional<std::int64_t> level = std::nullopt,
                                     rng::Source* rng = nullptr);
// The item a collect stage wants for this entry: the job's item, else the stage's own
// "item" as stored (an id or a list), else null.
core::Json stage_item(const core::Json& stage, const core::Json& entry);
// The stage's drop with the job's map laid in (a copy), else the stage's own drop, else null.
core::Json stage_drop(const core::Json& stage, const core::Json& entry);
// What the stage needs held or put on: an equip stage's item, or a collect stage's single
// item (not a common stage, not a list).
std::vector<std::int64_t> stage_items(const core::Json& stage, const core::Json& entry);

// Where the character can obtain `item` again during the quest: the stages a road starts on
// (the NPC gate's dialogue roads, and the collect stages whose own drop hands the item out),
// and the dialogue roads themselves.
struct StageRoads {
  std::set<std::int64_t> stages;
  std::vector<npcgate::Road> roads;
};
StageRoads road_stages(std::int64_t quest_id, const core::Json& quest, std::int64_t item);

}  // namespace ks2::rules::quests
