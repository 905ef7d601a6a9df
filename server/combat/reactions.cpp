// What a landed hit or a heal sets off on the units it touched: the bounce of a mirror or
// of worn reflect figures, a mirror spent or shattered, a sleeper woken, a revived unit
// stripped; and the round's stances and guards. Every status that comes off is reported
// with one wear-off event, appended behind the event that caused it.
#include <algorithm>
#include <cmath>

#include "rules/skills/skills.h"
#include "server/combat/battle.h"

namespace ks2::server::combat {

namespace sk = rules::skills;

namespace {

// A hit with no element named counts as physical, for worn figures and for mirrors alike.
bool physical(std::string_view element) {
  return element.empty() || element == "physical";
}

}  // namespace

EventRecord Battle::_status_off(const Unit& u, const Status& s) {
  // Clamped before the cast, because a negative skill id would otherwise wrap: -1 would go out as
  // 4294967295.
  const auto skill = static_cast<std::uint32_t>(std::clamp<std::int64_t>(s.skill_id, 0, 0xFFFFFFFFLL));
  return _event(u, u, CMD_STATUS, 0, FLAG_STATUS_OFF, skill, s.id, 0);
}

// ---- Reflects and mirrors

void Battle::_reflect(Unit& attacker, Unit& target, std::int64_t damage, std::string_view element,
                      std::uint32_t skill_id, std::vector<EventRecord>& events) {
  if (damage <= 0) return;
  std::int64_t share = target.reflect_share(element);
  const bool mirror = share != 0;
  // Worn figures are consulted only when no mirror answers, so a mirrored hit makes no random draw
  // for them.
  if (!mirror) share = _worn_reflect(target, element);
  if (share == 0) return;
  std::int64_t back = 0;
  if (attacker.alive()) {
    // Under the default rounding mode halves go to the even number: 25 damage at 50 percent is
    // 12.5 and bounces 12. A result of 0 is raised to 1 below.
    const double bounced = std::nearbyint(static_cast<double>(damage) * static_cast<double>(share) / 100.0);
    // The clamp comes before the cast because converting a double that does not fit the integer
    // type is undefined.
    back = std::max<std::int64_t>(
        1, static_cast<std::int64_t>(std::clamp(bounced, -2147483648.0, 2147483647.0)));
    attacker.hp = static_cast<std::int32_t>(std::max<std::int64_t>(0, std::int64_t{attacker.hp} - back));
    // Read after the loss is applied, so FLAG_DIED marks a bounce that killed the attacker.
    const std::uint32_t flags = FLAG_REFLECTED | (attacker.alive() ? 0 : FLAG_DIED);
    events.push_back(_event(target, attacker, CMD_STATUS, detail::held_damage(back), flags, skill_id));
  }
  // The mirror is spent even when the attacker was already dead and nothing bounced. Both calls
  // follow the reflect event, which keeps the wear-offs behind their cause.
  if (mirror) _spend_mirror(target, element, events);
  if (back > 0) _wake(attacker, back, events);
}

// Returns the percentage to bounce, or 0 when the roll fails. A rate of 30 is a chance of 0.3, and
// rates over 100 count as 100. Figures of 0 or less make no draw.
std::int64_t Battle::_worn_reflect(const Unit& target, std::string_view element) {
  const rules::stats::ReflectPair& pair = physical(element) ? target.reflect.physical : target.reflect.magic;
  if (pair.rate <= 0 || pair.value <= 0) return 0;
  const double chance = static_cast<double>(std::min<std::int64_t>(100, pair.rate)) / 100.0;
  return rng_->random() < chance ? pair.value : 0;
}

void Battle::_spend_mirror(Unit& unit, std::string_view element, std::vector<EventRecord>& events) {
  const std::string_view wanted = physical(element) ? sk::B_REFLECT_PHYS : sk::B_REFLECT_MAGIC;
  // Walks a copy, since remove changes the unit's own statuses during the loop.
  const std::vector<Status> copy = unit.statuses();
  for (const Status& s : copy) {
    if (s.behaviour != wanted) continue;
    if (auto gone = unit.remove(s.id)) events.push_back(_status_off(unit, *gone));
  }
}

void Battle::_shatter_mirrors(Unit& unit, std::int64_t status_id, std::vector<EventRecord>& events) {
  // Only a status listed in DEBUFFS breaks mirrors. Both kinds then go, whatever the element, and
  // a mirror the unit does not carry adds no event.
  if (!sk::DEBUFFS.contains(status_id)) return;
  for (std::int64_t id : sk::MIRRORS) {
    if (auto gone = unit.remove(id)) events.push_back(_status_off(unit, *gone));
  }
}

// ---- Waking and revival

void Battle::_wake(Unit& unit, std::int64_t damage, std::vector<EventRecord>& events) {
  // A dead unit keeps its sleep: _reflect may call this after its bounce has killed the attacker.
  if (damage <= 0 || !unit.alive()) return;
  for (std::int64_t id : sk::WAKES_ON_HIT) {
    if (auto gone = unit.remove(id)) events.push_back(_status_off(unit, *gone));
  }
}

void Battle::_revived(Unit& unit, std::vector<EventRecord>& events) {
  // The ids are gathered first because removing a status while walking the list would disturb the
  // walk.
  std::vector<std::int64_t> ids;
  for (const Status& s : unit.statuses()) ids.push_back(s.id);
  for (std::int64_t id : ids) {
    if (auto gone = unit.remove(id)) events.push_back(_status_off(unit, *gone));
  }
}

// ---- Stances and guards

void Battle::_set_stance(Unit& unit, std::uint32_t cmd, std::int64_t target_id) {
  // The old stance and guard are cleared whatever the new command is, so neither outlasts the next
  // call. These removals produce no wear-off events.
  unit.remove(sk::ST_DEFEND);
  unit.remove(sk::ST_DODGE);
  unit.guarding = 0;
  if (cmd == CMD_DEFEND) {
    const Unit* ally = _unit_with_id(target_id);
    // A unit can guard only another living ally that is not stoned. Any other target leaves
    // guarding at 0 without a report.
    if (ally != nullptr && ally != &unit && ally->alive() && !ally->stoned() && on_side_of(ally, &unit)) {
      unit.guarding = ally->id;
    }
  } else if (cmd == CMD_DODGE) {
    unit.apply(Status{.id = sk::ST_DODGE, .behaviour = std::string(sk::B_STANCE), .rounds = 1});
  }
}

Unit* Battle::_unit_with_id(std::int64_t uid) const {
  // Unit ids are 32 bits wide, so a value outside that range cannot match, and 0 means no target.
  if (uid <= 0 || uid > 0xFFFFFFFFLL) return nullptr;
  Unit* found = nullptr;
  // Returning true ends the walk at the first match; the enemies are searched only if the allies
  // held none.
  auto match = [&](Unit* u) { return u->id == uid && (found = u, true); };
  if (!each_ally(match)) each_enemy(match);
  return found;
}

// Picks a guard standing ready for the target, if there is one. Blows from the target's own side
// are not intercepted.
Unit* Battle::_take_guard(const Unit& src, const Unit& tgt) {
  if (on_side_of(&src, &tgt)) return nullptr;
  Unit* guard = nullptr;
  each_of_side(&tgt, false, [&](Unit* d) {
    return d->guarding == tgt.id && d != &tgt && d->alive() && !d->suppressed() && !d->stoned() &&
           (guard = d, true);
  });
  // A guard steps in once: with guarding back at 0, a second blow at the same target passes it by
  // until _set_stance sets it again.
  if (guard != nullptr) guard->guarding = 0;
  return guard;
}

}  // namespace ks2::server::combat
