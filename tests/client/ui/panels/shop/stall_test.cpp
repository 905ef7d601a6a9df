// Another player's stall on generated art: the pick held by its listing across pushes
// (an earlier listing gone, a price changed, the picked one sold), the Total of what is
// sent, the close on a closed shop, the tabs, the browse and the purchases through the
// scripted TLS server (nothing sent once another buyer took the row), and the golden.
#include "client/ui/panels/shop/stall.h"

#include <gtest/gtest.h>

#include "client/gfx/surface.h"
#include "client/ui/panels/exchange/trade.h"
#include "client/ui/toast.h"
#include "core/bytes.h"
#include "tests/support/golden.h"
#include "tests/support/shell_fakes.h"
#include "tests/support/shop_rig.h"
#include "tests/support/temp_dir.h"

namespace ks2::client::ui::panels {
namespace {

namespace ns = net::session;
using core::Bytes;
using test::motion;

constexpr std::int64_t SELLER = 42;

class StallTest : public ::testing::Test, public test::ShopRig {
 protected:
  StallTest() : ShopRig(true) { session->gold = 80'000; }
  // The stall push of SELLER's shop with `items` (slot, type, qty, price).
  void push(std::vector<ns::StallItem> items, std::string name = "Tomlin's Wares",
            std::uint32_t seller = SELLER) {
    ns::VendorStall st;
    st.seller = seller;
    st.name = std::move(name);
    st.items = std::move(items);
    for (const auto& [uid, price] : pets_) {
      ns::Pet pet;
      pet.uid = uid;
      pet.name = "Pip";
      st.pets.emplace_back(pet, price);
    }
    session->vendor_stall = std::move(st);
    ++session->vendor_stall_version;
    wm->update(0.016);
  }
  StallWindow& stall() {
    auto& w = dynamic_cast<StallWindow&>(*wm->get("stall"));
    w.open_for(SELLER);
    wm->open("stall");
    played().clear();
    return w;
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pets_;
};

// A world with a notice box.
class NoticeWorld final : public test::TestWorld {
 public:
  NoticeWorld() : TestWorld({7, "Mira"}, {}) {}
  Toast* toast() override { return &box; }
  Toast box;
};

const std::vector<ns::StallItem> ROWS{{3, 20001, 10, 50}, {7, 30001, 1, 2'000'000'000}, {9, 20002, 4, 120}};

TEST_F(StallTest, ThePickFollowsItsListing) {
  struct Case {
    const char* what;
    std::vector<ns::StallItem> next;
    bool kept;
  };
  const Case cases[] = {
      {"the same push again", ROWS, true},
      {"an earlier listing gone", {{7, 30001, 1, 2'000'000'000}, {9, 20002, 4, 120}}, true},
      {"a later listing gone", {{3, 20001, 10, 50}, {7, 30001, 1, 2'000'000'000}}, true},
      {"its price changed", {{3, 20001, 10, 50}, {7, 30001, 1, 1'500'000'000}, {9, 20002, 4, 120}}, false},
      {"another item under its slot", {{3, 20001, 10, 50}, {7, 30002, 1, 2'000'000'000}}, false},
      {"sold", {{3, 20001, 10, 50}, {9, 20002, 4, 120}, {11, 20001, 1, 5}}, false},
  };
  NoticeWorld world;
  wm->world = &world;
  for (const Case& c : cases) {
    auto& w = stall();
    push(ROWS);
    world.box.hide();
    test::click_at(*wm, cell(w, 1));
    ASSERT_TRUE(w.current()) << c.what;
    EXPECT_EQ(w.current()->key, 7) << c.what;
    push(c.next);
    EXPECT_EQ(w.current().has_value(), c.kept) << c.what;
    EXPECT_EQ(w.chosen.has_value(), c.kept) << c.what;
    // A pick dropped is told on screen; one kept says nothing.
    EXPECT_EQ(world.box.visible(), !c.kept) << c.what;
    if (!c.kept) {
      EXPECT_EQ(world.box.text(), StallWindow::PICK_GONE_LINE) << c.what;
    }
    wm->close("stall");
  }
  wm->world = nullptr;
  // The "sold" case above also moves another listing into the index the pick had.
}

TEST_F(StallTest, QuantityAndTotal) {
  auto& w = stall();
  push(ROWS);
  test::click_at(*wm, cell(w, 0));
  EXPECT_EQ(w.qty, "1");
  test::click_at(*wm, cell(w, 0));
  EXPECT_EQ(w.qty, "2");
  w.qty = "9999";  // four digits, not capped at 999 by the typed rule
  EXPECT_EQ(w._quantity(), 9999);
  // What is sent, and what Total shows, is capped at the ten listed.
  EXPECT_EQ(w.sent_quantity(*w.current()), 10);
  w.qty = "";
  EXPECT_EQ(w._quantity(), 1);
  test::click_at(*wm, cell(w, 0));  // again: 999 at most
  w.qty = "999";
  test::click_at(*wm, cell(w, 0));
  EXPECT_EQ(w.qty, "999");
  test::click_at(*wm, cell(w, 2));
  EXPECT_EQ(w.qty, "1");
}

TEST_F(StallTest, ClosesWhenTheShopCloses) {
  auto& w = stall();
  push(ROWS, "Someone Else's", 43);  // another seller's push: nothing shows, nothing closes
  EXPECT_TRUE(w._rows().empty());
  EXPECT_TRUE(wm->is_open("stall"));
  push(ROWS);
  EXPECT_EQ(w._rows().size(), 3u);
  push({}, "");
  EXPECT_FALSE(wm->is_open("stall"));
}

TEST_F(StallTest, TabsShowThePets) {
  pets_ = {{501, 7000}, {502, 12}};
  auto& w = stall();
  push(ROWS);
  test::click_at(*wm, cell(w, 0));
  played().clear();
  test::click_at(*wm, box(w, StallWindow::TAB_PET));
  EXPECT_EQ(w.mode, StallWindow::Mode::pet);
  EXPECT_FALSE(w.chosen);
  EXPECT_EQ(played(), (std::vector<std::string>{"Button02"}));
  EXPECT_EQ(w._rows().size(), 2u);
  EXPECT_EQ(w.stock().size(), 3u);  // the stock stays the items
  test::click_at(*wm, cell(w, 1));
  ASSERT_TRUE(w.current());
  EXPECT_EQ(w.current()->key, 502);
  test::click_at(*wm, box(w, BuyWindow::QTY));
  EXPECT_FALSE(w.wants_keys());  // the pet quantity is not typed
  wm->handle_event(motion(cell(w, 0)));
  EXPECT_TRUE(w.tooltip);
}

// A press picks the row as the last frame drew it: a push that moved the rows after that
// frame does not change what the press names, and a row gone or changed since is dropped.
TEST_F(StallTest, APressPicksTheRowAsDrawn) {
  struct Case {
    const char* what;
    std::vector<ns::StallItem> next;
    int cell;
    std::optional<std::int64_t> picked;
  };
  const Case cases[] = {
      {"the row above taken", {{7, 30001, 1, 2'000'000'000}, {9, 20002, 4, 120}}, 1, 7},
      {"the row itself taken", {{7, 30001, 1, 2'000'000'000}, {9, 20002, 4, 120}}, 0, std::nullopt},
      {"the last row taken", {{3, 20001, 10, 50}, {7, 30001, 1, 2'000'000'000}}, 2, std::nullopt},
      {"its price changed",
       {{3, 20001, 10, 60}, {7, 30001, 1, 2'000'000'000}, {9, 20002, 4, 120}},
       0,
       std::nullopt},
  };
  for (const Case& c : cases) {
    test::LogCapture log;
    auto& w = stall();
    push(ROWS);
    gfx::Surface frame = gfx::make_surface({800, 600}, false);
    wm->draw(frame.get());
    session->vendor_stall->items = c.next;  // arrives after the frame, before the press
    ++session->vendor_stall_version;
    test::click_at(*wm, cell(w, c.cell));
    EXPECT_EQ(w.chosen ? std::optional(w.chosen->key) : std::nullopt, c.picked) << c.what;
    EXPECT_EQ(log.contains("changed before the pick"), !c.picked) << c.what;
    wm->close("stall");
  }
}

TEST_F(StallTest, BuysOnlyTheListingPicked) {
  auto& rec = record(4);
  ASSERT_TRUE(rec.ready());
  pets_ = {{501, 7000}};
  session->gold = 80'000;
  auto& w = stall();  // 1: the browse
  EXPECT_FALSE(session->vendor_stall);
  push(ROWS);
  test::click_at(*wm, cell(w, 2));
  w.qty = "30";
  w._confirm();  // 2: 4 (all listed) from the seller's slot 9
  EXPECT_EQ(played(), (std::vector<std::string>{"Button02", "Button01"}));
  // Another buyer takes the row; in the same frame Confirm sends nothing.
  session->vendor_stall->items = {{3, 20001, 10, 50}, {7, 30001, 1, 2'000'000'000}};
  ++session->vendor_stall_version;
  played().clear();
  w._confirm();
  EXPECT_TRUE(played().empty());
  test::click_at(*wm, box(w, StallWindow::TAB_PET));
  test::click_at(*wm, cell(w, 0));
  w._confirm();                    // 3: the pet
  rec.session().vendor_browse(1);  // 4: the next frame the server sees
  const auto got = rec.frames();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].subop, ns::SUB_VENDOR_BROWSE);
  EXPECT_EQ(got[0].body, (Bytes{42, 0, 0, 0}));
  EXPECT_EQ(got[1].subop, ns::SUB_VENDOR_BUY);
  EXPECT_EQ(got[1].body, (Bytes{42, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 4, 0, 0, 0}));
  EXPECT_EQ(got[2].body, (Bytes{42, 0, 0, 0, 1, 0, 0, 0, 0xF5, 1, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(got[3].body, (Bytes{1, 0, 0, 0}));
}

// Confirm sounds whether or not the purchase could go out: with no connection nothing is
// sent, and the press still answers the player.
TEST_F(StallTest, ConfirmSoundsThoughThePurchaseCannotGoOut) {
  auto& w = stall();
  push(ROWS);
  test::click_at(*wm, cell(w, 0));
  played().clear();
  w._confirm();
  EXPECT_EQ(played(), (std::vector<std::string>{"Button01"}));
}

TEST_F(StallTest, Golden) {
  auto& w = stall();
  w._move_to(0, 0);
  push(ROWS);
  test::click_at(*wm, cell(w, 0));
  w.qty = "25";
  wm->handle_event(motion(cell(w, 2)));
  gfx::Surface screen = gfx::make_surface({300, 400}, false);
  gfx::fill(screen.get(), {30, 50, 70, 255});
  w.draw(screen.get());
  EXPECT_TRUE(test::matches_golden(screen.get(), "shop_stall"));
}

}  // namespace
}  // namespace ks2::client::ui::panels

namespace ks2::client::ui::panels {
namespace {

// The card a hover shows, drawn at the pointer on a blank screen.
gfx::Surface drawn_card(const HoverCard& card, App& app) {
  gfx::Surface out = gfx::make_surface({800, 600}, false);
  card.draw_at(out.get(), app, {100, 100});
  return out;
}

// A hovered pet of the stall shows the tooltip's pet card, not the plain name-and-level box.
TEST_F(StallTest, AHoveredPetShowsThePetsCard) {
  pets_ = {{501, 7000}};
  auto& w = stall();
  push(ROWS);
  test::click_at(*wm, box(w, StallWindow::TAB_PET));
  wm->handle_event(motion(cell(w, 0)));
  ASSERT_TRUE(w.tooltip);
  ns::Pet pet;
  pet.uid = 501;
  pet.name = "Pip";
  const gfx::Surface plain = drawn_card(*plain_pet_card(*app, pet), *app);
  const gfx::Surface shown = drawn_card(*w.tooltip, *app);
  EXPECT_FALSE(gfx::same_pixels(shown.get(), plain.get()));
}

}  // namespace
}  // namespace ks2::client::ui::panels
