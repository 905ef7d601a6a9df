// The development server's purse: the figure is the stored one at every push, and a won
// fight's end is followed by it (the settlement paid the fight's purse into the store);
// any other end is followed by nothing, and no payout of a quest rides on the win.
#include "tools/devserver/purse.h"

#include <gtest/gtest.h>

#include "client/net/session.h"
#include "tests/support/mirror_frames.h"
#include "tools/devserver/fight.h"

namespace ks2::devserver {
namespace {

TEST(Purse, TheFigureIsTheStoredGoldAndFollowsOnlyAWonEnd) {
  const Figures me{.id = 1, .name = "Ayla", .sheet = 6, .level = 12, .max_hp = 204, .max_mp = 102};
  std::int64_t stored = DEV_GOLD;
  const Purse purse([&] { return std::optional(stored); });
  test::OfflineSession o;
  const Reply entry = purse.figure();
  o.feed(entry.opcode, entry.subop, entry.body);
  EXPECT_EQ(o.s.gold, DEV_GOLD);

  const struct {
    const char* what;
    Reply end;
    bool told;
  } ends[] = {
      {"a flight", fight_end(false, 0, me, 0), false},
      {"a win", fight_end(true, PRACTICE_EXP, me, PRACTICE_GOLD), true},
  };
  for (const auto& e : ends) {
    stored += PRACTICE_GOLD;  // what a settlement may have paid in meanwhile
    std::vector<Reply> out{e.end};
    purse.after_fight(out);
    for (const Reply& r : out) o.feed(r.opcode, r.subop, r.body);
    EXPECT_TRUE(o.s.poll_quest_rewards().empty()) << e.what;
    ASSERT_EQ(out.size(), e.told ? 2u : 1u) << e.what;
    if (e.told) {
      EXPECT_EQ(o.s.gold, stored) << e.what;
    }
  }
  EXPECT_EQ(Purse([] { return std::optional<std::int64_t>(); }).figure().body, gold_push(0).body);
}

}  // namespace
}  // namespace ks2::devserver
