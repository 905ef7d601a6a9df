#include "client/screens/menu.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "client/i18n/language.h"
#include "client/platform/paths.h"
#include "client/platform/settings.h"
#include "client/screens/front.h"
#include "client/shell/app.h"
#include "client/ui/fonts.h"
#include "tests/support/front_art.h"
#include "tests/support/golden.h"
#include "tests/support/pixels.h"
#include "tests/support/screen_kit_art.h"
#include "tests/support/shell_fakes.h"
#include "tests/support/temp_dir.h"

namespace ks2::test {
namespace {

using client::screens::front::Rect;
using client::screens::menu::LanguagePick;
using client::screens::menu::MenuScreen;
namespace front = client::screens::front;

// Holds the pointer and the effects' clock still for a test, and the fonts fresh.
struct StillWorld {
  explicit StillWorld(client::Point pointer = {0, 0}) {
    front::testing::set_pointer(pointer);
    front::testing::set_time(1.25);
    client::i18n::testing::reset();
  }
  ~StillWorld() {
    front::testing::set_pointer(std::nullopt);
    front::testing::set_time(std::nullopt);
    client::i18n::testing::reset();
  }
};

class MenuTest : public ::testing::Test {
 protected:
  explicit MenuTest(bool with_art = false) {
    if (with_art) write_front_art(art);
    app = make_kit_app(rig, art);
    menu = std::make_shared<MenuScreen>(*app);
    app->set_screen(menu);
  }
  std::vector<std::string>& played() { return effect_audio(*app).played; }
  void click(client::Point p, int button = SDL_BUTTON_LEFT) { test::click(*menu, p, button); }
  int built(ScreenKind kind) { return rig.probe->built[kind]; }

  StillWorld still;
  ShellRig rig;
  KitArt art;
  std::unique_ptr<client::App> app;
  std::shared_ptr<MenuScreen> menu;
};

class MenuArtTest : public MenuTest {
 protected:
  MenuArtTest() : MenuTest(true) {}
};

TEST_F(MenuTest, WithoutTheSheetEveryCommandAnswersInItsFixedRectangle) {
  const std::pair<client::Point, std::optional<std::string>> cases[] = {
      {{700, 314}, "start"},      {{700, 330}, std::nullopt}, {{760, 314}, std::nullopt},
      {{639, 314}, std::nullopt}, {{640, 298}, "start"},      {{700, 579}, "quit"},
      {{700, 340}, std::nullopt}, {{700, 367}, "newacct"},    {{700, 420}, "manage"},
      {{700, 473}, "producers"},  {{700, 526}, "help"},
  };
  for (const auto& [p, want] : cases) EXPECT_EQ(menu->_hit(p), want) << p.x << "," << p.y;
  EXPECT_EQ(menu->_btn_rect(0, 314), (Rect{640, 298, 120, 32}));
}

TEST_F(MenuArtTest, ACaptionIsHitOverItsFrameRightAligned) {
  // "Start Game" is 150 x 30: right edge at 760, centred on row 0.
  EXPECT_EQ(menu->_btn_rect(client::screens::menu::F_START, 314), (Rect{610, 299, 150, 30}));
  EXPECT_EQ(menu->_hit({611, 300}), "start");
  EXPECT_EQ(menu->_hit({609, 300}), std::nullopt);
}

TEST_F(MenuTest, ACommandActsOnlyWhenPressedAndReleasedOverIt) {
  click({700, 473});  // producers: the click and a notice
  EXPECT_EQ(played(), (std::vector<std::string>{"ButtonClick"}));
  played().clear();

  // Press on one, release on another; then a release with no press.
  menu->handle_event(mouse(EventType::MOUSEBUTTONDOWN, {700, 314}));
  menu->handle_event(mouse(EventType::MOUSEBUTTONUP, {700, 367}));
  menu->handle_event(mouse(EventType::MOUSEBUTTONUP, {700, 314}));
  // Press on empty space, release on a command; right and middle buttons.
  menu->handle_event(mouse(EventType::MOUSEBUTTONDOWN, {100, 100}));
  menu->handle_event(mouse(EventType::MOUSEBUTTONUP, {700, 314}));
  click({700, 314}, SDL_BUTTON_RIGHT);
  click({700, 314}, SDL_BUTTON_MIDDLE);
  EXPECT_TRUE(played().empty());
  EXPECT_EQ(built(ScreenKind::Info), 0);

  click({700, 314});  // start
  EXPECT_EQ(played(), (std::vector<std::string>{"ButtonClick"}));
  EXPECT_EQ(built(ScreenKind::Info), 1);
  click({700, 314});  // a second start during the fade is dropped by the shell
  EXPECT_EQ(built(ScreenKind::Info), 2);
  EXPECT_TRUE(app->running);
  test::LogCapture log;
  click({700, 579});  // quit
  EXPECT_FALSE(app->running);
  EXPECT_TRUE(log.contains("quitting: Quit on the main menu"));  // leaving is logged
}

// New Account leads to the server screen with the registration form to come; Help to the
// information pages on their getting-started article; the producers' command says why it
// leads nowhere, on screen and in the log.
TEST_F(MenuTest, NewAccountHelpAndProducersEachLeadOrSayWhyNot) {
  struct Case {
    const char* name;
    client::Point at;
    ScreenKind built_kind;  // Menu: no screen follows
    front::Errand errand;
    const char* logged;
  };
  const Case cases[] = {
      {"newacct",
       {700, 367},
       ScreenKind::Server,
       front::Errand::Register,
       "New Account: the log-in screen opens"},
      {"help", {700, 526}, ScreenKind::Info, front::Errand::Help, "Help: the information pages open"},
      {"producers",
       {700, 473},
       ScreenKind::Menu,
       front::Errand::None,
       "Producers: This build has no producers"},
  };
  for (const Case& c : cases) {
    menu->on_enter();
    test::LogCapture log;
    const int before = built(c.built_kind);
    played().clear();
    click(c.at);
    EXPECT_EQ(played(), (std::vector<std::string>{"ButtonClick"})) << c.name;
    EXPECT_EQ(built(c.built_kind), before + (c.built_kind == ScreenKind::Menu ? 0 : 1)) << c.name;
    EXPECT_EQ(front::errand(), c.errand) << c.name;
    EXPECT_TRUE(log.contains(c.logged)) << c.name;
    const bool says = menu->box && menu->box->visible();
    EXPECT_EQ(says, c.built_kind == ScreenKind::Menu) << c.name;
    if (says) {
      EXPECT_EQ(menu->box->text(), client::screens::menu::PRODUCERS_LINE);
    }
    EXPECT_TRUE(app->running) << c.name;
    app->transition.reset();
  }
  // The menu's entry forgets an errand left by a road not taken to its end.
  menu->on_enter();
  EXPECT_EQ(front::errand(), front::Errand::None);
}

TEST_F(MenuTest, TheProducersNoticeDrawsOverTheMenuAndLeavesAfterItsSeconds) {
  auto before = ui_layer();
  menu->draw(before.get());
  click({700, 473});
  auto shown = ui_layer();
  menu->draw(shown.get());
  EXPECT_FALSE(same_pixels(before.get(), shown.get()));
  menu->update(client::ui::toast::HOLD + 0.1);
  auto after = ui_layer();
  menu->draw(after.get());
  EXPECT_TRUE(same_pixels(before.get(), after.get()));
}

// One Escape only asks; a second while the question stands ends the program silently,
// and says why in the log. Once the question has gone, one Escape asks again.
TEST_F(MenuTest, ASecondEscapeWhileTheFirstOnesNoticeStandsEndsTheProgram) {
  test::LogCapture log;
  menu->handle_event(key_up(SDLK_ESCAPE));
  EXPECT_FALSE(menu->box && menu->box->visible());
  menu->handle_event(key_down(SDLK_ESCAPE));
  EXPECT_TRUE(app->running);
  ASSERT_TRUE(menu->box && menu->box->visible());
  EXPECT_EQ(menu->box->text(), client::screens::menu::ESCAPE_AGAIN_LINE);
  menu->update(client::ui::toast::HOLD + 0.1);
  menu->handle_event(key_down(SDLK_ESCAPE));
  EXPECT_TRUE(app->running);
  menu->handle_event(key_down(SDLK_ESCAPE));
  EXPECT_FALSE(app->running);
  EXPECT_TRUE(played().empty());
  EXPECT_TRUE(log.contains("quitting: Escape on the main menu"));
}

TEST_F(MenuTest, HoverAndPressLevelsEaseAndTheHoverChimesOnce) {
  front::testing::set_pointer(client::Point{700, 314});
  menu->handle_event(mouse(EventType::MOUSEMOTION, {700, 314}));
  menu->update(1.0 / 60);
  EXPECT_EQ(played(), (std::vector<std::string>{"ButtonHover"}));
  EXPECT_NEAR(menu->anim["start"].hover, 14.0 / 60, 1e-12);
  menu->handle_event(mouse(EventType::MOUSEBUTTONDOWN, {700, 314}));
  menu->update(1.0 / 60);
  EXPECT_NEAR(menu->anim["start"].press, 26.0 / 60, 1e-12);
  menu->update(0.0);
  EXPECT_NEAR(menu->anim["start"].press, 26.0 / 60, 1e-12);
  // Held and moved off: hover falls, press stays.
  front::testing::set_pointer(client::Point{100, 100});
  menu->update(0.1);
  EXPECT_EQ(menu->anim["start"].hover, 0.0);
  EXPECT_EQ(menu->anim["start"].press, 1.0);
  EXPECT_EQ(played().size(), 1u);  // moving off into empty space is silent
}

TEST(MenuScale, TheHoverRefreshMapsThePointerIntoInterfacePixels) {
  StillWorld still({1400, 628});
  ShellRig rig;
  KitArt art;
  auto app = make_kit_app(rig, art, {.size = std::pair{1600, 1200}});
  ASSERT_EQ(app->ui_scale, 2.0);
  auto menu = std::make_shared<MenuScreen>(*app);
  app->set_screen(menu);
  menu->update(0.016);
  EXPECT_EQ(menu->hover, "start");
}

TEST(MenuScaled, SizesRoundHalfToEvenAndNeverBelowOnePixel) {
  auto surf = [](int w, int h) { return client::gfx::make_surface({w, h}, true); };
  struct Case {
    int w;
    double scale;
    int want;
  };
  for (const Case& c : {Case{150, 1.07, 160}, Case{75, 0.94, 70}, Case{25, 0.94, 24}, Case{1, 0.3, 1},
                        Case{100, 1.0058, 101}}) {
    auto s = surf(c.w, 10);
    auto out = MenuScreen::_scaled(s.get(), c.scale);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->w, c.want) << c.w << " x " << c.scale;
  }
  auto s = surf(40, 10);
  EXPECT_FALSE(MenuScreen::_scaled(s.get(), 1.0015));
}

// ---- The language box ----

TEST(LanguageBox, StandsCentredWithItsRowsAndButtons) {
  StillWorld still;
  LanguagePick box("es");
  EXPECT_EQ(box.codes, (std::vector<std::string>{"en", "es", "zh"}));
  EXPECT_EQ(box.at, 1);
  EXPECT_EQ(box.rect, (Rect{250, 207, 300, 186}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(box.row_rect(i), (Rect{274, 251 + 30 * i, 252, 26}));
  EXPECT_EQ(box.ok, (Rect{354, 353, 84, 28}));
  EXPECT_EQ(box.cancel, (Rect{450, 353, 84, 28}));
  EXPECT_EQ(LanguagePick("xx").at, 0);
}

TEST(LanguageBox, KeysAndClicksTickAndAnswer) {
  StillWorld still;
  struct Step {
    Event event;
    int at;
    std::optional<std::string> answer;
  };
  auto press = [](client::Point p, int button = SDL_BUTTON_LEFT) {
    auto e = mouse(EventType::MOUSEBUTTONDOWN, p);
    e.button = button;
    return e;
  };
  LanguagePick box("en");
  const Step steps[] = {
      {key_down(SDLK_UP), 2, std::nullopt},    // the first row's Up ticks the last
      {key_down(SDLK_DOWN), 0, std::nullopt},  // the last row's Down ticks the first
      {press({280, 285}), 1, std::nullopt},    // a row click only ticks
      {press({280, 285}, SDL_BUTTON_RIGHT), 1, std::nullopt},
      {press({100, 100}), 1, std::nullopt},  // outside the box
      {mouse(EventType::MOUSEBUTTONUP, {280, 315}), 1, std::nullopt},
      {key_down(SDLK_a), 1, std::nullopt},
  };
  for (const Step& s : steps) {
    box.handle_event(s.event);
    EXPECT_EQ(box.at, s.at);
    EXPECT_EQ(box.answer, s.answer);
  }
  const std::pair<Event, std::string> answers[] = {{press({360, 360}), "es"},
                                                   {press({460, 360}), ""},
                                                   {key_down(SDLK_ESCAPE), ""},
                                                   {key_down(SDLK_RETURN), "es"},
                                                   {key_down(SDLK_KP_ENTER), "es"}};
  for (const auto& [event, want] : answers) {
    LanguagePick b("es");
    b.handle_event(event);
    EXPECT_EQ(b.answer, want);
  }
}

TEST_F(MenuTest, ManageOpensTheOwnBoxWhichTakesEveryEventAndRestartsOnANewPick) {
  click({700, 420});  // manage (a development run has no launcher)
  ASSERT_TRUE(menu->lang_box);
  EXPECT_FALSE(menu->lang_launcher);
  // Escape goes to the box, not to the menu.
  menu->handle_event(key_down(SDLK_ESCAPE));
  EXPECT_FALSE(menu->lang_box);
  EXPECT_TRUE(app->running);
  // A release whose press the box took does nothing.
  menu->handle_event(mouse(EventType::MOUSEBUTTONUP, {700, 420}));
  EXPECT_FALSE(menu->lang_box);

  // The language in use changes nothing.
  click({700, 420});
  menu->handle_event(key_down(SDLK_RETURN));
  EXPECT_FALSE(menu->lang_box);
  EXPECT_TRUE(app->running);
  EXPECT_FALSE(client::i18n::pending_exit_action());

  // A new one ends the client on that very event, with the restart registered.
  click({700, 420});
  menu->handle_event(key_down(SDLK_DOWN));
  menu->handle_event(key_down(SDLK_RETURN));
  EXPECT_FALSE(menu->lang_box);
  EXPECT_FALSE(app->running);
  EXPECT_TRUE(client::i18n::pending_exit_action());
}

// A new language the settings file will not take closes the box with a word, and the game
// goes on as it is.
TEST_F(MenuTest, ALanguagePickThatCannotBeSavedSaysSo) {
  std::filesystem::create_directories(client::settings::path());  // no file can go there
  click({700, 420});
  menu->handle_event(key_down(SDLK_DOWN));
  menu->handle_event(key_down(SDLK_RETURN));
  EXPECT_FALSE(menu->lang_box);
  EXPECT_TRUE(app->running);
  EXPECT_FALSE(client::i18n::pending_exit_action());
  ASSERT_TRUE(menu->box);
  EXPECT_EQ(menu->box->text(), client::screens::menu::LANGUAGE_NOT_SAVED_LINE);
}

TEST_F(MenuTest, TheLaunchersBoxIsPolledWithoutWaitingAndIgnoresInput) {
  const std::pair<int, bool> cases[] = {{1, true}, {0, false}};
  for (const auto& [code, runs] : cases) {
    menu->lang_launcher =
        client::platform::Process::start({"/bin/sh", "-c", "/bin/sleep 0.2; exit " + std::to_string(code)});
    ASSERT_TRUE(menu->lang_launcher);
    menu->handle_event(key_down(SDLK_ESCAPE));
    EXPECT_TRUE(app->running);
    const auto start = std::chrono::steady_clock::now();
    while (menu->lang_launcher && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
      menu->update(0.016);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(menu->lang_launcher);
    EXPECT_EQ(app->running, runs);
  }
  EXPECT_TRUE(client::i18n::pending_exit_action());
}

// ---- Drawing ----

TEST_F(MenuTest, WithoutArtTheMenuIsAFlatFillUnderItsEffects) {
  auto layer = ui_layer();
  menu->draw(layer.get());
  EXPECT_EQ(client::gfx::pixel(layer.get(), 300, 300), (client::gfx::Rgba{20, 30, 50, 255}));
}

// An installed program without its files names every folder it tried and how to point
// it at the install; a development run (or one told by KS2_PACK_DIR) names its one folder.
TEST(MenuMissingArt, TheLinesNameTheFoldersLookedInAndHowToNameTheInstall) {
  namespace paths = client::paths;
  TempDir dir;
  ScopedEnv user(std::string(paths::USER_DIR_ENV), (dir / "user").string());
  ScopedEnv packs("KS2_PACK_DIR", std::nullopt);
  struct Reset {
    ~Reset() { paths::testing::reset(); }
  } reset;
  paths::testing::set({.player_build = true, .executable = dir / "usr" / "bin" / "ks2"});
  client::settings::update(core::Json{{std::string(paths::INSTALL_DIR_SETTING), (dir / "old").string()}});
  const std::vector<std::string> lines = client::screens::menu::missing_art_lines(dir / "old" / "Data");
  const auto said = [&](const std::string& part) {
    return std::ranges::any_of(lines,
                               [&](const std::string& l) { return l.find(part) != std::string::npos; });
  };
  EXPECT_TRUE(said((dir / "old" / "Data").string()));
  EXPECT_TRUE(said((dir / "usr" / "Data").string()));
  EXPECT_TRUE(said("--install-dir DIR"));
  EXPECT_TRUE(said(std::string(client::settings::FILE_NAME)));

  paths::testing::set({.player_build = false, .repo = dir / "tree"});
  EXPECT_EQ(client::screens::menu::missing_art_lines(dir / "tree" / "KS2 Installation"),
            std::vector<std::string>{"No game files were found in " +
                                     (dir / "tree" / "KS2 Installation").string() + "."});
}

TEST_F(MenuArtTest, TheMenuMatchesItsGoldenImage) {
  menu->anim["start"] = {1.0, 0.0};
  menu->anim["manage"] = {0.5, 1.0};
  auto layer = ui_layer();
  menu->draw(layer.get());
  EXPECT_TRUE(matches_golden(layer.get(), "front_menu"));
}

TEST_F(MenuArtTest, TheLanguageBoxMatchesItsGoldenImage) {
  menu->change_language();
  ASSERT_TRUE(menu->lang_box);
  auto layer = ui_layer();
  menu->draw(layer.get());
  EXPECT_TRUE(matches_golden(layer.get(), "front_language_box", {.channel = 16, .max_fraction = 0.01}));
}

}  // namespace
}  // namespace ks2::test
