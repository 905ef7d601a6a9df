// The Holy window on generated art: the modes and their fallback, what each mode stages
// and at most how much, the prices of the priced modes, the stale-slot table (a sort, a
// move, an emptied or refilled stack, another piece's lines between staging and Confirm)
// asserting the 28-byte Holy request or the 12-byte reforge through the scripted TLS
// server, or that nothing was sent; the answers, and golden images.
#include "client/ui/panels/crafting/holy.h"

#include "client/gfx/surface.h"
#include "rules/forging/wire.h"
#include "rules/gems/wire.h"
#include "rules/holy/wire.h"
#include "tests/client/ui/panels/crafting/fixture.h"
#include "tests/support/golden.h"

namespace ks2::client::ui::panels::crafting {
namespace {

namespace forging = rules::forging;
constexpr std::uint32_t E = rules::gems::SLOT_EMPTY;
using H = HolyWindow;
using P = std::vector<std::optional<std::pair<std::uint32_t, std::string>>>;
using Row = std::pair<std::uint32_t, std::string>;

const Json LINES_A = {{"base", Json::array()}, {"fixed", Json::array()}, {"rolled", {{"b", "res_fire", 15}}}};
const Json LINES_B = {{"base", Json::array()}, {"fixed", Json::array()}, {"rolled", {{"b", "res_fire", 9}}}};

class HolyWindowTest : public CraftingTest {
 protected:
  void SetUp() override {
    CraftingTest::SetUp();
    session->forging = {0, 1, 10};  // a weapon forger
  }
  HolyWindow& holy(std::int64_t mode) { return open<HolyWindow>("holy", {382, "Enchanter", mode}); }
  void hold(bag::Bag b, net::session::HolyBySlot lines = {}) {
    session->inventory = std::move(b);
    session->bag_holy = std::move(lines);
  }
  static P rows(const HolyWindow& w) { return {w.gifts.rows.begin(), w.gifts.rows.end()}; }
};

TEST_F(HolyWindowTest, ModesAndTheirFallback) {
  const std::pair<std::int64_t, std::int64_t> modes[] = {{H::ROLL, H::ROLL},
                                                         {H::CLEAN, H::CLEAN},
                                                         {H::RAINBOW, H::RAINBOW},
                                                         {H::UPGRADE, H::UPGRADE},
                                                         {H::REFORGE, H::REFORGE},
                                                         {4, H::ROLL},
                                                         {7, H::ROLL},
                                                         {-1, H::ROLL}};
  for (const auto& [given, mode] : modes) {
    HolyWindow& w = holy(given);
    EXPECT_EQ(w.service, mode) << given;
    EXPECT_EQ(w.npc_name, "Enchanter: " + std::string(H::word_of(mode)));
    EXPECT_EQ(w.priced(), mode == H::UPGRADE || mode == H::REFORGE);
    EXPECT_EQ(w.single(), mode == H::CLEAN || mode == H::RAINBOW);
  }
}

TEST_F(HolyWindowTest, WhatEachModeStagesAndPrices) {
  hold({{0, {u(blade(1)), 1}},
        {1, {u(FLAME), 2}},
        {2, {u(FLAME2), 1}},
        {3, {u(FLAME), 1}},
        {4, {u(FLAME), 1}},
        {5, {u(DELICATE), 1}},
        {6, {u(DIAMOND), 1}},
        {7, {u(DIAMOND2), 1}},
        {8, {u(RAINBOW_STONE), 1}},
        {9, {u(blade(3)), 1}},
        {10, {u(sword(10)), 1}},
        {11, {u(sword(9)), 1}},
        {12, {u(blade(2)), 1}}});
  constexpr auto N = std::nullopt;
  struct Case {
    std::int64_t mode;
    std::vector<int> cells;
    std::optional<std::uint32_t> piece;
    P rows;
    std::optional<forging::Cost> cost;
  };
  const Case cases[] = {
      {H::ROLL, {0, 1, 1}, 0, {Row{1, "100"}, Row{1, "100"}, N}, N},  // a stack of two, twice
      {H::ROLL, {1, 1, 1}, N, {N, N, N}, N},                          // the third click takes both back
      {H::ROLL, {1, 2, 3, 4}, N, {Row{1, "100"}, Row{2, "101"}, Row{3, "100"}}, N},  // three at most
      {H::ROLL, {5, 6}, N, {N, N, N}, N},               // rolls nothing; not a Carnelian
      {H::ROLL, {0, 12}, 12, {N, N, N}, N},             // another piece replaces it
      {H::ROLL, {0, 0}, N, {N, N, N}, N},               // the staged piece taken off
      {H::CLEAN, {6, 7, 1}, N, {Row{6, ""}, N, N}, N},  // one diamond, no Carnelian
      {H::CLEAN, {6, 6}, N, {N, N, N}, N},
      {H::RAINBOW, {8, 6}, N, {Row{8, ""}, N, N}, N},
      {H::UPGRADE, {0, 1, 6}, 0, {N, N, N}, forging::Cost{1, DRAGON, 1, 2'000'000}},
      {H::UPGRADE, {12}, 12, {N, N, N}, forging::Cost{2, DRAGON, 1, 2'000'000}},
      {H::UPGRADE, {9}, 9, {N, N, N}, N},   // the top tier: no price
      {H::UPGRADE, {10}, N, {N, N, N}, N},  // not a Holy piece
      {H::REFORGE, {0, 11, 10}, 10, {N, N, N}, forging::Cost{1, DRAGON, 0, 1'000'000}},
      {H::REFORGE, {6, 8}, N, {N, N, N}, N},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << ", " << c.cells.size() << " clicks");
    HolyWindow& w = holy(c.mode);
    for (const int cell : c.cells) click(test::bag_cell(w, cell));
    EXPECT_EQ(w.piece_slot(), c.piece);
    EXPECT_EQ(rows(w), c.rows);
    EXPECT_EQ(w.cost(), c.cost);
  }
  // Without a forging trade no +10 stages.
  session->forging = {};
  HolyWindow& w = holy(H::REFORGE);
  played().clear();
  click(test::bag_cell(w, 10));
  EXPECT_FALSE(w.piece);
  EXPECT_TRUE(played().empty());
}

TEST_F(HolyWindowTest, StaleSlotsBetweenStagingAndConfirm) {
  using Bag = bag::Bag;
  using Lines = net::session::HolyBySlot;
  struct Case {
    std::string name;
    std::int64_t mode;
    std::vector<int> cells;
    std::function<void(Bag&, Lines&)> change;
    std::optional<std::pair<std::uint16_t, core::Bytes>> sent;
  };
  const auto holy_req = [](std::initializer_list<std::uint32_t> w) {
    return std::pair{rules::holy::SUB_HOLY_ROLL, words(w)};
  };
  const Case cases[] = {
      {"unchanged", H::ROLL, {0, 1, 2}, [](Bag&, Lines&) {}, holy_req({0, 382, 0, 1, 2, E, E})},
      {"another piece's lines", H::ROLL, {0, 1}, [](Bag&, Lines& l) { l[0] = LINES_B; }, std::nullopt},
      {"piece sorted away", H::ROLL, {0, 1}, [](Bag& b, Lines&) { std::swap(b[0], b[1]); }, std::nullopt},
      {"piece moved",
       H::ROLL,
       {0, 1},
       [](Bag& b, Lines&) {
         b[20] = b[0];
         b.erase(0);
       },
       std::nullopt},
      {"Carnelian emptied", H::ROLL, {0, 1, 2}, [](Bag& b, Lines&) { b.erase(2); }, std::nullopt},
      {"stack shrank", H::ROLL, {0, 1, 1}, [](Bag& b, Lines&) { b[1].second = 1; }, std::nullopt},
      {"Carnelian refilled",
       H::ROLL,
       {0, 1},
       [](Bag& b, Lines&) {
         b[1] = {u(FLAME2), 3};
       },
       std::nullopt},
      {"no Carnelian", H::ROLL, {0}, [](Bag&, Lines&) {}, std::nullopt},
      {"clean", H::CLEAN, {0, 6}, [](Bag&, Lines&) {}, holy_req({1, 382, 0, 6, E, E, E})},
      {"diamond swapped",
       H::CLEAN,
       {0, 6},
       [](Bag& b, Lines&) {
         b[6] = {u(DIAMOND2), 1};
       },
       std::nullopt},
      {"upgrade", H::UPGRADE, {0}, [](Bag&, Lines&) {}, holy_req({3, 382, 0, E, E, E, E})},
      {"reforge",
       H::REFORGE,
       {10},
       [](Bag&, Lines&) {},
       std::pair{forging::SUB_FORGE_REQUEST, words({forging::REFORGE, 382, 10})}},
      {"another +10",
       H::REFORGE,
       {10},
       [](Bag& b, Lines&) {
         b[10] = {u(sword(10, 1)), 1};
       },
       std::nullopt},
  };
  std::size_t sends = 0;
  for (const Case& c : cases) sends += c.sent ? 1 : 0;
  test::RequestRecorder rec(sends + std::size(cases) + 1);  // each opening asks for the bag
  ASSERT_TRUE(rec.ready());
  use(rec.session());
  session->forging = {0, 1, 10};
  std::vector<std::pair<std::uint16_t, core::Bytes>> want;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hold({{0, {u(blade(1)), 1}},
          {1, {u(FLAME), 3}},
          {2, {u(FLAME2), 1}},
          {6, {u(DIAMOND), 1}},
          {10, {u(sword(10)), 1}}},
         {{0, LINES_A}});
    HolyWindow& w = holy(c.mode);
    for (const int cell : c.cells) click(test::bag_cell(w, cell));
    c.change(session->inventory, session->bag_holy);
    played().clear();
    confirm(w);
    EXPECT_EQ(played(), c.sent ? std::vector<std::string>{"Button01"} : std::vector<std::string>{});
    if (c.sent) want.push_back(*c.sent);
  }
  rec.session().request_inventory();
  const auto got = sent(rec);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].subop, want[i].first) << i;
    EXPECT_EQ(got[i].body, want[i].second) << i;
  }
}

TEST_F(HolyWindowTest, Answers) {
  hold({{0, {u(blade(1)), 1}}, {6, {u(DIAMOND), 1}}, {10, {u(sword(10)), 1}}}, {{0, LINES_A}});
  {  // A done clean empties the plate and keeps the piece; a refusal keeps both.
    HolyWindow& w = holy(H::CLEAN);
    click(test::bag_cell(w, 0));
    click(test::bag_cell(w, 6));
    w.answered({2, 11, 0, 0, "No."});
    EXPECT_TRUE(w.piece);
    EXPECT_TRUE(w.gifts.rows[0]);
    w.answered({std::nullopt, 11, 0, 0, ""});  // no code: a refusal
    EXPECT_TRUE(w.gifts.rows[0]);
    w.answered({0, 11, 0, 0, "Cleaned."});
    EXPECT_EQ(w.piece_slot(), 0u);
    EXPECT_FALSE(w.gifts.rows[0]);
  }
  {  // While a request is out the server reworks the piece in place; a done answer keeps
     // it staged as it now stands.
    HolyWindow& w = holy(H::UPGRADE);
    click(test::bag_cell(w, 0));
    w.awaiting = true;
    session->inventory[0] = {u(blade(2)), 1};
    session->bag_holy[0] = LINES_B;
    gfx::Surface screen = gfx::make_surface({300, 400}, false);
    w.draw(screen.get());
    ASSERT_TRUE(w.piece);
    w.answered({0, 13, 0, 0, "Upgraded."});
    ASSERT_TRUE(w.piece);
    EXPECT_EQ(w.piece->type, u(blade(2)));
    EXPECT_EQ(w.piece->lines, LINES_B);
    // Once answered, a change of the slot lets the piece go on the next frame.
    session->bag_holy[0] = LINES_A;
    w.draw(screen.get());
    EXPECT_FALSE(w.piece);
  }
  {  // A done reforge drops the melted piece.
    HolyWindow& w = holy(H::REFORGE);
    click(test::bag_cell(w, 10));
    w.answered({0, forging::REFORGE, 0, 0, "Reforged."});
    EXPECT_FALSE(w.piece);
  }
}

TEST_F(HolyWindowTest, Golden) {
  session->gold = 1'500'000;
  hold({{0, {u(blade(1)), 1}}, {1, {u(FLAME), 2}}, {2, {u(DRAGON), 1}}, {5, {u(DIAMOND2), 1}}},
       {{0, LINES_A}});
  gfx::Surface screen = gfx::make_surface({300, 400}, false);
  for (const auto& [mode, name] :
       {std::pair{H::ROLL, "holy_window_roll"}, std::pair{H::UPGRADE, "holy_window_upgrade"}}) {
    HolyWindow& w = holy(mode);
    w._move_to(0, 0);
    click(test::bag_cell(w, 0));
    click(test::bag_cell(w, 1));
    click(test::bag_cell(w, 1));
    wm->handle_event(test::motion(test::bag_cell(w, 5)));
    gfx::fill(screen.get(), {30, 50, 70, 255});
    w.draw(screen.get());
    EXPECT_TRUE(test::matches_golden(screen.get(), name));
  }
}

}  // namespace
}  // namespace ks2::client::ui::panels::crafting
