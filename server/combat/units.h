// A fighter of the battle engine and the statuses riding it.
//
// A `Unit` is one fighter (a character, a character's pet or a monster) with its own copy
// of every figure the fight reads and the statuses it carries. A `Status` belongs to the
// unit that carries it, never to its caster: `skill_id` only names the skill that laid it.
// One status id is one slot: applying a status the unit carries replaces it in place, so
// `statuses` keeps the order in which the ids were first laid. Derived figures and
// predicates are computed afresh at each read; nothing is cached.
//
// Figures that reach the wire are held to their fields by type: the bars are 32-bit
// signed, the id 32-bit unsigned. The builders (members.cpp, monster_units.cpp) range-check
// what they read, so a unit can always be packed into a round event.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "rules/pets/pets.h"
#include "rules/stats/stats.h"

namespace ks2::server::combat {

// Name -> whole figure, in first-set order (resistances, Neglect and Max lines).
using FigureMap = std::vector<std::pair<std::string, std::int64_t>>;
// Skill id -> skill level, in order.
using SkillLevels = std::vector<std::pair<std::int64_t, std::int64_t>>;
// Skill id -> relative weight, in order.
using SkillWeights = std::vector<std::pair<std::int64_t, double>>;

// The figure under `key`, or `fallback` when the map lacks it.
std::int64_t figure(const FigureMap& map, std::string_view key, std::int64_t fallback = 0);

struct Status {
  std::int64_t id = 0;
  std::string behaviour;
  std::int64_t rounds = 1;
  std::int64_t magnitude = 0;
  std::string element;
  std::int64_t skill_id = 0;
  std::int64_t level = 0;

  friend bool operator==(const Status&, const Status&) = default;
};

// What a unit is built from; the named figures default as a fresh unit of no gear has them.
struct UnitOptions {
  std::int64_t slot = 0;
  std::uint32_t id = 0;
  std::string name;
  std::int32_t hp = 0;
  std::int32_t max_hp = 0;
  std::int64_t atk = 0;
  std::int64_t spd = 0;
  std::int64_t file = 0;
  std::uint32_t type = 0;
  std::int64_t level = 0;
  std::int32_t mp = 0;
  std::int32_t max_mp = 0;
  SkillLevels skills;                    // design name: unit_skills (the constructor's argument)
  std::optional<std::int64_t> spell_mp;  // nothing: max_mp
  std::optional<std::int64_t> bill_mp;   // nothing: max_mp
  FigureMap resists;
  std::int64_t reborn = 0;
  double skill_chance = 0.0;
  double gear_defence = 0.0;
  std::int64_t gear_dodge = 0;
  std::int64_t berserk_rate = 0;
  std::int64_t berserk_dmg = 0;
  std::int64_t hit_rate = rules::stats::BASE_HIT_RATE;
  std::int64_t crit_rate = rules::stats::CRIT_RATE;
  std::int64_t crit_dmg = rules::stats::CRIT_DAMAGE;
  FigureMap neglect;
  FigureMap maxed;
  std::int64_t combo_rate = 0;
  std::optional<std::int64_t> combo_count;  // through the stat rules' combo_count
  std::int64_t loyalty = rules::pets::MAX_LOYALTY;
  std::int64_t pierce_rate = 0;
  std::int64_t pierce_dmg = 0;
  std::int64_t counter_rate = 0;
  std::int64_t counter_dmg = 0;
  rules::stats::ReflectFigures reflect;  // (0, 0) pairs: no worn reflect
};

class Unit {
 public:
  explicit Unit(UnitOptions o);
  Unit(const Unit&) = delete;
  Unit& operator=(const Unit&) = delete;

  // Identity and the figures the wire and the panels report.
  std::int64_t slot;
  std::uint32_t id;
  std::string name;
  std::int32_t hp;
  std::int32_t max_hp;
  std::int64_t atk;
  std::int64_t spd;
  std::int64_t file;
  std::uint32_t type;
  std::int64_t level;
  std::int32_t mp;
  std::int32_t max_mp;
  std::int64_t reborn;
  // Casting.
  SkillLevels skills;
  std::int64_t spell_mp;
  std::int64_t bill_mp;
  double cast_scale = 1.0;
  double skill_chance;
  // Resistances and worn lines.
  FigureMap resists;
  FigureMap neglect;
  FigureMap maxed;
  // Swing figures.
  std::int64_t hit_rate;
  std::int64_t gear_dodge;
  double gear_defence;
  std::int64_t crit_rate, crit_dmg;
  std::int64_t berserk_rate, berserk_dmg;
  std::int64_t combo_rate;
  std::int64_t combo_count;
  std::int64_t pierce_rate, pierce_dmg;
  std::int64_t counter_rate, counter_dmg;
  rules::stats::ReflectFigures reflect;
  // Bookkeeping.
  std::int64_t loyalty;
  std::int64_t deaths = 0;
  bool fallen;
  std::uint32_t guarding = 0;                 // the ally guarded this round, 0 for none
  std::optional<SkillWeights> skill_weights;  // a monster's; nothing reads as empty

  // The 80-byte record of the FightStart and join bodies: slot (handed across the field,
  // (slot + 10) mod 20, with `mirror`), id, the 32-byte name field, hp, max_hp, file, type,
  // level, mp, max_mp, the larger of 1 and spd, reborn, marks. Throws core::ValueError
  // naming the figure that does not fit its u32 field.
  core::Bytes record(bool mirror = false, std::uint32_t marks = 0) const;

  // ---- The status store: at most one status per id, in the order ids were first laid.
  const std::vector<Status>& statuses() const { return statuses_; }
  // Files `status` under its id, replacing in place any status of that id.
  void apply(Status status);
  // Takes the status of that id off and answers it; nothing (and no change) without one.
  std::optional<Status> remove(std::int64_t status_id);
  bool has(std::int64_t status_id) const;
  const Status* find(std::int64_t status_id) const;
  // The product of (1 + magnitude / 100) over the statuses of one behaviour, never below 0.
  double _scale(std::string_view behaviour) const;

  // ---- Predicates.
  bool alive() const { return hp > 0; }
  bool defending() const;
  bool dodging() const;
  bool suppressed() const;
  bool held_this_turn() const;
  bool stoned() const;
  bool targetable() const { return alive() && !stoned(); }
  bool confused() const;

  // ---- Effective figures: the stored ones with the statuses folded in.
  double effective_atk() const;
  double effective_spd() const;
  std::int64_t effective_combo_rate() const;
  std::int64_t effective_combo_count() const;
  std::int64_t _enhance_points() const;
  std::int64_t effective_crit_rate() const;
  std::int64_t effective_crit_dmg() const;
  std::int64_t effective_berserk_rate() const;
  std::int64_t effective_berserk_dmg() const;
  // The damage this unit absorbs from one hit.
  double defence() const;
  // The percent of an incoming hit of `element` this unit's mirrors bounce, 0 for none.
  std::int64_t reflect_share(std::string_view element) const;

 private:
  std::vector<Status> statuses_;
};

}  // namespace ks2::server::combat
