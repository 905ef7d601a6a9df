// A unit's construction, its status store and its predicates.
#include "server/combat/units.h"

#include <algorithm>

#include "rules/skills/skills.h"

namespace ks2::server::combat {

namespace sk = rules::skills;

std::int64_t figure(const FigureMap& map, std::string_view key, std::int64_t fallback) {
  // The first entry wins if a key appears twice, and a stored 0 is returned as 0, not replaced by
  // the fallback.
  for (const auto& [k, v] : map) {
    if (k == key) return v;
  }
  return fallback;
}

// Unset spell_mp and bill_mp take max_mp. `fallen` is a snapshot of whether the unit was built
// without hp; it does not follow later changes to hp as alive() does.
Unit::Unit(UnitOptions o)
    : slot(o.slot),
      id(o.id),
      name(std::move(o.name)),
      hp(o.hp),
      max_hp(o.max_hp),
      atk(o.atk),
      spd(o.spd),
      file(o.file),
      type(o.type),
      level(o.level),
      mp(o.mp),
      max_mp(o.max_mp),
      reborn(o.reborn),
      skills(std::move(o.skills)),
      spell_mp(o.spell_mp.value_or(o.max_mp)),
      bill_mp(o.bill_mp.value_or(o.max_mp)),
      skill_chance(o.skill_chance),
      resists(std::move(o.resists)),
      neglect(std::move(o.neglect)),
      maxed(std::move(o.maxed)),
      hit_rate(o.hit_rate),
      gear_dodge(o.gear_dodge),
      gear_defence(o.gear_defence),
      crit_rate(o.crit_rate),
      crit_dmg(o.crit_dmg),
      berserk_rate(o.berserk_rate),
      berserk_dmg(o.berserk_dmg),
      combo_rate(o.combo_rate),
      combo_count(rules::stats::combo_count(o.combo_count)),
      pierce_rate(o.pierce_rate),
      pierce_dmg(o.pierce_dmg),
      counter_rate(o.counter_rate),
      counter_dmg(o.counter_dmg),
      reflect(o.reflect),
      loyalty(o.loyalty),
      fallen(o.hp <= 0) {}

void Unit::apply(Status status) {
  for (Status& s : statuses_) {
    if (s.id == status.id) {
      // The new status replaces the old one whole, so rounds neither add up nor keep the longer
      // count: 5 rounds overlaid with 2 leaves 2.
      s = std::move(status);
      return;
    }
  }
  statuses_.push_back(std::move(status));
}

std::optional<Status> Unit::remove(std::int64_t status_id) {
  auto it =
      std::find_if(statuses_.begin(), statuses_.end(), [&](const Status& s) { return s.id == status_id; });
  if (it == statuses_.end()) return std::nullopt;
  Status out = std::move(*it);
  statuses_.erase(it);
  return out;
}

const Status* Unit::find(std::int64_t status_id) const {
  for (const Status& s : statuses_) {
    // The pointer reaches into the vector, so a later apply or remove may leave it dangling or on
    // another status. Copy the status before changing the store.
    if (s.id == status_id) return &s;
  }
  return nullptr;
}

bool Unit::has(std::int64_t status_id) const {
  return find(status_id) != nullptr;
}

double Unit::_scale(std::string_view behaviour) const {
  double out = 1.0;
  for (const Status& s : statuses_) {
    // Effects multiply rather than add: +20 and -50 give 1.2 * 0.5 = 0.6, not 0.7. Without a
    // matching status the answer is 1.0.
    if (s.behaviour == behaviour) out *= 1.0 + static_cast<double>(s.magnitude) / 100.0;
  }
  return std::max(0.0, out);
}

namespace {
bool any_behaviour(const std::vector<Status>& statuses, std::string_view behaviour,
                   std::int64_t above = INT64_MIN) {
  return std::any_of(statuses.begin(), statuses.end(),
                     [&](const Status& s) { return s.behaviour == behaviour && s.rounds > above; });
}
}  // namespace

bool Unit::defending() const {
  return has(sk::ST_DEFEND);
}
bool Unit::dodging() const {
  return has(sk::ST_DODGE);
}
bool Unit::suppressed() const {
  return any_behaviour(statuses_, sk::B_SUPPRESS);
}
bool Unit::held_this_turn() const {
  // The count must be above 1, so a suppression on its last round does not hold the unit here,
  // though suppressed() still sees it. At 2 rounds both answer true.
  return any_behaviour(statuses_, sk::B_SUPPRESS, 1);
}
bool Unit::stoned() const {
  // Stoning is recognised by status id, unlike the predicates around it that go by behaviour, so a
  // new stoning status has to be in UNTARGETABLE to count.
  return std::any_of(statuses_.begin(), statuses_.end(),
                     [](const Status& s) { return sk::UNTARGETABLE.contains(s.id); });
}
bool Unit::confused() const {
  return any_behaviour(statuses_, sk::B_CONFUSE);
}

}  // namespace ks2::server::combat
