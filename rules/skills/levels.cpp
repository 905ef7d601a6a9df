// Skill levels and their ceilings, the reach of a cast, character loadouts, the talent
// and gold ladders of the Upgrade click, and what a rebirth does to a character's skills.
#include <algorithm>
#include <string>

#include "core/arith.h"
#include "core/error.h"
#include "core/log.h"
#include "proto/codes.h"
#include "rules/gm.h"
#include "rules/skills/skills.h"
#include "rules/skills/values.h"
#include "rules/stats/stats.h"

namespace ks2::rules::skills {

using detail::int_of;
using detail::member;
using detail::member_int;
using detail::member_int_set;
using detail::member_true;

namespace {

// Whole-number division rounded up (for a positive divisor).
Int ceil_div(Int a, Int b) {
  Int q = a / b;
  if (a % b != 0 && a > 0) ++q;
  return q;
}

// The record's map under `key`: an empty object when absent, null or empty. Any other
// value throws core::ValueError.
const core::Json& map_of(const core::Json& record, std::string_view key) {
  static const core::Json empty = core::Json::object();
  const core::Json* v = member(record, key);
  if (!v || !core::truthy(*v)) return empty;
  if (!v->is_object()) throw core::ValueError(std::string(key) + ": not a map of skill ids");
  return *v;
}

// A stored level or total: its integer, or `fallback` for 0, null or an empty value.
Int stored_int(const core::Json& v, Int fallback, std::string_view what) {
  return core::truthy(v) ? int_of(v, what) : fallback;
}

// The stored level of a skill id (1 when the record holds none).
Int stored_level(const core::Json& levels, Int skill_id) {
  auto it = levels.find(std::to_string(skill_id));
  if (it == levels.end()) return 1;
  return stored_int(*it, 1, "skill level");
}

struct Race {
  Int cls = 0;
  Int gender = 0;
};

Race race_of(const core::Json& character) {
  return {member_int(character, "class", 0), member_int(character, "gender", 0)};
}

// A skill a character of that race owns: not a pet's, and through the class gate.
bool owned(const core::Json& skill, const Race& race) {
  return !member_true(skill, "pet_only") && _class_gate(skill, race.cls, race.gender);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Levels, caps and targets

Int skill_level_cap(Int reborn) {
  return SKILL_LEVEL_CAP[static_cast<std::size_t>(std::clamp<Int>(reborn, 0, stats::MAX_REBORN))];
}

Int clamp_level(Int skill_level) {
  return std::clamp<Int>(skill_level, 1, MAX_SKILL_LEVEL);
}

Int targets_for(Int rank, Int skill_level, const core::Json& skill) {
  const auto& row = RANK_TARGETS[static_cast<std::size_t>(rank >= 1 && rank <= 4 ? rank - 1 : 0)];
  Int n = row[static_cast<std::size_t>(clamp_level(skill_level) - 1)];
  if (core::truthy(skill) && rank % 2 == 0) {
    const Int extra = member_int_set(skill, "extra_targets", 0);
    if (extra > 0) n += std::min(extra, MAX_TARGETS);
  }
  return std::min(MAX_TARGETS, n);
}

// ---------------------------------------------------------------------------------------
// Loadouts

Levels loadout(const core::Json& character) {
  if (gm::is_gm_char(character)) return Levels(gm::SKILLS.begin(), gm::SKILLS.end());
  const core::Json& stored = map_of(character, SKILLS_FIELD);
  const Int cap = skill_level_cap(member_int(character, "reborn", 0));
  const Int tier = tier_of(character);
  const Race race = race_of(character);
  Levels out;
  for (const auto& [id, entry] : catalog()) {
    if (!owned(*entry, race)) continue;
    if (rank_of(*entry) > tier && !member_true(*entry, "placeholder")) continue;
    out.emplace_back(id, std::min(stored_level(stored, id), cap));
  }
  return out;
}

std::optional<Levels> rebirth_skills_short(const core::Json& character) {
  const Int reborn = member_int(character, "reborn", 0);
  if (reborn < REBIRTH_MAXED_FROM) return Levels{};
  if (gm::is_gm_char(character)) return Levels{};
  // An empty catalog, or one cut short by damage, would list too few skills and let a
  // rebirth through that the full roster keeps shut.
  const std::shared_ptr<const Table> table = _load();
  if (table->empty() || !table->whole()) {
    core::log::get("ks2.skills")
        ->error("{} is {}: no skill can be judged, so the rebirth stays shut",
                skills_path().filename().string(), table->empty() ? "empty or unread" : "damaged");
    return std::nullopt;
  }
  const Int cap = skill_level_cap(reborn);
  const core::Json& stored = map_of(character, SKILLS_FIELD);
  const Race race = race_of(character);
  Levels out;
  for (const auto& [id, entry] : table->entries()) {
    if (!owned(*entry, race)) continue;
    const Int level = stored_level(stored, id);
    if (level < cap) out.emplace_back(id, std::max<Int>(1, level));
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// Talent

Int talent_threshold(Int level) {
  const Int top = std::min(level, MAX_SKILL_LEVEL);
  Int sum = 0;
  for (Int l = 2; l <= top; ++l) sum += TALENT_PRICE[static_cast<std::size_t>(l)];
  return sum;
}

Int level_for_talent(Int invested, Int cap) {
  // The ceiling never reaches past the last level: a larger cap would only walk the
  // flat top of the ladder once per step of the cap.
  const Int top = std::min(cap, MAX_SKILL_LEVEL);
  Int level = 1;
  while (level < top && invested >= talent_threshold(level + 1)) ++level;
  return level;
}

Int _click_index(Int invested) {
  return ceil_div(invested, TALENT_STEP) + 1;
}

Int climb_clicks(Int cap) {
  return ceil_div(talent_threshold(cap), TALENT_STEP);
}

// ---------------------------------------------------------------------------------------
// Gold

Int gold_climb_total(Int cap) {
  switch (cap) {
    case 7:
      return 50000000;
    case 8:
      return 100000000;
    case 9:
      return 200000000;
    case 10:
      return 400000000;
    default:
      throw core::ValueError("no gold climb for the ceiling " + std::to_string(cap));
  }
}

double gold_rank_share(Int rank) {
  if (rank == 1 || rank == 2) return 0.2;
  if (rank == 3 || rank == 4) return 0.3;
  throw core::ValueError("no gold share for the rank " + std::to_string(rank));
}

std::string_view upgrade_refusal(Int reason) {
  switch (reason) {
    case proto::UP_OK:
      return "";
    case proto::UP_UNKNOWN:
      return "You do not have that skill.";
    case proto::UP_AT_CAP:
      return "Already at this rebirth's ceiling.";
    case proto::UP_NO_TALENT:
      return "Not enough talent points.";
    case proto::UP_NO_GOLD:
      return "Not enough gold.";
    default:
      return "That upgrade was refused.";
  }
}

Int _gold_entry_total(Int rank, Int cap) {
  const double total = static_cast<double>(gold_climb_total(cap)) * gold_rank_share(rank) /
                       static_cast<double>(SLOTS_PER_CHARACTER);
  return core::round_to<Int>(total);
}

double _gold_slope(Int rank, Int cap) {
  const Int n = climb_clicks(cap);
  const Int weight = (n - 1) * n * (2 * n - 1) / 6;  // the squares of 0 .. n - 1
  return static_cast<double>(_gold_entry_total(rank, cap) - GOLD_FIRST_CLICK * n) /
         static_cast<double>(weight);
}

namespace {

// A click of the ramp (every click but the last).
Int ramp_gold(double slope, Int click) {
  const Int k = click - 1;
  return GOLD_FIRST_CLICK + core::trunc_to<Int>(slope * static_cast<double>(k * k));
}

}  // namespace

Int click_gold(Int rank, Int click, Int cap) {
  const Int n = climb_clicks(cap);
  const double slope = _gold_slope(rank, cap);
  if (click < 1 || click > n) return 0;
  if (click < n) return ramp_gold(slope, click);
  // The last click takes what the ramp left of the entry's amount.
  Int before = 0;
  for (Int k = 1; k < n; ++k) before += ramp_gold(slope, k);
  return _gold_entry_total(rank, cap) - before;
}

Int gold_price(Int rank, Int level, Int cap) {
  if (level < 2 || level > cap) return 0;
  const Int first = _click_index(talent_threshold(level - 1));
  const Int last = _click_index(talent_threshold(level)) - 1;
  Int sum = 0;
  for (Int k = first; k <= last; ++k) sum += click_gold(rank, k, cap);
  return sum;
}

std::pair<Int, Int> invest_step(Int rank, Int invested, Int reborn) {
  const Int cap = skill_level_cap(reborn);
  const Int level = level_for_talent(invested, cap);
  if (level >= cap) return {0, 0};
  // A click never pours past the next threshold; a total that stops inside a step is
  // priced as the click after the one it started (its partial step counted as a click).
  const Int talent = std::min(TALENT_STEP, talent_threshold(level + 1) - invested);
  return {talent, click_gold(rank, _click_index(invested), cap)};
}

std::pair<Int, Int> upgrade_cost(Int rank, Int level, Int reborn) {
  const Int cap = skill_level_cap(reborn);
  if (level < 2 || level > cap) return {0, 0};
  return {TALENT_PRICE[static_cast<std::size_t>(level)], gold_price(rank, level, cap)};
}

// ---------------------------------------------------------------------------------------
// Rebirth

Int part_level_talent(const core::Json& character) {
  const core::Json& levels = map_of(character, SKILLS_FIELD);
  const core::Json& totals = map_of(character, SKILL_TALENT_FIELD);
  Int sum = 0;
  for (const auto& [key, held] : totals.items()) {
    const Int talent = stored_int(held, 0, "skill talent");
    auto lv = levels.find(key);
    const Int level = lv == levels.end() ? 1 : stored_int(*lv, 1, "skill level");
    const Int floor = talent_threshold(level);
    if (talent > floor) sum = core::checked_add(sum, talent - floor);
  }
  return sum;
}

Int reborn_wipe(core::Json& character) {
  if (!character.is_object()) throw core::ValueError("a character record is not an object");
  const core::Json& stored = map_of(character, SKILLS_FIELD);
  const core::Json& totals = map_of(character, SKILL_TALENT_FIELD);
  Int moved = 0;
  for (const auto& [key, level] : stored.items()) {
    if (stored_int(level, 1, "skill level") > 1) ++moved;
  }
  core::Json levels = core::Json::object();
  for (const auto& [key, level] : stored.items()) levels[key] = 1;
  core::Json zeroed = core::Json::object();
  for (const auto& [key, held] : totals.items()) zeroed[key] = 0;
  const bool had_totals = !totals.empty();
  character[std::string(SKILLS_FIELD)] = std::move(levels);
  if (had_totals) character[std::string(SKILL_TALENT_FIELD)] = std::move(zeroed);
  return moved;
}

}  // namespace ks2::rules::skills
