// The Forge window on generated art: pages per forging level with and without a race
// line, what a craft costs and pays, the pick kept by item type across a re-list, the
// 12-byte craft request through the scripted TLS server (and nothing sent once the piece
// is gone or nothing is picked), the title from the line shown, and its golden image.
#include "client/ui/panels/crafting/forge.h"

#include "client/gfx/surface.h"
#include "client/ui/panels/common.h"
#include "client/ui/text.h"
#include "rules/forging/wire.h"
#include "tests/client/ui/panels/crafting/fixture.h"
#include "tests/support/golden.h"

namespace ks2::client::ui::panels::crafting {
namespace {

namespace forging = rules::forging;

class ForgeWindowTest : public CraftingTest {
 protected:
  ForgeWindow& forge(std::int64_t level, std::optional<Json> line = std::nullopt, std::uint32_t trade = 1) {
    session->forging = {0, trade, static_cast<std::uint32_t>(level)};
    NpcService s{51, "Forger"};
    s.line = std::move(line);
    return open<ForgeWindow>("forge", s);
  }
};

TEST_F(ForgeWindowTest, PagesPerLevelAndLine) {
  struct Case {
    std::int64_t level;
    std::optional<Json> line;
    std::uint32_t trade;
    int pages;
    std::vector<std::size_t> per_page;
    std::int64_t first;  // page 0's first piece
    std::int64_t last;   // the last piece shown
    std::string title;
  };
  const Case cases[] = {
      {1, std::nullopt, 1, 1, {8}, sword(1), sword(1, 7), "Forge"},
      {4, std::nullopt, 1, 2, {24, 8}, sword(4), sword(1, 7), "Forge"},
      {13, std::nullopt, 1, 4, {24, 24, 24, 24}, blade(3), sword(2, 7), "Forge"},  // level 1 out of reach
      {13, Json("0:1"), 1, 1, {13}, blade(3, 1), sword(1, 1), "Female Human Weapon"},
      {13, Json::array({0, 1}), 1, 1, {13}, blade(3, 1), sword(1, 1), "Female Human Weapon"},
      {13, Json("9:9"), 1, 4, {24, 24, 24, 24}, blade(3), sword(2, 7), "Forge"},  // not a line: every line
      {5, Json("0:1"), 0, 1, {0}, 0, 0, "Forge"},                                 // no trade
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    ForgeWindow& w = forge(c.level, c.line, c.trade);
    EXPECT_EQ(w.pages(), c.pages);
    std::int64_t last = 0;
    for (int p = 0; p < c.pages; ++p) {
      w.set_page(p);
      const auto listed = w.stock();
      ASSERT_EQ(listed.size(), c.per_page[static_cast<std::size_t>(p)]);
      if (p == 0 && !listed.empty()) {
        EXPECT_EQ(listed.front().type, c.first);
      }
      if (!listed.empty()) last = listed.back().type;
      EXPECT_FALSE(!listed.empty() && listed.front().price != 0);
    }
    EXPECT_EQ(last, c.last);
    EXPECT_EQ(w.title(), c.title);
    w.set_page(9);  // clamped to the last page
    EXPECT_EQ(w.page_state.page, c.pages - 1);
  }
}

TEST_F(ForgeWindowTest, WhatACraftTakesAndPays) {
  session->inventory = {{0, {u(ore(4)), 2}}, {3, {u(ore(4)), 1}}, {5, {u(DRAGON), 1}}};
  struct Case {
    std::int64_t level;
    std::optional<std::int64_t> pick;
    std::int64_t ore, wanted, held, exp, gold;
  };
  const Case cases[] = {
      {4, std::nullopt, ore(4), 1, 3, 50, 60'000},  // nothing picked: the forger's own level
      {4, sword(4, 3), ore(4), 1, 3, 50, 60'000},
      {4, sword(2), ore(2), 1, 0, 0, 30'000},       // below the forger's level: no EXP
      {13, blade(3), DRAGON, 2, 1, 50, 2'000'000},  // a Holy tier: its stones and gold
      {13, blade(1), 31012, 2, 0, 0, 2'000'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pick.value_or(0));
    ForgeWindow& w = forge(c.level);
    if (c.pick) {
      for (int p = 0; p < w.pages() && !w.picked_cell(); ++p) {
        w.set_page(p);
        const auto listed = w.stock();
        for (std::size_t i = 0; i < listed.size(); ++i)
          if (listed[i].type == *c.pick) click(test::bag_cell(w, static_cast<int>(i)));
      }
      ASSERT_EQ(w.picked_type, c.pick);
    }
    EXPECT_EQ(w._ore(), std::make_tuple(c.ore, c.wanted, c.held));
    EXPECT_EQ(forging::craft_exp(w._level(), w._picked_level()), c.exp);
    EXPECT_EQ(w._cost().gold, c.gold);
  }
}

TEST_F(ForgeWindowTest, ThePickIsThePieceNotTheCell) {
  ForgeWindow& w = forge(3);
  click(test::bag_cell(w, 10));  // level 2, line 2
  ASSERT_EQ(w.picked_type, sword(2, 2));
  EXPECT_EQ(played(), (std::vector<std::string>{"Button02"}));
  // A level push re-lists the grid with level 4 first: the piece stays picked where it went.
  session->forging.level = 4;
  EXPECT_EQ(w.picked_cell(), 18);
  EXPECT_EQ(w.picked_type, sword(2, 2));
  // A push that takes the trade away takes the piece with it.
  session->forging.type_code = 2;
  w.answered({});
  EXPECT_FALSE(w.picked_type);
  // A page change drops the pick; the current tab changes nothing.
  session->forging = {0, 1, 4};
  click(test::bag_cell(w, 0));
  ASSERT_TRUE(w.picked_type);
  const Rect tab = bag::tab_rect(1);
  played().clear();
  click({w.rect.x + tab.x + 3, w.rect.y + tab.y + 3});
  EXPECT_EQ(w.page_state.page, 1);
  EXPECT_FALSE(w.picked_type);
  EXPECT_EQ(played(), (std::vector<std::string>{"Button02"}));
  // A level-1 forger's grid holds eight pieces: a click past them changes nothing.
  ForgeWindow& one = forge(1);
  click(test::bag_cell(one, 20));
  EXPECT_FALSE(one.picked_type);
  EXPECT_TRUE(played().empty());
}

TEST_F(ForgeWindowTest, WhatConfirmSends) {
  test::RequestRecorder rec(3);
  ASSERT_TRUE(rec.ready());
  use(rec.session());
  ForgeWindow& w = forge(3);
  confirm(w);  // nothing picked: nothing sent, no sound
  EXPECT_TRUE(played().empty());
  click(test::bag_cell(w, 10));
  played().clear();
  confirm(w);  // 1: the craft of the piece
  EXPECT_EQ(played(), (std::vector<std::string>{"Button01"}));
  session->forging.level = 4;      // re-listed: the same piece, another cell
  confirm(w);                      // 2
  session->forging.type_code = 4;  // gone from the stock: nothing
  confirm(w);
  rec.session().request_inventory();  // 3: nothing came in between
  const auto got = rec.frames();
  ASSERT_EQ(got.size(), 3u);
  for (int i : {0, 1}) {
    EXPECT_EQ(got[i].key(), (std::pair{forging::OP_QUEST, forging::SUB_FORGE_REQUEST}));
    EXPECT_EQ(got[i].body, words({forging::CRAFT, 51, u(sword(2, 2))}));
  }
  EXPECT_EQ(got[2].subop, net::session::SUB_INVENTORY);
}

// The EXP field reads whole, starting where its box does: a balance in the tens of
// thousands with its next threshold runs on over the panel right of the box rather than
// be cut; a short one stays in its box.
TEST_F(ForgeWindowTest, TheExpFieldReadsWholeFromItsBox) {
  ForgeWindow& w = forge(9);
  const Rect box = bag::low(ForgeWindow::TOTAL);
  const auto reads = [&](const std::string& s, const Rect& room) {
    auto scope = text::tight_face();
    return text::text_width(s, text::SIZE_SMALL) <= room.w - 2;
  };
  for (const std::int64_t balance : {std::int64_t{24'000}, std::int64_t{1'000'000}, std::int64_t{0}}) {
    session->forging.exp = static_cast<std::uint32_t>(balance);
    const std::string exp = w.exp_text();
    SCOPED_TRACE(exp);
    EXPECT_EQ(exp.find("+50  " + ui::panels::_fmt(balance)), 0u);
    const Rect room = w.field_room(box, exp);
    EXPECT_TRUE(reads(exp, room));
    EXPECT_EQ(room.x, box.x);
    EXPECT_EQ(room.y, box.y);
    EXPECT_LE(room.x + room.w, w.rect.w);
  }
  EXPECT_EQ(w.field_room(box, "+50  0").w, box.w) << "a short value keeps its box";
}

// A value that runs on past its box takes the box with it: the art's right edge stands at
// the end of the room the value reads in, and no edge runs through the value.
TEST_F(ForgeWindowTest, AValueThatRunsOnPastItsBoxTakesTheBoxsEdgeWithIt) {
  ForgeWindow& w = forge(9);
  w._move_to(0, 0);
  session->forging.exp = 24'000;
  const Rect box = bag::low(ForgeWindow::TOTAL);
  const std::string exp = w.exp_text();
  const Rect room = w.field_room(box, exp);
  ASSERT_GT(room.w, box.w);  // the case is real: the value runs on
  EXPECT_LT(room.x + room.w, w.rect.w - ForgeWindow::PANEL_MARGIN) << "the room ends where the value does";
  // The art's box gets a right edge of its own colour, so that it can be found.
  ASSERT_TRUE(w.surf);
  constexpr gfx::Rgba EDGE{255, 0, 255, 255};
  const int edge_x = box.x + box.w - 1;
  for (int y = box.y; y < box.y + box.h; ++y) gfx::set_pixel(w.surf, edge_x, y, EDGE);
  gfx::Surface screen = gfx::make_surface({300, 360}, false);
  gfx::fill(screen.get(), {30, 50, 70, 255});
  w.draw(screen.get());
  // (The rows inside the box's top and bottom: the Confirm button's edge may stand on them.)
  const auto edge_rows = [&](int x) {
    int n = 0;
    for (int y = box.y + 1; y + 1 < box.y + box.h; ++y)
      n += gfx::pixel(screen.get(), w.rect.x + x, w.rect.y + y) == EDGE;
    return n;
  };
  EXPECT_EQ(edge_rows(edge_x), 0) << "the old edge runs through the value";
  EXPECT_EQ(edge_rows(room.x + room.w - 1), box.h - 2) << "the edge stands at the room's end";
  // A value that fits keeps its box and its edge.
  ForgeWindow& fits = forge(1);
  fits._move_to(0, 0);
  const std::string short_exp = fits.exp_text();
  ASSERT_EQ(fits.field_room(box, short_exp).w, box.w) << short_exp;
  for (int y = box.y; y < box.y + box.h; ++y) gfx::set_pixel(fits.surf, edge_x, y, EDGE);
  gfx::fill(screen.get(), {30, 50, 70, 255});
  fits.draw(screen.get());
  EXPECT_EQ(edge_rows(edge_x), box.h - 2);
}

TEST_F(ForgeWindowTest, Golden) {
  session->inventory = {{0, {u(ore(3)), 1}}};  // not the ore asked: held 0, red
  session->gold = 20'000;                      // short of the 30,000: red
  ForgeWindow& w = forge(4, Json("2:1"));      // titled with its line
  session->forging.exp = 1234;
  w._move_to(0, 0);
  w.set_page(0);
  click(test::bag_cell(w, 2));  // a level-2 piece
  wm->handle_event(test::motion(test::bag_cell(w, 3)));
  gfx::Surface screen = gfx::make_surface({300, 360}, false);
  gfx::fill(screen.get(), {30, 50, 70, 255});
  w.draw(screen.get());
  EXPECT_TRUE(test::matches_golden(screen.get(), "forge_window"));
}

}  // namespace
}  // namespace ks2::client::ui::panels::crafting
