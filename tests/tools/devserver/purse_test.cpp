// The development server's purse: the figure at entry, and after a won fight its purse
// and the drill's payout, read back through the client's own session; any other end
// pays nothing.
#include "tools/devserver/purse.h"

#include <gtest/gtest.h>

#include "client/net/session.h"
#include "tests/support/mirror_frames.h"
#include "tools/devserver/fight.h"

namespace ks2::devserver {
namespace {

namespace ns = client::net::session;

TEST(Purse, AWonFightPaysItsPurseAndTheDrillsPayout) {
  const Figures me = figures_for(1, "Ayla", 2, 1, 12);
  test::OfflineSession o;
  std::int64_t held = DEV_GOLD;
  Purse purse(held);
  const Reply entry = purse.figure();
  o.feed(entry.opcode, entry.subop, entry.body);
  EXPECT_EQ(o.s.gold, DEV_GOLD);
  EXPECT_EQ(o.s.poll_gold_moves(), 0u);  // the first figure only states the purse

  const struct {
    const char* what;
    Reply end;
    bool pays;
  } ends[] = {
      {"a flight", fight_end(false, 0, me, 0), false},
      {"a win", fight_end(true, PRACTICE_EXP, me, PRACTICE_GOLD), true},
  };
  std::uint32_t gold = DEV_GOLD;
  for (const auto& e : ends) {
    std::vector<Reply> out{e.end};
    purse.after_fight(out, me.level);
    for (const Reply& r : out) o.feed(r.opcode, r.subop, r.body);
    const auto rewards = o.s.poll_quest_rewards();
    if (!e.pays) {
      EXPECT_EQ(out.size(), 1u) << e.what;
      EXPECT_TRUE(rewards.empty()) << e.what;
      continue;
    }
    gold += PRACTICE_GOLD + DRILL_GOLD;
    ASSERT_EQ(out.size(), 3u) << e.what;
    EXPECT_EQ(out[0].subop, ns::SUB_FIGHT_END);  // the end first: its scene holds the rest
    EXPECT_EQ(o.s.gold, gold);
    EXPECT_EQ(o.s.poll_gold_moves(), 1u);
    ASSERT_EQ(rewards.size(), 1u);
    EXPECT_EQ(rewards[0].quest, DRILL_QUEST);
    EXPECT_EQ(rewards[0].gold, DRILL_GOLD);
    EXPECT_EQ(rewards[0].exp, DRILL_EXP);
    EXPECT_EQ(rewards[0].level, me.level);
  }
  EXPECT_EQ(purse.gold(), gold);
}

}  // namespace
}  // namespace ks2::devserver
