/*
 * Drives a server screen inside a real App with the real session core, against test servers and a
 * held port. The fixture pins the pointer and the animation time, start() builds the app and shows
 * the screen, and the tests send it clicks and keys. Connecting runs on over passes of the loop,
 * so tests wait with run_until or run_for before looking. Results are read from the screen's state
 * and notice box, the names of the played sounds and the probe's count of built screens. Until
 * start() has run, app and screen are null.
 */
#include "client/screens/server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "client/screens/front.h"
#include "client/shell/app.h"
#include "tests/support/deaf_listener.h"
#include "tests/support/front_art.h"
#include "tests/support/golden.h"
#include "tests/support/qk_server.h"
#include "tests/support/screen_kit_art.h"
#include "tests/support/shell_fakes.h"

namespace ks2::test {
namespace {

using client::screens::front::Rect;
using client::screens::server::ServerScreen;
namespace front = client::screens::front;
namespace server = client::screens::server;
using Clock = std::chrono::steady_clock;

// Both points are button centres: the 80 by 32 rectangle at (686, 541) has its centre at 686 + 40
// = 726 and 541 + 16 = 557.
constexpr client::Point NEXT{726, 557};
constexpr client::Point BACK{726, 500};

class ServerTest : public ::testing::Test {
 protected:
  // The pointer and time overrides belong to the front module, not to a screen, so they are set
  // before a screen exists and lifted again in the destructor. (0, 0) lies on neither button, so a
  // test starts with nothing hovered.
  ServerTest() {
    front::testing::set_pointer(client::Point{0, 0});
    front::testing::set_time(0.75);
  }
  ~ServerTest() override {
    // The screen was built on *app, so the share held here goes before the app does.
    screen.reset();
    app.reset();
    front::testing::set_pointer(std::nullopt);
    front::testing::set_time(std::nullopt);
  }

  // An application object on `port` (with `fingerprint` pinned) whose session is the
  // real session core, showing a new server screen.
  void start(std::uint16_t port = 9, std::optional<std::string> fingerprint = std::nullopt,
             bool with_art = false) {
    // The golden test alone asks for art. The fixed button rectangles and the plain background
    // that other tests check depend on the folder having none.
    if (with_art) write_front_art(art);
    client::Services s = rig.services();
    const auto root = art.root();
    // The path is copied into the factory, which can therefore be called after start() has
    // returned.
    s.assets = [root] { return std::make_unique<FolderAssets>(root); };
    s.audio = [] { return std::make_unique<EffectAudio>(); };
    s.session = client::default_services().session;  // the real session
    client::AppOptions o;
    o.port = port;
    o.fingerprint = std::move(fingerprint);
    app = std::make_unique<client::App>(std::move(o), std::move(s));
    show_new_screen();
  }
  void show_new_screen() {
    // The app stays the same, so a connection that already stands is there for the new screen to
    // find.
    screen = std::make_shared<ServerScreen>(*app);
    app->set_screen(screen);
  }
  std::vector<std::string>& played() { return effect_audio(*app).played; }
  void click(client::Point p, int button = SDL_BUTTON_LEFT) { test::click(*screen, p, button); }
  // Runs passes of the loop until `done` or `limit` passes; true when done.
  bool run_until(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(8)) {
    return test::run_until(*app, done, limit);
  }
  void run_for(std::chrono::milliseconds d) {
    // The condition is never true, so the loop runs for the whole of `d`; the false result means
    // nothing here.
    run_until([] { return false; }, d);
  }
  // The count runs over the whole test, so a second log-in screen reads as 2.
  int built(ScreenKind kind) { return rig.probe->built[kind]; }
  // A port that refuses every connection, held for the whole test.
  std::uint16_t refusing_port() const { return static_cast<std::uint16_t>(refusing.port()); }

  // Refuses until a test calls listen() on it; after that the same port takes connections and
  // leaves them unanswered.
  HeldPort refusing;
  ShellRig rig;
  KitArt art;
  std::unique_ptr<client::App> app;
  std::shared_ptr<ServerScreen> screen;
};

TEST_F(ServerTest, WithoutTheSheetTheButtonsAnswerInFixedRectangles) {
  start();
  // The right and bottom edges are outside: 686 + 80 = 766 misses Next while 686 hits it, and
  // Back, centred on y 500, ends before 500 + 16 = 516.
  const std::pair<client::Point, std::optional<std::string>> cases[] = {
      {NEXT, "next"}, {{686, 541}, "next"},       {{766, 557}, std::nullopt}, {{685, 557}, std::nullopt},
      {BACK, "back"}, {{726, 516}, std::nullopt}, {{400, 300}, std::nullopt},
  };
  for (const auto& [p, want] : cases) EXPECT_EQ(screen->_hit(p), want) << p.x << "," << p.y;
  EXPECT_EQ(screen->_rect(server::F_NEXT, NEXT), (Rect{686, 541, 80, 32}));
}

TEST_F(ServerTest, OnlyAWholeLeftClickOnAButtonActs) {
  start();
  // Pressed on Back and let go on Next: neither button acts, because press and release must fall
  // on the same one.
  screen->handle_event(mouse(EventType::MOUSEBUTTONDOWN, BACK));
  screen->handle_event(mouse(EventType::MOUSEBUTTONUP, NEXT));
  click(BACK, SDL_BUTTON_RIGHT);
  EXPECT_TRUE(played().empty());
  EXPECT_EQ(built(ScreenKind::Info), 0);
  click(BACK);
  EXPECT_EQ(played(), (std::vector<std::string>{"ButtonClick"}));
  EXPECT_EQ(built(ScreenKind::Info), 1);
}

TEST_F(ServerTest, HoverChimesOnceAndEases) {
  start();
  front::testing::set_pointer(NEXT);
  // 18 steps of 1/60 s make 0.3 s, long enough for the ease to pass 0.99. The chime sounds on
  // entering the button and not again while the pointer rests there.
  for (int i = 0; i < 18; ++i) screen->update(1.0 / 60);
  EXPECT_EQ(played(), (std::vector<std::string>{"ButtonHover"}));
  EXPECT_GT(screen->anim["next"], 0.99);
  EXPECT_EQ(screen->anim["back"], 0.0);
  front::testing::set_pointer(client::Point{10, 10});
  screen->update(1.0 / 60);
  EXPECT_EQ(played().size(), 1u);
}

// A null result tells the caller to draw the frame as it is. At 0.011 there is a new surface,
// though the growth is too small to change the width of 80. At 1.0 the frame is 7% larger: 80 *
// 1.07 = 85.6 and 32 * 1.07 = 34.24, rounded to 86 and 34.
TEST(ServerPop, AtRestTheFrameItselfAboveItANewSurface) {
  auto img = client::gfx::make_surface({80, 32}, true);
  EXPECT_FALSE(ServerScreen::_pop(img.get(), 0.01));
  auto p = ServerScreen::_pop(img.get(), 0.011);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->w, 80);
  auto full = ServerScreen::_pop(img.get(), 1.0);
  EXPECT_EQ(full->w, 86);  // 85.6
  EXPECT_EQ(full->h, 34);  // 34.24
}

TEST_F(ServerTest, ConnectsAndMovesOnOnceTheHandshakeIsAnswered) {
  QkServer qk;
  // The server waits for the client's 0x00/0x02 and answers 0x00/0x03; the log-in screen may open
  // after that answer and not on the bare connection.
  qk.add(QkScript().expect_frame(0x00, 0x02).send_frame(0x00, 0x03));
  start(qk.port(), qk.cert().fingerprint);
  click(NEXT);
  EXPECT_TRUE(screen->connecting());
  EXPECT_TRUE(screen->box->showing());
  EXPECT_EQ(screen->box->line(), server::CONNECTING_LINE);
  EXPECT_TRUE(screen->box->held());
  EXPECT_EQ(screen->box->ink(), server::BOX_INK);
  EXPECT_EQ(screen->box->align(), "center");
  click(NEXT);  // a second Next changes nothing but the click
  EXPECT_EQ(played(), (std::vector<std::string>{"ButtonClick", "ButtonClick"}));
  ASSERT_TRUE(run_until([&] { return built(ScreenKind::Login) == 1; }));
  EXPECT_FALSE(screen->connecting());
  EXPECT_FALSE(screen->box->showing());
  EXPECT_FALSE(screen->offline);
  EXPECT_EQ(qk.accepted(), 1u);

  // Back from the login screen with the connection standing: Next goes straight on.
  run_for(std::chrono::milliseconds(400));  // the fade ends
  show_new_screen();
  // Return stands for Next. No pass of the loop follows, so the log-in screen must open within the
  // event itself, over the one connection accepted before.
  screen->handle_event(key_down(SDLK_RETURN));
  EXPECT_EQ(built(ScreenKind::Login), 2);
  EXPECT_FALSE(screen->box->showing());
  EXPECT_EQ(qk.accepted(), 1u);
}

TEST_F(ServerTest, ARefusedServerIsRetriedUntilTheWindowRunsOut) {
  start(refusing_port());
  // A refusal comes back quickly, so lasting the full 1.2 s shows that the screen tried again
  // instead of giving up at the first one.
  screen->connect_window = 1.2;
  const auto start_time = Clock::now();
  screen->handle_event(key_down(SDLK_KP_ENTER));
  EXPECT_TRUE(screen->connecting());
  ASSERT_TRUE(run_until([&] { return screen->offline; }));
  const auto took = Clock::now() - start_time;
  EXPECT_GE(took, std::chrono::milliseconds(1200));
  // Tried no longer than the window and its last try (a busy machine only adds to it).
  EXPECT_LT(took, std::chrono::seconds(20));
  EXPECT_FALSE(screen->connecting());
  EXPECT_EQ(screen->box->line(), server::OFFLINE_LINE);
  EXPECT_TRUE(screen->box->held());
  EXPECT_EQ(built(ScreenKind::Login), 0);
  EXPECT_EQ(app->session->state(), client::SessionState::ERROR);
  EXPECT_TRUE(app->session->status().starts_with("cannot reach server: "));
}

TEST_F(ServerTest, AHangingServerIsWaitedForAndDroppedWhenTheWindowEnds) {
  // This server takes the connection and then says nothing, so the window's end is what stops the
  // attempt.
  QkServer qk({.transport = QkTransport::Silent});
  start(qk.port(), qk.cert().fingerprint);
  screen->connect_window = 1.0;
  const auto start_time = Clock::now();
  click(NEXT);
  ASSERT_TRUE(run_until([&] { return screen->offline; }));
  EXPECT_GE(Clock::now() - start_time, std::chrono::milliseconds(1000));
  EXPECT_EQ(qk.accepted(), 1u);  // no second attempt while the first was out
  EXPECT_FALSE(app->client->connected());
  EXPECT_EQ(built(ScreenKind::Login), 0);
}

TEST_F(ServerTest, BackDuringTheWindowCancelsTheAttemptAndNothingKeepsTrying) {
  QkServer qk({.transport = QkTransport::Silent});
  start(qk.port(), qk.cert().fingerprint);
  screen->connect_window = 1.0;
  click(NEXT);
  run_for(std::chrono::milliseconds(150));
  screen->handle_event(key_down(SDLK_ESCAPE));
  EXPECT_FALSE(screen->connecting());
  EXPECT_FALSE(screen->box->showing());
  EXPECT_EQ(built(ScreenKind::Info), 1);
  // 1.5 s reaches past the 1.0 s window: a window still running would have set offline by now, and
  // a retry would have raised the accepted count.
  run_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(qk.accepted(), 1u);
  EXPECT_FALSE(screen->offline);
  EXPECT_FALSE(app->client->connected());
}

TEST_F(ServerTest, AnAwaitingLoginStateWithoutALiveConnectionDoesNotOpenTheLoginScreen) {
  start(refusing_port());
  screen->connect_window = 0.6;
  // The state alone must not count as connected. Next has to check the live connection, start an
  // attempt and leave the stale state behind.
  app->session->set_state(client::SessionState::AWAITING_LOGIN);  // left over from a closed connection
  click(NEXT);
  EXPECT_EQ(built(ScreenKind::Login), 0);
  EXPECT_TRUE(screen->connecting());
  EXPECT_NE(app->session->state(), client::SessionState::AWAITING_LOGIN);
  ASSERT_TRUE(run_until([&] { return screen->offline; }));
  EXPECT_EQ(built(ScreenKind::Login), 0);
}

TEST_F(ServerTest, TheOfflineNoticeGoesOnAnyPressAndTheEventStillActs) {
  start(refusing_port());
  screen->connect_window = 0.3;
  // `infos` is the running total of information screens, not the row's own share, so the Escape
  // row, which opens one, stands last.
  struct Case {
    Event event;
    bool dismissed;
    bool reconnects;
    int infos;
  };
  const Case cases[] = {
      {mouse(EventType::MOUSEMOTION, {10, 10}), false, false, 0},
      {mouse(EventType::MOUSEBUTTONUP, {10, 10}), false, false, 0},
      {key_down(SDLK_a), true, false, 0},
      {mouse(EventType::MOUSEBUTTONDOWN, {10, 10}), true, false, 0},
      {key_down(SDLK_RETURN), true, true, 0},
      {key_down(SDLK_ESCAPE), true, false, 1},
  };
  for (const Case& c : cases) {
    // Puts the notice up directly, with no window to wait out, so each row begins offline.
    screen->_give_up();
    ASSERT_TRUE(screen->offline);
    screen->handle_event(c.event);
    EXPECT_EQ(screen->offline, !c.dismissed);
    EXPECT_EQ(screen->connecting(), c.reconnects);
    if (c.reconnects) {
      EXPECT_EQ(screen->box->line(), server::CONNECTING_LINE);
    }
    EXPECT_EQ(built(ScreenKind::Info), c.infos);
    // Ends the attempt that Return began, so the next row does not start while connecting.
    if (c.reconnects) screen->_cancel();
  }
}

TEST_F(ServerTest, AFakeClockDrivesTheWindowAndTheRetryPause) {
  start(refusing_port());
  // The window opens at 100.0 and time moves only when `now` is set. The refusal itself arrives in
  // real time, which is why run_until is still needed.
  double now = 100.0;
  screen->clock = [&now] { return now; };
  click(NEXT);
  ASSERT_TRUE(run_until([&] { return !app->client->connecting(); }));
  screen->update(0.0);  // the refusal is noticed: a retry in 0.4 s
  ASSERT_TRUE(screen->_retry_at);
  EXPECT_DOUBLE_EQ(*screen->_retry_at, 100.4);
  // 0.01 s short of the retry time, so no attempt may be out yet.
  now = 100.39;
  screen->update(0.0);
  EXPECT_FALSE(app->client->connecting());
  // The retry finds the port taking the connection and never answering, so that the
  // attempt is still out when it is looked at (a refusal can come back at once).
  refusing.listen();
  now = 104.9;
  screen->update(0.0);  // the retry, bounded by at least 0.2 s
  EXPECT_FALSE(screen->_retry_at);
  EXPECT_TRUE(app->client->connecting());
  // The retry has used 0.1 s of its 0.2 s, yet the window's end at 105.0 puts the screen offline
  // all the same.
  now = 105.0;
  screen->update(0.0);
  EXPECT_TRUE(screen->offline);
  EXPECT_FALSE(screen->connecting());
}

TEST_F(ServerTest, WithoutArtTheScreenIsFilledAndStillDrawsItsText) {
  start();
  auto layer = ui_layer();
  screen->draw(layer.get());
  EXPECT_EQ(client::gfx::pixel(layer.get(), 700, 20), (client::gfx::Rgba{14, 26, 52, 255}));
  EXPECT_EQ(client::gfx::pixel(layer.get(), 180, 140), server::SEL_YELLOW);  // the selection box
}

TEST_F(ServerTest, TheServerScreenMatchesItsGoldenImage) {
  start(9, std::nullopt, true);
  // The hover and the notice are set by hand, with no connection and no eased frames, so the
  // picture does not depend on timing.
  screen->anim["next"] = 1.0;
  screen->box->show(std::string(server::CONNECTING_LINE), std::nullopt, server::BOX_INK, "center");
  auto layer = ui_layer();
  screen->draw(layer.get());
  EXPECT_TRUE(matches_golden(layer.get(), "front_server", {.channel = 16, .max_fraction = 0.01}));
}

}  // namespace
}  // namespace ks2::test
