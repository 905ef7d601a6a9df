// The monster party as units: one per instance, in its cell of the enemy side, with its
// cast scale, skill weights and the sleepers' opening events.
#include <spdlog/spdlog.h>

#include <set>

#include "core/error.h"
#include "rules/skills/skills.h"
#include "server/combat/battle.h"
#include "server/combat/detail.h"
#include "server/combat/encounters.h"
#include "server/combat/values.h"

namespace ks2::server::combat {

using values::int_of;
using values::int_or;
using values::real_or;

namespace {

// A key that holds null counts as missing, so a monster without one of its needed figures throws
// instead of fighting with a default.
const Json& required(const Json& instance, const char* key) {
  const Json& v = core::member(instance, key);
  if (v.is_null()) throw core::ValueError("a monster instance has no \"" + std::string(key) + "\"");
  return v;
}

std::string text_of(const Json& v) {
  return v.is_string() ? v.get<std::string>() : v.dump();
}

// Anything but an object gives no resistances. The element's name goes into the label so a bad
// value can be traced.
FigureMap resists_of(const Json& resist) {
  FigureMap out;
  if (!resist.is_object()) return out;
  for (const auto& [k, v] : resist.items()) out.emplace_back(k, int_of(v, "resist " + k));
  return out;
}

// JSON object keys are text, so each is wrapped as a JSON value for int_of to read as a skill id.
SkillWeights weights_of(const Json& weights) {
  SkillWeights out;
  if (!weights.is_object()) return out;
  for (const auto& [k, v] : weights.items()) {
    out.emplace_back(int_of(Json(k), "a skill weight's id"), values::real_of(v, "skill weight " + k));
  }
  return out;
}

// Name, hp, atk, spd and file must be present; the other figures have defaults. The caller has
// already checked `cell` and built `uid` from it.
std::unique_ptr<Unit> monster_unit(const Json& m, std::int64_t cell, std::uint32_t uid) {
  namespace st = rules::stats;
  UnitOptions o;
  // Monsters stand on the side whose slots begin at 10, so cell 3 is slot 13.
  o.slot = 10 + cell;
  o.id = uid;
  o.name = text_of(required(m, "name"));
  o.max_hp = detail::bar(int_of(required(m, "hp"), "hp"), "a monster's hp");
  // A monster enters with full bars, as there is no stored health or mana to read.
  o.hp = o.max_hp;
  o.atk = int_of(required(m, "atk"), "atk");
  o.spd = int_of(required(m, "spd"), "spd");
  o.file = int_of(required(m, "file"), "file");
  o.type = TYPE_MONSTER;
  o.level = int_or(m, "level", 1);
  o.max_mp = detail::bar(int_or(m, "mp", 0), "a monster's mp");
  o.mp = o.max_mp;
  // The loadout is a map, so skills arrive in ascending id order, without repeats and without ids
  // the skill table lacks.
  for (const auto& [id, level] : monster_loadout(m)) o.skills.emplace_back(id, level);
  o.resists = resists_of(core::member(m, "resist"));
  o.skill_chance = real_or(m, "skill_chance", MONSTER_SKILL_CHANCE);
  o.berserk_rate = int_or(m, "berserk_rate", 0);
  o.berserk_dmg = int_or(m, "berserk_dmg", 0);
  o.crit_rate = st::CRIT_RATE + int_or(m, "crit_rate", 0);
  o.crit_dmg = st::CRIT_DAMAGE + int_or(m, "crit_dmg", 0);
  o.gear_dodge = int_or(m, "dodge", 0);
  // Divided here because Unit::defence multiplies by the same constant. A def of 50 therefore adds
  // 50 to the level's share, before statuses scale it.
  o.gear_defence = real_or(m, "def", 0.0) / GEAR_DEFENCE_SCALE;
  o.combo_rate = int_or(m, "combo_rate", 0);
  o.combo_count = int_or(m, "combo_count", 0);
  o.pierce_rate = int_or(m, "pierce_rate", 0);
  o.pierce_dmg = int_or(m, "pierce_dmg", 0);
  o.counter_rate = int_or(m, "counter_rate", 0);
  o.counter_dmg = int_or(m, "counter_dmg", 0);
  // The monster's reflect keys are put in a bonus map so that the rule used for characters' gear
  // works out the figures here too.
  st::BonusMap lines;
  for (const char* key : {"phys_reflect_rate", "melee_reflect_rate", "phys_reflect_dmg", "melee_reflect_dmg",
                          "magic_reflect_rate", "magic_reflect_dmg"}) {
    lines.set(key, static_cast<double>(int_or(m, key, 0)));
  }
  o.reflect = st::reflect_figures(lines);
  return std::make_unique<Unit>(std::move(o));
}

}  // namespace

// A monster whose id or cell cannot be told apart in a unit id, or whose unit id another
// unit of the fight holds, is refused (logged): it is not in the fight.
void Battle::build_monsters(std::vector<Json> instances) {
  // Starts with the ids already in the fight. It goes through `fought` rather than the current
  // pet, so a recalled pet's id stays reserved as well.
  std::set<std::uint32_t> taken;
  for (Member* m : fighters()) {
    for (const FoughtPet& f : m->fought) taken.insert(f.unit->id);
    taken.insert(m->unit->id);
  }
  std::vector<std::pair<Unit*, const Json*>> built;
  enemy_defs_.clear();
  enemy_defs_.reserve(instances.size());
  for (std::size_t i = 0; i < instances.size(); ++i) {
    const Json& m = instances[i];
    // Without a cell of its own a monster takes its position in the list, so the third instance
    // goes to cell 2.
    const std::int64_t cell = int_or(m, "cell", static_cast<std::int64_t>(i));
    const std::int64_t id = int_of(required(m, "id"), "a monster's id");
    // Tested before the id is put together: a larger id would spill into the cell's bits and a
    // negative one would set them all.
    if (cell < 0 || cell >= static_cast<std::int64_t>(rules::encounters::ENEMY_CELLS) || id < 0 ||
        id > UNIT_ID_LOW_MASK) {
      detail::logger()->error(
          "monster {} in cell {} left out of the fight: a unit id holds ids 0 to {} in cells 0 to 9", id,
          cell, UNIT_ID_LOW_MASK);
      continue;
    }
    const std::uint32_t uid =
        MONSTER_ID_FLAG | (static_cast<std::uint32_t>(cell) << 16) | static_cast<std::uint32_t>(id);
    // The insert is both the test and the reservation. Two instances with id 40 in cell 3 give the
    // same unit id, and the second is left out.
    if (!taken.insert(uid).second) {
      detail::logger()->error("monster {} left out of the fight: cell {} is taken by another monster {}", id,
                              cell, id);
      continue;
    }
    // Unit and definition are appended together, and a refused instance adds neither, so one index
    // serves both lists below.
    monster_units_.push_back(monster_unit(m, cell, uid));
    enemy_defs_.push_back(m);
  }
  // Pointers into enemy_defs are taken once it no longer grows.
  for (std::size_t i = 0; i < monster_units_.size(); ++i) {
    // monster_units_ owns the units; `_monsters` and `built` only point at them.
    _monsters.push_back(monster_units_[i].get());
    built.emplace_back(monster_units_[i].get(), &enemy_defs_[i]);
  }
  // Keyed by unit id, which the check above made unique, so no definition overwrites another.
  for (const auto& [u, m] : built) enemy_def_of_[u->id] = *m;
  for (const auto& [u, m] : built) {
    // The two factors multiply and a missing one counts as 1: 1.5 and 2.0 give 3.0.
    u->cast_scale = real_or(*m, "cast_scale", 1.0) * real_or(*m, "cast_power", 1.0);
    u->skill_weights = weights_of(core::member(*m, "skill_weights"));
  }
  for (const auto& [u, m] : built) {
    // The status is stored with one round more than the record asks for, while the event reports
    // the record's number: asleep 3 stores 4 and reports 3. add_sat keeps the extra round from
    // overflowing.
    const std::int64_t n = int_or(*m, "asleep", 0);
    if (n <= 0) continue;
    u->apply(Status{rules::skills::ST_SLEEP, std::string(rules::skills::B_SUPPRESS), values::add_sat(n, 1), 0,
                    "sleep", 0, 0});
    // Queued rather than returned, since no round is running yet. The sleeper is both source and
    // target, with no damage and no skill.
    round_state_.queue_event(_event(*u, *u, CMD_STATUS, 0, FLAG_STATUS_ON, 0, rules::skills::ST_SLEEP, n));
  }
}

}  // namespace ks2::server::combat
