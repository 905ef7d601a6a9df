// The development server's flask: a plain use states its contents, a pick of a draught
// hands one over until none is left.
#include "tools/devserver/items.h"

#include <gtest/gtest.h>

#include "client/net/session.h"
#include "client/net/session/bodies.h"
#include "client/net/session/consts.h"
#include "core/bytes.h"
#include "tests/support/mirror_frames.h"

namespace ks2::devserver {
namespace {

namespace ns = client::net::session;

proto::QKFrame use(std::uint32_t slot, std::uint32_t target) {
  return test::frame(ns::OP_STATUS, ns::SUB_INVENTORY_USE,
                     core::ByteWriter().u32(0).u32(slot).u32(target).take());
}

TEST(ItemUses, TheFlaskStatesItsContentsAndHandsDraughtsOver) {
  Bag bag;
  stock_prompt_items(bag);
  ASSERT_EQ(bag.size(), 5u);
  ItemUses uses;
  const auto opened = uses.handle(use(3, 0), bag);
  ASSERT_TRUE(opened);
  ASSERT_EQ(opened->size(), 1u);
  const auto box = ns::parse_container((*opened)[0].body);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->slot, 3u);
  EXPECT_EQ(box->rows, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 3}}));
  for (int i = 0; i < 4; ++i) uses.handle(use(3, 1), bag);
  EXPECT_EQ(bag.size(), 8u);                  // three draughts drawn, then none left
  EXPECT_FALSE(uses.handle(use(2, 0), bag));  // a draught is the satchel's
}

}  // namespace
}  // namespace ks2::devserver
