// The world sprite sets and the character sprite: facings, listed and derived sets, the
// walk through the banks on an injected clock, the decode budget, and the frames that
// fail after construction.
#include "client/world/charsprite.h"

#include <gtest/gtest.h>

#include "client/assets/decoders.h"
#include "client/world/cover.h"
#include "client/world/shadow.h"
#include "client/world/warteam.h"
#include "core/error.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_sheet.h"

namespace ks2::client::world::charsprite {
namespace {

constexpr double HUE = assets::vexa::UI_HUE_ROTATION;

TEST(Facings, FromVector) {
  for (int prev = 0; prev < 4; ++prev) {
    EXPECT_EQ(facing_from_vector(1, -1, prev), DIR_NE);
    EXPECT_EQ(facing_from_vector(-1, 1, prev), DIR_SW);
    EXPECT_EQ(facing_from_vector(-1, -1, prev), DIR_NW);
    EXPECT_EQ(facing_from_vector(1, 1, prev), DIR_SE);
    EXPECT_EQ(facing_from_vector(0, 0, prev), prev);
  }
  const std::array<std::array<int, 4>, 10> cases{{
      {1, 0, DIR_SW, DIR_SE},
      {1, 0, DIR_NW, DIR_NE},
      {-1, 0, DIR_SE, DIR_SW},
      {0, 1, DIR_NE, DIR_SE},
      {0, -1, DIR_SW, DIR_NW},
      {0, 1, DIR_NW, DIR_SW},
      {-1, 0, DIR_NW, DIR_NW},
      {0, -1, DIR_NW, DIR_NW},
      {0, -1, DIR_SE, DIR_NE},
      {1, 0, DIR_SE, DIR_SE},
  }};
  for (const auto& [dx, dy, prev, want] : cases) {
    EXPECT_EQ(facing_from_vector(dx, dy, prev), want) << dx << "," << dy << " from " << prev;
  }
}

TEST(Facings, SheetPathsAndListedSets) {
  EXPECT_EQ(npc::world_sheet(5), "npc/Npc005a.mda");
  EXPECT_EQ(npc::world_sheet(159), "npc/Npc159a.mda");
  EXPECT_EQ(npc::world_sheet(1234), "npc/Npc1234a.mda");
  EXPECT_EQ(WORLD_SETS().size(), 25u);
  EXPECT_FALSE(WORLD_SETS().at(5).walk);
  for (const Span& s : *WORLD_SETS().at(1).walk) EXPECT_NE(s.start, 92);
  EXPECT_EQ(WORLD_SETS().at(18).walk->at(DIR_NW), (Span{0, 2}));
  EXPECT_EQ(idle_fps_of(11), 15.0);
  EXPECT_EQ(idle_fps_of(1), IDLE_FPS);
}

class Sprites : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    testing::reset();
    npc::testing::reset();
    shadow::testing::reset();
    cover::testing::reset();
    warteam::testing::reset();
  }
  // Sheet 1 as the listed set reads it: 160 pictures, frame i anchored at (1, 1 + i % 7).
  void write_sheet_one(int broken = -1) {
    test::WorldSheet w;
    for (int i = 0; i < 160; ++i) {
      w.frame("f" + std::to_string(i),
              i == broken ? std::string("junk") : test::picture(2 + i % 5, 10, 1, 1 + i % 7));
    }
    dir.write("npc/Npc001a.mda", w.bytes());
  }
  SDL_Surface* frame(std::int64_t file, int index) { return store.frame(npc::world_sheet(file), index, HUE); }

  test::TempDir dir;
  assets::loader::AssetStore store{assets::vfs::ArtPath(dir.path()), assets::sheet_and_cursor_decoders()};
};

TEST_F(Sprites, WalkingThroughTheBanks) {
  write_sheet_one();
  CharacterSprite s(store, 1);
  EXPECT_EQ(s.facing, DIR_NW);
  EXPECT_FALSE(s.moving);
  EXPECT_EQ(s._current()->first, frame(1, 38));
  s.update(0.25);  // 8 frames a second: frame 2 of the stand
  EXPECT_EQ(s._index(), 40);

  s.set_motion(true, -1, 1);  // south-west
  EXPECT_EQ(s.facing, DIR_SW);
  EXPECT_EQ(s._t, 0.0);
  for (int i = 0; i < 17; ++i) {
    EXPECT_EQ(s._index(), 140 + i % 16) << i;
    s.step_walk();
  }
  s.update(0.1);
  s.set_motion(true, 1, 1);  // a turn restarts the walk, not the clock
  EXPECT_EQ(s.facing, DIR_SE);
  EXPECT_EQ(s._index(), 124);
  EXPECT_EQ(s._t, 0.1);
  s.set_motion(true, 0, 0);  // same motion: nothing changes
  EXPECT_EQ(s.facing, DIR_SE);
  s.set_motion(false);  // stopping restarts the stand and keeps the facing
  EXPECT_EQ(s._t, 0.0);
  EXPECT_EQ(s._index(), 57);
  EXPECT_EQ(s._current()->first, frame(1, 57));
}

TEST_F(Sprites, StrideRatesAndGliding) {
  struct Case {
    std::int64_t file;
    double per_tick;
  };
  for (auto [file, per_tick] : {Case{1, 1.0}, Case{17, 0.75}, Case{18, 0.625}, Case{5, 1.0}}) {
    CharacterSprite s(store, file);  // listed sheets are not opened here
    s.set_motion(true, -1, 1);
    s.step_walk();
    EXPECT_DOUBLE_EQ(s._walk_pos, per_tick) << file;
  }
  CharacterSprite mage(store, 5);
  EXPECT_EQ(mage.walk, mage.idle);  // glides on its stand
}

TEST_F(Sprites, HoldsPlayTheStand) {
  write_sheet_one();
  CharacterSprite s(store, 1);
  s.idle_holds = Holds{std::vector<double>{3, 3, 4}, {3, 3, 4}, {3, 3, 4}, {3, 3, 4}};
  s.idle[DIR_NW] = Span{38, 3};
  s.update(0.25);  // tick 8 of a 10-tick cycle: past frames 0 and 1
  EXPECT_EQ(s._index(), 40);
  s.update(0.06);  // tick 10: the cycle starts again
  EXPECT_EQ(s._index(), 38);
  s.idle_holds = Holds{std::vector<double>{0.2, 0.2}, {}, {0.2, 0.2}, {}};
  s.idle[DIR_NW] = Span{38, 2};
  EXPECT_EQ(s._index(), 38);  // a cycle under one tick counts as one
  s.idle_holds = Holds{std::vector<double>{0, 0}, {}, {0, 0}, {}};
  EXPECT_EQ(s._index(), 39);  // no hold takes the tick: the last frame
}

TEST_F(Sprites, DecodeBudget) {
  write_sheet_one();
  CharacterSprite s(store, 1);
  int asked = 0;
  s.gate = [&] {
    ++asked;
    return false;
  };
  const auto first = s._current();
  ASSERT_TRUE(first);  // the first frame never asks
  EXPECT_EQ(asked, 0);
  s.update(0.125);  // the next stand frame, not decoded yet: refused
  EXPECT_EQ(s._current(), first);
  EXPECT_EQ(asked, 1);
  frame(1, 39);  // decoded by someone else: shown without asking
  EXPECT_EQ(s._current()->first, frame(1, 39));
  EXPECT_EQ(asked, 1);
}

TEST_F(Sprites, AFrameThatFailsIsNotTriedAgainNorSpendsTheBudget) {
  write_sheet_one(39);  // the second stand frame facing north-west does not decode
  CharacterSprite s(store, 1);
  int asked = 0;
  s.gate = [&] {
    ++asked;
    return true;
  };
  const auto first = s._current();
  ASSERT_TRUE(first);
  s.update(0.125);  // frame 39: asked once, fails, the last good frame stays
  EXPECT_EQ(s._index(), 39);
  EXPECT_EQ(s._current(), first);
  EXPECT_EQ(asked, 1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(s._current(), first);
  EXPECT_EQ(asked, 1);              // later draws neither retry it nor take a grant from the others
  EXPECT_EQ(s.head(100), 100 - 7);  // the top edges skip it
}

// The store lets frames go past its budget: the sprite asks again for a frame the store
// let go, and the one it shows stays alive while the decode budget keeps it on screen.
TEST_F(Sprites, AFrameTheStoreLetsGoIsAskedForAgainOrKeptAliveWhileShown) {
  write_sheet_one();
  const std::string rel = npc::world_sheet(1);
  CharacterSprite s(store, 1);
  EXPECT_EQ(s._current()->first, frame(1, 38));
  store.frame_budget = 1;  // every new frame lets the older ones go
  frame(1, 60);
  ASSERT_FALSE(store.cached(rel, 38, HUE));
  EXPECT_EQ(s._current()->first, frame(1, 38));  // asked for again, not the one let go
  EXPECT_TRUE(store.cached(rel, 38, HUE));

  s.gate = [] { return false; };  // no frame may be decoded now
  SDL_Surface* shown = s._current()->first;
  frame(1, 60);  // frame 38 goes again
  ASSERT_FALSE(store.cached(rel, 38, HUE));
  s.update(0.125);  // frame 39, not decoded and refused: the last frame stays on screen
  ASSERT_EQ(s._current()->first, shown);
  EXPECT_EQ(shown->w, 2 + 38 % 5);  // and is still a live surface
  gfx::Surface field = gfx::make_surface({64, 64}, false);
  s.draw(field.get(), 32, 32);
}

TEST_F(Sprites, MissingSheetDrawsNothingAndLogsOnce) {
  test::LogCapture log;
  CharacterSprite a(store, 2);  // listed, and not on disk
  CharacterSprite b(store, 2);
  gfx::Surface field = gfx::make_surface({64, 64}, false);
  gfx::fill(field.get(), {10, 20, 30, 255});
  for (int i = 0; i < 3; ++i) {
    a.draw(field.get(), 32, 32);
    b.draw(field.get(), 32, 32);
    a.update(0.2);
  }
  EXPECT_FALSE(a._current());
  EXPECT_EQ(a.top(50), 50);
  EXPECT_EQ(a.head(50), 50);
  EXPECT_EQ(a.stand_top(50), 50);
  EXPECT_EQ(gfx::pixel(field.get(), 32, 30), (gfx::Rgba{10, 20, 30, 255}));
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.contains("npc/Npc002a.mda", "ks2.charsprite"));
}

TEST_F(Sprites, BadFrameKeepsTheLastGoodOne) {
  write_sheet_one(39);
  test::LogCapture log;
  CharacterSprite s(store, 1);
  SDL_Surface* good = s._current()->first;
  s.update(0.125);  // frame 39 does not decode
  EXPECT_EQ(s._current()->first, good);
  gfx::Surface field = gfx::make_surface({64, 64}, false);
  s.draw(field.get(), 32, 32);
  s.update(0.125);
  EXPECT_EQ(s._current()->first, frame(1, 40));
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_GT(s.head(100), 0);  // the bad frame is skipped
}

TEST_F(Sprites, DerivedSets) {
  auto sheet = [&](std::int64_t file, int groups, std::vector<std::pair<int, int>> commands) {
    test::WorldSheet w;
    std::vector<int> firsts;
    for (int g = 0; g < groups; ++g)
      firsts.push_back(w.run(std::string("g") + static_cast<char>('a' + g), 3 + g % 2));
    for (auto [cmd, g] : commands) w.command_on(cmd, firsts[static_cast<std::size_t>(g)]);
    dir.write(npc::world_sheet(file), w.bytes());
    return firsts;
  };
  auto f = sheet(300, 8, {});
  SpriteSet a = derived_sets(store, npc::world_sheet(300), 300);
  EXPECT_EQ(a.idle, (Bank{Span{f[0], 3}, Span{f[1], 4}, Span{f[2], 3}, Span{f[3], 4}}));
  ASSERT_TRUE(a.walk);
  EXPECT_EQ(*a.walk, (Bank{Span{f[4], 3}, Span{f[5], 4}, Span{f[6], 3}, Span{f[7], 4}}));
  ASSERT_TRUE(a.idle_holds);
  for (int facing = 0; facing < 4; ++facing) {
    EXPECT_EQ((*a.idle_holds)[static_cast<std::size_t>(facing)].size(),
              static_cast<std::size_t>(a.idle[static_cast<std::size_t>(facing)].count));
  }

  f = sheet(301, 8, {{0, 4}, {2, 6}});  // the stand is groups 5 to 8
  SpriteSet b = derived_sets(store, npc::world_sheet(301), 301);
  EXPECT_EQ(b.idle[0], (Span{f[4], 3}));
  ASSERT_TRUE(b.walk);
  EXPECT_EQ(b.walk->at(0), (Span{f[0], 3}));

  sheet(302, 6, {});
  EXPECT_FALSE(derived_sets(store, npc::world_sheet(302), 302).walk);
  sheet(303, 10, {});
  EXPECT_FALSE(derived_sets(store, npc::world_sheet(303), 303).walk);
  CharacterSprite six(store, 302);
  EXPECT_EQ(six.walk, six.idle);
  EXPECT_TRUE(six.idle_holds);
}

TEST_F(Sprites, SheetWithoutAStandIsRefused) {
  test::WorldSheet w;
  w.stray();
  dir.write("npc/Npc400a.mda", w.bytes());
  EXPECT_THROW(CharacterSprite(store, 400), core::DecodeError);
  EXPECT_ANY_THROW(CharacterSprite(store, 401));  // no sheet at all
}

TEST_F(Sprites, DrawingTintsMarksAndCover) {
  write_sheet_one();
  CharacterSprite s(store, 1);
  gfx::Surface field = gfx::make_surface({64, 64}, false);
  gfx::fill(field.get(), {255, 255, 255, 255});
  // Frame 38: 5 x 10 anchored at (1, 4); it covers x 31..35, y 28..37 when standing on (32, 32).
  const gfx::Rgba plain = gfx::pixel(frame(1, 38), 0, 0);
  // A tint wins over the war team's marking: the frame itself, reddened, where it stands.
  s.draw(field.get(), 32, 32, gfx::Rgba{255, 0, 0, 255}, 0.0, 1);
  EXPECT_EQ(gfx::pixel(field.get(), 31, 28), (gfx::Rgba{plain.r, 0, 0, 255}));
  EXPECT_EQ(gfx::pixel(field.get(), 29, 39), (gfx::Rgba{255, 255, 255, 255}));
  EXPECT_EQ(warteam::testing::cached(), 0u);
  // Under full cover the tinted copy is shaded for this one draw and never kept.
  s.draw(field.get(), 32, 32, gfx::Rgba{255, 0, 0, 255}, 1.0, 1);
  EXPECT_EQ(cover::testing::shaded_count(), 0u);
  EXPECT_NE(gfx::pixel(field.get(), 31, 28), (gfx::Rgba{plain.r, 0, 0, 255}));

  // A war team without a tint: the marked frame, grown by its pad and outlined in the
  // team's colour, drawn so that the figure stays where it stands.
  gfx::fill(field.get(), {255, 255, 255, 255});
  s.draw(field.get(), 32, 32, std::nullopt, 0.0, warteam::RED);
  const warteam::Rgb red = warteam::colour(warteam::RED);
  EXPECT_EQ(gfx::pixel(field.get(), 29, 39), (gfx::Rgba{red.r, red.g, red.b, 255}));
  EXPECT_EQ(warteam::testing::cached(), 1u);
  // Under full cover the marked frame is shaded once and kept.
  s.draw(field.get(), 32, 32, std::nullopt, 1.0, warteam::RED);
  EXPECT_EQ(cover::testing::shaded_count(), 1u);
  EXPECT_NE(gfx::pixel(field.get(), 29, 39), (gfx::Rgba{red.r, red.g, red.b, 255}));

  // Neither: the plain frame, unshaded in the open.
  gfx::fill(field.get(), {255, 255, 255, 255});
  s.draw(field.get(), 32, 32);
  EXPECT_EQ(gfx::pixel(field.get(), 31, 28), plain);
  EXPECT_EQ(gfx::pixel(field.get(), 29, 39), (gfx::Rgba{255, 255, 255, 255}));
  EXPECT_EQ(warteam::testing::cached(), 1u);
  EXPECT_EQ(cover::testing::shaded_count(), 1u);
  EXPECT_EQ(s.shadow_canvas(), 4);  // the median canvas of frames 38..56
}

TEST_F(Sprites, TopEdges) {
  write_sheet_one();
  CharacterSprite s(store, 1);
  EXPECT_EQ(s.top(100), 100 - (1 + 38 % 7));
  EXPECT_EQ(s.head(100), 100 - 7);
  int decoded_before = static_cast<int>(store.surface_count());
  s.gate = [] { return false; };
  EXPECT_EQ(s.stand_top(100), 100 - 7);  // head decoded every stand frame already
  EXPECT_EQ(static_cast<int>(store.surface_count()), decoded_before);
  s.set_motion(true, 1, -1);
  s.set_motion(false);
  EXPECT_EQ(s.facing, DIR_NE);
  EXPECT_EQ(s.stand_top(100), 100 - 7);  // afresh for the new facing
}

TEST_F(Sprites, StandTopClimbsUnderAGate) {
  write_sheet_one();
  CharacterSprite s(store, 1);
  s.gate = [] { return false; };
  s._current();  // frame 38 (ay 4) decoded
  EXPECT_EQ(s.stand_top(100), 96);
  frame(1, 41);  // ay 1 + 41 % 7 = 7
  EXPECT_EQ(s.stand_top(100), 93);
}

}  // namespace
}  // namespace ks2::client::world::charsprite
