#include <gtest/gtest.h>

#include "proto/codes.h"
#include "proto/messages.h"
#include "proto/requests/shop.h"
#include "tests/proto/requests_cases.h"

namespace ks2::proto::requests {
namespace {

using testing::make_case;

// The purchase, the sale and the disposal go out as they always have.
TEST(ShopRequests, WriteTheWireAndReadItBack) {
  testing::check_cases({
      make_case("purchase", OP_SHOP, SUB_BUY, BUY_SIZE, Buy{.qty = 3, .row = 0x0102}, buy_body, read_buy,
                {3, 0, 2, 1}),
      make_case("sale", OP_SHOP, SUB_SELL, SELL_SIZE, Sell{.qty = 1, .slot = 12}, sell_body, read_sell,
                {1, 0, 12, 0}),
      make_case("disposal", OP_SHOP, SUB_SELL, SELL_SIZE,
                Sell{.qty = 2, .slot = 5, .step = static_cast<std::uint8_t>(DISPOSE_GO)}, sell_body,
                read_sell, {2, 0, 5, 0, static_cast<std::uint8_t>(DISPOSE_GO)}),
  });
}

// A sale's step is its fifth byte; what follows it is not read.
TEST(ShopRequests, TheStepIsTheFifthByte) {
  const core::Bytes body = {1, 0, 2, 0, 9, 0xFF};
  EXPECT_EQ(read_sell(core::ByteView(body)), (Sell{.qty = 1, .slot = 2, .step = 9}));
  EXPECT_EQ(read_sell(core::ByteView(body).first(4)), (Sell{.qty = 1, .slot = 2}));
}

}  // namespace
}  // namespace ks2::proto::requests
