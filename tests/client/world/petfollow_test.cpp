// The pet trail, the follow pet's banks, placement and steps, its warming order under an
// injected clock, its frame choice and drawing, and the sheets and frames that fail.
#include "client/world/petfollow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "client/assets/decoders.h"
#include "client/world/charsprite.h"
#include "client/world/cover.h"
#include "client/world/shadow.h"
#include "core/error.h"
#include "tests/support/cell_font.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_sheet.h"

namespace ks2::client::world::petfollow {
namespace {

constexpr double HUE = assets::vexa::UI_HUE_ROTATION;
constexpr double EPS = 1e-3;

// ---- PetTrail ----------------------------------------------------------------------------

TEST(Trail, EmptyAndSinglePoint) {
  PetTrail t;
  EXPECT_FALSE(t.point_back(0));
  EXPECT_FALSE(t.tail());
  t.push(5, 6);
  for (double d : {0.0, 1.0, 90.0}) EXPECT_FALSE(t.point_back(d)) << d;
  EXPECT_EQ(t.tail(), (Point{5, 6}));
  t.clear();
  EXPECT_TRUE(t.points().empty());
}

TEST(Trail, SeedRunsBehindTheFacing) {
  PetTrail t;
  t.seed(400, 300, npc::DIR_NE);
  ASSERT_EQ(t.points().size(), 33u);
  EXPECT_NEAR(t.points()[1].x, 397.017, EPS);
  EXPECT_NEAR(t.points()[1].y, 302.983, EPS);
  EXPECT_NEAR(t.points().back().x, 304.541, EPS);
  EXPECT_NEAR(t.points().back().y, 395.459, EPS);
  auto p = t.point_back(90);
  ASSERT_TRUE(p);
  EXPECT_NEAR(p->x, 336.360, EPS);
  EXPECT_NEAR(p->y, 363.640, EPS);
  EXPECT_FALSE(t.point_back(135.01));

  // facing -> the sign of the run's (dx, dy)
  const std::array<std::array<int, 3>, 4> runs{
      {{npc::DIR_NE, -1, 1}, {npc::DIR_SW, 1, -1}, {npc::DIR_NW, 1, 1}, {npc::DIR_SE, -1, -1}}};
  for (const auto& [facing, sx, sy] : runs) {
    t.seed(0, 0, facing);
    EXPECT_EQ(t.points().front(), (Point{0, 0}));
    EXPECT_EQ(std::signbit(t.points().back().x), sx < 0) << facing;
    EXPECT_EQ(std::signbit(t.points().back().y), sy < 0) << facing;
  }
}

TEST(Trail, PushesMemoAndTheLimit) {
  PetTrail t;
  t.push(0, 0);
  t.push(10, 0);
  const auto first = t.point_back(5);
  ASSERT_TRUE(first);
  EXPECT_NEAR(first->x, 5, EPS);
  t.push(10, 0);  // the newest point again: nothing changes
  EXPECT_EQ(t.points().size(), 2u);
  EXPECT_EQ(t.point_back(5), first);
  t.push(0, 0);  // equal to an older point: recorded
  EXPECT_EQ(t.points().size(), 3u);
  auto after = t.point_back(5);  // computed afresh on the new path
  ASSERT_TRUE(after);
  EXPECT_NEAR(after->x, 5, EPS);
  EXPECT_EQ(t.points().front(), (Point{0, 0}));

  t.clear();
  for (int i = 0; i < 70; ++i) t.push(i, 0);
  ASSERT_EQ(t.points().size(), TRAIL_POINTS);
  EXPECT_EQ(t.points().front(), (Point{69, 0}));
  EXPECT_EQ(t.points().back(), (Point{6, 0}));
}

TEST(Trail, DistanceFollowsTheCorner) {
  PetTrail t;
  t.push(60, 50);  // oldest: the far end of the second leg
  t.push(0, 50);
  t.push(0, 0);  // newest
  auto p = t.point_back(80);
  ASSERT_TRUE(p);
  EXPECT_NEAR(p->x, 30, EPS);
  EXPECT_NEAR(p->y, 50, EPS);
  EXPECT_FALSE(t.point_back(111));
}

// ---- Banks -------------------------------------------------------------------------------

TEST(Banks, WalkGroupsAndFour) {
  auto spans = [](int n) {
    std::vector<Span> v;
    for (int i = 0; i < n; ++i) v.push_back({i * 4, 4});
    return v;
  };
  const auto eight = spans(8);
  const std::vector<Span> first(eight.begin(), eight.begin() + 4);
  const std::vector<Span> last(eight.begin() + 4, eight.end());
  EXPECT_EQ(FollowPet::_walk_groups(eight, first), last);
  EXPECT_EQ(FollowPet::_walk_groups(eight, last), first);
  EXPECT_FALSE(FollowPet::_walk_groups(spans(9), first));
  EXPECT_FALSE(FollowPet::_walk_groups(spans(7), first));
  EXPECT_FALSE(FollowPet::_walk_groups(eight, spans(3)));

  EXPECT_TRUE(FollowPet::_four(std::nullopt).empty());
  EXPECT_TRUE(FollowPet::_four(std::vector<Span>{}).empty());
  const std::vector<std::pair<int, std::vector<int>>> cases{
      {1, {0, 0, 0, 0}}, {2, {0, 4, 4, 4}}, {3, {0, 4, 8, 8}}, {4, {0, 4, 8, 12}}, {6, {0, 4, 8, 12}}};
  for (const auto& [n, starts] : cases) {
    const auto four = FollowPet::_four(spans(n));
    ASSERT_EQ(four.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(four[i].start, starts[i]) << n << " " << i;
  }
}

// ---- The pet -------------------------------------------------------------------------------

class Pets : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    npc::testing::reset();
    shadow::testing::reset();
    charsprite::testing::reset();
    cover::testing::reset();
  }

  // Sheet `file`: four stand groups of `stand` frames, then (with `walk`) four walk groups
  // of six frames; frame heights grow with the frame index so each frame is told apart.
  void write_pet(std::int64_t file, int stand = 4, bool walk = true, int broken = -1) {
    test::WorldSheet w;
    int index = 0;
    auto group = [&](const std::string& name, int count) {
      for (int i = 0; i < count; ++i, ++index) {
        w.frame(name + std::to_string(i * 2), index == broken ? test::picture(8, 10, 4, 9).substr(0, 24)
                                                              : test::picture(8, 10 + index, 4, 9 + index));
      }
    };
    for (const char* f : {"sne", "ssw", "snw", "sse"}) group(f, stand);
    if (walk) {
      for (const char* f : {"wne", "wsw", "wnw", "wse"}) group(f, 6);
    }
    dir.write(npc::world_sheet(file), w.bytes());
  }
  void write_glow(int frames) {
    test::WorldSheet w;
    for (int i = 0; i < frames; ++i) w.frame("g" + std::to_string(i), test::picture(6 + i, 6, 3, 5));
    dir.write(GLOW, w.bytes());
  }
  FollowPet make(std::int64_t file, std::int64_t reborn = 0) {
    return FollowPet(store, PetRecord{7, file, "Fluff"}, "Ann", reborn, font, [this] { return now; });
  }
  std::size_t decoded(const FollowPet& p) {
    std::size_t n = 0;
    for (Bank b : {IDLE, WALK}) {
      for (int f = 0; f < 4; ++f) n += p.frames(b, f).size();
    }
    return n;
  }

  double now = 100.0;
  std::shared_ptr<test::CellFont> font = std::make_shared<test::CellFont>(6, 12, 12, 10);
  test::TempDir dir;
  assets::loader::AssetStore store{assets::vfs::ArtPath(dir.path()), assets::sheet_and_cursor_decoders()};
};

TEST_F(Pets, AFreshPet) {
  write_pet(1234);
  FollowPet p = make(1234);
  EXPECT_EQ(p.rel, "npc/Npc1234a.mda");
  EXPECT_EQ(p.uid, 7);
  EXPECT_EQ(p.facing, npc::DIR_SW);
  EXPECT_EQ(p.x, 0.0);
  EXPECT_EQ(p.y, 0.0);
  EXPECT_FALSE(p.moving);
  EXPECT_EQ(p._tick, 0);
  EXPECT_FALSE(p.whole);
  EXPECT_EQ(decoded(p), 1u);
  ASSERT_EQ(p.frames(IDLE, npc::DIR_SW).size(), 1u);
  EXPECT_EQ(p.frames(IDLE, npc::DIR_SW)[0].first, store.frame(p.rel, 4, HUE));
  ASSERT_TRUE(p.walk);
  EXPECT_EQ(p.idle[0], (Span{0, 4}));
  EXPECT_EQ((*p.walk)[3], (Span{34, 6}));
  EXPECT_EQ(p.label.text(), (std::pair<std::string, std::string>{"Ann's Pet", "Fluff"}));
  EXPECT_EQ(p.label.colors().first, namelabel::PET_OWNER_COLOR);
  EXPECT_EQ(p.label.colors().second, namelabel::reborn_color(0));

  // The hold tables, computed up front from the labels.
  const npc::Sheet& mda = npc::sheet(store, p.rel);
  EXPECT_EQ(p.holds(IDLE, 2), npc::world_idle_holds(npc::_frame_holds(mda, 8, 4), 1234));
  const std::vector<int> walk = npc::stretch_holds(npc::_frame_holds(mda, 22, 6), 16);
  EXPECT_EQ(p.holds(WALK, 1), std::vector<double>(walk.begin(), walk.end()));
}

TEST_F(Pets, SheetsWithoutAWalkOrAStand) {
  write_pet(5, 3, false);
  FollowPet glide = make(5);
  EXPECT_FALSE(glide.walk);
  EXPECT_TRUE(glide.holds(WALK, 0).empty());

  // One labelled group: the stand for every facing, no walk.
  test::WorldSheet one;
  one.run("idle", 3, 2, 8, 10, 4, 9);
  dir.write(npc::world_sheet(6), one.bytes());
  FollowPet single = make(6);
  for (int f = 0; f < 4; ++f) EXPECT_EQ(single.idle[static_cast<std::size_t>(f)], (Span{0, 3}));
  EXPECT_FALSE(single.walk);

  // The sheet number comes from the server: a sheet without any stand picture is refused.
  test::WorldSheet empty;
  empty.stray();
  dir.write(npc::world_sheet(8), empty.bytes());
  EXPECT_THROW(make(8), core::DecodeError);
  // So is one whose first stand frame does not decode, and a missing sheet.
  write_pet(9, 4, true, 4);
  EXPECT_THROW(make(9), core::DecodeError);
  EXPECT_ANY_THROW(make(10));
}

TEST_F(Pets, WalksOutToItsStation) {
  write_pet(1);
  FollowPet p = make(1);
  PetTrail trail;
  trail.seed(400, 300, npc::DIR_NE);
  p.walk_out(400, 300, npc::DIR_NE);
  for (int tick = 1; tick <= 14; ++tick) {
    p.step_tick(trail, 6.25);
    EXPECT_NEAR(std::hypot(p.x - 400, p.y - 300), 6.25 * tick, EPS) << tick;
    EXPECT_EQ(p.facing, npc::DIR_SW);
    EXPECT_TRUE(p.moving);
  }
  p.step_tick(trail, 6.25);  // the last 2.5 pixels
  EXPECT_NEAR(p.x, 336.360, EPS);
  EXPECT_NEAR(p.y, 363.640, EPS);
  EXPECT_TRUE(p.moving);
  const auto tick = p._tick;
  p.step_tick(trail, 6.25);
  EXPECT_FALSE(p.moving);
  EXPECT_EQ(p.facing, npc::DIR_SW);
  EXPECT_EQ(p._tick, tick + 1);
  EXPECT_EQ(p._glow_tick, 16);
}

TEST_F(Pets, StepTicks) {
  write_pet(1);
  FollowPet p = make(1);
  PetTrail trail;
  // An empty trail: the pet stays put; only the glow counts.
  p.place(3, 4);
  p.step_tick(trail, 6.25);
  EXPECT_EQ(p.x, 3.0);
  EXPECT_FALSE(p.moving);
  EXPECT_EQ(p._tick, 0);
  EXPECT_EQ(p._glow_tick, 1);

  // A path shorter than the gap: toward its oldest point.
  trail.push(50, 4);
  trail.push(60, 4);
  p.step_tick(trail, 6.25);
  EXPECT_NEAR(p.x, 9.25, EPS);
  EXPECT_EQ(p.facing, npc::DIR_SE);  // east, and south kept from south-west

  struct Case {
    double dist;
    double step;
    bool moves;
    double lands;
  };
  // (distance to the target along x, step) -> moved, where it ends
  const std::array<Case, 4> cases{
      {{0.0, 6.25, false, 0.0}, {0.5, 6.25, false, 0.0}, {0.51, 6.25, true, 0.51}, {4.0, 6.25, true, 4.0}}};
  for (const Case& c : cases) {
    PetTrail one;
    one.push(c.dist, 0);
    p.place(0, 0);
    p.facing = npc::DIR_NW;
    const auto tick = p._tick;
    p.step_tick(one, c.step);
    EXPECT_EQ(p.moving, c.moves) << c.dist;
    EXPECT_NEAR(p.x, c.lands, 1e-12) << c.dist;
    if (!c.moves) {
      EXPECT_EQ(p.facing, npc::DIR_NW);
      EXPECT_EQ(p._tick, tick + 1);
    } else {
      EXPECT_EQ(p.facing, npc::DIR_NE) << "east from north-west";
      EXPECT_EQ(p._tick, 1) << "a turn restarts the cycle";
    }
  }
  PetTrail south;
  south.push(0, 10);
  p.place(0, 0);
  p.facing = npc::DIR_NE;
  p.step_tick(south, 6.25);
  EXPECT_EQ(p.facing, npc::DIR_SE);
}

TEST_F(Pets, OwnerRebornRecoloursTheNameLine) {
  write_pet(1);
  FollowPet p = make(1);
  const int before = p.label.rebuilds();
  p.set_owner_reborn(2);
  EXPECT_EQ(p.label.colors().first, namelabel::PET_OWNER_COLOR);
  EXPECT_EQ(p.label.colors().second, (namelabel::Rgb{176, 0, 247}));
  EXPECT_EQ(p.label.rebuilds(), before + 1);
  p.set_owner_reborn(2);
  EXPECT_EQ(p.label.rebuilds(), before + 1);
}

TEST_F(Pets, WarmingOrderUnderTheBudget) {
  write_pet(1);
  FollowPet p = make(1);
  // warm(0) decodes exactly one frame, the current facing's stand first.
  p.warm(0);
  EXPECT_EQ(decoded(p), 2u);
  EXPECT_EQ(p.frames(IDLE, npc::DIR_SW).size(), 2u);

  // A walking pet that turned: that facing's walk first, then its stand.
  p.moving = true;
  p.facing = npc::DIR_NW;
  for (int i = 0; i < 6; ++i) p.warm(0);
  EXPECT_EQ(p.frames(WALK, npc::DIR_NW).size(), 6u);
  EXPECT_TRUE(p.frames(IDLE, npc::DIR_NW).empty());
  p.warm(0);
  EXPECT_EQ(p.frames(IDLE, npc::DIR_NW).size(), 1u);

  // The clock is read after each decode: a budget of three clock steps decodes three.
  int reads = 0;
  FollowPet q(store, PetRecord{1, 1, "Q"}, "Bo", 0, font, [&] { return static_cast<double>(reads++); });
  q.warm(2.5);
  EXPECT_EQ(decoded(q), 4u);
  EXPECT_FALSE(q.whole);

  // With time to spare everything arrives and `whole` is set; later calls do nothing.
  q.warm(1e9);
  EXPECT_TRUE(q.whole);
  EXPECT_EQ(decoded(q), 4u * 4u + 4u * 6u);
  const int before = reads;
  q.warm(0);
  EXPECT_EQ(reads, before);

  // A pet whose banks are all complete but not yet marked whole decodes nothing.
  FollowPet r = make(1);
  r.warm(1e9);
  EXPECT_TRUE(r.whole);
}

TEST_F(Pets, GlidingPetWarmsItsStandOnly) {
  write_pet(5, 3, false);
  FollowPet p = make(5);
  p.moving = true;
  p.warm(1e9);
  EXPECT_TRUE(p.whole);
  EXPECT_EQ(decoded(p), 12u);
  EXPECT_EQ(p._current()->first, p.frames(IDLE, p.facing)[0].first);
}

TEST_F(Pets, AFrameThatFailsLaterMarksItsBankDone) {
  write_pet(1, 4, true, 2);  // the third stand frame of north-east does not decode
  FollowPet p = make(1);
  p.facing = npc::DIR_NE;
  EXPECT_NO_THROW(p.warm(1e9));
  EXPECT_TRUE(p.whole);
  EXPECT_TRUE(p.failed(IDLE, npc::DIR_NE));
  EXPECT_EQ(p.frames(IDLE, npc::DIR_NE).size(), 2u);
  // It is not tried again, and the cycle plays over what arrived.
  EXPECT_FALSE(p._decode_next(IDLE, npc::DIR_NE));
  for (int t = 0; t < 40; ++t) {
    p._tick = t;
    auto f = p._current();
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->first == p.frames(IDLE, 0)[0].first || f->first == p.frames(IDLE, 0)[1].first);
  }

  // A facing whose first stand frame fails shows the last frame drawn.
  write_pet(2, 4, false, 12);  // first stand frame of south-east
  FollowPet q = make(2);
  const auto shown = q._current();
  ASSERT_TRUE(shown);
  q.facing = npc::DIR_SE;
  SDL_Surface* field = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
  EXPECT_NO_THROW(q.draw(field, 0, 0));
  EXPECT_EQ(q._current()->first, shown->first);
  EXPECT_TRUE(q.failed(IDLE, npc::DIR_SE));
  SDL_FreeSurface(field);
}

TEST_F(Pets, FrameChoiceOverAFillingBank) {
  write_pet(1, 6);
  FollowPet p = make(1);
  p.facing = npc::DIR_NE;
  const auto& holds = p.holds(IDLE, npc::DIR_NE);
  ASSERT_EQ(holds.size(), 6u);
  // No stand frame of the facing yet: one is decoded on the spot.
  ASSERT_TRUE(p._current());
  EXPECT_EQ(p.frames(IDLE, npc::DIR_NE).size(), 1u);
  p._decode_next(IDLE, npc::DIR_NE);
  p._decode_next(IDLE, npc::DIR_NE);
  const double cycle = holds[0] + holds[1] + holds[2];
  p._tick = static_cast<std::int64_t>(std::ceil(cycle));  // just past one cycle of what arrived
  const double t = std::fmod(static_cast<double>(p._tick), cycle);
  const std::size_t want = t < holds[0] ? 0 : t < holds[0] + holds[1] ? 1 : 2;
  EXPECT_EQ(p._current()->first, p.frames(IDLE, npc::DIR_NE)[want].first);

  // A walking pet without walk frames for its facing shows its stand meanwhile.
  p.moving = true;
  EXPECT_TRUE(p.frames(WALK, npc::DIR_NE).empty());
  EXPECT_EQ(p._current()->first, p.frames(IDLE, npc::DIR_NE)[want].first);
  p._decode_next(WALK, npc::DIR_NE);
  EXPECT_EQ(p._current()->first, p.frames(WALK, npc::DIR_NE)[0].first);
}

class Drawn : public Pets {
 protected:
  void SetUp() override {
    Pets::SetUp();
    field.reset(SDL_CreateRGBSurfaceWithFormat(0, 200, 200, 32, SDL_PIXELFORMAT_ARGB8888));
    gfx::fill(field.get(), {10, 20, 30, 255});
  }
  gfx::Surface field;
};

TEST_F(Drawn, ScreenPointsAreCutTowardZero) {
  write_pet(1);
  FollowPet p = make(1);
  const Frame cur = *p._current();
  const auto& [frame, anchor] = cur;
  const struct {
    double x;
    int want;
  } cases[] = {{100.7, 100}, {-0.5, 0}, {50.0, 50}};
  for (const auto& c : cases) {
    gfx::fill(field.get(), {10, 20, 30, 255});
    p.place(c.x, 80.0);
    p.draw(field.get(), 0, 0);
    const int left = c.want - anchor.first;
    const int top = 80 - anchor.second;
    // The frame's right column is drawn, the one right of it is ground.
    EXPECT_NE(gfx::pixel(field.get(), left + frame->w - 1, top + 1), (gfx::Rgba{10, 20, 30, 255})) << c.x;
    EXPECT_EQ(gfx::pixel(field.get(), left + frame->w, top + 1), (gfx::Rgba{10, 20, 30, 255})) << c.x;
  }
  // A pet far outside any screen draws nothing and does not fail.
  p.place(1e300, 0);
  EXPECT_NO_THROW(p.draw(field.get(), 0, 0));
}

TEST_F(Drawn, ShinyGlowFramesAndAMissingGlowSheet) {
  write_pet(1);
  FollowPet p = make(1);
  p.shiny = true;
  p.place(100, 150);
  p.draw(field.get(), 0, 0);  // no glow sheet: no sparkle, never tried again
  EXPECT_TRUE(p._glow_frames().empty());
  write_glow(3);
  EXPECT_TRUE(p._glow_frames().empty());
  ASSERT_TRUE(p._body);
  const Frame cur = *p._current();
  const auto& [frame, anchor] = cur;
  EXPECT_EQ(*p._body, anchor.second - frame->h / 2);

  FollowPet q = make(1);
  q.shiny = true;
  q.place(100, 150);
  ASSERT_EQ(q._glow_frames().size(), 3u);
  // Ticks 0 and 1 show glow frame 0, 2 and 3 frame 1, 6 frame 0 again: the frames differ in width.
  const std::array<std::pair<int, int>, 5> ticks{{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {6, 0}}};
  for (const auto& [tick, index] : ticks) {
    q._glow_tick = tick;
    gfx::fill(field.get(), {10, 20, 30, 255});
    q.draw(field.get(), 0, 0);
    const int cy = 150 - *q._body;
    const int gx = 100 - 3;  // the glow's anchor x
    const int gy = cy + GLOW_NATIVE_H / 2 - 5;
    const int right = gx + 6 + index;  // first column past the glow frame
    const gfx::Rgba inside = gfx::pixel(field.get(), right - 1, gy);
    const gfx::Rgba past = gfx::pixel(field.get(), right, gy);
    EXPECT_NE(inside, (gfx::Rgba{10, 20, 30, 255})) << tick;
    EXPECT_EQ(past, (gfx::Rgba{10, 20, 30, 255})) << tick;
  }
}

TEST_F(Drawn, APetFollowsItsOwnerThroughATurn) {
  write_pet(1);
  FollowPet p = make(1);
  PetTrail trail;
  double ox = 400, oy = 300;
  trail.seed(ox, oy, npc::DIR_NE);
  const Point station = *trail.point_back(FOLLOW_GAP);
  p.place(station.x, station.y);
  p.facing = npc::DIR_NE;
  auto tick = [&](double dx, double dy) {
    ox += dx;
    oy += dy;
    trail.push(ox, oy);
    p.step_tick(trail, 6.25);
    p.warm(WARM_BUDGET);
    p.draw(field.get(), 300, 200);
  };
  for (int i = 0; i < 20; ++i) tick(6.25, 0);  // east: north kept from the seed's run
  EXPECT_EQ(p.facing, npc::DIR_NE);
  EXPECT_TRUE(p.moving);
  EXPECT_NEAR(p.x, ox - FOLLOW_GAP, EPS);
  EXPECT_NEAR(p.y, oy, EPS);
  for (int i = 0; i < 40; ++i) tick(0, 6.25);  // then south: east kept
  EXPECT_EQ(p.facing, npc::DIR_SE);
  EXPECT_NEAR(p.x, ox, EPS);
  EXPECT_NEAR(p.y, oy - FOLLOW_GAP, EPS);  // straight behind on the southward leg
  EXPECT_TRUE(p.whole);                    // the injected clock never reaches a deadline
  const auto& walk = p.frames(WALK, npc::DIR_SE);
  const auto shown = p._current()->first;
  EXPECT_TRUE(std::any_of(walk.begin(), walk.end(), [&](const Frame& f) { return f.first == shown; }));
  for (int i = 0; i < 3; ++i) tick(0, 0);  // the owner stops: so does the pet
  EXPECT_FALSE(p.moving);
  EXPECT_NEAR(p.y, oy - FOLLOW_GAP, EPS);
  const auto& stand = p.frames(IDLE, npc::DIR_SE);
  const auto still = p._current()->first;
  EXPECT_TRUE(std::any_of(stand.begin(), stand.end(), [&](const Frame& f) { return f.first == still; }));
}

}  // namespace
}  // namespace ks2::client::world::petfollow
