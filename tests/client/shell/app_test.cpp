#include "client/shell/app.h"

#include <SDL_image.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "client/gfx/surface.h"
#include "client/net/tokens.h"
#include "core/error.h"
#include "core/files.h"
#include "core/log.h"
#include "core/paced.h"
#include "core/peer_log.h"
#include "tests/support/qk_server.h"
#include "tests/support/shell_fakes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb_run.h"

namespace ks2::client {
namespace {

using namespace std::chrono_literals;
using gfx::Rgba;
using screens::ScreenKind;
using test::key_down;
using test::key_up;
using test::mouse;
using test::TestScreen;
using test::TestWorld;
using test::text_input;
using test::window_event;

namespace fs = std::filesystem;
constexpr double DT = 1.0 / 60;

template <class Pred>
bool pump_until(App& app, Pred pred, std::chrono::milliseconds timeout = 10s) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > until) return false;
    app.frame(DT);
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// A pixel of what the window shows.
Rgba window_pixel(App& app, int x, int y) {
  gfx::Surface shown = gfx::copy_surface(SDL_GetWindowSurface(app.window));
  Rgba c = gfx::pixel(shown.get(), x, y);
  c.a = 255;  // the window's own surface may carry no alpha
  return c;
}

class AppTest : public ::testing::Test {
 protected:
  // An App whose start-up events (the window being shown) are already taken.
  std::unique_ptr<App> make(AppOptions o = {}, std::unique_ptr<FrameClock> clock = nullptr) {
    auto app = rig.make_app(std::move(o), std::move(clock));
    app->take_events();
    return app;
  }
  test::Probe& probe() { return *rig.probe; }
  // An App connected to a scripted server that holds the line (or runs `script`).
  std::unique_ptr<App> connected(test::QkServer& server, AppOptions o = {}) {
    o.host = "127.0.0.1";
    o.port = server.port();
    o.fingerprint = server.cert().fingerprint;
    auto app = make(std::move(o));
    app->_connect();
    EXPECT_TRUE(pump_until(*app, [&] { return app->client->connected() && probe().session->starts == 1; }))
        << app->client->error().value_or("no error") << " status " << probe().session->status();
    return app;
  }

  test::ShellRig rig;
};

// ---- Start-up ----------------------------------------------------------------------------------

TEST_F(AppTest, StartsAt800x600OnTheIntro) {
  auto app = make();
  EXPECT_EQ(app->field_size, (gfx::Size{800, 600}));
  EXPECT_EQ(app->ui_scale, 1.0);
  EXPECT_EQ(gfx::size_of(app->screen.get()), (gfx::Size{800, 600}));
  EXPECT_EQ(gfx::size_of(app->ui.get()), (gfx::Size{800, 600}));
  int w = 0, h = 0;
  SDL_GetWindowSize(app->window, &w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  ASSERT_TRUE(app->active);
  EXPECT_EQ(app->active->kind(), ScreenKind::Intro);
  EXPECT_EQ(probe().last(ScreenKind::Intro)->entered, 1);
  EXPECT_EQ(probe().audio->changes, std::vector<ScreenKind>{ScreenKind::Intro});
  EXPECT_EQ(probe().audio->settings_applied, 1);
  EXPECT_EQ(probe().flare->warms, 1);
  EXPECT_EQ(app->transition, nullptr);
  EXPECT_EQ(app->_now, 0.0);
  EXPECT_FALSE(app->client->connected());
  EXPECT_FALSE(app->client->connecting());
  EXPECT_EQ(app->_title, "Kestrun II Thessil");
  EXPECT_EQ(std::string(SDL_GetWindowTitle(app->window)), "Kestrun II Thessil");
  EXPECT_EQ(app->server_name, "Thessil");
  EXPECT_STREQ(SDL_getenv(FOCUS_CLICKTHROUGH_HINT), "1");
}

TEST_F(AppTest, WidensTheWindowAndScalesTheInterface) {
  auto app = make({.size = std::pair{1024, 768}});
  EXPECT_EQ(app->field_size, (gfx::Size{1024, 768}));
  EXPECT_DOUBLE_EQ(app->ui_scale, 1.28);
  EXPECT_EQ(gfx::size_of(app->screen.get()), (gfx::Size{1024, 768}));
  EXPECT_EQ(gfx::size_of(app->ui.get()), (gfx::Size{800, 600}));
}

TEST_F(AppTest, RecordsServerScopeAndAutomaticLogIn) {
  {
    auto app =
        make({.auto_account = "   ", .auto_password = " ", .server_name = "Other", .server_key = "abc"});
    EXPECT_EQ(app->auto_account, std::nullopt);
    EXPECT_EQ(app->auto_password, " ");
    EXPECT_EQ(app->active->kind(), ScreenKind::Intro);
    EXPECT_EQ(app->_title, "Kestrun II Thessil - Other");
    EXPECT_EQ(net::tokens::scope(), "");  // no pin: the unscoped entries
  }
  {
    auto app = make({.auto_char = " Zed ", .fingerprint = std::string(64, 'a'), .server_key = "abc"});
    EXPECT_EQ(net::tokens::scope(), "abc");
    EXPECT_EQ(app->auto_char, "Zed");
  }
  net::tokens::set_scope("");
}

TEST_F(AppTest, AutomaticLogInConnectsAtOnceButTheOfflineWorldDoesNot) {
  {
    auto app = make({.port = 1, .auto_account = " alice "});
    EXPECT_EQ(app->active->kind(), ScreenKind::Login);
    EXPECT_EQ(app->auto_account, "alice");
    EXPECT_TRUE(app->client->connecting() || app->client->poll_connect().has_value());
  }
  {
    auto app = make({.boot_world = true, .auto_account = "alice"});
    ASSERT_EQ(app->active->kind(), ScreenKind::World);
    EXPECT_EQ(dynamic_cast<TestWorld&>(*app->active).character(), dev_character());
    EXPECT_FALSE(app->client->connecting());
    EXPECT_EQ(app->auto_account, "alice");         // kept for the first login screen
    EXPECT_EQ(app->_title, "Kestrun II Thessil");  // set before the first screen
    app->frame(DT);
    EXPECT_EQ(app->_title, "Kestrun II Thessil - ZarEdir [ID: 9001]");
  }
}

TEST_F(AppTest, AFailingFirstScreenLeavesTheConstructorAndNothingBehind) {
  struct Refuses : screens::Screen {
    void on_enter() override { throw core::NotFoundError("no intro movie"); }
  };
  auto services = rig.services();
  services.screens.intro = [](App&) { return std::make_shared<Refuses>(); };
  EXPECT_THROW(App({}, std::move(services)), core::NotFoundError);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  auto again = make();  // the window library starts afresh
  EXPECT_NE(again->window, nullptr);
}

// ---- Scaling and rendering ----------------------------------------------------------------------

TEST_F(AppTest, ConvertsBetweenWindowInterfaceAndField) {
  struct Case {
    int width;
    Point window, ui;
  };
  for (const Case& c :
       std::vector<Case>{{1024, {640, 384}, {500, 300}}, {801, {0, 599}, {0, 598}}, {800, {7, 9}, {7, 9}}}) {
    auto app = make({.size = std::pair{c.width, 1}});
    EXPECT_EQ(app->ui_pos(c.window), c.ui) << c.width;
  }
  auto app = make({.size = std::pair{1000, 1}});
  EXPECT_EQ(app->field_pos({2, 2}), (Point{2, 2}));  // 2.5 goes to the even 2
  EXPECT_EQ(app->field_pos({3, 3}), (Point{4, 4}));  // 3.75
  EXPECT_EQ(app->field_pos({6, 6}), (Point{8, 8}));  // 7.5 goes to 8
  auto wide = make({.size = std::pair{1024, 1}});
  EXPECT_EQ(wide->field_pos({500, 300}), (Point{640, 384}));
}

TEST_F(AppTest, MouseEventsReachScreensInInterfacePixels) {
  auto app = make({.size = std::pair{1024, 768}});
  Event motion = mouse(EventType::MOUSEMOTION, {640, 384}, Point{-3, 5}, 7);
  motion.buttons = 1;
  Event seen = app->to_ui_event(motion);
  EXPECT_EQ(seen.pos, (Point{500, 300}));
  EXPECT_EQ(seen.rel, (Point{-2, 3}));  // toward zero
  EXPECT_EQ(seen.window, 7u);
  EXPECT_EQ(seen.buttons, 1u);
  Event key = key_down(SDLK_a, "a");
  EXPECT_EQ(app->to_ui_event(key), key);
  auto native = make();
  EXPECT_EQ(native->to_ui_event(motion), motion);
}

TEST_F(AppTest, RenderDrawsFieldAtNativePixelsAndStretchesTheInterface) {
  auto app = make({.size = std::pair{1600, 1}});  // 1600 x 1200, scale 2
  TestScreen layered(ScreenKind::World, {255, 0, 0, 255}, true, {0, 0, 255, 255});
  gfx::Surface target = gfx::make_surface(app->field_size, false);
  app->render(layered, target.get());
  EXPECT_EQ(layered.last_field_size, (gfx::Size{1600, 1200}));
  EXPECT_EQ(gfx::pixel(target.get(), 10, 10), (Rgba{0, 0, 255, 255}));    // field
  EXPECT_EQ(gfx::pixel(target.get(), 250, 250), (Rgba{255, 0, 0, 255}));  // layer square 100..200 -> 200..400
  EXPECT_EQ(gfx::pixel(target.get(), 190, 190), (Rgba{0, 0, 255, 255}));  // outside the square
  EXPECT_EQ(gfx::pixel(target.get(), 1599, 1199), (Rgba{0, 0, 255, 255}));

  TestScreen flat(ScreenKind::Menu, {0, 200, 0, 255});
  app->render(flat, target.get());
  EXPECT_EQ(gfx::pixel(target.get(), 0, 0), (Rgba{0, 200, 0, 255}));
  EXPECT_EQ(gfx::pixel(target.get(), 1599, 1199), (Rgba{0, 200, 0, 255}));  // the layer covers the window
}

TEST_F(AppTest, RenderNeverClearsTheTarget) {
  auto app = make();
  screens::Screen bare;  // draws nothing: the layer stays transparent
  gfx::Surface target = gfx::make_surface(app->field_size, false);
  gfx::fill(target.get(), {9, 8, 7, 255});
  app->render(bare, target.get());
  EXPECT_EQ(gfx::pixel(target.get(), 400, 300), (Rgba{9, 8, 7, 255}));
}

// ---- Frames that did not change ----------------------------------------------------------------

// Paints a pixel of what the window shows, as something outside the client would.
void scribble(App& app, int x, int y) {
  SDL_Surface* w = SDL_GetWindowSurface(app.window);
  SDL_Rect r{x, y, 1, 1};
  SDL_FillRect(w, &r, SDL_MapRGB(w->format, 1, 2, 3));
  SDL_UpdateWindowSurface(app.window);
}

TEST_F(AppTest, AFrameLikeTheLastIsNeitherComposedNorShownAgain) {
  for (bool layered : {false, true}) {
    SCOPED_TRACE(layered);
    auto app = make({.size = std::pair{1024, 768}});
    auto screen =
        std::make_shared<TestScreen>(ScreenKind::Other, Rgba{200, 0, 0, 255}, layered, Rgba{0, 0, 90, 255});
    app->set_screen(screen);
    probe().cursor->at = Point{0, 0};
    app->frame(DT);
    scribble(*app, 700, 500);
    app->frame(DT);  // nothing changed: the window keeps what it holds
    EXPECT_EQ(window_pixel(*app, 700, 500), (Rgba{1, 2, 3, 255}));
    // A pointer that cannot say where it draws has the whole frame shown again.
    probe().cursor->at.reset();
    app->frame(DT);
    EXPECT_NE(window_pixel(*app, 700, 500), (Rgba{1, 2, 3, 255}));
    probe().cursor->at = Point{0, 0};

    // A change of the interface layer or of the field is composed and shown whole.
    screen->ui_colour = {0, 210, 0, 255};
    app->frame(DT);
    const Rgba below = layered ? Rgba{0, 0, 90, 255} : Rgba{0, 210, 0, 255};
    EXPECT_EQ(window_pixel(*app, 700, 500), below);
    const int inside = layered ? 190 : 10;  // the layer's square 100..200 is 128..256 at 1024 wide
    EXPECT_EQ(window_pixel(*app, inside, inside), (Rgba{0, 210, 0, 255}));
    if (layered) {
      screen->field_colour = {60, 60, 60, 255};
      scribble(*app, 700, 500);
      app->frame(DT);
      EXPECT_EQ(window_pixel(*app, 700, 500), (Rgba{60, 60, 60, 255}));
    }
    // The switch for a full redraw shows every frame whole.
    app->full_redraw = true;
    scribble(*app, 700, 500);
    app->frame(DT);
    EXPECT_NE(window_pixel(*app, 700, 500), (Rgba{1, 2, 3, 255}));
  }
}

TEST_F(AppTest, AFrameThatChangedInPartsIsComposedAndShownInThoseParts) {
  // A field with a small square that changes, under a half-clear interface square.
  struct Spot : screens::Screen {
    bool layered() const override { return true; }
    SDL_Rect spot{100, 100, 4, 4};
    Rgba colour{0, 200, 0, 255};
    // A bounded spot says where it changed (its old and new square) instead of being
    // drawn whole.
    bool bounded = false;
    // An interface that changes beside the field's steps, which the field's areas do not
    // cover: the shell draws it again and composes it where it changed.
    bool ui_moves = false;
    SDL_Rect ui_square{300, 300, 40, 40};
    bool interface_beside_damage() const override { return ui_moves; }
    // Its field is drawn in any area asked for: the shell draws it onto the frame under the
    // moving interface too.
    bool any_area = false;
    bool field_in_any_area() const override { return any_area; }
    // The interface says where it changed (its square's old and new place): the shell
    // draws it again there only.
    bool ui_told = false;
    SDL_Rect drawn_square{};
    std::optional<std::vector<SDL_Rect>> ui_damage() override {
      if (!ui_told) return std::nullopt;
      return std::vector<SDL_Rect>{drawn_square, ui_square};
    }
    const SDL_Surface* drawn_on = nullptr;
    SDL_Rect drawn_spot{};
    int whole_draws = 0, ui_draws = 0, clipped_ui_draws = 0;
    void draw_field(SDL_Surface* s) override {
      ++whole_draws;
      paint(s);
    }
    void paint(SDL_Surface* s) {
      drawn_on = s;
      drawn_spot = spot;
      gfx::fill(s, {0, 0, 90, 255});
      SDL_FillRect(s, &spot, SDL_MapRGBA(s->format, colour.r, colour.g, colour.b, 255));
    }
    std::optional<std::vector<SDL_Rect>> field_damage(const SDL_Surface* s) override {
      if (!bounded || s != drawn_on) return std::nullopt;
      return std::vector<SDL_Rect>{drawn_spot, spot};
    }
    std::vector<const SDL_Surface*> areas_onto;
    void draw_field_areas(SDL_Surface* s, const std::vector<SDL_Rect>& areas) override {
      areas_onto.push_back(s);
      for (const SDL_Rect& a : areas) {
        SDL_SetClipRect(s, &a);
        paint(s);
      }
      SDL_SetClipRect(s, nullptr);
    }
    void draw_ui(SDL_Surface* s) override {
      ++ui_draws;
      if (s->clip_rect.w < s->w || s->clip_rect.h < s->h) ++clipped_ui_draws;
      drawn_square = ui_square;
      SDL_FillRect(s, &ui_square, SDL_MapRGBA(s->format, 255, 0, 0, 128));
    }
  };
  struct Case {
    int width;
    bool bounded, ui_moves, ui_told;
    // The interface stands still on the first step (drawn onto the frame) and moves on the
    // second: the kept field, behind the frame where the first step went, is caught up.
    bool ui_late = false;
    bool any_area = false;
  };
  for (const auto& [width, bounded, ui_moves, ui_told, ui_late, any_area] :
       {Case{800, false, false, false}, Case{1024, false, false, false}, Case{800, true, false, false},
        Case{1024, true, false, false}, Case{800, true, true, false}, Case{1024, true, true, false},
        Case{800, true, true, true}, Case{1024, true, true, true}, Case{800, true, true, false, true},
        Case{1024, true, true, false, true}, Case{800, true, true, false, false, true},
        Case{1024, true, true, true, false, true}, Case{1024, true, true, false, true, true}}) {
    SCOPED_TRACE(testing::Message() << width << (bounded ? " bounded" : "") << (ui_moves ? " ui moves" : "")
                                    << (ui_told ? " told" : "") << (ui_late ? " late" : "")
                                    << (any_area ? " any area" : ""));
    auto app = make({.size = std::pair{width, 1}});
    auto screen = std::make_shared<Spot>();
    screen->bounded = bounded;
    screen->any_area = any_area;
    screen->ui_moves = ui_moves && !ui_late;
    screen->ui_told = ui_told;
    app->set_screen(screen);
    probe().cursor->at = Point{0, 0};
    app->frame(DT);
    scribble(*app, 700, 500);
    scribble(*app, 100, 130);  // below the spot's band of rows
    // The spot changes, then moves under the interface square: each time the kept frame
    // is what a whole composition gives, and the window shows the change.
    for (const auto& [spot, colour] : std::vector<std::pair<SDL_Rect, Rgba>>{
             {{100, 100, 4, 4}, {0, 250, 0, 255}}, {{310, 310, 30, 30}, {250, 250, 0, 255}}}) {
      screen->spot = spot;
      screen->colour = colour;
      if (ui_late && spot.x != 100) screen->ui_moves = true;
      if (screen->ui_moves) screen->ui_square.x += 30;
      app->frame(DT);
      gfx::Surface whole = gfx::make_surface(app->field_size, false);
      const auto kept = std::pair{screen->drawn_on, screen->drawn_spot};  // the check's own draw aside
      app->render(*screen, whole.get());
      std::tie(screen->drawn_on, screen->drawn_spot) = kept;
      EXPECT_TRUE(gfx::same_pixels(app->screen.get(), whole.get()));
      Rgba shown = gfx::pixel(whole.get(), spot.x + 1, spot.y + 1);
      shown.a = 255;
      EXPECT_EQ(window_pixel(*app, spot.x + 1, spot.y + 1), shown);
      if (screen->ui_moves) {
        // The interface square's new place, as the window shows it.
        const Point at = app->field_pos({screen->ui_square.x + 20, screen->ui_square.y + 20});
        Rgba ui_shown = gfx::pixel(whole.get(), at.x, at.y);
        ui_shown.a = 255;
        EXPECT_EQ(window_pixel(*app, at.x, at.y), ui_shown);
      }
    }
    // What did not change was not shown again.
    EXPECT_EQ(window_pixel(*app, 700, 500), (Rgba{1, 2, 3, 255}));
    EXPECT_EQ(window_pixel(*app, 100, 130), (Rgba{1, 2, 3, 255}));
    const int whole_draws = screen->whole_draws, ui_draws = screen->ui_draws,
              clipped_ui_draws = screen->clipped_ui_draws;
    {
      // Back where the first whole draw had it, in a step the screen cannot bound: the
      // parts drawn since are composed again too, not only where the field's buffers differ.
      SCOPED_TRACE("then drawn whole");
      const bool was_bounded = std::exchange(screen->bounded, false);
      screen->spot = {100, 100, 4, 4};
      screen->colour = {0, 200, 0, 255};
      app->frame(DT);
      gfx::Surface whole = gfx::make_surface(app->field_size, false);
      app->render(*screen, whole.get());
      EXPECT_TRUE(gfx::same_pixels(app->screen.get(), whole.get()));
      Rgba shown = gfx::pixel(whole.get(), 311, 311);  // where the spot last stood
      shown.a = 255;
      EXPECT_EQ(window_pixel(*app, 311, 311), shown);
      screen->bounded = was_bounded;
    }
    if (any_area) {
      // Every bounded step went straight onto the frame.
      ASSERT_FALSE(screen->areas_onto.empty());
      for (const SDL_Surface* onto : screen->areas_onto) EXPECT_EQ(onto, app->screen.get());
    }
    if (bounded) {
      // Only the first frame was drawn whole (the checks' own whole compositions aside).
      EXPECT_EQ(whole_draws, 1 + 2);
      EXPECT_EQ(ui_draws, 1 + 2 + (ui_moves ? (ui_late ? 1 : 2) : 0));
      // Told where, the interface was drawn again only there (its old and new squares
      // meet: one area a step).
      EXPECT_EQ(clipped_ui_draws, ui_told ? 2 : 0);
    }
  }
}

TEST_F(AppTest, AScreenOfInterfaceAloneIsComposedAndShownOnlyWhereItsLayerChanged) {
  // An opaque backdrop with a small emblem that changes colour and moves.
  struct Emblem : screens::Screen {
    SDL_Rect spot{100, 100, 6, 6};
    Rgba colour{0, 200, 0, 255};
    void draw(SDL_Surface* s) override {
      gfx::fill(s, {0, 0, 90, 255});
      SDL_FillRect(s, &spot, SDL_MapRGBA(s->format, colour.r, colour.g, colour.b, colour.a));
    }
  };
  for (const int width : {800, 1024}) {
    SCOPED_TRACE(width);
    auto app = make({.size = std::pair{width, 1}});
    auto screen = std::make_shared<Emblem>();
    app->set_screen(screen);
    probe().cursor->at = Point{0, 0};
    app->frame(DT);
    scribble(*app, 700, 500);
    for (const auto& [spot, colour] : std::vector<std::pair<SDL_Rect, Rgba>>{
             {{100, 100, 6, 6}, {0, 250, 0, 255}}, {{300, 200, 10, 10}, {250, 250, 0, 255}}}) {
      screen->spot = spot;
      screen->colour = colour;
      app->frame(DT);
      // The kept frame is what a whole composition gives, and the window shows the change.
      gfx::Surface whole = gfx::make_surface(app->field_size, false);
      app->render(*screen, whole.get());
      EXPECT_TRUE(gfx::same_pixels(app->screen.get(), whole.get()));
      const Point at = app->field_pos({spot.x + spot.w / 2, spot.y + spot.h / 2});
      EXPECT_EQ(window_pixel(*app, at.x, at.y), colour);
    }
    // Far from the emblem nothing was shown again.
    EXPECT_EQ(window_pixel(*app, 700, 500), (Rgba{1, 2, 3, 255}));
  }
}

TEST_F(AppTest, APointerMovingOverAStillFrameIsMendedWhereItWas) {
  auto app = make();
  auto screen =
      std::make_shared<TestScreen>(ScreenKind::Other, Rgba{200, 0, 0, 255}, true, Rgba{0, 0, 90, 255});
  app->set_screen(screen);
  probe().cursor->at = Point{10, 10};
  app->frame(DT);
  EXPECT_EQ(window_pixel(*app, 11, 11), (Rgba{255, 0, 255, 255}));
  scribble(*app, 600, 400);
  probe().cursor->at = Point{300, 20};
  app->frame(DT);
  EXPECT_EQ(window_pixel(*app, 11, 11), (Rgba{0, 0, 90, 255}));              // the old place, mended
  EXPECT_EQ(window_pixel(*app, 301, 21), (Rgba{255, 0, 255, 255}));          // the new one
  EXPECT_EQ(window_pixel(*app, 600, 400), (Rgba{1, 2, 3, 255}));             // the rest untouched
  EXPECT_EQ(gfx::pixel(app->screen.get(), 301, 21), (Rgba{0, 0, 90, 255}));  // the kept frame has no pointer
  // A pointer that draws nothing (off the window) leaves a still frame alone.
  probe().cursor->at = Point{-100, -100};
  app->frame(DT);
  EXPECT_EQ(window_pixel(*app, 301, 21), (Rgba{0, 0, 90, 255}));
  const int draws = probe().cursor->draws;
  app->frame(DT);
  EXPECT_EQ(probe().cursor->draws, draws);
}

TEST_F(AppTest, AFrameComposedWhileMinimisedOrLostIsShownWhenTheWindowComesBack) {
  auto app = make();
  auto screen = std::make_shared<TestScreen>(ScreenKind::Menu, Rgba{200, 0, 0, 255});
  app->set_screen(screen);
  probe().cursor->at = Point{0, 0};
  app->frame(DT);
  app->minimized = true;
  screen->ui_colour = {0, 0, 200, 255};
  app->frame(DT);  // the first minimised pass composes, shows nothing
  app->minimized = false;
  app->frame(DT);  // nothing new is composed, but the frame was never shown
  EXPECT_EQ(window_pixel(*app, 400, 300), (Rgba{0, 0, 200, 255}));
  // An exposed window is shown whole again.
  scribble(*app, 400, 300);
  app->_dispatch(window_event(EventType::WINDOWEXPOSED));
  app->frame(DT);
  EXPECT_EQ(window_pixel(*app, 400, 300), (Rgba{0, 0, 200, 255}));
}

// ---- The loop -----------------------------------------------------------------------------------

TEST_F(AppTest, PassRateFollowsFocusPointerAndMinimising) {
  auto app = make();
  struct Case {
    bool minimized, focused, pointer_in;
    int fps;
  };
  for (const Case& c : std::vector<Case>{{false, true, false, 60},
                                         {false, false, false, 30},
                                         {false, false, true, 60},
                                         {true, true, true, 30},
                                         {true, false, false, 30}}) {
    app->minimized = c.minimized;
    app->focused = c.focused;
    app->pointer_in = c.pointer_in;
    EXPECT_EQ(app->frame_cap(), c.fps);
  }
}

TEST_F(AppTest, MinimisedWindowComposesOnePassInSix) {
  auto app = make();
  app->minimized = true;
  std::vector<int> composed;
  for (int pass = 1; pass <= 19; ++pass) {
    if (app->_composes()) composed.push_back(pass);
  }
  EXPECT_EQ(composed, (std::vector<int>{1, 7, 13, 19}));
  app->minimized = false;
  EXPECT_TRUE(app->_composes());
  EXPECT_EQ(app->_minimized_loops, 0);
}

TEST_F(AppTest, LoopIsPacedByTheClock) {
  struct Case {
    bool focused, pointer_in, minimized;
    int passes;
  };
  for (const Case& c : std::vector<Case>{{true, false, false, 60},
                                         {false, false, false, 30},
                                         {false, true, false, 60},
                                         {true, true, true, 30}}) {
    test::FakeTime time;
    auto app = make({}, time.clock());
    app->focused = c.focused;
    app->pointer_in = c.pointer_in;
    app->minimized = c.minimized;
    auto* intro = probe().last(ScreenKind::Intro);
    int passes = 0;
    intro->on_update = [&](double) {
      time.now_us += 3000;  // each pass costs 3 ms
      if (++passes == 1000) app->running = false;
      if (app->_now >= 1.0 - 1e-9 && app->running) app->running = false;
    };
    app->run();
    EXPECT_NEAR(passes, c.passes, 1) << c.focused << c.pointer_in << c.minimized;
    EXPECT_NEAR(app->_now, 1.0, 0.04);
  }
}

// A screen that says when it next changes by itself.
struct Waiting : screens::Screen {
  std::optional<double> due;
  std::vector<double> updates;
  int draws = 0;
  std::function<void()> on_update;
  void update(double dt) override {
    updates.push_back(dt);
    if (on_update) on_update();
  }
  std::optional<double> next_change() const override { return due; }
  void draw(SDL_Surface* surface) override { ++draws; }
};

TEST_F(AppTest, AnIdleLoopSleepsUntilTheNextChangeAndHandsTheScreenTheWholeTime) {
  struct Case {
    std::optional<double> screen, pointer;
    int passes, updates;  // in one second
  };
  for (const Case& c : std::vector<Case>{{0.1, std::nullopt, 10, 10},
                                         {std::nullopt, std::nullopt, 4, 0},  // MAX_IDLE_WAIT apart
                                         {0.1, 0.05, 20, 10},
                                         {0.1, 0.08, 10, 10},  // the pointer waits for the screen
                                         {0.1, 0.07, 20, 10},  // more than POINTER_LATE before it
                                         {0.0, std::nullopt, 60, 60},
                                         {0.5, 0.0, 60, 2}}) {
    SCOPED_TRACE(::testing::Message() << c.screen.value_or(-1) << " " << c.pointer.value_or(-1));
    test::FakeTime time;
    auto app = make({}, time.clock());
    auto screen = std::make_shared<Waiting>();
    screen->due = c.screen;
    app->set_screen(screen);
    probe().cursor->change = c.pointer;
    const std::uint64_t start = time.now_us;
    int passes = 0;
    probe().cursor->updates.clear();
    while (time.now_us - start < 1'000'000 && passes < 1000) {
      time.now_us += 1000;  // each pass costs 1 ms
      app->frame(app->clock->tick(app->frame_cap(), app->idle_wait()) / 1000.0);
      ++passes;
    }
    EXPECT_NEAR(passes, c.passes, 1);
    EXPECT_NEAR(static_cast<int>(screen->updates.size()), c.updates, 1);
    EXPECT_LE(screen->draws, static_cast<int>(screen->updates.size()));
    // No time is lost: what the screen was handed adds up to the time it ran.
    double handed = 0;
    for (double dt : screen->updates) handed += dt;
    EXPECT_NEAR(handed + app->_screen_dt, app->_now, 1e-9);
  }
}

// A pointer move over the game window, waiting on the window system's queue.
void push_motion(const App& app) {
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.windowID = app.window_id();
  SDL_PushEvent(&motion);
}

// Passes that only step the pointer's trail look at the open chat window when its panel
// is due (a quarter second at the longest), and at once on one on which something came.
TEST_F(AppTest, TheOpenChatWindowIsLookedAtWhenDueOrWhenSomethingCame) {
  struct Case {
    std::optional<double> panel;
    int looks;  // in one second of passes at the frame rate
  };
  for (const Case& c : std::vector<Case>{{0.0, 60}, {0.1, 10}, {std::nullopt, 4}, {2.0, 4}}) {
    SCOPED_TRACE(::testing::Message() << c.panel.value_or(-1));
    test::FakeTime time;
    auto app = make({}, time.clock());
    auto screen = std::make_shared<Waiting>();
    screen->due = std::nullopt;
    app->set_screen(screen);
    app->frame(DT);                // the first pass after a switch
    probe().cursor->change = 0.0;  // the trail needs every pass
    probe().chat->open = true;
    probe().chat->change = c.panel;
    probe().chat->refreshes = probe().chat->syncs = probe().chat->tracks = 0;
    const std::uint64_t start = time.now_us;
    for (int passes = 0; time.now_us - start < 1'000'000 && passes < 1000; ++passes) {
      time.now_us += 1000;
      app->frame(app->clock->tick(app->frame_cap(), app->idle_wait()) / 1000.0);
    }
    EXPECT_NEAR(probe().chat->refreshes, c.looks, 1);
    EXPECT_EQ(probe().chat->syncs, probe().chat->refreshes);
    EXPECT_EQ(probe().chat->tracks, probe().chat->refreshes);
    EXPECT_EQ(screen->updates.size(), 1u);
    // An event wakes the screen, and the chat window is looked at on that pass.
    const int before = probe().chat->refreshes;
    push_motion(*app);
    app->frame(DT);
    EXPECT_EQ(screen->updates.size(), 2u);
    EXPECT_EQ(probe().chat->refreshes, before + 1);
  }
}

TEST_F(AppTest, WhatComesWakesAnIdleScreen) {
  auto app = make();
  auto screen = std::make_shared<Waiting>();
  screen->due = std::nullopt;
  app->set_screen(screen);
  probe().cursor->change = std::nullopt;
  app->frame(DT);  // the first pass after a switch always updates
  app->frame(DT);
  app->frame(DT);
  EXPECT_EQ(screen->updates, (std::vector<double>{DT}));
  EXPECT_DOUBLE_EQ(app->idle_wait(), MAX_IDLE_WAIT);
  // An event wakes it and hands it the time it waited.
  push_motion(*app);
  app->frame(DT);
  ASSERT_EQ(screen->updates.size(), 2u);
  EXPECT_NEAR(screen->updates[1], 3 * DT, 1e-12);
  // A held key, a transition or a due list refresh keeps the loop at the frame rate.
  app->_held_keys.insert(SDLK_a);
  EXPECT_EQ(app->idle_wait(), 0.0);
  app->_held_keys.clear();
  app->request_list_refresh(0.1);
  EXPECT_NEAR(app->idle_wait(), 0.1, 1e-9);
  app->_list_refresh_at.reset();
  // An open chat window keeps it only until its panel is due.
  probe().chat->open = true;
  for (const auto& [panel, wait] : std::vector<std::pair<std::optional<double>, double>>{
           {0.0, 0.0}, {0.1, 0.1}, {1.0, MAX_IDLE_WAIT}, {std::nullopt, MAX_IDLE_WAIT}}) {
    probe().chat->change = panel;
    EXPECT_NEAR(app->idle_wait(), wait, 1e-9) << panel.value_or(-1);
  }
  probe().chat->open = false;
  app->enter_menu();
  EXPECT_EQ(app->idle_wait(), 0.0);
}

TEST_F(AppTest, WhileConnectedTheIdleLoopSleepsUntilTheServerSaysSomething) {
  test::QkServer server;
  server.add(test::QkScript().pause(600ms).send_frame(0x07, 0x01).pause(600ms).close());
  auto app = connected(server);
  auto screen = std::make_shared<Waiting>();
  screen->due = std::nullopt;
  app->set_screen(screen);
  probe().cursor->change = std::nullopt;
  app->frame(DT);
  EXPECT_DOUBLE_EQ(app->idle_wait(), MAX_IDLE_WAIT);  // connected, nothing due: the loop may sleep
  // Waits far longer than the script's pauses end as soon as the frame, and then the
  // close, arrive; the passes hand each on and wake the screen.
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  int passes = 0;
  auto sleep_until = [&](const std::function<bool()>& done) {
    while (!done() && Clock::now() - start < 60s) {
      app->frame(app->clock->tick(app->frame_cap(), 30.0) / 1000.0);
      ++passes;
    }
    return done();
  };
  ASSERT_TRUE(sleep_until([&] { return !probe().session->frames_seen.empty(); }));
  EXPECT_EQ(probe().session->frames_seen[0].opcode, 0x07);
  const std::size_t woken = screen->updates.size();
  EXPECT_GE(woken, 1u);
  ASSERT_TRUE(sleep_until([&] { return !app->client->connected(); }));
  EXPECT_LT(passes, 20);  // slept, not spun at the frame rate
}

TEST_F(AppTest, FrameUpdatesDrawsAndShowsWithTheCursorOnTop) {
  auto app = make();
  ASSERT_TRUE(app->frame(0.25));
  EXPECT_DOUBLE_EQ(app->_now, 0.25);
  EXPECT_EQ(probe().last(ScreenKind::Intro)->updates, std::vector<double>{0.25});
  EXPECT_EQ(probe().cursor->updates, std::vector<double>{0.25});
  EXPECT_EQ(probe().cursor->draws, 1);
  EXPECT_EQ(window_pixel(*app, 0, 0), (Rgba{255, 0, 255, 255}));            // the cursor's mark, shown
  EXPECT_EQ(window_pixel(*app, 400, 300), (Rgba{10, 10, 10, 255}));         // the intro
  EXPECT_EQ(gfx::pixel(app->screen.get(), 0, 0), (Rgba{10, 10, 10, 255}));  // the kept frame has no pointer
  EXPECT_EQ(probe().chat->tracks, 0);                                       // the chat window is not open
  probe().chat->open = true;
  app->frame(DT);
  EXPECT_EQ(probe().chat->tracks, 1);
  EXPECT_EQ(probe().chat->syncs, 1);
  EXPECT_EQ(probe().chat->refreshes, 1);
}

TEST_F(AppTest, ScreenshotIsTakenBeforeTheCursorAndWaitsWhileMinimised) {
  auto app = make({.size = std::pair{1024, 768}});
  const auto folder = rig.user.dir() / "shots";
  app->screenshot_folder = folder;
  app->minimized = true;
  app->_dispatch(key_down(SDLK_F8));
  EXPECT_TRUE(app->_shot_due);
  app->frame(DT);  // composes (first minimised pass) but shows nothing
  EXPECT_TRUE(app->_shot_due);
  EXPECT_FALSE(fs::exists(folder));
  app->minimized = false;
  app->frame(DT);
  EXPECT_FALSE(app->_shot_due);
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u);
  gfx::Surface shot(IMG_Load(files[0].c_str()));
  ASSERT_TRUE(shot);
  EXPECT_EQ(gfx::size_of(shot.get()), (gfx::Size{1024, 768}));
  gfx::Surface argb = gfx::copy_surface(shot.get());
  EXPECT_EQ(gfx::pixel(argb.get(), 0, 0), (Rgba{10, 10, 10, 255}));  // no cursor mark
  ASSERT_EQ(probe().session->log.chat_lines.size(), 1u);
  EXPECT_EQ(probe().session->log.chat_lines[0].text, "Save pictures:" + files[0].string());
}

TEST_F(AppTest, TransitionHandsOverOnThePassItEnds) {
  auto app = make();
  auto* intro = probe().last(ScreenKind::Intro);
  app->enter_menu();
  ASSERT_TRUE(app->transition);
  auto* menu = probe().last(ScreenKind::Menu);
  EXPECT_EQ(menu->entered, 1);
  EXPECT_EQ(probe().audio->changes.back(), ScreenKind::Menu);
  app->frame(0.2);
  EXPECT_EQ(app->active.get(), intro);  // the outgoing screen is still active
  EXPECT_EQ(intro->updates.size(), 1u);
  app->frame(0.2);  // t = 0.4 >= 0.3: done on this pass
  EXPECT_EQ(app->transition, nullptr);
  EXPECT_EQ(app->active.get(), menu);
  EXPECT_EQ(intro->updates.size(), 2u);
  EXPECT_TRUE(menu->updates.empty());
  EXPECT_EQ(gfx::pixel(app->screen.get(), 400, 300),
            (Rgba{200, 0, 0, 255}));  // drawn by the fade: menu alone
  app->frame(DT);
  EXPECT_EQ(menu->updates.size(), 1u);
  EXPECT_EQ(menu->entered, 1);  // the hand-over calls nothing further
}

TEST_F(AppTest, ListRefreshComesDueOnceAndOnlyWithAConnection) {
  auto app = make();
  app->_now = 10.0;
  app->request_list_refresh(0.6);
  app->_now = 10.4;
  app->request_list_refresh(0.6);
  app->frame(0.5);  // 10.9
  EXPECT_TRUE(app->_list_refresh_at.has_value());
  app->frame(0.1);  // 11.0, but not connected: dropped
  EXPECT_FALSE(app->_list_refresh_at.has_value());
  EXPECT_EQ(probe().session->list_requests, 0);

  test::QkServer server;
  server.add(test::QkScript());
  auto online = connected(server);
  online->request_list_refresh(0.6);
  online->frame(0.3);
  EXPECT_EQ(probe().session->list_requests, 0);
  online->frame(0.3);
  online->frame(0.3);
  EXPECT_EQ(probe().session->list_requests, 1);
}

TEST_F(AppTest, RunClosesDownAfterTheLastPass) {
  auto app = make({.boot_world = true});
  auto* world = probe().last<TestWorld>(ScreenKind::World);
  probe().chat->open = true;
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  app->run();
  EXPECT_FALSE(app->running);
  EXPECT_EQ(world->updates.size(), 1u);  // the pass that saw the quit completed
  EXPECT_EQ(world->saves, std::vector<bool>{true});
  EXPECT_EQ(probe().chat->closes, 1);
  EXPECT_EQ(app->window, nullptr);
}

// ---- Screen switching and the title ---------------------------------------------------------------

TEST_F(AppTest, SwitchesAreRefusedWhileATransitionRuns) {
  auto app = make();
  app->set_screen(std::make_shared<TestScreen>(ScreenKind::Login, Rgba{1, 2, 3, 255}));
  for (int i = 0; i < 5; ++i) {
    app->enter_char_select();  // called on every pass: one flash
    app->frame(DT);
  }
  EXPECT_EQ(probe().built[ScreenKind::CharSelect], 1);
  ASSERT_TRUE(app->transition);
  auto* flash = dynamic_cast<FlashTransition*>(app->transition.get());
  ASSERT_NE(flash, nullptr);

  app->enter_world(dev_character());
  EXPECT_EQ(probe().built[ScreenKind::World], 0);  // checked before building

  app->enter_menu();  // built and thrown away, never entered
  EXPECT_EQ(probe().built[ScreenKind::Menu], 1);
  EXPECT_EQ(probe().last(ScreenKind::Menu)->entered, 0);
  EXPECT_EQ(app->transition.get(), flash);

  const int sessions = static_cast<int>(probe().sessions.size());
  app->log_off();
  app->reselect_character();
  EXPECT_EQ(static_cast<int>(probe().sessions.size()), sessions);
  EXPECT_EQ(probe().auto_battle->resets, 0);

  while (app->transition) app->frame(0.1);
  EXPECT_EQ(app->active->kind(), ScreenKind::CharSelect);
  app->enter_char_select();  // already there
  EXPECT_EQ(app->transition, nullptr);
}

TEST_F(AppTest, TitleNamesTheCharacterFromTheFirstPassOfTheFlash) {
  auto app = make({.server_name = "Blue"});
  app->frame(DT);
  EXPECT_EQ(std::string(SDL_GetWindowTitle(app->window)), "Kestrun II Thessil - Blue");
  app->set_screen(std::make_shared<TestScreen>(ScreenKind::CharSelect, Rgba{1, 2, 3, 255}));
  app->enter_world({77, "Mira", 1, 0}, {"Map001", std::pair{3.5, 4.0}});
  auto* world = probe().last<TestWorld>(ScreenKind::World);
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(world->place.zone_name, "Map001");
  app->frame(DT);
  EXPECT_EQ(app->_title, "Kestrun II Thessil - Blue - Mira [ID: 77]");
  EXPECT_EQ(std::string(SDL_GetWindowTitle(app->window)), app->_title);
  while (app->transition) app->frame(0.1);
  // On the same world screen the title follows the character and the server's name.
  struct Change {
    std::string name;
    std::int64_t id;
    std::string server, title;
  };
  const Change changes[] = {
      {"Mira Vale", 77, "Blue", "Kestrun II Thessil - Blue - Mira Vale [ID: 77]"},
      {"Mira Vale", 78, "Blue", "Kestrun II Thessil - Blue - Mira Vale [ID: 78]"},
      {"Mira Vale", 78, "Green", "Kestrun II Thessil - Green - Mira Vale [ID: 78]"},
      {"Mira", 77, "Blue", "Kestrun II Thessil - Blue - Mira [ID: 77]"},
  };
  for (const Change& c : changes) {
    world->character_.name = c.name;
    world->character_.id = c.id;
    app->server_name = c.server;
    app->_set_title();
    EXPECT_EQ(app->_title, c.title);
    EXPECT_EQ(std::string(SDL_GetWindowTitle(app->window)), c.title);
  }
  app->reselect_character();  // leaving the world: the title loses the character at once
  app->frame(DT);
  EXPECT_EQ(app->_title, "Kestrun II Thessil - Blue");
  EXPECT_EQ(world->saves, std::vector<bool>{true});
}

TEST_F(AppTest, FlushLocationReportsOnlyFromTheWorld) {
  auto app = make();
  app->flush_location();  // the intro: nothing
  app->set_screen(std::make_shared<TestWorld>(dev_character(), screens::Place{}));
  auto* world = dynamic_cast<TestWorld*>(app->active.get());
  app->flush_location();
  EXPECT_EQ(world->saves, std::vector<bool>{true});
}

TEST_F(AppTest, LogOffRenewsTheConnectionAndFadesToLogin) {
  auto app = make({.port = 1});
  auto world = std::make_shared<TestWorld>(dev_character(), screens::Place{});
  app->set_screen(world);
  auto* old_session = probe().session;
  const int logs = probe().quest_logs;
  app->log_off();
  EXPECT_EQ(world->saves, std::vector<bool>{true});
  EXPECT_NE(probe().session, old_session);
  EXPECT_EQ(probe().quest_logs, logs + 1);
  EXPECT_EQ(probe().auto_battle->resets, 1);
  EXPECT_TRUE(app->client->connecting() || app->client->poll_connect().has_value());
  ASSERT_TRUE(dynamic_cast<FadeTransition*>(app->transition.get()));
  EXPECT_EQ(app->transition->to_screen()->kind(), ScreenKind::Login);
}

TEST_F(AppTest, ReselectWithoutAConnectionFlashesWithoutAskingForTheList) {
  auto app = make({.boot_world = true});
  app->reselect_character();
  EXPECT_EQ(probe().session->list_requests, 0);
  ASSERT_TRUE(dynamic_cast<FlashTransition*>(app->transition.get()));
  EXPECT_EQ(app->transition->to_screen()->kind(), ScreenKind::CharSelect);
}

// ---- Connection settling and the lost-connection freeze ----------------------------------------------

TEST_F(AppTest, ALandedConnectStartsTheSessionOnce) {
  test::QkServer server;
  server.add(test::QkScript());
  auto app = connected(server);
  for (int i = 0; i < 5; ++i) app->frame(DT);
  EXPECT_EQ(probe().session->starts, 1);
}

TEST_F(AppTest, AFailedConnectPutsTheSessionInError) {
  auto app = make({.port = 1});
  app->_connect(1.0);
  ASSERT_TRUE(pump_until(*app, [&] { return probe().session->state() == SessionState::ERROR; }));
  const std::string why = app->client->error().value_or("");
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(probe().session->status(), "cannot reach server: " + why);
  probe().session->set_status("later");
  for (int i = 0; i < 3; ++i) app->frame(DT);
  EXPECT_EQ(probe().session->status(), "later");  // reported once
}

// A connection the server ended on a ban says the ban in the box, not a try-later; any
// other last line leaves the box's own words.
TEST_F(AppTest, AConnectionCutForABanSaysTheBan) {
  const std::string ban = "This account is banned permanently. Reason: cheating";
  struct Case {
    const char* what;
    std::optional<net::session::ChatLine> last;
    std::string box;
  };
  const auto line = [](std::uint32_t channel, std::uint32_t from, std::string text) {
    net::session::ChatLine l;
    l.channel = channel;
    l.from_id = from;
    l.from_name = from == 0 ? "System" : "Ab";
    l.text = std::move(text);
    return l;
  };
  const Case cases[] = {
      {"nothing said", std::nullopt, "Server is disconnected, please try again later!"},
      {"the server's ban line", line(8, 0, ban), ban},
      {"a computer's ban", line(8, 0, "This computer is banned permanently."),
       "This computer is banned permanently."},
      {"another System line", line(8, 0, "The server restarts."),
       "Server is disconnected, please try again later!"},
      {"a player's words", line(1, 7, ban), "Server is disconnected, please try again later!"},
  };
  // In the world and at the character list alike.
  for (const bool world : {true, false})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (world ? " in the world" : " at the character list"));
      test::QkServer server;
      server.add(test::QkScript().pause(300ms).close());
      auto app = connected(server);
      if (c.last) net::session::append_chat(probe().session->log, {*c.last});
      if (world) {
        app->set_screen(std::make_shared<TestWorld>(dev_character(), screens::Place{}));
      } else {
        app->set_screen(std::make_shared<TestScreen>(ScreenKind::CharSelect, Rgba{1, 2, 3, 255}));
      }
      ASSERT_TRUE(pump_until(*app, [&] { return app->lost_frame != nullptr; }));
      ASSERT_NE(probe().notice_box, nullptr);
      EXPECT_EQ(probe().notice_box->line, c.box);
    }
}

TEST_F(AppTest, TheOfflineWorldIsNeverFrozenUntilAConnectionIsAskedFor) {
  auto app = make({.port = 1, .boot_world = true});
  for (int i = 0; i < 10; ++i) app->frame(DT);
  EXPECT_FALSE(app->lost_frame);
  app->reselect_character();
  while (app->transition) app->frame(0.1);
  app->frame(DT);
  EXPECT_FALSE(app->lost_frame);  // the offline character selection neither
  app->_connect(0.5);             // from here on a lost connection counts
  app->frame(DT);
  EXPECT_TRUE(app->lost_frame);
}

TEST_F(AppTest, ALostConnectionInTheWorldFreezesUntilAClickInTheGameWindow) {
  test::QkServer server;
  server.add(test::QkScript().pause(300ms).close());
  auto app = connected(server, {.size = std::pair{1024, 768}});
  auto world = std::make_shared<TestWorld>(dev_character(), screens::Place{});
  app->set_screen(world);
  ASSERT_TRUE(pump_until(*app, [&] { return app->lost_frame != nullptr; }));
  auto* box = probe().notice_box;
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->line, "Server is disconnected, please try again later!");
  EXPECT_EQ(box->seconds, std::nullopt);
  EXPECT_EQ(box->ink, BOX_INK);
  EXPECT_EQ(box->align, "center");
  EXPECT_TRUE(world->saves.empty());                                          // no location report
  EXPECT_EQ(gfx::pixel(app->lost_frame.get(), 0, 0), (Rgba{0, 80, 0, 255}));  // no stale pointer in it

  const std::size_t updates = world->updates.size();
  const int cursor_updates = static_cast<int>(probe().cursor->updates.size());
  probe().chat->open = true;
  app->frame(DT);
  EXPECT_EQ(world->updates.size(), updates);  // frozen: the world neither updates nor draws
  EXPECT_EQ(static_cast<int>(probe().cursor->updates.size()), cursor_updates + 1);
  EXPECT_EQ(probe().chat->tracks, 0);
  // The box, on the 800 x 600 layer, stretched with it: its 300..500 x 275..325 is 384..640 x 352..416.
  EXPECT_EQ(gfx::pixel(app->screen.get(), 512, 384), BOX_INK);
  EXPECT_EQ(gfx::pixel(app->screen.get(), 380, 384), (Rgba{0, 80, 0, 255}));  // the frozen field
  EXPECT_EQ(window_pixel(*app, 1, 1), (Rgba{255, 0, 255, 255}));              // the pointer still shows

  app->_dispatch(key_down(SDLK_a, "a", 0, 4, probe().chat->id));  // in the chat window: nothing
  app->_dispatch(mouse(EventType::MOUSEMOTION, {5, 5}));
  app->_dispatch(key_up(SDLK_a));
  EXPECT_TRUE(app->lost_frame);
  app->_dispatch(key_down(SDLK_F8));
  EXPECT_TRUE(app->_shot_due);
  EXPECT_TRUE(app->lost_frame);

  auto* old_session = probe().session;
  app->_dispatch(mouse(EventType::MOUSEBUTTONDOWN, {5, 5}));
  EXPECT_FALSE(app->lost_frame);
  EXPECT_EQ(app->lost_box, nullptr);
  EXPECT_EQ(app->active->kind(), ScreenKind::Server);
  EXPECT_EQ(app->transition, nullptr);
  EXPECT_EQ(world->left, 1) << "the world was told it is left";
  EXPECT_NE(probe().session, old_session);
  EXPECT_EQ(probe().auto_battle->clears, 1);
  EXPECT_FALSE(app->client->connecting());
  EXPECT_TRUE(world->events.empty());
}

TEST_F(AppTest, ClosingTheGameWindowWhileFrozenEndsTheLoop) {
  auto app = make({.port = 1, .boot_world = true});
  app->_connect(0.2);
  app->frame(DT);
  ASSERT_TRUE(app->lost_frame);
  app->_dispatch(window_event(EventType::WINDOWCLOSE));
  EXPECT_FALSE(app->running);
  EXPECT_TRUE(app->lost_frame);
}

TEST_F(AppTest, AfterARebirthTheDropLogsOutToTheLoginScreen) {
  auto app = make({.port = 1});
  app->_connect(0.2);  // a connection was asked for
  app->set_screen(std::make_shared<TestWorld>(dev_character(), screens::Place{}));
  auto* world = dynamic_cast<TestWorld*>(app->active.get());
  probe().session->reborn = true;
  auto* old_session = probe().session;
  app->frame(DT);
  EXPECT_FALSE(app->lost_frame);
  EXPECT_NE(probe().session, old_session);
  EXPECT_EQ(probe().session->status(), "reborn! log in again to continue as your new self");
  EXPECT_EQ(probe().auto_battle->clears, 1);
  EXPECT_EQ(probe().auto_battle->resets, 0);
  EXPECT_TRUE(world->saves.empty());
  ASSERT_TRUE(app->transition);
  EXPECT_EQ(app->transition->to_screen()->kind(), ScreenKind::Login);
  EXPECT_EQ(world->left, 1) << "the world was told it is left";
}

TEST_F(AppTest, ADropIsNoticedOnlyAfterTheTransitionAndOnlyInTheWorldOrSelection) {
  auto app = make({.port = 1});
  app->_connect(0.2);
  app->set_screen(std::make_shared<TestScreen>(ScreenKind::Login, Rgba{1, 2, 3, 255}));
  for (int i = 0; i < 3; ++i) app->frame(DT);
  EXPECT_FALSE(app->lost_frame);  // the login screen: no freeze
  app->enter_char_select();
  app->frame(0.3);
  EXPECT_FALSE(app->lost_frame);  // during the flash
  while (app->transition) app->frame(0.3);
  EXPECT_FALSE(app->lost_frame);
  app->frame(DT);  // the first pass with the selection active and no transition
  EXPECT_TRUE(app->lost_frame);
}

// ---- Event dispatch -------------------------------------------------------------------------------

class DispatchTest : public AppTest {
 protected:
  void SetUp() override {
    app = make();
    screen = probe().last(ScreenKind::Intro);
  }
  std::vector<EventType> types() const {
    std::vector<EventType> out;
    for (const Event& e : screen->events) out.push_back(e.type);
    return out;
  }
  std::unique_ptr<App> app;
  TestScreen* screen = nullptr;
};

TEST_F(DispatchTest, AKeyPressItsTextAndItsRelease) {
  app->_dispatch(key_down(SDLK_a, "a"));
  app->_dispatch(text_input("a"));
  app->_dispatch(key_up(SDLK_a));
  EXPECT_EQ(types(), (std::vector<EventType>{EventType::KEYDOWN, EventType::TEXTINPUT, EventType::KEYUP}));
  EXPECT_EQ(screen->events[0].unicode, "a");
  EXPECT_TRUE(app->_held_keys.empty());
}

TEST_F(DispatchTest, InputMethodTextBecomesMarkedKeyPresses) {
  app->_dispatch(text_input("a\xE4\xB8\xAD", 12));  // "a中" with no key press
  ASSERT_EQ(screen->events.size(), 2u);
  for (const Event& e : screen->events) {
    EXPECT_EQ(e.type, EventType::KEYDOWN);
    EXPECT_EQ(e.key, K_UNKNOWN);
    EXPECT_EQ(e.scancode, 0);
    EXPECT_EQ(e.mod, 0);
    EXPECT_TRUE(e.ime);
    EXPECT_EQ(e.window, 12u);
  }
  EXPECT_EQ(screen->events[0].unicode, "a");
  EXPECT_EQ(screen->events[1].unicode, "\xE4\xB8\xAD");
  EXPECT_TRUE(app->_held_keys.empty());

  screen->events.clear();
  app->_dispatch(key_down(SDLK_x, "x"));
  app->_dispatch(text_input("x"));
  app->_dispatch(text_input("x"));
  app->_dispatch(text_input(""));
  EXPECT_EQ(types(), (std::vector<EventType>{EventType::KEYDOWN, EventType::TEXTINPUT, EventType::KEYDOWN,
                                             EventType::TEXTINPUT}));
  EXPECT_TRUE(screen->events[2].ime);
  EXPECT_EQ(screen->events[3].text, "");
}

TEST_F(DispatchTest, RepeatsReachTheScreenOnlyForEditingKeysAndPlainCharacters) {
  struct Case {
    Event press;
    bool repeats;
  };
  const std::vector<Case> cases = {
      {key_down(SDLK_a, "a"), true},
      {key_down(SDLK_SPACE, " "), true},
      {key_down(SDLK_a, "A", KMOD_LSHIFT), true},
      {key_down(SDLK_a, "a", KMOD_LCTRL), false},
      {key_down(SDLK_a, "a", KMOD_RALT), false},
      {key_down(SDLK_RETURN, "\r"), false},
      {key_down(SDLK_TAB, "\t"), false},
      {key_down(SDLK_ESCAPE, "\x1b"), false},
      {key_down(SDLK_UP), false},
      {key_down(SDLK_HOME), false},
      {key_down(SDLK_BACKSPACE, "\b"), true},
      {key_down(SDLK_DELETE, "\x7f", KMOD_LCTRL), true},
      {key_down(SDLK_LEFT), true},
      {key_down(SDLK_RIGHT), true},
      {key_down(SDLK_F8), false},
      {key_down(SDLK_x, "\xE2\x80\x8B"), false},  // a format character
      {key_down(SDLK_x, "ab"), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(_repeats(c.press), c.repeats) << c.press.key;
    if (c.press.key == SDLK_F8) continue;
    screen->events.clear();
    app->_dispatch(c.press);
    app->_dispatch(c.press);  // the repeat
    app->_dispatch(c.press);
    EXPECT_EQ(screen->events.size(), c.repeats ? 3u : 1u) << c.press.key;
    app->_dispatch(key_up(c.press.key));
  }
}

TEST_F(DispatchTest, ScreenshotKeys) {
  app->_dispatch(key_down(SDLK_F8));
  EXPECT_TRUE(app->_shot_due);
  app->_shot_due = false;
  app->_dispatch(key_down(SDLK_F8));  // held: the repeat is dropped before it
  EXPECT_FALSE(app->_shot_due);
  app->_dispatch(key_up(SDLK_F8));
  EXPECT_TRUE(screen->events.size() == 1 && screen->events[0].type == EventType::KEYUP);
  screen->events.clear();
  app->_dispatch(key_down(SDLK_PRINTSCREEN));
  EXPECT_FALSE(app->_shot_due);
  EXPECT_EQ(screen->events.size(), 1u);
  app->_dispatch(key_up(SDLK_PRINTSCREEN));
  EXPECT_TRUE(app->_shot_due);
  EXPECT_EQ(screen->events.size(), 1u);
}

TEST_F(DispatchTest, FocusIsFollowedPerWindowWhateverTheOrder) {
  const std::uint32_t game = app->window_id(), chat = 4242;
  probe().chat->open = true;
  app->_held_keys.insert(SDLK_a);
  app->_dispatch(window_event(EventType::WINDOWFOCUSLOST, game));
  app->_dispatch(window_event(EventType::WINDOWFOCUSGAINED, chat));
  EXPECT_TRUE(app->focused);
  EXPECT_TRUE(app->_held_keys.empty());
  EXPECT_EQ(probe().audio->focus_calls, (std::vector<bool>{false, true}));

  // The other order: the chat window gains before the game window reports its loss.
  app->_dispatch(window_event(EventType::WINDOWFOCUSGAINED, game));
  app->_dispatch(window_event(EventType::WINDOWFOCUSLOST, chat));
  app->_dispatch(window_event(EventType::WINDOWFOCUSGAINED, chat));
  app->_dispatch(window_event(EventType::WINDOWFOCUSLOST, game));
  EXPECT_TRUE(app->focused);
  EXPECT_EQ(app->frame_cap(), FPS);
  EXPECT_EQ(probe().audio->focus_calls.back(), true);

  app->_dispatch(window_event(EventType::WINDOWFOCUSLOST, chat));
  EXPECT_FALSE(app->focused);
  EXPECT_EQ(probe().audio->focus_calls.back(), false);
  EXPECT_EQ(app->frame_cap(), UNFOCUSED_FPS);
}

TEST_F(DispatchTest, MinimisingRestoringAndThePointer) {
  probe().chat->open = true;
  app->pointer_in = true;
  app->_dispatch(window_event(EventType::WINDOWMINIMIZED, app->window_id()));
  EXPECT_TRUE(app->minimized);
  EXPECT_FALSE(app->pointer_in);
  EXPECT_EQ(screen->events.back().type, EventType::WINDOWMINIMIZED);
  for (EventType t : {EventType::WINDOWRESTORED, EventType::WINDOWMAXIMIZED, EventType::WINDOWSHOWN,
                      EventType::WINDOWEXPOSED}) {
    app->minimized = true;
    app->_dispatch(window_event(t));
    EXPECT_FALSE(app->minimized);
  }
  app->_dispatch(window_event(EventType::WINDOWMINIMIZED, 4242));  // the chat window's: no change
  EXPECT_FALSE(app->minimized);
  app->_dispatch(window_event(EventType::WINDOWENTER, app->window_id()));
  EXPECT_TRUE(app->pointer_in);
  EXPECT_FALSE(probe().chat->mouse_over());
  app->_dispatch(window_event(EventType::WINDOWENTER, 4242));
  EXPECT_TRUE(probe().chat->mouse_over());
  EXPECT_TRUE(app->pointer_in);
  EXPECT_EQ(screen->events.back().type, EventType::WINDOWENTER);  // both reach the screen
  app->_dispatch(window_event(EventType::WINDOWLEAVE, app->window_id()));
  EXPECT_FALSE(app->pointer_in);
}

TEST_F(DispatchTest, ClosingQuittingAndTheChatWindow) {
  probe().chat->open = true;
  app->_dispatch(window_event(EventType::WINDOWCLOSE, 4242));
  EXPECT_TRUE(probe().chat->hidden());
  app->_dispatch(window_event(EventType::WINDOWCLOSE, 4242));
  EXPECT_EQ(probe().chat->toggles, 1);
  EXPECT_TRUE(app->running);
  app->_dispatch(window_event(EventType::WINDOWCLOSE, app->window_id()));
  EXPECT_FALSE(app->running);
  app->running = true;
  app->_dispatch(window_event(EventType::QUIT));
  EXPECT_FALSE(app->running);
}

// Closing the window brings the system's quit in the same pass: the program says once
// that it quits, with the first reason.
TEST_F(DispatchTest, LeavingIsLoggedOnceWithItsFirstReason) {
  std::ostringstream log;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log);
  core::log::add_sink(sink);
  app->_dispatch(window_event(EventType::WINDOWCLOSE, app->window_id()));
  app->_dispatch(window_event(EventType::QUIT));
  core::log::remove_sink(sink);
  const std::string text = log.str();
  const auto first = text.find("quitting: ");
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_EQ(first, text.rfind("quitting: ")) << text;
  EXPECT_NE(text.find("quitting: the window was closed"), std::string::npos) << text;
}

TEST_F(DispatchTest, ChatWindowEventsGoToTheChatAndItsKeysToTheScreen) {
  auto wide = make({.size = std::pair{1024, 768}});
  auto* s = probe().last(ScreenKind::Intro);
  probe().chat->open = true;
  wide->_dispatch(mouse(EventType::MOUSEMOTION, {640, 384}, Point{1, 1}, 4242));
  EXPECT_TRUE(probe().chat->mouse_over());
  ASSERT_EQ(probe().chat->events.size(), 1u);
  EXPECT_EQ(probe().chat->events[0].pos, (Point{640, 384}));  // its own pixels
  wide->_dispatch(key_down(SDLK_b, "b", 0, 5, 4242));
  EXPECT_EQ(s->events.back().type, EventType::KEYDOWN);
  wide->_dispatch(mouse(EventType::MOUSEMOTION, {640, 384}, Point{1, 1}, wide->window_id()));
  EXPECT_FALSE(probe().chat->mouse_over());
  EXPECT_EQ(s->events.back().pos, (Point{500, 300}));
  EXPECT_EQ(probe().chat->events.size(), 1u);
}

// ---- A drag under a virtual X server -----------------------------------------------------------

// This runs in a child process under xvfb-run (see AppXvfb below); elsewhere it skips.
bool on_x() {
  const char* d = std::getenv("SDL_VIDEODRIVER");
  return std::getenv("KS2_TEST_X_APP") && d && std::string(d) == "x11";
}

// A second window shown after the game's, as the chat window is, takes the keyboard focus
// (with no window manager SDL gives every window it shows the focus). A press in the game
// window, a move and a release there, made through the X server, still reach the game
// window in its own pixels with the button held: a drag begins and ends where it was made.
TEST_F(AppTest, OnXAHeldButtonStaysWithTheGameWindowWhileAnotherHoldsTheFocus) {
  if (!on_x()) {
    GTEST_SKIP() << "runs under a virtual X server only";
  }
  auto app = make();
  auto* screen = probe().last(ScreenKind::Intro);
  int gx = 0, gy = 0;
  SDL_GetWindowPosition(app->window, &gx, &gy);
  SDL_Window* other = SDL_CreateWindow("Beside", gx + 820, gy, 200, 300, SDL_WINDOW_SHOWN);
  ASSERT_NE(other, nullptr) << SDL_GetError();
  ASSERT_TRUE(pump_until(*app, [&] { return SDL_GetKeyboardFocus() == other; }))
      << "the window beside never took the focus";
  screen->events.clear();
  // The steps apart, so that the program takes the press before the move comes.
  const std::string steps = "(xdotool mousemove " + std::to_string(gx + 100) + " " +
                            std::to_string(gy + 100) + " sleep 0.3 mousedown 1 sleep 0.3 mousemove " +
                            std::to_string(gx + 200) + " " + std::to_string(gy + 150) +
                            " sleep 0.3 mousemove " + std::to_string(gx + 300) + " " +
                            std::to_string(gy + 200) + " sleep 0.3 mouseup 1) >/dev/null 2>&1 &";
  ASSERT_EQ(std::system(steps.c_str()), 0);
  const auto released = [&] {
    return std::any_of(screen->events.begin(), screen->events.end(),
                       [](const Event& e) { return e.type == EventType::MOUSEBUTTONUP; });
  };
  ASSERT_TRUE(pump_until(*app, released)) << "no release reached the screen";
  std::vector<std::tuple<EventType, Point, bool>> seen;
  for (const Event& e : screen->events) {
    if (e.type != EventType::MOUSEMOTION && e.type != EventType::MOUSEBUTTONDOWN &&
        e.type != EventType::MOUSEBUTTONUP)
      continue;
    EXPECT_EQ(e.window, app->window_id());
    seen.emplace_back(e.type, e.pos.value_or(Point{-1, -1}), (e.buttons & SDL_BUTTON_LMASK) != 0);
  }
  using T = std::tuple<EventType, Point, bool>;
  const auto held_at = [&](Point p) {
    return std::find(seen.begin(), seen.end(), T{EventType::MOUSEMOTION, p, true}) != seen.end();
  };
  EXPECT_NE(std::find(seen.begin(), seen.end(), T{EventType::MOUSEBUTTONDOWN, {100, 100}, false}),
            seen.end());
  EXPECT_TRUE(held_at({200, 150}));
  EXPECT_TRUE(held_at({300, 200}));
  EXPECT_EQ(seen.back(), (T{EventType::MOUSEBUTTONUP, {300, 200}, false}));
  SDL_DestroyWindow(other);
}

// A server that keeps exactly to the pace from many notice places for an hour: the
// log-in's line is still in the log or its older files at the hour's end.
TEST(ClientLog, TheLogInLineOutlastsAnHourOfPacedFlood) {
  test::TempDir tmp;
  core::log::Paced::Clock::time_point now{};
  core::log::set_peer_clock([&] { return now; });
  app::start_log(tmp / LOG_FILE_NAME);
  core::log::get("ks2.test")->warn("log-in refused (5): the log-in line");
  std::vector<std::unique_ptr<core::log::PeerLog>> places;
  for (int i = 0; i < 24; ++i)
    places.push_back(std::make_unique<core::log::PeerLog>("ks2.test", "place " + std::to_string(i)));
  const std::string text(4000, '\x01');
  bool kept = true;
  for (int minute = 0; minute < 60 && kept; ++minute) {
    now = core::log::Paced::Clock::time_point{} + std::chrono::minutes(minute) + std::chrono::seconds(1);
    for (auto& p : places)
      for (int i = 0; i < 60; ++i) p->warn("notice {}: {}", i, text);
    core::log::get("ks2.test")->flush();
    kept = false;
    for (const auto& e : fs::directory_iterator(tmp.path()))
      kept = kept || core::read_file(e.path()).find("the log-in line") != std::string::npos;
    EXPECT_TRUE(kept) << "the log-in line is gone at minute " << minute;
  }
  core::log::stop_file();
  core::log::set_peer_clock(nullptr);
  core::log::pace_together_bytes(core::log::STRANGERS_BYTES);
  core::log::pace_every_line(false);
  core::log::escape_every_line(false);
  core::log::reset_pacing();
}

TEST(AppXvfb, AHeldButtonUnderAVirtualXServer) {
  if (std::getenv("KS2_TEST_X_APP")) {
    GTEST_SKIP() << "already the child";
  }
  for (const char* tool : {"xvfb-run", "xdotool"}) {
    if (!test::on_path(tool)) {
      GTEST_SKIP() << tool << " is not installed";
    }
  }
  std::string log;
  const int status = test::run_self_in_xvfb("KS2_TEST_X_APP", "AppTest.OnX*", log);
  EXPECT_EQ(status, 0) << log;
  EXPECT_NE(log.find("[  PASSED  ] 1 test"), std::string::npos) << log;
  EXPECT_EQ(log.find("SKIPPED"), std::string::npos) << log;
}

}  // namespace
}  // namespace ks2::client
