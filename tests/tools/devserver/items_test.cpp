// The development server's flask: a plain use states its contents, a pick of a draught
// hands one over until none is left; the Wing Scroll marks where the character stands and
// then carries it back, each told in the marks push the client reads.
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

constexpr std::array<std::int64_t, 3> HERE{1, 900, 950};

TEST(ItemUses, TheFlaskStatesItsContentsAndHandsDraughtsOver) {
  Bag bag;
  stock_prompt_items(bag);
  ASSERT_EQ(bag.size(), 5u);
  ItemUses uses;
  const auto opened = uses.handle(use(3, 0), bag, HERE);
  ASSERT_TRUE(opened);
  ASSERT_EQ(opened->size(), 1u);
  const auto box = ns::parse_container((*opened)[0].body);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->slot, 3u);
  EXPECT_EQ(box->rows, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 3}}));
  for (int i = 0; i < 4; ++i) uses.handle(use(3, 1), bag, HERE);
  EXPECT_EQ(bag.size(), 8u);                        // three draughts drawn, then none left
  EXPECT_FALSE(uses.handle(use(2, 0), bag, HERE));  // a draught is the satchel's
}

TEST(ItemUses, TheWingScrollMarksThenCarriesBack) {
  Bag bag;
  stock_prompt_items(bag);
  ItemUses uses;
  test::OfflineSession o;
  const auto feed = [&](const std::optional<std::vector<Reply>>& out) {
    ASSERT_TRUE(out);
    for (const Reply& r : *out) o.feed(r.opcode, r.subop, r.body);
  };
  feed(uses.handle(use(0, 0), bag, HERE));
  EXPECT_EQ(o.s.scroll_marks.size(), 1u);
  EXPECT_EQ(o.s.scroll_marks.at(0), (ns::Mark{1, 900, 950}));
  EXPECT_FALSE(o.s.relocation);
  feed(uses.handle(use(0, 0), bag, {2, 100, 100}));
  EXPECT_EQ(o.s.relocation, (ns::Location{1, 900, 950}));
  EXPECT_TRUE(o.s.scroll_marks.empty());
  EXPECT_EQ(bag.at(0).first, 10000);  // the scroll stays for the next mark
  // Before a character stands anywhere, nothing is marked.
  ItemUses fresh;
  const auto none = fresh.handle(use(0, 0), bag, {0, 0, 0});
  ASSERT_TRUE(none);
  ASSERT_EQ(none->size(), 1u);
  EXPECT_EQ((*none)[0].subop, ns::SUB_SCROLL_MARK);
}

}  // namespace
}  // namespace ks2::devserver
