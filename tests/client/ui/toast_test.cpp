/*
 * Drives a Toast through show, update, hide, keep_clear and draw, and checks both its reported
 * state and the pixels it leaves on an 800 by 600 transparent layer. State comes first: the
 * remaining time decides, with the text, whether there is anything to draw. The picture tests then
 * measure the drawn box with bounds(), which works because the layer starts clear, and compare
 * some pictures with goldens. Text settings are shared by the whole process, so the fixture resets
 * them around each test. Expected widths and heights are worked out from the same text functions
 * and toast constants, not from fixed font figures.
 */
#include "client/ui/toast.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "client/gfx/surface.h"
#include "client/ui/text.h"
#include "core/text.h"
#include "tests/support/golden.h"

namespace ks2::client::ui {
namespace {

// The time left of a line shown with std::nullopt. Infinity less any finite step is still
// infinity, and it equals itself, so EXPECT_EQ can compare it.
constexpr double INF = std::numeric_limits<double>::infinity();

class ToastTest : public ::testing::Test {
 protected:
  ToastTest() { text::reset(); }
  ~ToastTest() override {
    // The wrapping test installs a lambda that captures a local vector by reference. That vector
    // is gone once the test body returns, so the lookup is dropped here before anything else can
    // call it.
    text::set_translator(nullptr);
    text::reset();
  }
};

// The steps share one Toast, so each row starts from the state the row above left; reordering or
// removing a row changes what the later ones mean.
TEST_F(ToastTest, StateMachine) {
  struct Step {
    const char* what;
    std::function<void(Toast&)> act;
    bool visible;
    // Compared exactly, which holds because the times used are exact in binary: 2.5 - 1.0 is 1.5
    // with no rounding.
    double left;
  };
  // Visibility needs both a text and time above zero: the empty line has infinite time and still
  // does not show. Running out stops at 0.0 (1.0 less 5.0), but a negative time passed to show is
  // kept as given, and update leaves it at -1.0.
  const std::vector<Step> steps{
      {"built", [](Toast&) {}, false, 0.0},
      {"default time", [](Toast& t) { t.show("a"); }, true, 2.5},
      {"counts down", [](Toast& t) { t.update(1.0); }, true, 1.5},
      {"held replaces it", [](Toast& t) { t.show("held", std::nullopt); }, true, INF},
      {"held does not count", [](Toast& t) { t.update(100.0); }, true, INF},
      {"timed over held", [](Toast& t) { t.show("timed", 1.0); }, true, 1.0},
      {"never below zero", [](Toast& t) { t.update(5.0); }, false, 0.0},
      {"the held line does not come back", [](Toast& t) { t.update(1.0); }, false, 0.0},
      {"zero time shows nothing", [](Toast& t) { t.show("z", 0.0); }, false, 0.0},
      {"negative time shows nothing", [](Toast& t) { t.show("z", -1.0); }, false, -1.0},
      {"negative is left alone", [](Toast& t) { t.update(1.0); }, false, -1.0},
      {"empty line shows nothing", [](Toast& t) { t.show("", std::nullopt); }, false, INF},
      {"hide",
       [](Toast& t) {
         t.show("kept", std::nullopt);
         // hide() clears the time but not the text, which is why text() still answers "kept" after
         // the loop.
         t.hide();
       },
       false, 0.0},
  };
  Toast box;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    s.act(box);
    EXPECT_EQ(box.visible(), s.visible);
    EXPECT_EQ(box.showing(), s.visible);
    EXPECT_EQ(box.left(), s.left);
  }
  EXPECT_EQ(box.text(), "kept");
  auto layer = gfx::make_surface({800, 600}, true);
  box.draw(layer.get());
  // This point lies in the middle of where a one-line box would stand (rows 277 to 314), so a
  // clear pixel means the hidden box drew nothing.
  EXPECT_EQ(gfx::pixel(layer.get(), 400, 296).a, 0);
}

// The box's outline on a transparent layer: (left, top, right, bottom), inclusive.
SDL_Rect bounds(SDL_Surface* s) {
  // The extremes start inverted, so a blank layer gives {w, h, -1, -1}. The result's w and h hold
  // the right and bottom edges, so callers get a size as b.h - b.y + 1.
  int x0 = s->w, y0 = s->h, x1 = -1, y1 = -1;
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x)
      if (gfx::pixel(s, x, y).a != 0) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
  return {x0, y0, x1, y1};
}

TEST_F(ToastTest, OneLineGeometryAndLook) {
  auto layer = gfx::make_surface({800, 600}, true);
  Toast box;
  box.show("Saved.");
  box.draw(layer.get());
  const SDL_Rect b = bounds(layer.get());
  // Columns 285 to 514 make the box 230 wide around x 400, and rows 277 to 314 make it 38 high:
  // 296 - 38 / 2 = 277.
  EXPECT_EQ(b.x, 285);
  EXPECT_EQ(b.w, 514);
  EXPECT_EQ(b.y, 277);
  EXPECT_EQ(b.h, 314);
  EXPECT_EQ(gfx::pixel(layer.get(), 285, 296), (gfx::Rgba{188, 194, 158, 255}));
  // Taken inside the outline and left of the text, so it is bare background; the scan below uses
  // it as the colour that means no ink. The alpha may be one off for rounding.
  const gfx::Rgba wash = gfx::pixel(layer.get(), 290, 280);
  EXPECT_NEAR(wash.a, 168, 1);
  // Left-aligned text starts at x 300.
  int first = -1;
  // Scans column by column between the outline's edges and stops at the first pixel that is not
  // background. The two columns allowed after 300 leave room for the blank margin a glyph may have
  // on its left.
  for (int x = 286; x < 514 && first < 0; ++x)
    for (int y = 278; y < 314; ++y)
      if (gfx::pixel(layer.get(), x, y) != wash) {
        first = x;
        break;
      }
  EXPECT_GE(first, 300);
  EXPECT_LE(first, 302);
  EXPECT_TRUE(test::matches_golden(layer.get(), "toast_one_line"));

  auto centred = gfx::make_surface({800, 600}, true);
  Toast front(true);
  front.show("Connecting to server...", std::nullopt, gfx::Rgba{250, 226, 96, 255}, "center");
  front.draw(centred.get());
  // No time was given, so the line is held.
  EXPECT_TRUE(front.held());
  EXPECT_EQ(front.ink(), (gfx::Rgba{250, 226, 96, 255}));
  EXPECT_TRUE(test::matches_golden(centred.get(), "toast_front_centred"));
}

// A notice keeps off what it answers: the box moves just above or below the rectangles it
// must keep clear of, to the place nearest the middle, and stays in the middle when no
// place is free.
TEST_F(ToastTest, TheBoxKeepsOffWhatItAnswers) {
  struct Case {
    const char* what;
    std::vector<SDL_Rect> clear;
    int top;
  };
  // The box keeps 6 pixels off a rectangle. The options end at 386, so the box may start at 392 or
  // at 186 - 6 - 38 = 142; 392 is 115 from the usual 277 and 142 is 135, so 392 wins. With the
  // window at 390 to 470 added, the place below moves to 476, which is 199 away, and 142 wins.
  const Case cases[] = {
      {"nothing to keep clear of", {}, 277},
      {"a field away from the middle", {{100, 100, 50, 20}}, 277},
      {"the talk box's options", {{100, 186, 600, 200}}, 392},
      {"a window from the top", {{0, 0, 800, 350}}, 356},
      {"a window under the talk box", {{100, 186, 600, 200}, {300, 390, 200, 80}}, 142},
      {"no room anywhere", {{0, 0, 800, 600}}, 277},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto layer = gfx::make_surface({800, 600}, true);
    Toast box;
    box.show("Wrong PIN.");
    // Set before draw, since the place is read from the drawn pixels. Only the top changes: the
    // left edge and the height stay those of the unmoved box.
    box.keep_clear(c.clear);
    box.draw(layer.get());
    const SDL_Rect b = bounds(layer.get());
    EXPECT_EQ(b.x, 285);
    EXPECT_EQ(b.y, c.top);
    EXPECT_EQ(b.h - b.y + 1, toast::BOX_H);
  }
}

TEST_F(ToastTest, WideTextWrapsAroundTheSameCentreAndIsTranslatedOnce) {
  std::vector<std::string> asked;
  // Records every string looked up and turns "o" into "0", so translated text differs from its
  // source.
  text::set_translator([&](std::string_view s) {
    asked.emplace_back(s);
    std::string out(s);
    for (auto& c : out)
      if (c == 'o') c = '0';
    return out;
  });
  std::string line;
  for (int i = 0; i < 40; ++i) line += "word" + std::to_string(i) + " ";
  line += "tail";
  auto layer = gfx::make_surface({800, 600}, true);
  Toast box;
  box.show(line);
  box.draw(layer.get());
  const auto wrapped = text::RAW.wrap(text::tr(line), toast::MAX_W - 2 * toast::PAD_X);
  // The loop below needs at least two rows: with one, the whole line, which is rightly looked up,
  // would equal the wrapped row and fail.
  ASSERT_GE(wrapped.size(), 2u);
  for (const auto& a : asked)
    for (const auto& w : wrapped) EXPECT_NE(a, w) << "a wrapped line went through the lookup again";
  const int step = text::font()->get_linesize() + toast::LINE_GAP;
  // Each row after the first adds one step to the one-line height, so three rows give BOX_H + 2 *
  // step.
  const int h = toast::BOX_H + static_cast<int>(wrapped.size() - 1) * step;
  const SDL_Rect b = bounds(layer.get());
  EXPECT_EQ(b.y, 296 - h / 2);
  EXPECT_EQ(b.h - b.y + 1, h);
  EXPECT_LE(b.w - b.x + 1, toast::MAX_W);
  EXPECT_TRUE(test::matches_golden(layer.get(), "toast_wrapped"));
}

// A word wider than the limit grows the box, still centred, as long as the box stays
// within the interface; a wider one is broken at the wrapping width.
TEST_F(ToastTest, AWordWiderThanTheLimitGrowsTheBoxUntilTheInterfaceThenBreaks) {
  const auto w_of = [](std::size_t n) {
    return text::text_width(std::string(n, 'W'), text::SIZE_BODY, true) + 2 * toast::PAD_X;
  };
  // Finds the shortest run of W whose box passes MAX_W, whatever the font. The assertion after it
  // makes sure that run still fits the interface; otherwise the growing case could not be tested.
  std::size_t grows = 1;
  while (w_of(grows) <= toast::MAX_W) ++grows;
  ASSERT_LE(w_of(grows), toast::VIEW_W) << "one W passes from the wrap limit past the interface";
  const struct {
    const char* name;
    std::size_t n;
    bool broken;
  } cases[] = {{"just wider than the limit", grows, false}, {"wider than the interface", 200, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto layer = gfx::make_surface({800, 600}, true);
    Toast box;
    box.show(std::string(c.n, 'W'));
    box.draw(layer.get());
    const SDL_Rect b = bounds(layer.get());
    if (!c.broken) {
      EXPECT_EQ(b.x, 400 - w_of(c.n) / 2);
      EXPECT_EQ(b.h - b.y + 1, toast::BOX_H);
    } else {
      EXPECT_GT(w_of(c.n), toast::VIEW_W);
      // The broken word's box falls back to the normal limit, so its left edge is at most half of
      // MAX_W from x 400.
      EXPECT_GE(b.x, 400 - toast::MAX_W / 2);
      EXPECT_LE(b.w - b.x + 1, toast::MAX_W);
      EXPECT_GT(b.h - b.y + 1, toast::BOX_H);  // more than one line
    }
  }
}

// Whatever a server sends as a notice, the box stands within the interface and the
// notice's first characters are drawn where its first line starts.
TEST_F(ToastTest, AnEndlessNoticeStaysInsideTheInterfaceItsStartShown) {
  std::string many_lines;
  for (int i = 0; i < 200; ++i) many_lines += "line " + std::to_string(i) + "\n";
  const struct {
    const char* name;
    std::string text;
    const char* golden;  // nothing: no picture kept
  } cases[] = {
      {"65 KB without a break", "STAR" + std::string(65 * 1024, 'W'), "toast_unbroken_word"},
      {"a long run of wide letters", "STAR" + std::string(400, 'M'), nullptr},
      {"two hundred lines", "STAR\n" + many_lines, nullptr},
      {"words too long after a short one", "STAR " + std::string(150, 'W') + " " + std::string(150, 'm'),
       nullptr},
  };
  // Which columns of a run drawn alone on a clear layer hold ink.
  const int start_w = text::text_width("STAR", text::SIZE_BODY, true);
  auto alone = gfx::make_surface({start_w + 4, 40}, true);
  text::blit(alone.get(), 0, 0, "STAR", toast::INK, text::SIZE_BODY, false, true);
  // One flag per column of "STAR", true if any pixel in that column is drawn. Columns are compared
  // instead of pixels because the box's background changes the blended colours.
  std::vector<bool> inked(static_cast<std::size_t>(start_w));
  for (int x = 0; x < start_w; ++x)
    for (int y = 0; y < alone->h; ++y)
      inked[static_cast<std::size_t>(x)] =
          inked[static_cast<std::size_t>(x)] || gfx::pixel(alone.get(), x, y).a != 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Toast box;
    box.show(c.text, std::nullopt);
    // The one extra is the ellipsis expected at the end. The text is checked before draw, so the
    // cut cannot depend on drawing.
    EXPECT_LE(core::text::length(box.text()), toast::TEXT_MAX + 1);
    EXPECT_TRUE(box.text().ends_with("\u2026"));
    EXPECT_TRUE(box.text().starts_with("STAR"));
    auto layer = gfx::make_surface({800, 600}, true);
    box.draw(layer.get());
    const auto placed = box.box();
    ASSERT_TRUE(placed);
    EXPECT_GE(placed->x, 0);
    EXPECT_GE(placed->y, 0);
    EXPECT_LE(placed->x + placed->w, 800);
    EXPECT_LE(placed->y + placed->h, 600);
    const SDL_Rect b = bounds(layer.get());
    EXPECT_EQ(b.x, placed->x);
    EXPECT_EQ(b.y, placed->y);
    // box() gives a width and bounds() an inclusive right edge, hence the - 1.
    EXPECT_EQ(b.w, placed->x + placed->w - 1);
    EXPECT_EQ(b.h, placed->y + placed->h - 1);
    // The first line's band: the columns of "STAR" hold ink just where the run alone does.
    const int step = text::font()->get_linesize() + toast::LINE_GAP;
    // The first row is centred in the height of a one-line box however many rows follow; with
    // BOX_H 38 and a step of 20 the band would start 9 below the box's top.
    const int top = placed->y + (toast::BOX_H - step) / 2;
    const gfx::Rgba wash = gfx::pixel(layer.get(), placed->x + 2, placed->y + 2);
    for (int x = 0; x < start_w; ++x) {
      bool ink = false;
      for (int y = top; y < top + step; ++y)
        ink = ink || gfx::pixel(layer.get(), placed->x + toast::PAD_X + x, y) != wash;
      // Must match both ways: missing ink means the start was cut or moved, and extra ink means
      // something else was drawn over it.
      EXPECT_EQ(ink, inked[static_cast<std::size_t>(x)]) << "column " << x;
    }
    if (c.golden) {
      EXPECT_TRUE(test::matches_golden(layer.get(), c.golden));
    }
  }
}

}  // namespace
}  // namespace ks2::client::ui
