// A unit's effective figures: the stored ones with its statuses folded in.
#include <algorithm>

#include "rules/skills/skills.h"
#include "server/combat/constants.h"
#include "server/combat/units.h"

namespace ks2::server::combat {

namespace sk = rules::skills;

// The scaled figure stays a real, so its fraction is kept for the caller to round.
double Unit::effective_atk() const {
  return static_cast<double>(atk) * _scale(sk::B_ATK);
}

double Unit::effective_spd() const {
  return static_cast<double>(spd) * _scale(sk::B_SPD);
}

std::int64_t Unit::effective_combo_rate() const {
  return combo_rate + (has(sk::ST_ENHANCE) ? sk::ENHANCE_COMBO_RATE : 0);
}

std::int64_t Unit::effective_combo_count() const {
  // The status's bonus is added before the combo-count rule runs, so that rule applies to the sum.
  return rules::stats::combo_count(combo_count + (has(sk::ST_ENHANCE) ? sk::ENHANCE_COMBO_COUNT : 0));
}

// One bonus, set by the status's level, feeds crit and berserk, rate and damage alike; it is 0
// without the status.
std::int64_t Unit::_enhance_points() const {
  const Status* s = find(sk::ST_ENHANCE);
  return s ? sk::enhance_swing_points(s->level) : 0;
}

std::int64_t Unit::effective_crit_rate() const {
  return crit_rate + _enhance_points();
}
std::int64_t Unit::effective_crit_dmg() const {
  return crit_dmg + _enhance_points();
}
std::int64_t Unit::effective_berserk_rate() const {
  return berserk_rate + _enhance_points();
}
std::int64_t Unit::effective_berserk_dmg() const {
  return berserk_dmg + _enhance_points();
}

// Level and gear are summed first, then scaled together by the defence statuses.
double Unit::defence() const {
  const double per_level = type == TYPE_PET ? PET_DEFENCE_PER_LEVEL : DEFENCE_PER_LEVEL;
  return (per_level * static_cast<double>(level) + gear_defence * GEAR_DEFENCE_SCALE) * _scale(sk::B_DEF);
}

// An empty element counts as physical, and one other than "physical" as magic. The strongest
// matching status wins and shares are not added: 20 and 30 give 30, no match gives 0.
std::int64_t Unit::reflect_share(std::string_view element) const {
  const std::string_view wanted =
      element.empty() || element == "physical" ? sk::B_REFLECT_PHYS : sk::B_REFLECT_MAGIC;
  std::int64_t best = 0;
  for (const Status& s : statuses()) {
    if (s.behaviour == wanted) best = std::max(best, s.magnitude);
  }
  return best;
}

}  // namespace ks2::server::combat
