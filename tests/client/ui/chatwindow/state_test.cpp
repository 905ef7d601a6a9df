#include <gtest/gtest.h>

#include "client/gfx/surface.h"
#include "client/shell/app.h"
#include "tests/client/ui/chatwindow/fixture.h"
#include "tests/support/screen_kit_art.h"

namespace ks2::client::ui::chatwindow {
namespace {

using State = ChatFixture;

TEST_F(State, AFreshWindowDrawsWithoutAnOsWindow) {
  EXPECT_TRUE(chat.lines.empty());
  EXPECT_EQ(chat.scroll, 0);
  EXPECT_FALSE(chat.pm_target);
  EXPECT_FALSE(chat.card);
  EXPECT_EQ(chat.history_tab, ALL);
  EXPECT_FALSE(chat.open());  // the dummy driver: no window
  EXPECT_FALSE(chat.is_open());
  SDL_Surface* s = chat.render();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->w, WIDTH);
  EXPECT_EQ(s->h, HEIGHT);
}

// A chat window dragged smaller than the panel's least size (120 x 160) shows the whole
// panel scaled into it, its rim at the window's edges. The offscreen video driver gives
// real windows with surfaces and no display.
TEST_F(State, APanelLargerThanItsWindowIsScaledIntoIt) {
  test::KitArt art;
  test::ShellRig rig;
  auto app = test::make_kit_app(rig, art);
  const bool video_was = SDL_WasInit(SDL_INIT_VIDEO) != 0;
  ASSERT_EQ(SDL_VideoInit("offscreen"), 0) << SDL_GetError();
  {
    SDL_Window* game = SDL_CreateWindow("game", 300, 100, 800, 600, 0);
    ASSERT_NE(game, nullptr) << SDL_GetError();
    app->window = game;
    {
      ChatWindow window(app.get());
      ASSERT_TRUE(window.open()) << SDL_GetError();
      SDL_Window* os = nullptr;
      for (std::uint32_t id = 1; id < 64 && !os; ++id) {
        SDL_Window* w = SDL_GetWindowFromID(id);
        if (w && w != game) os = w;
      }
      ASSERT_NE(os, nullptr);
      SDL_SetWindowSize(os, 100, 100);
      window.track();
      ASSERT_EQ(window.surface->w, 120);
      ASSERT_EQ(window.surface->h, 160);
      window.render(nullptr);
      window.present();
      SDL_Surface* shown = SDL_GetWindowSurface(os);
      ASSERT_NE(shown, nullptr);
      ASSERT_EQ(shown->w, 100);
      gfx::Surface seen(SDL_ConvertSurfaceFormat(shown, SDL_PIXELFORMAT_ARGB8888, 0));
      ASSERT_TRUE(seen);
      const gfx::Rgba corner = gfx::pixel(seen.get(), 99, 99);
      EXPECT_GT(corner.b, 180) << "the panel's rim, not its inner field, ends the window";
    }
    SDL_DestroyWindow(game);
  }
  SDL_VideoQuit();
  if (video_was) SDL_VideoInit(nullptr);
}

TEST_F(State, BesideTheGameWindow) {
  struct Case {
    SDL_Point game;
    std::optional<SDL_Rect> monitor;
    SDL_Point want;
    bool inside = true;  // the whole chat window on the monitor
  };
  const Case cases[] = {
      {{30, 40}, SDL_Rect{0, 0, 1920, 1080}, {852, 40}},          // no room on the left: to the right
      {{-1000, 10}, SDL_Rect{-1360, 0, 1360, 768}, {-1258, 10}},  // a monitor left of the main one has room
      {{400, 0}, SDL_Rect{0, 0, 1920, 1080}, {142, 0}},
      {{258, 5}, SDL_Rect{0, 0, 1920, 1080}, {0, 5}},  // exactly at the monitor's edge stays left
      // Centred on a 1280-pixel screen with no window manager: the right side would run 18
      // pixels past the edge, so the window stands inside it.
      {{240, 212}, SDL_Rect{0, 0, 1280, 1024}, {1280 - WIDTH, 212}},
      {{30, 40}, std::nullopt, {852, 40}},  // no monitor known: the right side as it is
      // Centred on a 1024-pixel screen: no room on either side, and kept on the screen it
      // would cover the game window's right 124 pixels (the fight's BAG and the buttons
      // after it), so it stands right of the game window, past the screen's edge.
      {{112, 84}, SDL_Rect{0, 0, 1024, 768}, {912, 84}, false},
  };
  for (const auto& c : cases) {
    chat.monitor_bounds = [&](int, int) { return c.monitor; };
    const SDL_Point p = chat._beside(c.game, {800, 600});
    EXPECT_EQ(p.x, c.want.x) << c.game.x;
    EXPECT_EQ(p.y, c.want.y) << c.game.x;
    if (c.monitor && c.inside) {
      EXPECT_LE(p.x + chat.surface->w, c.monitor->x + c.monitor->w) << c.game.x;
    }
    EXPECT_TRUE(p.x + chat.surface->w <= c.game.x || p.x >= c.game.x + 800)
        << "over the game window at " << c.game.x;
  }
}

// A screen with no room for the whole chat window beside the game window: it takes the
// room right of the game window, down to ROOM_MIN_W, rather than run past the edge.
TEST_F(State, TheWidthTakesTheRoomBesideTheGameWindow) {
  struct Case {
    SDL_Point game;
    std::optional<SDL_Rect> monitor;
    int width, want;
  };
  const Case cases[] = {
      {{30, 40}, SDL_Rect{0, 0, 1920, 1080}, WIDTH, WIDTH},  // room on the right
      {{400, 0}, SDL_Rect{0, 0, 1920, 1080}, 300, 300},      // a dragged width that fits stays
      {{112, 84}, SDL_Rect{0, 0, 1024, 768}, WIDTH, 1024 - 912 - GAP - 2 * FRAME_W},
      {{50, 84}, SDL_Rect{0, 0, 1024, 768}, WIDTH, 1024 - 850 - GAP - 2 * FRAME_W},
      {{180, 84}, SDL_Rect{0, 0, 1024, 768}, WIDTH, WIDTH},  // 22 pixels: too little, past the edge
      {{112, 84}, std::nullopt, WIDTH, WIDTH},               // no monitor known
  };
  for (const auto& c : cases) {
    chat.monitor_bounds = [&](int, int) { return c.monitor; };
    const int w = chat._fit_width(c.game, {800, 600}, c.width);
    EXPECT_EQ(w, c.want) << c.game.x;
    const SDL_Point p = chat._beside(c.game, {800, 600}, w);
    EXPECT_TRUE(p.x + w <= c.game.x || p.x >= c.game.x + 800) << "over the game window at " << c.game.x;
    if (c.monitor && w != c.width) {
      EXPECT_GE(p.x, c.monitor->x) << c.game.x;
      EXPECT_LE(p.x + w, c.monitor->x + c.monitor->w) << c.game.x;
    }
  }
}

// Opened beside a centred game window on a 1024 x 768 screen, the chat window stands in the
// room on its right, whole, its panel fitted into it.
TEST_F(State, OnANarrowScreenTheWindowOpensInTheRoomThereIs) {
  test::KitArt art;
  test::ShellRig rig;
  auto app = test::make_kit_app(rig, art);
  const bool video_was = SDL_WasInit(SDL_INIT_VIDEO) != 0;
  ASSERT_EQ(SDL_VideoInit("offscreen"), 0) << SDL_GetError();
  {
    SDL_Window* game = SDL_CreateWindow("game", 112, 84, 800, 600, 0);
    ASSERT_NE(game, nullptr) << SDL_GetError();
    app->window = game;
    {
      ChatWindow window(app.get());
      window.monitor_bounds = [](int, int) { return std::optional(SDL_Rect{0, 0, 1024, 768}); };
      ASSERT_TRUE(window.open()) << SDL_GetError();
      SDL_Window* os = nullptr;
      for (std::uint32_t id = 1; id < 64 && !os; ++id) {
        SDL_Window* w = SDL_GetWindowFromID(id);
        if (w && w != game) os = w;
      }
      ASSERT_NE(os, nullptr);
      window.track();
      int x = 0, y = 0, w = 0, h = 0;
      SDL_GetWindowPosition(os, &x, &y);
      SDL_GetWindowSize(os, &w, &h);
      EXPECT_TRUE(x + w <= 112 || x >= 912) << x << " over the game window";
      EXPECT_GE(x, 0);
      EXPECT_LE(x + w, 1024);
      EXPECT_LT(w, WIDTH);
      EXPECT_EQ(h, HEIGHT);
      window.render(nullptr);
      window.present();
      SDL_Surface* shown = SDL_GetWindowSurface(os);
      ASSERT_NE(shown, nullptr);
      EXPECT_EQ(shown->w, w);
    }
    SDL_DestroyWindow(game);
  }
  SDL_VideoQuit();
  if (video_was) SDL_VideoInit(nullptr);
}

TEST_F(State, ResizeKeepsAFloorAndDropsTheLayout) {
  say({line(LOCAL, "Ann", "hello")});
  chat._rows(0, 100);
  chat.resize({100, 100});
  EXPECT_EQ(chat.surface->w, 120);
  EXPECT_EQ(chat.surface->h, 160);
  EXPECT_TRUE(chat._layout.empty());
  chat._rows(0, 100);
  chat.resize({120, 160});  // the same size changes nothing
  EXPECT_FALSE(chat._layout.empty());
}

TEST_F(State, TheFeedKeepsTheCacheWhileLinesOnlyArrive) {
  say({line(LOCAL, "Ann", "one"), line(LOCAL, "Ann", "one")});
  chat._rows(0, 100);
  say({line(LOCAL, "Bob", "two")});
  EXPECT_EQ(chat.lines.size(), 3u);
  EXPECT_EQ(chat._layout.size(), 1u);
  EXPECT_EQ(chat._my_id, 42u);
  // Two lines of one text are two lines.
  EXPECT_NE(chat.lines[0].seq, chat.lines[1].seq);
  // The same version again changes nothing.
  chat.lines.clear();
  chat.sync(&log, my_id);
  EXPECT_TRUE(chat.lines.empty());
}

TEST_F(State, AFullLogKeepsTheNewestAndShiftsTheCache) {
  std::vector<ChatLine> many;
  for (int i = 0; i < 2000; ++i) many.push_back(line(LOCAL, "Ann", std::to_string(i)));
  say(std::move(many));
  ASSERT_EQ(chat.lines.size(), MAX_LINES);
  chat._rows(0, 100);
  say({line(LOCAL, "Ann", "2000")});
  ASSERT_EQ(chat.lines.size(), MAX_LINES);
  EXPECT_EQ(chat.lines.front().text, "1");
  EXPECT_EQ(chat.lines.back().text, "2000");
  EXPECT_TRUE(chat._layout.empty());
}

TEST_F(State, RowsOfLinesLongScrolledPastGo) {
  std::vector<ChatLine> many;
  for (int i = 0; i < 1200; ++i) many.push_back(line(LOCAL, "Ann", std::to_string(i)));
  say(std::move(many));
  gfx::Surface pane = gfx::make_surface({200, 160}, false);
  const SDL_Rect area{0, 0, 200, 160};
  const std::vector<std::size_t> view = chat._view();
  // Scrolled back over every line, ten rows to a pane, then at the newest for a while.
  for (int scroll = 0; scroll < 1200; scroll += 10) chat._draw_lines(pane.get(), area, view, scroll);
  for (int i = 0; i < 2 * static_cast<int>(PANES_KEPT); ++i) chat._draw_lines(pane.get(), area, view, 0);
  EXPECT_LE(chat._layout.size(), LAYOUT_KEPT);
  // What the pane shows now is still laid out once.
  const std::size_t held = chat._layout.size();
  chat._draw_lines(pane.get(), area, view, 0);
  EXPECT_EQ(chat._layout.size(), held);
  EXPECT_GT(held, 0u);
}

TEST_F(State, PauseScrollAndViews) {
  std::vector<ChatLine> fifty;
  for (int i = 1; i <= 50; ++i) fifty.push_back(line(LOCAL, "Ann", std::to_string(i)));
  say(std::move(fifty));
  chat.scroll_by(5);
  EXPECT_EQ(chat.scroll, 5);
  EXPECT_TRUE(chat.toggle_freeze());
  std::vector<ChatLine> ten;
  for (int i = 51; i <= 60; ++i) ten.push_back(line(LOCAL, "Ann", std::to_string(i)));
  say(std::move(ten));
  EXPECT_EQ(chat.scroll, 5);  // paused: the arrival keeps the scroll
  EXPECT_EQ(chat._paused_end(chat._visible()), 50u);
  chat.scroll_by(1000);
  EXPECT_EQ(chat.scroll, 49);
  EXPECT_FALSE(chat.toggle_freeze());
  EXPECT_EQ(chat.scroll, 0);
  EXPECT_EQ(chat._paused_end(chat._visible()), 60u);

  // A pause whose line left the log shows everything again.
  chat.toggle_freeze();
  std::vector<ChatLine> flood;
  for (int i = 0; i < 2000; ++i) flood.push_back(line(LOCAL, "Bob", "x"));
  say(std::move(flood));
  EXPECT_TRUE(chat.frozen);
  EXPECT_EQ(chat._paused_end(chat._visible()), 2000u);
}

TEST_F(State, ScrollLimits) {
  say({line(LOCAL, "A", "1"), line(LOCAL, "A", "2"), line(LOCAL, "A", "3")});
  chat.scroll_by(5);
  EXPECT_EQ(chat.scroll, 2);
  chat.scroll_by(-10);
  EXPECT_EQ(chat.scroll, 0);
  chat.to_top();
  EXPECT_EQ(chat.scroll, 2);
  ChatWindow empty(nullptr);
  empty.scroll_by(3);
  EXPECT_EQ(empty.scroll, 0);
  // Paused on an empty log: nothing is held back and arrivals do not reset the scroll.
  EXPECT_TRUE(empty.toggle_freeze());
  EXPECT_FALSE(empty._pause_line);
}

TEST_F(State, TheMainViewLeavesSystemLinesToTheirPane) {
  auto info = line(SYSTEM, "System", "info", 0);
  info.main = true;
  say({line(LOCAL, "A", "a"), line(SYSTEM, "System", "sys", 0), info, line(MESSAGE, "", "shot", 0),
       line(PM, "B", "psst")});
  EXPECT_EQ(chat._visible(), (std::vector<std::size_t>{0, 2, 3, 4}));
  EXPECT_EQ(chat._system_lines(), (std::vector<std::size_t>{1}));
  EXPECT_TRUE(chat.toggle_hide());
  EXPECT_EQ(chat._view(), (std::vector<std::size_t>{0, 1, 2, 3, 4}));
  chat.toggle_hide();
  EXPECT_TRUE(chat.toggle_history());
  chat.history_tab = SYSTEM;
  EXPECT_EQ(chat._visible(), (std::vector<std::size_t>{1, 2}));
  chat.history_tab = ALL;
  EXPECT_EQ(chat._visible().size(), 5u);
}

TEST_F(State, TheBoxGrowsByTheSavedRows) {
  struct Case {
    core::Json saved;
    int extra, next;
  };
  const Case cases[] = {
      {nullptr, 0, 1}, {3, 3, 4},   {7, 7, 0},      {12, 7, 0},
      {-4, 0, 1},      {"5", 5, 6}, {"five", 0, 1}, {core::Json::array(), 0, 1},
  };
  for (const auto& c : cases) {
    chat.own_settings = core::Json::object();
    if (!c.saved.is_null()) chat.own_settings[BOX_EXTRA_SETTING] = c.saved;
    EXPECT_EQ(chat.box_extra(), c.extra) << c.saved.dump();
    EXPECT_EQ(chat.grow_box(), c.next) << c.saved.dump();
    EXPECT_EQ(chat.own_settings[BOX_EXTRA_SETTING], c.next);
  }
  chat.own_settings[BOX_EXTRA_SETTING] = 3;
  const SDL_Rect r = chat.box_rect({6, 456, 344, 82});
  EXPECT_EQ(r.x, 6);
  EXPECT_EQ(r.y, 408);
  EXPECT_EQ(r.w, 344);
  EXPECT_EQ(r.h, 130);
}

TEST_F(State, WhisperTargetAndRecent) {
  std::vector<std::pair<std::string, std::uint32_t>> told;
  chat.set_on_pm([&](const std::string& n, std::uint32_t id) { told.emplace_back(n, id); });
  chat.set_pm_target("Ann");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], std::make_pair(std::string("Ann"), 0u));
  EXPECT_EQ(chat.pm_target, told[0]);

  say({line(LOCAL, "A", "1"), line(LOCAL, "A", "2"), line(LOCAL, "A", "3"), line(LOCAL, "A", "4"),
       line(LOCAL, "A", "5")});
  auto last = chat.recent(3);
  ASSERT_EQ(last.size(), 3u);
  EXPECT_EQ(last[0].text, "3");
  last.clear();
  EXPECT_EQ(chat.lines.size(), 5u);
  EXPECT_TRUE(chat.recent(0).empty());
  EXPECT_TRUE(chat.recent(-2).empty());
  EXPECT_EQ(chat.recent(99).size(), 5u);
}

TEST_F(State, InputScrollsWhispersAndOpensCards) {
  std::vector<ChatLine> some;
  for (int i = 0; i < 30; ++i) some.push_back(line(LOCAL, "Ann", "line"));
  say(std::move(some));
  Event wheel;
  wheel.type = EventType::MOUSEWHEEL;
  wheel.wheel = {0, 2};
  EXPECT_TRUE(chat.handle(wheel));
  EXPECT_EQ(chat.scroll, 6);
  wheel.wheel_flipped = true;  // the same turn, reported flipped, goes the other way
  EXPECT_TRUE(chat.handle(wheel));
  EXPECT_EQ(chat.scroll, 0);

  chat._name_rects = {{SDL_Rect{10, 10, 30, 16}, "Ann", 7}};
  chat._link_rects = {{SDL_Rect{10, 40, 30, 16}, 5}, {SDL_Rect{0, 56, 20, 16}, 5}};
  Event right;
  right.type = EventType::MOUSEBUTTONDOWN;
  right.button = SDL_BUTTON_RIGHT;
  right.pos = Point{5, 5};
  EXPECT_TRUE(chat.handle(right));  // a miss is used up too
  EXPECT_FALSE(chat.pm_target);
  right.pos = Point{12, 12};
  chat.handle(right);
  EXPECT_EQ(chat.pm_target, std::make_pair(std::string("Ann"), 7u));

  Event left = right;
  left.button = SDL_BUTTON_LEFT;
  left.pos = Point{3, 60};  // the second row of the link
  chat.handle(left);
  ASSERT_TRUE(chat.card);
  EXPECT_EQ(chat.card->first, 5u);
  EXPECT_EQ(chat.card->second.y, 60);
  left.pos = Point{200, 300};
  chat.handle(left);
  EXPECT_FALSE(chat.card);

  Event key;
  key.type = EventType::KEYDOWN;
  chat._key = RedrawKey{};
  EXPECT_FALSE(chat.handle(key));
  EXPECT_FALSE(chat._key);  // every event makes the next frame draw
  Event up = left;
  up.type = EventType::MOUSEBUTTONUP;
  EXPECT_TRUE(chat.handle(up));
}

TEST_F(State, RefreshDrawsWhenSomethingShownMoved) {
  double t = 100.0;
  chat.now = [&] { return t; };
  EXPECT_TRUE(chat.refresh(static_cast<const net::Session*>(nullptr)));
  t += 0.5;
  EXPECT_FALSE(chat.refresh(static_cast<const net::Session*>(nullptr)));
  chat.scroll_by(0);
  say({line(LOCAL, "A", "new")});
  EXPECT_TRUE(chat.refresh(static_cast<const net::Session*>(nullptr)));
  t += 0.2;
  EXPECT_FALSE(chat.refresh(static_cast<const net::Session*>(nullptr)));
  t += 1.0;
  EXPECT_TRUE(chat.refresh(static_cast<const net::Session*>(nullptr)));
  // A face on show follows the face clock.
  say({line(LOCAL, "A", "#12")});
  EXPECT_TRUE(chat.refresh(static_cast<const net::Session*>(nullptr)));
  EXPECT_TRUE(chat._animated);
  ms += 100;
  EXPECT_TRUE(chat.refresh(static_cast<const net::Session*>(nullptr)));
}

}  // namespace
}  // namespace ks2::client::ui::chatwindow
