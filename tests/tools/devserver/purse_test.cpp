// The development server's purse: the figure is the stored one at every push, whatever
// moved it meanwhile.
#include "tools/devserver/purse.h"

#include <gtest/gtest.h>

#include "client/net/session.h"
#include "tests/support/mirror_frames.h"

namespace ks2::devserver {
namespace {

TEST(Purse, TheFigureIsTheStoredGoldAtEveryPush) {
  std::int64_t stored = DEV_GOLD;
  const Purse purse([&] { return std::optional(stored); });
  test::OfflineSession o;
  const Reply entry = purse.figure();
  o.feed(entry.opcode, entry.subop, entry.body);
  EXPECT_EQ(o.s.gold, DEV_GOLD);

  stored += 250;  // what a settlement or a trade paid in meanwhile
  const Reply later = purse.figure();
  o.feed(later.opcode, later.subop, later.body);
  EXPECT_EQ(o.s.gold, stored);
  EXPECT_EQ(Purse([] { return std::optional<std::int64_t>(); }).figure().body, gold_push(0).body);
}

}  // namespace
}  // namespace ks2::devserver
