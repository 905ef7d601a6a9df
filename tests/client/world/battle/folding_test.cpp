// Event folding: which queued events join the one taken (a cast's targets, a drain's
// heal-back, reflects and wear-offs it set off, a combo's hits, the counter-attack), which
// status events play short, and when a swing lands.
#include <gtest/gtest.h>

#include "tests/client/world/battle/battle_fixture.h"

namespace ks2::client::world::battle {
namespace {

using namespace test_fixture;

// Hand-built events are queued on a scene, a folding method is called with the event already
// taken, and the test checks what it took and what stayed queued. The events are built here with
// the fields folding looks at; the later arguments default to 0, so a case spells out only what
// matters to it. Taken events leave the queue, so a test that asks twice on one scene has to empty
// or refill it in between.
FightEvent ev(std::uint32_t cmd, std::uint32_t src, std::uint32_t tgt, std::uint32_t flags = 0,
              std::uint32_t skill = 0, std::int32_t damage = 0) {
  FightEvent e;
  e.cmd = cmd;
  e.src = src;
  e.tgt = tgt;
  e.flags = flags;
  e.skill = skill;
  e.damage = damage;
  return e;
}

using FoldingTest = BattleFixture;

TEST_F(FoldingTest, WhatJoinsACastAndACombo) {
  const FightEvent head = ev(CMD_SKILL, ME, 900, 0, 7);
  const FightEvent wake = ev(CMD_STATUS, 900, 900, FLAG_STATUS_OFF);
  struct Case {
    const char* what;
    FightEvent head;
    std::vector<FightEvent> queue;
    // Counts only what came off the queue; the head is passed in separately and is not part of it.
    std::size_t taken;
  };
  // The head reaches 900, so a reflect or wear-off from 900 joins and one from 901 does not.
  // Joined events widen the reach: once a reflect lands on the caster, the caster's own wear-off
  // joins as well, making 2. A wear-off with 3 damage is a blow to be shown by itself and stays
  // out.
  const Case cases[] = {
      {"second target", head, {ev(CMD_SKILL, ME, 901, 0, 7)}, 1},
      {"drain heal-back", head, {ev(CMD_SKILL, ME, ME, FLAG_HEAL, 7)}, 1},
      {"another skill ends it", head, {ev(CMD_SKILL, ME, 901, 0, 8)}, 0},
      {"reflect from a target", head, {ev(CMD_STATUS, 900, ME, FLAG_REFLECTED)}, 1},
      {"reflect from a unit not reached", head, {ev(CMD_STATUS, 901, ME, FLAG_REFLECTED)}, 0},
      {"reflect reaches the caster, then its wear-off joins",
       head,
       {ev(CMD_STATUS, 900, ME, FLAG_REFLECTED), ev(CMD_STATUS, ME, ME, FLAG_STATUS_OFF)},
       2},
      {"wear-off between targets", head, {wake, ev(CMD_SKILL, ME, 901, 0, 7)}, 2},
      {"wear-off with damage", head, {ev(CMD_STATUS, 900, 900, FLAG_STATUS_OFF, 0, 3)}, 0},
      {"wear-off on a unit not reached", head, {ev(CMD_STATUS, 901, 901, FLAG_STATUS_OFF)}, 0},
      {"other status event", head, {ev(CMD_STATUS, 900, 900, FLAG_STATUS_ON)}, 0},
      {"item uses fold alike", ev(CMD_ITEM, ME, ME), {ev(CMD_ITEM, ME, ME), ev(CMD_ATTACK, ME, 900)}, 1},
  };
  for (const Case& c : cases) {
    auto s = scene();
    s->playback().queue(c.queue);
    EXPECT_EQ(probe(*s)._take_run(c.head).size(), c.taken) << c.what;
    EXPECT_EQ(s->playback().events().size(), c.queue.size() - c.taken) << c.what;
  }
  auto s = scene();
  const FightEvent hit = ev(CMD_ATTACK, ME, 900, FLAG_COMBO);
  // The first two hits are taken and the hit on 901 stops the string. The last hit would match
  // again, but it stays behind the stop, leaving 2 in the queue.
  s->playback().queue({hit, hit, ev(CMD_ATTACK, ME, 901, FLAG_COMBO), hit});
  EXPECT_EQ(probe(*s)._take_combo(hit).size(), 2u) << "a hit on another target ends the string";
  EXPECT_EQ(s->playback().events().size(), 2u);
}

TEST_F(FoldingTest, TheCounterAttackIsTakenOnlyWhenNext) {
  auto s = scene();
  const FightEvent swing = ev(CMD_ATTACK, ME, 900);
  // The dodge of 901 stands in front, so the counter behind it is not looked for.
  s->playback().queue({ev(CMD_DODGE, 901, 901), ev(CMD_ATTACK, 900, ME, FLAG_COUNTER)});
  EXPECT_FALSE(probe(*s)._take_counter(swing));
  s->playback().take_all();  // what the first swing left
  s->playback().queue({ev(CMD_ATTACK, 900, ME, FLAG_COUNTER | FLAG_PIERCE)});
  EXPECT_TRUE(probe(*s)._take_counter(swing));
  EXPECT_TRUE(s->playback().events().empty());
  EXPECT_FALSE(s->staging().counter_hit());
  EXPECT_EQ(probe(*s).log_label(), "Counter");
  ASSERT_EQ(probe(*s).banner_runs().size(), 4u);
  EXPECT_EQ(probe(*s).banner_runs()[3].text, " \u2014 pierced!");
  // A counterer off the field is still taken, with no banner.
  probe(*s).banner_runs().clear();
  s->playback().queue({ev(CMD_ATTACK, 4242, ME, FLAG_COUNTER)});
  EXPECT_TRUE(probe(*s)._take_counter(ev(CMD_ATTACK, ME, 4242)));
  EXPECT_TRUE(probe(*s).banner_runs().empty());
}

TEST_F(FoldingTest, QuickStatusAndTheImpactMoment) {
  struct Case {
    std::uint32_t cmd, flags;
    std::int32_t damage;
    bool quick;
  };
  // A status event plays short when it is suppressed, wears off or tells of disobedience, and only
  // if it has no damage and neither kills nor reflects. The last row shows that a skill with the
  // same flag is not short.
  const Case cases[] = {
      {CMD_STATUS, FLAG_SUPPRESSED, 0, true},
      {CMD_STATUS, FLAG_STATUS_OFF, 0, true},
      {CMD_STATUS, FLAG_DISOBEY, 0, true},
      {CMD_STATUS, FLAG_SUPPRESSED, 4, false},
      {CMD_STATUS, FLAG_SUPPRESSED | FLAG_DIED, 0, false},
      {CMD_STATUS, FLAG_STATUS_OFF | FLAG_REFLECTED, 0, false},
      {CMD_STATUS, FLAG_STATUS_ON, 0, false},
      {CMD_SKILL, FLAG_SUPPRESSED, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SceneProbe::_quick_status(ev(c.cmd, 1, 1, c.flags, 0, c.damage)), c.quick) << c.flags;
  }
  auto s = scene();
  BattleSprite& sprite = *probe(*s).player()->sprite;
  const double bank = sprite.attack_duration();
  // Only bounds are checked: the blow lands after the swing starts and no later than the IMPACT_AT
  // share of the attack's duration.
  EXPECT_GT(_impact_time(sprite), 0.0);
  EXPECT_LE(_impact_time(sprite), bank * IMPACT_AT);
}

}  // namespace
}  // namespace ks2::client::world::battle
