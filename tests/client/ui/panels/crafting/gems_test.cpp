// The gem window on generated art: the plates' roles per service and what each role
// takes, the staging clicks, the stale-slot table (a sort, a move, an emptied or refilled
// stack between staging and Confirm) asserting the 20-byte request through the scripted
// TLS server or that nothing was sent, the answer emptying the plates, and a golden image.
#include "client/ui/panels/crafting/gems.h"

#include "client/gfx/surface.h"
#include "rules/gems/wire.h"
#include "tests/client/ui/panels/crafting/fixture.h"
#include "tests/support/golden.h"

namespace ks2::client::ui::panels::crafting {
namespace {

namespace gems = rules::gems;
using Roles = std::vector<std::string_view>;
constexpr std::uint32_t E = gems::SLOT_EMPTY;

class GemWindowTest : public CraftingTest {
 protected:
  GemWindow& gem_window(std::int64_t service) {
    return open<GemWindow>("gems", {342, "Gem Master", service});
  }
  Point plate(const Window& w, int i) {
    return test::lower_box(w, GiveWindow::GIFT_SLOTS[static_cast<std::size_t>(i)]);
  }
  std::vector<std::optional<std::uint32_t>> plates(const GemWindow& w) {
    std::vector<std::optional<std::uint32_t>> out;
    for (const auto& r : w.gifts.rows) out.push_back(r ? std::optional(r->first) : std::nullopt);
    return out;
  }
};

TEST_F(GemWindowTest, RolesPerServiceAndWhatTheyTake) {
  const std::pair<std::int64_t, Roles> roles[] = {
      {gems::SERVICE_IMBUE, {"gear", "gem"}},
      {gems::SERVICE_COMBINE, {"gem", "gem", "stardust"}},
      {gems::SERVICE_COMBINE_ROOKIE, {"gem", "gem", "stardust"}},
      {gems::SERVICE_CONVERT, {"gem"}},
      {7, {}},
  };
  for (const auto& [service, want] : roles) {
    const auto got = GemWindow::roles_of(service);
    EXPECT_EQ(Roles(got.begin(), got.end()), want) << service;
  }
  GemWindow& w = gem_window(7);  // not a service: Imbue
  EXPECT_EQ(w.service, gems::SERVICE_IMBUE);
  EXPECT_EQ(w.npc_name, "Gem Master: Imbue");
  w.open_for(0, "", gems::SERVICE_CONVERT);
  EXPECT_EQ(w.npc_name, "Convert");
  struct Case {
    std::string_view role;
    std::int64_t type;
    Json lines;
    bool takes;
  };
  const Case cases[] = {
      {"gear", PLATE, nullptr, true},
      {"gear", HOLY_PLATE, nullptr, false},
      {"gear", HOLY_PLATE, Json{{"rainbow", true}, {"base", Json::array()}}, true},
      {"gear", GEM, nullptr, false},
      {"gem", GEM, nullptr, true},
      {"gem", STARDUST, nullptr, false},
      {"stardust", STARDUST, nullptr, true},
      {"stardust", GEM, nullptr, false},
      {"gear", POTION, nullptr, false},
      {"hat", GEM, nullptr, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GemWindow::accepts(c.role, c.type, c.lines), c.takes) << c.role << " " << c.type;
}

TEST_F(GemWindowTest, StagingClicks) {
  session->inventory = {{0, {u(PLATE), 1}},  {1, {u(GEM), 2}},      {2, {u(GEM), 3}},
                        {3, {u(POTION), 5}}, {4, {u(STARDUST), 1}}, {5, {u(HOLY_PLATE), 1}}};
  using P = std::vector<std::optional<std::uint32_t>>;
  constexpr auto N = std::nullopt;
  struct Case {
    std::int64_t service;
    std::vector<int> cells;
    P rows;
  };
  const Case cases[] = {
      {gems::SERVICE_IMBUE, {1}, {N, 1, N}},  // a gem goes to its own plate
      {gems::SERVICE_IMBUE, {1, 0}, {0, 1, N}},
      {gems::SERVICE_IMBUE, {0, 0}, {N, N, N}},       // a second click takes the piece back
      {gems::SERVICE_IMBUE, {5}, {N, N, N}},          // an unstruck Holy piece: no sockets
      {gems::SERVICE_COMBINE, {1, 1}, {1, 1, N}},     // a stack of two on both gem plates
      {gems::SERVICE_COMBINE, {1, 1, 1}, {N, N, N}},  // the third click takes both back
      {gems::SERVICE_COMBINE, {2, 2, 2}, {N, N, N}},  // a third gem finds no gem plate
      {gems::SERVICE_COMBINE, {4, 1, 2}, {1, 2, 4}},
      {gems::SERVICE_CONVERT, {1, 2}, {1, N, N}},
      {gems::SERVICE_COMBINE, {3}, {N, N, N}},  // no role takes a potion
  };
  for (const Case& c : cases) {
    GemWindow& w = gem_window(c.service);
    for (const int cell : c.cells) click(test::bag_cell(w, cell));
    EXPECT_EQ(plates(w), c.rows) << c.service << " " << c.cells.size();
  }
  GemWindow& w = gem_window(gems::SERVICE_CONVERT);
  click(test::bag_cell(w, 3));
  click(plate(w, 1));  // a plate without a role
  EXPECT_TRUE(played().empty());
  click(test::bag_cell(w, 1));
  click(plate(w, 0));  // the plate takes it back
  EXPECT_EQ(plates(w), (P{N, N, N}));
  EXPECT_EQ(played(), (std::vector<std::string>{"Button02", "Button02"}));
  click(test::bag_cell(w, 1));
  w.answered({2, 4, 0, 0, "Refused."});  // every answer empties the plates
  EXPECT_EQ(plates(w), (P{N, N, N}));
}

TEST_F(GemWindowTest, StaleSlotsBetweenStagingAndConfirm) {
  using Bag = bag::Bag;
  const Bag start{{2, {u(PLATE), 1}}, {4, {u(GEM), 2}}, {6, {u(STARDUST), 1}}};
  struct Case {
    std::string name;
    std::int64_t service;
    std::vector<int> cells;
    std::function<void(Bag&)> change;
    std::optional<core::Bytes> sent;
  };
  const Case cases[] = {
      {"unchanged", gems::SERVICE_IMBUE, {2, 4}, [](Bag&) {}, words({1, 342, 2, 4, E})},
      {"sorted", gems::SERVICE_IMBUE, {2, 4}, [](Bag& b) { std::swap(b[2], b[4]); }, std::nullopt},
      {"moved",
       gems::SERVICE_IMBUE,
       {2, 4},
       [](Bag& b) {
         b[9] = b[2];
         b.erase(2);
       },
       std::nullopt},
      {"emptied", gems::SERVICE_IMBUE, {2, 4}, [](Bag& b) { b.erase(4); }, std::nullopt},
      {"refilled",
       gems::SERVICE_IMBUE,
       {2, 4},
       [](Bag& b) {
         b[4] = {u(GEM + 1), 2};
       },
       std::nullopt},
      {"topped up",
       gems::SERVICE_IMBUE,
       {2, 4},
       [](Bag& b) {
         b[4] = {u(GEM), 5};
       },
       words({1, 342, 2, 4, E})},
      {"one gem left", gems::SERVICE_COMBINE, {4, 4}, [](Bag& b) { b[4].second = 1; }, std::nullopt},
      {"dust gone", gems::SERVICE_COMBINE, {4, 4, 6}, [](Bag& b) { b.erase(6); }, std::nullopt},
      {"combine", gems::SERVICE_COMBINE, {4, 4, 6}, [](Bag&) {}, words({2, 342, 4, 4, 6})},
      {"convert", gems::SERVICE_CONVERT, {4}, [](Bag&) {}, words({4, 342, 4, E, E})},
  };
  std::size_t sends = 0;
  for (const Case& c : cases) sends += c.sent ? 1 : 0;
  // Each opening asks for the bag; a last bag request closes the list.
  test::RequestRecorder rec(sends + std::size(cases) + 1);
  ASSERT_TRUE(rec.ready());
  use(rec.session());
  std::vector<core::Bytes> want;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session->inventory = start;
    GemWindow& w = gem_window(c.service);
    for (const int cell : c.cells) click(test::bag_cell(w, cell));
    c.change(session->inventory);
    played().clear();
    confirm(w);
    EXPECT_EQ(played().size(), c.sent ? 1u : 0u);
    if (c.sent) want.push_back(*c.sent);
  }
  rec.session().request_inventory();
  const auto got = sent(rec);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].key(), (std::pair{gems::OP_STATUS, gems::SUB_GEM_REQUEST}));
    EXPECT_EQ(got[i].body, want[i]) << i;
  }
}

// A Confirm with a plate the service needs still empty sends nothing and says why; one
// stack of gems clicked twice fills both gem plates, and that Confirm goes out.
TEST_F(GemWindowTest, AConfirmShortOfAPlateSaysWhyAndAStackFillsBothGemPlates) {
  // Five openings each ask for the bag, one combine goes out, a last bag request closes it.
  test::RequestRecorder rec(7);
  ASSERT_TRUE(rec.ready());
  use(rec.session());
  session->inventory = {{3, {u(GEM), 3}}, {5, {u(PLATE), 1}}};
  struct Case {
    std::int64_t service;
    std::vector<int> cells;
    std::string_view line;
  } const cases[] = {
      {gems::SERVICE_COMBINE_ROOKIE, {3}, GemWindow::MISSING_COMBINE},
      {gems::SERVICE_COMBINE, {}, GemWindow::MISSING_COMBINE},
      {gems::SERVICE_IMBUE, {3}, GemWindow::MISSING_IMBUE},
      {gems::SERVICE_CONVERT, {}, GemWindow::MISSING_CONVERT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.service);
    world.notices.hide();
    GemWindow& w = gem_window(c.service);
    for (const int cell : c.cells) click(test::bag_cell(w, cell));
    played().clear();
    confirm(w);
    EXPECT_TRUE(played().empty());
    ASSERT_TRUE(world.notices.visible());
    EXPECT_EQ(world.notices.line(), c.line);
  }
  GemWindow& w = gem_window(gems::SERVICE_COMBINE_ROOKIE);
  click(test::bag_cell(w, 3));
  click(test::bag_cell(w, 3));
  EXPECT_EQ(plates(w), (std::vector<std::optional<std::uint32_t>>{3, 3, std::nullopt}));
  confirm(w);
  rec.session().request_inventory();
  const auto got = sent(rec);
  ASSERT_FALSE(got.empty());
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got.front().body,
            words({static_cast<std::uint32_t>(gems::SERVICE_COMBINE_ROOKIE), 342, 3, 3, E}));
}

TEST_F(GemWindowTest, Golden) {
  session->inventory = {{0, {u(PLATE), 1}}, {1, {u(GEM), 2}}, {3, {u(POTION), 5}}};
  session->gold = 1'234'567;
  GemWindow& w = gem_window(gems::SERVICE_IMBUE);
  w._move_to(0, 0);
  click(test::bag_cell(w, 0));
  wm->handle_event(test::motion(test::bag_cell(w, 1)));
  gfx::Surface screen = gfx::make_surface({300, 400}, false);
  gfx::fill(screen.get(), {30, 50, 70, 255});
  w.draw(screen.get());
  EXPECT_TRUE(test::matches_golden(screen.get(), "gem_window"));
}

}  // namespace
}  // namespace ks2::client::ui::panels::crafting
