#include "tools/devserver/skills.h"

#include <algorithm>
#include <array>

#include "client/net/session_consts.h"
#include "tools/devserver/fight.h"

namespace ks2::devserver {

namespace {

namespace ns = client::net::session;

constexpr std::uint32_t CMD_SKILL = 6;
constexpr std::uint32_t FLAG_DIED = 1u << 3;
constexpr std::uint32_t FLAG_HEAL = 1u << 11;
// The hare's HP as the fight shows it (a heal on it tops it up to this).
constexpr std::int32_t HARE_HP = 30;

// Spark (an enemy), Mend (an ally) and Ward (the caster), as the shop's table lists them;
// the cost is the table's, 10 MP a rank.
constexpr std::array<PracticeCast, 3> CASTS{{
    {1, 10, 14, 0, false},
    {2, 10, 0, 20, true},
    {3, 20, 0, 0, true},
}};

}  // namespace

std::optional<PracticeCast> practice_cast(std::uint32_t id) {
  for (const PracticeCast& c : CASTS) {
    if (c.skill == id) return c;
  }
  return std::nullopt;
}

std::optional<Reply> PracticeFight::refuse_cast(const FightOrder& order) {
  const auto refuse = [&](std::uint32_t reason) {
    return Reply{ns::OP_ACTION, ns::SUB_FIGHT_REFUSE, core::ByteWriter().u32(reason).u32(0).u32(CMD_SKILL).u32(order.skill).take()};
  };
  const std::optional<PracticeCast> c = practice_cast(order.skill);
  if (!c) return refuse(ns::REFUSE_UNKNOWN_SKILL);
  if (my_mp_ < c->mp_cost) return refuse(ns::REFUSE_NO_MP);
  const bool ally = order.target == me_.id || order.target == HARE_ID;
  const std::int32_t* hp = monster_hp(order.target);
  if (c->ally ? !ally : (!hp || *hp <= 0)) return refuse(ns::REFUSE_NO_TARGET);
  return std::nullopt;
}

RoundEvent PracticeFight::cast(const FightOrder& order) {
  const PracticeCast c = *practice_cast(order.skill);
  my_mp_ -= c.mp_cost;
  RoundEvent e{me_.id, order.target, CMD_SKILL};
  e.skill = c.skill;
  if (!c.ally) {
    std::int32_t* hp = monster_hp(order.target);
    *hp = std::max<std::int32_t>(0, *hp - c.damage);
    e.damage = c.damage;
    e.tgt_hp = *hp;
    if (*hp == 0) e.flags = FLAG_DIED;
  } else if (order.target == me_.id) {
    my_hp_ = std::min(me_.max_hp, my_hp_ + c.heal);
    e.damage = c.heal;
    e.flags = c.heal > 0 ? FLAG_HEAL : 0;
    e.tgt_hp = my_hp_;
  } else {
    e.damage = c.heal;
    e.flags = c.heal > 0 ? FLAG_HEAL : 0;
    e.tgt_hp = HARE_HP;
  }
  return e;
}

}  // namespace ks2::devserver
