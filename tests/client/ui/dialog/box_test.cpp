/*
 * Checks the dialog box from layout to picks: where its body and choice bars stand, how marked-up
 * text wraps, and what mouse, wheel and Escape do to it. Each box is built on the fixture's app,
 * gets events through handle_event, and leaves its state in hover, _armed, result and want_close
 * for the tests to read. A pick by mouse needs a press and then a release on the same choice, and
 * take_result hands it out once. Escape takes a separate path, limited by a guard for each choice
 * and by whether the key was already held. Drawing is compared with stored pictures.
 */
#include "client/ui/dialog/box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/gfx/surface.h"
#include "client/ui/text.h"
#include "core/log.h"
#include "rules/pets/crystals.h"
#include "tests/support/cell_font.h"
#include "tests/support/golden.h"
#include "tests/support/probe_windows.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_art.h"

namespace ks2::client::world::dialog {
namespace {

using test::motion;
using test::press;
using test::release;

// Joins with line breaks between the lines and none at the end, so n is exactly the number of body
// lines; 0 gives an empty text.
std::string lines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? "\n" : "") + std::string("line ") + std::to_string(i);
  return s;
}

// The labels carry colour codes on purpose: expected widths are measured on the bare "Choice 0",
// so a code counted as text would show up as a bar too wide.
std::vector<std::string> labels(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back("#GChoice " + std::to_string(i) + "#E");
  return out;
}

// Holds what a box needs to live. Members are destroyed in reverse order, so app goes before the
// rig and the art it was made from, and a box local to a test goes before all three.
class BoxTest : public ::testing::Test {
 protected:
  BoxTest() {
    ui::text::reset();
    test::write_window_art(art);
    app = test::make_kit_app(rig, art);
    // The held-key probe is shared by the whole program, not owned by a box. It is set to "not
    // held" before and after each test, so the test that answers true cannot change the next one.
    testing::set_escape_held([] { return false; });
  }
  ~BoxTest() override {
    testing::set_escape_held([] { return false; });
  }
  // Speaks as an NPC unless told otherwise; pass std::nullopt for a box without a speaker.
  std::unique_ptr<DialogWindow> box(std::string_view text, const std::vector<std::string>& choices,
                                    std::optional<Speaker> npc = Speaker{7, "Elder Wu"}) {
    return std::make_unique<DialogWindow>(*app, npc, text, choices);
  }
  test::KitArt art;
  test::ShellRig rig;
  std::unique_ptr<App> app;
};

TEST_F(BoxTest, LayoutFigures) {
  struct Case {
    int body_lines, choices;
    int height;
    int max_scroll;
  };
  // The height is 76 + 18 for each body line + 24 for each choice, held between 112 and MAX_H. Two
  // lines and two choices give 76 + 36 + 48 = 160; one line alone gives 94 and is raised to 112.
  // What exceeds MAX_H becomes max_scroll.
  const Case cases[] = {
      {0, 0, 112, 0},
      {1, 0, 112, 0},
      {2, 2, 160, 0},
      {12, 5, 412, 0},
      {13, 5, MAX_H, 430 - MAX_H},  // capped at the interface's bottom edge; the rest scrolls
      {200, 40, MAX_H, 76 + 200 * 18 + 40 * 24 - MAX_H},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.body_lines) + " lines, " + std::to_string(c.choices) + " choices");
    auto b = box(lines(c.body_lines), labels(c.choices));
    EXPECT_EQ(b->_body.size(), static_cast<std::size_t>(c.body_lines));
    EXPECT_EQ(b->rect, (Rect{100, 186, 600, c.height}));
    EXPECT_EQ(b->max_scroll(), c.max_scroll);
    ASSERT_EQ(b->_choice_rects.size(), static_cast<std::size_t>(c.choices));
    for (int i = 0; i < c.choices; ++i) {
      const Rect& r = b->_choice_rects[static_cast<std::size_t>(i)];
      EXPECT_EQ(r.x, 142);
      // From the box top at 186: 24 above the body, 18 for each line, 12 before the choices, 24
      // for each choice, and the bar starts 2 above its row. With two body lines the first bar is
      // at 186 + 24 + 36 + 12 - 2 = 256.
      EXPECT_EQ(r.y, 186 + 24 + 18 * c.body_lines + 12 + 24 * i - 2);
      EXPECT_EQ(r.h, 17);
      EXPECT_EQ(r.w, b->font->size("Choice " + std::to_string(i)).width + 20);
    }
  }
  // A two-run label: one bar as wide as both runs plus 20.
  auto two = box("x", {"#YGo#E #Rnow"});
  // The blank between the runs is measured with the second one, as " now"; without it the bar
  // would come out one blank short.
  EXPECT_EQ(two->_choice_rects[0].w, two->font->size("Go").width + two->font->size(" now").width + 20);
}

// A box that reserves EXTRA_H pixels between body and choices and records where it is asked to
// draw them, instead of drawing.
class ExtraBox final : public DialogWindow {
 public:
  static constexpr int EXTRA_H = 60;
  ExtraBox(App& app, std::string_view text)
      : DialogWindow(app, std::nullopt, text, {"#YClose#E"}, "Ticket", EXTRA_H) {}
  std::vector<std::pair<int, int>> extra_calls;

 protected:
  void draw_extra(SDL_Surface*, int x, int y) override { extra_calls.emplace_back(x, y); }
};

TEST_F(BoxTest, ExtraRowsPushTheChoicesDown) {
  ExtraBox b(*app, "one line");
  // 186 + 24 + 18 for the one line + 60 extra + 12 = 300, less the 2 by which a bar starts above
  // its row.
  EXPECT_EQ(b._choice_rects[0].y, 300 - 2);
  auto layer = gfx::make_surface({800, 600}, true);
  b.draw(layer.get());
  // Comparing the whole list also proves that one draw calls draw_extra once, right under the
  // body.
  EXPECT_EQ(b.extra_calls, (std::vector<std::pair<int, int>>{{140, 186 + 24 + 18}}));
}

TEST_F(BoxTest, WrapRules) {
  // A font of fixed cells makes widths plain arithmetic: a Latin letter or a blank is 5 pixels, so
  // a gap of 5 below means one blank.
  test::CellFont f(5, 10, 14, 11);
  const auto wrap = [&](std::string_view text, int width = 530) {
    return DialogWindow::_wrap(parse_markup(text), width, f);
  };
  // Reduces each line to its words and the gap before each, leaving out width and colour so the
  // expected values stay short.
  const auto words = [](const std::vector<Line>& ls) {
    std::vector<std::vector<std::pair<std::string, int>>> out;
    for (const auto& l : ls) {
      out.emplace_back();
      for (const auto& w : l) out.back().emplace_back(w.word, w.gap);
    }
    return out;
  };
  using W = std::vector<std::vector<std::pair<std::string, int>>>;
  // Two blanks in a row count as one gap.
  EXPECT_EQ(words(wrap("one  two")), (W{{{"one", 0}, {"two", 5}}}));
  EXPECT_EQ(words(wrap("#Yfoo#E bar")), (W{{{"foo", 0}, {"bar", 5}}}));
  // Without a blank in the text the gap is 0, even though the colour changes: a run's end is not a
  // word's end by itself.
  EXPECT_EQ(words(wrap("#Yfoo#Ebar")), (W{{{"foo", 0}, {"bar", 0}}}));
  // A coloured name and the punctuation after it keep together as written.
  EXPECT_EQ(words(wrap("to #YAmberfield#E, friend")),
            (W{{{"to", 0}, {"Amberfield", 5}, {",", 0}, {"friend", 5}}}));
  EXPECT_EQ(words(wrap("#Ysee#E #Gyou")), (W{{{"see", 0}, {"you", 5}}}));
  EXPECT_EQ(words(wrap("#Y\u4E2D#E\u6587")), (W{{{"\u4E2D", 0}, {"\u6587", 0}}}));
  // Empty lines are dropped, both between paragraphs and, in the next case, at the start and end
  // of the text.
  EXPECT_EQ(words(wrap("a\n\nb")), (W{{{"a", 0}}, {{"b", 0}}}));
  EXPECT_EQ(words(wrap("\nab\n")), (W{{{"ab", 0}}}));
  EXPECT_TRUE(wrap("").empty());
  // 50 + 1 + 55 cells of 5 pixels fill exactly 530.
  const std::string fill = std::string(50, 'a') + " " + std::string(55, 'b');
  EXPECT_EQ(wrap(fill, 530).size(), 1u);
  // One pixel less than the 530 the text needs and the second word moves to a new line, so the
  // limit is inclusive.
  EXPECT_EQ(wrap(fill, 529).size(), 2u);
  // A word wider than the column goes alone on its line, whole.
  const auto wide = wrap("x " + std::string(120, 'w') + " y");
  ASSERT_EQ(wide.size(), 3u);
  // 120 letters of 5 pixels are 600, more than the 530 column: the word is neither cut nor shrunk.
  EXPECT_EQ(wide[1][0].w, 600);
  EXPECT_EQ(wide[2][0].word, "y");
  // Chinese without spaces breaks between characters; a full stop stays with the one before.
  std::string zh;
  for (int i = 0; i < 52; ++i) zh += "\u4E2D";
  zh += "\u3002\u6587";
  const auto cn = wrap(zh);
  ASSERT_EQ(cn.size(), 2u);
  // 52 words, not 53: the full stop is part of the last one, so it can't begin a line.
  EXPECT_EQ(cn[0].size(), 52u);
  EXPECT_EQ(cn[0].back().word, "\u4E2D\u3002");
  EXPECT_EQ(cn[1][0].word, "\u6587");
  // The gap is 0 because this word starts a line and no blank stood before it.
  EXPECT_EQ(cn[1][0].gap, 0);
  // Colours come from their runs.
  const auto coloured = wrap("#Rred #Ggreen");
  EXPECT_EQ(coloured[0][0].colour, (Colour{247, 0, 0}));
  EXPECT_EQ(coloured[0][1].colour, (Colour{0, 247, 0}));
}

TEST_F(BoxTest, InputTable) {
  // Body of two lines and three choices: bars at y 256, 280, 304 (17 high) from x 142.
  const Point L0{150, 262}, L1{150, 286}, L2{150, 310}, BETWEEN{150, 274}, BODY{300, 215}, OUT{50, 50};
  // One event with the state expected right after it: belongs is what handle_event returns, and
  // the last three are the choice under the pointer, the choice pressed and the choice picked.
  struct Step {
    Event event;
    bool belongs;
    std::optional<int> hover, armed, result;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const auto esc = test::key(SDLK_ESCAPE);
  const auto none = std::nullopt;
  // A release picks when it lands on the armed choice, and it disarms either way, so a second
  // release does nothing. Moving off a choice clears hover but keeps it armed, which is why coming
  // back still picks. The left and top edges belong to the box and the right edge does not: x 100
  // is inside, x 700 outside.
  const std::vector<Case> cases{
      {"click on the third line", {{press(L2), true, 2, 2, none}, {release(L2), true, 2, none, 2}}},
      {"press on one line, release on another",
       {{press(L0), true, 0, 0, none},
        {release(L1), true, 0, none, none},
        {release(L1), true, 0, none, none}}},
      {"off the line and back",
       {{press(L1), true, 1, 1, none},
        {motion(BODY), true, none, 1, none},
        {motion(L1), true, 1, 1, none},
        {release(L1), true, 1, none, 1}}},
      {"press between lines",
       {{press(BETWEEN), true, none, none, none}, {release(L0), true, none, none, none}}},
      {"outside the box", {{press(OUT), false, none, none, none}, {motion(OUT), false, none, none, none}}},
      {"right button", {{press(L0, 3), false, none, none, none}, {release(L0, 3), false, none, none, none}}},
      {"escape picks the last line", {{esc, true, none, none, 2}}},
      {"other keys",
       {{test::key(SDLK_RETURN), false, none, none, none}, {test::wheel(1), false, none, none, none}}},
      {"edges",
       {{motion({700, 262}), false, none, none, none}, {motion({100, 186}), true, none, none, none}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new box, so hover and armed state do not carry over.
    auto b = box("first\nsecond", labels(3));
    for (const auto& s : c.steps) {
      EXPECT_EQ(b->handle_event(s.event), s.belongs);
      EXPECT_EQ(b->hover, s.hover);
      EXPECT_EQ(b->_armed, s.armed);
      EXPECT_EQ(b->result, s.result);
    }
  }
  auto empty = box("nothing", {});
  EXPECT_TRUE(empty->handle_event(esc));
  // Escape picks the last choice, and with no choices the index before the first, -1, is the
  // answer.
  EXPECT_EQ(empty->result, -1);
}

TEST_F(BoxTest, APickIsTakenOnceAndARelayoutClearsEverything) {
  auto b = box("Hello", labels(2));
  // This body has one line where the input table has two, so the bars stand 18 higher: 262 - 18 =
  // 244 is inside the first one.
  b->handle_event(press({150, 262 - 18}));
  b->handle_event(release({150, 262 - 18}));
  EXPECT_EQ(b->take_result(), 0);
  // The box stays open: later events do not bring the pick back.
  b->handle_event(motion({150, 262 - 18}));
  b->handle_event(release({150, 262 - 18}));
  EXPECT_EQ(b->take_result(), std::nullopt);
  // This pick is left untaken, so that relayout has a result and a hover to clear.
  b->handle_event(press({150, 262 - 18}));
  b->handle_event(release({150, 262 - 18}));
  b->relayout("Another page", labels(1));
  EXPECT_EQ(b->result, std::nullopt);
  EXPECT_EQ(b->hover, std::nullopt);
  EXPECT_EQ(b->_armed, std::nullopt);
}

TEST_F(BoxTest, EscapeHeldFromThePageBeforeDoesNotPickAgain) {
  // Set before the box is made, as when the key is still down from the last page. The probe goes
  // on answering true to the end, so it is the key-up event that frees Escape, not a later look at
  // the probe.
  testing::set_escape_held([] { return true; });
  auto b = box("Next page", labels(2));
  const auto esc = test::key(SDLK_ESCAPE);
  EXPECT_TRUE(b->handle_event(esc));  // a repeat of the held key: swallowed, no pick
  EXPECT_TRUE(b->handle_event(esc));
  EXPECT_EQ(b->result, std::nullopt);
  Event up = esc;
  up.type = EventType::KEYUP;
  // The key-up is noticed but not used up, so it returns false.
  EXPECT_FALSE(b->handle_event(up));
  EXPECT_TRUE(b->handle_event(esc));
  EXPECT_EQ(b->result, 1);
}

TEST_F(BoxTest, EscapeNeverPicksALineThatDeletesDisposesDivorcesOrRebirths) {
  struct Case {
    core::Json choice;
    bool unsafe;
  };
  // Some keys count by being there and others by their value. A null divorce or a false reborn is
  // already unsafe, while delete_character, dispose and pet_reborn are unsafe unless their value
  // is false, 0 or an empty object. A choice that is no object at all passes.
  const Case cases[] = {
      {{{"label", "Close"}}, false},
      {{{"label", "x"}, {"divorce", nullptr}}, true},
      {{{"label", "x"}, {"reborn", false}}, true},
      {{{"label", "x"}, {"dispose_go", {1, 2}}}, true},
      {{{"label", "x"}, {"delete_character", true}}, true},
      {{{"label", "x"}, {"delete_character", false}}, false},
      {{{"label", "x"}, {"dispose", 0}}, false},
      {{{"label", "x"}, {"dispose", 1}}, true},
      {{{"label", "x"}, {"pet_reborn", core::Json::object()}}, false},
      {{{"label", "x"}, {"pet_reborn", {{"uid", 3}}}}, true},
      {core::Json("text"), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(escape_guard(c.choice) == EscapeGuard::Wrong, c.unsafe) << c.choice.dump();

  test::LogCapture capture;
  auto b = box("Really delete your character?", {"#GKeep#E", "#RDelete#E"});
  // Guards match the choices by position. The last one is what Escape would pick, so its Wrong
  // turns the key into a close request and a log entry.
  b->set_escape_guards({EscapeGuard::Pick, EscapeGuard::Wrong});
  EXPECT_TRUE(b->handle_event(test::key(SDLK_ESCAPE)));
  EXPECT_EQ(b->result, std::nullopt);
  EXPECT_TRUE(b->want_close);
  EXPECT_TRUE(capture.contains("authored wrongly", "ks2.dialog"));
  // A click still picks it.
  b->handle_event(press({150, 262 - 18 + 24}));
  b->handle_event(release({150, 262 - 18 + 24}));
  EXPECT_EQ(b->result, 1);
}

// A crystal's Discard stands last on its box as it should: Escape closes the box without
// throwing the roll away and reports nothing.
TEST_F(BoxTest, EscapeOnACrystalsBoxClosesItQuietly) {
  const core::Json discard{{"label", "x"}, {"pet_stone", rules::petres::CHOICE_DISCARD}};
  EXPECT_EQ(escape_guard(discard), EscapeGuard::Close);
  // For this key the value decides: saving may be picked by Escape, discarding may not.
  EXPECT_EQ(escape_guard({{"label", "x"}, {"pet_stone", rules::petres::CHOICE_SAVE}}), EscapeGuard::Pick);
  EXPECT_EQ(escape_guard({{"label", "x"}, {"divorce", 1}}), EscapeGuard::Wrong);
  test::LogCapture capture;
  auto b = box("The crystal shows:", {"#YSave to Magical Stone.#E", "#YDiscard it.#E"});
  b->set_escape_guards({EscapeGuard::Pick, escape_guard(discard)});
  EXPECT_TRUE(b->handle_event(test::key(SDLK_ESCAPE)));
  EXPECT_EQ(b->result, std::nullopt);
  EXPECT_TRUE(b->want_close);
  // Close and Wrong end the same way for the player; the missing log entry is what tells them
  // apart.
  EXPECT_FALSE(capture.contains("authored wrongly", "ks2.dialog"));
}

TEST_F(BoxTest, ATallPageScrollsAndEveryChoiceStaysReachable) {
  auto b = box(lines(40), labels(3));
  ASSERT_EQ(b->rect.h, MAX_H);
  // _choice_rects are in unscrolled coordinates. The last bar is at 186 + 24 + 720 + 12 + 48 - 2 =
  // 988, far below the box's bottom at 600, so a point on screen must have scroll() added before
  // it matches.
  const Rect last = b->_choice_rects[2];
  const Point at{last.x + 5, last.y + 5};
  EXPECT_EQ(b->_hit(at), std::nullopt);  // below the visible rows
  while (b->scroll() < b->max_scroll()) ASSERT_TRUE(b->handle_event(test::wheel(-1)));
  // Fully scrolled, the offset is 76 + 720 + 72 - MAX_H, which brings the bar back above the
  // bottom padding.
  const Point seen{at.x, at.y - b->scroll()};
  ASSERT_LT(seen.y, b->rect.bottom() - PAD_B);
  b->handle_event(press(seen));
  b->handle_event(release(seen));
  EXPECT_EQ(b->take_result(), 2);
  b->handle_event(test::wheel(100));
  // A turn far past the top stops at 0.
  EXPECT_EQ(b->scroll(), 0);
  EXPECT_EQ(b->rect.bottom(), 600);  // nothing drawn below the interface
  b->handle_event(test::wheel(-9));  // to the end
  // Set directly, so the picture shows a highlighted bar without a pointer event that depends on
  // the scroll.
  b->hover = 1;
  auto layer = gfx::make_surface({800, 600}, true);
  b->draw(layer.get());
  EXPECT_TRUE(test::matches_golden(layer.get(), "dialog_tall_scrolled"));
}

TEST_F(BoxTest, Goldens) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> choices;
    std::optional<int> hover;
  };
  const Case cases[] = {
      {"dialog_one_choice",
       "Welcome, traveller. The #Yriver road#E is closed until the rains stop.",
       {"#YClose#E"},
       std::nullopt},
      {"dialog_three_choices",
       "I can mend your gear, sell you potions, or tell you of the #Rbandits#E in the hills. "
       "What will it be?",
       {"#GMend my gear#E", "#BBuy potions#E", "#YClose#E"},
       1},
      {"dialog_many_choices", "Choose a destination.", labels(9), 4},
      {"dialog_chinese",
       "\u4F60\u597D\uFF0C\u65C5\u4EBA\u3002\u5317\u8FB9\u7684#Y\u6CB3\u9053#E\u5DF2\u7ECF\u5173\u95ED\uFF0C"
       "\u7B49\u5230\u96E8\u5B63\u7ED3\u675F\u624D\u4F1A\u91CD\u65B0\u5F00\u653E\u3002\u8BF7\u53BB\u57CE"
       "\u5357"
       "\u7684\u5546\u4EBA\u90A3\u91CC\u770B\u770B\uFF0C\u4ED6\u4EEC\u6709\u5F88\u591A\u597D\u4E1C\u897F"
       "\u3002"
       "p\u012Bn y\u012Bn: n\u01D0 h\u01CEo",
       {"#G\u597D\u7684#E", "#Y\u5173\u95ED#E"},
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto b = box(c.text, c.choices);
    if (c.hover) b->hover = c.hover;
    // A new layer for each case keeps one picture's pixels out of the next comparison.
    auto layer = gfx::make_surface({800, 600}, true);
    b->draw(layer.get());
    EXPECT_TRUE(test::matches_golden(layer.get(), c.name));
  }
  auto titled = box("", {}, std::nullopt);
  // The title is replaced after the box is built, so the picture shows that drawing fits the
  // current title to the plate.
  titled->title = "A name far too long to fit on the little plate of the box";
  auto layer = gfx::make_surface({800, 600}, true);
  titled->draw(layer.get());
  EXPECT_TRUE(test::matches_golden(layer.get(), "dialog_long_title"));
}

}  // namespace
}  // namespace ks2::client::world::dialog
