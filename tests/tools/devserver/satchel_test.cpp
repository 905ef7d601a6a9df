// The development server's starting bag and the copy's dump, read back through the
// client's own session, so that what the server pushes is what the client shows. The bag's
// requests themselves are the request layer's (tests/server/serve/bag_test.cpp).
#include "tools/devserver/satchel.h"

#include <gtest/gtest.h>

#include "client/net/session.h"
#include "tests/support/mirror_frames.h"

namespace ks2::devserver {
namespace {

// The dump tells the starting stacks and the Socketed Blade's seated gems.
TEST(Satchel, TheDumpTellsTheStartingBagAndTheBladesGems) {
  test::OfflineSession o;
  Satchel bag;
  for (Reply& r : bag.dump()) o.feed(r.opcode, r.subop, r.body);
  EXPECT_EQ(o.s.inventory.size(), bag.bag.size());
  EXPECT_EQ(o.s.inventory.at(0), (std::pair<std::uint32_t, std::uint32_t>(7001, 5)));
  std::optional<std::uint32_t> blade;
  for (const auto& [slot, stack] : o.s.inventory)
    if (stack.first == 7030) blade = slot;
  ASSERT_TRUE(blade);
  ASSERT_TRUE(o.s.bag_gems.contains(*blade));
  const auto& gems = o.s.bag_gems.at(*blade);
  ASSERT_GE(gems.size(), 2u);
  EXPECT_EQ(gems[0], 35001u);
  EXPECT_EQ(gems[1], 35001u);
}

}  // namespace
}  // namespace ks2::devserver
