// The shop buy and sell windows on generated art: the quantity rules, bundles and 64-bit
// totals; what Confirm sends through the scripted TLS server (a buy of 30 from shop slot
// 5, a sale capped at the stack, a dispose ask), nothing sent once the picked listing or
// stack changed, "Button01" only when a request went; and their golden images.
#include "client/ui/panels/shop/buy.h"

#include <gtest/gtest.h>

#include "client/gfx/surface.h"
#include "client/net/session.h"
#include "client/shell/app.h"
#include "client/ui/manager.h"
#include "client/ui/panels/shop/sell.h"
#include "core/bytes.h"
#include "rules/items/shops.h"
#include "tests/support/golden.h"
#include "tests/support/shop_rig.h"

namespace ks2::client::ui::panels {
namespace {

namespace ns = net::session;
using core::Bytes;
using test::press;
using test::release;

TEST(ShopQuantity, TypedBundledAndTotalled) {
  struct Case {
    std::string typed;
    std::int64_t max;
    std::int64_t qty;
    std::string bundled;
  };
  const Case cases[] = {
      {"", 999, 1, "30"},
      {"0", 999, 1, "30"},
      {"000", 999, 1, "30"},
      {"1", 999, 1, "30"},
      {"29", 999, 29, "30"},
      {"30", 999, 30, "60"},
      {"45", 999, 45, "75"},
      {"975", 999, 975, "999"},
      {"999", 999, 999, "999"},
      {"99", 5, 5, "5"},
      {"12345678901234567890123", 999, 999, "999"},
      {"4294967296", 9999, 9999, "9999"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(typed_quantity(c.typed, c.max), c.qty) << c.typed;
    EXPECT_EQ(bundle_step(c.typed, c.max, 30), c.bundled) << c.typed;
  }
  // Totals in 64 bits: the dearest listing times the most a request carries.
  EXPECT_EQ(total_of(2'000'000'000, 9'999), 19'998'000'000'000LL);
  EXPECT_EQ(total_of(1234, 3), 3702);
  EXPECT_EQ(total_of(0, 5), 0);
  EXPECT_EQ(total_of(INT64_MAX, 2), INT64_MAX);
}

class ShopWindowTest : public ::testing::Test, public test::ShopRig {
 protected:
  Point qty_box(const Window& w) const { return box(w, BuyWindow::QTY); }
  // Confirm as its button runs it (the generated button sheet has no Confirm art, so
  // the button's hit box is not there to press).
  template <class T>
  void confirm(T& w) {
    w._confirm();
  }
};

TEST_F(ShopWindowTest, RegisteredAndToldTheirNpc) {
  auto& buy = open<BuyWindow>("buy", {7, "Shopkeeper", 0, 3});
  EXPECT_EQ(buy.shop_id, 3);
  EXPECT_EQ(buy.npc_name, "Shopkeeper");
  EXPECT_FALSE(buy.paged());
  auto& sell = open<SellWindow>("sell", {8, "Buyer", 0, 0, true});
  EXPECT_TRUE(sell.dispose);
  EXPECT_EQ(sell.npc_name, "Buyer");
}

TEST_F(ShopWindowTest, BuyingSendsThePickedListingOnly) {
  auto& rec = record(3);
  ASSERT_TRUE(rec.ready());
  auto& w = open<BuyWindow>("buy", {7, "Shopkeeper", 0, 3});  // 1: the stock request
  session->shop_stock = {{2, 20001, 50}, {5, 20002, 1234}};
  wm->handle_event(press(cell(w, 1)));
  EXPECT_EQ(w.selected, 1);
  EXPECT_EQ(played(), (std::vector<std::string>{"Button02"}));
  wm->handle_event(press(qty_box(w), SDL_BUTTON_RIGHT));
  EXPECT_EQ(w.qty, "30");
  EXPECT_EQ(w._quantity(), 30);
  played().clear();
  confirm(w);  // 2: 30 from shop slot 5
  EXPECT_EQ(played(), (std::vector<std::string>{"Button01"}));
  // The listing's price changes under the pick: Price goes blank and nothing is bought.
  session->shop_stock = {{2, 20001, 50}, {5, 20002, 999}};
  EXPECT_FALSE(w.current_pick());
  played().clear();
  confirm(w);
  EXPECT_TRUE(played().empty());
  // The list shrinks under the pick: nothing either.
  session->shop_stock = {{2, 20001, 50}};
  confirm(w);
  EXPECT_TRUE(played().empty());
  rec.session().buy(9, 1);  // 3: the next frame the server sees
  const auto got = rec.frames();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].subop, ns::SUB_SHOP_STOCK);
  EXPECT_EQ(got[0].body, (Bytes{3, 0, 0, 0}));
  EXPECT_EQ(got[1].opcode, ns::OP_SHOP);
  EXPECT_EQ(got[1].subop, ns::SUB_BUY);
  EXPECT_EQ(got[1].body, (Bytes{0x1E, 0x00, 0x05, 0x00}));
  EXPECT_EQ(got[2].body, (Bytes{1, 0, 9, 0}));
}

// The Guild Shop's Service plate shows the spendable Service Rate of the guild record.
TEST_F(ShopWindowTest, TheServiceBalanceIsTheGuildRecords) {
  auto& w = open<BuyWindow>("buy", {7, "Guild Shopkeeper", 0, 3});
  const struct {
    const char* what;
    std::optional<ns::GuildInfo> guild;
    std::int64_t balance;
  } cases[] = {
      {"no guild record", std::nullopt, 0},
      {"a record without the figure", ns::GuildInfo{.id = 4}, 0},
      {"a member's balance", ns::GuildInfo{.id = 4, .service = 12'345}, 12'345},
      {"past 63 bits", ns::GuildInfo{.id = 4, .service = ~std::uint64_t{0}}, INT64_MAX},
  };
  for (const auto& c : cases) {
    session->guild = c.guild;
    EXPECT_EQ(w._service_balance(), c.balance) << c.what;
  }
}

TEST_F(ShopWindowTest, ClicksStepTheQuantity) {
  auto& w = open<BuyWindow>("buy", {7, "Shopkeeper", 0, 3});
  session->shop_stock = {{2, 20001, 50}, {5, 20002, 1234}};
  wm->handle_event(press(cell(w, 0)));
  wm->handle_event(press(cell(w, 0)));
  EXPECT_EQ(w.qty, "2");
  w.qty = "999";
  wm->handle_event(press(cell(w, 0)));
  EXPECT_EQ(w.qty, "999");
  wm->handle_event(press(cell(w, 1)));
  EXPECT_EQ(w.qty, "1");
  wm->handle_event(press(qty_box(w)));
  EXPECT_TRUE(w.wants_keys());
  wm->handle_event(press(cell(w, 20)));  // an empty cell: the pick stays, the focus goes
  EXPECT_EQ(w.selected, 1);
  EXPECT_FALSE(w.wants_keys());
  // Not connected: Confirm sends nothing and plays nothing.
  played().clear();
  confirm(w);
  EXPECT_TRUE(played().empty());
}

TEST_F(ShopWindowTest, SellingAndDisposing) {
  auto& rec = record(5);
  ASSERT_TRUE(rec.ready());
  session->inventory = {{3, {20001, 5}}, {10, {23001, 2}}};
  auto& w = open<SellWindow>("sell", {8, "Buyer"});  // 1: the bag request
  wm->handle_event(press(cell(w, 3)));
  EXPECT_EQ(w.selected, 3u);
  w.qty = "99";
  EXPECT_EQ(w._quantity(), 5);  // capped at the stack
  EXPECT_EQ(w._price(), rules::items::sell_price(20001));
  confirm(w);  // 2: sell 5 from slot 3
  EXPECT_EQ(played(), (std::vector<std::string>{"Button02", "Button01"}));
  // Another stack lands in the slot: nothing is sold.
  session->inventory[3] = {20002, 5};
  played().clear();
  confirm(w);
  EXPECT_TRUE(played().empty());
  // Disposing: only the quest item is picked, at a price of 0.
  auto& d = open<SellWindow>("sell", {8, "Buyer", 0, 0, true});  // 3: the bag again
  wm->handle_event(press(cell(d, 3)));
  EXPECT_FALSE(d.selected);
  wm->handle_event(press(cell(d, 10)));
  EXPECT_EQ(d.selected, 10u);
  EXPECT_EQ(d._price(), 0);
  confirm(d);               // 4: the dispose ask
  rec.session().buy(9, 1);  // 5
  const auto got = rec.frames();
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].subop, ns::SUB_INVENTORY);
  EXPECT_EQ(got[1].subop, ns::SUB_SELL);
  EXPECT_EQ(got[1].body, (Bytes{5, 0, 3, 0}));
  EXPECT_EQ(got[2].subop, ns::SUB_INVENTORY);
  EXPECT_EQ(got[3].body, (Bytes{1, 0, 10, 0, 1}));
  EXPECT_EQ(got[4].body, (Bytes{1, 0, 9, 0}));
}

TEST_F(ShopWindowTest, Golden) {
  session->shop_stock = {{2, 1, 50}, {5, 2, 1'999'999'999}};
  session->gold = 123'456;
  session->inventory = {{0, {1, 5}}, {4, {23001, 2}}};
  auto& buy = open<BuyWindow>("buy", {7, "Shopkeeper", 0, 3});
  buy._move_to(0, 0);
  wm->handle_event(press(cell(buy, 1)));
  buy.qty = "999";
  gfx::Surface screen = gfx::make_surface({300, 370}, false);
  gfx::fill(screen.get(), {30, 50, 70, 255});
  buy.draw(screen.get());
  EXPECT_TRUE(test::matches_golden(screen.get(), "shop_buy"));
  wm->close("buy");
  auto& sell = open<SellWindow>("sell", {8, "Buyer", 0, 0, true});
  sell._move_to(0, 0);
  wm->handle_event(press(cell(sell, 4)));
  gfx::fill(screen.get(), {30, 50, 70, 255});
  sell.draw(screen.get());
  EXPECT_TRUE(test::matches_golden(screen.get(), "shop_dispose"));
}

}  // namespace
}  // namespace ks2::client::ui::panels
