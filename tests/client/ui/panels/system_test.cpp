/*
 * Drives the exit menu and the settings window through a real WindowManager with synthetic pointer
 * events, then checks window state, the app's transition, the saved settings, the sounds played
 * and the drawn pixels. The fixtures first write small generated sprite sheets, then open windows
 * over them, and helpers turn window-local points into interface coordinates. The settings fixture
 * builds on the exit fixture, because the settings window can open the exit menu and the two must
 * close together. One test replaces the fake session with a real one and talks to a local scripted
 * server. The rule tested throughout is that a button acts only when press and release land on it,
 * while check boxes and volume steps act on the press.
 */
#include "client/ui/panels/system.h"

#include <gtest/gtest.h>

#include "client/assets/audio.h"
#include "client/gfx/surface.h"
#include "client/net/session.h"
#include "client/platform/settings.h"
#include "client/shell/app.h"
#include "client/shell/services.h"
#include "client/shell/transitions.h"
#include "client/ui/manager.h"
#include "tests/support/golden.h"
#include "tests/support/hud_art.h"
#include "tests/support/panel_art.h"
#include "tests/support/probe_windows.h"
#include "tests/support/qk_server.h"
#include "tests/support/screen_kit_art.h"
#include "tests/support/session_harness.h"
#include "tests/support/shell_fakes.h"
#include "tests/support/window_art.h"

namespace ks2::client::ui::panels {
namespace {

using test::motion;
using test::press;
using test::release;
using namespace test::art;

// Overlay sizes: Reselect Character is wider than the other three.
constexpr std::pair<int, int> overlay_size(int frame) {
  // With the frames used here, 4 and 5 are 298 wide and 6 to 11 are 120 wide.
  return frame <= 5 ? std::pair{298, 34} : std::pair{120, 34};
}

// Frames are added in sheet order: three pads at 0 to 2, the panel at 3, then the overlays, so
// "over4" really is at position 4. Adding or removing an entry before the overlays would shift
// every one of them away from the frame number its size was chosen for.
void write_exit_art(test::KitArt& art) {
  test::SheetWriter sheet;
  for (int f = 0; f < 3; ++f) sheet.add("pad" + std::to_string(f), block(4, 4, box(4, 4, 5, 6)));
  {
    const int w = 326, h = 254;
    Grid g = box(w, h, 40, 200);
    paint(g, w, 2, 2, w - 4, 54, 90);  // the title band
    for (const auto& b : ExitWindow::BUTTONS) {
      const auto [bw, bh] = overlay_size(b.hover_frame);
      // The label is inset 4 pixels on each side of the overlay's box, so a 298 by 34 overlay gets
      // a 290 by 26 label.
      paint(g, w, b.anchor.x + 4, b.anchor.y + 4, bw - 8, bh - 8, 120);  // the painted label
    }
    sheet.add("panel", block(w, h, g));
  }
  for (int f = 4; f <= 11; ++f) {
    const auto [w, h] = overlay_size(f);
    // Neighbouring frames get different values, 170 for even and 230 for odd, so a picture shows
    // which of the two was drawn.
    sheet.add("over" + std::to_string(f), block(w, h, box(w, h, f % 2 ? 230 : 170, 250)));
  }
  art.write_raw("system/c1meu074.MDA", sheet.bytes());
}

// The manager is built on a reference to the app, so it is declared last and destroyed first. A
// test that replaces the app must drop the manager before it.
class ExitWindowTest : public ::testing::Test {
 protected:
  ExitWindowTest() {
    test::write_window_art(art);
    write_exit_art(art);
    app = test::make_kit_app(rig, art);
    wm = std::make_unique<WindowManager>(*app, Character{});
  }
  // The manager keeps the window object after a close, so a reference taken here still works after
  // the menu is closed and opened again. The cast to a reference throws if "exit" is registered as
  // some other type.
  ExitWindow& open() {
    wm->open("exit");
    return dynamic_cast<ExitWindow&>(*wm->get("exit"));
  }
  // A window-local point of the menu in interface coordinates.
  Point at(ExitWindow& w, int x, int y) { return {w.rect.x + x, w.rect.y + y}; }
  // The pointer moves before the press and again before the release, so hover state is up to date
  // at both. Passing two different points makes a press that slides off its button.
  void click(Point down, Point up) {
    wm->handle_event(motion(down));
    wm->handle_event(press(down));
    wm->handle_event(motion(up));
    wm->handle_event(release(up));
  }

  test::KitArt art;
  test::ShellRig rig;
  std::unique_ptr<App> app;
  std::unique_ptr<WindowManager> wm;
};

TEST_F(ExitWindowTest, IsRegisteredAndCentredWithItsButtonsHitByOverlayBoxes) {
  ExitWindow& w = open();
  // Centred on the 800 by 600 interface: (800 - 326) / 2 = 237 and (600 - 254) / 2 = 173.
  EXPECT_EQ(w.rect, (Rect{237, 173, 326, 254}));
  // Hit boxes leave out their right and bottom edges. Reselect starts at (14, 64) and is 298 by
  // 34, so x = 311 and y = 97 still hit while x = 312 or y = 98 miss.
  const std::pair<Point, std::optional<std::string>> hits[] = {
      {{14, 64}, "reselect"},         {{14 + 297, 64 + 33}, "reselect"},
      {{14 + 298, 64}, std::nullopt}, {{14, 64 + 34}, std::nullopt},
      {{40, 106}, "logoff"},          {{159, 178}, "quit"},
      {{40, 210}, "resume"},          {{5, 30}, std::nullopt},
      {{300, 220}, std::nullopt},
  };
  for (const auto& [pos, want] : hits) EXPECT_EQ(w._hit(pos), want) << pos.x << "," << pos.y;
}

TEST_F(ExitWindowTest, ResumeClosesOnlyTheMenuAndAMovedPressDoesNothing) {
  wm->open("settings");
  ExitWindow& w = open();
  auto& played = test::effect_audio(*app).played;
  played.clear();
  // Press on Logoff, slide onto Quit, release: nothing; Quit lights at once.
  click(at(w, 50, 110), at(w, 50, 150));
  EXPECT_TRUE(wm->is_open("exit"));
  EXPECT_FALSE(w.pressed);
  EXPECT_EQ(w.hot, "quit");
  EXPECT_TRUE(app->running);
  click(at(w, 50, 215), at(w, 50, 215));
  EXPECT_FALSE(wm->is_open("exit"));
  EXPECT_TRUE(wm->is_open("settings"));
  // The list was cleared before both clicks, so its single entry also shows that the press that
  // slid from Logoff to Quit made no sound.
  EXPECT_EQ(played, (std::vector<std::string>{"Button03"}));
  EXPECT_TRUE(app->running);
}

TEST_F(ExitWindowTest, LeavingTheWorldClosesEveryWindowFirst) {
  struct Case {
    std::string_view button;
    Point pos;
  };
  for (const Case c : {Case{"quit", {50, 150}}, Case{"reselect", {20, 70}}, Case{"logoff", {50, 110}}}) {
    // Each case leaves a transition or a stopped app behind, so both are put back before the next
    // one. Otherwise a later case could pass on what an earlier one left.
    app->transition.reset();
    app->running = true;
    wm->open("settings");
    wm->open("inventory");
    ExitWindow& w = open();
    click(at(w, c.pos.x, c.pos.y), at(w, c.pos.x, c.pos.y));
    EXPECT_FALSE(wm->any_open()) << c.button;
    if (c.button == "quit") {
      EXPECT_FALSE(app->running);
    } else if (c.button == "reselect") {
      // The assertion also stops the test on a null transition, which the next line would
      // dereference.
      ASSERT_TRUE(dynamic_cast<FlashTransition*>(app->transition.get()));
      EXPECT_EQ(app->transition->to_screen()->kind(), screens::ScreenKind::CharSelect);
    } else {
      ASSERT_TRUE(dynamic_cast<FadeTransition*>(app->transition.get()));
      EXPECT_EQ(app->transition->to_screen()->kind(), screens::ScreenKind::Login);
    }
  }
}

// The three roads out of the world on a live connection: Reselect asks the server for the
// roster on the same connection, Logoff closes it and starts a fresh one, Quit ends the loop.
TEST_F(ExitWindowTest, TheThreeRoadsOutAgainstTheServer) {
  test::QkServer qk;
  // One script serves one connection. The first goes on to the roster request that Reselect sends;
  // the second only greets the new connection that Logoff opens.
  qk.add(test::hello_script().skip_to_frame(net::session::OP_WORLD, net::session::SUB_CHARLIST));
  qk.add(test::hello_script());
  Services s = rig.services();
  const auto root = art.root();
  s.assets = [root] { return std::make_unique<test::FolderAssets>(root); };
  s.audio = [] { return std::make_unique<test::EffectAudio>(); };
  // Only the session comes from the default services, so the traffic is real while the assets and
  // audio stay test doubles.
  s.session = default_services().session;
  AppOptions o;
  o.host = "127.0.0.1";
  o.port = qk.port();
  o.fingerprint = qk.cert().fingerprint;
  // The old manager refers to the old app, so it has to go before the app is replaced.
  wm.reset();
  app = std::make_unique<App>(std::move(o), std::move(s));
  wm = std::make_unique<WindowManager>(*app, Character{});
  app->_connect();
  // There may be no real session yet, so that is checked before it is asked whether a login is
  // possible.
  auto can_login = [&] { return app->session->real() && app->session->real()->can_login(); };
  ASSERT_TRUE(test::run_until(*app, can_login));
  auto world = std::make_shared<test::TestWorld>(screens::PlayCharacter{7, "Mira"}, screens::Place{});
  // Any transition still running from the previous exit is played out first, in steps of 0.1 s.
  // Then the world is made the active screen again, so each exit starts from the same place.
  auto leave_by = [&](Point pos) {
    while (app->transition) app->frame(0.1);
    app->set_screen(world);
    wm->open("settings");
    ExitWindow& w = open();
    click(at(w, pos.x, pos.y), at(w, pos.x, pos.y));
    EXPECT_FALSE(wm->any_open());
  };

  leave_by({20, 70});  // Reselect Character
  ASSERT_TRUE(qk.wait_scripts(1));
  // Still one accepted connection: the roster was asked for on the one already open.
  EXPECT_EQ(qk.accepted(), 1u);
  EXPECT_TRUE(app->client->connected());
  EXPECT_EQ(app->transition->to_screen()->kind(), screens::ScreenKind::CharSelect);

  leave_by({50, 110});  // Logoff
  ASSERT_TRUE(qk.wait_closed(1));
  ASSERT_TRUE(test::run_until(*app, can_login));
  EXPECT_EQ(qk.accepted(), 2u);
  // Waiting for the new connection runs frames, and the fade may have finished in the meantime.
  // The target screen is therefore read from the transition if there is one and from the active
  // screen if not.
  EXPECT_EQ(app->transition ? app->transition->to_screen()->kind() : app->active->kind(),
            screens::ScreenKind::Login);

  leave_by({50, 150});  // Quit: the loop ends after this frame, and the shell shuts down
  EXPECT_FALSE(app->running);
  app->run();
  // One entry for each of the three times the world was left.
  EXPECT_EQ(world->saves, (std::vector<bool>{true, true, true}));
  EXPECT_TRUE(qk.wait_closed(2));
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(qk.failures().empty()) << qk.failures().front();
}

TEST_F(ExitWindowTest, RightPressClosesAndAHeldPressDoesNotOutliveTheMenu) {
  ExitWindow& w = open();
  // Button 3 is the right button; the point lies on none of the menu's buttons.
  wm->handle_event(press(at(w, 200, 240), 3));
  EXPECT_FALSE(wm->is_open("exit"));
  open();
  // A press on Quit, then the menu is closed (Escape) before the release.
  wm->handle_event(press(at(w, 50, 150)));
  EXPECT_EQ(w.pressed, "quit");
  EXPECT_TRUE(wm->close_top());
  open();
  // The release lands on the same spot as the earlier press. If closing did not clear the held
  // button, this would quit the app from a menu that has only just opened.
  wm->handle_event(release(at(w, 50, 150)));
  EXPECT_TRUE(app->running);
  EXPECT_TRUE(wm->is_open("exit"));
}

TEST_F(ExitWindowTest, DrawsAtMostOneOverlay) {
  ExitWindow& w = open();
  wm->handle_event(motion(at(w, 50, 150)));
  gfx::Surface hovered = gfx::make_surface({800, 600}, false);
  wm->draw(hovered.get());
  EXPECT_TRUE(test::matches_golden(hovered.get(), "exit_menu_hover_quit"));
  // Pressed on Resume and slid off: no overlay anywhere.
  wm->handle_event(press(at(w, 50, 215)));
  wm->handle_event(motion(at(w, 250, 215)));
  gfx::Surface off = gfx::make_surface({800, 600}, false);
  wm->draw(off.get());
  wm->handle_event(motion(at(w, 50, 215)));
  gfx::Surface back = gfx::make_surface({800, 600}, false);
  wm->draw(back.get());
  // The sampled point lies inside Resume. It differs between the two pictures only if the overlay
  // goes out when the held pointer slides off and comes back when it returns.
  EXPECT_NE(gfx::pixel(back.get(), w.rect.x + 45, w.rect.y + 220),
            gfx::pixel(off.get(), w.rect.x + 45, w.rect.y + 220));
  EXPECT_TRUE(test::matches_golden(back.get(), "exit_menu_pressed_resume"));
}

// ---- the Settings window ----

void write_settings_art(test::KitArt& art) {
  // As in the exit sheet, the order of adding fixes the frame numbers: board 0, wedge 1, pads 2 to
  // 7, then buttons 8 to 19 in groups of three. Frame 10, for example, has kind (10 - 8) % 3 = 2,
  // a pressed button, which is 30 high instead of 28.
  test::SheetWriter sheet;
  {
    const int w = 376, h = 458;
    Grid g = box(w, h, 40, 200);
    paint(g, w, 2, 2, w - 4, 60, 90);
    for (const auto& c : SettingsWindow::CHECKS) paint(g, w, c.x, c.y, 20, 20, 15);
    paint(g, w, 171, 133, 110, 20, 15);
    sheet.add("board", block(w, h, g));
  }
  sheet.add("wedge", block(110, 20, box(110, 20, 230, 250)));
  for (int f = 2; f < 8; ++f) sheet.add("pad" + std::to_string(f), block(4, 4, box(4, 4, 5, 6)));
  for (int f = 8; f <= 19; ++f) {
    const int kind = (f - 8) % 3;  // normal, hover, pressed
    const int h = kind == 2 ? 30 : 28;
    sheet.add("b" + std::to_string(f), block(80, h, box(80, h, 100 + 40 * kind, 250)));
  }
  art.write_raw("system/c1meu026.mda", sheet.bytes());
}

class SettingsWindowTest : public ExitWindowTest {
 protected:
  // The base constructor has already built the app and the manager by now, so these sheets must be
  // on disk before a test first opens the window.
  SettingsWindowTest() {
    write_settings_art(art);
    test::write_hud_art(art);
  }
  SettingsWindow& open_settings() {
    wm->open("settings");
    return dynamic_cast<SettingsWindow&>(*wm->get("settings"));
  }
  Point on(SettingsWindow& w, int x, int y) { return {w.rect.x + x, w.rect.y + y}; }
  // Gives a point 5 pixels inside the box. An unknown key gives a default point, so a misspelt key
  // clicks elsewhere instead of failing here.
  Point check(SettingsWindow& w, std::string_view key) {
    for (const auto& c : SettingsWindow::CHECKS)
      if (c.key == key) return on(w, c.x + 5, c.y + 5);
    return {};
  }
};

TEST_F(SettingsWindowTest, NothingSavedShowsTheDefaults) {
  SettingsWindow& w = open_settings();
  // Unlike the exit menu this window is not centred, which would put it at (212, 71).
  EXPECT_EQ(w.rect, (Rect{204, 59, 376, 458}));
  for (const auto& c : SettingsWindow::CHECKS)
    EXPECT_EQ(w.flags.at(std::string(c.key)),
              c.key != "full_mode" && c.key != "recording" && c.key != "refuse_msg")
        << c.key;
  EXPECT_EQ(w.volume, 8);
}

TEST_F(SettingsWindowTest, ASavedVolumeThatIsNotAStepKeepsOrClamps) {
  // Values that are not numbers, including true and the string "7", leave the volume at 8. Numbers
  // lose their fraction and are held to 0 to 10, so 4.7 gives 4 and -3 gives 0. The two huge
  // values do not fit a signed integer, so they must be limited before any narrowing.
  const std::pair<core::Json, int> cases[] = {
      {nullptr, 8},
      {"7", 8},
      {core::Json::object(), 8},
      {core::Json::array({3}), 8},
      {true, 8},
      {-3, 0},
      {1e300, 10},
      {4.7, 4},
      {10, 10},
      {std::uint64_t{1} << 63, 10},
  };
  SettingsWindow& w = open_settings();
  for (const auto& [saved, want] : cases) {
    // Starts each case from 8, so a result of 8 cannot be left over from the case before.
    w.volume = 8;
    EXPECT_NO_THROW(w._apply(core::Json{{"volume", saved}, {"flags", {{"music", 0}, {"mail", "yes"}}}}));
    EXPECT_EQ(w.volume, want) << saved.dump();
    EXPECT_FALSE(w.flags.at("music"));
    EXPECT_TRUE(w.flags.at("mail"));
  }
  // Flags that are not a mapping count as nothing saved.
  w._apply(core::Json{{"flags", "garbage"}});
  // Music was off after the last case, so finding it on shows that the flags are rebuilt from the
  // defaults and not from their current state.
  EXPECT_TRUE(w.flags.at("music"));
}

TEST_F(SettingsWindowTest, EditsActOnThePressAndEveryOtherWayOutRestores) {
  SettingsWindow& w = open_settings();
  wm->handle_event(press(check(w, "full_mode")));
  EXPECT_TRUE(w.flags.at("full_mode"));
  // Turning full mode on turns window mode off, but turning it off again does not bring window
  // mode back, so both can be off at once.
  EXPECT_FALSE(w.flags.at("window_mode"));
  wm->handle_event(press(check(w, "full_mode")));
  EXPECT_FALSE(w.flags.at("full_mode"));
  EXPECT_FALSE(w.flags.at("window_mode"));
  wm->handle_event(press(check(w, "music")));
  // More presses than there are steps: from 8 the top is reached after two, and the other ten must
  // change nothing. On the way down, ten presses reach 0 and two are left over.
  for (int i = 0; i < 12; ++i) wm->handle_event(press(on(w, 295, 145)));
  EXPECT_EQ(w.volume, 10);
  for (int i = 0; i < 12; ++i) wm->handle_event(press(on(w, 145, 145)));
  EXPECT_EQ(w.volume, 0);
  // Closed by a right press: everything returns.
  wm->handle_event(press(on(w, 300, 430), 3));
  EXPECT_FALSE(wm->is_open("settings"));
  EXPECT_TRUE(w.flags.at("music"));
  EXPECT_TRUE(w.flags.at("window_mode"));
  EXPECT_EQ(w.volume, 8);
  // Quit opens the menu over it; leaving the world closes both, and the edit is undone.
  open_settings();
  wm->handle_event(press(check(w, "mail")));
  click(on(w, 230, 410), on(w, 230, 410));
  EXPECT_TRUE(wm->is_open("exit"));
  EXPECT_TRUE(wm->is_open("settings"));
  EXPECT_FALSE(w.flags.at("mail"));
  ExitWindow& menu = dynamic_cast<ExitWindow&>(*wm->get("exit"));
  click(at(menu, 50, 150), at(menu, 50, 150));
  EXPECT_FALSE(wm->any_open());
  EXPECT_TRUE(w.flags.at("mail"));
  EXPECT_FALSE(app->running);
  // The edit lived only in the window; without Save nothing reaches the app's settings.
  EXPECT_FALSE(app->settings.contains("flags"));
}

// Help and Discuss have no page of their own in the world: each says so in the world's
// notice box and in the log, and the window stays open with its edits.
TEST_F(SettingsWindowTest, HelpAndDiscussSayWhereTheirPagesAreOnScreenAndInTheLog) {
  test::PanelWorld world;
  wm = std::make_unique<WindowManager>(*app, Character{}, &world);
  const std::pair<Point, std::string_view> cases[] = {{{240, 375}, SettingsWindow::HELP_LINE},
                                                      {{50, 414}, SettingsWindow::DISCUSS_LINE}};
  for (const auto& [local, line] : cases) {
    SettingsWindow& w = open_settings();
    wm->handle_event(press(check(w, "mail")));
    // Hides the notice from the previous round, so one that is showing below must come from this
    // click.
    world.notices.hide();
    test::LogCapture log;
    click(on(w, local.x, local.y), on(w, local.x, local.y));
    EXPECT_TRUE(world.notices.showing()) << line;
    EXPECT_EQ(world.notices.line(), line);
    EXPECT_TRUE(log.contains(std::string(line))) << line;
    EXPECT_TRUE(wm->is_open("settings"));
    EXPECT_FALSE(w.flags.at("mail"));
    // Closing undoes the mail edit. Without that, the next round's press would turn mail back on
    // and its check would fail.
    wm->close("settings");
  }
}

// A button lit under the pointer is not lit when the window opens again.
TEST_F(SettingsWindowTest, AButtonLitAtTheCloseIsUnlitAtTheNextOpen) {
  SettingsWindow& w = open_settings();
  wm->handle_event(test::motion(on(w, 240, 375)));
  EXPECT_EQ(w.hot, "btn:help");
  wm->close("settings");
  EXPECT_EQ(open_settings().hot, std::nullopt);
}

TEST_F(SettingsWindowTest, SaveCommitsToTheAppAndTheFileKeepingOtherKeys) {
  settings::update(core::Json{{"language", "de"}, {"volume", 3}});
  // The app read its settings when it was built, so the file changed above has to be loaded into
  // it again.
  app->settings = settings::load();
  SettingsWindow& w = open_settings();
  EXPECT_EQ(w.volume, 3);
  // Press Save, slide onto Help and release: nothing is committed.
  click(on(w, 40, 370), on(w, 230, 370));
  EXPECT_TRUE(wm->is_open("settings"));
  wm->handle_event(press(check(w, "refuse_msg")));
  wm->handle_event(press(on(w, 295, 145)));
  click(on(w, 40, 370), on(w, 40, 370));
  EXPECT_FALSE(wm->is_open("settings"));
  // One step up from the saved 3.
  EXPECT_EQ(app->settings["volume"], 4);
  EXPECT_EQ(app->settings["flags"]["refuse_msg"], true);
  const core::Json file = settings::load();
  EXPECT_EQ(file["language"], "de");
  EXPECT_EQ(file["volume"], 4);
  EXPECT_EQ(file["flags"]["refuse_msg"], true);
  open_settings();
  EXPECT_TRUE(w.flags.at("refuse_msg"));
  EXPECT_EQ(w.volume, 4);
}

// An audio service over the real audio layer (its mixer may be down; the switches and
// the step are kept all the same).
class LayerAudio final : public AudioApi {
 public:
  void apply_settings(const core::Json& v) override { layer_.apply_settings(v); }
  void set_focused(bool) override {}
  void screen_changed(const screens::Screen&) override {}
  void play_effect(std::string_view) override {}
  // The layer belongs to this object, so the pointer is valid only while the app keeps this audio
  // service.
  audio::Audio* layer() override { return &layer_; }

 private:
  audio::Audio layer_;
};

TEST_F(SettingsWindowTest, AudioPreviewsAreHeardAndRolledBack) {
  app->audio = std::make_unique<LayerAudio>();
  audio::Audio& a = *app->audio->layer();
  // Set on the layer and not in the settings, and different from the default of 8. The window must
  // pick up 6 on opening, and the rollback must return to 6.
  a.set_volume(6);
  SettingsWindow& w = open_settings();
  wm->handle_event(press(check(w, "music")));
  wm->handle_event(press(check(w, "effects")));
  wm->handle_event(press(on(w, 145, 145)));
  wm->handle_event(press(on(w, 145, 145)));
  EXPECT_FALSE(a.music_enabled);
  EXPECT_FALSE(a.effects_enabled);
  EXPECT_EQ(a.volume, 4);
  // The close box: the committed state comes back, in the window and in the layer.
  click(on(w, 340, 40), on(w, 340, 40));
  EXPECT_FALSE(wm->is_open("settings"));
  EXPECT_TRUE(a.music_enabled);
  EXPECT_TRUE(a.effects_enabled);
  EXPECT_EQ(a.volume, 6);
  open_settings();
  EXPECT_EQ(w.volume, 6);
  EXPECT_TRUE(w.flags.at("music"));
}

TEST_F(SettingsWindowTest, ATickOfOddSizeIsCentredOnItsBox) {
  SettingsWindow& w = open_settings();
  gfx::Surface mark = gfx::make_surface({13, 13}, true);
  gfx::fill(mark.get(), {250, 0, 250, 255});
  w.tick = mark.get();
  gfx::Surface s = gfx::make_surface({800, 600}, false);
  wm->draw(s.get());
  // The window holds a plain pointer and outlives the local surface, so it is cleared before the
  // surface goes.
  w.tick = nullptr;
  // The box (18, 83, 20, 20) has its centre at (28, 93): the mark's corner is at 28 - 6.
  const Point first = on(w, 22, 87), before = on(w, 21, 86), last = on(w, 34, 99), after = on(w, 35, 100);
  EXPECT_EQ(gfx::pixel(s.get(), first.x, first.y), (gfx::Rgba{250, 0, 250, 255}));
  EXPECT_EQ(gfx::pixel(s.get(), last.x, last.y), (gfx::Rgba{250, 0, 250, 255}));
  EXPECT_NE(gfx::pixel(s.get(), before.x, before.y), (gfx::Rgba{250, 0, 250, 255}));
  EXPECT_NE(gfx::pixel(s.get(), after.x, after.y), (gfx::Rgba{250, 0, 250, 255}));
}

TEST_F(SettingsWindowTest, MatchesItsGoldenImage) {
  SettingsWindow& w = open_settings();
  // Recording is off by default, so this press ticks it; the next one takes the volume from 8 to
  // 7.
  wm->handle_event(press(check(w, "recording")));
  wm->handle_event(press(on(w, 145, 145)));
  wm->handle_event(motion(check(w, "bubble")));
  gfx::Surface s = gfx::make_surface({800, 600}, false);
  wm->draw(s.get());
  EXPECT_TRUE(test::matches_golden(s.get(), "settings_window"));
}

}  // namespace
}  // namespace ks2::client::ui::panels
