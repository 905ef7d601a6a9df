// The 32-byte round event as golden bytes, with its two clamps and the damage held to
// its field before it is packed.
#include <gtest/gtest.h>

#include "server/combat/battle.h"
#include "tests/support/combat_probe.h"

namespace ks2::server::combat {
namespace {

Unit unit(std::uint32_t id, std::int32_t hp) {
  UnitOptions o;
  o.id = id;
  o.hp = hp;
  o.max_hp = 1000;
  return Unit(o);
}

std::string hex(const EventRecord& e) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < e.size(); ++i) {
    if (i && i % 4 == 0) out += ' ';
    out += digits[e[i] >> 4];
    out += digits[e[i] & 15];
  }
  return out;
}

TEST(CombatEvent, GoldenBytes) {
  const Unit src = unit(0x8F002345u, 50);
  Unit tgt = unit(0x8E030007u, 0);
  struct Case {
    std::int32_t damage;
    std::uint32_t flags, skill;
    std::int64_t status, rounds;
    const char* want;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0, "4523008f 0700038e 07000000 00000000 00000000 00000000 00000000 0000 0000"},
      {detail::held_damage(12.9), FLAG_CRIT | FLAG_DIED, 3, 5, 2,
       "4523008f 0700038e 07000000 0c000000 0a000000 00000000 03000000 0500 0200"},
      {detail::held_damage(-3.5), 0, 0, 70000, -1,
       "4523008f 0700038e 07000000 fdffffff 00000000 00000000 00000000 ffff 0000"},
      {detail::held_damage(std::int64_t{1} << 40), FLAG_COUNTDOWN, 0xFFFFFFFFu, 1, 70000,
       "4523008f 0700038e 07000000 ffffff7f 00008000 00000000 ffffffff 0100 ffff"},
      {detail::held_damage(-1e300), 0, 0, 0, 0,
       "4523008f 0700038e 07000000 00000080 00000000 00000000 00000000 0000 0000"},
  };
  for (const Case& c : cases) {
    std::string want = c.want;
    std::erase(want, ' ');
    std::string got =
        hex(BattleSteps::_event(src, tgt, CMD_STATUS, c.damage, c.flags, c.skill, c.status, c.rounds));
    std::erase(got, ' ');
    EXPECT_EQ(got, want) << c.damage;
  }
  // The target's health as the record is written: the caller writes after the change.
  tgt.hp = 321;
  const EventRecord e = BattleSteps::_event(src, tgt, CMD_ATTACK);
  EXPECT_EQ(e[20] | e[21] << 8, 321);
  EXPECT_EQ(e[8], CMD_ATTACK);
}

}  // namespace
}  // namespace ks2::server::combat
