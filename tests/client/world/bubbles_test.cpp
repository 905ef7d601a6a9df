#include "client/world/bubbles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/gfx/surface.h"
#include "client/ui/clock.h"
#include "client/ui/emoticons/sheet.h"
#include "client/ui/text.h"
#include "rules/chat/chat.h"
#include "tests/support/face_sheet.h"
#include "tests/support/golden.h"

namespace ks2::client::world::bubbles {
namespace {

namespace emo = ui::emoticons;
namespace faces = test::faces;
using ui::text::RAW;

class Bubbles : public ::testing::Test {
 protected:
  Bubbles() {
    ui::text::reset();
    emo::testing::reset();
    emo::testing::set_sheet_source([] { return faces::sheet(); });
    ui::clock::set_source([] { return std::uint64_t{0}; });
  }
  ~Bubbles() override {
    emo::testing::reset();
    ui::clock::set_source(nullptr);
    ui::text::set_translator(nullptr);
    ui::text::reset();
  }
};

std::vector<std::string> pieces_of(const Row& row) {
  std::vector<std::string> out;
  for (const Entry& e : row) out.push_back(e.kind == Kind::Emote ? "#" + std::to_string(e.face) : e.text);
  return out;
}

TEST_F(Bubbles, RunsTakeTheirInkFromTheMarkup) {
  struct Case {
    const char* text;
    Colour ink;
    bool blink;
  };
  const std::vector<Case> cases{
      {"plain", INK, false},   {"#Yyellow", {247, 243, 0}, false},
      {"#Ereset", INK, false}, {"#Wwhite", INK, false},
      {"#Sblinks", INK, true}, {"#G#Sgreen", {0, 247, 0}, true},
  };
  for (const auto& c : cases) {
    const auto runs = _runs(c.text);
    ASSERT_EQ(runs.size(), 1u) << c.text;
    EXPECT_EQ(runs[0].colour, c.ink) << c.text;
    EXPECT_EQ(runs[0].blink, c.blink) << c.text;
  }
  // A face takes the ink and blink of the run it stands in.
  const auto runs = _runs("#S#Ya #12");
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1], (bubbles::Run{Kind::Emote, {}, faces::SIZED_FACE, {247, 243, 0}, true}));
}

TEST_F(Bubbles, LayoutFigures) {
  const int blank = RAW.text_width(" ");
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::vector<std::string>> rows;
    int width, height;
  };
  const int hi_there = RAW.text_width("hi ") + 32 + blank + RAW.text_width("there");
  const std::vector<Case> cases{
      {"empty", "", {{}}, 40, 28},
      {"one blank", " ", {{" "}}, 40, 28},
      {"a face between words",
       "hi #12 there",
       {{"hi ", "#10", " ", "there"}},
       std::max(40, hi_there + 12),
       44 + 12},
      {"a missing code stays text", "#60", {{"#60"}}, std::max(40, RAW.text_width("#60") + 12), 28},
      {"two blanks keep an empty word",
       "a  b",
       {{"a ", " ", "b"}},
       std::max(40, RAW.text_width("a ") + 2 * blank + RAW.text_width("b") - blank + 12),
       28},
  };
  for (const auto& c : cases) {
    const Layout l = layout(c.text);
    std::vector<std::vector<std::string>> rows;
    for (const Row& r : l.rows) rows.push_back(pieces_of(r));
    EXPECT_EQ(rows, c.rows) << c.what;
    EXPECT_EQ(l.width, c.width) << c.what;
    EXPECT_EQ(l.height, c.height) << c.what;
  }
  // A row with a 30 x 40 face is 44 tall; the face takes its width plus 2.
  EXPECT_EQ(_row_h({Entry{0, Kind::Emote, {}, faces::SIZED_FACE, 32}}), 44);
  EXPECT_EQ(_row_h({Entry{0, Kind::Emote, {}, 1, 22}}), 36);
  EXPECT_EQ(_row_h({Entry{0, Kind::Text, "x", 0, 5}}), 16);
  EXPECT_EQ(_face_w(faces::SIZED_FACE), 32);
  EXPECT_EQ(_face_w(83), 34);  // a face the sheet does not have
}

TEST_F(Bubbles, LongLinesWrapWithoutBreakingWordsAndOnlyOverlongOnesAreCut) {
  std::string line;
  for (int i = 0; i < 12; ++i) line += "words ";
  const Layout two = layout(line);
  ASSERT_GT(two.rows.size(), 1u);
  for (const Row& row : two.rows) {
    ASSERT_FALSE(row.empty());
    EXPECT_NE(row.front().text, " ");  // a lone blank never starts a row
    EXPECT_LE(row.back().x + row.back().w, LIMIT);
  }
  // A word wider than the box stands alone and the box is BOX_W wide.
  const Layout wide = layout("x " + std::string(80, 'W') + " y");
  ASSERT_EQ(wide.rows.size(), 3u);
  EXPECT_EQ(wide.width, BOX_W);

  // The longest lines a chat bar or a server line carries are never cut: 66 faces in 198
  // characters, 120 faces in the line's 240 bytes, 120 one-letter words.
  const std::string faces66 = [] {
    std::string s;
    for (int i = 0; i < 66; ++i) s += "#05";
    return s;
  }();
  std::string faces120, words120;
  for (std::size_t i = 0; i < rules::chat::MAX_BYTES / 2; ++i) faces120 += "#5";
  for (std::size_t i = 0; i < rules::chat::MAX_BYTES / 2; ++i)
    words120 += i + 1 < rules::chat::MAX_BYTES / 2 ? "i " : "i";
  for (const auto& [line, faces] :
       {std::pair{faces66, 66}, std::pair{faces120, 120}, std::pair{words120, 0}}) {
    ASSERT_LE(line.size(), rules::chat::MAX_BYTES);
    const Layout whole = layout(line);
    int shown = 0, words = 0;
    for (const Row& row : whole.rows) {
      for (const Entry& e : row) {
        shown += e.kind == Kind::Emote;
        words += e.kind == Kind::Text && e.text != std::string(ELLIPSIS);
        EXPECT_NE(e.text, std::string(ELLIPSIS));
      }
    }
    EXPECT_EQ(shown, faces);
    if (faces == 0) {
      EXPECT_EQ(words, 120);
    }
  }
  // A server line far longer than any legal one: MAX_ROWS rows, the last ending in the
  // ellipsis, and the box no taller than that many text rows.
  std::string huge;
  for (int i = 0; i < 20000; ++i) huge += "spam ";
  const Layout cut = layout(huge);
  ASSERT_EQ(cut.rows.size(), MAX_ROWS);
  EXPECT_EQ(cut.rows.back().back().text, std::string(ELLIPSIS));
  EXPECT_LE(cut.rows.back().back().x + cut.rows.back().back().w, LIMIT);
  EXPECT_EQ(cut.height, static_cast<int>(MAX_ROWS) * LINE_H + 2 * PAD);
  // One unbroken word on the last row is cut to fit with the ellipsis.
  std::string tall;
  for (std::size_t i = 0; i + 1 < MAX_ROWS; ++i)
    tall += "row" + std::to_string(i) + std::string(60, 'm') + " ";
  tall += std::string(400, 'z') + " more";
  const Layout word = layout(tall);
  ASSERT_EQ(word.rows.size(), MAX_ROWS);
  const Entry& last = word.rows.back().back();
  EXPECT_TRUE(last.text.ends_with(ELLIPSIS)) << last.text;
  EXPECT_LE(last.x + last.w, LIMIT);
}

TEST_F(Bubbles, APlayersWordsAreDrawnWithoutTheLanguageStep) {
  ui::text::set_translator([](std::string_view) { return std::string("TRANSLATED AND MUCH LONGER"); });
  const Layout l = layout("hi");
  ASSERT_EQ(l.rows.size(), 1u);
  EXPECT_EQ(l.rows[0][0].w, RAW.text_width("hi"));
}

TEST_F(Bubbles, BoxesStandSixSecondsAndTheLatestLineWins) {
  double now = 100.0;
  BubbleLayer layer([&] { return now; });
  EXPECT_FALSE(layer.active(7));
  layer.say(7, "first");
  layer.say(7, "second");
  EXPECT_EQ(layer.size(), 1u);
  now = 103.0;
  layer.say(7, "third");  // the hold starts again
  now = 109.0;
  EXPECT_TRUE(layer.active(7));  // at the deadline itself
  now = 109.001;
  EXPECT_FALSE(layer.active(7));
  EXPECT_EQ(layer.size(), 0u);

  // Placement: centred on x, the bottom LIFT above the head point.
  EXPECT_EQ(box_origin(100, 200, 41, 28).x, 80);
  EXPECT_EQ(box_origin(100, 200, 41, 28).y, 166);
  gfx::Surface s = gfx::make_surface({200, 200}, false);
  layer.say(3, "");
  layer.draw(s.get(), 3, 100, 150);
  // An empty box is 40 x 28: its rim from (80, 116) to (119, 143).
  EXPECT_EQ(gfx::pixel(s.get(), 80, 116), (gfx::Rgba{58, 66, 128, 255}));
  EXPECT_EQ(gfx::pixel(s.get(), 119, 143), (gfx::Rgba{58, 66, 128, 255}));
  EXPECT_EQ(gfx::pixel(s.get(), 100, 144), (gfx::Rgba{0, 0, 0, 255}));
  layer.draw(s.get(), 99, 100, 150);  // no box: nothing
}

// A standing box shows its faces' frame of the moment, also between layouts.
TEST_F(Bubbles, AStandingBoxFollowsTheFaceClock) {
  std::uint64_t ms = 0;
  ui::clock::set_source([&] { return ms; });
  BubbleLayer layer([] { return 0.0; });
  layer.say(5, "#12");  // face 10: a 20 x 10 frame, then a 30 x 40 one
  auto shot = [&] {
    gfx::Surface s = gfx::make_surface({120, 120}, false);
    layer.draw(s.get(), 5, 60, 110);
    return s;
  };
  const auto first = shot();
  ms = 99;
  EXPECT_TRUE(gfx::same_pixels(first.get(), shot().get()));
  ms = 100;
  EXPECT_FALSE(gfx::same_pixels(first.get(), shot().get()));
  ms = 200;
  EXPECT_TRUE(gfx::same_pixels(first.get(), shot().get()));
}

// The pictures: a box with faces and blinking text (blink on, blink off), a cut box, the
// away face and a face box.
TEST_F(Bubbles, Pictures) {
  auto shot = [](const Layout& l, std::optional<bool> blink) {
    gfx::Surface ground = gfx::make_surface({240, 180}, false);
    gfx::fill(ground.get(), {40, 70, 40, 255});
    const gfx::Surface box = render(l, blink);
    gfx::blit_blend(box.get(), ground.get(), 4, 4);
    return ground;
  };
  const Layout faces_line = layout("#Yhello#E #12 #Sblinking #01#E done");
  EXPECT_TRUE(test::matches_golden(shot(faces_line, true).get(), "bubble_faces_blink_on"));
  EXPECT_TRUE(test::matches_golden(shot(faces_line, false).get(), "bubble_faces_blink_off"));
  // The foot of a cut box: its last rows, the last ending in the ellipsis.
  std::string huge;
  for (int i = 0; i < 2000; ++i) huge += "word" + std::to_string(i) + " ";
  const gfx::Surface cut = render(layout(huge), true);
  gfx::Surface foot = gfx::make_surface({240, 180}, false);
  gfx::fill(foot.get(), {40, 70, 40, 255});
  gfx::blit_blend(cut.get(), foot.get(), 4, 176 - cut->h);
  EXPECT_TRUE(test::matches_golden(foot.get(), "bubble_cut_foot"));

  gfx::Surface marks = gfx::make_surface({120, 80}, false);
  gfx::fill(marks.get(), {40, 70, 40, 255});
  draw_away_face(marks.get(), 30, 70);
  EXPECT_TRUE(test::matches_golden(marks.get(), "bubble_away_face"));
}

}  // namespace
}  // namespace ks2::client::world::bubbles
