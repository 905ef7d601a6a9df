/*
 * Drives the information screen with events sent directly to it and checks which article shows,
 * how far it is scrolled, which screen opens next and which sounds play. The fixture fixes the
 * pointer and the clock, which are global to the front screens, then builds the app and makes the
 * screen current. Most tests run without art, where the controls use fixed rectangles; one
 * subclass writes the art first for the golden image. Article tests read the text tables and the
 * wrapped rows made from them.
 */
#include "client/screens/info.h"

#include <gtest/gtest.h>

#include "client/i18n/language.h"
#include "client/screens/front.h"
#include "client/shell/app.h"
#include "rules/stats/stats.h"
#include "tests/support/front_art.h"
#include "tests/support/golden.h"
#include "tests/support/screen_kit_art.h"
#include "tests/support/shell_fakes.h"

namespace ks2::test {
namespace {

using client::screens::front::Rect;
using client::screens::info::InfoScreen;
namespace front = client::screens::front;
namespace info = client::screens::info;

// Takes the art choice as a constructor argument because the pictures have to be written before
// the app is built from them.
class InfoTest : public ::testing::Test {
 protected:
  explicit InfoTest(bool with_art = false) {
    front::testing::set_pointer(client::Point{0, 0});
    front::testing::set_time(2.5);
    if (with_art) write_front_art(art);
    app = make_kit_app(rig, art);
    screen = std::make_shared<InfoScreen>(*app);
    app->set_screen(screen);
  }
  // The pointer and the time are global overrides, so they are lifted here; otherwise tests of
  // other front screens in the same program would inherit them.
  ~InfoTest() override {
    front::testing::set_pointer(std::nullopt);
    front::testing::set_time(std::nullopt);
  }
  std::vector<std::string>& played() { return effect_audio(*app).played; }
  void click(client::Point p) { test::click(*screen, p); }
  Event wheel(int y) {
    Event e;
    e.type = EventType::MOUSEWHEEL;
    e.wheel = {0, y};
    return e;
  }
  // Counts how often a screen of this kind has been built so far. The count adds up within a test,
  // so a second visit gives 2.
  int built(ScreenKind kind) { return rig.probe->built[kind]; }

  ShellRig rig;
  KitArt art;
  std::unique_ptr<client::App> app;
  std::shared_ptr<InfoScreen> screen;
};

class InfoArtTest : public InfoTest {
 protected:
  InfoArtTest() : InfoTest(true) {}
};

// Entering is silent and leaves no hover or press. The ten animation entries keep a fixed order
// that begins with the news tab and ends with the down arrow, and the golden test below picks
// entries by position.
TEST_F(InfoTest, EntersOnTheNewsFromItsFirstRow) {
  EXPECT_EQ(screen->active, "news");
  EXPECT_EQ(screen->scroll, 0);
  EXPECT_FALSE(screen->hover);
  EXPECT_FALSE(screen->_pressed);
  ASSERT_EQ(screen->anim.size(), 10u);
  EXPECT_EQ(screen->anim.front().first, "news");
  EXPECT_EQ(screen->anim.back().first, "down");
  ASSERT_FALSE(screen->_wrapped.empty());
  EXPECT_EQ(screen->_wrapped.front(), (InfoScreen::Row{"h", "News Update Notice"}));
  EXPECT_EQ(screen->_wrapped.back(), (InfoScreen::Row{"", ""}));
  EXPECT_TRUE(played().empty());
}

// Help on the menu: the pages open on Getting Started, once.
TEST_F(InfoTest, TheMenusHelpOpensThePagesOnGettingStartedOnce) {
  front::set_errand(front::Errand::Help);
  screen->on_enter();
  EXPECT_EQ(screen->active, "getting");
  EXPECT_EQ(front::errand(), front::Errand::None);
  screen->on_enter();
  EXPECT_EQ(screen->active, "news");
  // The road to the registration form passes by untouched.
  front::set_errand(front::Errand::Register);
  screen->on_enter();
  EXPECT_EQ(screen->active, "news");
  // Taking the errand confirms that it was kept and also clears it for the tests that follow.
  EXPECT_EQ(front::take_errand(), front::Errand::Register);
}

TEST_F(InfoTest, EveryArticleWrapsWithinTheTextAreaAndEndsEachParagraphWithABlankRow) {
  for (const auto& tab : info::TABS) {
    SCOPED_TRACE(std::string(tab.key));
    screen->active = std::string(tab.key);
    // Setting active alone does not change the rows; _rewrap builds them from the current article,
    // measuring with the heading font for "h" rows and the body font for the rest.
    screen->_rewrap();
    std::size_t blanks = 0;
    for (const auto& row : screen->_wrapped) {
      if (row.text.empty()) {
        ++blanks;
        continue;
      }
      auto& font = row.kind == "h" ? *screen->font_h : *screen->font;
      // A row is at most 290 wide unless it is one word.
      if (row.text.find(' ') != std::string::npos) {
        EXPECT_LE(font.size(row.text).width, 290) << row.text;
      }
    }
    // One blank row per entry of the article, headings included. An extra empty row from wrapping,
    // or a missing one at the end, breaks the count.
    EXPECT_EQ(blanks, info::CONTENT(tab.key).size());
  }
  // The FAQ's one-word heading still gives two rows.
  screen->active = "faq";
  screen->_rewrap();
  EXPECT_EQ(screen->_wrapped[0], (InfoScreen::Row{"h", "FAQ"}));
  EXPECT_EQ(screen->_wrapped[1], (InfoScreen::Row{"", ""}));
  EXPECT_TRUE(info::CONTENT("nothing").empty());
}

TEST_F(InfoTest, TheArticlesAreKeptAsWritten) {
  const auto& faq = info::CONTENT("faq");
  ASSERT_EQ(faq.size(), 5u);
  EXPECT_EQ(faq[2].text,
            "Yes. Make your account with the menu's New Account: pick a name and a password and type "
            "the code the server e-mails you. Then log in with that name and password.");
  EXPECT_NE(info::CONTENT("strategy")[1].text.find("and Rodes hit hardest."), std::string::npos);
  EXPECT_EQ(info::CONTENT("getting")[1].text,
            "1. Choose a server on the next screen and log in with your account name \xE2\x80\x94 a new "
            "name is made first with the menu's New Account: fill in its form, then type the code the "
            "server e-mails you.");
}

// The Announcement's word on a rebirth names the level each one starts again at, as the
// rules set it, and no other.
TEST_F(InfoTest, TheAnnouncementGivesTheLevelEachRebirthStartsAt) {
  const auto& announce = info::CONTENT("announce");
  ASSERT_EQ(announce.size(), 4u);
  const std::string_view text = announce[3].text;
  // Takes the levels from the rules, so changing a start level without changing the text fails
  // here. The leading space stops a level from matching the tail of a longer number, as 5 would in
  // 15.
  for (rules::stats::Int reborn = 1; reborn <= rules::stats::MAX_REBORN; ++reborn) {
    const std::string level = std::to_string(rules::stats::reborn_start_level(reborn));
    EXPECT_NE(text.find(" " + level), std::string_view::npos) << level << " in: " << text;
  }
  EXPECT_EQ(text.find("level 1 "), std::string_view::npos) << text;
}

TEST_F(InfoTest, WithoutTheSheetControlsAnswerInTheirFixedRectangles) {
  // The rectangle 690 + 72 ends before 762, so x 761 is the last column that answers, and 545 + 30
  // puts y 575 just below it. The up arrow likewise starts at x 301, not 300.
  EXPECT_EQ(screen->_next_rect(), (Rect{690, 545, 72, 30}));
  const std::pair<client::Point, std::optional<std::string>> cases[] = {
      {{761, 574}, "next"},       {{762, 560}, std::nullopt}, {{726, 575}, std::nullopt},
      {{314, 458}, "up"},         {{350, 458}, "down"},       {{700, 161}, "news"},
      {{700, 453}, "faq"},        {{635, 161}, std::nullopt}, {{301, 445}, "up"},
      {{300, 445}, std::nullopt},
  };
  for (const auto& [p, want] : cases) EXPECT_EQ(screen->_hit(p), want) << p.x << "," << p.y;
}

// The first release falls on a different tab and ends the press, so the second release has nothing
// to complete. In the second half the pointer leaves and returns while the button is down; only
// the places of press and release count.
TEST_F(InfoTest, TabsSwitchArticlesOnlyOnAWholeClick) {
  screen->handle_event(mouse(EventType::MOUSEBUTTONDOWN, {700, 206}));
  screen->handle_event(mouse(EventType::MOUSEBUTTONUP, {700, 258}));
  screen->handle_event(mouse(EventType::MOUSEBUTTONUP, {700, 206}));
  EXPECT_EQ(screen->active, "news");
  EXPECT_TRUE(played().empty());
  // Press, drag off and back, release.
  screen->handle_event(mouse(EventType::MOUSEBUTTONDOWN, {700, 206}));
  screen->handle_event(mouse(EventType::MOUSEMOTION, {100, 100}));
  screen->handle_event(mouse(EventType::MOUSEBUTTONUP, {700, 206}));
  EXPECT_EQ(screen->active, "terms");
  EXPECT_EQ(played(), (std::vector<std::string>{"ButtonClick"}));
  EXPECT_EQ(screen->scroll, 0);
}

TEST_F(InfoTest, ArrowsAndTheWheelScrollWithinTheirLimits) {
  // A long article: the narrow test font may give few rows, so make one that is long.
  screen->_wrapped.assign(25, InfoScreen::Row{"", "row"});
  // 25 rows with 18 visible leave 7 to scroll. An arrow moves three rows, 0 to 3 to 6, and the
  // next step is cut to 7. The wheel moves one row per notch, away from the user is up, and 50
  // notches stop at 0.
  EXPECT_EQ(screen->_max_scroll(), 7);
  click({314, 458});  // up at the top
  EXPECT_EQ(screen->scroll, 0);
  click({350, 458});
  click({350, 458});
  EXPECT_EQ(screen->scroll, 6);
  click({350, 458});  // one row short of the limit moves one row
  EXPECT_EQ(screen->scroll, 7);
  screen->handle_event(wheel(-5));  // toward the user at the limit
  EXPECT_EQ(screen->scroll, 7);
  screen->handle_event(wheel(2));
  EXPECT_EQ(screen->scroll, 5);
  screen->handle_event(wheel(50));
  EXPECT_EQ(screen->scroll, 0);
  // Four clicks, four sounds: the up arrow sounds even when it cannot move. The wheel is silent.
  EXPECT_EQ(played().size(), 4u);  // only the arrows click
  // The tab already shown keeps the scroll.
  screen->scroll = 3;
  click({700, 161});
  EXPECT_EQ(screen->scroll, 3);
  EXPECT_EQ(played().size(), 5u);
}

// Acts on key down only, so releasing Return does nothing. The keypad's Enter goes on to the
// servers and Escape goes back to the menu, both without a sound.
TEST_F(InfoTest, KeysChangeScreenSilently) {
  screen->handle_event(key_up(SDLK_RETURN));
  screen->handle_event(key_down(SDLK_a));
  EXPECT_EQ(built(ScreenKind::Server), 0);
  screen->handle_event(key_down(SDLK_KP_ENTER));
  EXPECT_EQ(built(ScreenKind::Server), 1);
  app->transition.reset();
  screen->handle_event(key_down(SDLK_ESCAPE));
  EXPECT_EQ(built(ScreenKind::Menu), 1);
  EXPECT_TRUE(played().empty());
  click({700, 560});  // next
  EXPECT_EQ(built(ScreenKind::Server), 2);
}

// Hover is read from the pointer in update(), so no motion event is needed. Levels rise by 14 a
// second: 1/60 s gives 14/60, and a further 1/14 s would pass 1 and is held there. After the
// pointer moves on, the old control fades while the new one rises, so both are above zero for a
// while.
TEST_F(InfoTest, HoverFollowsThePointerEveryPass) {
  front::testing::set_pointer(client::Point{726, 560});
  screen->update(1.0 / 60);
  EXPECT_EQ(screen->hover, "next");
  EXPECT_EQ(played(), (std::vector<std::string>{"ButtonHover"}));
  EXPECT_NEAR(screen->level("next"), 14.0 / 60, 1e-12);
  screen->update(1.0 / 14);
  EXPECT_EQ(screen->level("next"), 1.0);
  front::testing::set_pointer(client::Point{700, 206});
  screen->update(1.0 / 60);
  EXPECT_GT(screen->level("next"), 0.0);
  EXPECT_GT(screen->level("terms"), 0.0);
}

// Growth and brightness both follow the level. At 1.0 the size is 120 x 1.05 = 126 by 29.4, which
// becomes 29, and each colour gains 40, capped at 255, with alpha unchanged. At 0.5 the width is
// 123 and green gains 20.
TEST(InfoPop, ScalesAndBrightensANewSurface) {
  auto img = client::gfx::make_surface({120, 28}, true);
  client::gfx::fill(img.get(), {230, 10, 100, 200});
  // A level of 0.01 or less returns nothing, so a caller has to be ready to draw the plain
  // picture. Just above it a surface is made, though the added brightness is still below one step.
  EXPECT_FALSE(InfoScreen::_pop(img.get(), 0.01, 1.05));
  auto tiny = InfoScreen::_pop(img.get(), 0.0101, 1.05);
  ASSERT_TRUE(tiny);
  EXPECT_EQ(client::gfx::pixel(tiny.get(), 5, 5), (client::gfx::Rgba{230, 10, 100, 200}));
  auto full = InfoScreen::_pop(img.get(), 1.0, 1.05);
  EXPECT_EQ(full->w, 126);
  EXPECT_EQ(full->h, 29);
  EXPECT_EQ(client::gfx::pixel(full.get(), 60, 14), (client::gfx::Rgba{255, 50, 140, 200}));
  auto half = InfoScreen::_pop(img.get(), 0.5, 1.05);
  EXPECT_EQ(half->w, 123);
  EXPECT_EQ(client::gfx::pixel(half.get(), 60, 14).g, 30);
  auto next = client::gfx::make_surface({72, 30}, true);
  auto popped = InfoScreen::_pop(next.get(), 1.0);
  EXPECT_EQ(popped->w, 76);
  EXPECT_EQ(popped->h, 32);
}

// Drawing the article sets a clip of its own, so the caller's has to be put back afterwards. The
// background is checked on a second layer without a clip, since a clipped draw would not reach
// that point.
TEST_F(InfoTest, WithoutArtTheLayerIsOpaqueBlueAndTheClipIsRestored) {
  auto layer = ui_layer();
  const SDL_Rect before{10, 20, 300, 400};
  SDL_SetClipRect(layer.get(), &before);
  screen->draw(layer.get());
  SDL_Rect after;
  SDL_GetClipRect(layer.get(), &after);
  EXPECT_EQ(after.x, 10);
  EXPECT_EQ(after.h, 400);
  SDL_SetClipRect(layer.get(), nullptr);
  auto full = ui_layer();
  screen->draw(full.get());
  EXPECT_EQ(client::gfx::pixel(full.get(), 500, 50), (client::gfx::Rgba{14, 26, 52, 255}));
}

TEST_F(InfoArtTest, TheInformationPageMatchesItsGoldenImage) {
  screen->_activate("faq");
  // Hover levels are set by hand so that one control is drawn fully popped and another partly.
  // update() is not called, because it would work them out again from the pointer.
  screen->anim[1].second.hover = 1.0;  // terms
  screen->anim[7].second.hover = 0.6;  // next
  auto layer = ui_layer();
  screen->draw(layer.get());
  EXPECT_TRUE(matches_golden(layer.get(), "front_info_faq", {.channel = 16, .max_fraction = 0.01}));
}

}  // namespace
}  // namespace ks2::test
