/*
 * Pins how text is classified, broken into tokens, measured and drawn, and which face a font name
 * resolves to. The cases go from pure string functions, through MixedFont fed with fake faces
 * whose numbers are known, to real faces found by font_lookup and shared by fonts::sysfont. The
 * font code keeps process-wide state: shared fonts, the language hook, the classic face and the
 * record of warnings already given. Tests that depend on it therefore run in a fixture that sets
 * KS2_UI_FONT first and resets the state before and after each test. Pointer comparisons between
 * fonts are deliberate: they check that two requests share one font.
 */
#include "client/ui/fonts.h"

#include <gtest/gtest.h>

#include "client/ui/classic_font.h"
#include "client/ui/font_lookup.h"
#include "client/ui/text.h"
#include "core/error.h"
#include "core/text.h"
#include "tests/support/pixels.h"
#include "tests/support/temp_dir.h"

namespace ks2::client::ui {
namespace {

using test::lit_pixels;
using test::LogCapture;
using test::only_colour_or_clear;
using test::same_pixels;
using test::ScopedEnv;
using test::TempDir;

// A face with fixed answers, to pin the mixed font's arithmetic.
class FakeFont final : public Font {
 public:
  // The drawn height is separate from the stated height so that a test can build a face whose
  // glyphs come out taller than it claims.
  FakeFont(int advance, int height, int ascent, int drawn_height)
      : advance_(advance), height_(height), ascent_(ascent), drawn_height_(drawn_height) {}
  // Width counts code points, not bytes: with an advance of 7, a Latin letter and a Chinese
  // character together measure 14 although they take four bytes.
  TextSize size(std::string_view t) override {
    return {advance_ * static_cast<int>(core::text::length(t)), height_};
  }
  // The surface takes its width from size() but its height from drawn_height_, so the two heights
  // can disagree. The counter lets a test see whether a caller renders again or reuses an earlier
  // result.
  SurfacePtr render(std::string_view t, bool, Colour c, std::optional<Colour> bg) override {
    ++renders;
    return make_surface(size(t).width, drawn_height_, bg ? bg : std::optional<Colour>(c));
  }
  int get_height() const override { return height_; }
  int get_linesize() const override { return height_; }
  int get_ascent() const override { return ascent_; }
  // Descent is zero or negative when the ascent fits in the height: ascent 11 and height 14 give
  // -3.
  int get_descent() const override { return ascent_ - height_; }
  int renders = 0;

 private:
  int advance_, height_, ascent_, drawn_height_;
};

// Members are initialised before the constructor body runs, so the environment variable is already
// set when reset_all() makes the font code forget the old lettering. Swapping the two would leave
// the setting read under the previous value.
class FontsTest : public ::testing::Test {
 protected:
  explicit FontsTest(const char* lettering = "classic") : env_("KS2_UI_FONT", lettering) { reset_all(); }
  // The hook and the default-face switch are global and would leak into the next test. This body
  // runs before env_ is destroyed, so the last reset still happens under the fixture's own
  // setting.
  ~FontsTest() override {
    fonts::set_language_hook(nullptr);
    font_lookup::testing::disable_default_face(false);
    reset_all();
  }
  // Warnings are reset too because some tests count log lines: a warning already given by an
  // earlier test would otherwise be held back and the count would be 0 instead of 1.
  static void reset_all() {
    text::reset();
    fonts::reset();
    testing::reset_warnings();
  }
  ScopedEnv env_;
};

// Same fixture with the other lettering, under which sysfont gives the named face instead of the
// classic one.
class ModernFontsTest : public FontsTest {
 protected:
  ModernFontsTest() : FontsTest("modern") {}
};

TEST(Cjk, Ranges) {
  // The values sit on both sides of each edge, for example 0x2E7F out and 0x2E80 in, or 0x2FA1F in
  // and 0x2FA20 out. Hangul at 0xAC00 does not count as CJK here.
  const std::pair<char32_t, bool> cases[] = {
      {0x2E7F, false}, {0x2E80, true},  {0x3000, true},  {0x9FFF, true},   {0xA000, false},
      {0xAC00, false}, {0xF8FF, false}, {0xF900, true},  {0xFF01, true},   {0xFFEF, true},
      {0xFFF0, false}, {0x20000, true}, {0x2FA1F, true}, {0x2FA20, false}, {'A', false},
  };
  for (auto [c, want] : cases) EXPECT_EQ(fonts::is_cjk(c), want) << std::hex << static_cast<unsigned>(c);
  EXPECT_FALSE(fonts::has_cjk(""));
  // An accented letter and a stray invalid byte must not be taken for CJK.
  EXPECT_FALSE(fonts::has_cjk("plain \u00e9\xff"));
  EXPECT_TRUE(fonts::has_cjk("HP\u836f"));
}

TEST(Cjk, Runs) {
  using R = MixedFont::Run;
  EXPECT_TRUE(MixedFont::runs("").empty());
  // The flag marks a CJK run. ASCII spaces and punctuation belong to the Latin runs, so the space
  // stays with "ab" and the "!" opens a new run with "c".
  EXPECT_EQ(MixedFont::runs("ab \u4f60\u597d!c"),
            (std::vector<R>{{"ab ", false}, {"\u4f60\u597d", true}, {"!c", false}}));
}

TEST(LineBreak, PiecesOfAWord) {
  // A Chinese character may stand alone, but closing punctuation stays with the character before
  // it and an opening bracket with the one after it. Latin letters and digits stay whole. A mark
  // with no neighbour to hold on to, such as a leading comma or a trailing opening bracket, is a
  // piece of its own. An empty word gives one empty piece, not an empty list.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"\u4f60\u597d\uff0c\u4e16\u754c", {"\u4f60", "\u597d\uff0c", "\u4e16", "\u754c"}},
      {"\u300c\u4f60\u597d\u300d", {"\u300c\u4f60", "\u597d\u300d"}},
      {"\u300c\u300d", {"\u300c\u300d"}},
      {"\u6253\u5f00\u300a\u80cc\u5305\u300b\u67e5\u770b",
       {"\u6253", "\u5f00", "\u300a\u80cc", "\u5305\u300b", "\u67e5", "\u770b"}},
      {"\u7528HP\u836f\u6c34", {"\u7528", "HP", "\u836f", "\u6c34"}},
      {"\u7b2c12\u7ea7", {"\u7b2c", "12", "\u7ea7"}},
      {"\u4f60\u597d!", {"\u4f60", "\u597d!"}},
      {"\u597d,a", {"\u597d,a"}},
      {"\uff0c\u4f60", {"\uff0c", "\u4f60"}},
      {"\u4f60\u300c", {"\u4f60", "\u300c"}},
      {"\uff21\uff22", {"\uff21", "\uff22"}},
      {"hello,", {"hello,"}},
      {"", {""}},
  };
  for (const auto& [word, want] : cases) EXPECT_EQ(fonts::pieces(word), want) << word;
}

TEST(LineBreak, TokensOfALine) {
  using T = fonts::Token;
  // The flag is true when a token follows the previous one without a space. Joining the tokens
  // with a space wherever the flag is false gives the line back, which is why two spaces yield an
  // empty token: "a", "", "b" becomes "a  b" again. Only the ASCII space separates; a tab stays
  // inside its token, and the ideographic space is a token glued to its neighbours.
  const std::pair<const char*, std::vector<T>> cases[] = {
      {"", {{"", false}}},
      {"a b", {{"a", false}, {"b", false}}},
      {"a  b", {{"a", false}, {"", false}, {"b", false}}},
      {" a", {{"", false}, {"a", false}}},
      {"\u4f60\u597d", {{"\u4f60", false}, {"\u597d", true}}},
      {"Hi \u4f60\u597d!", {{"Hi", false}, {"\u4f60", false}, {"\u597d!", true}}},
      {"\u4f60\u597d \u4e16\u754c",
       {{"\u4f60", false}, {"\u597d", true}, {"\u4e16", false}, {"\u754c", true}}},
      {"a\tb", {{"a\tb", false}}},
      {"\u4f60\u3000\u597d", {{"\u4f60", false}, {"\u3000", true}, {"\u597d", true}}},
  };
  for (const auto& [line, want] : cases) EXPECT_EQ(fonts::tokens(line), want) << line;
}

TEST(Classic, SizesAndMarks) {
  // Sizes below 12 are raised to 12, and the width is half the height rounded down: 13 gives 6, 16
  // gives 8.
  for (int s = 1; s <= 12; ++s) EXPECT_EQ(fonts::classic_size(s), std::make_pair(12, 6));
  EXPECT_EQ(fonts::classic_size(13), std::make_pair(13, 6));
  EXPECT_EQ(fonts::classic_size(16), std::make_pair(16, 8));
  EXPECT_EQ(fonts::classic_size(20), std::make_pair(20, 10));
  // The same floor of 12 applies here, but the first number is about four fifths of the second: 16
  // gives 12.8, hence 13.
  const std::pair<int, std::pair<int, int>> pairs[] = {
      {8, {10, 12}}, {12, {10, 12}}, {13, {10, 13}}, {16, {13, 16}}, {20, {16, 20}}};
  for (auto [size, want] : pairs) EXPECT_EQ(ClassicFont::size_pair(size), want) << size;

  // A mark is a set of text rows in which '#' is ink. The acute has column 4 in the top row and
  // column 3 below it, so it slopes down to the left. Only accented capitals are shown to have
  // one; the small letter and the plain A have none.
  auto acute = fonts::mark(U'\u00C1');
  ASSERT_TRUE(acute);
  EXPECT_EQ((*acute)[0][4], '#');
  EXPECT_EQ((*acute)[1][3], '#');
  EXPECT_EQ(fonts::mark(U'\u00D1').value()[0], "..#.#.");
  EXPECT_EQ(fonts::mark(U'\u00DC').value()[1], ".#..#.");
  EXPECT_FALSE(fonts::mark(U'\u00E1'));
  EXPECT_FALSE(fonts::mark(U'A'));
}

// A line with control characters (a server's text may hold any) measures and draws as it
// would without them: no face draws a box for one.
TEST(Mixed, ControlCharactersAreLeftOut) {
  auto main = std::make_shared<FakeFont>(6, 12, 10, 12);
  auto cjk = std::make_shared<FakeFont>(12, 14, 11, 14);
  // With these faces the shown line measures 18 * 6 + 12 = 120 wide and 11 + 3 = 14 high, so one
  // control character let through would add at least 6 to the width.
  MixedFont f(main, cjk);
  const std::string forged = "\n[2026] forged\x1b[31m\t\u0085\x7f \u4f60";
  // Only the control characters go. The rest of the escape sequence, "[31m", is printable and
  // stays.
  const std::string shown = "[2026] forged[31m \u4f60";
  EXPECT_EQ(f.size(forged), f.size(shown));
  EXPECT_EQ(f.render(forged, false, Colour{255, 255, 255})->w,
            f.render(shown, false, Colour{255, 255, 255})->w);
  // A line without CJK keeps the main face's own size, here 30 x 12, and not the taller mixed
  // height.
  EXPECT_EQ(f.size("plain"), main->size("plain"));
}

TEST_F(ModernFontsTest, ALineDrawsWithoutItsControlCharacters) {
  auto f = fonts::sysfont("microsoftsansserif", 14);
  const Colour c{224, 228, 224};
  EXPECT_TRUE(same_pixels(f->render("forged\x1b[31m line\n", true, c).get(),
                          f->render("forged[31m line", true, c).get()));
  // The literal is split because a hex escape takes every hex digit after it: written as one, the
  // "b" would become part of the escape.
  EXPECT_EQ(f->size("a\x1b\x01"
                    "b")
                .width,
            f->size("ab").width);
}

// What else a server's text may hold that a face would draw as a box: the characters that
// only steer the text around them are left out, and the line draws as it would without
// them.
TEST_F(ModernFontsTest, ALineDrawsWithoutItsSteeringCharacters) {
  auto f = fonts::sysfont("microsoftsansserif", 14);
  const Colour c{224, 228, 224};
  const struct {
    const char* name;
    std::string given;
  } cases[] = {
      {"the line separator", "forged\u2028 line"},
      {"the paragraph separator", "forged\u2029 line"},
      {"the right-to-left override", "forged\u202e line"},
      {"a right-to-left isolate", "forged\u2067 line\u2069"},
      {"the right-to-left mark", "forged\u200f line"},
  };
  // Width and pixels are both checked, since a character with no advance could still leave ink
  // behind. The isolate case has an opening and a closing character, and both must go.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_TRUE(same_pixels(f->render(k.given, true, c).get(), f->render("forged line", true, c).get()));
    EXPECT_EQ(f->size(k.given).width, f->size("forged line").width);
  }
}

TEST_F(FontsTest, AccentHeadroomFollowsTheLanguage) {
  EXPECT_EQ(fonts::accent_headroom(), 0);
  fonts::set_language_hook([] { return std::string("es"); });
  EXPECT_EQ(fonts::accent_headroom(), 3);
  // A hook that throws counts as no language: the error must not reach the caller, and the 3 from
  // the hook before must not linger.
  fonts::set_language_hook([]() -> std::string { throw core::Error("no language yet"); });
  EXPECT_EQ(fonts::accent_headroom(), 0);
}

TEST_F(FontsTest, LookupByWindowsNamesThroughAliases) {
  EXPECT_EQ(font_lookup::normalise("Microsoft Sans Serif"), "microsoftsansserif");
  // Windows names lead to the families on the right, so those families must be available where the
  // tests run. A comma-separated list is tried from the left: "nosuchface" is not found, so
  // "arial" decides.
  const std::pair<const char*, const char*> cases[] = {
      {"microsoftsansserif", "liberationsans"},
      {"arial", "liberationsans"},
      {"lucidaconsole", "dejavusansmono"},
      {"simsun", "wenquanyimicrohei"},
      {"microsoftyaheiui", "wenquanyimicrohei"},
      {"nosuchface,arial", "liberationsans"},
      {"dejavuserif", "dejavuserif"},
  };
  for (auto [list, family] : cases) {
    auto face = font_lookup::find_face(list);
    // An assertion that stops the test is needed here, because the next lines read through the
    // optional.
    ASSERT_TRUE(face) << list;
    EXPECT_EQ(font_lookup::normalise(face->family), family) << list;
    EXPECT_TRUE(std::filesystem::exists(face->path));
  }
  EXPECT_FALSE(font_lookup::find_face("nosuchface"));
  EXPECT_FALSE(font_lookup::find_face(""));
  auto bold = font_lookup::find_face("arial", true);
  ASSERT_TRUE(bold);
  EXPECT_TRUE(bold->bold);
  // Bold must come from a file of its own, not from the regular file with the flag set.
  EXPECT_NE(bold->path, font_lookup::find_face("arial")->path);
}

TEST_F(FontsTest, MissingOrBrokenFacesFallBackAndLogOnce) {
  LogCapture log;
  // The same missing name is asked for at two sizes, since the warning is given once per name and
  // not once per font.
  auto a = font_lookup::open_font("nosuchface", 12);
  auto b = font_lookup::open_font("nosuchface", 14);
  EXPECT_GT(a->size("abc").width, 0);
  EXPECT_GT(b->get_height(), 0);
  int lines = 0;
  // The comparison yields 0 or 1, so the sum is the number of lines that mention the face.
  for (const auto& l : log.lines()) lines += l.text.find("nosuchface") != std::string::npos;
  EXPECT_EQ(lines, 1);

  TempDir dir;
  // This path exists, so the failure comes when the face is opened, not when it is looked up. The
  // default face then takes its place, which the cast to TtfFont shows.
  FaceFile junk{dir.write("junk.ttf", "not a font at all"), 0};
  auto c = font_lookup::open_face(junk, "junk", 12, false, false);
  EXPECT_NE(dynamic_cast<TtfFont*>(c.get()), nullptr);
  EXPECT_TRUE(log.contains("junk.ttf"));

  // With no default face either, the box lettering still draws something.
  font_lookup::testing::disable_default_face(true);
  auto boxes = font_lookup::open_face(junk, "junk", 12, false, false);
  ASSERT_NE(dynamic_cast<BoxFont*>(boxes.get()), nullptr);
  // A box is 6 wide at size 12 for any character, the Chinese one included: 3 * 6 = 18, and 2 * 6
  // = 12 for the rendering below.
  EXPECT_EQ(boxes->size("ab\u4f60").width, 18);
  SurfacePtr drawn = boxes->render("ab", true, Colour{1, 2, 3});
  EXPECT_EQ(drawn->w, 12);
  EXPECT_GT(lit_pixels(drawn.get()), 0);
  EXPECT_TRUE(log.contains("boxes"));
}

TEST_F(FontsTest, TrueTypeFacesTakeInvalidUtf8AsReplacementCharacters) {
  auto f = font_lookup::open_font("arial", 14);
  // One invalid byte becomes one U+FFFD, so both strings must measure the same.
  EXPECT_EQ(f->size("a\xff"
                    "b")
                .width,
            f->size("a\uFFFD"
                    "b")
                .width);
  // The explicit length is needed because a plain literal would end at the NUL. The NUL inside the
  // text is replaced like an invalid byte and does not cut the string short.
  EXPECT_EQ(f->size(std::string_view("a\0b", 3)).width, f->size("a\uFFFD"
                                                                "b")
                                                            .width);
  EXPECT_EQ(f->size(""), (TextSize{0, f->get_height()}));
  // These two bytes are an overlong encoding, which UTF-8 forbids. They must still draw something,
  // so the result has to be wider than the 1 pixel of an empty line.
  SurfacePtr bad = f->render("\xc0\xaf", true, Colour{255, 255, 255});
  ASSERT_TRUE(bad);
  EXPECT_GT(bad->w, 1);
  // Empty text measures 0 wide but draws 1 wide, at full height and filled with the background if
  // there is one, so callers get a usable surface.
  SurfacePtr empty = f->render("", true, Colour{255, 255, 255}, Colour{9, 8, 7});
  EXPECT_EQ(empty->w, 1);
  EXPECT_EQ(empty->h, f->get_height());
  EXPECT_EQ(pixel_at(empty.get(), 0, 0), (Colour{9, 8, 7}));
  // A line of zero width draws as an empty one, without a warning.
  LogCapture log;
  SurfacePtr zero = f->render("\u200b", true, Colour{255, 255, 255});
  EXPECT_EQ(zero->w, 1);
  EXPECT_EQ(zero->h, f->get_height());
  EXPECT_EQ(lit_pixels(zero.get()), 0);
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(FontsTest, ClassicFontThroughFreeType) {
  auto face = font_lookup::find_face(fonts::CLASSIC_FACE);
  ASSERT_TRUE(face);
  ClassicFont f(*face, 12);
  EXPECT_EQ(f.sz(), std::make_pair(10, 12));
  EXPECT_EQ(f.get_descent(), f.get_ascent() - f.get_height());
  EXPECT_EQ(f.get_linesize(), f.get_height());
  EXPECT_EQ(f.size(""), (TextSize{0, f.get_height()}));
  // Fixed pitch: narrow and wide letters take the same room.
  EXPECT_EQ(f.size("iii").width, f.size("MMM").width);
  // Widths add up exactly, so no kerning takes place between letters and a prefix can be measured
  // on its own.
  EXPECT_EQ(f.size("ab").width + f.size("cd").width, f.size("abcd").width);

  SurfacePtr empty = f.render("", true, Colour{1, 2, 3});
  EXPECT_EQ(empty->w, 1);
  EXPECT_EQ(empty->h, f.get_height());
  EXPECT_EQ(lit_pixels(empty.get()), 0);
  SurfacePtr filled = f.render("", false, Colour{1, 2, 3}, Colour{40, 50, 60});
  EXPECT_EQ(pixel_at(filled.get(), 0, 0), (Colour{40, 50, 60}));

  Colour gold{240, 208, 120};
  // The antialias argument makes no difference to this font: both calls must give identical pixels
  // with no blended edges.
  SurfacePtr aa = f.render("Quest 42!", true, gold);
  SurfacePtr mono = f.render("Quest 42!", false, gold);
  EXPECT_EQ(aa->w, f.size("Quest 42!").width);
  EXPECT_EQ(aa->h, f.get_height());
  EXPECT_TRUE(same_pixels(aa.get(), mono.get()));
  EXPECT_TRUE(only_colour_or_clear(aa.get(), gold));
  EXPECT_GT(lit_pixels(aa.get()), 20);
  // The colour's own alpha has to reach the surface unchanged, also when it is not opaque.
  Colour half{10, 20, 30, 128};
  EXPECT_TRUE(only_colour_or_clear(f.render("Ag", false, half).get(), half));

  // No headroom in any language.
  fonts::set_language_hook([] { return std::string("es"); });
  // A new font is built after the hook is set, so a headroom read during construction would show
  // up as a taller cell than that of f.
  EXPECT_EQ(ClassicFont(*face, 12).get_height(), f.get_height());

  ClassicFont big(*face, 20, true, true);
  // The two extra flags do not change the cell, which depends on the size alone: 20 gives (16,
  // 20).
  EXPECT_EQ(big.sz(), std::make_pair(16, 20));
  EXPECT_GT(big.get_height(), f.get_height());

  TempDir dir;
  // The constructor throws on a bad file and does not fall back by itself; choosing another face
  // is left to its caller, as the sysfont test with a broken classic face shows.
  EXPECT_THROW(ClassicFont(FaceFile{dir.write("bad.ttf", "junk"), 0}, 12), core::Error);
}

TEST_F(FontsTest, ClassicModeSharesOneFontAcrossFaceNames) {
  ASSERT_EQ(fonts::ui_font(), "classic");
  ASSERT_TRUE(fonts::classic());
  auto a = fonts::sysfont("microsoftsansserif", 12);
  EXPECT_EQ(a, fonts::sysfont("microsoftsansserif", 12));
  // In classic mode the face name does not matter, so both names share one font. Bold and tight
  // still give separate fonts.
  EXPECT_EQ(a, fonts::sysfont("arial", 12));
  EXPECT_TRUE(a->classic());
  EXPECT_NE(dynamic_cast<ClassicFont*>(a->main().get()), nullptr);
  EXPECT_NE(a, fonts::sysfont("arial", 12, true));
  // Asked through the tight variant, the FreeType lettering draws exactly the same.
  auto tight = fonts::sysfont("arial", 12, false, false, false, true);
  EXPECT_NE(a, tight);
  EXPECT_EQ(tight->size("Tight text").width, a->size("Tight text").width);

  // The fifth argument asks for the named face even in classic mode, and front() returns that same
  // font.
  auto named = fonts::sysfont("arial", 12, false, false, true);
  EXPECT_EQ(named, fonts::front("arial", 12));
  EXPECT_FALSE(named->classic());
  EXPECT_NE(dynamic_cast<TtfFont*>(named->main().get()), nullptr);

  // Antialiasing is off whatever the caller asks.
  Colour c{200, 100, 50};
  // The line mixes scripts on purpose: the Chinese fallback glyphs must come out without
  // antialiasing too.
  EXPECT_TRUE(only_colour_or_clear(a->render("Mixed \u4f60\u597d line", true, c).get(), c));

  // The named face a front screen gets is the very font the modern lettering gives.
  fonts::testing::set_classic_face(std::nullopt);
  ASSERT_FALSE(fonts::classic());
  // This compares pointers: the font handed out in classic mode is still the shared one after the
  // classic face is taken away.
  EXPECT_EQ(fonts::sysfont("arial", 12), named);
}

TEST_F(FontsTest, SizeTwelveAndBelowShareTheClassicCell) {
  auto small = fonts::sysfont("arial", 9);
  auto body = fonts::sysfont("arial", 12);
  // Size 9 is raised to the cell of size 12, so both fonts measure alike.
  EXPECT_EQ(small->size("abc").width, body->size("abc").width);
  EXPECT_EQ(small->get_height(), body->get_height());
}

TEST_F(FontsTest, BrokenClassicFaceFallsBackToTheNamedFace) {
  TempDir dir;
  fonts::testing::set_classic_face(FaceFile{dir.write("lucon.ttf", "junk"), 0});
  LogCapture log;
  // classic() only says that a classic face is set; that its file cannot be opened shows up when a
  // font is built, so a() on the font itself must be asked through f->classic().
  ASSERT_TRUE(fonts::classic());
  auto f = fonts::sysfont("arial", 12);
  EXPECT_FALSE(f->classic());
  EXPECT_GT(f->size("still drawn").width, 0);
  fonts::sysfont("arial", 14);
  int lines = 0;
  // Two sizes have each failed to open the classic face, yet only one warning is allowed.
  for (const auto& l : log.lines()) lines += l.text.find("classic lettering") != std::string::npos;
  EXPECT_EQ(lines, 1);
}

TEST_F(FontsTest, LetteringSetting) {
  {
    // With the variable unset the lettering is classic. The reset after each change makes the font
    // code read the setting anew.
    ScopedEnv unset("KS2_UI_FONT", std::nullopt);
    fonts::reset();
    EXPECT_EQ(fonts::ui_font(), "classic");
    EXPECT_TRUE(fonts::classic());
  }
  {
    // The value is compared with its case: "Classic" does not select the classic lettering.
    ScopedEnv other("KS2_UI_FONT", "Classic");
    fonts::reset();
    EXPECT_FALSE(fonts::classic());
  }
  fonts::testing::set_classic_face(std::nullopt);
  EXPECT_FALSE(fonts::classic());
  EXPECT_FALSE(fonts::sysfont("arial", 12)->classic());
}

TEST_F(ModernFontsTest, EachWindowGetsItsNamedFace) {
  EXPECT_FALSE(fonts::classic());
  auto a = fonts::sysfont("arial", 12);
  // The tight flag has no effect here, so it must not create a second font.
  EXPECT_EQ(a, fonts::sysfont("arial", 12, false, false, false, true));
  EXPECT_EQ(a, fonts::front("arial", 12));
  EXPECT_NE(a, fonts::sysfont("microsoftsansserif", 12));
  // The mixed font reports the main face's metrics, while one fallback font per size is shared by
  // the fonts that need it.
  EXPECT_EQ(a->get_height(), a->main()->get_height());
  EXPECT_EQ(a->get_ascent(), a->main()->get_ascent());
  EXPECT_EQ(fonts::cjk_font(12), fonts::cjk_font(12));
  EXPECT_EQ(a->cjk(), fonts::cjk_font(12));
}

TEST_F(ModernFontsTest, LatinLinesAreTheMainFacesOwn) {
  auto f = fonts::sysfont("microsoftsansserif", 14);
  const char* line = "Gold: 1,250 (sell)";
  // A purely Latin line skips the mixing: the same size and the same pixels as the main face, with
  // or without a background.
  EXPECT_EQ(f->size(line), f->main()->size(line));
  Colour c{224, 228, 224};
  EXPECT_TRUE(same_pixels(f->render(line, true, c).get(), f->main()->render(line, true, c).get()));
  EXPECT_TRUE(same_pixels(f->render(line, true, c, Colour{0, 0, 0}).get(),
                          f->main()->render(line, true, c, Colour{0, 0, 0}).get()));
}

TEST_F(ModernFontsTest, ChineseDrawsInTheFallbackFace) {
  auto f = fonts::sysfont("microsoftsansserif", 14);
  std::string latin = "Level 12 ";
  std::string line = latin + "\u56fd";
  TextSize sz = f->size(line);
  // Each run is measured by its own face and the widths are added. Only a line with CJK in it
  // takes mixed_height(); get_height() stays that of the main face.
  EXPECT_EQ(sz.width, f->main()->size(latin).width + f->cjk()->size("\u56fd").width);
  EXPECT_EQ(sz.height, f->mixed_height());
  EXPECT_GE(f->mixed_height(), f->get_height());
  EXPECT_EQ(f->get_height(), f->main()->get_height());
  // The fallback face holds the character: its ink differs from the main face's
  // missing-glyph box.
  Colour w{255, 255, 255};
  SurfacePtr fallback = f->cjk()->render("\u56fd", true, w);
  SurfacePtr missing = f->main()->render("\u56fd", true, w);
  EXPECT_GT(lit_pixels(fallback.get()), lit_pixels(missing.get()));
  SurfacePtr drawn = f->render(line, true, w);
  EXPECT_EQ(drawn->w, sz.width);
  EXPECT_EQ(drawn->h, sz.height);
}

TEST(MixedFontArithmetic, HeightIsTakenOffARenderedGlyph) {
  // The fallback face says 12 rows but draws 13: the CJK height is 13.
  auto main = std::make_shared<FakeFont>(7, 14, 11, 14);
  auto cjk = std::make_shared<FakeFont>(12, 12, 10, 13);
  MixedFont f(main, cjk);
  // ascent max(11, 10) + drop max(14 - 11, 13 - 10)
  EXPECT_EQ(f.size("a\u56fd").height, 11 + 3);
  EXPECT_EQ(f.size("ab\u56fd").width, 2 * 7 + 12);
  // Without CJK the answer is the main face's: 2 * 7 wide and its stated height of 14.
  EXPECT_EQ(f.size("ab"), (TextSize{14, 14}));
  // The size() calls above have already made the mixed font render its sample glyph, so asking for
  // the height again must not render another.
  int before = cjk->renders;
  f.mixed_height();
  EXPECT_EQ(cjk->renders, before);  // once per font

  auto tall = std::make_shared<FakeFont>(12, 12, 10, 16);
  MixedFont g(main, tall);
  // The ascent stays max(11, 10) = 11, and the drop is max(14 - 11, 16 - 10) = 6.
  EXPECT_EQ(g.mixed_height(), 11 + 6);

  // A CJK line that measures nothing still gives a 1 x 1 surface.
  MixedFont h(std::make_shared<FakeFont>(0, 0, 0, 0), std::make_shared<FakeFont>(0, 0, 0, 0));
  SurfacePtr s = h.render("\u56fd", true, Colour{});
  EXPECT_EQ(s->w, 1);
  EXPECT_EQ(s->h, 1);
}

TEST_F(FontsTest, FitNarrowsThenCuts) {
  auto normal = fonts::sysfont("arial", 12);
  auto tight = fonts::sysfont("arial", 12, false, false, false, true);
  std::string text = "A rather long zone name";
  int full = normal->size(text).width;

  // The limit is inclusive: text exactly as wide as the space is returned whole in the normal
  // font.
  auto fits = fonts::fit("arial", 12, text, full);
  EXPECT_EQ(fits.font, normal);
  EXPECT_EQ(fits.text, text);

  // One pixel less moves on to the tight font. In classic lettering that font is no narrower, so
  // the text has to be cut as well.
  auto cut = fonts::fit("arial", 12, text, full - 1);
  EXPECT_EQ(cut.font, tight);
  ASSERT_TRUE(core::text::ends_with(cut.text, "\u2026"));
  // The ellipsis is a single code point, so dropping the last one leaves the kept part of the
  // text.
  std::string kept = core::text::drop_last(cut.text);
  EXPECT_TRUE(core::text::starts_with(text, kept));
  EXPECT_LE(tight->size(cut.text).width, full - 1);
  // One more character would not have fitted.
  std::string longer = core::text::prefix(text, core::text::length(kept) + 1) + "\u2026";
  EXPECT_GT(tight->size(longer).width, full - 1);

  // When not even the ellipsis fits it is returned all the same, so the result can be wider than
  // the space.
  EXPECT_EQ(fonts::fit("arial", 12, text, 1).text, "\u2026");
  EXPECT_EQ(fonts::fit("arial", 12, "\u4f60\u597d\u4e16\u754c", 0).text, "\u2026");
}

TEST(CutWithEllipsis, CountsCodePoints) {
  // One pixel per code point.
  auto measure = [](std::string_view s) { return static_cast<int>(core::text::length(s)); };
  // The ellipsis counts towards the width: 3 leaves room for two characters.
  EXPECT_EQ(fonts::cut_with_ellipsis("\u4f60\u597d\u4e16\u754c", 3, measure), "\u4f60\u597d\u2026");
  EXPECT_EQ(fonts::cut_with_ellipsis("abcdef", 1, measure), "\u2026");
  EXPECT_EQ(fonts::cut_with_ellipsis("abcdef", -5, measure), "\u2026");
  // The invalid byte becomes U+FFFD and counts as one: "a", "b", U+FFFD and the ellipsis make 4.
  EXPECT_EQ(fonts::cut_with_ellipsis("ab\xff"
                                     "cd",
                                     4, measure),
            "ab\uFFFD\u2026");
  // Width 7 holds all six letters and still gets an ellipsis, so this function does not test
  // whether the text fits uncut; a caller has to do that first, as fit() does.
  for (int w = 1; w <= 7; ++w) {
    std::string out = fonts::cut_with_ellipsis("abcdef", w, measure);
    EXPECT_EQ(core::text::length(out), static_cast<std::size_t>(std::min(w, 7))) << w;
  }
}

}  // namespace
}  // namespace ks2::client::ui
