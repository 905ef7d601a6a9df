// The player's own vendor shop on generated art: the price clamp, picking, staging and
// taking off, the 24-listing limit, the keys and tabs, following the server's record,
// a listing dropped when its slot changed (also while the window was closed, so the
// open does not carry it), the open and close requests through the scripted TLS server,
// and the window's golden image.
#include "client/ui/panels/shop/vendor.h"

#include <gtest/gtest.h>

#include <functional>

#include "client/gfx/surface.h"
#include "client/ui/panels/exchange/trade.h"
#include "client/ui/panels/prompts.h"
#include "core/bytes.h"
#include "tests/support/golden.h"
#include "tests/support/panel_art.h"
#include "tests/support/shop_rig.h"

namespace ks2::client::ui::panels {
namespace {

namespace ns = net::session;
using core::Bytes;
using test::key;
using test::motion;
using test::press;

TEST(VendorPrice, ClampedAndRead) {
  struct Case {
    std::string typed, kept;
    std::int64_t value;
  };
  const Case cases[] = {
      {"", "", 0},
      {"0", "0", 0},
      {"0001234567", "0001234567", 1'234'567},
      {"2000000000", "2000000000", 2'000'000'000},
      {"2000000001", "2000000000", 2'000'000'001},
      {"9999999999", "2000000000", 9'999'999'999},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clamp_price_text(c.typed), c.kept) << c.typed;
    EXPECT_EQ(digits_value(c.typed), c.value) << c.typed;
  }
  EXPECT_EQ(digits_value("99999999999999999999999"), INT64_MAX);
}

class VendorTest : public ::testing::Test, public test::ShopRig {
 protected:
  VendorTest() : ShopRig(true) {
    session->inventory = {{3, {20001, 5}}, {4, {30001, 1}}, {30, {20002, 9}}};
    session->gold = 5000;
  }
  VendorWindow& vendor() { return open<VendorWindow>("vendor"); }
  void type(VendorWindow& w, std::string_view digits) {
    for (const char d : digits) wm->handle_event(test::digit_key(d));
    (void)w;
  }
  // Stages bag slot `slot` at `price` x `qty` through clicks and keys.
  void stage(VendorWindow& w, int cell_index, std::string_view price, std::string_view qty = {}) {
    test::click_at(*wm, cell(w, cell_index));
    if (!price.empty()) w.price.clear();
    type(w, price);
    if (!qty.empty()) {
      wm->handle_event(key(SDLK_TAB));
      w.qty.clear();
      type(w, qty);
    }
    wm->handle_event(key(SDLK_RETURN));
  }
};

TEST_F(VendorTest, PickStageAndTakeOff) {
  auto& w = vendor();
  EXPECT_TRUE(w.paged());
  test::click_at(*wm, cell(w, 3));
  EXPECT_EQ(w.selected_key, 3);
  EXPECT_EQ(w.price, "");
  EXPECT_EQ(w.qty, "5");  // the whole stack
  EXPECT_TRUE(w.wants_keys());
  EXPECT_EQ(played(), (std::vector<std::string>{"Button02"}));
  // An empty price, or 0, stages nothing and plays nothing.
  played().clear();
  wm->handle_event(key(SDLK_RETURN));
  type(w, "0");
  wm->handle_event(key(SDLK_KP_ENTER));
  EXPECT_TRUE(w.listed.empty());
  EXPECT_TRUE(played().empty());
  // A quantity above the stack is lowered to it; 0 lists the whole stack.
  w.price.clear();
  stage(w, 3, "250", "99");
  ASSERT_EQ(w.listed.size(), 1u);
  EXPECT_EQ(w.listed[0], (VendorWindow::Listed{3, 250, 20001}));
  EXPECT_EQ(w.qtys.at(3), 5);
  EXPECT_EQ(w.qty, "5");
  EXPECT_EQ(played(), (std::vector<std::string>{"Button02", "Button01"}));
  stage(w, 3, "", "2");  // re-priced in place: the price text stays as typed
  EXPECT_EQ(w.qtys.at(3), 2);
  stage(w, 4, "7");
  EXPECT_EQ(w.listed_slots(), (std::set<std::int64_t>{3, 4}));
  // Picking a listed stack shows its price and its staged quantity.
  test::click_at(*wm, cell(w, 3));
  EXPECT_EQ(w.price, "250");
  EXPECT_EQ(w.qty, "2");
  // Taking off another listing leaves the fields alone; the picked one empties them.
  played().clear();
  test::click_at(*wm, cell(w, 4), 3);
  EXPECT_EQ(w.price, "250");
  test::click_at(*wm, cell(w, 3), 3);
  EXPECT_EQ(w.price, "");
  EXPECT_EQ(w.qty, "");
  EXPECT_EQ(w.selected_key, 3);
  EXPECT_TRUE(w.listed.empty());
  EXPECT_TRUE(w.qtys.empty());
  EXPECT_EQ(played(), (std::vector<std::string>{"Button02", "Button02"}));
  // A right press on an empty cell does nothing and keeps the window.
  test::click_at(*wm, cell(w, 20), 3);
  EXPECT_TRUE(wm->is_open("vendor"));
}

TEST_F(VendorTest, AStackSwappedUnderThePickIsNotListed) {
  auto& w = vendor();
  test::click_at(*wm, cell(w, 3));
  type(w, "500");
  session->inventory[3] = {30001, 1};  // another item lands in the slot before Confirm
  played().clear();
  wm->handle_event(key(SDLK_RETURN));
  EXPECT_TRUE(w.listed.empty());
  EXPECT_TRUE(played().empty());
  // Picked afresh, the new stack lists at its own price.
  test::click_at(*wm, cell(w, 3));
  w.price.clear();
  type(w, "500");
  wm->handle_event(key(SDLK_RETURN));
  EXPECT_EQ(w.listed, (std::vector<VendorWindow::Listed>{{3, 500, 30001}}));
}

TEST_F(VendorTest, TwentyFourListingsAtMost) {
  auto world = std::make_shared<test::PanelWorld>();
  app->active = world;
  for (std::uint32_t slot = 0; slot < 25; ++slot) session->inventory[40 + slot] = {20001, 1};
  auto& w = vendor();
  for (std::int64_t slot = 40; slot < 64; ++slot) w.listed.push_back({slot, 10, 20001});
  w.set_page(2);  // slots 48 to 71
  stage(w, 64 - 48, "10");
  EXPECT_EQ(w.listed.size(), 24u);
  EXPECT_FALSE(w.listing(64));
  EXPECT_FALSE(world->notices.visible());
  stage(w, 50 - 48, "99");  // re-pricing one of the 24 works
  EXPECT_EQ(w.listing(50)->price, 99);
}

TEST_F(VendorTest, KeysAndFields) {
  auto& w = vendor();
  test::click_at(*wm, cell(w, 3));
  type(w, "999999999");
  EXPECT_EQ(w.price, "999999999");
  type(w, "9");  // the tenth digit carries it past the maximum
  EXPECT_EQ(w.price, "2000000000");
  wm->handle_event(test::digit_key('1'));  // an eleventh is not taken
  EXPECT_EQ(w.price, "2000000000");
  wm->handle_event(key(SDLK_BACKSPACE));
  EXPECT_EQ(w.price, "200000000");
  // Tab moves to the quantity, four digits at most, no clamp while typing.
  wm->handle_event(key(SDLK_TAB));
  w.qty.clear();
  type(w, "123456");
  EXPECT_EQ(w.qty, "1234");
  // A press on the Quantity box with nothing picked takes no focus.
  w.selected_key.reset();
  test::click_at(*wm, box(w, BuyWindow::QTY));
  EXPECT_FALSE(w.wants_keys());
  // A press elsewhere drops the focus.
  test::click_at(*wm, cell(w, 3));
  EXPECT_TRUE(w.wants_keys());
  test::click_at(*wm, {w.rect.x + 60, w.rect.y + 30});
  EXPECT_FALSE(w.wants_keys());
}

TEST_F(VendorTest, TabsAndPets) {
  session->pets.resize(3);
  session->pets[0].uid = 3;  // the same number as a listed slot
  session->pets[1].uid = 8;
  session->pets[1].flags = rules::pets::FLAG_FOLLOW;
  session->pets[2].uid = 9;
  auto& w = vendor();
  stage(w, 3, "40");
  // The item tab pages the four bags (the wheel, no sound); slot 30 is on page II.
  EXPECT_EQ(w.pages(), 4);
  EXPECT_TRUE(w.scroll_by(1));
  EXPECT_EQ(w._cell_key(30 - 24), 30);
  played().clear();
  test::click_at(*wm, box(w, VendorWindow::TAB_ITEM));  // the tab showing: nothing
  EXPECT_TRUE(played().empty());
  test::click_at(*wm, box(w, VendorWindow::TAB_PET));
  EXPECT_EQ(w.mode, VendorWindow::Mode::pet);
  EXPECT_FALSE(w.selected_key);
  EXPECT_EQ(w.pages(), 1);
  EXPECT_EQ(w.page_state.page, 0);
  EXPECT_EQ(played(), (std::vector<std::string>{"Button02"}));
  EXPECT_FALSE(w.scroll_by(1));
  // A following pet cannot be picked.
  test::click_at(*wm, cell(w, 1));
  EXPECT_FALSE(w.selected_key);
  test::click_at(*wm, cell(w, 0));
  EXPECT_EQ(w.selected_key, 3);
  EXPECT_EQ(w.qty, "1");
  type(w, "500");
  wm->handle_event(key(SDLK_TAB));
  wm->handle_event(test::digit_key('4'));  // the pet's quantity takes no digits
  EXPECT_EQ(w.qty, "1");
  wm->handle_event(key(SDLK_RETURN));
  EXPECT_EQ(w.pet_price(3), 500);
  // Taking the pet off leaves the item listing of slot 3 alone.
  test::click_at(*wm, cell(w, 0), 3);
  EXPECT_FALSE(w.pet_price(3));
  EXPECT_EQ(w.listing(3)->price, 40);
  EXPECT_EQ(w.qtys.at(3), 5);
}

TEST_F(VendorTest, ListingsFollowTheBagAndTheServer) {
  auto& w = vendor();
  stage(w, 3, "100");
  stage(w, 4, "900");
  // The stack shrinks: the quantity follows it down, and not back up.
  session->inventory[3] = {20001, 2};
  wm->update(0.016);
  EXPECT_EQ(w.qtys.at(3), 2);
  session->inventory[3] = {20001, 8};
  wm->update(0.016);
  EXPECT_EQ(w.qtys.at(3), 2);
  // Another item lands in a listed slot: the listing goes, tag and all.
  session->inventory[4] = {20002, 1};
  EXPECT_EQ(w.listed_slots(), (std::set<std::int64_t>{3}));
  wm->update(0.016);
  EXPECT_FALSE(w.listing(4));
  // The server's record of the open shop replaces the staging, read-only.
  session->vendor_mine = {
      true, "Aria's Goods", {{3, 120}}, {}, std::map<std::uint32_t, std::uint32_t>{{3, 1}}};
  ++session->vendor_mine_version;
  wm->update(0.016);
  EXPECT_TRUE(w.is_open());
  EXPECT_EQ(w.shop_name, "Aria's Goods");
  EXPECT_EQ(w.listed, (std::vector<VendorWindow::Listed>{{3, 120, 20001}}));
  EXPECT_EQ(w.qtys.at(3), 1);
  test::click_at(*wm, cell(w, 4));
  EXPECT_FALSE(w.selected_key);
  EXPECT_FALSE(w.wants_keys());
  // Closed again by the server: staging, trimmed to the bag.
  session->vendor_mine.open = false;
  session->inventory.erase(3);
  ++session->vendor_mine_version;
  wm->update(0.016);
  EXPECT_TRUE(w.listed.empty());
}

TEST_F(VendorTest, OpeningMakesRoomForTheEquipmentWindow) {
  wm->open("inventory");
  Window* eq = wm->get("inventory");
  eq->_move_to(100, 40);
  auto& w = vendor();
  EXPECT_GE(eq->rect.x, w.rect.right());
  EXPECT_EQ(eq->rect.y, 40);
}

TEST_F(VendorTest, OpenAndCloseRequests) {
  auto& rec = record(4);
  ASSERT_TRUE(rec.ready());
  session->inventory = {{3, {20001, 5}}, {4, {30001, 1}}};
  session->pets.resize(1);
  session->pets[0].uid = 77;
  auto& w = vendor();  // 1, 2: the bag and the pets
  stage(w, 3, "100", "3");
  stage(w, 4, "2500");
  w.listed_pets = {{77, 9000}, {78, 10}};  // 78 is no longer among the pets
  // Slot 4 changes while the window is closed: the open does not carry it.
  wm->close("vendor");
  session->inventory[4] = {20002, 1};
  EXPECT_EQ(w.listed_slots(), (std::set<std::int64_t>{3}));
  // Vendor asks the name; the prompt's Confirm opens the shop under the tidied name.
  w.shop_name = "Old";
  w.toggle_shop();
  auto* prompt = dynamic_cast<ShopNameWindow*>(wm->get("shopname"));
  ASSERT_TRUE(prompt);
  EXPECT_TRUE(wm->is_open("shopname"));
  EXPECT_EQ(prompt->name, "Old");
  prompt->name = "  Aria ";
  prompt->_confirm();  // 3
  EXPECT_EQ(w.shop_name, "Aria");
  EXPECT_FALSE(w.listing(4));
  // Open: Vendor closes it.
  session->vendor_mine.open = true;
  played().clear();
  w.toggle_shop();  // 4
  EXPECT_EQ(played(), (std::vector<std::string>{"Button01"}));
  const auto got = rec.frames();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].subop, ns::SUB_INVENTORY);
  EXPECT_EQ(got[1].subop, ns::SUB_PET_LIST_REQUEST);
  EXPECT_EQ(got[2].opcode, ns::OP_WORLD);
  EXPECT_EQ(got[2].subop, ns::SUB_VENDOR_OPEN);
  Bytes want(24, 0);
  std::copy_n("Aria", 4, want.begin());
  for (const std::uint32_t v : {1u, 3u, 100u, 1u, 77u, 9000u, 1u, 3u}) {
    const Bytes le{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                   static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    want.insert(want.end(), le.begin(), le.end());
  }
  EXPECT_EQ(got[2].body, want);
  EXPECT_EQ(got[3].subop, ns::SUB_VENDOR_CLOSE);
  EXPECT_TRUE(got[3].body.empty());
}

// A name the server refused to open the shop under is not offered again by the prompt (so
// typing it again does not double it); a shop that opened and closed again leaves no stack
// tagged "sale", also when this window was off screen as it closed.
TEST_F(VendorTest, AClosedShopAndARefusedNameLeaveNothingBehind) {
  auto& rec = record(4);  // the bag, the pets and two opens
  ASSERT_TRUE(rec.ready());
  session->inventory = {{3, {20001, 5}}};
  auto& w = vendor();
  stage(w, 3, "100");
  auto* prompt = dynamic_cast<ShopNameWindow*>(wm->get("shopname"));
  ASSERT_TRUE(prompt);
  w.toggle_shop();
  prompt->name = "Zar Wares";
  prompt->_confirm();
  EXPECT_EQ(w.shop_name, "Zar Wares");
  // Refused (an answer, no shop record): the prompt opens empty, and the name typed again
  // is the name sent.
  wm->update(0.016);
  w.toggle_shop();
  EXPECT_EQ(prompt->name, "");
  prompt->name = "Zar Wares";
  prompt->_confirm();
  EXPECT_EQ(w.shop_name, "Zar Wares");
  // Opened by the server, then closed by it with the window off screen.
  session->vendor_mine = {true, "Zar Wares", {{3, 100}}, {}, std::map<std::uint32_t, std::uint32_t>{{3, 5}}};
  ++session->vendor_mine_version;
  wm->update(0.016);
  ASSERT_TRUE(w.is_open());
  EXPECT_EQ(w.listed_slots(), (std::set<std::int64_t>{3}));
  wm->close("vendor");
  session->vendor_mine = {};
  ++session->vendor_mine_version;
  EXPECT_TRUE(w.listed_slots().empty());
  vendor();
  wm->update(0.016);
  EXPECT_TRUE(w.listed.empty());
  EXPECT_TRUE(w.listed_slots().empty());
  // The shop's own name is what the prompt offers next.
  w.toggle_shop();
  EXPECT_EQ(prompt->name, "Zar Wares");
  const auto got = rec.frames();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[3].subop, ns::SUB_VENDOR_OPEN);
}

// A Confirm that cannot stage does nothing: no line, no sound, no prompt, nothing listed;
// only a staged listing plays its click.
TEST_F(VendorTest, AConfirmThatCannotStageDoesNothing) {
  auto world = std::make_shared<test::PanelWorld>();
  app->active = world;
  auto& w = vendor();
  stage(w, 4, "7");  // something listed already: Confirm still opens no shop
  const auto listed = w.listed;
  struct Case {
    const char* what;
    std::function<void()> set;
  };
  const Case cases[] = {
      {"nothing picked", [&] { w.selected_key.reset(); }},
      {"no price",
       [&] {
         w._pick(3);
         w.price.clear();
       }},
      {"a price of 0",
       [&] {
         w._pick(3);
         w.price = "0";
       }},
      {"the stack left its slot",
       [&] {
         w._pick(3);
         w.price = "9";
         session->inventory.erase(3);
       }},
      {"the shop is open",
       [&] {
         session->inventory[3] = {20001, 5};
         w._pick(3);
         w.price = "9";
         session->vendor_mine.open = true;
       }},
  };
  for (const Case& c : cases) {
    world->notices.hide();
    c.set();
    played().clear();
    w._confirm();
    EXPECT_FALSE(world->notices.visible()) << c.what << ": " << world->notices.text();
    EXPECT_TRUE(played().empty()) << c.what;
    EXPECT_FALSE(wm->is_open("shopname")) << c.what;
    EXPECT_EQ(w.listed, listed) << c.what;
  }
  session->vendor_mine.open = false;
  w._pick(3);
  w.price = "40";
  played().clear();
  w._confirm();
  EXPECT_EQ(played(), (std::vector<std::string>{"Button01"}));
  EXPECT_FALSE(world->notices.visible());
  ASSERT_TRUE(w.listing(3));
  EXPECT_EQ(w.listing(3)->price, 40);
}

TEST_F(VendorTest, NotConnectedPlaysNothing) {
  auto world = std::make_shared<test::PanelWorld>();
  app->active = world;
  auto& w = vendor();
  stage(w, 3, "5");
  played().clear();
  w.open_shop();
  EXPECT_TRUE(played().empty());
  EXPECT_EQ(world->notices.text(), VENDOR_OFFLINE_LINE);
}

TEST_F(VendorTest, Golden) {
  auto& w = vendor();
  w._move_to(0, 0);
  stage(w, 3, "1250", "4");
  stage(w, 4, "2000000000");
  test::click_at(*wm, cell(w, 3));
  wm->handle_event(motion(cell(w, 4)));
  gfx::Surface screen = gfx::make_surface({300, 400}, false);
  gfx::fill(screen.get(), {30, 50, 70, 255});
  w.draw(screen.get());
  EXPECT_TRUE(test::matches_golden(screen.get(), "shop_vendor"));
}

}  // namespace
}  // namespace ks2::client::ui::panels

namespace ks2::client::ui::panels {
namespace {

// A hovered pet of the own shop shows the tooltip's pet card, not the plain name-and-level box.
TEST_F(VendorTest, AHoveredPetShowsThePetsCard) {
  session->pets.resize(1);
  session->pets[0].uid = 8;
  session->pets[0].name = "Bramble";
  auto& w = vendor();
  test::click_at(*wm, box(w, VendorWindow::TAB_PET));
  wm->handle_event(test::motion(cell(w, 0)));
  ASSERT_TRUE(w.tooltip);
  const auto drawn = [&](const HoverCard& card) {
    gfx::Surface out = gfx::make_surface({800, 600}, false);
    card.draw_at(out.get(), *app, {100, 100});
    return out;
  };
  EXPECT_FALSE(
      gfx::same_pixels(drawn(*w.tooltip).get(), drawn(*plain_pet_card(*app, session->pets[0])).get()));
}

}  // namespace
}  // namespace ks2::client::ui::panels
