/*
 * Text is drawn on small in-memory canvases, and the pixels, widths and strings that come back are
 * checked. Most expected pictures are drawn by the same module through a plain blit at a place
 * worked out by hand, so these cases check placement, choice of face and cutting; glyph shapes are
 * checked by the stored picture at the end. The module keeps its render cache, fonts, current
 * face, translator and skill lookup outside any object, so the fixture clears them around each
 * test. Widths are measured at run time and boxes built from them, so few cases depend on a font's
 * exact metrics.
 */
#include "client/ui/text.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/error.h"
#include "core/text.h"
#include "tests/support/golden.h"
#include "tests/support/pixels.h"
#include "tests/support/temp_dir.h"

namespace ks2::client::ui::text {
namespace {

using test::same_pixels;
using test::ScopedEnv;
constexpr auto blank = test::uniform;

// The fill is a dark colour but not black, so a pure black shadow pixel can be told from the
// background.
SurfacePtr canvas(int w = 200, int h = 40) {
  return make_surface(w, h, Colour{20, 24, 32});
}

// The destructor takes out the translator and the lookup because a test may install a lambda that
// refers to its own locals, which are gone by then.
class TextTest : public ::testing::Test {
 protected:
  // env_ is set in the initialiser list, before reset_all runs, so what is loaded after the reset
  // is loaded under the chosen lettering.
  explicit TextTest(const char* lettering = "classic") : env_("KS2_UI_FONT", lettering) { reset_all(); }
  ~TextTest() override {
    set_translator(nullptr);
    set_skill_kind_lookup(nullptr);
    reset_all();
  }
  static void reset_all() {
    reset();
    fonts::reset();
    ui::testing::reset_warnings();
  }
  ScopedEnv env_;
};

class ModernTextTest : public TextTest {
 protected:
  ModernTextTest() : TextTest("modern") {}
};

TEST_F(TextTest, BlitAndShadow) {
  auto s = canvas();
  EXPECT_EQ(blit(s.get(), 5, 5, ""), 0);
  EXPECT_TRUE(blank(s.get()));

  int w = blit(s.get(), 5, 5, "Hp 120", RED);
  EXPECT_EQ(w, text_width("Hp 120"));
  EXPECT_FALSE(blank(s.get()));

  // The shadow is the run's own ink in black, one pixel right and down, under the run.
  auto shadowed = canvas();
  // The shadow adds nothing to the returned width.
  EXPECT_EQ(blit(shadowed.get(), 5, 5, "Hp 120", RED, SIZE_BODY, true), w);
  auto ink = render("Hp 120", RED, SIZE_BODY);
  int shadow_only = 0;
  for (int y = 0; y < ink->h; ++y)
    for (int x = 0; x < ink->w; ++x) {
      if (pixel_at(ink.get(), x, y).a == 0) continue;
      // This holds even where a neighbour's shadow falls on an ink pixel, so it also proves that
      // the shadow is drawn first.
      EXPECT_EQ(pixel_at(shadowed.get(), 5 + x, 5 + y), (Colour{247, 0, 0}));
      bool covered = x >= 1 && y >= 1 && pixel_at(ink.get(), x - 1, y - 1).a != 0;
      // Ink at (2, 3) is drawn at (7, 8) and its shadow lands on (8, 9). That is visible only if
      // the run has no ink of its own at (3, 4), and the size checks keep that lookup inside the
      // surface.
      if (!covered && x + 1 < ink->w && y + 1 < ink->h && pixel_at(ink.get(), x + 1, y + 1).a == 0) {
        EXPECT_EQ(pixel_at(shadowed.get(), 6 + x, 6 + y), (Colour{0, 0, 0}));
        ++shadow_only;
      }
    }
  // Without this count the test would pass even if the loop never found a shadow pixel to look at.
  EXPECT_GT(shadow_only, 0);
}

TEST_F(TextTest, RenderCacheIsBoundedAndForgetsTheLeastRecentlyUsed) {
  auto first = render("line 0", WHITE, SIZE_BODY);
  for (std::size_t i = 1; i < CACHE_MAX; ++i) render("line " + std::to_string(i), WHITE, SIZE_BODY);
  EXPECT_EQ(testing::render_cache_size(), CACHE_MAX);
  EXPECT_LE(testing::render_cache_bytes(), CACHE_BYTES);
  // Handles are compared, not pictures: equality means that the very same surface came back.
  EXPECT_EQ(render("line 0", WHITE, SIZE_BODY), first);  // a hit, and now the most recent
  auto fresh = render("one more", WHITE, SIZE_BODY);
  EXPECT_EQ(testing::render_cache_size(), CACHE_MAX);    // "line 1" went
  EXPECT_EQ(render("line 0", WHITE, SIZE_BODY), first);  // still held
  auto line1 = render("line 1", WHITE, SIZE_BODY);
  EXPECT_GT(line1->w, 1);
  EXPECT_EQ(render("one more", WHITE, SIZE_BODY), fresh);
  // The colour is part of the cache key.
  EXPECT_NE(render("one more", GOLD, SIZE_BODY), fresh);
  // What the caller holds outlives the cache.
  text::reset();
  EXPECT_EQ(testing::render_cache_size(), 0u);
  EXPECT_GT(fresh->w, 1);
}

TEST_F(TextTest, FrontFaceHasItsOwnEntriesAndFonts) {
  auto normal = render("Server", WHITE, SIZE_BODY);
  std::shared_ptr<MixedFont> front_font;
  {
    auto scope = front_face();
    EXPECT_EQ(current_face(), "front");
    // font() answers for the face in force, so the front font has to be fetched inside the scope;
    // the shared pointer keeps it afterwards.
    front_font = font();
    auto in_front = render("Server", WHITE, SIZE_BODY);
    EXPECT_NE(in_front, normal);
  }
  // The same text, colour and size gave two entries, since the face is part of the key, and
  // leaving the scope drops neither.
  EXPECT_EQ(testing::render_cache_size(), 2u);
  EXPECT_NE(front_font, font());
  EXPECT_TRUE(font()->classic());
  EXPECT_FALSE(front_font->classic());
}

TEST_F(TextTest, ScopedFacesNestAndSurviveErrors) {
  EXPECT_EQ(current_face(), "normal");
  {
    auto outer = front_face();
    {
      auto inner = tight_face();
      EXPECT_EQ(current_face(), "tight");
    }
    EXPECT_EQ(current_face(), "front");
  }
  EXPECT_EQ(current_face(), "normal");
  try {
    auto scope = tight_face();
    // Unwinding destroys the scope object, which puts the earlier face back; otherwise all later
    // text would be drawn tight.
    throw std::runtime_error("drawing failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(current_face(), "normal");
}

// Draws `s` through blit_in and, separately, through blit at the place the field rule
// gives, and compares.
void expect_drawn_as(const SDL_Rect& box, std::string_view s, std::string_view align, int pad, int x, int y,
                     std::string_view as_drawn, const char* face = "normal") {
  auto by_field = canvas();
  blit_in(by_field.get(), box, s, WHITE, SIZE_BODY, align, pad);
  auto by_hand = canvas();
  {
    // The optional lets the scope be entered on a condition and still last until the blit below,
    // not just to the end of the if.
    std::optional<FaceScope> scope;
    if (std::string_view(face) != "normal") scope.emplace(std::string(face));
    blit(by_hand.get(), x, y, as_drawn, WHITE, SIZE_BODY, false, true);
  }
  EXPECT_TRUE(same_pixels(by_field.get(), by_hand.get())) << s << " align " << align;
}

TEST_F(TextTest, FieldBoxPlacement) {
  std::string v = "Sword";
  int w = text_width(v), h = font()->size(v).height;
  SDL_Rect box{10, 8, w + 40, h + 6};
  // The box is 6 pixels higher than the run, and half of that goes above it.
  int y = box.y + 3;
  expect_drawn_as(box, v, "left", 5, box.x + 5, y, v);
  expect_drawn_as(box, v, "right", 5, box.x + box.w - 5 - w, y, v);
  // Centring ignores the pad: the 40 spare pixels give 20 on the left, although the pad is 17.
  expect_drawn_as(box, v, "center", 17, box.x + 20, y, v);
  // An unknown alignment is treated as left.
  expect_drawn_as(box, v, "middle", 5, box.x + 5, y, v);

  // 3 pixels too wide for the full pad: drawn whole with a pad of 1.
  SDL_Rect snug{10, 8, w + 10 - 3, h};
  expect_drawn_as(snug, v, "left", 5, snug.x + 1, snug.y, v);

  // Too wide even with a pad of 1: the tight face, and there cut with "…".
  SDL_Rect narrow{10, 8, w - 6, h};
  std::string cut;
  {
    // ellipsize measures in the current face, so the expected cut must be made in the tight one.
    // The room is the box less 1 pixel on either side.
    auto scope = tight_face();
    cut = ellipsize(v, narrow.w - 2);
  }
  expect_drawn_as(narrow, v, "left", 5, narrow.x + 1, narrow.y, cut, "tight");

  // Inside the front face: no narrowing, cut at the full pad.
  auto scope = front_face();
  int fw = text_width(v);
  SDL_Rect front_box{10, 8, fw + 7, font()->size(v).height};
  // The room is fw + 7 - 2 * 5 = fw - 3. A pad of 1 would leave fw + 5 and fit the whole run, so
  // this case shows that the front face never tries it.
  expect_drawn_as(front_box, v, "left", 5, front_box.x + 5, front_box.y, ellipsize(v, fw - 3), "front");
}

TEST_F(TextTest, FitWithinAWidth) {
  std::string v = "Letter subject";
  int w = text_width(v);
  auto exact = canvas();
  blit_fit(exact.get(), 4, 6, v, w);
  auto whole = canvas();
  blit(whole.get(), 4, 6, v);
  EXPECT_TRUE(same_pixels(exact.get(), whole.get()));

  // One pixel narrower: the tight face, where the classic lettering is no narrower,
  // so the run is cut.
  auto tight = canvas();
  blit_fit(tight.get(), 4, 6, v, w - 1);
  auto expected = canvas();
  {
    auto scope = tight_face();
    std::string cut = ellipsize(v, w - 1);
    // Lengths count characters, not bytes. The subject has 14; a cut drops at least one and adds
    // the ellipsis, so 14 is the most it can have.
    EXPECT_LT(core::text::length(cut), core::text::length(v) + 1);
    blit(expected.get(), 4, 6, cut);
  }
  EXPECT_TRUE(same_pixels(tight.get(), expected.get()));
  EXPECT_EQ(current_face(), "normal");
}

TEST_F(ModernTextTest, TallLineIsCentredAboveTheBox) {
  std::string v = "Gold \u91d1\u5e01";
  TextSize sz = font()->size(v);
  ASSERT_GT(sz.height, font()->get_height());
  SDL_Rect box{10, 10, sz.width + 40, sz.height - 1};
  auto drawn = canvas();
  blit_in(drawn.get(), box, v);
  auto expected = canvas();
  // The box is 1 pixel too low for the run, and half of -1 is rounded down to -1. Plain integer
  // division would give 0 and draw the line one pixel lower.
  blit(expected.get(), box.x + 5, box.y - 1, v);
  EXPECT_TRUE(same_pixels(drawn.get(), expected.get()));
}

TEST_F(TextTest, Ellipsis) {
  std::string v = "Potion of the mountain king";
  int w = text_width(v);
  EXPECT_EQ(ellipsize(v, w), v);
  EXPECT_EQ(ellipsize("", 0), "");
  EXPECT_EQ(ellipsize("", 10), "");
  // With no room at all the ellipsis is still returned, so the result can be wider than asked;
  // only empty text stays empty.
  EXPECT_EQ(ellipsize(v, -3), "\u2026");
  EXPECT_EQ(ellipsize(v, 0), "\u2026");
  for (int width : {w - 1, w / 2, 30}) {
    std::string out = ellipsize(v, width);
    EXPECT_TRUE(core::text::ends_with(out, "\u2026"));
    EXPECT_LE(text_width(out), width);
    // With the ellipsis taken off, what is left must be an unchanged beginning of the text.
    EXPECT_TRUE(core::text::starts_with(v, core::text::drop_last(out)));
  }
  // Chinese is cut between characters, never inside one; invalid bytes become U+FFFD.
  std::string zh = ellipsize("\u4f60\u597d\u4e16\u754c\u4f60\u597d\u4e16\u754c", 40);
  EXPECT_TRUE(core::text::valid_utf8(zh));
  EXPECT_LE(text_width(zh), 40);
  // The blank after \xfe ends the hex escape, which would otherwise take in the letters d, e and
  // f.
  std::string bad = ellipsize("abc\xff\xfe defghijklmnop", 40);
  EXPECT_TRUE(core::text::valid_utf8(bad));
}

TEST_F(TextTest, WordWrap) {
  int space = text_width("a b") - text_width("ab");
  int two = text_width("alpha beta");
  // A line may fill the width exactly, and one pixel less breaks it. A word too wide for any line
  // is kept whole on its own. One leading blank is dropped, while inner double blanks, a blank
  // before a newline and a carriage return stay. Empty text gives one empty line, not none.
  const struct {
    std::string text;
    int width;
    std::vector<std::string> lines;
  } cases[] = {
      {"", 100, {""}},
      {"alpha\n\nbeta", 1000, {"alpha", "", "beta"}},
      {"alpha beta", two, {"alpha beta"}},
      {"alpha beta", two - 1, {"alpha", "beta"}},
      {"extraordinarily tiny", 10, {"extraordinarily", "tiny"}},
      {" alpha", 1000, {"alpha"}},
      {"alpha  beta", 1000, {"alpha  beta"}},
      {"alpha \nbeta", 1000, {"alpha ", "beta"}},
      {"a\r\nb", 1000, {"a\r", "b"}},
  };
  (void)space;
  for (const auto& c : cases) EXPECT_EQ(wrap(c.text, c.width), c.lines) << c.text;

  // Chinese breaks between characters and joins its pieces without a space.
  std::string zh = "\u4f60\u597d\u4e16\u754c\u4f60\u597d\u4e16\u754c";
  auto lines = wrap(zh, text_width("\u4f60\u597d\u4e16"));
  ASSERT_GE(lines.size(), 2u);
  // Joining with nothing between the pieces must rebuild the input, so no character is lost or
  // added at a break.
  EXPECT_EQ(core::text::join(lines, ""), zh);
  for (const auto& l : lines) EXPECT_LE(text_width(l), text_width("\u4f60\u597d\u4e16"));
  EXPECT_EQ(wrap("\u4f60\u597d", 1000), std::vector<std::string>{"\u4f60\u597d"});
}

TEST_F(TextTest, LanguageStepAndRaw) {
  int calls = 0;
  set_translator([&calls](std::string_view s) {
    ++calls;
    return s == "Bag" ? std::string("Bolsa") : core::text::replace_all(s, "hello world", "hola mundo");
  });
  EXPECT_EQ(wrap("hello world\nhello world", 1000), (std::vector<std::string>{"hola mundo", "hola mundo"}));
  // The text is translated once as a whole, before it is split at the newline.
  EXPECT_EQ(calls, 1);
  // The last argument takes the text as it stands, so "Bolsa" is measured without passing through
  // the translator again.
  EXPECT_EQ(text_width("Bag"), text_width("Bolsa", SIZE_BODY, true));
  EXPECT_EQ(RAW.text_width("Bag"), text_width("Bag", SIZE_BODY, true));
  EXPECT_EQ(ellipsize("Bag", 1000), "Bolsa");
  EXPECT_EQ(RAW.ellipsize("Bag", 1000), "Bag");
  EXPECT_EQ(RAW.wrap("hello world", 1000), std::vector<std::string>{"hello world"});

  calls = 0;
  EXPECT_EQ(blit(canvas().get(), 0, 0, ""), 0);
  EXPECT_EQ(calls, 0);  // an empty line is not translated

  auto translated = canvas(), raw = canvas(), plain = canvas();
  blit(translated.get(), 2, 2, "Bag");
  RAW.blit(raw.get(), 2, 2, "Bag");
  // The reference picture needs the translator gone, while the raw one was drawn with it
  // installed; equal pixels show that RAW skips it.
  set_translator(nullptr);
  blit(plain.get(), 2, 2, "Bag");
  EXPECT_TRUE(same_pixels(raw.get(), plain.get()));
  EXPECT_FALSE(same_pixels(raw.get(), translated.get()));
  auto raw_box = canvas();
  RAW.blit_in(raw_box.get(), SDL_Rect{0, 0, 100, 20}, "Bag");
  EXPECT_FALSE(blank(raw_box.get()));
}

TEST_F(TextTest, SkillColours) {
  set_skill_kind_lookup([](std::int64_t id) -> std::optional<std::string> {
    switch (id) {
      case 1:
        return "heal";
      case 2:
        return "doom";
      case 3:
        return "";
      case 4:
        return "summon";
      default:
        return std::nullopt;
    }
  });
  EXPECT_EQ(skill_colour(std::int64_t{1}), (Colour{0, 247, 0}));
  EXPECT_EQ(skill_colour(std::int64_t{2}), (Colour{247, 160, 40}));
  // The given colour is the fallback for ids without a kind (0 and 99), an empty kind (3) and a
  // kind that has no colour (4, "summon").
  for (std::int64_t id : {0, 3, 4, 99}) EXPECT_EQ(skill_colour(id, GOLD), GOLD) << id;
  EXPECT_EQ(skill_kind_colour("buff"), SKILL_BUFF);
  EXPECT_FALSE(skill_kind_colour("other"));
  EXPECT_EQ(SKILL_BUFF, GREEN);
}

TEST_F(TextTest, GoldenMixedLatinAndChineseLine) {
  auto s = make_surface(260, 24, Colour{16, 20, 28});
  blit(s.get(), 4, 4, "Quest \u4efb\u52a1: Find 3 \u9f99\u73e0 (Lv 12)", GOLD, SIZE_BODY, true);
  EXPECT_TRUE(test::matches_golden(s.get(), "text_mixed_line", {.channel = 16, .max_fraction = 0.01}));
}

}  // namespace
}  // namespace ks2::client::ui::text
