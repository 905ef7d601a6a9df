// The swing: the to-hit roll, the combo string's length, the level gap, the Pierce roll and
// one swing's damage and flags; then one basic attack with its guard, string, Counter,
// reflects and waking. Figures are worked in double and 64 bits and held to their fields
// at the end; every draw goes through the injected source in the order the rules give.
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/arith.h"
#include "rules/holy/lines.h"
#include "rules/skills/skills.h"
#include "server/combat/battle.h"
#include "server/combat/encounters.h"

namespace ks2::server::combat {

namespace st = rules::stats;
namespace sk = rules::skills;

namespace {

double real(std::int64_t v) {
  return static_cast<double>(v);
}

// A percent chance of `rate` (held to 100) times `scale`, as one random() below it.
bool below_rate(rules::rng::Source& rng, double threshold) {
  return rng.random() < threshold;
}

// A landed swing's damage: rounded half to even, at least 1, held to the event's field.
std::int64_t landed_damage(double damage) {
  const double r = std::nearbyint(std::max(0.0, damage));
  // A not-a-number damage has already become 0 here, because std::max(0.0, NaN) answers its first
  // argument, and so lands as 1. Infinity and anything from 2147483647 up leaves by this line,
  // before a cast that could not hold it.
  if (!(r < 2147483647.0)) return std::numeric_limits<std::int32_t>::max();
  return std::max<std::int64_t>(1, static_cast<std::int64_t>(r));
}

}  // namespace

std::int32_t detail::rounded_field(double amount) {
  if (std::isnan(amount)) return 0;
  return held_damage(std::nearbyint(amount));
}

double BattleServices::level_gap(std::int64_t a, std::int64_t d) const {
  return combat::level_gap(a, d);
}
double BattleServices::over_gap(std::int64_t a, std::int64_t d) const {
  return combat::over_gap(a, d);
}
std::int64_t BattleServices::after_neglect(std::int64_t raw, std::int64_t neglect) const {
  return rules::holy::after_neglect(raw, neglect);
}
double BattleServices::max_multiplier(std::int64_t points) const {
  return rules::holy::max_multiplier(points);
}

double Battle::_gap(const Unit& src, const Unit& tgt) const {
  // PvP is tested first and answers 1.0 whatever the marks say; outside PvP a fight that is
  // neither wild nor survival has no gap either.
  if (pvp_ || (!wild_ && !marks_.survival)) return 1.0;
  const bool src_monster = src.type == TYPE_MONSTER;
  const bool tgt_monster = tgt.type == TYPE_MONSTER;
  if (tgt_monster && !src_monster) return services_->over_gap(src.level, tgt.level);
  // In survival a monster's gap against the other side is floored at 1.0, so a level difference
  // can strengthen its swing there but not weaken it.
  if (marks_.survival && src_monster && !tgt_monster)
    return std::max(1.0, services_->level_gap(src.level, tgt.level));
  return services_->level_gap(src.level, tgt.level);
}

bool Battle::_miss(const Unit& src, const Unit& tgt) {
  // A sleeping target is hit without a draw, so this exit leaves the random sequence where it was.
  // Past it one number is drawn even when the dodge comes to 0.
  if (tgt.has(sk::ST_SLEEP)) return false;
  // The dodge stance replaces the base and gear dodge instead of adding to them. Hit rate then
  // takes off just the part above HIT_CANCELS_FROM.
  std::int64_t dodge = tgt.dodging() ? DODGE_RATE : st::BASE_DODGE + tgt.gear_dodge;
  dodge -= std::max<std::int64_t>(0, src.hit_rate - st::HIT_CANCELS_FROM);
  return below_rate(*rng_, real(std::max<std::int64_t>(0, dodge)) / 100.0);
}

std::int64_t Battle::_combo_hits(const Unit& src) {
  const std::int64_t count = src.effective_combo_count();
  const std::int64_t rate = src.effective_combo_rate();
  if (count < 2 || rate <= 0) return 1;
  // The string is all or nothing: one draw gives the full count or a single swing, nothing
  // between. A count below 2 or a rate of 0 has already left without a draw.
  return below_rate(*rng_, real(std::min<std::int64_t>(100, rate)) / 100.0) ? count : 1;
}

std::int64_t Battle::_pierce(const Unit& src, const Unit& tgt, std::int64_t resist) {
  if (resist <= 0 || src.pierce_rate <= 0 || src.pierce_dmg <= 0) return 0;
  // The target's pierce resistance shrinks both the chance and the amount. With pierce_rate 40,
  // pierce_dmg 30 and a resistance of 50 the scale is 0.5, so the chance is 0.20 and a success
  // answers 15.
  const double scale = std::max(0.0, 1.0 - real(sk::resistance(tgt.resists, "pierce")) / 100.0);
  if (rng_->random() >= real(std::min<std::int64_t>(100, src.pierce_rate)) / 100.0 * scale) return 0;
  return std::max<std::int64_t>(0, static_cast<std::int64_t>(std::nearbyint(real(src.pierce_dmg) * scale)));
}

Battle::Swing Battle::_swing(Unit& src, Unit& tgt, std::int64_t hit, std::int64_t total, bool counter) {
  std::uint32_t flags = tgt.dodging() ? FLAG_DODGED : 0;
  if (counter) flags |= FLAG_COUNTER;
  // `hit` is 0 for a swing outside a string and counts from 1 inside one. Later hits skip the miss
  // roll, so a string that lands its first hit cannot miss afterwards. A miss returns before the
  // other draws and leaves hp alone.
  if ((hit == 0 || hit == 1) && _miss(src, tgt)) {
    flags |= FLAG_MISS;
    return {_event(src, tgt, CMD_ATTACK, 0, flags, 0), 0, false};
  }
  std::uint32_t place = 0;
  if (hit >= 1) {
    flags |= FLAG_COMBO;
    // The hit's number goes in the low byte and the string's length in the next, each wrapped at
    // 256: hit 3 of 5 gives 3 + 5 * 256 = 1283.
    place = static_cast<std::uint32_t>(core::floor_mod<std::int64_t>(hit, 256) +
                                       core::floor_mod<std::int64_t>(total, 256) * 256);
  }
  const bool monster = src.type == TYPE_MONSTER;
  double attack = src.effective_atk() * _gap(src, tgt) * rng_->uniform(0.85, 1.15);

  const double crit_scale = std::max(0.0, 1.0 - real(sk::resistance(tgt.resists, "crit")) / 100.0);
  const std::int64_t crit_dmg = src.effective_crit_dmg();
  const bool critical = rng_->random() < real(src.effective_crit_rate()) / 100.0 * crit_scale;
  double crit_bonus = 0.0;
  if (critical) {
    const double points = real(std::max<std::int64_t>(0, crit_dmg));
    // The bonus grows with the target's max_hp and stays out of `attack`, so resistance and
    // defence do not reduce it. With max_hp 2000, a share of 10, 150 points and a scale of 1 it is
    // 2000 * 0.10 * 1.5 = 300.
    crit_bonus = real(tgt.max_hp) * st::crit_share(hit, monster) / 100.0 * points / 100.0 * crit_scale;
    if (!monster) attack *= 1.0 + st::CRIT_SWING_PER_POINT * points / 100.0 * crit_scale;
    flags |= FLAG_CRIT;
  }

  const std::int64_t berserk_rate = src.effective_berserk_rate();
  bool berserk = false;
  // A zero rate makes no draw, unlike the critical roll above, which draws at any rate. Changing
  // either would shift every later roll.
  if (berserk_rate != 0) berserk = rng_->random() < real(berserk_rate) / 100.0;
  if (berserk) {
    attack *= st::berserk_multiplier(real(src.effective_berserk_dmg()), monster);
    flags |= FLAG_BERSERK;
  }
  if (counter) attack *= 1.0 + real(std::max<std::int64_t>(0, src.counter_dmg)) / 100.0;

  // A critical without berserk skips the physical resistance, and with it the Pierce roll and its
  // draw. Berserk brings both back.
  if (!critical || berserk) {
    const std::int64_t melee = sk::resistance(tgt.resists, "physical");
    const std::int64_t pierce = _pierce(src, tgt, melee);
    if (pierce > 0) flags |= FLAG_PIERCE;
    const std::int64_t neglect = figure(src.neglect, "physical");
    const std::int64_t resist =
        services_->after_neglect(sk::resistance(tgt.resists, "physical", true), neglect + pierce);
    if (resist != 0) {
      // A negative resistance raises the swing: 25 multiplies by 0.75, -20 by 1.2.
      attack *= 1.0 - real(resist) / 100.0;
      flags |= resist > 0 ? FLAG_RESISTED : FLAG_WEAK;
    }
  }

  double damage = attack - tgt.defence();
  if (hit >= 2) damage *= st::combo_factor(hit);
  if (critical) {
    if (berserk && !monster) crit_bonus = std::min(crit_bonus, real(st::CRIT_HIT_CAP));
    // The swing is floored at 0 before the bonus is added, so surplus defence cannot eat into the
    // bonus: attack 50 against defence 80 with a bonus of 300 deals 300, not 270.
    damage = std::max(0.0, damage) + crit_bonus;
  }
  if (tgt.defending()) {
    damage /= 2.0;
    flags |= FLAG_DEFENDED;
  }
  if (!monster && (critical || berserk)) {
    const double cap = real(berserk ? st::BERSERK_HIT_CAP : st::CRIT_HIT_CAP);
    // The cap comes after the halving for defence, so a defended hit may still reach the whole
    // cap. Monsters' swings and plain swings are not capped here.
    damage = std::min(damage, cap * st::combo_factor(hit));
  }
  const std::int64_t taken = landed_damage(damage);
  tgt.hp = static_cast<std::int32_t>(std::max<std::int64_t>(0, std::int64_t{tgt.hp} - taken));
  if (!tgt.alive()) flags |= FLAG_DIED;
  // The event and the result carry the full damage, not the hp lost: 100 against 30 hp leaves 0
  // and reports 100.
  return {_event(src, tgt, CMD_ATTACK, detail::held_damage(taken), flags, place), taken, true};
}

std::optional<std::pair<EventRecord, std::int64_t>> Battle::_counter(Unit& attacker, Unit& target) {
  if (target.counter_rate <= 0 || !target.alive() || !attacker.alive()) return std::nullopt;
  if (target.suppressed() || target.stoned() || on_side_of(&attacker, &target)) return std::nullopt;
  if (rng_->random() >= real(std::min<std::int64_t>(100, target.counter_rate)) / 100.0) return std::nullopt;
  // The answer goes straight to _swing as a lone hit, so it can miss but cannot form a string or
  // draw a Counter of its own. A missed Counter still returns its event, with damage 0.
  Swing back = _swing(target, attacker, 0, 1, true);
  return std::make_pair(back.event, back.damage);
}

EventRecord Battle::_attack_event(Unit& src, Unit& target, std::vector<EventRecord>* events) {
  // Without an event list this is one bare swing: no guard, string, Counter, reflects or waking.
  if (events == nullptr) return _swing(src, target).event;
  Unit* tgt = &target;
  if (Unit* guard = _take_guard(src, *tgt)) {
    events->push_back(_event(*guard, *tgt, CMD_DEFEND, 0, FLAG_PROTECT));
    // From here the guard stands in for the target: it takes the hits, rolls the Counter, and is
    // the one passed to the reflects and the waking.
    tgt = guard;
  }
  const std::int64_t hits = _combo_hits(src);
  std::optional<EventRecord> first;
  std::vector<std::int64_t> landed;
  for (std::int64_t k = 1; k <= hits; ++k) {
    Swing s = hits > 1 ? _swing(src, *tgt, k, hits) : _swing(src, *tgt, 0, 1);
    if (!first) first = s.event;
    events->push_back(s.event);
    if (!s.landed) break;
    landed.push_back(s.damage);
    if (!tgt->alive()) break;
  }
  // One Counter is tried per string, after its last hit and before _wake, so a target still
  // suppressed at this point does not answer.
  const auto countered = _counter(src, *tgt);
  if (countered) events->push_back(countered->first);
  std::int64_t sum = 0;
  for (std::int64_t d : landed) {
    _reflect(src, *tgt, d, "", 0, *events);
    sum += d;
  }
  _wake(*tgt, sum, *events);
  if (countered && countered->second > 0) _wake(src, countered->second, *events);
  // _combo_hits answers at least 1, so the loop has run and `first` is set. That event is already
  // in `events`; a caller that appends the result would record it twice.
  return *first;
}

}  // namespace ks2::server::combat
