#include "client/screens/gamecursor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <optional>
#include <string>

#include "client/gfx/surface.h"
#include "tests/support/cursor_writer.h"
#include "tests/support/screen_kit_art.h"
#include "tests/support/xvfb_run.h"

namespace ks2::client::screens::gamecursor {
namespace {

using gfx::Rgba;

constexpr std::pair<int, int> GEM_SIZE{24, 24};
constexpr std::pair<int, int> TALK_HOTSPOT{3, 2};

// The pointer files of the tests: the 8-frame gem, a one-frame talk bubble, a two-frame
// attack pointer (shared with pvp), a file without frames (friend) and one that does not
// decode (party); give's file is missing.
void write_pointers(test::KitArt& art, bool with_default = true) {
  if (with_default) art.write_pointer("system/mouse0.ani", 8, GEM_SIZE, {0, 0});
  art.write_pointer("system/mouse8.ani", 1, {20, 16}, TALK_HOTSPOT);
  art.write_pointer("system/mouse3.ani", 2, {16, 16}, {1, 1});
  art.write_pointer("system/mouse6.ani", 0, {16, 16}, {0, 0});
  art.write_raw("system/mouse2.ani", "RIFF\x04");  // a RIFF header cut inside its size
}

// A pointer file of 16 x 16 frames, frame k filled with colour `looks[k]` of KitArt's
// pointer colours: repeated numbers are frames that look the same.
void write_looks(test::KitArt& art, const std::string& rel, const std::vector<int>& looks) {
  std::vector<std::string> cursors;
  for (int look : looks) {
    test::CurSpec c;
    c.width = c.height = 16;
    c.pixels.assign(16 * 16, test::KitArt::pointer_colour(look));
    cursors.push_back(test::cur_bytes(c));
  }
  art.write_raw(rel, test::acon_bytes(cursors));
}

class GameCursorTest : public ::testing::Test {
 protected:
  GameCursorTest() {
    write_pointers(art);
    app = test::make_kit_app(rig, art);
    SDL_ShowCursor(SDL_ENABLE);
  }
  std::unique_ptr<GameCursor> make() {
    return std::make_unique<GameCursor>(*app, CursorHooks{[this] { return mouse_at; }, &rng});
  }
  test::FakeChat& chat() { return *rig.probe->chat; }
  // Motes that outlive a step of `dt`.
  std::size_t survivors(const GameCursor& c, double dt) {
    std::size_t n = 0;
    for (const Mote& m : c.motes) n += m.life - dt > 0.0;
    return n;
  }
  // The number of motes one update of `dt` makes.
  std::size_t emitted_by(GameCursor& c, double dt) {
    const std::size_t kept = survivors(c, dt);
    c.update(dt);
    return c.motes.size() - kept;
  }

  test::KitArt art;
  test::ShellRig rig;
  std::unique_ptr<App> app;
  Point mouse_at{200, 150};
  core::Pcg64 rng{1234};
};

// ---- Construction and pointers ---------------------------------------------------------------

TEST_F(GameCursorTest, UnderTheDummyDriverThePointerIsDrawnAndTheSystemsHidden) {
  auto c = make();
  EXPECT_EQ(c->pointer, "default");
  EXPECT_EQ(c->frames.size(), 8u);
  EXPECT_EQ(c->hotspot, (std::pair{0, 0}));
  EXPECT_FALSE(c->hardware);
  EXPECT_EQ(c->_scale, 1.0);  // the display scale is never asked for
  EXPECT_EQ(c->set_calls, 0);
  EXPECT_FALSE(c->_shown);
  EXPECT_TRUE(c->_os_cursors.empty());
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  EXPECT_EQ(c->pos, mouse_at);
  EXPECT_EQ(gfx::size_of(c->_dot.get()), (gfx::Size{16, 16}));
  EXPECT_TRUE(c->motes.empty());
  EXPECT_TRUE(c->_here);
  EXPECT_EQ(c->_t, 0.0);
}

TEST(GameCursorMissingArt, WithoutTheDefaultPointerNothingIsDrawnAndTheSystemsStays) {
  core::Pcg64 rng(5);
  {
    test::KitArt art;
    write_pointers(art, false);
    test::ShellRig rig;
    auto app = test::make_kit_app(rig, art);
    SDL_ShowCursor(SDL_ENABLE);
    GameCursor c(*app, {[] { return Point{50, 50}; }, &rng});
    EXPECT_TRUE(c.frames.empty());
    EXPECT_EQ(c.hotspot, (std::pair{0, 0}));
    EXPECT_FALSE(c.hardware);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    // The trail still runs; draw gives motes and no pointer.
    c.update(0.5);
    EXPECT_FALSE(c.motes.empty());
    gfx::Surface s = gfx::make_surface({100, 100}, false);
    c.draw(s.get());
    EXPECT_NE(gfx::pixel(s.get(), 50, 50), (Rgba{20, 200, 250, 255}));
    // The update neither shows nor hides the system's cursor.
    app->chat->set_mouse_over(true);
    rig.probe->chat->open = true;
    c.update(0.01);
    EXPECT_FALSE(c._here);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    rig.probe->chat->open = false;
    c.update(0.01);
    // A later pointer can bring frames; the mode stays drawn.
    c.set_pointer("talk");
    EXPECT_EQ(c.frames.size(), 1u);
    EXPECT_FALSE(c.hardware);
  }
  // Without any asset store at all the cursor is made all the same.
  test::ShellRig bare;
  auto plain = bare.make_app();
  GameCursor none(*plain, {[] { return Point{1, 1}; }, &rng});
  EXPECT_TRUE(none.frames.empty());
  none.set_pointer("talk");
  EXPECT_EQ(none.pointer, "default");
}

TEST_F(GameCursorTest, SetPointerChangesOnlyToAKindThatLoads) {
  auto c = make();
  struct Case {
    const char* kind;
    const char* pointer;  // the pointer afterwards
    std::size_t frames;
  };
  const Case cases[] = {
      {"default", "default", 8},                          // the current kind: nothing at all
      {"arrow", "default", 8},                            // not a pointer kind
      {"", "default", 8},        {"give", "default", 8},  // file missing
      {"party", "default", 8},                            // file does not decode
      {"friend", "default", 8},                           // file without frames
      {"talk", "talk", 1},       {"give", "talk", 1},     // a failure keeps the pointer up
      {"attack", "attack", 2},   {"pvp", "pvp", 2},      {"default", "default", 8},
  };
  for (const Case& k : cases) {
    c->set_pointer(k.kind);
    EXPECT_EQ(c->pointer, k.pointer) << k.kind;
    EXPECT_EQ(c->frames.size(), k.frames) << k.kind;
  }
  EXPECT_EQ(c->set_calls, 0);  // drawn pointer: no system cursor is ever set
  c->set_pointer("talk");
  EXPECT_EQ(c->hotspot, TALK_HOTSPOT);
  // "pvp" and "attack" read one file through the store's cache.
  c->set_pointer("attack");
  const auto attack = c->frames;
  c->set_pointer("pvp");
  EXPECT_EQ(c->frames, attack);
}

TEST_F(GameCursorTest, SetPointerLeavesTheTrailAlone) {
  auto c = make();
  c->update(0.3);
  const std::size_t motes = c->motes.size();
  const double accum = c->_idle_accum;
  ASSERT_GT(motes, 0u);
  mouse_at = {260, 170};
  const Point pos = c->pos;
  c->set_pointer("talk");
  EXPECT_EQ(c->motes.size(), motes);
  EXPECT_EQ(c->_idle_accum, accum);
  EXPECT_EQ(c->pos, pos);
}

TEST_F(GameCursorTest, TheGlintFrameFollowsTheTimeAt12AFrameSecond) {
  auto c = make();
  struct Case {
    double t;
    int frame;
  };
  for (const Case& k : {Case{0.0, 0}, Case{1.0 / 12 - 1e-9, 0}, Case{1.0 / 12, 1}, Case{0.5, 6},
                        Case{2.0 / 3, 0}, Case{1.0, 4}, Case{1e9, 0}}) {
    c->_t = k.t;
    EXPECT_EQ(c->_frame_index(), k.frame) << k.t;
  }
  c->set_pointer("talk");
  c->_t = 0.75;
  EXPECT_EQ(c->_frame_index(), 0);  // one frame: always 0
}

TEST_F(GameCursorTest, WhoSetsTheCursorAndWhichWindowThePointerIsOver) {
  auto c = make();
  struct Say {
    bool focused, pointer_in, say;
  };
  for (const Say& k :
       {Say{true, true, true}, Say{true, false, true}, Say{false, true, true}, Say{false, false, false}}) {
    app->focused = k.focused;
    app->pointer_in = k.pointer_in;
    EXPECT_EQ(c->_has_say(), k.say);
  }
  struct Here {
    bool open, over, here;
  };
  for (const Here& k : {Here{false, false, true}, Here{false, true, true}, Here{true, false, true},
                        Here{true, true, false}}) {
    chat().open = k.open;
    chat().mouse_over_ = k.over;
    EXPECT_EQ(c->_mouse_here(), k.here) << k.open << k.over;
  }
}

// ---- Choosing the mode ----------------------------------------------------------------------

TEST(GameCursorMode, TheSystemsCursorOnlyUnderARealDriverWithoutTheSwitch) {
  struct Case {
    std::optional<std::string_view> env, driver;
    bool wanted;
  };
  const Case cases[] = {
      {std::nullopt, "x11", true},
      {"1", "x11", false},
      {" 1 \t", "x11", false},
      {"0", "x11", true},
      {"true", "windows", true},
      {"yes", "x11", true},
      {"", "wayland", true},
      {"11", "x11", true},
      {std::nullopt, "dummy", false},
      {std::nullopt, "offscreen", false},
      {std::nullopt, std::nullopt, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hardware_wanted(c.env, c.driver), c.wanted)
        << (c.env ? std::string(*c.env) : "-") << " " << (c.driver ? std::string(*c.driver) : "-");
  }
  EXPECT_FALSE(_hardware_wanted());  // the tests' dummy driver
}

TEST(GameCursorMode, DisplayScaleAndTheCursorsSizes) {
  for (auto [dpi, scale] :
       {std::pair{0u, 1.0}, {96u, 1.0}, {72u, 1.0}, {120u, 1.25}, {144u, 1.5}, {168u, 1.75}, {192u, 2.0}}) {
    EXPECT_EQ(dpi_scale(dpi), scale) << dpi;
  }
  EXPECT_EQ(_os_scale(nullptr), 1.0);
  struct Case {
    gfx::Size frame;
    double scale;
    gfx::Size size;
  };
  const Case cases[] = {
      {{32, 32}, 1.0, {32, 32}}, {{32, 32}, 1.5, {48, 48}}, {{32, 32}, 1.92, {61, 61}},  // 61.44
      {{31, 33}, 1.5, {46, 50}},  // 46.5 and 49.5 go to the even neighbour
      {{1, 2}, 0.1, {1, 1}},      // never 0
  };
  for (const Case& c : cases) EXPECT_EQ(cursor_size(c.frame, c.scale), c.size) << c.scale;
  EXPECT_EQ(cursor_hotspot({5, 5}, 1.92), (std::pair{9, 9}));  // 9.6, cut
  EXPECT_EQ(cursor_hotspot({0, 0}, 1.5), (std::pair{0, 0}));
  EXPECT_EQ(cursor_hotspot({3, 7}, 1.0), (std::pair{3, 7}));
}

TEST(GameCursorMode, TheSoftDotFallsOffFromItsCentre) {
  gfx::Surface dot = _soft_dot(16);
  const int row[16] = {1, 12, 30, 56, 89, 127, 171, 215, 215, 171, 127, 89, 56, 30, 12, 1};
  int lit = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const Rgba p = gfx::pixel(dot.get(), x, y);
      EXPECT_EQ(p.r, p.a);
      EXPECT_EQ(p.g, p.a);
      EXPECT_EQ(p.b, p.a);
      EXPECT_LT(p.a, 255);
      lit += p.a > 0;
      if (y == 7 || y == 8) {
        EXPECT_EQ(p.a, row[x]) << x << "," << y;
      }
      if (x == 7 || x == 8) {
        EXPECT_EQ(p.a, row[y]) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(lit, 180);
  for (auto [x, y] : {std::pair{0, 0}, {15, 0}, {0, 15}, {15, 15}})
    EXPECT_EQ(gfx::pixel(dot.get(), x, y).a, 0);
}

// ---- The trail ------------------------------------------------------------------------------

TEST(GameCursorTrail, MoteColoursAreMostlyBlueWhiteAndSometimesWarm) {
  core::Pcg64 rng(77);
  int warm = 0;
  constexpr int N = 20000;
  for (int i = 0; i < N; ++i) {
    const auto c = GameCursor::_mote_colour(rng);
    if (c == std::array<std::uint8_t, 3>{255, 238, 196}) {
      ++warm;
      continue;
    }
    ASSERT_GE(c[2], 225);
    EXPECT_EQ(c[0], static_cast<int>(std::floor(c[2] * 0.78)));
    EXPECT_EQ(c[1], static_cast<int>(std::floor(c[2] * 0.9)));
  }
  EXPECT_NEAR(warm / static_cast<double>(N), 0.18, 0.01);
  // A warm mote costs one draw, a cool one two.
  core::Pcg64 a(3), b(3);
  for (int i = 0; i < 50; ++i) {
    const double u = b.random();
    const auto c = GameCursor::_mote_colour(a);
    if (u >= 0.18) {
      const std::int64_t blue = b.integers(225, 255);
      EXPECT_EQ(c[2], blue);
    } else {
      EXPECT_EQ(c[2], 196);
    }
  }
  EXPECT_EQ(a.next_u64(), b.next_u64());
}

TEST_F(GameCursorTest, EachMoteTakesItsDrawsInOrder) {
  auto c = make();
  core::Pcg64 copy = rng;
  c->_emit(100.0, 50.0, 3, {200.0, -100.0});
  ASSERT_EQ(c->motes.size(), 3u);
  for (const Mote& m : c->motes) {
    const double ang = copy.uniform(0.0, 6.283);
    const double spd = copy.uniform(0.2, 1.0) * 40.0;
    EXPECT_DOUBLE_EQ(m.vx, spd * std::cos(ang) * 0.6 - 200.0 * 0.18);
    EXPECT_DOUBLE_EQ(m.vy, spd * std::sin(ang) * 0.6 + 100.0 * 0.18);
    EXPECT_DOUBLE_EQ(m.x, 100.0 + copy.uniform(-7.0, 7.0));
    EXPECT_DOUBLE_EQ(m.y, 50.0 + copy.uniform(-7.0, 7.0));
    EXPECT_DOUBLE_EQ(m.life, copy.uniform(0.6, 1.35));
    EXPECT_EQ(m.max_life, m.life);
    EXPECT_DOUBLE_EQ(m.size, copy.uniform(3.5, 9.0));
    EXPECT_EQ(m.col, GameCursor::_mote_colour(copy));
    EXPECT_DOUBLE_EQ(m.tw, copy.uniform(0.0, 6.283));
  }
  c->_emit(0, 0, 0);
  EXPECT_EQ(c->motes.size(), 3u);
}

TEST_F(GameCursorTest, APointerAtRestShedsTheIdleTrickleOnly) {
  auto c = make();
  std::size_t made = 0;
  for (int i = 0; i < 600; ++i) made += emitted_by(*c, 1.0 / 60);  // ten seconds
  EXPECT_NEAR(static_cast<double>(made), 110.0, 1.0);
  // Born around the gem tip with no drift, then fallen: never faster sideways than launched.
  for (const Mote& m : c->motes) {
    EXPECT_LE(std::fabs(m.vx), 24.0);
    EXPECT_GT(m.life, 0.0);
    EXPECT_LE(m.life, 1.35);
  }
  c->motes.clear();
  c->_idle_accum = 0.0;
  c->update(1.0 / 11 + 1e-9);  // exactly one idle mote, aged and moved once
  ASSERT_EQ(c->motes.size(), 1u);
  const Mote& m = c->motes[0];
  const double gx = mouse_at.x - 0 + 11, gy = mouse_at.y - 0 + 15;
  EXPECT_LE(std::fabs(m.x - gx), 7.0 + 3.0);
  EXPECT_LE(std::fabs(m.y - gy), 7.0 + 3.0);
  EXPECT_NEAR(m.max_life - m.life, 1.0 / 11, 1e-6);
}

// At rest the loop may sleep between passes: the motes in the air ask for one within
// TRAIL_STEP, and on it they have moved.
TEST_F(GameCursorTest, AtRestTheMotesAskForAPassSoonAndHaveMovedOnIt) {
  auto c = make();
  for (int i = 0; i < 30; ++i) c->update(1.0 / 60);  // half a second of the idle trickle
  ASSERT_FALSE(c->motes.empty());
  c->frames.clear();  // the motes alone are drawn
  const std::optional<double> due = c->next_change();
  ASSERT_TRUE(due.has_value());
  EXPECT_GT(*due, 0.0);
  EXPECT_LE(*due, TRAIL_STEP);
  gfx::Surface before = gfx::make_surface({400, 300}, false), after = gfx::make_surface({400, 300}, false);
  gfx::fill(before.get(), {0, 0, 0, 255});
  gfx::fill(after.get(), {0, 0, 0, 255});
  c->draw(before.get());
  c->update(*due);
  c->draw(after.get());
  EXPECT_FALSE(gfx::differing_areas(after.get(), before.get()).empty());
}

// The glint asks for a pass only at the next frame that looks different from the one up,
// and for none when all its frames look the same: the loop then sleeps through it.
TEST_F(GameCursorTest, TheGlintWakesTheLoopOnlyForAFrameThatLooksDifferent) {
  struct Case {
    std::string kind, file;
    std::vector<int> looks;
    double t;
    std::optional<double> due;
  } cases[] = {
      {"skill", "system/mouse9.ani", {0, 1}, 0.0, 1.0 / 12},
      {"defend", "system/mouse10.ani", {0, 0}, 0.0, std::nullopt},
      {"capture", "system/mouse11.ani", {0, 0, 1}, 0.0, 2.0 / 12},
      {"bag", "system/mouse7.ani", {0, 1, 1, 0}, 1.5 / 12, 1.5 / 12},
  };
  for (const Case& k : cases) write_looks(art, k.file, k.looks);
  auto c = make();
  for (const Case& k : cases) {
    c->set_pointer(k.kind);
    ASSERT_EQ(c->frames.size(), k.looks.size()) << k.kind;
    c->motes.clear();
    c->_t = k.t;
    const std::optional<double> due = c->next_change();
    ASSERT_EQ(due.has_value(), k.due.has_value()) << k.kind;
    if (due) {
      EXPECT_NEAR(*due, *k.due, 1e-9) << k.kind;
    }
  }
}

TEST_F(GameCursorTest, TravelMakesMotesInProportionCappedAtSixAFrame) {
  auto c = make();
  // 1 pixel a frame: e = 0.55, a motion mote with that chance (plus the idle trickle).
  std::size_t made = 0;
  const int frames = 4000;
  for (int i = 0; i < frames; ++i) {
    mouse_at.x += (i % 2) ? 1 : -1;
    made += emitted_by(*c, 1.0 / 100);
  }
  const double idle = frames * 11.0 / 100;
  EXPECT_NEAR((made - idle) / frames, 0.55, 0.03);
  // 20 pixels in a frame: e = 11, capped at 6; thrown back against the motion.
  c->motes.clear();
  c->_idle_accum = 0.0;
  mouse_at = {c->pos.x + 20, c->pos.y};
  c->update(1.0 / 60);
  ASSERT_EQ(c->motes.size(), 6u);
  const double damp = 1.0 - 1.4 / 60;
  for (const Mote& m : c->motes) EXPECT_NEAR(m.vx, -0.18 * 20 * 60 * damp, 24.0 + 1e-9);
  // No travel: nothing for motion.
  c->motes.clear();
  c->_idle_accum = 0.0;
  c->update(1.0 / 60);
  EXPECT_TRUE(c->motes.empty());
}

TEST_F(GameCursorTest, AFrameOfNoTimeThrowsMotesBackAtAThousandTimesTheTravel) {
  auto c = make();
  c->update(0.05);  // settle: no travel yet
  c->motes.clear();
  c->_idle_accum = 0.0;
  mouse_at = {c->pos.x, c->pos.y + 4};  // e = 2.2: two or three motes
  c->update(0.0);
  ASSERT_GE(c->motes.size(), 2u);
  ASSERT_LE(c->motes.size(), 3u);
  for (const Mote& m : c->motes) {
    EXPECT_NEAR(m.vy, -0.18 * 4000, 24.0 + 1e-9);
    EXPECT_EQ(m.life, m.max_life);  // not aged
  }
}

TEST_F(GameCursorTest, AStallEmitsAndDropsInOneFrameAndNeverRunsAway) {
  auto c = make();
  c->update(0.1);
  c->update(2.0);  // 22 idle motes, every mote aged 2 s: all gone
  EXPECT_TRUE(c->motes.empty());
  EXPECT_LT(c->_idle_accum, 1.0);
  c->update(1e12);  // a clock gone wild: bounded work, nothing kept
  EXPECT_TRUE(c->motes.empty());
  EXPECT_LT(c->_idle_accum, 1.0);
  c->update(std::nan(""));  // counts as no time
  c->update(-1.0);
  EXPECT_TRUE(std::isfinite(c->_t));
  EXPECT_TRUE(c->motes.empty());
  // A second of 0.8 s frames stops every mote dead.
  c->update(0.05);
  c->update(0.05);
  c->update(0.8);
  for (const Mote& m : c->motes) {
    EXPECT_EQ(m.vx, 0.0);
    EXPECT_EQ(m.vy, 0.0);
  }
}

TEST_F(GameCursorTest, OtherPointersShedNothingAndKeepTheIdleFraction) {
  auto c = make();
  c->update(0.25);
  ASSERT_FALSE(c->motes.empty());
  const double accum = c->_idle_accum;
  c->set_pointer("talk");
  for (int i = 0; i < 200; ++i) {
    mouse_at.x += 5;
    const std::size_t before = survivors(*c, 0.01);
    c->update(0.01);
    EXPECT_EQ(c->motes.size(), before);
  }
  EXPECT_TRUE(c->motes.empty());  // 2 s: all fell out
  EXPECT_EQ(c->_idle_accum, accum);
}

TEST_F(GameCursorTest, OverTheChatWindowTheTrailStandsStillAndIsNotDrawn) {
  auto c = make();
  c->update(0.3);
  ASSERT_FALSE(c->motes.empty());
  const std::vector<Mote> before = c->motes;
  const Point pos = c->pos;
  chat().open = true;
  chat().mouse_over_ = true;
  mouse_at = {5, 5};  // the chat window's coordinates: not taken
  c->update(0.1);
  EXPECT_FALSE(c->_here);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);  // the system's shows over the chat
  EXPECT_EQ(c->pos, pos);
  ASSERT_EQ(c->motes.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(c->motes[i].x, before[i].x);
    EXPECT_EQ(c->motes[i].vy, before[i].vy);
    EXPECT_NEAR(c->motes[i].life, before[i].life - 0.1, 1e-12);
  }
  gfx::Surface s = gfx::make_surface({400, 300}, false);
  c->draw(s.get());
  for (int y = 0; y < 300; y += 3) {
    for (int x = 0; x < 400; x += 3) ASSERT_EQ(gfx::pixel(s.get(), x, y), (Rgba{0, 0, 0, 255}));
  }
  // Long enough away: everything has gone. Back at another spot: at most 6 motes for the jump.
  c->update(1.5);
  EXPECT_TRUE(c->motes.empty());
  chat().mouse_over_ = false;
  mouse_at = {pos.x + 100, pos.y};
  c->_idle_accum = 0.0;
  c->update(1.0 / 60);
  EXPECT_TRUE(c->_here);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  EXPECT_EQ(c->motes.size(), 6u);
  EXPECT_EQ(c->pos, mouse_at);
}

// ---- Drawing ----------------------------------------------------------------------------------

TEST_F(GameCursorTest, MotesAddTheirTintedDotAndThePointerLiesOverThem) {
  auto c = make();
  c->_t = 0.0;
  // A fresh mote at full brightness: sin(tw) = 1, f = 1, a = min(1, 1.35) = 1.
  c->motes.emplace_back(50.5, 40.5, 0.0, 0.0, 1.0, 9.0, std::array<std::uint8_t, 3>{255, 238, 196},
                        std::numbers::pi / 2);
  gfx::Surface s = gfx::make_surface({300, 200}, false);
  gfx::fill(s.get(), {10, 10, 10, 255});
  c->pos = {150, 100};
  c->draw(s.get());
  // The dot's box: 9 x 9 from (46, 36).
  const Rgba centre = gfx::pixel(s.get(), 50, 40);
  EXPECT_GT(centre.r, 100);
  EXPECT_GE(centre.r, centre.g);
  EXPECT_GE(centre.g, centre.b);
  EXPECT_EQ(centre.a, 255);
  for (auto [x, y] : {std::pair{45, 40}, {55, 40}, {50, 35}, {50, 45}}) {
    EXPECT_EQ(gfx::pixel(s.get(), x, y), (Rgba{10, 10, 10, 255})) << x << "," << y;
  }
  // The pointer: frame 0 with its hotspot (0, 0) on the position.
  EXPECT_EQ(gfx::pixel(s.get(), 150, 100), (Rgba{20, 200, 250, 255}));
  EXPECT_EQ(gfx::pixel(s.get(), 150 + 23, 100 + 23), (Rgba{20, 200, 250, 255}));
  EXPECT_EQ(gfx::pixel(s.get(), 149, 100), (Rgba{10, 10, 10, 255}));
  // Drawn over its own trail.
  c->motes[0].x = 152;
  c->motes[0].y = 102;
  gfx::fill(s.get(), {10, 10, 10, 255});
  c->draw(s.get());
  EXPECT_EQ(gfx::pixel(s.get(), 152, 102), (Rgba{20, 200, 250, 255}));
  // The glint: at t = 0.25 the drawn frame is 3.
  c->_t = 0.25;
  c->draw(s.get());
  EXPECT_EQ(gfx::pixel(s.get(), 150, 100), (Rgba{80, 200, 190, 255}));
}

TEST_F(GameCursorTest, MotesOfOneSizeEachKeepTheirOwnTint) {
  auto c = make();
  c->pos = {290, 190};
  c->_t = 0.0;
  const std::array<std::array<std::uint8_t, 3>, 3> colours{{{255, 40, 10}, {10, 255, 40}, {200, 200, 255}}};
  std::vector<Mote> motes;
  for (int i = 0; i < 3; ++i)
    motes.emplace_back(40.5 + 40 * i, 40.5, 0.0, 0.0, 1.0, 9.0, colours[static_cast<std::size_t>(i)],
                       std::numbers::pi / 2);
  // Each drawn alone by a cursor of its own, then all three by one cursor in one pass,
  // twice over: the same pixels.
  gfx::Surface alone = gfx::make_surface({300, 200}, false), together = gfx::make_surface({300, 200}, false);
  gfx::fill(alone.get(), {0, 0, 0, 255});
  for (const Mote& m : motes) {
    auto solo = make();
    solo->pos = c->pos;
    solo->_t = 0.0;
    solo->motes = {m};
    solo->draw(alone.get());
  }
  c->motes = motes;
  for (int pass = 0; pass < 2; ++pass) {
    gfx::fill(together.get(), {0, 0, 0, 255});
    c->draw(together.get());
    for (int y = 30; y < 50; ++y) {
      for (int x = 30; x < 130; ++x)
        ASSERT_EQ(gfx::pixel(together.get(), x, y), gfx::pixel(alone.get(), x, y));
    }
  }
}

TEST_F(GameCursorTest, DimMotesAreSkippedAndDyingOnesShrinkToAPixel) {
  auto c = make();
  c->pos = {0, 0};
  c->set_pointer("talk");  // hotspot (3, 2): the bubble sits away from the motes
  gfx::Surface s = gfx::make_surface({200, 200}, false);
  // f = 0.01: a = (0.505)(0.01)(twinkle)(1.35) <= 0.0069: skipped.
  c->motes.emplace_back(100.0, 100.0, 0, 0, 1.0, 9.0, std::array<std::uint8_t, 3>{255, 255, 255},
                        std::numbers::pi / 2);
  c->motes[0].life = 0.01;
  c->draw(s.get());
  EXPECT_EQ(gfx::pixel(s.get(), 100, 100), (Rgba{0, 0, 0, 255}));
  // f = 0.12 at a twinkle peak: a = 0.56 x 0.12 x 1.35 = 0.0907; the side max(1, 9 x 0.56) = 5.
  c->motes[0].life = 0.12;
  c->draw(s.get());
  EXPECT_NE(gfx::pixel(s.get(), 100, 100), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(gfx::pixel(s.get(), 96, 100), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(gfx::pixel(s.get(), 102, 100), (Rgba{0, 0, 0, 255}));
  // A tiny mote still covers one pixel.
  gfx::fill(s.get(), {0, 0, 0, 255});
  c->motes[0] = Mote(60.2, 60.7, 0, 0, 1.0, 1.2, {255, 255, 255}, std::numbers::pi / 2);
  c->draw(s.get());
  EXPECT_NE(gfx::pixel(s.get(), 59, 60), (Rgba{0, 0, 0, 255}));
}

TEST_F(GameCursorTest, TheShellUpdatesAndDrawsItLastOnEveryFrame) {
  auto services = rig.services();
  const std::filesystem::path root = art.root();
  services.assets = [root] { return std::make_unique<test::FolderAssets>(root); };
  services.cursor = [this](App& a) {
    return std::make_unique<GameCursor>(a, CursorHooks{[this] { return mouse_at; }, &rng});
  };
  app.reset();
  App shell({}, std::move(services));
  auto* cursor = dynamic_cast<GameCursor*>(shell.cursor.get());
  ASSERT_NE(cursor, nullptr);
  shell.cursor->set_pointer("talk");  // the screens reach it through the shell
  EXPECT_EQ(cursor->pointer, "talk");
  shell.cursor->set_pointer("default");
  shell.frame(1.0 / 60);
  EXPECT_NEAR(cursor->_t, 1.0 / 60, 1e-12);
  const gfx::Surface window = gfx::copy_surface(SDL_GetWindowSurface(shell.window));
  Rgba seen = gfx::pixel(window.get(), 201, 151);
  seen.a = 255;  // the window's own surface may carry no alpha
  EXPECT_EQ(seen, (Rgba{20, 200, 250, 255}));
  EXPECT_NE(gfx::pixel(shell.screen.get(), 201, 151), (Rgba{20, 200, 250, 255}));  // the frame kept has none
}

// ---- The system's cursor, under a virtual X server -------------------------------------------

// These run in a child process under xvfb-run (see GameCursorXvfb below); elsewhere they
// skip.
bool on_x() {
  const char* d = std::getenv("SDL_VIDEODRIVER");
  return std::getenv("KS2_TEST_X_CURSOR") && d && std::string(d) == "x11";
}

class GameCursorOnX : public GameCursorTest {
 protected:
  void SetUp() override {
    if (!on_x()) {
      GTEST_SKIP() << "runs under a virtual X server only";
    }
  }
};

TEST_F(GameCursorOnX, TheFirstFrameGoesUpAsTheSystemsCursor) {
  auto c = make();
  ASSERT_TRUE(c->hardware);
  EXPECT_EQ(c->_scale, 1.0);
  EXPECT_EQ(c->set_calls, 1);
  EXPECT_EQ(c->_shown, (std::pair<std::string, int>{"default", 0}));
  ASSERT_EQ(c->_os_cursors["default"].size(), 8u);
  EXPECT_EQ(SDL_GetCursor(), c->_os_cursors["default"][0]);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  // Nothing of the pointer is drawn into the frame (the trail is).
  gfx::Surface s = gfx::make_surface({400, 300}, false);
  c->draw(s.get());
  EXPECT_EQ(gfx::pixel(s.get(), 200, 150), (Rgba{0, 0, 0, 255}));
  // The current kind again: nothing at all.
  c->set_pointer("default");
  EXPECT_EQ(c->set_calls, 1);
}

TEST_F(GameCursorOnX, FramesGoUpOnlyWhenTheyChange) {
  auto c = make();
  EXPECT_TRUE(c->_show(0));
  EXPECT_EQ(c->set_calls, 1);
  EXPECT_TRUE(c->_show(9));  // frame 1 of 8, recorded as 9
  EXPECT_EQ(c->set_calls, 2);
  EXPECT_EQ(c->_shown, (std::pair<std::string, int>{"default", 9}));
  EXPECT_EQ(SDL_GetCursor(), c->_os_cursors["default"][1]);
  c->_show_arrow();
  EXPECT_EQ(c->set_calls, 3);
  EXPECT_EQ(c->_shown, (std::pair<std::string, int>{"arrow", 0}));
  EXPECT_NE(SDL_GetCursor(), c->_os_cursors["default"][1]);
  EXPECT_TRUE(c->_show(9));  // set again after the arrow
  EXPECT_EQ(c->set_calls, 4);
  // The glint while the client has a say: 12 changes a second at most.
  c->_t = 0.0;
  c->_shown.reset();
  const int before = c->set_calls;
  for (int i = 0; i < 60; ++i) c->update(1.0 / 60);
  EXPECT_GE(c->set_calls - before, 12);  // the first put-up, then one per twelfth
  EXPECT_LE(c->set_calls - before, 13);
  app->focused = false;
  app->pointer_in = false;
  const int held = c->set_calls;
  for (int i = 0; i < 30; ++i) c->update(1.0 / 60);
  EXPECT_EQ(c->set_calls, held);  // no say: the glint stands
}

// A glint frame that looks as the one up is not put up again: the system's cursor stays.
TEST_F(GameCursorOnX, AGlintFrameThatLooksTheSameIsNotPutUp) {
  write_looks(art, "system/mouse9.ani", {0, 0, 1, 1});
  auto c = make();
  c->_t = 0.0;
  c->set_pointer("skill");
  const int before = c->set_calls;
  const SDL_Cursor* first = SDL_GetCursor();
  for (int i = 0; i < 60; ++i) c->update(1.0 / 60);
  // Frames 0 and 1, then 2 and 3, look alike: the image changes 6 times a second.
  EXPECT_GE(c->set_calls - before, 5);
  EXPECT_LE(c->set_calls - before, 6);
  c->_t = 0.0;
  c->_shown.reset();
  c->update(0.0);
  EXPECT_EQ(SDL_GetCursor(), first);
  const int held = c->set_calls;
  c->update(1.0 / 12);  // frame 1, which looks as frame 0
  EXPECT_EQ(c->set_calls, held);
  EXPECT_EQ(SDL_GetCursor(), first);
}

// The system's glint asks for a pass only while this client sets the cursor.
TEST_F(GameCursorOnX, WithoutASayTheGlintAsksForNoPass) {
  auto c = make();
  c->motes.clear();
  c->_t = 0.0;
  struct Case {
    bool focused, pointer_in;
    std::optional<double> due;
  } cases[] = {{true, false, 1.0 / 12}, {false, true, 1.0 / 12}, {false, false, std::nullopt}};
  for (const Case& k : cases) {
    app->focused = k.focused;
    app->pointer_in = k.pointer_in;
    const std::optional<double> due = c->next_change();
    ASSERT_EQ(due.has_value(), k.due.has_value()) << k.focused << k.pointer_in;
    if (due) {
      EXPECT_NEAR(*due, *k.due, 1e-9);
    }
  }
}

TEST_F(GameCursorOnX, EachKindBuildsItsOwnCursorsOnce) {
  auto c = make();
  c->_t = 1.0;
  c->set_pointer("talk");
  EXPECT_EQ(SDL_GetCursor(), c->_os_cursors["talk"][0]);
  c->set_pointer("attack");
  c->set_pointer("pvp");
  ASSERT_EQ(c->_os_cursors.count("attack"), 1u);
  ASSERT_EQ(c->_os_cursors.count("pvp"), 1u);
  EXPECT_NE(c->_os_cursors["attack"][0], c->_os_cursors["pvp"][0]);
  // Back to the gem at t = 1.0: frame 4, from the cache.
  const SDL_Cursor* cached = c->_os_cursors["default"][4];
  c->set_pointer("default");
  EXPECT_EQ(c->_shown, (std::pair<std::string, int>{"default", 4}));
  EXPECT_EQ(SDL_GetCursor(), cached);
  EXPECT_EQ(c->_os_cursors.size(), 4u);
}

TEST_F(GameCursorOnX, OverTheChatWindowTheArrowShowsUntilThePointerReturns) {
  auto c = make();
  chat().open = true;
  chat().mouse_over_ = true;
  c->update(1.0 / 60);
  EXPECT_EQ(c->_shown, (std::pair<std::string, int>{"arrow", 0}));
  const SDL_Cursor* arrow = SDL_GetCursor();
  c->set_pointer("talk");  // changes the pointer, not the system's cursor
  EXPECT_EQ(c->pointer, "talk");
  EXPECT_EQ(SDL_GetCursor(), arrow);
  chat().mouse_over_ = false;
  c->update(1.0 / 60);
  EXPECT_EQ(c->_shown, (std::pair<std::string, int>{"talk", 0}));
  EXPECT_EQ(SDL_GetCursor(), c->_os_cursors["talk"][0]);
}

TEST_F(GameCursorOnX, ARefusedCursorKeepsWhatIsUp) {
  // A hotspot outside its frame is refused by the system.
  art.write_pointer("system/mouse9.ani", 1, {8, 8}, {20, 20});
  auto c = make();
  const int calls = c->set_calls;
  const SDL_Cursor* up = SDL_GetCursor();
  c->set_pointer("skill");
  EXPECT_EQ(c->pointer, "skill");
  EXPECT_EQ(c->set_calls, calls);
  EXPECT_EQ(SDL_GetCursor(), up);
  EXPECT_FALSE(c->_os_cursors.contains("skill"));
  EXPECT_FALSE(c->_show(0));
}

TEST(GameCursorOnXStart, ARefusedFirstCursorFallsBackToTheDrawnPointer) {
  if (!on_x()) {
    GTEST_SKIP() << "runs under a virtual X server only";
  }
  test::KitArt art;
  art.write_pointer("system/mouse0.ani", 2, {8, 8}, {30, 30});
  test::ShellRig rig;
  auto app = test::make_kit_app(rig, art);
  core::Pcg64 rng(1);
  GameCursor c(*app, {[] { return Point{10, 10}; }, &rng});
  EXPECT_FALSE(c.hardware);
  EXPECT_EQ(c.set_calls, 0);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
}

TEST(GameCursorOnXStart, TheSwitchForcesTheDrawnPointerAndTheWindowsScaleSizesTheCursors) {
  if (!on_x()) {
    GTEST_SKIP() << "runs under a virtual X server only";
  }
  test::KitArt art;
  art.write_pointer("system/mouse0.ani", 2, {8, 8}, {0, 0});
  core::Pcg64 rng(1);
  {
    test::ScopedEnv soft("KS2_SOFT_CURSOR", " 1 ");
    test::ShellRig rig;
    auto app = test::make_kit_app(rig, art);
    GameCursor c(*app, {[] { return Point{10, 10}; }, &rng});
    EXPECT_FALSE(c.hardware);
  }
  {
    test::ScopedEnv soft("KS2_SOFT_CURSOR", "true");
    test::ShellRig rig;
    auto app = test::make_kit_app(rig, art, {.size = std::pair{1024, 768}});
    GameCursor c(*app, {[] { return Point{10, 10}; }, &rng});
    EXPECT_TRUE(c.hardware);
    EXPECT_DOUBLE_EQ(c._scale, 1.28);  // no display scale here; the window's alone
  }
}

TEST(GameCursorXvfb, TheSystemsCursorUnderAVirtualXServer) {
  if (std::getenv("KS2_TEST_X_CURSOR")) {
    GTEST_SKIP() << "already the child";
  }
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "xvfb-run is not installed";
  }
  // The server is kept from resetting when the last client goes (each test closes its
  // window), so that the next test never meets it mid-reset. Under the leak checker the
  // system's D-Bus library keeps a buffer of the X driver's connection past exit; the
  // tree's suppressions leave that one out.
  std::string log;
  const int status = test::run_self_in_xvfb("KS2_TEST_X_CURSOR", "GameCursorOnX*", log);
  EXPECT_EQ(status, 0) << log;
  EXPECT_NE(log.find("[  PASSED  ] 9 tests"), std::string::npos) << log;
  EXPECT_EQ(log.find("SKIPPED"), std::string::npos) << log;
}

}  // namespace
}  // namespace ks2::client::screens::gamecursor
