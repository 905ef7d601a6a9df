// The development server's bag keeper: each bag request read back through the client's
// own session, so that what the server pushes is what the client shows.
#include "tools/devserver/satchel.h"

#include <gtest/gtest.h>

#include "client/net/session.h"
#include "core/bytes.h"
#include "tests/support/mirror_frames.h"

namespace ks2::devserver {
namespace {

namespace ns = client::net::session;

// The session after the answers to `sub` with `body`.
void apply(test::OfflineSession& o, Satchel& bag, std::uint16_t sub, core::Bytes body) {
  for (Reply& r : bag.handle(test::frame(ns::OP_STATUS, sub, std::move(body))))
    o.feed(r.opcode, r.subop, r.body);
}

core::Bytes u32s(std::initializer_list<std::uint32_t> xs) {
  core::ByteWriter w;
  for (auto x : xs) w.u32(x);
  return w.take();
}

TEST(Satchel, EachRequestChangesTheBagAndAnswersIt) {
  test::OfflineSession o;
  Satchel bag;
  // The errands' stacks (slots 4 to 6), the prompt items (7 to 11) and the sack (12) set
  // aside: the steps below work on the first four.
  ASSERT_EQ(bag.bag.size(), 13u);
  for (std::int64_t slot = 4; slot < 13; ++slot) bag.bag.erase(slot);
  apply(o, bag, ns::SUB_INVENTORY, {});
  ASSERT_EQ(o.s.inventory.size(), 4u);
  const struct {
    const char* what;
    std::uint16_t sub;
    core::Bytes body;
    std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> bag_after;
    std::map<std::string, std::uint32_t> worn_after;
  } steps[] = {
      {"wear the sword",
       ns::SUB_EQUIP,
       u32s({1}),
       {{0, {7001, 5}}, {2, {7004, 1}}, {3, {7002, 1}}},
       {{"weapon", 7003}}},
      {"use a potion",
       ns::SUB_INVENTORY_USE,
       u32s({0, 0, 0}),
       {{0, {7001, 4}}, {2, {7004, 1}}, {3, {7002, 1}}},
       {{"weapon", 7003}}},
      {"split two off",
       ns::SUB_SPLIT_STACK,
       u32s({0, 2, 7001}),
       {{0, {7001, 2}}, {1, {7001, 2}}, {2, {7004, 1}}, {3, {7002, 1}}},
       {{"weapon", 7003}}},
      {"take the sword off",
       ns::SUB_UNEQUIP,
       u32s({0}),
       {{0, {7001, 2}}, {1, {7001, 2}}, {2, {7004, 1}}, {3, {7002, 1}}, {4, {7003, 1}}},
       {}},
      {"move onto page 2",
       ns::SUB_INVENTORY_DELTA,
       core::Bytes{30, 0, 4, 0},
       {{0, {7001, 2}}, {1, {7001, 2}}, {2, {7004, 1}}, {3, {7002, 1}}, {30, {7003, 1}}},
       {}},
      {"drop the journal",
       ns::SUB_INVENTORY_DROP,
       u32s({3}),
       {{0, {7001, 2}}, {1, {7001, 2}}, {2, {7004, 1}}, {30, {7003, 1}}},
       {}},
      {"sort", ns::SUB_SORT_BAG, {}, {{0, {7001, 2}}, {1, {7001, 2}}, {2, {7003, 1}}, {3, {7004, 1}}}, {}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    apply(o, bag, s.sub, s.body);
    EXPECT_EQ(o.s.inventory, s.bag_after);
    EXPECT_EQ(o.s.equipment, s.worn_after);
  }
  // Refusals change nothing and say why.
  for (const auto& [sub, body] :
       std::vector<std::pair<std::uint16_t, core::Bytes>>{{ns::SUB_EQUIP, u32s({0})},
                                                          {ns::SUB_UNEQUIP, u32s({6})},
                                                          {ns::SUB_INVENTORY_DROP, u32s({50})},
                                                          {ns::SUB_SPLIT_STACK, u32s({2, 1, 7003})},
                                                          {ns::SUB_INVENTORY_DELTA, core::Bytes{1, 0}}}) {
    const auto replies = bag.handle(test::frame(ns::OP_STATUS, sub, body));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].subop, ns::SUB_EQUIP_REFUSE);
  }
}

// A plain use answers the slot's change first, so the client reads the item as used; the
// dump tells the blade's seated gems.
TEST(Satchel, APlainUseIsSeenAsUsedAndTheBladesGemsAreTold) {
  test::OfflineSession o;
  Satchel bag;
  apply(o, bag, ns::SUB_INVENTORY, {});
  std::optional<std::uint32_t> draught, blade;
  for (const auto& [slot, stack] : o.s.inventory) {
    if (stack.first == 7021) draught = slot;
    if (stack.first == 7030) blade = slot;
  }
  ASSERT_TRUE(draught && blade);
  ASSERT_TRUE(o.s.bag_gems.contains(*blade));
  const auto& gems = o.s.bag_gems.at(*blade);
  ASSERT_GE(gems.size(), 2u);
  EXPECT_EQ(gems[0], 35001u);
  EXPECT_EQ(gems[1], 35001u);
  const std::uint32_t held = o.s.inventory.at(*draught).second;
  o.s._note_use(*draught, 0);
  apply(o, bag, ns::SUB_INVENTORY_USE, u32s({0, *draught, 0}));
  EXPECT_EQ(o.s.poll_used_items(), (std::vector<ns::UsedItem>{{0, 7021}}));
  EXPECT_EQ(o.s.inventory.at(*draught).second, held - 1);
}

}  // namespace
}  // namespace ks2::devserver
