// The bag panel window over generated art: its composite, the page a grid shows, tab
// clicks and the wheel, the hover card of a piece, and a golden image.
#include "client/ui/panels/bag/bag.h"

#include <gtest/gtest.h>

#include "client/gfx/surface.h"
#include "client/shell/events.h"
#include "client/ui/manager.h"
#include "client/ui/tooltip/rows.h"
#include "client/ui/window_types.h"
#include "rules/holy/install.h"
#include "rules/holy/lines.h"
#include "rules/holy/wire.h"
#include "rules/items/bonus.h"
#include "rules/items/effects.h"
#include "rules/shapeshift/card.h"
#include "tests/support/golden.h"
#include "tests/support/item_tables.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/probe_windows.h"
#include "tests/support/screen_kit_art.h"
#include "tests/support/window_art.h"

namespace ks2::client::ui::panels {
namespace {

class BagPanelTest : public ::testing::Test {
 protected:
  BagPanelTest() {
    test::write_window_art(art);
    app = test::make_kit_app(rig, art);
    rig.probe->session->real_session = &offline.s;
    core::ByteWriter dump;
    const std::pair<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> stacks[] = {
        {0, {1, 5}}, {3, {2, 1}}, {23, {3, 99}}, {30, {4, 12}}};
    dump.u32(static_cast<std::uint32_t>(std::size(stacks)));
    for (const auto& [slot, st] : stacks) dump.u32(slot).u32(1).u32(st.second).u32(st.first).u32(0).u32(0);
    offline.feed(net::session::OP_STATUS, net::session::SUB_INVENTORY, dump.take());
  }
  Event click(Point p, int button = SDL_BUTTON_LEFT) {
    Event e;
    e.type = EventType::MOUSEBUTTONDOWN;
    e.pos = p;
    e.button = button;
    return e;
  }
  test::KitArt art;
  test::ShellRig rig;
  std::unique_ptr<App> app;
  test::OfflineSession offline;
};

TEST_F(BagPanelTest, PagesThroughTheBag) {
  const auto made = make_window<BagPanel>(*app, Character{});
  BagPanel* panel = made.get();
  ASSERT_NE(panel->surf, nullptr);
  EXPECT_EQ(panel->surf->w, 280);        // max(280, 2 + 276)
  EXPECT_EQ(panel->surf->h, 217 + 120);  // the lower panel's height under LOWER_Y
  EXPECT_EQ(panel->contents().size(), 4u);
  const Point origin{panel->rect.x, panel->rect.y};
  EXPECT_TRUE(panel->handle_event(click({origin.x + 140 + 3, origin.y + 20})));  // tab II
  EXPECT_EQ(panel->page_state.page, 1);
  EXPECT_FALSE(panel->scroll_by(0));
  EXPECT_TRUE(panel->scroll_by(-3));
  EXPECT_EQ(panel->page_state.page, 0);
  EXPECT_FALSE(panel->scroll_by(-1));
  // Hovering a piece sets the card; a page change clears it.
  Event move;
  move.type = EventType::MOUSEMOTION;
  move.pos = Point{origin.x + 30, origin.y + 60};
  panel->handle_event(move);
  EXPECT_EQ(panel->page_state.hot, 0);
  EXPECT_NE(panel->tooltip, nullptr);
  EXPECT_TRUE(panel->set_page(3));
  EXPECT_EQ(panel->tooltip, nullptr);
  EXPECT_FALSE(panel->page_state.hot);
  // The icon of a type the art lacks is a cached 1 x 1 clear surface.
  SDL_Surface* missing = panel->icon(4000);
  EXPECT_EQ(missing->w, 1);
  EXPECT_EQ(panel->icon(4000), missing);
}

// A window built on the bag panel that lists every kind of kept box (the give window's
// and the trade window's lists, and a count box), and one that does not page.
class BoxedBag final : public BagPanel {
 public:
  using BagPanel::BagPanel;
  static constexpr Rect GIFT[] = {{10, 10, 36, 36}};
  static constexpr Rect GIFT_QTY[] = {{10, 50, 40, 18}};
  static constexpr Rect MINE[] = {{60, 10, 36, 36}};
  static constexpr Rect MINE_QTY[] = {{60, 50, 40, 18}};
  static constexpr Rect THEIRS[] = {{110, 10, 36, 36}};
  KeptBoxes kept_boxes() const override {
    return {GIFT, GIFT_QTY, MINE, MINE_QTY, THEIRS, Rect{160, 50, 40, 18}};
  }
};
class FlatBag final : public BagPanel {
 public:
  using BagPanel::BagPanel;
  bool paged() const override { return false; }
};

TEST_F(BagPanelTest, TabPressesAreTakenBeforeTheWindowAndSoundOnlyOnAChange) {
  auto panel = make_window<BagPanel>(*app, Character{});
  panel->_move_to(100, 100);
  auto& played = test::effect_audio(*app).played;
  const Point tab_i{100 + 108 + 5, 100 + 20};
  const Point tab_ii{100 + 140 + 5, 100 + 20};
  Event move;
  move.type = EventType::MOUSEMOTION;
  move.pos = Point{100 + 30, 100 + 60};
  panel->handle_event(move);
  ASSERT_NE(panel->tooltip, nullptr);
  // The tab of the page shown: taken silently, the card kept, no drag.
  EXPECT_TRUE(panel->handle_event(click(tab_i)));
  EXPECT_TRUE(played.empty());
  EXPECT_NE(panel->tooltip, nullptr);
  EXPECT_FALSE(panel->dragging());
  // Another tab: that page, one "Button02", no hover and no card until the pointer moves.
  EXPECT_TRUE(panel->handle_event(click(tab_ii)));
  EXPECT_EQ(panel->page_state.page, 1);
  EXPECT_EQ(played, std::vector<std::string>{"Button02"});
  EXPECT_EQ(panel->tooltip, nullptr);
  EXPECT_FALSE(panel->page_state.hot);
  EXPECT_FALSE(panel->dragging());
  // A window that does not page: the press where a tab would be is the title band's.
  auto flat = make_window<FlatBag>(*app, Character{});
  flat->_move_to(100, 100);
  EXPECT_TRUE(flat->handle_event(click(tab_ii)));
  EXPECT_EQ(flat->page_state.page, 0);
  EXPECT_TRUE(flat->dragging());
  EXPECT_EQ(played.size(), 1u);
}

TEST_F(BagPanelTest, RightPressesKeepTheWindowOverCellsAndKeptBoxesOnly) {
  struct Case {
    const char* where;
    Point local;
    bool boxed_keeps;
    bool plain_keeps;
  };
  const Point low{bag::LAYOUT.lower_x, bag::LAYOUT.lower_y};
  const Case cases[] = {
      {"an empty grid cell", {25 + 40 + 2, 55 + 2}, true, true},
      {"a held grid cell", {25 + 2, 55 + 2}, true, true},
      {"a gift slot", {low.x + 10, low.y + 10}, true, false},
      {"a gift count, last pixel", {low.x + 49, low.y + 67}, true, false},
      {"just past a gift count", {low.x + 50, low.y + 67}, false, false},
      {"one of my slots", {low.x + 70, low.y + 20}, true, false},
      {"one of my counts", {low.x + 70, low.y + 55}, true, false},
      {"the other side's slot", {low.x + 120, low.y + 20}, true, false},
      {"the other side's count box (not listed)", {low.x + 120, low.y + 55}, false, false},
      {"the count box", {low.x + 165, low.y + 55}, true, false},
      {"the panel's art", {5, 150}, false, false},
  };
  for (const Case& c : cases) {
    for (const bool boxed : {true, false}) {
      std::unique_ptr<BagPanel> panel =
          boxed ? std::unique_ptr<BagPanel>(make_window<BoxedBag>(*app, Character{}))
                : make_window<BagPanel>(*app, Character{});
      panel->_move_to(0, 0);
      EXPECT_TRUE(panel->handle_event(click(c.local, SDL_BUTTON_RIGHT))) << c.where;
      EXPECT_EQ(!panel->want_close, boxed ? c.boxed_keeps : c.plain_keeps)
          << c.where << (boxed ? " (boxed)" : "");
    }
  }
}

TEST_F(BagPanelTest, TheTipCarriesTheSessionsRecordsOfTheSlot) {
  using namespace net::session;
  rules::items::set_holy_lines_reader([](core::ByteView body) {
    rules::items::HolyPieces pieces;
    if (!body.empty())
      pieces.first[3] = core::Json{{"base", core::Json::array({core::Json::array({"w", "atk", 5})})}};
    return pieces;
  });
  offline.feed(OP_STATUS, SUB_HOLY_LINES, core::Bytes{1});
  rules::items::set_holy_lines_reader({});
  core::ByteWriter gems;
  gems.u32(1).u32(3).u32(4001).u32(4003).u32(4002);
  offline.feed(OP_STATUS, SUB_SOCKETS, gems.take());
  core::ByteWriter stones;
  stones.u32(1).u32(23).u32(2).u32(1).u32(0).u32(7).u32(65535).u32(0);
  offline.feed(OP_STATUS, SUB_BAG_STONES, stones.take());
  core::ByteWriter marks;
  marks.u32(0).u32(0).u32(0).u32(1).u32(0).u32(7).u32(10).u32(20);
  offline.feed(OP_WORLD, SUB_SCROLL_MARK, marks.take());

  auto panel = make_window<BagPanel>(*app, Character{});
  // A slot of nothing, and a slot the session has nothing for.
  for (const std::optional<std::uint32_t> slot :
       {std::optional<std::uint32_t>{}, std::optional<std::uint32_t>{30}}) {
    EXPECT_TRUE(panel->_seated(slot).empty());
    EXPECT_TRUE(panel->_holy(slot).is_null());
    EXPECT_TRUE(panel->_stone(slot).is_null());
    EXPECT_TRUE(panel->_mark(slot).is_null());
  }
  EXPECT_TRUE(panel->tip_for(30, 1).stone.is_null());
  EXPECT_TRUE(panel->tip_for(30, 1).mark.is_null());
  EXPECT_EQ(panel->_seated(3), (std::vector<std::int64_t>{4001, 4003, 4002}));
  EXPECT_EQ(panel->_holy(3).dump(), R"({"base":[["w","atk",5]]})");
  EXPECT_EQ(panel->tip_for(23, 1).stone.dump(), R"({"grade":2,"lines":[["hit",7]],"perfect":true})");
  EXPECT_EQ(panel->_stone(23), panel->tip_for(23, 1).stone);
  EXPECT_EQ(panel->_mark(0).dump(), R"({"map":7,"x":10,"y":20})");
  EXPECT_TRUE(panel->_mark(30).is_null());
  const tooltip::ItemTip tip = panel->tip_for(3, 2);
  EXPECT_EQ(tip.seated, (std::vector<std::int64_t>{4001, 4003, 4002}));
  EXPECT_EQ(tip.holy, panel->_holy(3));
  // The hover over slot 0 takes its mark.
  EXPECT_EQ(panel->tip_for(0, 1).mark.dump(), R"({"map":7,"x":10,"y":20})");
  EXPECT_EQ(panel->_stone(23), panel->tip_for(23, 1).stone);
  EXPECT_EQ(panel->_mark(0), panel->tip_for(0, 1).mark);
}

// A real lines push, read by the Holy Set's reader, reaches the card of the piece.
TEST_F(BagPanelTest, TheCardShowsAPiecesHolyLinesFromThePush) {
  rules::holy::install();
  const core::Json inv{
      {"3",
       {{"holy", core::Json::parse(R"({"base":[["b","str",14]],"fixed":[["b","res_fire",15]],)"
                                   R"("rolled":[["n","fire",8],["b","bogus",1]]})")}}}};
  offline.feed(net::session::OP_STATUS, net::session::SUB_HOLY_LINES, rules::holy::lines_body(inv, nullptr));
  rules::items::set_holy_lines_reader({});
  rules::items::set_holy_bonus({});
  auto panel = make_window<BagPanel>(*app, Character{});
  const tooltip::ItemTip tip = panel->tip_for(3, 2);
  // The tip carries the piece's lines as the push stated them ...
  const core::Json doc = rules::holy::lines_of(tip.holy);
  ASSERT_TRUE(doc.contains("base"));
  EXPECT_EQ(doc["base"].dump(), R"([["b","str",14]])");
  EXPECT_FALSE(core::truthy(panel->tip_for(0, 2).holy));
  // ... and a card shows them only on gear: item 2 is none, so its card is its name and
  // an empty description.
  EXPECT_EQ(tooltip::lines_for(tip, nullptr).size(), 2u);
}

// The shapeshift rules, installed as at start-up, give the card its use line.
TEST_F(BagPanelTest, TheCardShowsWhatUsingAnItemDoes) {
  tooltip::ItemTip tip;
  tip.item_type = rules::items::REDUCTIVE_POTION;
  rules::items::set_shape_rules({});
  const auto green_rows = [&] {
    std::string all;
    for (const tooltip::Row& r : tooltip::lines_for(tip, nullptr)) {
      if (r.colour == tooltip::GREEN) all += r.text + " ";
    }
    return all;
  };
  EXPECT_EQ(green_rows().find("Restores your own shape"), std::string::npos);
  rules::shapeshift::install_item_rules();
  EXPECT_NE(green_rows().find("Restores your own shape"), std::string::npos);
  rules::items::set_shape_rules({});
}

TEST_F(BagPanelTest, SlotsDrawTheGemLevelOnGemsAndTheCountOnStacks) {
  rules::items::set_gem_rules(
      {.gem_info = [](rules::items::ItemType t) -> std::optional<rules::items::GemInfo> {
        if (t == 4001) return rules::items::GemInfo{"gem", 0, 4};
        return std::nullopt;
      }});
  auto panel = make_window<BagPanel>(*app, Character{});
  struct Case {
    std::uint32_t type, qty;
    bool level, count;
  };
  for (const Case c :
       {Case{1, 1, true, false}, Case{1, 2, true, true}, Case{2, 1, false, false}, Case{2, 2, false, true}}) {
    gfx::Surface s = gfx::make_surface({40, 40}, false);
    gfx::fill(s.get(), {200, 200, 200, 255});
    panel->_draw_slot(s.get(), {0, 0, 35, 35}, 4000 + c.type, c.qty);  // no icon: only the marks
    gfx::Surface empty = gfx::make_surface({40, 40}, false);
    gfx::fill(empty.get(), {200, 200, 200, 255});
    const bool level_drawn = gfx::pixel(s.get(), 3, 3) != gfx::pixel(empty.get(), 3, 3);
    const bool count_drawn = gfx::pixel(s.get(), 30, 30) != gfx::pixel(empty.get(), 30, 30);
    EXPECT_EQ(level_drawn, c.level) << c.type << " x " << c.qty;
    EXPECT_EQ(count_drawn, c.count) << c.type << " x " << c.qty;
  }
  rules::items::set_gem_rules({});
}

TEST_F(BagPanelTest, Golden) {
  auto panel = make_window<BagPanel>(*app, Character{});
  panel->_move_to(0, 0);
  gfx::Surface screen = gfx::make_surface({300, 350}, false);
  gfx::fill(screen.get(), {30, 50, 70, 255});
  panel->draw(screen.get());
  EXPECT_TRUE(test::matches_golden(screen.get(), "bag_panel_page0"));
  // A typed count in the first gift box, with its caret.
  panel->field(screen.get(), {58, 14, 44, 22}, "42", true);
  EXPECT_TRUE(test::matches_golden(screen.get(), "bag_panel_field"));
}

// The whole program shares one set of cards: a card one window built is the card another
// window finds, and a quest item's card follows the quest log's spots.
class QuestSpots final : public QuestLogApi {
 public:
  std::string treasure_key() const override { return key; }
  std::string key = "1:7,3,4;";
};

class ProgramCards : public test::ItemTablesTest {
 protected:
  void SetUp() override {
    test::ItemTablesTest::SetUp();
    core::Json map = entry(3001, "Old Map");
    map["quest"] = true;
    put_items("items.json", core::Json::array({map, entry(3002, "Note")}));
    test::write_window_art(art);
    app = test::make_kit_app(rig, art);
    auto log = std::make_unique<QuestSpots>();
    spots = log.get();
    app->quest_log = std::move(log);
  }
  void TearDown() override {
    app.reset();
    test::ItemTablesTest::TearDown();
  }
  test::KitArt art;
  test::ShellRig rig;
  std::unique_ptr<App> app;
  QuestSpots* spots = nullptr;
};

TEST_F(ProgramCards, OneCacheForEveryWindowAndAMovedSpotMakesANewCard) {
  const auto cards = item_cards(*app);
  EXPECT_EQ(item_cards(*app), cards);
  auto bag = make_window<BagPanel>(*app, Character{});
  SDL_Surface* quest = cards->item_card(bag->tip_for(4, 3001));
  SDL_Surface* note = cards->item_card(bag->tip_for(5, 3002));
  EXPECT_EQ(item_cards(*app)->cache().size(), 2u) << "kept from one hover to the next";
  spots->key = "1:7,9,4;";
  EXPECT_EQ(cards->item_card(bag->tip_for(5, 3002)), note) << "an item that is no quest's ignores the log";
  EXPECT_NE(cards->item_card(bag->tip_for(4, 3001)), quest) << "the quest item's spot moved";
  EXPECT_EQ(cards->cache().size(), 3u);
}

}  // namespace
}  // namespace ks2::client::ui::panels
