// Settlement: what each fighter takes home when a fight ends, and its FightEnd body
// (0x0c/0x24: the base block, the 28-byte pet tail, the gold and talent trailer, 64 bytes
// little-endian). A member's whole pay (exp, gold, talent, bars, pets) is worked out from
// the store's reads first and written by the store as one change, so a member is paid
// whole or not at all; a settled member is marked and never paid again, and one save
// holds the whole settlement before its bodies are handed out.
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/bytes.h"
#include "rules/pets/pets.h"
#include "rules/pets/stats.h"
#include "rules/rumors/rumors.h"
#include "rules/stats/stats.h"
#include "server/combat/battle.h"
#include "server/combat/detail.h"
#include "server/combat/encounters.h"
#include "server/combat/values.h"

namespace ks2::server::combat {

using namespace values;

namespace {

// A figure for a u32 field of the body: cut toward zero, held to 0 .. 2^32 - 1.
std::uint32_t u32_of(std::int64_t v) {
  return static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::uint32_t>::max()));
}
// Unlike the unsigned fields, these keep a negative figure; only what lies outside the signed
// 32-bit range is held to its ends.
std::int32_t i32_of(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}
// A record's figure cut to a whole number, `fallback` when absent or not a number.
std::int64_t figure(const Json& record, const char* key, std::int64_t fallback) {
  const Json& v = core::member(record, key);
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number()) {
    const double d = v.get<double>();
    if (!std::isfinite(d)) return fallback;
    // The limits lie just inside the 64-bit range, because casting a double beyond that range is
    // undefined. A figure of 12.7 becomes 12.
    return static_cast<std::int64_t>(std::clamp(d, -9.2e18, 9.2e18));
  }
  return fallback;
}
// A double product held to the 64-bit range and cut toward zero.
std::int64_t cut(double v) {
  // The negated comparison also catches NaN, which fails every ordering test; NaN gives 0, and a
  // figure too low gives the lowest value.
  if (!(v > -9.2e18)) return v != v ? 0 : std::numeric_limits<std::int64_t>::min();
  if (v >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(v);
}

// The figures stay in 64 bits until `body` narrows them, so callers need not hold them to the
// field sizes themselves.
struct Base {
  std::uint32_t mode;
  std::int64_t exp, levels, level, hp, mp, unspent;
};

core::Bytes body(const Base& b, const rules::fight::PetOutcome& pet, std::int64_t gold, std::int64_t talent) {
  return rules::fight::end_body({.mode = b.mode,
                                 .exp = u32_of(b.exp),
                                 .levels = u32_of(b.levels),
                                 .level = u32_of(b.level),
                                 .hp = i32_of(b.hp),
                                 .mp = i32_of(b.mp),
                                 .unspent = u32_of(b.unspent),
                                 .pet = pet,
                                 .gold = u32_of(gold),
                                 .talent = u32_of(talent)});
}

const Json& empty_record() {
  // One static object lets callers keep a reference when there is no record; every figure read
  // from it gives its fallback.
  static const Json empty = Json::object();
  return empty;
}

}  // namespace

// ---- The hooks' defaults

std::optional<core::Bytes> BattleServices::finish_member(const Battle& battle, Member& m, EndKind kind,
                                                         std::uint32_t end_mode,
                                                         std::int64_t base_exp) const {
  return battle._settle(m, kind, end_mode, base_exp);
}
double BattleServices::fight_exp_bonus(std::int64_t) const {
  return 1.0;
}
std::optional<Json> BattleServices::rumor_for_fight(std::int64_t fight_id) const {
  const std::optional<std::int64_t> item = rules::rumors::for_fight(fight_id);
  if (!item) return std::nullopt;
  return Json{{"id", *item}};
}

// ---- The pets

std::vector<PetPay> Battle::_pet_pay(const Member& m, std::uint32_t end_mode, std::int64_t base_exp) const {
  namespace pets = rules::pets;
  // 0 stands for no pet out at the end of the fight.
  const std::int64_t out_uid = m.pet != nullptr && m.pet_def ? figure(*m.pet_def, "uid", 0) : 0;
  std::vector<PetPay> out;
  for (const FoughtPet& f : m.fought) {
    const Unit& u = *f.unit;
    PetPay p;
    p.uid = f.uid;
    // Every pet that fought has its bars and deaths stored, but only the one still out at a
    // victory can earn exp.
    if (f.uid == out_uid && end_mode == END_VICTORY) {
      const std::int64_t reborn = pets::reborn_of(f.record);
      const bool capped = figure(f.record, "level", u.level) >= pets::level_cap(f.record);
      // A pet at its level cap gets no grant at all.
      if (!capped) {
        double won = static_cast<double>(
            _exp_for(u.level, base_exp, pets::EXP_MULTIPLIER, pets::exp_to_next(u.level, reborn)));
        double curve = 1.0;
        if (_in_band(u.level) && !flat_payout()) {
          // In the wild the curve follows the pet's own level and rebirth; in other fights it is
          // the owner's. `_settle` must therefore set the owner's scale, multiplier and bonus
          // before it asks for the pets' pay.
          curve = wild_ ? rules::stats::exp_scale(u.level, reborn) : m.exp_scale.value_or(1.0);
        }
        won = static_cast<double>(cut(won * curve * m.exp_mult.value_or(1.0) * m.fight_bonus.value_or(1.0)));
        if (wild_ && pets::wild_exp_applies(u.level, m.unit->level)) {
          // The division takes out the multiplier handed to `_exp_for` above and puts the wild
          // factor in its place. The product is cut a second time here, so fractions are lost at
          // both stages.
          won = static_cast<double>(cut(won * pets::WILD_EXP_FACTOR / pets::EXP_MULTIPLIER *
                                        pets::wild_catch_up(u.level, m.unit->level)));
        }
        p.grant = true;
        p.exp = cut(won);
      }
    }
    // A fallen pet is stored with 1 hp. Its mp has no such floor.
    p.hp = std::max<std::int32_t>(1, u.hp);
    p.mp = u.mp;
    p.deaths = u.deaths;
    out.push_back(p);
  }
  return out;
}

rules::fight::PetOutcome Battle::_pet_tail(const Member& m, const std::vector<PetPay>& pay,
                                           const MemberPaid& paid) const {
  const std::int64_t out_uid = m.pet != nullptr && m.pet_def ? figure(*m.pet_def, "uid", 0) : 0;
  if (out_uid == 0) return {};  // no pet fought
  std::int64_t exp = 0;
  std::int64_t levels = 0;
  for (const PetPay& p : pay) {
    // The exp comes from the planned pay, while the levels and the record below come from what the
    // store answered, since only the store knows what the exp led to.
    if (p.uid == out_uid) exp = p.exp;
  }
  const Json* stored = nullptr;
  for (const PetPaid& p : paid.pets) {
    if (p.uid != out_uid) continue;
    levels = p.levels;
    if (p.record && p.record->is_object() && !p.record->empty()) stored = &*p.record;
  }
  const Json& rec = stored ? *stored : empty_record();
  // Where the store gave no record, the level and bars are those of the pet in the fight, and the
  // lifespan is 0.
  return {.uid = u32_of(out_uid),
          .exp = u32_of(exp),
          .levels = u32_of(levels),
          .level = u32_of(figure(rec, "level", m.pet->level)),
          .hp = i32_of(figure(rec, "hp", std::max<std::int32_t>(1, m.pet->hp))),
          .mp = i32_of(figure(rec, "mp", m.pet->mp)),
          .lifespan = u32_of(figure(rec, "lifespan", 0))};
}

// ---- One member

std::int64_t Battle::party_exp() const {
  std::int64_t sum = 0;
  // A negative exp counts as 0 and the sum stops at the 64-bit limit: 120, -5 and 80 give 200.
  for (const Json& def : enemy_defs_) sum = add_sat(sum, std::max<std::int64_t>(0, figure(def, "exp", 0)));
  return sum;
}

std::optional<core::Bytes> Battle::_settle(Member& m, EndKind kind, std::uint32_t end_mode,
                                           std::int64_t base_exp) const {
  // An empty result means either already settled or not written. The caller tells them apart by
  // `settled`, which is set after a successful write, so a failed pay can be tried again.
  if (m.settled) return std::nullopt;
  BattleStore* store = services_->store();
  const Unit& unit = *m.unit;
  // The record as stored, read in place: nothing is written before the pay.
  auto read = [&]() -> const Json& {
    const Json* r = store ? store->peek_character(m.identity_hex, m.char_id) : nullptr;
    // With no store or no record, each figure read later falls back to the fighting unit's own.
    return r != nullptr && r->is_object() ? *r : empty_record();
  };
  auto write = [&](const MemberPay& pay) -> std::optional<MemberPaid> {
    // An empty answer, not a missing one, because a missing one means the write failed and would
    // leave the member unpaid.
    if (store == nullptr) return MemberPaid{};  // no store: a character the store does not hold
    std::optional<MemberPaid> paid = store->pay(pay);
    if (!paid)
      detail::logger()->error("char {}: the fight's pay could not be written; it stays unpaid", m.char_id);
    return paid;
  };

  if (kind == EndKind::pvp) {
    // Nothing is written: the stored bars go back to the client.
    rules::fight::PetOutcome tail;  // all zero: no pet fought
    std::optional<Json> pet;
    if (m.pet != nullptr && m.pet_def && store != nullptr) {
      pet = store->find_pet(m.identity_hex, m.char_id, figure(*m.pet_def, "uid", 0));
    }
    if (pet && pet->is_object() && !pet->empty()) {
      // The fallbacks are the full bars, not the ones left in the fight, since nothing lost in the
      // duel is kept. A pet the store does not find leaves the tail all zero.
      tail = {.uid = u32_of(figure(*pet, "uid", 0)),
              .exp = 0,
              .levels = 0,
              .level = u32_of(figure(*pet, "level", m.pet->level)),
              .hp = i32_of(figure(*pet, "hp", m.pet->max_hp)),
              .mp = i32_of(figure(*pet, "mp", m.pet->max_mp)),
              .lifespan = u32_of(figure(*pet, "lifespan", 0))};
    }
    m.settled = true;
    const Json& rec = read();
    return body({end_mode, 0, 0, figure(rec, "level", unit.level), figure(rec, "hp", unit.max_hp),
                 figure(rec, "mp", unit.max_mp), figure(rec, "unspent_points", 0)},
                tail, 0, 0);
  }

  MemberPay pay;
  pay.identity_hex = m.identity_hex;
  pay.char_id = m.char_id;
  pay.mp = unit.mp;
  std::int64_t exp = 0;

  if (kind == EndKind::war) {
    // A defeat stores 1 hp whatever the unit had left; any other end keeps the hp, but at least 1.
    pay.hp = end_mode == END_DEFEAT ? 1 : std::max<std::int32_t>(1, unit.hp);
    // The pets are paid as in a defeat with no exp, even when the war was won, so only their bars
    // and deaths are stored.
    pay.pets = _pet_pay(m, END_DEFEAT, 0);
  } else if (end_mode == END_VICTORY) {
    namespace st = rules::stats;
    const Json& first = read();
    const std::optional<std::int64_t> ceiling =
        exp_band_ && exp_band_->is_object() && !core::member(*exp_band_, "ceiling").is_null()
            ? std::optional<std::int64_t>(int_of(exp_band_->at("ceiling"), "ceiling"))
            : std::nullopt;
    // Talent goes to a living fighter strictly above the band's ceiling: with a ceiling of 60,
    // level 61 earns it and level 60 does not. Without a ceiling nobody does.
    if (talent_above_ != 0 && unit.alive() && ceiling && unit.level > *ceiling) {
      const bool doubled = store && store->effect_left(first, "double_talent_until") > 0;
      pay.talent = doubled ? talent_above_ * 2 : talent_above_;
    }
    if (wild_) pay.gold = wild_gold(unit.level);
    // Nothing is written since the first read: the same record serves.
    const Json& rec = first;
    const std::int64_t level = figure(rec, "level", unit.level);
    const std::int64_t reborn = figure(rec, "reborn", 0);
    // Set anew on every attempt, so a retry after a failed write does not multiply on top of the
    // first. These are set for a fallen fighter too, because the pet's pay reads them.
    m.exp_mult = 1.0;
    m.exp_scale = wild_ ? st::exp_scale(level, reborn) : st::quest_scale(level, reborn);
    if (wild_ && store) {
      // The timers do not add up: triple wins over double. A wild multiplier of 2 on top of triple
      // gives 6.
      if (store->effect_left(rec, "triple_exp_until") > 0) {
        m.exp_mult = 3.0;
      } else if (store->effect_left(rec, "double_exp_until") > 0) {
        m.exp_mult = 2.0;
      }
    }
    if (wild_) m.exp_mult = *m.exp_mult * static_cast<double>(wild_exp_mult());
    m.fight_bonus = services_->fight_exp_bonus(fight_id_);
    // A fighter who is down or can gain no more levels gets no exp grant, but hp, mp, gold and
    // pets are still paid.
    if (unit.alive() && st::can_level_up(level, reborn)) {
      const std::int64_t need = st::exp_to_next(level, reborn);
      std::int64_t got = _exp_for(unit.level, base_exp, 1.0, need);
      // The band is judged by the unit's level in the fight, the curve by the stored level and
      // rebirth.
      if (_in_band(unit.level) && !flat_payout()) got = st::scaled_exp_for(got, level, reborn, !wild_);
      got = nearest(static_cast<double>(got) * *m.exp_mult * *m.fight_bonus);
      const std::optional<Json> rumor = fight_id_ != 0 ? services_->rumor_for_fight(fight_id_) : std::nullopt;
      // A rumour counts inside the band, and above it only when the fight pays exp there.
      const bool counts = _in_band(unit.level) || (exp_above_ != 0 && _above_band(unit.level));
      if (rumor && counts && store) {
        if (const std::optional<std::int64_t> left = store->rumor_left(m.identity_hex, m.char_id, *rumor)) {
          // Past half the 64-bit range, doubling would overflow, so the exp goes to the limit
          // instead.
          got = got > std::numeric_limits<std::int64_t>::max() / 2 ? std::numeric_limits<std::int64_t>::max()
                                                                   : got * 2;
          // Doubling the member's multiplier passes the rumour on to the pet, whose pay is worked
          // out afterwards. The fighter's own exp was already doubled above.
          m.exp_mult = *m.exp_mult * 2.0;
          m.rumor_paid = figure(*rumor, "id", 0);
          m.rumor_left = *left;
          pay.rumor = rumor;
        }
      }
      // The grant is made even when the exp comes to 0.
      pay.grant_exp = true;
      pay.exp = exp = std::max<std::int64_t>(0, got);
    }
    m.talent_gained = pay.talent;
    pay.hp = std::max<std::int32_t>(1, unit.hp);
    // This has to follow the exp part, which sets the multipliers it reads.
    pay.pets = _pet_pay(m, end_mode, base_exp);
  } else {
    pay.hp = end_mode == END_DEFEAT ? 1 : std::max<std::int32_t>(1, unit.hp);
    pay.pets = _pet_pay(m, end_mode, base_exp);
  }

  const std::optional<MemberPaid> paid = write(pay);
  // `settled` is still false here, so the member is reported as unpaid and a later call tries
  // again.
  if (!paid) return std::nullopt;
  m.settled = true;
  // The record after the pay, with any levels gained. Without one, the body shows the pay's hp and
  // the unit's level and mp.
  const Json& rec = paid->character && paid->character->is_object() ? *paid->character : empty_record();
  const rules::fight::PetOutcome tail = _pet_tail(m, pay.pets, *paid);
  const bool war_end = kind == EndKind::war;
  if (!war_end && end_mode == END_VICTORY) {
    const std::uint32_t pet_uid = tail.uid;
    const std::uint32_t pet_exp = tail.exp;
    const Json& name = core::member(rec, "name");
    detail::logger()->info(
        "fight exp: {} (id={}) lv {} rb {} {}: pack of {}, {} raw exp, curve {:.3f}, x{} timers -> char {}, "
        "pet {} "
        "(uid {})",
        name.is_string() ? name.get<std::string>() : "?", m.char_id, figure(rec, "level", unit.level),
        figure(rec, "reborn", 0), wild_ ? std::string("wild") : "fight " + std::to_string(fight_id_),
        enemy_defs_.size(), base_exp, m.exp_scale.value_or(1.0), m.exp_mult.value_or(1.0), exp, pet_exp,
        pet_uid);
  }
  return body({end_mode, exp, paid->levels, figure(rec, "level", unit.level), figure(rec, "hp", pay.hp),
               figure(rec, "mp", unit.mp), figure(rec, "unspent_points", 0)},
              tail, pay.gold, pay.talent);
}

// ---- The whole fight

void Battle::finish_all(std::uint32_t end_mode, std::function<void(Settled)> done) {
  Settled out;
  // A duel has two sides, so the other side sees victory and defeat exchanged. Any other end is
  // the same for both.
  const std::uint32_t flipped = end_mode == END_VICTORY  ? END_DEFEAT
                                : end_mode == END_DEFEAT ? END_VICTORY
                                                         : end_mode;
  const std::int64_t base_exp = !pvp_ && end_mode == END_VICTORY ? party_exp() : 0;
  for (Member* m : pvp_ ? fighters() : [&] {
         std::vector<Member*> list;
         for (const auto& mm : members_) list.push_back(mm.get());
         return list;
       }()) {
    // A second call passes over those already paid and tries only the rest.
    if (m->fled || m->settled) continue;
    std::optional<core::Bytes> got;
    try {
      if (pvp_) {
        const std::uint32_t mode = m->side == FieldSide::starting ? end_mode : flipped;
        got = marks_.war || marks_.pk ? _war_end(*m, mode) : _pvp_end(*m, mode);
      } else {
        got = _finish_member(*m, end_mode, base_exp);
      }
    } catch (const std::exception& e) {
      // The catch is inside the loop, so one member's failure is logged and the others are still
      // settled.
      detail::logger()->error("char {}: the fight's settlement failed: {}", m->char_id, e.what());
    }
    if (got) {
      // Bodies are kept on the battle as well, so when the save fails a later call can hand them
      // out without paying again.
      settled_bodies_[m->char_id] = std::move(*got);
    } else if (!m->settled) {
      out.unpaid.push_back(m->char_id);
    }
  }
  // The bodies of every fighter settled by any call, handed out once one save holds them.
  std::map<std::int64_t, core::Bytes> bodies;
  // This covers members settled by earlier calls too, not just those paid in the loop above.
  for (Member* m : fighters()) {
    if (m->fled) continue;
    if (auto it = settled_bodies_.find(m->char_id); it != settled_bodies_.end())
      bodies.emplace(it->first, it->second);
  }
  BattleStore* store = services_->store();
  if (store == nullptr) {
    out.bodies = std::move(bodies);
    // Without a store `done` runs before this call returns; with one it runs from the save's
    // callback. Callers must cope with both.
    done(std::move(out));
    return;
  }
  // Everything the callback needs is moved into it and the battle itself is not captured, so it
  // does not depend on the battle still being there.
  store->save_then([done = std::move(done), out = std::move(out),
                    bodies = std::move(bodies)](std::optional<std::string> error) mutable {
    if (error) {
      detail::logger()->error("the fight's settlement is not on disk yet: {}", *error);
      // The bodies are held back when the save fails, but the unpaid list still reaches the caller
      // with the error.
      out.error = std::move(error);
    } else {
      out.bodies = std::move(bodies);
    }
    done(std::move(out));
  });
}

// Settles the whole fight but hands on only the starter's body. The result is empty when the
// starter fled, stayed unpaid or the save failed.
void Battle::finish(std::uint32_t end_mode, std::function<void(std::optional<core::Bytes>)> done) {
  const std::int64_t starter = char_id_;
  finish_all(end_mode, [starter, done = std::move(done)](Settled s) {
    auto it = s.bodies.find(starter);
    if (it == s.bodies.end()) {
      done(std::nullopt);
      return;
    }
    done(std::move(it->second));
  });
}

}  // namespace ks2::server::combat
