#include "client/ui/ticker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/gfx/surface.h"
#include "client/ui/text.h"
#include "tests/support/golden.h"

namespace ks2::client::ui {
namespace {

using namespace ticker;

class TickerTest : public ::testing::Test {
 protected:
  TickerTest() { text::reset(); }
  ~TickerTest() override { text::reset(); }
  static int width_of(std::string_view s) { return text::font()->size(s).width; }
  static int height() { return text::font()->get_height() + 2; }
};

bool has_colour(SDL_Surface* s, Colour c) {
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x) {
      const auto p = gfx::pixel(s, x, y);
      if (p.a == 255 && p.r == c.r && p.g == c.g && p.b == c.b) return true;
    }
  return false;
}

TEST_F(TickerTest, FaceCodesAreRemovedWithAllTheirDigits) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"hi #46 there", "hi  there"},
      {"#12", ""},
      {"#\xEF\xBC\x94\xEF\xBC\x96x", "x"},  // full-width digits
      {"#Y#1a", "#Ya"},
      {"50# off", "50# off"},
      {"##12", "#"},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_faces(c.in), c.out) << c.in;
}

TEST_F(TickerTest, BakesOutlinedRunsInTheirColours) {
  auto plain = bake("Hello");
  EXPECT_EQ(plain->w, width_of("Hello") + 2);
  EXPECT_EQ(plain->h, height());
  EXPECT_TRUE(has_colour(plain.get(), INK));
  EXPECT_TRUE(has_colour(plain.get(), EDGE));
  EXPECT_FALSE(has_colour(plain.get(), Colour{224, 228, 224}));

  auto marked = bake("#YGold#E and #rred");
  EXPECT_EQ(marked->w, width_of("Gold") + width_of(" and ") + width_of("red") + 2);
  EXPECT_TRUE(has_colour(marked.get(), Colour{247, 243, 0}));
  EXPECT_TRUE(has_colour(marked.get(), Colour{247, 0, 0}));
  EXPECT_TRUE(has_colour(marked.get(), INK));

  EXPECT_EQ(bake("#46")->w, 2);
  EXPECT_EQ(bake("")->w, 2);
  EXPECT_EQ(bake("#S")->w, 2);

  auto strip = gfx::make_surface({420, 24}, true);
  gfx::fill(strip.get(), {30, 40, 60, 255});
  gfx::blit_blend(marked.get(), strip.get(), 4, 4);
  EXPECT_TRUE(test::matches_golden(strip.get(), "ticker_line"));
}

TEST_F(TickerTest, AHugeOrUndrawableLineNeverMakesAHugeSurfaceOrACrash) {
  const std::string huge(64 * 1024, 'W');
  auto image = bake(huge);
  EXPECT_LE(image->w, MAX_IMAGE_W);
  EXPECT_EQ(image->h, height());
  for (const char* odd : {"\xE2\x80\x8B", "\xCC\x81\xCC\x81", "a\0b", "\xFF\xFE\xFD", "#Y\xE2\x80\x8B#E"}) {
    auto s = bake(odd);
    EXPECT_EQ(s->h, height());
    EXPECT_GE(s->w, 2);
  }
}

TEST_F(TickerTest, RunsOneLineAtATimeFromTheQueue) {
  Ticker t;
  EXPECT_FALSE(t.running());
  t.update(1.0, nullptr);
  std::vector<std::string> queue;
  t.update(1.0, &queue);
  EXPECT_FALSE(t.running());
  queue = {"first", "second"};
  t.update(1.0, &queue);
  ASSERT_TRUE(t.running());
  EXPECT_EQ(t.text(), "first");
  EXPECT_EQ(t.x(), 632.0);  // not moved in the call that started it
  EXPECT_EQ(queue, (std::vector<std::string>{"second"}));
  const int w = t.baked()->w;
  // Exactly at the left bound: still running.
  const double to_edge = (632.0 - (172.0 - w)) / SPEED;
  t.update(to_edge, &queue);
  EXPECT_TRUE(t.running());
  t.update(0.02, &queue);
  EXPECT_FALSE(t.running());  // left, and the next one waits for the next update
  EXPECT_EQ(queue.size(), 1u);
  t.update(0.02, &queue);
  EXPECT_EQ(t.text(), "second");
  EXPECT_TRUE(queue.empty());
  t.update(0.5, nullptr);  // a running line moves without a queue
  EXPECT_DOUBLE_EQ(t.x(), 632.0 - 25.0);
  t.start("other");  // replaces it at once
  EXPECT_EQ(t.x(), 632.0);
  EXPECT_EQ(t.text(), "other");
}

TEST_F(TickerTest, DrawsClippedToTheStripAndPutsTheClipBack) {
  Ticker t;
  auto layer = gfx::make_surface({800, 40}, true);
  t.draw(layer.get());  // idle: nothing
  t.start("#GAnnouncement: the gates open at noon");
  SDL_Rect caller{0, 0, 300, 30};
  SDL_SetClipRect(layer.get(), &caller);
  t.draw(layer.get());
  SDL_Rect kept;
  SDL_GetClipRect(layer.get(), &kept);
  EXPECT_EQ(kept.x, 0);
  EXPECT_EQ(kept.w, 300);
  EXPECT_EQ(kept.h, 30);
  SDL_SetClipRect(layer.get(), nullptr);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 800; ++x) ASSERT_EQ(gfx::pixel(layer.get(), x, y).a, 0);  // right of the strip
  t.update(4.0, nullptr);                                                         // x 432
  t.draw(layer.get());
  bool inside = false;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 800; ++x) {
      if (gfx::pixel(layer.get(), x, y).a == 0) continue;
      EXPECT_GE(x, 432);
      EXPECT_LT(x, RIGHT);
      EXPECT_GE(y, TOP - 1);
      inside = true;
    }
  EXPECT_TRUE(inside);
  // A line far to the left: truncated toward zero, clipped at LEFT.
  t.update((432.0 + 3.7) / SPEED, nullptr);
  EXPECT_NEAR(t.x(), -3.7, 1e-9);
  if (t.running()) {
    auto far = gfx::make_surface({800, 40}, true);
    t.draw(far.get());
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < LEFT; ++x) ASSERT_EQ(gfx::pixel(far.get(), x, y).a, 0);
  }
  auto golden = gfx::make_surface({800, 40}, true);
  gfx::fill(golden.get(), {30, 40, 60, 255});
  Ticker g;
  g.start("#YGold#E: #Bthe #46market#N opens");
  g.update(3.0, nullptr);
  g.draw(golden.get());
  EXPECT_TRUE(test::matches_golden(golden.get(), "ticker_strip"));
}

// A host's bound short of RIGHT ends the strip there: the line draws nothing at or right of
// it (the piece the host keeps there shows whole), and still draws left of it.
TEST_F(TickerTest, AHostsBoundEndsTheStripShortOfItsRightEnd) {
  Ticker t;
  t.start("Duels in Brightwater tonight: come and watch the best fighters of the realm");
  t.update(1.0, nullptr);  // x 582: the line's head under the bound
  for (const int bound : {595, RIGHT, RIGHT + 100}) {
    SCOPED_TRACE(bound);
    auto layer = gfx::make_surface({800, 40}, true);
    t.draw(layer.get(), bound);
    int left_of = 0, past = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 800; ++x) {
        if (gfx::pixel(layer.get(), x, y).a == 0) continue;
        ++(x < std::min(bound, RIGHT) ? left_of : past);
      }
    EXPECT_GT(left_of, 0);
    EXPECT_EQ(past, 0);
  }
}

// What of the strip the running line's lettering stands over, as it crawls: nothing at its
// start (the image right of the strip), its head once it enters, its whole image inside,
// its tail at the left end, nothing once it has left; a host's bound cuts it as it cuts
// the drawing.
TEST_F(TickerTest, TheLinesPlaceInTheStripFollowsItsLettering) {
  Ticker t;
  EXPECT_FALSE(t.over());
  t.start("Duels in Brightwater tonight");
  const int w = t.baked()->w, h = t.band()->h;
  ASSERT_LT(w, RIGHT - LEFT);
  struct Case {
    double moved;  // seconds of crawl in all
    int right;
    std::optional<SDL_Rect> over;
  };
  const auto at = [&](double s) { return static_cast<int>(std::trunc(RIGHT - SPEED * s)); };
  const Case cases[] = {
      {0.0, RIGHT, std::nullopt},
      {1.0, RIGHT, SDL_Rect{at(1.0), 0, RIGHT - at(1.0), h}},
      {1.0, 600, SDL_Rect{at(1.0), 0, 600 - at(1.0), h}},
      {1.0, at(1.0), std::nullopt},
      {5.0, RIGHT, SDL_Rect{at(5.0), 0, w, h}},
      {(RIGHT - LEFT) / SPEED, RIGHT, SDL_Rect{LEFT, 0, w - (LEFT - at((RIGHT - LEFT) / SPEED)), h}},
  };
  double moved = 0.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moved);
    t.update(c.moved - moved, nullptr);
    moved = c.moved;
    const std::optional<SDL_Rect> got = t.over(c.right);
    ASSERT_EQ(got.has_value(), c.over.has_value());
    if (!got) continue;
    EXPECT_EQ(got->x, c.over->x);
    EXPECT_EQ(got->y, c.over->y);
    EXPECT_EQ(got->w, c.over->w);
    EXPECT_EQ(got->h, c.over->h);
  }
  t.update((RIGHT - LEFT + w) / SPEED, nullptr);
  EXPECT_FALSE(t.running());
  EXPECT_FALSE(t.over());
}

}  // namespace
}  // namespace ks2::client::ui
