#include <gtest/gtest.h>

#include "core/bytes.h"
#include "proto/messages.h"
#include "rules/trade.h"

namespace ks2::rules::trade {
namespace {

// The give's shortest body is the message table's; it is written as the receiver and then
// the offer body, reads back the same, and a body shorter than it reads as nothing.
TEST(GiveRequest, WrittenAsTheWireCarriesItAndReadBack) {
  EXPECT_EQ(proto::find_message(proto::OP_WORLD, proto::SUB_GIVE_PLAYER)->min_body, GIVE_BODY);
  const core::Bytes body = give_body(77, 250, {{3, 2}});
  core::ByteWriter laid;
  laid.u32(77).u32(250).u32(3).u32(2);
  for (int i = 0; i < 2; ++i) laid.u32(static_cast<std::uint32_t>(EMPTY_SLOT)).u32(0);
  EXPECT_EQ(body, laid.take());
  const auto read = read_give(core::ByteView(body));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->to, 77u);
  EXPECT_EQ(read->offer.gold, 250);
  EXPECT_EQ(read->offer.items, (std::vector<Pair>{{3, 2}, {EMPTY_SLOT, 0}, {EMPTY_SLOT, 0}}));
  EXPECT_FALSE(read_give(core::ByteView(body).first(GIVE_BODY - 1)));
  EXPECT_FALSE(read_give(core::ByteView()));
}

}  // namespace
}  // namespace ks2::rules::trade
