/*
 * Rolls the map of a hunt and the spots of a sweep from a quest's definition, and later finds the
 * spot that belongs to an entry's current stage. roll_sweep and sweep_spot depend on the same
 * order: the first trims the spots to the number of sweep stages, and the second counts the sweep
 * stages before the current one to index them. hunt_species goes from a map's wild table through
 * its monsters to the pets they give. Optional lists are read through one helper, which tells
 * unset from malformed.
 */
#include "rules/quests/hunt.h"

#include "core/error.h"
#include "rules/common/table_value.h"
#include "rules/encounters/tables.h"
#include "rules/quests/definitions.h"
#include "rules/quests/values.h"
#include "rules/treasure.h"

namespace ks2::rules::quests {

namespace {

using core::Json;
using core::member;

using values::figure;
using values::whole;

// A list member: empty when unset; an error when set to anything but a list.
const Json& list_member(const Json& record, std::string_view key, std::string_view what) {
  // The fallback is static because the function returns a reference, which must outlive the call.
  static const Json empty = Json::array();
  const Json& v = member(record, key);
  if (!core::truthy(v)) return empty;
  if (!v.is_array()) throw core::ValueError(std::string(what) + " is not a list");
  return v;
}

bool is_sweep(const Json& stage) {
  const Json& kind = member(stage, "kind");
  return kind.is_string() && kind.get_ref<const std::string&>() == "sweep";
}

}  // namespace

std::optional<Json> roll_hunt(const Json& quest, std::int64_t level, std::int64_t next_pet_uid,
                              rng::Source* rng) {
  if (!quest.is_object()) throw core::ValueError("roll_hunt: no quest");
  const Json* chosen = nullptr;
  for (const Json& band : list_member(member(quest, "hunt"), "bands", "a hunt's bands")) {
    if (!band.is_object()) throw core::ValueError("a hunt band is not an object");
    const Json& levels = list_member(band, "levels", "a hunt band's levels");
    const std::int64_t low = levels.size() > 0 ? whole(levels[0], "hunt levels") : 0;
    // A missing bound reads as 0. With levels [5] the band runs from 5 to 0 and holds no level,
    // but level 7 still reaches its low end and can take it as the fallback.
    const std::int64_t high = levels.size() > 1 ? whole(levels[1], "hunt levels") : 0;
    if (list_member(band, "maps", "a hunt band's maps").empty()) continue;
    if (low <= level && level <= high) {
      chosen = &band;
      break;
    }
    // Later bands overwrite earlier ones here, so list order matters. With bands [1,10] and
    // [20,30], level 15 gets the first and level 35 the second; level 0 reaches neither and gets
    // no hunt.
    if (level >= low) chosen = &band;
  }
  if (!chosen) return std::nullopt;
  std::vector<std::int64_t> maps;
  for (const Json& m : (*chosen)["maps"]) maps.push_back(whole(m, "hunt map"));
  return Json{{"map", rng::or_default(rng).choice(maps)}, {"floor", next_pet_uid}};
}

std::set<std::int64_t> hunt_species(std::int64_t map_no) {
  std::set<std::int64_t> out;
  // The roster as authored: a table switched off still names what its map yields.
  const encounters::Entry zone = encounters::load_encounters()->zones.find(map_no);
  if (!zone) return out;
  for (const Json& id : list_member(*zone, "monsters", "a wild table's monsters")) {
    // Ids as every roster reads them: a number names a monster, text names none.
    const std::optional<std::int64_t> key = encounters::monster_key(id);
    const encounters::Entry monster = key ? encounters::monster_def(*key) : nullptr;
    if (!monster) continue;
    const Json& pet = member(*monster, "catch_pet");
    // Several monsters may give the same pet; the set keeps one of each.
    if (!pet.is_null()) out.insert(whole(pet, "catch_pet"));
  }
  return out;
}

std::vector<Json> roll_sweep(const Json& quest, rng::Source* rng) {
  if (!quest.is_object()) throw core::ValueError("roll_sweep: no quest");
  const Json& spec = member(quest, "sweep");
  std::size_t n = 0;
  for (const Json& stage : list_member(quest, "stages", "a quest's stages")) n += is_sweep(stage) ? 1 : 0;
  const std::int64_t cols = figure(spec, "cols", SWEEP_COLS, 0, treasure::MAX_REGION_SPLIT);
  const std::int64_t rows = figure(spec, "rows", SWEEP_ROWS, 0, treasure::MAX_REGION_SPLIT);
  std::vector<Json> spots = treasure::roll_region_spots(figure(spec, "map", 0), cols, rows, rng);
  // The size test keeps resize from growing the list: padding it with null spots would make
  // sweep_spot throw. With the default 4 by 2 split and three sweep stages, at most the first
  // three spots remain.
  if (spots.size() > n) spots.resize(n);
  return spots;
}

std::int64_t sweep_radius(const Json& quest) {
  return figure(member(quest, "sweep"), "radius", SWEEP_RADIUS);
}

std::optional<Json> sweep_spot(std::int64_t quest_id, const Json& entry) {
  // The spots are checked before the quest is looked up, so a malformed list throws even for an
  // unknown quest.
  const Json& spots = list_member(entry, "sweep", "a quest entry's sweep spots");
  const std::int64_t stage = figure(entry, "stage", 0);
  const DefsPtr defs = quest_defs();
  const Json* def = quest_def(*defs, quest_id);
  if (!def) return std::nullopt;
  const Json& stages = list_member(*def, "stages", "a quest's stages");
  if (stage < 0 || static_cast<std::uint64_t>(stage) >= stages.size()) return std::nullopt;
  if (!is_sweep(stages[static_cast<std::size_t>(stage)])) return std::nullopt;
  std::size_t n = 0;
  // Counts the sweep stages before the current one. For talk, sweep, talk, sweep at stage 3, n is
  // 1 and the second spot is returned.
  for (std::size_t i = 0; i < static_cast<std::size_t>(stage); ++i) n += is_sweep(stages[i]) ? 1 : 0;
  if (n >= spots.size()) return std::nullopt;
  if (!spots[n].is_object()) throw core::ValueError("a sweep spot is not an object");
  return Json(spots[n]);
}

}  // namespace ks2::rules::quests
