// The NPC shops through the router on a real character store: a purchase buys from the
// shop the talked-to NPC offers at the shop table's price, whatever the request's body
// carries, and only at an NPC that sells; a sale pays the Buyer's price and keeps a quest
// item.
#include <gtest/gtest.h>

#include "core/bytes.h"
#include "proto/codes.h"
#include "proto/messages.h"
#include "rules/items/shops.h"
#include "server/serve/handlers/families.h"
#include "tests/server/serve/serve_fixture.h"

namespace ks2::server::serve {
namespace {

using namespace test_fixture;
using accounts::test_fixture::RED;
using core::Json;
namespace ns = proto;

constexpr std::int64_t SHOPKEEPER = 600;
constexpr std::int64_t LETTER = 777;  // a marked quest item of the fake item rules

struct ShopRequests : ServeRig {
  void SetUp() override {
    ServeRig::SetUp();
    put_items("items.json", Json::array({entry(RED, "Red Potion")}));
    put_json("shops.json", Json::parse(R"({"shops": [{"id": 4, "items": [{"type": 20001, "price": 30}]}]})"));
    put_json("npcs.json", Json::parse(R"({"npcs": [
      {"id": 600, "map": "Map001", "x": 1700, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"shop": 4}, {"sell": true}, {"dispose": true}]}}}},
      {"id": 342, "map": "Map001", "x": 1450, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"gems": "imbue"}]}}}}]})"));
    rules::npcgate::testing::reset();
    router.add(shop_rows());
    router.add(item_rows());
    session.talk = SHOPKEEPER;
    live()["gold"] = 100;
    bag() = Json{{"0", {{"type", RED}, {"qty", 5}}}, {"1", {{"type", LETTER}, {"qty", 1}}}};
  }
  std::pair<std::uint32_t, std::string> result(const std::vector<Answer>& out, std::uint16_t sub) {
    const Answer* a = find(out, ns::OP_SHOP, sub);
    if (!a || a->body.size() < 4) return {99, ""};
    return {core::load_u32(a->body.data()), std::string(a->body.begin() + 4, a->body.end())};
  }
  Router router;
};

TEST_F(ShopRequests, APurchasePaysTheShopTablesPriceWhateverTheBodySays) {
  // Two of row 0, and a price of 1 written after the row: the table's 30 is paid.
  const core::Bytes body = core::ByteWriter().u16(2).u16(0).u32(1).take();
  const auto out = ask(router, ns::OP_SHOP, ns::SUB_BUY, body);
  EXPECT_EQ(result(out, ns::SUB_BUY_RESULT).first, ns::BUY_OK);
  EXPECT_EQ(live()["gold"], 40);
  EXPECT_EQ(bag()["0"]["qty"], 7);
  const Answer* gold = find(out, ns::OP_VITALS, ns::SUB_VITALS_GOLD);
  ASSERT_NE(gold, nullptr);
  EXPECT_EQ(core::load_u32(gold->body.data()), 40u);
  EXPECT_NE(find(out, ns::OP_STATUS, ns::SUB_INVENTORY), nullptr);
  // More than the purse pays for, and a row past the shop's: refused, nothing moved.
  EXPECT_NE(result(ask(router, ns::OP_SHOP, ns::SUB_BUY, core::ByteWriter().u16(2).u16(0).take()),
                   ns::SUB_BUY_RESULT)
                .first,
            ns::BUY_OK);
  EXPECT_NE(result(ask(router, ns::OP_SHOP, ns::SUB_BUY, core::ByteWriter().u16(1).u16(9).take()),
                   ns::SUB_BUY_RESULT)
                .first,
            ns::BUY_OK);
  EXPECT_EQ(live()["gold"], 40);
  EXPECT_EQ(bag()["0"]["qty"], 7);
}

TEST_F(ShopRequests, APurchaseAtAnNpcThatSellsNothingIsRefused) {
  session.talk = GEM_MASTER;
  const auto out = ask(router, ns::OP_SHOP, ns::SUB_BUY, core::ByteWriter().u16(1).u16(0).take());
  EXPECT_EQ(result(out, ns::SUB_BUY_RESULT),
            (std::pair<std::uint32_t, std::string>{1, "Nobody here sells that."}));
  EXPECT_EQ(live()["gold"], 100);
  Routed why{};
  ask(router, ns::OP_SHOP, ns::SUB_BUY, core::ByteWriter().u16(1).take(), &why);
  EXPECT_EQ(why, Routed::SHORT);
}

TEST_F(ShopRequests, ASaleIsPaidAndAQuestItemsIsRefusedWithTheStackKept) {
  auto out = ask(router, ns::OP_SHOP, ns::SUB_SELL, core::ByteWriter().u16(3).u16(0).take());
  EXPECT_EQ(result(out, ns::SUB_SELL_RESULT).first, ns::BUY_OK);
  EXPECT_EQ(bag()["0"]["qty"], 2);
  EXPECT_EQ(live()["gold"], 100 + 3 * rules::items::sell_price(RED));
  const Json before = bag();
  const Json gold = live()["gold"];
  const struct {
    const char* what;
    std::uint16_t qty, slot;
  } refused[] = {{"a quest item", 1, 1}, {"more than the stack", 3, 0}, {"an empty slot", 1, 40}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.what);
    out = ask(router, ns::OP_SHOP, ns::SUB_SELL, core::ByteWriter().u16(r.qty).u16(r.slot).take());
    EXPECT_EQ(result(out, ns::SUB_SELL_RESULT).first, 1u);
    EXPECT_EQ(bag(), before);
    EXPECT_EQ(live()["gold"], gold);
  }
  // Away from a Buyer, nothing is sold.
  session.talk = GEM_MASTER;
  out = ask(router, ns::OP_SHOP, ns::SUB_SELL, core::ByteWriter().u16(1).u16(0).take());
  EXPECT_EQ(result(out, ns::SUB_SELL_RESULT),
            (std::pair<std::uint32_t, std::string>{1, "Nobody here buys that."}));
  EXPECT_EQ(bag(), before);
}

}  // namespace
}  // namespace ks2::server::serve
