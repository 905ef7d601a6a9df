// The Gear Making board on generated art: drops by region (the wider drop boxes), the
// press and hover regions, the refusals, the dots and the give-up on injected frame
// times, a late answer, the stale-slot table asserting the 28-byte roll through the
// scripted TLS server or that nothing was sent, the line cells' texts, the bag window
// moved aside on opening, and golden images of the board.
#include "client/ui/panels/crafting/gearmaking.h"

#include "client/gfx/surface.h"
#include "rules/holy/wire.h"
#include "tests/client/ui/panels/crafting/fixture.h"
#include "tests/support/golden.h"

namespace ks2::client::ui::panels::crafting {
namespace {

namespace holy = rules::holy;
using G = GearMakingWindow;

const Json ROLLED = {{"base", Json::array()},
                     {"fixed", Json::array()},
                     {"rolled",
                      {{"b", "res_fire", 15},
                       {"b", "crit_rate", 12},
                       {"n", "water", 6},
                       {"m", "sleep", 4},
                       {"b", "hp", -50},
                       {"b", "berserk_dmg", 10},
                       {"b", "atk", 1800}}}};

class GearMakingTest : public CraftingTest {
 protected:
  G& board() {
    G& w = open<G>("gearmaking", {382, "Holy Enchanter"});
    w._move_to(0, 0);
    return w;
  }
  void standard_bag() {
    session->inventory = {{0, {u(blade(1)), 1}}, {1, {u(FLAME), 2}},    {2, {u(FLAME2), 1}},
                          {3, {u(FLAME), 1}},    {4, {u(DELICATE), 1}}, {5, {u(POTION), 3}},
                          {6, {u(blade(2)), 1}}};
    session->bag_holy = {{0, ROLLED}};
  }
  std::vector<std::optional<std::uint32_t>> mats(const G& w) {
    std::vector<std::optional<std::uint32_t>> out;
    for (std::size_t i = 0; i < w.mats.size(); ++i) out.push_back(w.mat_slot(i));
    return out;
  }
  std::string notice() const { return world.notices.visible() ? world.notices.line() : std::string(); }
};

TEST_F(GearMakingTest, DropsByRegion) {
  standard_bag();
  constexpr auto N = std::nullopt;
  using M = std::vector<std::optional<std::uint32_t>>;
  struct Case {
    std::vector<std::pair<int, Point>> drops;  // (bag slot, window point)
    bool last_taken;
    std::optional<std::uint32_t> piece;
    M mats;
    std::string_view notice;
  };
  const Case cases[] = {
      {{{0, {150, 40}}}, true, 0, {N, N, N, N}, ""},                  // a piece anywhere but a "+" slot
      {{{0, {33, 180}}}, true, 0, {N, N, N, N}, ""},                  // 4 pixels left of the first "+" slot
      {{{0, {34, 180}}}, false, N, {N, N, N, N}, G::WRONG_DROP},      // 3 pixels left: on it
      {{{0, {150, 40}}, {6, {50, 100}}}, true, 6, {N, N, N, N}, ""},  // a second piece replaces the first
      {{{1, {170, 180}}}, true, N, {1, N, N, N}, ""},                 // to the first free slot
      {{{1, {35, 100}}}, false, N, {N, N, N, N}, G::WRONG_DROP},      // 5 pixels left of the big slot: on it
      {{{1, {34, 100}}}, true, N, {1, N, N, N}, ""},
      {{{1, {0, 0}}, {1, {0, 0}}, {1, {0, 0}}}, false, N, {1, 1, N, N}, ""},  // two in the stack: silent
      {{{4, {50, 190}}}, false, N, {N, N, N, N}, G::NO_ROLL},
      {{{5, {150, 40}}}, false, N, {N, N, N, N}, G::WRONG_DROP},
      {{{1, {0, 0}}, {1, {0, 0}}, {2, {0, 0}}, {3, {0, 0}}, {3, {0, 0}}}, false, N, {1, 1, 2, 3}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.drops.size() << " drops, first at " << c.drops[0].second.x << ","
                                      << c.drops[0].second.y);
    G& w = board();
    world.notices.hide();
    bool taken = false;
    for (const auto& [slot, at] : c.drops) taken = w.accept_drop({"bag", slot}, at);
    EXPECT_EQ(taken, c.last_taken);
    EXPECT_EQ(w.piece_slot(), c.piece);
    EXPECT_EQ(mats(w), c.mats);
    EXPECT_EQ(notice(), c.notice);
  }
  G& w = board();
  EXPECT_FALSE(w.accept_drop({"vault", 0}, {150, 40}));
  EXPECT_FALSE(w.accept_drop({"bag", 17}, {150, 40}));  // an empty slot
}

TEST_F(GearMakingTest, PressesAndHover) {
  standard_bag();
  const std::pair<Point, std::optional<std::string>> regions[] = {
      {{35, 84}, "piece"},     {{78, 127}, "piece"},       {{34, 100}, std::nullopt},
      {{37, 175}, "mat0"},     {{34, 180}, std::nullopt},  {{265, 210}, "mat3"},
      {{122, 286}, "confirm"}, {{189, 300}, std::nullopt}, {{150, 40}, std::nullopt}};
  G& w = board();
  for (const auto& [at, region] : regions) EXPECT_EQ(w._at(at), region) << at.x << "," << at.y;
  w.accept_drop({"bag", 0}, {50, 100});
  for (int i = 0; i < 2; ++i) w.accept_drop({"bag", 1}, {0, 0});
  const auto at = [&w](int x, int y) { return Point{w.rect.x + x, w.rect.y + y}; };
  wm->handle_event(test::motion(at(50, 100)));
  EXPECT_EQ(w.hot, "piece");
  EXPECT_TRUE(w.tooltip);
  wm->handle_event(test::motion(at(180, 190)));  // an empty "+" slot: no card
  EXPECT_EQ(w.hot, "mat2");
  EXPECT_FALSE(w.tooltip);
  played().clear();
  click(at(110, 190), 3);  // a right press takes the second Carnelian back, the board stays
  EXPECT_EQ(mats(w),
            (std::vector<std::optional<std::uint32_t>>{1, std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_TRUE(wm->is_open("gearmaking"));
  click(at(130, 290), 3);  // right on Confirm: nothing, open
  EXPECT_TRUE(wm->is_open("gearmaking"));
  w.rolling = 0.0;  // during the dots nothing is taken back
  click(at(50, 100));
  EXPECT_TRUE(w.piece);
  w.rolling.reset();
  click(at(50, 100));
  EXPECT_FALSE(w.piece);
  EXPECT_EQ(played(), (std::vector<std::string>{"Button02", "Button02"}));
  w.accept_drop({"bag", 1}, {0, 0});  // the freed second slot is the first free one again
  EXPECT_EQ(w.mat_slot(1), 1u);
  click(at(150, 320), 3);  // right outside the regions: the board closes
  wm->update(0.0);
  EXPECT_FALSE(wm->is_open("gearmaking"));
}

TEST_F(GearMakingTest, DotsAndTheGiveUpOnFrameTime) {
  struct Case {
    std::vector<double> dts;            // frame times after Confirm
    std::optional<std::size_t> answer;  // the answer arrives before this frame
    std::vector<int> dots;              // dots after each frame
  };
  const Case cases[] = {
      {{0.0, 0.13, 0.12, 0.12, 0.12, 0.12, 0.12, 0.5}, std::nullopt, {1, 2, 3, 4, 5, 6, 7, 7}},
      {{0.3, 0.3, 0.3}, 1, {3, 6, 0}},               // an early answer holds until 0.84 s
      {{0.5, 0.5, 1.0}, 2, {5, 7, 0}},               // a later one ends at the next frame
      {{3.0, 2.99, 0.02}, std::nullopt, {7, 7, 0}},  // given up at 6.0 s
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dts.size());
    G& w = board();
    w.rolling = 0.0;
    EXPECT_EQ(w.dots(), 1);
    for (std::size_t i = 0; i < c.dts.size(); ++i) {
      if (c.answer == i) w.answered({1, 10, 0, 0, "Nothing."});
      w.update(c.dts[i]);
      EXPECT_EQ(w.dots(), c.dots[i]) << i;
    }
  }
  // A late answer after the give-up still clears the row on success.
  standard_bag();
  G& w = board();
  for (int i = 0; i < 2; ++i) w.accept_drop({"bag", 1}, {0, 0});
  w.answered({0, 10, 0, 0, "Rolled."});
  EXPECT_FALSE(w.answer);
  EXPECT_EQ(w.mat_slot(0), std::nullopt);
}

TEST_F(GearMakingTest, ConfirmRefusalsAndTheStaleTable) {
  standard_bag();
  {  // Offline: the piece first, then four Carnelians; nothing sent, no dots.
    G& w = board();
    w._confirm();
    EXPECT_EQ(notice(), G::NO_PIECE);
    w.accept_drop({"bag", 0}, {50, 100});
    for (const int s : {1, 1, 2}) w.accept_drop({"bag", s}, {0, 0});
    w._confirm();
    EXPECT_EQ(notice(), holy::REFUSE_FEW_CARNELIANS);
    w.accept_drop({"bag", 3}, {0, 0});
    played().clear();
    w._confirm();
    EXPECT_FALSE(w.rolling);
    EXPECT_TRUE(played().empty());
  }
  using Bag = bag::Bag;
  using Lines = net::session::HolyBySlot;
  struct Case {
    std::string name;
    std::function<void(Bag&, Lines&)> change;
    bool sent;
  };
  const Case cases[] = {
      {"unchanged", [](Bag&, Lines&) {}, true},
      {"piece sorted away", [](Bag& b, Lines&) { std::swap(b[0], b[6]); }, false},
      {"another piece's lines", [](Bag&, Lines& l) { l[0] = Json::object(); }, false},
      {"a Carnelian used up", [](Bag& b, Lines&) { b.erase(2); }, false},
      {"a stack shrank", [](Bag& b, Lines&) { b[1].second = 1; }, false},
      {"a stack refilled",
       [](Bag& b, Lines&) {
         b[3] = {u(DELICATE), 1};
       },
       false},
  };
  std::size_t sends = 0;
  for (const Case& c : cases) sends += c.sent ? 1 : 0;
  test::RequestRecorder rec(sends + std::size(cases) + 1);  // each opening asks for the bag
  ASSERT_TRUE(rec.ready());
  use(rec.session());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    standard_bag();
    G& w = board();
    w.accept_drop({"bag", 0}, {50, 100});
    for (const int s : {1, 1, 2, 3}) w.accept_drop({"bag", s}, {0, 0});
    c.change(session->inventory, session->bag_holy);
    played().clear();
    w._confirm();
    EXPECT_EQ(w.rolling.has_value(), c.sent);
    EXPECT_EQ(played(), c.sent ? std::vector<std::string>{"Button01"} : std::vector<std::string>{});
    w._confirm();  // a second Confirm while the dots run does nothing
  }
  rec.session().request_inventory();
  const auto got = sent(rec);
  ASSERT_EQ(got.size(), sends);
  EXPECT_EQ(got[0].subop, holy::SUB_HOLY_ROLL);
  EXPECT_EQ(got[0].body, words({holy::ROLL, 382, 0, 1, 1, 2, 3}));
}

TEST_F(GearMakingTest, LineCells) {
  const std::tuple<Json, std::string, std::string> lines[] = {
      {{"b", "res_fire", 15}, "Fire Res", "+15"},
      {{"b", "res_light", 9}, "Flash Res", "+9"},
      {{"b", "res_physical", 19}, "Melee Res", "+19"},
      {{"b", "crit_rate", 12}, "Critical Rate", "+12%"},
      {{"b", "crit_dmg", 12}, "Critical Dmg", "+12"},
      {{"b", "berserk_dmg", 10}, "Berserk Dmg", "+10%"},
      {{"b", "dex", 22}, "Agility", "+22"},
      {{"b", "atk", 1800}, "Attack", "+1800"},
      {{"b", "hp", -50}, "Health", "-50"},
      {{"b", "hp", 0}, "Health", "+0"},
      {{"n", "chaos", 8}, "Neglect", "Chaos 8"},
      {{"n", "water", 6}, "Neglect", "Ice 6"},
      {{"m", "fire", 10}, "Max", "Fire 10"},
      {{"m", "sleep", 4}, "Max", "Hypnotize 4"},
      {{"m", "aether", 3}, "Max", "Aether 3"},
  };
  for (const auto& [line, name, figure] : lines) {
    EXPECT_EQ(G::cell_rows(line), std::pair(name, figure)) << line.dump();
  }
  standard_bag();
  G& w = board();
  w.accept_drop({"bag", 0}, {50, 100});
  EXPECT_EQ(w.piece_lines().size(), 7u);
}

TEST_F(GearMakingTest, OpeningMovesTheBagAside) {
  G& w = board();
  Window* bag_window = wm->get("inventory");
  ASSERT_TRUE(bag_window);
  EXPECT_TRUE(wm->is_open("inventory"));
  EXPECT_EQ(wm->order().back(), "gearmaking");
  bag_window->rect.x = 100;
  w.rect.x = 8;
  wm->open("gearmaking");
  EXPECT_EQ(bag_window->rect.x, std::min(w.rect.right() + 8, SCREEN_W - bag_window->rect.w));
  EXPECT_EQ(wm->order().back(), "gearmaking");
}

TEST_F(GearMakingTest, StacksDraggedFromTheBagWindow) {
  standard_bag();
  G& w = board();
  Window* bag_window = wm->get("inventory");
  ASSERT_TRUE(bag_window && wm->is_open("inventory"));
  bag_window->rect = {316, 85, 380, 440};  // the stand-in art has no equipment panel
  const auto cell = [bag_window](int i) {
    return Point{bag_window->rect.x + 43 + 40 * (i % 6) + 17, bag_window->rect.y + 267 + 40 * (i / 6) + 17};
  };
  const auto held_motion = [](Point p) {
    Event e = test::motion(p);
    e.buttons = SDL_BUTTON_LMASK;
    return e;
  };
  const auto drag = [&](int from, Point to) {
    wm->handle_event(test::press(cell(from)));
    wm->handle_event(held_motion({cell(from).x - 20, cell(from).y - 10}));
    wm->handle_event(held_motion(to));
    wm->handle_event(test::release(to));
  };
  drag(0, {w.rect.x + 57, w.rect.y + 106});
  EXPECT_EQ(w.piece_slot(), 0u);
  for (int i = 0; i < 2; ++i) drag(1, {w.rect.x + 55, w.rect.y + 193});
  EXPECT_EQ(mats(w), (std::vector<std::optional<std::uint32_t>>{1, 1, std::nullopt, std::nullopt}));
}

TEST_F(GearMakingTest, Golden) {
  standard_bag();
  session->gold = 12'345'678;
  session->forging = {1234, 1, 5};
  G& w = board();
  w.accept_drop({"bag", 0}, {50, 100});
  for (const int s : {1, 1, 2}) w.accept_drop({"bag", s}, {0, 0});
  wm->handle_event(test::motion({w.rect.x + 120, w.rect.y + 190}));
  gfx::Surface screen = gfx::make_surface({310, 340}, false);
  gfx::fill(screen.get(), {30, 50, 70, 255});
  w.draw(screen.get());
  EXPECT_TRUE(test::matches_golden(screen.get(), "gear_making_lines"));
  w.rolling = 0.4;
  wm->handle_event(test::motion({w.rect.x + 130, w.rect.y + 290}));
  gfx::fill(screen.get(), {30, 50, 70, 255});
  w.draw(screen.get());
  EXPECT_TRUE(test::matches_golden(screen.get(), "gear_making_dots"));
}

}  // namespace
}  // namespace ks2::client::ui::panels::crafting
