// The battle's drawing: the clamped conversions and pure helpers, the fighter look-ups,
// the text treatments and vitals placement, and the field and interface layers at fixed
// states against golden images (art painted in plain, distinct colours so every piece
// can be told apart).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>

#include "client/ui/fonts.h"
#include "client/world/battle/effects.h"
#include "tests/client/world/battle/battle_fixture.h"
#include "tests/support/golden.h"

namespace ks2::client::world::battle {
namespace {

using namespace test_fixture;

// ---- Pure helpers ------------------------------------------------------------------------------

TEST(DrawingHelpers, ConversionsOnNegativesAndOutOfRange) {
  // NaN compares unequal to everything, itself included, so a plain range clamp would let it
  // through to the cast. The last row fixes its result at 0 for all three conversions.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The rows separate the three roundings where they disagree. For -2.5, cutting gives -2, the
  // floor gives -3 and half-to-even gives -2. For 3.5 only half-to-even moves up to 4, while 2.5
  // goes down to 2. Values beyond int stop at INT_MIN or INT_MAX, since casting them directly is
  // undefined in C++.
  struct Case {
    double v;
    int trunc, floor, even;
  } cases[] = {{2.5, 2, 2, 2},
               {3.5, 3, 3, 4},
               {-2.5, -2, -3, -2},
               {-3.5, -3, -4, -4},
               {-0.4, 0, -1, 0},
               {1e300, INT_MAX, INT_MAX, INT_MAX},
               {-1e300, INT_MIN, INT_MIN, INT_MIN},
               {nan, 0, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(trunc_int(c.v), c.trunc) << c.v;
    EXPECT_EQ(floor_int(c.v), c.floor) << c.v;
    EXPECT_EQ(round_even_int(c.v), c.even) << c.v;
  }
}

TEST(DrawingHelpers, FillWidths) {
  // A full tag is 92 pixels and fractions are cut, so 1/3 is 30.67 and gives 30. Any positive
  // amount keeps at least one pixel: 1/1000 would be 0.09 but gives 1. A maximum of zero or below,
  // or negative hit points, gives 0, and an amount over the maximum stops at 92.
  struct Tag {
    std::int64_t hp, max;
    int w;
  } tags[] = {{500, 1000, 46},
              {1, 1000, 1},
              {1, 3, 30},
              {1000, 1000, 92},
              {0, 1000, 0},
              {5, 0, 0},
              {5, -4, 0},
              {-3, 10, 0},
              {2000, 1000, 92},
              {INT64_MAX, INT64_MAX, 92},
              {INT64_MAX / 2, INT64_MAX, 45}};
  // The last row needs exact arithmetic. INT64_MAX / 2 is a hair under half, so the width is just
  // below 46 and is cut to 45. Through a double the ratio would round to 0.5 and give 46, and a
  // plain 64-bit multiplication by 92 would overflow.
  for (const auto& t : tags) EXPECT_EQ(tag_fill_width(t.hp, t.max), t.w) << t.hp << "/" << t.max;
  // The bar's fills differ from the name tag here: 0.4 of a pixel becomes 0, with no one-pixel
  // minimum.
  EXPECT_EQ(fill_width(100, 0.004), 0) << "less than a pixel draws nothing";
  EXPECT_EQ(fill_width(100, clamped_fraction(150, 100)), 100);
  EXPECT_EQ(fill_width(100, clamped_fraction(-5, 100)), 0);
  EXPECT_EQ(fill_width(100, clamped_fraction(5, 0)), 0);
  // The fraction is limited inside fill_width too, so even an infinite one gives the full width
  // and not an undefined cast.
  EXPECT_EQ(fill_width(100, std::numeric_limits<double>::infinity()), 100);
}

TEST(DrawingHelpers, LogLineParts) {
  // The two-space separator is a piece of its own, in the label's ink, and appears only when both
  // the label and the actor are present. With one of them empty there is a single piece, and with
  // both empty there is none.
  struct Case {
    const char* label;
    const char* actor;
    std::vector<TextPiece> parts;
  } cases[] = {
      {"", "", {}},
      {"Attack", "", {{"Attack", LOG_LABEL_INK}}},
      {"", "Tom", {{"Tom", LOG_ACTOR_INK}}},
      {"Attack", "Tom", {{"Attack", LOG_LABEL_INK}, {"  ", LOG_LABEL_INK}, {"Tom", LOG_ACTOR_INK}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(log_line_parts(c.label, c.actor), c.parts) << c.label << "|" << c.actor;
}

TEST(DrawingHelpers, OverlayClocks) {
  // The countdown rounds up, so 19.001 still shows 20 and 0.2 shows 1; 0 appears only once the
  // time has run out, and an overrun does not go negative.
  const std::pair<double, int> shown[] = {{20.0, 20}, {19.001, 20}, {9.5, 10}, {0.2, 1}, {0.0, 0}, {-0.4, 0}};
  for (const auto& [cd, n] : shown) EXPECT_EQ(countdown_shown(cd), n) << cd;
  // The banner opens at a steady rate to 28 pixels in 0.12 s, so half that time gives 14, and it
  // then stays at 28.
  const std::pair<double, int> heights[] = {{0.0, 0}, {0.06, 14}, {0.12, 28}, {5.0, 28}};
  for (const auto& [t, h] : heights) EXPECT_EQ(banner_height(t), h) << t;
  // The slide has three stages. The right edge goes from -200 to 500 in the first 0.3 s (150 at
  // the halfway point), rests at 500 until 2.3 s, then leaves at 1000 pixels a second, giving 650
  // at 2.45 s. At 2.6 s there is no edge at all, which tells the caller that the slide is over.
  const std::pair<double, std::optional<int>> edges[] = {{0.0, -200}, {0.15, 150}, {0.3, 500},
                                                         {2.3, 500},  {2.45, 650}, {2.6, std::nullopt}};
  for (const auto& [t, x] : edges) EXPECT_EQ(await_right_edge(t, 200), x) << t;
}

// ---- A scene with painted art -------------------------------------------------------------------

gfx::Surface solid(int w, int h, gfx::Rgba c) {
  gfx::Surface s = gfx::make_surface({w, h}, true);
  gfx::fill(s.get(), c);
  return s;
}

// The glyphs of a fixed little picture, whatever the text: `w` x `h` with the given pixels on.
class PixelFont : public ui::Font {
 public:
  // The points must lie inside the w by h box, because render writes them straight into pixel
  // memory.
  PixelFont(int w, int h, std::vector<std::pair<int, int>> on) : w_(w), h_(h), on_(std::move(on)) {}
  ui::TextSize size(std::string_view) override { return {w_, h_}; }
  ui::SurfacePtr render(std::string_view, bool, ui::Colour colour, std::optional<ui::Colour>) override {
    ui::SurfacePtr s = ui::make_surface(w_, h_);
    for (auto [x, y] : on_) {
      // The pitch is in bytes and may include padding, so it is divided by 4 to step rows in
      // 32-bit pixels. This relies on the surface having four bytes per pixel.
      auto* px = static_cast<Uint32*>(s->pixels) + y * (s->pitch / 4) + x;
      *px = SDL_MapRGBA(s->format, colour.r, colour.g, colour.b, 255);
    }
    return s;
  }
  // The whole height counts as ascent and the descent is 0, so text placed by baseline or by box
  // lands in the same spot and expected positions can be worked out by hand.
  int get_height() const override { return h_; }
  int get_linesize() const override { return h_; }
  int get_ascent() const override { return h_; }
  int get_descent() const override { return 0; }

 private:
  int w_, h_;
  std::vector<std::pair<int, int>> on_;
};

// Faces as the world serves them: a plain box for a line, a plain icon for a face.
class Faces : public FaceApi {
 public:
  gfx::Surface icon(int face, int size) override { return solid(size, size, {250, 220, 40, 255}); }
  // Only face 3 has a code. FacesAwayAndBubbles relies on both answers: 42 for a face that is
  // drawn as a token, and none for a face that must fall through to the other rule.
  std::optional<int> code_of(int face) override {
    if (face == 3) return 42;
    return std::nullopt;
  }
  // Each request is recorded before a fixed box is returned, so a test can check which texts the
  // scene asked for as well as how they look.
  gfx::Surface render(std::string_view text) override {
    rendered.emplace_back(text);
    return solid(44, 30, {240, 240, 255, 255});
  }
  std::vector<std::string> rendered;
};

// Reports a bubble for everyone, so the number of draw calls equals the number of figures the
// scene offered one to. The count runs on across frames until a test sets it back.
class Bubbles : public SpeechBubbles {
 public:
  void draw(SDL_Surface*, std::int64_t who, int, int) override { ++drawn; }
  bool active(std::int64_t) const override { return true; }
  int drawn = 0;
};

class DrawingTest : public BattleFixture {
 protected:
  // Builds the fixture's scene, then replaces its art with flat blocks and pins the two animation
  // clocks, so that golden images depend only on the state a test sets. The caller owns the scene
  // and may still change any art before drawing.
  std::unique_ptr<BattleScene> painted(const std::vector<FightMember>& members = solo(),
                                       bool spectate = false) {
    auto s = scene(members, spectate);
    s->art().bar = solid(800, 171, {52, 48, 70, 255});
    SDL_Rect notch{0, 0, 800, 12};
    // Filling with 0 makes the bar's top 12 rows fully transparent, which gives the bar an uneven
    // outline for the underlay to work from.
    SDL_FillRect(s->art().bar.get(), &notch, 0);
    // The underlay is derived from the bar, so this has to follow the notch; made earlier, it
    // would belong to a solid bar.
    s->art().underlay = make_underlay(s->art().bar.get());
    s->art().hp_fill = solid(100, 12, {210, 40, 40, 255});
    s->art().mp_fill = solid(100, 12, {40, 80, 230, 255});
    s->art().charge_fill = solid(90, 8, {240, 200, 40, 255});
    for (auto& [k, v] : s->art().hover_frames) v = solid(22, 45, {70, 210, 70, 255});
    for (auto& [k, v] : s->art().pet_hover_frames) v = solid(22, 45, {70, 210, 210, 255});
    for (auto& [k, v] : s->art().quick_pot_frames) v = solid(20, 19, {220, 70, 220, 255});
    s->art().auto_hover = solid(17, 80, {255, 150, 20, 255});
    // Crescents come in groups of four that shrink by 8 pixels: the first four are 30 wide with
    // their anchor at 15, the next four 22 wide with it at 11. The anchor stays at half the width,
    // so each size is centred on the same point.
    for (std::size_t i = 0; i < s->art().crescents.size(); ++i) {
      s->art().crescents[i] = {solid(30 - 8 * static_cast<int>(i / 4), 10, {40, 230, 40, 255}),
                               15 - 4 * static_cast<int>(i / 4), 5};
    }
    // The anchor (20, 7) is the middle of the 40 by 14 block.
    for (auto& r : s->art().lock_ring) r = {solid(40, 14, {40, 200, 255, 255}), 20, 7};
    s->art().combo_sprite = solid(40, 16, {230, 90, 30, 255});
    s->art().awaiting_sprite = solid(200, 40, {200, 200, 200, 255});
    s->art().instakill_sprite = solid(120, 50, {255, 215, 0, 255});
    // One second is well past the 0.12 s opening, so the banner has its full height unless a test
    // sets another time.
    probe(*s).banner_t() = 1.0;
    probe(*s).fx_tick() = 0.1;
    return s;
  }
  // Draws field and interface together on an opaque surface, as one complete picture.
  gfx::Surface frame(BattleScene& s) {
    gfx::Surface out = gfx::make_surface({800, 600}, false);
    s.draw(out.get());
    return out;
  }
  // The interface layer drawn whole, on black or (as the shell keeps it) on a clear layer.
  gfx::Surface ui_only(BattleScene& s, bool clear = false) {
    gfx::Surface out = gfx::make_surface({800, 600}, clear);
    s.draw_ui(out.get());
    return out;
  }
};

TEST_F(DrawingTest, Lookups) {
  auto s = scene();
  // The lines below dereference both units, so a missing one has to end the test here.
  ASSERT_TRUE(probe(*s).player() && probe(*s).pet());
  EXPECT_EQ(probe(*s).allies(), (std::vector<Unit*>{probe(*s).player(), probe(*s).pet()}));
  // Id 0 must match nobody, even with fighters on both sides.
  EXPECT_EQ(probe(*s)._unit_by_id(0), nullptr);
  EXPECT_EQ(probe(*s)._unit_by_id(900), probe(*s).enemies()[0]);
  probe(*s).pet()->gone = true;  // recalled, not dead: still a living ally
  // The same flag counts differently on the two sides: an enemy that is gone drops out of the
  // living, while the recalled pet above stays in.
  probe(*s).enemies()[0]->gone = true;
  probe(*s).player()->dead = true;
  EXPECT_EQ(probe(*s).living_allies(), (std::vector<Unit*>{probe(*s).pet()}));
  EXPECT_EQ(probe(*s).living_enemies(), (std::vector<Unit*>{probe(*s).enemies()[1]}));
  EXPECT_EQ(probe(*s).allies().size(), 2u) << "the dead stay on the side";

  // The rebirth count: the vitals', else the roster record's, else 0.
  struct Reborn {
    // The vitals' figure is optional so that "not told" differs from a told value: 2 wins over the
    // roster's 1, and only an empty value falls back to the roster.
    std::optional<std::int64_t> vitals;
    int roster, want;
  } reborns[] = {{2, 1, 2}, {std::nullopt, 1, 1}, {std::nullopt, 0, 0}};
  for (const auto& r : reborns) {
    probe(*s).vitals_reborn() = r.vitals;
    probe(*s).character().reborn = r.roster;
    EXPECT_EQ(probe(*s)._reborn(), r.want);
  }

  auto watched = scene(solo(), true);
  // A spectator controls nobody, so code that uses player() must cope with null.
  EXPECT_EQ(probe(*watched).player(), nullptr);
  EXPECT_EQ(probe(*watched).allies().size(), 2u) << "a spectator's side is the party's units";

  // The head: the frame's top 6 pixels lower; the fighter's frame is 40 high, anchored at its feet.
  Unit& u = *probe(*s).enemies()[1];
  // The fraction is dropped to give feet row 300. That row belongs to the frame, so a frame 40
  // high starts at 300 - 39 = 261, and 6 lower is 267.
  u.pos = {400.0, 300.7};
  EXPECT_EQ(probe(*s)._head_y(u), 300 - 39 + 6);
}

TEST_F(DrawingTest, TextTreatments) {
  auto s = scene();
  // A single lit pixel at (5, 5) makes every copy that a treatment stamps visible on its own.
  PixelFont dot(30, 12, {{5, 5}});
  gfx::Surface shadow = probe(*s)._shadow_text(&dot, "x", {10, 200, 30});
  // The shadow is one copy shifted by (1, 1), so the surface grows by one pixel each way and the
  // ink keeps its place.
  EXPECT_EQ(gfx::size_of(shadow.get()), (gfx::Size{31, 13}));
  EXPECT_EQ(gfx::pixel(shadow.get(), 5, 5), (gfx::Rgba{10, 200, 30, 255}));
  EXPECT_EQ(gfx::pixel(shadow.get(), 6, 6), (gfx::Rgba{0, 0, 0, 255}));
  // The shadow falls on the diagonal only; the pixel directly right of the ink stays clear.
  EXPECT_EQ(gfx::pixel(shadow.get(), 6, 5).a, 0);
  gfx::Surface outline = probe(*s)._outline_text(&dot, "x", {10, 200, 30});
  // The outline needs a pixel on every side, so the surface grows by two each way and the ink
  // moves from (5, 5) to (6, 6).
  EXPECT_EQ(gfx::size_of(outline.get()), (gfx::Size{32, 14}));
  EXPECT_EQ(gfx::pixel(outline.get(), 6, 6), (gfx::Rgba{10, 200, 30, 255}));
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (dx || dy) {
        EXPECT_EQ(gfx::pixel(outline.get(), 6 + dx, 6 + dy), (gfx::Rgba{0, 0, 0, 255}));
      }
    }
  }
  // The ring is one pixel thick, so two pixels away from the ink is clear again.
  EXPECT_EQ(gfx::pixel(outline.get(), 8, 6).a, 0);

  // Vitals: narrowed to the bar's room, never shortened; the ink centred on the fill.
  std::vector<std::pair<int, int>> ink;
  // The ink fills rows 2 to 9 of a 14-row line. Having it off centre lets the placement check tell
  // centring by ink from centring by line height.
  for (int y = 2; y < 10; ++y) ink.emplace_back(0, y);
  auto small = std::make_shared<PixelFont>(39, 14, ink);
  s->art().font_small = small;
  // 39 pixels of glyphs and one of shadow make 40, which fits a fill of 100 and is left at its
  // natural width.
  EXPECT_EQ(probe(*s)._vitals_text("1/1", 100)->w, 40);
  EXPECT_EQ(probe(*s)._vitals_text("1/1", 10)->w, 8);
  s->art().font_small = std::make_shared<PixelFont>(119, 14, ink);
  // 120 pixels of shadowed text are squeezed to the 92 that a fill of 100 allows. Only the width
  // shrinks: the height stays 14 + 1 = 15.
  EXPECT_EQ(gfx::size_of(probe(*s)._vitals_text("1/1", 100).get()), (gfx::Size{92, 15}));
  s->art().font_small = small;
  gfx::Surface fill = solid(100, 12, {1, 1, 1, 255});
  gfx::Surface out = gfx::make_surface({800, 600}, true);
  // The right end of the text stands 4 pixels inside the fill: 478 + 100 - 4 - 40 = 534.
  // Vertically, 9 rows of ink in a 12-row fill leave 1 row above, so the ink starts at 46 and the
  // surface, whose ink begins 2 rows down, at 44.
  probe(*s)._blit_vitals(out.get(), "1/1", 478, 45, fill.get());
  // A 40-wide text whose ink (shadow included) starts 2 down and is 9 high lands at (534, 44).
  EXPECT_EQ(gfx::pixel(out.get(), 534, 46), (gfx::Rgba{255, 255, 255, 255}));
  // The ink covers rows 46 to 53, so its shadow, one right and one down, ends at row 54.
  EXPECT_EQ(gfx::pixel(out.get(), 535, 54), (gfx::Rgba{0, 0, 0, 255}));
  EXPECT_EQ(gfx::pixel(out.get(), 534, 45).a, 0);
}

TEST_F(DrawingTest, ComboDigitRepaints) {
  gfx::Surface d = gfx::make_surface({25, 30}, true);
  // This exact colour is what counts as ink and comes out as (255, 240, 232). The next pixel set
  // differs by one step of blue, so the match has to be exact.
  gfx::fill(d.get(), {0, 244, 240, 255});
  gfx::set_pixel(d.get(), 0, 0, {0, 244, 241, 255});  // almost ink: halo
  gfx::set_pixel(d.get(), 1, 0, {0, 0, 0, 0});
  // combo_digit gets a pointer to the surface itself, so only a copy taken beforehand can show
  // that it was not painted on.
  const gfx::Surface before = gfx::copy_surface(d.get());
  gfx::Surface c = combo_digit(d.get());
  EXPECT_EQ(gfx::size_of(c.get()), (gfx::Size{20, 25}));
  EXPECT_EQ(gfx::pixel(c.get(), 10, 12), (gfx::Rgba{255, 240, 232, 255}));
  EXPECT_TRUE(gfx::same_pixels(d.get(), before.get())) << "the input is left alone";
  gfx::Surface one = gfx::make_surface({1, 1}, true);
  // The shrinking that takes 25 by 30 to 20 by 25 must not bring a side to 0, so a single pixel
  // stays one pixel.
  EXPECT_EQ(gfx::size_of(combo_digit(one.get()).get()), (gfx::Size{1, 1}));
}

// ---- The field and the bar at fixed states ----------------------------------------------------------

TEST_F(DrawingTest, CommandPhase) {
  auto s = painted();
  // The player and the pet aim at different enemies, so the picture shows which marks belong to
  // whose order.
  with_order(*s, "player", [](Order& o) {
    o.cmd = static_cast<int>(CMD_ATTACK);
    o.target = 900;
  });
  with_order(*s, "pet", [](Order& o) {
    o.cmd = static_cast<int>(CMD_ATTACK);
    o.target = 901;
  });
  // Hit points are below the maximum for both, so that the fills are drawn partly and a wrong
  // proportion shows in the picture.
  probe(*s).player()->hp = 6;
  probe(*s).pet()->hp = 3;
  s->orders().set_charge(0.5);
  probe(*s).pan_done() = false;  // the countdown shows before the pan ends
  gfx::Surface out = frame(*s);
  EXPECT_TRUE(test::matches_golden(out.get(), "battle_draw_command_phase"));
}

TEST_F(DrawingTest, HoveredLitAndPetRow) {
  auto s = painted();
  s->orders().set_hover_btn(std::pair<std::string, std::string>{"player", "def"});
  with_order(*s, "player", [](Order& o) { o.cmd = static_cast<int>(CMD_ITEM); });
  // An item order alone does not say which bottle is meant; the quick pot names it, so the two are
  // set together.
  s->orders().set_quick_pot("player", "hp");
  with_order(*s, "pet", [](Order& o) { o.cmd = static_cast<int>(CMD_DODGE); });
  probe(*s).pet()->hp = 4;
  probe(*s).pet()->m.mp = 3;
  probe(*s).pet()->m.max_mp = 8;
  s->orders().set_pet_charge(0.5);
  probe(*s).log_label() = "Attack";
  probe(*s).log_actor() = "u77";
  s->orders().set_committed(true);
  EXPECT_TRUE(test::matches_golden(ui_only(*s).get(), "battle_draw_bar_lit_pet_row_log"));

  // The second picture continues from the first one's state: the log line, the orders and the
  // committed flag are still set while the auto button is switched on and hovered.
  s->auto_on = [] { return true; };
  s->orders().set_hover_btn(std::pair<std::string, std::string>{"auto", "auto"});
  // Without a pet the interface must draw no pet row and must not dereference the null pointer.
  probe(*s).pet() = nullptr;
  probe(*s).player()->hp = 50;  // above its maximum: the whole fill
  EXPECT_TRUE(test::matches_golden(ui_only(*s).get(), "battle_draw_bar_auto"));
}

// Whatever MP the server gives, its fill and its numbers stay inside the fill's own box:
// nothing runs over the portrait or the bar beside it.
TEST_F(DrawingTest, ExtremeMpStaysInsideItsFill) {
  auto s = painted();
  // A real face is needed here, because the test depends on long numbers having realistic widths.
  s->art().font_small = ui::fonts::sysfont("arial", 10);
  probe(*s).player()->m.mp = 0;
  probe(*s).player()->m.max_mp = 100;
  // The reference has an empty fill, so whatever a case adds, be it fill or figures, shows up as a
  // difference from it.
  const gfx::Surface plain = ui_only(*s);
  // The fill's position is relative to the bar, so BAR_Y turns it into a place on the screen.
  const SDL_Rect box{MP_FILL_POS.x, BAR_Y + MP_FILL_POS.y, s->art().mp_fill->w, s->art().mp_fill->h};
  constexpr std::int32_t big = INT32_MAX;
  const std::pair<std::int32_t, std::int32_t> cases[] = {
      {big, 100}, {-big, 100}, {big, big}, {-big, big}, {5, -big}, {big, -1}, {INT32_MIN, big}, {-5, 100}};
  for (const auto& [mp, max] : cases) {
    probe(*s).player()->m.mp = mp;
    probe(*s).player()->m.max_mp = max;
    const gfx::Surface out = ui_only(*s);
    int outside = 0;
    int inside = 0;
    for (int y = 0; y < 600; ++y) {
      for (int x = 0; x < 800; ++x) {
        if (gfx::pixel(out.get(), x, y) == gfx::pixel(plain.get(), x, y)) continue;
        const bool in = x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
        (in ? inside : outside) += 1;
      }
    }
    EXPECT_EQ(outside, 0) << mp << "/" << max;
    // Something must have changed inside, or the check on the outside would also pass with the
    // figures not drawn at all.
    EXPECT_GT(inside, 0) << mp << "/" << max;
  }
}

// A bar's numbers are never narrowed past reading: plain digits while they need no more
// than VITALS_MIN_NARROW of their width, else each figure written short, and the bar
// draws exactly that (the HP, the MP and the pet's two alike).
TEST_F(DrawingTest, ExtremeFiguresAreWrittenShortNotSqueezedPastReading) {
  auto s = painted();
  s->art().font_small = ui::fonts::sysfont("arial", 10);
  constexpr std::int64_t big = INT32_MAX;
  const std::pair<std::int64_t, std::int64_t> cases[] = {{180, 180},
                                                         {99999, 99999},
                                                         {big, 100},
                                                         {big, big},
                                                         {INT32_MIN, big},
                                                         {-big, -big},
                                                         {4294967295LL, 4294967295LL},
                                                         {0, 4294967295LL}};
  const SDL_Rect mp_box{MP_FILL_POS.x, BAR_Y + MP_FILL_POS.y, s->art().mp_fill->w, s->art().mp_fill->h};
  // The text keeps VITALS_TEXT_PAD free at both ends of the fill.
  const int room = s->art().mp_fill->w - 2 * VITALS_TEXT_PAD;
  for (const auto& [mp, max] : cases) {
    SCOPED_TRACE(std::to_string(mp) + "/" + std::to_string(max));
    const std::string plain = std::to_string(mp) + "/" + std::to_string(max);
    // The width is measured with the shadow, since that is the surface which gets narrowed.
    const int plain_w = probe(*s)._shadow_text(s->art().font_small.get(), plain, {255, 255, 255})->w;
    // Plain digits are kept in two cases: they fit as they are, or squeezing them to
    // VITALS_MIN_NARROW of their width is enough to make them fit. This states the rule apart from
    // _vitals_readout, which is then held to it.
    const bool readable = plain_w <= room || plain_w * VITALS_MIN_NARROW <= room;
    const std::string shown = readable ? plain : vitals_short(mp) + "/" + vitals_short(max);
    EXPECT_EQ(probe(*s)._vitals_readout(mp, max, s->art().mp_fill->w), shown);
    // What the bar draws is that text, narrowed no further than the floor.
    const int shown_w = probe(*s)._shadow_text(s->art().font_small.get(), shown, {255, 255, 255})->w;
    // The floor is cut to a whole pixel before comparing, so a narrowed width that was itself cut
    // does not fail by a fraction.
    EXPECT_GE(probe(*s)._vitals_text(shown, s->art().mp_fill->w)->w,
              static_cast<int>(shown_w * VITALS_MIN_NARROW));
    // The fighter's fields are 32 bits wide, so 4294967295 would change value in the casts below.
    // Such cases check the text alone and skip the drawing.
    if (mp < INT32_MIN || mp > INT32_MAX || max > INT32_MAX) continue;  // past the fight record's fields
    probe(*s).player()->m.mp = static_cast<std::int32_t>(mp);
    probe(*s).player()->m.max_mp = static_cast<std::int32_t>(max);
    const gfx::Surface drawn = ui_only(*s);
    // The same bar without numbers, that text laid on its fill: the same pixels there.
    auto bare = painted();
    // The second scene gets the same MP, so both fills have the same length and only the figures
    // can differ.
    probe(*bare).player()->m.mp = probe(*s).player()->m.mp;
    probe(*bare).player()->m.max_mp = probe(*s).player()->m.max_mp;
    // With no small font the bar leaves its numbers out, which gives a clean fill to lay the
    // expected text on.
    bare->art().font_small = nullptr;
    gfx::Surface expected = ui_only(*bare);
    probe(*s)._blit_vitals(expected.get(), shown, mp_box.x, mp_box.y, s->art().mp_fill.get());
    int differ = 0;
    for (int y = mp_box.y; y < mp_box.y + mp_box.h; ++y)
      for (int x = mp_box.x; x < mp_box.x + mp_box.w; ++x)
        differ += gfx::pixel(drawn.get(), x, y) != gfx::pixel(expected.get(), x, y);
    EXPECT_EQ(differ, 0);
  }
  // The short form, figure by figure.
  const std::pair<std::int64_t, const char*> figures[] = {{0, "0"},
                                                          {9999, "9999"},
                                                          {-9999, "-9999"},
                                                          {10000, "10k"},
                                                          {99999, "99k"},
                                                          {9999999, "9999k"},
                                                          {10000000, "10M"},
                                                          {4294967295LL, "4294M"},
                                                          {INT32_MIN, "-2147M"},
                                                          {INT64_MAX, "9223P"},
                                                          {INT64_MIN, "-9223P"},
                                                          {1234567890123LL, "1234G"}};
  for (const auto& [n, text] : figures) EXPECT_EQ(vitals_short(n), text) << n;
}

// At every extreme a server can send, on the HP fill and the MP fill alike (the pet's row
// draws on the same fills), what the bar writes is narrowed no further than the floor: the
// widest figures the 64-bit vitals hold, their most negative, zero and negative maxima.
TEST_F(DrawingTest, EveryBarsExtremesStayReadable) {
  auto s = painted();
  s->art().font_small = ui::fonts::sysfont("arial", 10);
  constexpr std::int64_t lo = std::numeric_limits<std::int64_t>::min(),
                         hi = std::numeric_limits<std::int64_t>::max();
  const std::pair<std::int64_t, std::int64_t> cases[] = {{0, 0},
                                                         {0, INT32_MAX},
                                                         {INT32_MAX, INT32_MAX},
                                                         {INT32_MIN, INT32_MIN},
                                                         {0, INT32_MIN},
                                                         {INT32_MIN, -1},
                                                         {hi, hi},
                                                         {lo, lo},
                                                         {lo, hi},
                                                         {0, lo},
                                                         {-999999999, -1},
                                                         {hi, -1},
                                                         {4294967295LL, lo}};
  // These pointers are borrowed from the scene's art, which must not be replaced while the loop
  // runs.
  for (SDL_Surface* fill : {s->art().hp_fill.get(), s->art().mp_fill.get()}) {
    ASSERT_TRUE(fill);
    for (const auto& [cur, max] : cases) {
      SCOPED_TRACE(std::to_string(cur) + "/" + std::to_string(max) + " on a fill " + std::to_string(fill->w));
      // The readout is chosen for one fill width, so the same width has to go to _vitals_text
      // below; a text picked for a wider fill could be squeezed past the floor.
      const std::string shown = probe(*s)._vitals_readout(cur, max, fill->w);
      const int natural = probe(*s)._shadow_text(s->art().font_small.get(), shown, {255, 255, 255})->w;
      EXPECT_GE(probe(*s)._vitals_text(shown, fill->w)->w, static_cast<int>(natural * VITALS_MIN_NARROW))
          << shown;
    }
  }
}

TEST_F(DrawingTest, Overlays) {
  auto s = painted();
  probe(*s).banner_runs() = {
      {"Tom", {255, 255, 255}}, {" used Fire on ", {226, 218, 236}}, {"Rat", {255, 72, 64}}};
  s->orders().set_committed(true);
  s->staging().set_combo_shown(12);
  s->orders().open_aim();
  s->orders().set_mouse({300, 200});
  // One second lies in the resting stage of the slide, between 0.3 s and 2.3 s, so the sprite
  // stands still with its right edge at 500.
  probe(*s).await_t() = 1.0;
  EXPECT_TRUE(test::matches_golden(ui_only(*s).get(), "battle_draw_overlays"));

  // The awaiting slide switches itself off once it has run.
  probe(*s).await_t() = 2.7;
  // The drawing itself is wanted here, not the picture: at 2.7 s the slide is past its 2.6 s end,
  // and draw_ui sets the clock to -1, its idle value.
  ui_only(*s);
  EXPECT_DOUBLE_EQ(probe(*s).await_t(), -1.0);

  s->playback().advance(ScenePhase::End);
  probe(*s).result() = net::session::FightEnd{};
  probe(*s).instant_kill() = true;
  // The combo is cleared so that the closing picture does not carry the count of 12 from the first
  // half.
  s->staging().set_combo_shown(0);
  EXPECT_TRUE(test::matches_golden(ui_only(*s).get(), "battle_draw_instant_kill"));
  // A wipe hides everything but the banner strip.
  probe(*s).exit_wipe() = ExitPending{};
  gfx::Surface hidden = ui_only(*s);
  // The two points lie on one row and are compared with each other. A leftover piece covering only
  // one of them would make them differ.
  EXPECT_EQ(gfx::pixel(hidden.get(), 400, 240), gfx::pixel(hidden.get(), 100, 240));
}

// The aiming tip beside the pointer moves inside the view where an edge would cut it: it
// shows whole wherever the pointer is.
TEST_F(DrawingTest, TheAimingTipShowsWholeAtEveryEdge) {
  // The tip's corner is normally 10 right of and 26 below the pointer. Where its 120 pixels would
  // cross the right edge it moves to the left side instead: 790 - 10 - 120 = 660. At the bottom it
  // is held at 600 - 20 = 580, and above or left of the view it stops at 0.
  const struct {
    client::Point mouse;
    client::Point at;
  } places[] = {{{300, 200}, {310, 226}},
                {{790, 200}, {660, 226}},
                {{300, 595}, {310, 580}},
                {{795, 595}, {665, 580}},
                {{-40, -40}, {0, 0}}};
  for (const auto& p : places)
    EXPECT_EQ(aim_tip_at(p.mouse, {120, 20}), p.at) << p.mouse.x << "," << p.mouse.y;
  EXPECT_EQ(aim_tip_at({10, 10}, {900, 700}), (client::Point{0, 0}))
      << "wider than the view: from its corner";

  auto s = painted();
  // Counts the pixels in the tip's exact red with the pointer at a given place. A tip cut by an
  // edge would lose some of them, so an equal count means that it shows whole.
  const auto ink = [&](client::Point mouse, bool pet) {
    s->orders().set_mouse(mouse);
    if (pet) {
      s->orders().open_pet_aim();
    } else {
      s->orders().open_aim();
    }
    gfx::Surface shown = ui_only(*s);
    int n = 0;
    for (int y = 0; y < shown->h; ++y)
      for (int x = 0; x < shown->w; ++x) n += gfx::pixel(shown.get(), x, y) == gfx::Rgba{255, 64, 48, 255};
    return n;
  };
  for (const bool pet : {false, true}) {
    // The middle of the view, where no edge interferes, gives the count that the edges are
    // compared with.
    const int whole = ink({300, 200}, pet);
    // A count of zero would make all the comparisons below pass with no tip drawn.
    ASSERT_GT(whole, 0);
    for (const client::Point edge :
         {client::Point{790, 200}, client::Point{300, 598}, client::Point{798, 598}})
      EXPECT_EQ(ink(edge, pet), whole) << (pet ? "pet " : "player ") << edge.x << "," << edge.y;
  }
}

// The fight letters through the font cache, as the world does: the classic lettering, and
// Chinese in its fallback face on the name tags and in the banner.
TEST_F(DrawingTest, NamesAndBannerLetterThroughTheFontCache) {
  test::ScopedEnv lettering("KS2_UI_FONT", "classic");
  // The cache is emptied after the lettering is set and before the scene is built, so that the
  // scene cannot pick up faces made under another setting.
  ui::fonts::reset();
  std::vector<FightMember> members = solo();
  members[0].name = "\u661f\u8fb0";      // the player's own tag
  members[2].name = "\u77f3\u50cf Gol";  // a monster's
  auto s = painted(members);
  // These compare the font handles, so the scene must hold the very objects the cache gives out
  // and not equal ones of its own.
  EXPECT_EQ(s->art().font, ui::fonts::sysfont("arial", 10));
  EXPECT_EQ(s->art().font_tag, ui::fonts::sysfont(TAG_FONT, TAG_SIZE));
  EXPECT_EQ(s->art().font_small, ui::fonts::sysfont("arial", 10));
  EXPECT_EQ(s->art().font_banner, ui::fonts::sysfont("arial", 13));
  probe(*s).banner_runs() = {{"\u661f\u8fb0", {255, 255, 255}},
                             {" used Fire on ", {226, 218, 236}},
                             {"\u77f3\u50cf Gol", {255, 72, 64}}};
  s->orders().set_committed(true);
  gfx::Surface out = frame(*s);
  EXPECT_TRUE(test::matches_golden(out.get(), "battle_cjk_names"));
  // Empties the cache again, so that faces made under this test's lettering are not handed to a
  // later one.
  ui::fonts::reset();
}

TEST_F(DrawingTest, FacesAwayAndBubbles) {
  auto s = painted();
  Faces faces;
  Bubbles bubbles;
  s->faces = &faces;
  s->bubbles = &bubbles;
  // The empty second value means that the hold has not begun; the first drawing fills it in.
  probe(*s).unit_faces()[900] = {3, std::nullopt};    // a listed face: its code's token
  probe(*s).unit_faces()[901] = {150, std::nullopt};  // no code and no two-digit number: no box
  probe(*s).away_units().insert(ME);
  s->orders().set_committed(true);
  gfx::Surface out = frame(*s);
  // One entry proves both rules: face 3 was asked for through its code 42, and face 150 led to no
  // request at all.
  EXPECT_EQ(faces.rendered, (std::vector<std::string>{"#42"}));
  // The next line dereferences the hold, so it must be there.
  ASSERT_TRUE(probe(*s).unit_faces()[900].second);
  EXPECT_DOUBLE_EQ(*probe(*s).unit_faces()[900].second, 6.0) << "the hold starts at the first drawing";
  EXPECT_TRUE(test::matches_golden(out.get(), "battle_draw_faces"));

  // Spectators drawn per frame are capped.
  bubbles.drawn = 0;
  // The faces are cleared and the count set back, so that the second frame's figure comes from its
  // own bubbles alone.
  probe(*s).unit_faces().clear();
  // Five more than the limit, with ids of their own and 10 pixels apart.
  for (std::uint32_t i = 0; i < 25; ++i) {
    FightMember m = fighter(1000 + i, 10, 0, HERO_SHEET);
    probe(*s).watchers().emplace_back(
        1000 + i, std::make_unique<Unit>(*store, m, Point{40 + 10 * static_cast<int>(i), 100}));
  }
  frame(*s);
  EXPECT_EQ(bubbles.drawn, 20 + 1) << "twenty spectators and our character";
}

TEST_F(DrawingTest, WipesOwnTheFieldButNotTheBar) {
  auto s = painted();
  gfx::Surface world = gfx::make_surface({800, 600}, false);
  gfx::fill(world.get(), {9, 9, 9, 255});
  // The wipe goes from one grey picture to the same picture, so the field is (9, 9, 9) however far
  // the speckles have come, and any fighter or ground drawn over it would show.
  probe(*s).wipe() = std::make_unique<SpeckleWipe>(world.get(), world.get(), core::Pcg64(1));
  gfx::Surface out = frame(*s);
  EXPECT_EQ(gfx::pixel(out.get(), 400, 200), (gfx::Rgba{9, 9, 9, 255})) << "the field is the wipe alone";
  EXPECT_EQ(gfx::pixel(out.get(), 100, 500), (gfx::Rgba{52, 48, 70, 255})) << "the bar is up";
  // The field's own wipe is dropped before the exit is tried, so that the second half starts
  // without it.
  probe(*s).wipe().reset();

  // The exit picks each of its three wipes, from the generator it is given.
  core::Pcg64 rng(21);
  probe(*s).rng() = &rng;
  // The exit wipe starts from this stored picture, so one has to be in place before a wipe is
  // made.
  probe(*s)._exit_from() = gfx::make_surface({800, 600}, false);
  int diamond = 0, mosaic = 0, speckle = 0;
  for (int i = 0; i < 30; ++i) {
    auto w = probe(*s)._make_exit_wipe(world.get());
    diamond += dynamic_cast<DiamondWipe*>(w.get()) != nullptr;
    mosaic += dynamic_cast<MosaicTransition*>(w.get()) != nullptr;
    speckle += dynamic_cast<SpeckleWipe*>(w.get()) != nullptr;
  }
  // A null result or a wipe of another kind would be counted nowhere and leave the sum short of
  // thirty.
  EXPECT_EQ(diamond + mosaic + speckle, 30);
  EXPECT_GT(diamond, 0);
  EXPECT_GT(mosaic, 0);
  EXPECT_GT(speckle, 0);
}

TEST_F(DrawingTest, StatusCountdownsStack) {
  auto s = scene();
  std::uint64_t now = 10'000;
  // The scene reads this variable by reference, so adding to it is how the test moves the scene's
  // clock.
  probe(*s).ticks_ms() = [&] { return now; };
  FightEvent e;
  e.tgt = 900;
  e.status_rounds = 12;
  // Three countdowns in the same millisecond are all kept, each one raising the fighter's place in
  // the stack.
  for (int i = 0; i < 3; ++i) probe(*s)._status_countdown(e);
  now += 500;
  probe(*s)._status_countdown(e);
  EXPECT_EQ(probe(*s).numbers().size(), 4u);
  // Half a second later the stack starts over: the entry holds the new time, 10'500, and place 0
  // in place of the next one up.
  EXPECT_EQ(probe(*s)._countdown_stack()[900], (std::pair<std::uint64_t, int>{10'500, 0}));
  e.status_rounds = 0;
  probe(*s)._status_countdown(e);
  e.status_rounds = 3;
  e.tgt = 4242;
  probe(*s)._status_countdown(e);
  EXPECT_EQ(probe(*s).numbers().size(), 4u) << "no rounds, or no such fighter: nothing";
  // update returns true while the number lives and adds up the time it is given. After 1.0 s all
  // four are alive; the 0.5 s more in the next loop brings them to 1.5 s.
  for (auto& n : probe(*s).numbers()) EXPECT_TRUE(n->update(1.0));
  for (auto& n : probe(*s).numbers()) EXPECT_FALSE(n->update(0.5)) << "gone after 1.4 s";

  // Born at the readout head, whose floor counts the damage digits as 20 high when the
  // sheet gave none: 32 + 44 + 20 + 6.
  for (auto& d : s->art().digits) d.reset();
  probe(*s).numbers().clear();
  // The clock moves on so that this countdown is not stacked on the earlier ones, which would
  // shift its height.
  now += 1000;
  e.tgt = 900;
  // With the feet at 40 the head would be at 40 - 39 + 6 = 7, far above the limit, so it is the
  // floor of 102 that decides.
  probe(*s).enemies()[0]->pos = {200.0, 40.0};
  probe(*s)._status_countdown(e);
  ASSERT_EQ(probe(*s).numbers().size(), 1u);
  const auto* born = dynamic_cast<const Marker*>(probe(*s).numbers()[0].get());
  ASSERT_NE(born, nullptr);
  EXPECT_EQ(born->y, 102.0);
}

// ---- The field's changed areas -------------------------------------------------------------------

// One field frame as the shell draws a fight: inside the areas field_damage names, or whole
// when it names none. True when it named some.
bool draw_step(BattleScene& s, SDL_Surface* out) {
  // An empty optional and an empty list mean different things: the first says that the damage is
  // unknown and the whole field must be drawn, the second that nothing changed. Both make this
  // return false, so a true result stands for a frame really drawn in parts.
  if (const auto areas = s.field_damage(out)) {
    s.draw_field_areas(out, *areas);
    return !areas->empty();
  }
  s.draw_field(out);
  return false;
}

// The field drawn whole onto a surface of its own, beside the fight's own field.
gfx::Surface whole_field(BattleScene& s, SDL_Surface* shown) {
  gfx::Surface out = gfx::make_surface(gfx::size_of(shown), false);
  s.draw_field(out.get());
  // Drawing on another surface makes the scene forget what it last drew on the shown one. This
  // puts the record back; without it the next field_damage would name no areas and each frame
  // after a comparison would be drawn whole.
  s.canvas().note_drawn(shown, gfx::size_of(shown));
  return out;
}

bool inside_any(const std::vector<SDL_Rect>& areas, const SDL_Rect& r) {
  // The rectangle must fit in a single area; one that is covered only by two areas together does
  // not count. The right and bottom edges are exclusive, so touching them is still inside.
  return std::any_of(areas.begin(), areas.end(), [&](const SDL_Rect& a) {
    return r.x >= a.x && r.y >= a.y && r.x + r.w <= a.x + a.w && r.y + r.h <= a.y + a.h;
  });
}

TEST_F(DrawingTest, AFighterThatStepsIsTheFieldsDamageAndAStillFrameHasNone) {
  auto s = painted();
  gfx::Surface out = gfx::make_surface({800, 600}, false);
  EXPECT_FALSE(s->field_damage(out.get())) << "nothing drawn there yet";
  s->draw_field(out.get());
  s->draw_field(out.get());  // the second frame on one ground keeps it
  const auto still = s->field_damage(out.get());
  ASSERT_TRUE(still);
  EXPECT_TRUE(still->empty());
  s->draw_field_areas(out.get(), *still);

  // The copy is taken before the redraw, so the comparison finds what really changed on the
  // surface, whatever the areas claim.
  gfx::Surface before = gfx::copy_surface(out.get());
  // Only the position is changed; the scene has to notice the step by itself, both where the
  // fighter was and where it now stands.
  probe(*s).enemies().front()->pos[0] += 12;
  const auto moved = s->field_damage(out.get());
  ASSERT_TRUE(moved);
  ASSERT_FALSE(moved->empty());
  s->draw_field_areas(out.get(), *moved);
  // Every pixel that changed lies in the areas, and the areas are the fighter's
  // neighbourhood, not the field.
  int changed = 0;
  for (int y = 0; y < out->h; ++y) {
    for (int x = 0; x < out->w; ++x) {
      if (gfx::pixel(before.get(), x, y) == gfx::pixel(out.get(), x, y)) continue;
      ++changed;
      EXPECT_TRUE(inside_any(*moved, {x, y, 1, 1})) << x << "," << y;
    }
  }
  EXPECT_GT(changed, 0);
  long covered = 0;
  for (const SDL_Rect& a : *moved) covered += static_cast<long>(a.w) * a.h;
  // An eighth of the view is 60,000 pixels. Without this limit, areas covering the entire field
  // would pass the check above.
  EXPECT_LT(covered, 800L * 600 / 8);
  gfx::Surface whole = whole_field(*s, out.get());
  // Drawing in parts must give the same pixels as drawing whole, which also catches changes that
  // the areas missed.
  EXPECT_TRUE(gfx::same_pixels(out.get(), whole.get()));

  // A draw elsewhere, or a wipe over the field, leaves the next frame whole.
  gfx::Surface other = gfx::make_surface({800, 600}, false);
  s->draw_field(other.get());
  EXPECT_FALSE(s->field_damage(out.get()));
}

// ---- The interface's changed parts --------------------------------------------------------------

// One interface step as the shell draws it: each area where the parts changed cleared and
// drawn again clipped to itself; false when the parts could not tell.
bool ui_step(BattleScene& s, SDL_Surface* layer, const std::vector<screens::UiPart>& before,
             std::vector<SDL_Rect>* told = nullptr) {
  // The parts are read after the change and compared with those from before it, so the caller has
  // to take `before` while the layer still matches the scene.
  const auto now = s.ui_parts();
  if (!now) return false;
  const auto areas = screens::changed_parts(before, *now);
  if (!areas) return false;
  for (const SDL_Rect& area : gfx::merged_areas(*areas)) {
    // draw_ui paints over what is there, so the area is first made transparent; otherwise old text
    // or a piece that has gone would remain.
    SDL_FillRect(layer, &area, 0);
    SDL_SetClipRect(layer, &area);
    s.draw_ui(layer);
    // The clip must be lifted before the next round, because SDL_FillRect obeys it too and would
    // clear nothing outside the previous area.
    SDL_SetClipRect(layer, nullptr);
  }
  // Hands back the areas as they were told, before merging.
  if (told) *told = *areas;
  return true;
}

TEST_F(DrawingTest, AFieldAndAnInterfaceDrawnInTheirDamagedAreasAreTheWholeFrameByFrame) {
  auto s = painted();
  s->playback().advance(ScenePhase::Run);
  s->orders().set_committed(true);
  s->orders().set_round_pending(true);
  // The scene's millisecond clock is driven by hand along with update, so each run goes through
  // the same frames.
  std::uint64_t now = 10'000;
  probe(*s).ticks_ms() = [&] { return now; };
  FightEvent strike = hit(ME, 900, 5);
  // The second blow kills, so the round also covers a fighter leaving the field and not only
  // numbers and steps.
  FightEvent bite = hit(MY_PET, 901, 0, FLAG_DIED);
  s->feed(round(1, {strike, bite}));
  gfx::Surface out = gfx::make_surface({800, 600}, false);
  gfx::Surface layer = ui_only(*s, true);
  int damaged = 0, bounded = 0;
  for (int frame = 0; frame < 400; ++frame) {
    // Taken before the update, because these are the parts that the layer is showing now.
    const auto parts = s->ui_parts();
    s->update(1.0 / 60);
    now += 16;
    if (draw_step(*s, out.get())) ++damaged;
    // The comparison follows the partial draw and restores the scene's drawing record, so it does
    // not change how the next frame is drawn.
    gfx::Surface whole = whole_field(*s, out.get());
    const std::vector<SDL_Rect> wrong = gfx::differing_areas(out.get(), whole.get());
    ASSERT_TRUE(wrong.empty()) << "frame " << frame << ": stale at " << wrong.front().x << ","
                               << wrong.front().y << " " << wrong.front().w << "x" << wrong.front().h;
    // The interface, drawn again only where its parts changed.
    if (parts && ui_step(*s, layer.get(), *parts)) {
      ++bounded;
    } else {
      // When the parts cannot be bounded the whole layer is made anew, which also gives the next
      // partial step a correct start.
      layer = ui_only(*s, true);
    }
    const gfx::Surface whole_ui = ui_only(*s, true);
    const std::vector<SDL_Rect> stale = gfx::differing_areas(layer.get(), whole_ui.get());
    ASSERT_TRUE(stale.empty()) << "frame " << frame << ": interface stale at " << stale.front().x << ","
                               << stale.front().y << " " << stale.front().w << "x" << stale.front().h;
  }
  // Whole redraws would satisfy each comparison above, so these counts make sure that the partial
  // paths were really taken.
  EXPECT_GT(damaged, 100) << "most frames of the round are drawn in parts";
  EXPECT_GT(bounded, 300) << "most frames of the round have their interface drawn in parts";
}

TEST_F(DrawingTest, AnInterfaceDrawnAgainWhereItsPartsChangedIsTheWholeInterface) {
  auto s = painted();
  // Before the pan ends the countdown is on show, which the step that ticks it needs.
  probe(*s).pan_done() = false;
  gfx::Surface layer = ui_only(*s, true);
  struct Step {
    const char* what;
    std::function<void(BattleScene&)> change;
  };
  // The steps run in order on one scene and one layer, so each builds on the state left by those
  // before it, and a stale pixel from one step would still be there to be found in the next.
  const std::vector<Step> steps{
      {"the gauge fills", [](BattleScene& b) { b.orders().set_charge(0.4); }},
      {"the countdown ticks", [](BattleScene& b) { b.orders().set_countdown(b.orders().countdown() - 1.0); }},
      {"a blow takes hit points", [](BattleScene& b) { probe(b).player()->hp -= 3; }},
      {"the pet's magic drops", [](BattleScene& b) { probe(b).pet()->m.mp = 1; }},
      {"a button is hovered",
       [](BattleScene& b) {
         b.orders().set_hover_btn(std::pair<std::string, std::string>{"player", "def"});
       }},
      {"a bottle is armed",
       [](BattleScene& b) {
         with_order(b, "player", [](Order& o) { o.cmd = static_cast<int>(CMD_ITEM); });
         b.orders().set_quick_pot("player", "hp");
       }},
      {"the log line says who acts",
       [](BattleScene& b) {
         probe(b).log_label() = "Attack";
         probe(b).log_actor() = "u77";
       }},
      {"the aim follows the pointer",
       [](BattleScene& b) {
         b.orders().open_aim();
         b.orders().set_mouse({300, 200});
       }},
      {"the pointer moves",
       [](BattleScene& b) {
         // The tip has to be erased at its old place as well as drawn at the new one, so the areas
         // must cover both.
         b.orders().set_mouse({340, 260});
       }},
      {"the combo counts", [](BattleScene& b) { b.staging().set_combo_shown(3); }},
      {"the banner tells the blow",
       [](BattleScene& b) {
         probe(b).banner_runs() = {{"Tom", {255, 255, 255}}, {" hits ", {226, 218, 236}}};
       }},
      {"the banner slides", [](BattleScene& b) { probe(b).banner_t() = 0.05; }},
      {"the awaiting slide moves", [](BattleScene& b) { probe(b).await_t() = 0.3; }},
      {"the orders go",
       [](BattleScene& b) {
         // Committing the orders and ending the aim come as one step, so several parts change or
         // vanish at once.
         b.orders().set_committed(true);
         b.orders().stop_aiming();
       }},
      {"the pet leaves", [](BattleScene& b) { probe(b).pet() = nullptr; }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const auto before = s->ui_parts();
    ASSERT_TRUE(before);
    step.change(*s);
    std::vector<SDL_Rect> told;
    ASSERT_TRUE(ui_step(*s, layer.get(), *before, &told));
    // A step that named no area would test nothing, since the layer would already match.
    EXPECT_FALSE(told.empty());
    const gfx::Surface whole = ui_only(*s, true);
    const std::vector<SDL_Rect> wrong = gfx::differing_areas(layer.get(), whole.get());
    ASSERT_TRUE(wrong.empty()) << "stale at " << wrong.front().x << "," << wrong.front().y << " "
                               << wrong.front().w << "x" << wrong.front().h;
  }
  // Nothing changed: nothing to draw.
  const auto still = s->ui_parts();
  ASSERT_TRUE(still);
  // An unchanged interface must give an empty list and not an empty optional, which would mean
  // that the whole layer has to be drawn again.
  EXPECT_TRUE(screens::changed_parts(*still, *s->ui_parts())->empty());
  // A wipe over the layer cannot be bounded.
  probe(*s).exit_wipe() = ExitPending{};
  // With an exit wipe set, ui_parts gives no answer, and ui_step then returns false so that its
  // caller redraws everything.
  EXPECT_FALSE(s->ui_parts());
}

}  // namespace
}  // namespace ks2::client::world::battle
