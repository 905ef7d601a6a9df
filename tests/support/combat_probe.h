// How tests, benchmarks and fuzz targets reach a battle's own state and steps, which the
// battle keeps private: `probe(battle)` names each by the battle's own name, a field as a
// call answering a reference to it, by its name without the trailing `_`
// (`probe(b).round() = 3` is `round_`, `probe(b)._monsters()`), and a step as a call handing
// its arguments on (`probe(b)._swing(src, tgt)`); `BattleSteps::` names a step of no battle
// (`BattleSteps::_event(src, tgt, CMD_ATTACK)`). A probe of a const battle reaches it
// read-only. The battle declares BattleProbe its friend; nothing in the program includes
// this header.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include "server/combat/battle.h"

namespace ks2::server::combat {

// A field, called by its name without the trailing `_`, answering a reference to it; a
// step, handing its arguments on; a step of no battle, likewise.
#define KS2_BATTLE_PROBE_FIELD(name, member) \
  decltype(auto) name() const {              \
    return (b_.member);                      \
  }
#define KS2_BATTLE_PROBE_STEP(name)        \
  template <class... A>                    \
  decltype(auto) name(A&&... a) const {    \
    return b_.name(std::forward<A>(a)...); \
  }
#define KS2_BATTLE_PROBE_STATIC(name)      \
  template <class... A>                    \
  static decltype(auto) name(A&&... a) {   \
    return B::name(std::forward<A>(a)...); \
  }

template <class Fight>
class BattleProbe {
  using B = std::remove_const_t<Fight>;

 public:
  explicit BattleProbe(Fight& battle) : b_(battle) {}

  // Its types.
  using Swing = typename B::Swing;

  // Its fields.
  KS2_BATTLE_PROBE_FIELD(ack_timer, ack_timer_)
  KS2_BATTLE_PROBE_FIELD(captured, captured_)
  KS2_BATTLE_PROBE_FIELD(char_id, char_id_)
  KS2_BATTLE_PROBE_FIELD(ending, ending_)
  KS2_BATTLE_PROBE_FIELD(enemy_def_of, enemy_def_of_)
  KS2_BATTLE_PROBE_FIELD(enemy_defs, enemy_defs_)
  KS2_BATTLE_PROBE_FIELD(exp_above, exp_above_)
  KS2_BATTLE_PROBE_FIELD(exp_band, exp_band_)
  KS2_BATTLE_PROBE_FIELD(exp_bonus, exp_bonus_)
  KS2_BATTLE_PROBE_FIELD(exp_share, exp_share_)
  KS2_BATTLE_PROBE_FIELD(fight_bg, fight_bg_)
  KS2_BATTLE_PROBE_FIELD(fight_id, fight_id_)
  KS2_BATTLE_PROBE_FIELD(fixed_exp, fixed_exp_)
  KS2_BATTLE_PROBE_FIELD(foes, foes_)
  KS2_BATTLE_PROBE_FIELD(hooks, hooks_)
  KS2_BATTLE_PROBE_FIELD(identity_hex, identity_hex_)
  KS2_BATTLE_PROBE_FIELD(joined, joined_)
  KS2_BATTLE_PROBE_FIELD(marks, marks_)
  KS2_BATTLE_PROBE_FIELD(members, members_)
  KS2_BATTLE_PROBE_FIELD(monster_units, monster_units_)
  KS2_BATTLE_PROBE_FIELD(_monsters, _monsters)
  KS2_BATTLE_PROBE_FIELD(pvp, pvp_)
  KS2_BATTLE_PROBE_FIELD(rng, rng_)
  KS2_BATTLE_PROBE_FIELD(round, round_)
  KS2_BATTLE_PROBE_FIELD(round_state, round_state_)
  KS2_BATTLE_PROBE_FIELD(services, services_)
  KS2_BATTLE_PROBE_FIELD(settled_bodies, settled_bodies_)
  KS2_BATTLE_PROBE_FIELD(talent_above, talent_above_)
  KS2_BATTLE_PROBE_FIELD(timer, timer_)
  KS2_BATTLE_PROBE_FIELD(used_items, used_items_)
  KS2_BATTLE_PROBE_FIELD(weights_warned, weights_warned_)
  KS2_BATTLE_PROBE_FIELD(wild, wild_)
  KS2_BATTLE_PROBE_FIELD(windows, windows_)
  // Its steps.
  KS2_BATTLE_PROBE_STEP(_above_band)
  KS2_BATTLE_PROBE_STEP(_ally_turn)
  KS2_BATTLE_PROBE_STEP(_apply_skill)
  KS2_BATTLE_PROBE_STEP(_attack_event)
  KS2_BATTLE_PROBE_STEP(bring_pet)
  KS2_BATTLE_PROBE_STEP(build_monsters)
  KS2_BATTLE_PROBE_STEP(_capture_event)
  KS2_BATTLE_PROBE_STEP(_cast)
  KS2_BATTLE_PROBE_STEP(_change_ok)
  KS2_BATTLE_PROBE_STEP(_change_pet)
  KS2_BATTLE_PROBE_STEP(_check_end)
  KS2_BATTLE_PROBE_STEP(check_rows)
  KS2_BATTLE_PROBE_STEP(_combo_hits)
  KS2_BATTLE_PROBE_STEP(_counter)
  KS2_BATTLE_PROBE_STEP(_disobeys)
  KS2_BATTLE_PROBE_STEP(_displace)
  KS2_BATTLE_PROBE_STEP(each_ally)
  KS2_BATTLE_PROBE_STEP(each_enemy)
  KS2_BATTLE_PROBE_STEP(each_of_side)
  KS2_BATTLE_PROBE_STEP(_exp_bonus)
  KS2_BATTLE_PROBE_STEP(_exp_for)
  KS2_BATTLE_PROBE_STEP(_finish_member)
  KS2_BATTLE_PROBE_STEP(flat_payout)
  KS2_BATTLE_PROBE_STEP(_gap)
  KS2_BATTLE_PROBE_STEP(_in_band)
  KS2_BATTLE_PROBE_STEP(in_enemies)
  KS2_BATTLE_PROBE_STEP(_item_ok)
  KS2_BATTLE_PROBE_STEP(_knows_unit)
  KS2_BATTLE_PROBE_STEP(_land_status)
  KS2_BATTLE_PROBE_STEP(_live)
  KS2_BATTLE_PROBE_STEP(_marks)
  KS2_BATTLE_PROBE_STEP(_member_of)
  KS2_BATTLE_PROBE_STEP(member_turn)
  KS2_BATTLE_PROBE_STEP(_miss)
  KS2_BATTLE_PROBE_STEP(_monster_skill)
  KS2_BATTLE_PROBE_STEP(_monster_turn)
  KS2_BATTLE_PROBE_STEP(_note_falls)
  KS2_BATTLE_PROBE_STEP(_nudge)
  KS2_BATTLE_PROBE_STEP(on_field)
  KS2_BATTLE_PROBE_STEP(on_side_of)
  KS2_BATTLE_PROBE_STEP(party_exp)
  KS2_BATTLE_PROBE_STEP(_pauses_for)
  KS2_BATTLE_PROBE_STEP(_pet_pay)
  KS2_BATTLE_PROBE_STEP(_pet_tail)
  KS2_BATTLE_PROBE_STEP(_pick_ally)
  KS2_BATTLE_PROBE_STEP(_pick_anyone)
  KS2_BATTLE_PROBE_STEP(_pick_named_ally)
  KS2_BATTLE_PROBE_STEP(_pick_target)
  KS2_BATTLE_PROBE_STEP(_pierce)
  KS2_BATTLE_PROBE_STEP(_poison_share)
  KS2_BATTLE_PROBE_STEP(_pvp_end)
  KS2_BATTLE_PROBE_STEP(_random_enemy_id)
  KS2_BATTLE_PROBE_STEP(_recall_pet)
  KS2_BATTLE_PROBE_STEP(refile)
  KS2_BATTLE_PROBE_STEP(_reflect)
  KS2_BATTLE_PROBE_STEP(_restorative)
  KS2_BATTLE_PROBE_STEP(_revived)
  KS2_BATTLE_PROBE_STEP(_segment_body)
  KS2_BATTLE_PROBE_STEP(_set_stance)
  KS2_BATTLE_PROBE_STEP(_settle)
  KS2_BATTLE_PROBE_STEP(_shatter_mirrors)
  KS2_BATTLE_PROBE_STEP(_sides_of)
  KS2_BATTLE_PROBE_STEP(_skill_targets)
  KS2_BATTLE_PROBE_STEP(_spend_mirror)
  KS2_BATTLE_PROBE_STEP(_stun_strip)
  KS2_BATTLE_PROBE_STEP(submit)
  KS2_BATTLE_PROBE_STEP(_swing)
  KS2_BATTLE_PROBE_STEP(_take_guard)
  KS2_BATTLE_PROBE_STEP(_target_ok)
  KS2_BATTLE_PROBE_STEP(_turn_end)
  KS2_BATTLE_PROBE_STEP(_turn_start)
  KS2_BATTLE_PROBE_STEP(_unit_with_id)
  KS2_BATTLE_PROBE_STEP(_use_item)
  KS2_BATTLE_PROBE_STEP(waiting_ack)
  KS2_BATTLE_PROBE_STEP(_wake)
  KS2_BATTLE_PROBE_STEP(_war_end)
  KS2_BATTLE_PROBE_STEP(_wear_off_disables)
  KS2_BATTLE_PROBE_STEP(wild_gold)
  KS2_BATTLE_PROBE_STEP(_worn_reflect)
  // Its steps of no battle.
  KS2_BATTLE_PROBE_STATIC(_build_member)
  KS2_BATTLE_PROBE_STATIC(_char_resists)
  KS2_BATTLE_PROBE_STATIC(_event)
  KS2_BATTLE_PROBE_STATIC(_pet_out)
  KS2_BATTLE_PROBE_STATIC(_status_off)
  // Its steps of no battle that take a braced argument, typed so that the braces reach them.
  static std::unique_ptr<Unit> _pet_unit(const BattleServices& services, const Json& pet, std::int64_t index,
                                         const FigureMap& char_resists, std::int64_t side = 0) {
    return B::_pet_unit(services, pet, index, char_resists, side);
  }

 private:
  Fight& b_;
};

#undef KS2_BATTLE_PROBE_FIELD
#undef KS2_BATTLE_PROBE_STEP
#undef KS2_BATTLE_PROBE_STATIC

inline BattleProbe<Battle> probe(Battle& battle) {
  return BattleProbe<Battle>(battle);
}
inline BattleProbe<const Battle> probe(const Battle& battle) {
  return BattleProbe<const Battle>(battle);
}
// The steps of no battle.
using BattleSteps = BattleProbe<Battle>;

}  // namespace ks2::server::combat
