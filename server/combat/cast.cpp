// Casting: the bill and the targets of one cast, its size, what it does to each target
// (heal, cleanse, drain, damage, or a status with its bite, refusal roll, duration and
// magnitude), and what a landing status clears. Amounts are worked in double and 64 bits,
// capped as the rules say, rounded half to even and held to the event's 32-bit field
// before a bar changes, so no cast (a monster's or a pet's has no cap) can overflow.
// Events are packed as they happen; the cast then moves its own CMD_SKILL records ahead of
// the reactions by reading each record's command field, never its figures.
#include <algorithm>
#include <cmath>
#include <limits>

#include "rules/skills/skills.h"
#include "rules/skills/values.h"
#include "server/combat/battle.h"
#include "server/combat/values.h"

namespace ks2::server::combat {

namespace sk = rules::skills;
using values::nearest;

namespace {

// Ids outside the unsigned 32-bit range are held to its ends rather than wrapped, so a negative id
// is sent as 0.
std::uint32_t skill_field(std::int64_t id) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(id, 0, 0xFFFFFFFFLL));
}

// The first entry with this id wins, and a skill the unit doesn't list counts as level 1, not as
// an error.
std::int64_t level_in(const Unit& u, std::int64_t sid) {
  for (const auto& [id, level] : u.skills) {
    if (id == sid) return level;
  }
  return 1;
}

std::string_view kind_or_damage(const Json& skill) {
  const std::string_view k = sk::kind_of(skill);
  return k.empty() ? sk::K_DAMAGE : k;
}

std::string_view side_of(const Json& skill) {
  return sk::detail::member_text(skill, "target", sk::SIDE_ENEMY);
}

// The command is the third 32-bit field of a packed record, after source and target, so it starts
// at byte 8, lowest byte first.
std::uint32_t cmd_of(const EventRecord& e) {
  return std::uint32_t{e[8]} | std::uint32_t{e[9]} << 8 | std::uint32_t{e[10]} << 16 |
         std::uint32_t{e[11]} << 24;
}

// max(1, round(x)) held to the 32-bit field an event carries it in.
std::int32_t at_least_one(double x) {
  return std::max<std::int32_t>(1, detail::rounded_field(x));
}

double real(std::int64_t v) {
  return static_cast<double>(v);
}

// Subtracts in 64 bits and stops at zero: a bar of 30 lowered by 50 gives 0, not -20.
std::int32_t lowered(std::int32_t bar, std::int64_t by) {
  return static_cast<std::int32_t>(std::max<std::int64_t>(0, std::int64_t{bar} - by));
}

std::uint32_t resist_flag(std::int64_t resist) {
  return resist > 0 ? FLAG_RESISTED : resist < 0 ? FLAG_WEAK : 0;
}

}  // namespace

// Builds a pool from one side, filters it, sorts it by the skill's fill rule and takes up to
// `count` units, the primary first. A self skill returns before the filters and the count, so
// neither can leave it without a target.
UnitList Battle::_skill_targets(const Unit& caster, const Json& skill, Unit* primary,
                                std::int64_t count) const {
  const std::string_view side = side_of(skill);
  if (side == sk::SIDE_SELF) return {const_cast<Unit*>(&caster)};
  const bool revive = kind_or_damage(skill) == sk::K_HEAL;
  const auto [own, other] = _sides_of(&caster);
  UnitList pool;
  if (side == sk::SIDE_ALLY) {
    for (Unit* u : own) {
      // Fallen characters stay in the pool for a heal so that it can raise them; fallen pets and
      // monsters do not.
      if (u->alive() || (revive && u->type == TYPE_PLAYER)) pool.push_back(u);
    }
  } else {
    for (Unit* u : other) {
      if (u->alive()) pool.push_back(u);
    }
  }
  const std::string_view fill = sk::detail::member_text(skill, "fill", sk::FILL_SPEED);
  const bool afflicted = fill == sk::FILL_AFFLICTED;
  const std::int64_t wanted = afflicted ? sk::detail::member_int(skill, "cleanses", 0) : 0;
  const bool reaches = sk::reaches_stoned(skill);
  // Applies to both sides: stoned units drop out unless the skill reaches them, and the afflicted
  // fill keeps just the units holding the status this skill cleanses.
  std::erase_if(pool,
                [&](const Unit* u) { return (!reaches && u->stoned()) || (afflicted && !u->has(wanted)); });
  if (fill == sk::FILL_LOW_HP) {
    // Compares the fraction of health left, not the points: 50 of 100 comes before 60 of 1000 is
    // false, since 0.06 sorts ahead of 0.5. The floor of 1 prevents a division by zero.
    auto share = [](const Unit* u) { return real(u->hp) / real(std::max<std::int32_t>(1, u->max_hp)); };
    // The sorts are stable, so units that tie keep their order on the side and the same state
    // gives the same targets.
    std::stable_sort(pool.begin(), pool.end(),
                     [&](const Unit* a, const Unit* b) { return share(a) < share(b); });
  } else if (fill == sk::FILL_ATTACK) {
    std::stable_sort(pool.begin(), pool.end(),
                     [](const Unit* a, const Unit* b) { return a->effective_atk() > b->effective_atk(); });
  } else {
    std::stable_sort(pool.begin(), pool.end(),
                     [](const Unit* a, const Unit* b) { return a->effective_spd() > b->effective_spd(); });
  }
  UnitList chosen;
  if (count <= 0) return chosen;
  // A primary that was filtered out is dropped without an error, and the sorted pool fills its
  // place.
  if (primary != nullptr && std::find(pool.begin(), pool.end(), primary) != pool.end())
    chosen.push_back(primary);
  for (Unit* u : pool) {
    if (std::ssize(chosen) >= count) break;
    if (std::find(chosen.begin(), chosen.end(), u) == chosen.end()) chosen.push_back(u);
  }
  if (std::ssize(chosen) > count) chosen.resize(static_cast<std::size_t>(count));
  return chosen;
}

// Pays the bill, picks the targets, works out one magnitude shared by them, then applies the skill
// to each target in turn. MP is taken before the targets are known, so a cast that finds none
// still costs its bill and reports a bare CMD_SKILL record on the caster.
void Battle::_cast(Unit& caster, const Json& skill, Unit* primary, std::vector<EventRecord>& events) {
  const std::int64_t sid_full = sk::detail::member_int(skill, "id", 0);
  const std::uint32_t sid = skill_field(sid_full);
  const std::int64_t rank = sk::rank_of(skill);
  const std::int64_t level = level_in(caster, sid_full);
  const bool monster = caster.type == TYPE_MONSTER;
  // Two MP figures are in play: `spell_mp` gives the cost that sizes the spell, while `bill_mp`
  // gives what the caster pays. Changing one does not move the other.
  const std::int64_t cost = sk::mp_cost(caster.spell_mp, level, rank);
  if (!monster) {
    const std::int64_t bill = sk::cast_cost(caster.bill_mp, level, rank);
    // Checked before anything changes, so a refused cast spends nothing and touches no target.
    // Monsters skip both the check and the payment.
    if (caster.mp < bill) {
      events.push_back(_event(caster, caster, CMD_STATUS, 0, FLAG_SUPPRESSED | FLAG_NO_MP, sid));
      return;
    }
    caster.mp = static_cast<std::int32_t>(std::int64_t{caster.mp} - bill);
  }
  // A monster's target count comes from rank and level alone; for other casters the skill record
  // is consulted too.
  const std::int64_t count = monster ? sk::targets_for(rank, level) : sk::targets_for(rank, level, skill);
  const UnitList targets = _skill_targets(caster, skill, primary, count);
  if (targets.empty()) {
    events.push_back(_event(caster, caster, CMD_SKILL, 0, 0, sid));
    return;
  }
  std::int64_t mag = sk::magnitude(cost, rank, level, caster.level, !monster);
  const std::string_view kind = kind_or_damage(skill);
  // Heals and cleanses skip this scaling. Each step rounds to a whole number with a floor of 1
  // before the next, so merging steps would change results. Pets get the common scale but neither
  // of the two that follow.
  if (kind != sk::K_HEAL && kind != sk::K_CLEANSE) {
    mag = std::max<std::int64_t>(1, nearest(real(mag) * sk::DAMAGE_SCALE));
    if (caster.type == TYPE_PLAYER) {
      // The level's scale first, then the record's factor: grouping the two factors first
      // rounds differently.
      mag = std::max<std::int64_t>(
          1, nearest(real(mag) * sk::player_damage_scale(caster.level) * sk::player_damage_factor(skill)));
    } else if (monster && caster.cast_scale != 1.0) {
      mag = std::max<std::int64_t>(1, nearest(real(mag) * caster.cast_scale));
    }
  }
  // Collected apart so the two passes below can reorder them. Records for skill on A, reaction of
  // A, skill on B leave as skill on A, skill on B, reaction of A; order within each group is kept.
  std::vector<EventRecord> hits;
  for (Unit* t : targets) _apply_skill(caster, skill, *t, mag, hits);
  for (const EventRecord& e : hits) {
    if (cmd_of(e) == CMD_SKILL) events.push_back(e);
  }
  for (const EventRecord& e : hits) {
    if (cmd_of(e) != CMD_SKILL) events.push_back(e);
  }
}

// Settles the resistance first, then branches by kind. Heal, cleanse, drain and damage finish
// here; any other kind goes on to _land_status with the figures already worked out.
void Battle::_apply_skill(Unit& caster, const Json& skill, Unit& tgt, std::int64_t mag,
                          std::vector<EventRecord>& events) {
  const std::int64_t sid_full = sk::detail::member_int(skill, "id", 0);
  const std::uint32_t sid = skill_field(sid_full);
  const std::string_view kind = kind_or_damage(skill);
  const std::string element = sk::element_of(skill);
  std::int64_t resist = sk::resistance(tgt.resists, element);
  // Drain and doom are resisted under their own keys instead of the skill's element, and they skip
  // the pierce and neglect adjustments below.
  if (kind == sk::K_DRAIN) resist = sk::resistance(tgt.resists, "drain");
  if (kind == sk::K_DOOM) resist = sk::resistance(tgt.resists, "death");
  if (kind != sk::K_DRAIN && kind != sk::K_DOOM) {
    const std::int64_t pierce = element == "physical" ? _pierce(caster, tgt, resist) : 0;
    const std::int64_t neglect = element.empty() ? 0 : figure(caster.neglect, element);
    resist = services_->after_neglect(sk::resistance(tgt.resists, element, true), neglect + pierce);
    // Status kinds take the caster's maxed multiplier here, on the magnitude. Plain damage is left
    // out because its branch applies the multiplier itself, and doing both would count it twice.
    if (kind != sk::K_HEAL && kind != sk::K_CLEANSE && kind != sk::K_DAMAGE && !element.empty()) {
      const std::int64_t maxed = figure(caster.maxed, element);
      if (maxed != 0) mag = std::max<std::int64_t>(1, nearest(real(mag) * services_->max_multiplier(maxed)));
    }
  }
  const Json block = sk::status_of(skill);
  const std::int64_t status_id = sk::detail::member_int(block, "id", 0);

  if (kind == sk::K_HEAL) {
    // The amount depends on the target's maximum health and the skill level; `mag` plays no part
    // in a heal.
    const std::int64_t amount = sk::heal_amount(tgt.max_hp, level_in(caster, sid_full));
    const bool was_down = !tgt.alive();
    const std::int64_t before = std::max<std::int64_t>(0, tgt.hp);
    tgt.hp = static_cast<std::int32_t>(
        std::min<std::int64_t>(tgt.max_hp, before + std::max<std::int64_t>(0, amount)));
    // The event carries the full amount even when the bar fills up: healing 30 at 90 of 100 sets
    // the bar to 100 and still reports 30.
    events.push_back(_event(caster, tgt, CMD_SKILL, detail::held_damage(amount), FLAG_HEAL, sid));
    // Needs the state from before the bar changed; a heal of zero leaves a fallen unit down and
    // skips the revival.
    if (was_down && tgt.alive()) _revived(tgt, events);
    return;
  }
  if (kind == sk::K_CLEANSE) {
    const std::int64_t wanted = sk::detail::member_int(skill, "cleanses", 0);
    const bool gone = tgt.remove(wanted).has_value();
    // Reported whether or not the status was there; FLAG_STATUS_OFF tells the two cases apart.
    events.push_back(_event(caster, tgt, CMD_SKILL, 0, gone ? FLAG_STATUS_OFF : 0, sid, wanted));
    return;
  }
  const std::int64_t level = level_in(caster, sid_full);
  if (kind == sk::K_DRAIN) {
    double share = sk::drain_share(level, sk::rank_of(skill));
    // A share of 0.2 with a gap of 1 and resistance 50 becomes 0.1, taking 30 from 300 health.
    // Resistance above 100 would make the share negative, so it is held at 0, though the hit below
    // still takes 1.
    share =
        std::clamp(share * _gap(caster, tgt) * (1.0 - real(resist) / 100.0), 0.0, sk::DRAIN_MAX_PCT / 100.0);
    std::uint32_t flags = resist_flag(resist);
    const std::int32_t hurt = at_least_one(real(tgt.hp) * share);
    tgt.hp = lowered(tgt.hp, hurt);
    if (!tgt.alive()) flags |= FLAG_DIED;
    events.push_back(_event(caster, tgt, CMD_SKILL, hurt, flags, sid));
    // The same share is taken from MP, but with no minimum of 1: an empty bar, or a loss that
    // rounds to 0, sends no second record.
    const std::int64_t lost = std::min<std::int64_t>(tgt.mp, detail::rounded_field(real(tgt.mp) * share));
    if (lost > 0) {
      tgt.mp = static_cast<std::int32_t>(std::int64_t{tgt.mp} - lost);
      // The death was already reported by the health record, so the flag is cleared here to
      // announce it once.
      events.push_back(_event(caster, tgt, CMD_SKILL, static_cast<std::int32_t>(lost),
                              (flags & ~FLAG_DIED) | FLAG_MANA, sid));
    }
    _reflect(caster, tgt, hurt, element, sid, events);
    _wake(tgt, hurt, events);
    return;
  }
  if (kind == sk::K_DAMAGE) {
    // Negative resistance raises the hit: magnitude 200, gap 1 and resistance -20 give 240. At 100
    // or more the product is zero or below, and at_least_one turns it into 1.
    double damage = real(mag) * _gap(caster, tgt) * (1.0 - real(resist) / 100.0);
    const std::uint32_t flags0 = resist_flag(resist);
    if (sk::DAMAGE_CAP) damage = std::min(damage, real(*sk::DAMAGE_CAP));
    if (caster.type == TYPE_PLAYER) damage = std::min(damage, real(sk::player_cap(sk::rank_of(skill))));
    const std::int64_t maxed = element.empty() ? 0 : figure(caster.maxed, element);
    // Applied after both caps, and the result is not capped again. Moving it above them would
    // change what a maxed element yields.
    if (maxed != 0) damage *= services_->max_multiplier(maxed);
    const std::int32_t taken = at_least_one(damage);
    tgt.hp = lowered(tgt.hp, taken);
    const std::uint32_t flags = flags0 | (tgt.alive() ? 0 : FLAG_DIED);
    events.push_back(_event(caster, tgt, CMD_SKILL, taken, flags, sid));
    _reflect(caster, tgt, taken, element, sid, events);
    _wake(tgt, taken, events);
    return;
  }
  _land_status(caster, skill, tgt, mag, events, sid, kind, element, resist, block, status_id, level);
}

// Works in a fixed order: the immediate bite, the refusal roll, duration, magnitude, clearing of
// old statuses, then the new one. The bite comes before the roll, so a refused status does not
// give back the health or MP already taken.
void Battle::_land_status(Unit& caster, const Json& skill, Unit& tgt, std::int64_t mag,
                          std::vector<EventRecord>& events, std::uint32_t sid, std::string_view kind,
                          const std::string& element, std::int64_t resist, const Json& block,
                          std::int64_t status_id, std::int64_t level) {
  const std::string behaviour(sk::detail::member_text(block, "behaviour", sk::B_STANCE));
  const bool monster = caster.type == TYPE_MONSTER;
  const bool dot = behaviour == sk::B_DOT;
  const bool drain = behaviour == sk::B_MP_DRAIN;
  if (dot || drain) {
    std::int32_t hit = at_least_one(real(mag) * _gap(caster, tgt) * (1.0 - real(resist) / 100.0));
    std::uint32_t hit_flags = resist_flag(resist);
    if (dot) {
      if (!monster) hit = at_least_one(real(hit) * sk::POISON_BITE_SCALE);
      tgt.hp = lowered(tgt.hp, hit);
      if (!tgt.alive()) hit_flags |= FLAG_DIED;
      events.push_back(_event(caster, tgt, CMD_SKILL, hit, hit_flags, sid));
      _reflect(caster, tgt, hit, element, sid, events);
      // A target killed by the bite gets no refusal roll and no status.
      if (!tgt.alive()) return;
      _wake(tgt, hit, events);
    } else {
      // Limited to the MP present, so the event shows what was really taken, possibly 0; the
      // status is still tried afterwards.
      const std::int64_t lost = std::max<std::int64_t>(0, std::min<std::int64_t>(tgt.mp, hit));
      tgt.mp = static_cast<std::int32_t>(std::int64_t{tgt.mp} - lost);
      events.push_back(
          _event(caster, tgt, CMD_SKILL, static_cast<std::int32_t>(lost), hit_flags | FLAG_MANA, sid));
    }
  }

  // Caster and target levels are compared just in wild or survival fights outside PvP. Elsewhere
  // the target's level is passed for both, which makes the difference zero.
  const bool gapped = (wild_ || marks_.survival) && !pvp_;
  const double chance = sk::status_refusal(resist, level, gapped ? caster.level : tgt.level, tgt.level);
  // A chance of zero draws no random number, which matters to anything that relies on the order of
  // draws.
  if (chance > 0.0 && rng_->random() < chance) {
    events.push_back(_event(caster, tgt, CMD_SKILL, 0, FLAG_RESISTED, sid, status_id));
    return;
  }

  std::uint32_t flags = 0;
  const bool doom = kind == sk::K_DOOM;
  std::int64_t rounds =
      doom ? sk::death_fuse(level) : sk::status_rounds(sk::detail::member_int(block, "rounds", 1), level);
  // Disabling statuses set one round aside that resistance does not scale. With 3 rounds and
  // resistance -50, the other 2 become 3 and the spare makes 4.
  const std::int64_t spare = sk::DISABLES.contains(std::string_view(behaviour)) ? 1 : 0;
  rounds -= spare;
  if (resist != 0) {
    double scale = 1.0;
    if (resist < 0) {
      flags |= FLAG_WEAK;
      scale = 1.0 - real(resist) / 100.0;
    } else {
      flags |= FLAG_RESISTED;
      scale = sk::status_duration_scale(resist);
    }
    // Doom divides where the others multiply, because a shorter fuse is worse for the target: a
    // fuse of 4 at resistance -100 has scale 2 and drops to 2 rounds.
    rounds = std::max<std::int64_t>(1, nearest(doom ? real(rounds) / scale : real(rounds) * scale));
  }
  rounds = std::max<std::int64_t>(1, rounds) + spare;

  std::int64_t magnitude = sk::status_magnitude(block, level);
  if (dot || drain) {
    const Json* ts = sk::detail::member(skill, "tick_share");
    // For statuses that tick, a share of the cast's magnitude replaces the block's own figure; at
    // the default 0.5, a magnitude of 200 ticks for 100.
    const double tick_share = ts ? sk::detail::real_of(*ts, "tick_share") : 0.5;
    magnitude = std::max<std::int64_t>(1, nearest(real(mag) * tick_share));
  }
  if (dot && !monster) {
    // Player and pet poison ticks by maximum health instead, replacing the figure just set.
    // Resistance can cut the share but weakness does not raise it, and the cap comes last: a share
    // of 0.03 on 1000 health ticks for 30.
    const double share =
        std::min(sk::POISON_MAX_PCT / 100.0, _poison_share(caster, tgt, skill, level) *
                                                 (1.0 - real(std::max<std::int64_t>(0, resist)) / 100.0));
    magnitude = std::max<std::int64_t>(1, nearest(real(tgt.max_hp) * share));
  }

  if (sk::UNTARGETABLE.contains(status_id)) {
    // Read before the strip, which may remove the held status. Casting it again can therefore
    // lengthen the remaining rounds but not shorten them.
    if (const Status* held = tgt.find(status_id)) rounds = std::max(rounds, held->rounds);
    _stun_strip(tgt, events);
  } else {
    _displace(tgt, status_id, events);
    _shatter_mirrors(tgt, status_id, events);
  }
  // Applied after the clearing, so the new status cannot be stripped by its own arrival and the
  // removal events come ahead of the FLAG_STATUS_ON one.
  tgt.apply(Status{status_id, behaviour, rounds, magnitude, element, sid, level});
  events.push_back(_event(caster, tgt, CMD_SKILL, 0, flags | FLAG_STATUS_ON, sid, status_id,
                          sk::turns_held(behaviour, rounds)));
}

void Battle::_stun_strip(Unit& tgt, std::vector<EventRecord>& events) {
  tgt.guarding = 0;
  std::vector<std::int64_t> ids;
  // The ids are copied first because remove changes the list being walked. _displace does the
  // same.
  for (const Status& s : tgt.statuses()) ids.push_back(s.id);
  for (std::int64_t id : ids) {
    if (sk::STUN_KEEPS.contains(id)) continue;
    if (auto gone = tgt.remove(id)) events.push_back(_status_off(tgt, *gone));
  }
}

void Battle::_displace(Unit& tgt, std::int64_t status_id, std::vector<EventRecord>& events) {
  // Only a debuff pushes others out, and only other debuffs: the same id is left for apply to deal
  // with, and helpful statuses stay.
  if (!sk::DEBUFFS.contains(status_id)) return;
  std::vector<std::int64_t> ids;
  for (const Status& s : tgt.statuses()) ids.push_back(s.id);
  for (std::int64_t id : ids) {
    if (id == status_id || !sk::DEBUFFS.contains(id)) continue;
    if (auto gone = tgt.remove(id)) events.push_back(_status_off(tgt, *gone));
  }
}

// Returns the share before resistance and the cap, which _land_status applies. The maxed
// multiplier is looked up by the element text written in the skill, and a skill without one gets
// none.
double Battle::_poison_share(const Unit& caster, const Unit& tgt, const Json& skill,
                             std::int64_t level) const {
  const double share = sk::poison_share(level, sk::rank_of(skill)) * _gap(caster, tgt);
  const std::string_view written = sk::detail::member_text(skill, "element");
  const std::int64_t m = written.empty() ? 0 : figure(caster.maxed, written);
  return m != 0 ? share * services_->max_multiplier(m) : share;
}

}  // namespace ks2::server::combat
