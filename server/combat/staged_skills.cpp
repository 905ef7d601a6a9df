/*
 * Turns a skill order of the character's or the pet's row into a refusal or into round events. A
 * skill needs both an entry in the caster's table, which gives rank, side and reach, and an entry
 * in the effect table, which gives damage and healing. Refusing changes no state; casting spends
 * MP and changes HP at once, so later actions of the round meet the new figures.
 */
#include <algorithm>
#include <array>

#include "rules/skills/row.h"
#include "server/combat/constants.h"
#include "server/combat/staged.h"

namespace ks2::server::combat::staged {

namespace {

namespace sc = server::combat;

// What each skill the show knows does to the fighter it reaches: Spark and Arc strike, Mend
// heals, Ward only stands.
struct Effect {
  std::uint32_t skill;
  std::int32_t damage;
  std::int32_t heal;
};
constexpr std::array<Effect, 4> EFFECTS{{{1, 14, 0}, {2, 0, 20}, {3, 0, 0}, {4, 8, 0}}};

}  // namespace

std::optional<Cast> cast_of(std::uint32_t id, const std::vector<Skill>& known) {
  const auto row = std::find_if(known.begin(), known.end(), [&](const Skill& s) { return s.id == id; });
  const auto effect =
      std::find_if(EFFECTS.begin(), EFFECTS.end(), [&](const Effect& e) { return e.skill == id; });
  if (row == known.end() || effect == EFFECTS.end()) return std::nullopt;
  // Rank 3 costs 30 MP. Every side code but the enemy one counts as ally, and a reach of 0 becomes
  // 1.
  return Cast{id,           MP_PER_RANK * static_cast<std::int32_t>(row->rank), effect->damage,
              effect->heal, row->side != rules::skills::SIDE_CODE_ENEMY,        std::max(1u, row->targets)};
}

std::vector<Skill> StagedFight::known_skills(std::uint32_t row) const {
  if (row == sc::ROW_PLAYER) return character_skills;
  return pet_id_ != 0 && pet_skills ? pet_skills(pet_id_ & static_cast<std::uint32_t>(sc::UNIT_ID_LOW_MASK))
                                    : std::vector<Skill>{};
}

std::optional<Frame> StagedFight::refuse_cast(std::uint32_t row, std::uint32_t skill, std::uint32_t target) {
  const auto refuse = [&](std::uint32_t reason) { return fight_refusal(reason, row, sc::CMD_SKILL, skill); };
  const std::optional<Cast> c = cast_of(skill, known_skills(row));
  if (!c) return refuse(sc::REFUSE_UNKNOWN_SKILL);
  const std::int32_t mp = row == sc::ROW_PLAYER ? my_mp_ : pet_mp_;
  if (mp < c->mp_cost) return refuse(sc::REFUSE_NO_MP);
  // Without the check for a pet out, target 0 would match the empty pet id.
  const bool ally = target == me_.id || (pet_id_ != 0 && target == pet_id_);
  const std::int32_t* hp = monster_hp(target);
  if (c->ally ? !ally : (!hp || *hp <= 0)) return refuse(sc::REFUSE_NO_TARGET);
  return std::nullopt;
}

std::vector<RoundEvent> StagedFight::cast(std::uint32_t row, std::uint32_t skill, std::uint32_t target) {
  // The optional must hold a value here, so refuse_cast has to have passed for the same row, skill
  // and target.
  const Cast c = *cast_of(skill, known_skills(row));
  const std::uint32_t caster = row == sc::ROW_PLAYER ? me_.id : pet_id_;
  (row == sc::ROW_PLAYER ? my_mp_ : pet_mp_) -= c.mp_cost;
  std::vector<RoundEvent> out;
  if (c.ally) {
    std::int32_t& hp = target == me_.id ? my_hp_ : pet_hp_;
    const std::int32_t top = target == me_.id ? me_.max_hp : PET_HP;
    // A pet at 20 of 30 HP healed by 20 stops at 30.
    hp = std::min(top, hp + c.heal);
    RoundEvent e{caster, target, sc::CMD_SKILL, c.heal, c.heal > 0 ? sc::FLAG_HEAL : 0u, hp};
    e.skill = skill;
    out.push_back(e);
    return out;
  }
  // The enemy picked first, then the other standing monsters in field order.
  std::vector<std::uint32_t> reached{target};
  // With a reach of 2 aimed at the goblin, a standing dummy is the second one hit and the wisp is
  // spared.
  for (std::uint32_t id : {DUMMY_ID, GOBLIN_ID, WISP_ID}) {
    const std::int32_t* hp = monster_hp(id);
    if (reached.size() < c.targets && id != target && hp && *hp > 0) reached.push_back(id);
  }
  for (std::uint32_t id : reached) {
    std::int32_t* hp = monster_hp(id);
    *hp = std::max<std::int32_t>(0, *hp - c.damage);
    RoundEvent e{caster, id, sc::CMD_SKILL, c.damage, *hp == 0 ? sc::FLAG_DIED : 0u, *hp};
    e.skill = skill;
    // Only the dummy's fall decides the fight; felling the goblin or wisp leaves the outcome as it
    // was.
    if (*hp == 0 && id == DUMMY_ID) outcome_ = Outcome::Won;
    out.push_back(e);
  }
  return out;
}

}  // namespace ks2::server::combat::staged
