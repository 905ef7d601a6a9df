// The world's small overlays: the click marker's cycle, the zone-change block dissolve
// and the firework schedule.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include "client/assets/vexa/vexa.h"
#include "client/gfx/surface.h"
#include "client/world/fireshow.h"
#include "client/world/marker.h"
#include "client/world/mosaic.h"
#include "client/world/spelleffect.h"
#include "tests/support/screen_kit_art.h"
#include "tests/support/temp_dir.h"

namespace ks2::client::world {
namespace {

// ---- Click marker ----

class MarkerTest : public ::testing::Test {
 protected:
  // The marker reads its own sheet path, so a four-frame button sheet is copied there byte for
  // byte; the stream is opened in binary so that no byte is translated on the way.
  void SetUp() override {
    art_.write_button_sheet(4);
    std::ifstream in(art_.root() / "system" / "Button.mda", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    art_.write_raw("mda/point.MDA", bytes.str());
    assets_ = std::make_unique<test::FolderAssets>(art_.root());
  }
  // Declared before assets_, so it is destroyed after the assets that read from its folder.
  test::KitArt art_;
  std::unique_ptr<test::FolderAssets> assets_;
};

// Releasing at once does not cut the animation short: one cycle is eight ticks, two for each of
// the four frames. The sheet is played in the order 1, 0, 2, 3, not in storage order, and the
// eighth step clears `active`.
TEST_F(MarkerTest, AClickPlaysOneCycleInPlaybackOrder) {
  ClickMarker m(assets_->store());
  ASSERT_TRUE(m.has_frames());
  m.press(10, 20);
  m.release();
  std::vector<int> shown;
  for (int k = 0; k < 8; ++k) {
    ASSERT_TRUE(m.active) << k;
    shown.push_back(m.frame_number());
    m.step_tick();
  }
  EXPECT_EQ(shown, (std::vector<int>{1, 1, 0, 0, 2, 2, 3, 3}));
  EXPECT_FALSE(m.active);
}

// The release comes after 20 ticks, inside the third cycle (ticks 16 to 24), so the marker plays
// on through tick 23 and stops on tick 24.
TEST_F(MarkerTest, AHeldButtonLoopsUntilTheCycleAfterTheRelease) {
  ClickMarker m(assets_->store());
  m.press(10, 20);
  for (int k = 0; k < 20; ++k) {
    // Ticks 8 and 16 are cycle ends; while the button is held the sequence wraps to 0 there.
    if (k == 8 || k == 16) {
      EXPECT_EQ(m.seq(), 0);
    }
    m.hold_at(30 + k, 40);
    m.step_tick();
    EXPECT_TRUE(m.active);
  }
  m.release();
  m.hold_at(999, 999);  // no longer follows
  // The last hold before the release was at k = 19, hence x = 30 + 19 = 49.
  EXPECT_EQ(m.pos(), (std::pair{49.0, 40.0}));
  for (int k = 20; k < 23; ++k) {
    m.step_tick();
    EXPECT_TRUE(m.active) << k;
  }
  m.step_tick();  // tick 24 ends the cycle
  EXPECT_FALSE(m.active);
  // A second press restarts at the new point; the world clearing `active` hides it.
  m.press(5, 6);
  m.step_tick();
  m.press(7, 8);
  EXPECT_EQ(m.seq(), 0);
  EXPECT_EQ(m.pos(), (std::pair{7.0, 8.0}));
  // Clearing `active` does not end the hold: a later step must not bring the marker back, yet
  // holding() stays true because no release was seen.
  m.active = false;
  m.step_tick();
  EXPECT_FALSE(m.active);
  EXPECT_TRUE(m.holding());
}

TEST_F(MarkerTest, DrawsAtItsMapPointLessTheCameraAndTheAnchor) {
  ClickMarker m(assets_->store());
  // Frame 1 is the one shown right after a press, so its anchor gives the expected corner.
  auto [frame, anchor] =
      assets_->store()->frame_anchored(ClickMarker::MARKER_MDA, 1, assets::vexa::UI_HUE_ROTATION);
  auto target = gfx::make_surface({400, 300}, false);
  m.draw(target.get(), 100, 40);  // hidden: nothing
  // The press at (250.7, 180.2) less the camera (100, 40) is (150.7, 140.2); the fraction is
  // dropped before the anchor is taken off.
  const int x = 150 - anchor.first, y = 140 - anchor.second;
  EXPECT_EQ(gfx::pixel(target.get(), x, y), (gfx::Rgba{0, 0, 0, 255}));
  m.press(250.7, 180.2);
  m.draw(target.get(), 100, 40);
  // The frame's opaque left half lands at (x, y).
  EXPECT_NE(gfx::pixel(target.get(), x, y), (gfx::Rgba{0, 0, 0, 255}));
  EXPECT_EQ(gfx::pixel(target.get(), x - 1, y), (gfx::Rgba{0, 0, 0, 255}));
  EXPECT_EQ(gfx::pixel(target.get(), x, y - 1), (gfx::Rgba{0, 0, 0, 255}));
  (void)frame;
}

// With no frames to play, a press leaves the marker inactive, and stepping or drawing it does
// nothing. A null store is accepted in the same way.
TEST(Marker, WithoutItsSheetItNeverShows) {
  test::TempDir empty;
  test::FolderAssets assets(empty.path());
  ClickMarker m(assets.store());
  EXPECT_FALSE(m.has_frames());
  m.press(1, 2);
  EXPECT_FALSE(m.active);
  m.step_tick();
  auto target = gfx::make_surface({10, 10}, false);
  m.draw(target.get(), 0, 0);
  EXPECT_EQ(gfx::pixel(target.get(), 1, 2), (gfx::Rgba{0, 0, 0, 255}));
  ClickMarker none(nullptr);
  EXPECT_FALSE(none.has_frames());
}

// ---- Block dissolve ----

gfx::Surface filled(int w, int h, gfx::Rgba c) {
  auto s = gfx::make_surface({w, h}, false);
  gfx::fill(s.get(), c);
  return s;
}

// Blocks are 80 x 60, and the last column and row take what is left. 1024 x 768 gives 13 columns
// and 13 rows, 169 blocks, with the last column 64 wide and the last row 48 high.
TEST(Mosaic, BlockGrids) {
  auto a = filled(800, 600, {255, 0, 0, 255}), b = filled(800, 600, {0, 0, 255, 255});
  MosaicWipe w(a.get(), b.get());
  EXPECT_EQ(w.blocks().size(), 100u);
  for (const SDL_Rect& r : w.blocks()) EXPECT_TRUE(r.w == 80 && r.h == 60);
  auto c = filled(1024, 768, {}), d = filled(1024, 768, {});
  MosaicWipe big(c.get(), d.get());
  EXPECT_EQ(big.blocks().size(), 169u);
  std::set<std::pair<int, int>> sizes;
  for (const SDL_Rect& r : big.blocks()) sizes.insert({r.w, r.h});
  EXPECT_EQ(sizes, (std::set<std::pair<int, int>>{{80, 60}, {64, 60}, {80, 48}, {64, 48}}));
}

// The count revealed is the elapsed share of the 100 blocks, rounded down, plus one. The wipe
// therefore finishes once 99 hundredths of its duration have passed, not at the full duration.
TEST(Mosaic, RevealsLinearlyOneBlockAhead) {
  auto a = filled(800, 600, {255, 0, 0, 255}), b = filled(800, 600, {0, 0, 255, 255});
  MosaicWipe w(a.get(), b.get());
  EXPECT_FALSE(w.update(1.0 / 60));
  EXPECT_EQ(w.revealed(), 2u);
  EXPECT_FALSE(w.update(1.0 / 60));
  EXPECT_EQ(w.revealed(), 3u);
  // Two updates were already made above, so the total of 84 calls is 1.4 seconds of sixtieths.
  int calls = 2;
  bool finished = false;
  while (!finished) {
    finished = w.update(1.0 / 60);
    ++calls;
  }
  EXPECT_EQ(calls, 84);
  // Completion is reported by one update only; later ones return false.
  EXPECT_FALSE(w.update(1.0 / 60));
  auto out = filled(800, 600, {});
  w.draw(out.get());
  EXPECT_EQ(gfx::pixel(out.get(), 799, 599), (gfx::Rgba{0, 0, 255, 255}));
  // The old picture is untouched.
  EXPECT_EQ(gfx::pixel(a.get(), 0, 0), (gfx::Rgba{255, 0, 0, 255}));

  // Before its first update a wipe draws only the old picture; even a step of zero then reveals
  // one block.
  MosaicWipe zero(a.get(), b.get());
  zero.draw(out.get());
  EXPECT_EQ(gfx::pixel(out.get(), 400, 300), (gfx::Rgba{255, 0, 0, 255}));
  EXPECT_FALSE(zero.update(0.0));
  EXPECT_EQ(zero.revealed(), 1u);

  // With a duration of 0.9, a step of 0.89 reaches 98.9 blocks and 0.8911 reaches 99.01, which
  // finishes. Each step needs a fresh wipe because elapsed time accumulates.
  MosaicWipe short_one(a.get(), b.get(), 0.9);
  EXPECT_FALSE(short_one.update(0.89));
  MosaicWipe short_two(a.get(), b.get(), 0.9);
  EXPECT_TRUE(short_two.update(0.8911));  // 0.891 itself gives 98.99999999999999 of 100

  // A zero duration finishes on the first step. A NaN step neither finishes the wipe nor spoils
  // its clock, since the huge step after it still completes.
  MosaicWipe none(a.get(), b.get(), 0.0);
  EXPECT_TRUE(none.update(0.001));
  MosaicWipe odd(a.get(), b.get());
  EXPECT_FALSE(odd.update(std::nan("")));
  EXPECT_TRUE(odd.update(1e300));
}

TEST(Mosaic, EachWipeHasItsOwnOrder) {
  auto a = filled(800, 600, {}), b = filled(800, 600, {});
  MosaicWipe one(a.get(), b.get()), two(a.get(), b.get());
  // Positions are compared in list order: both wipes hold the same grid, so only the ordering can
  // differ.
  std::vector<std::pair<int, int>> o1, o2;
  for (const SDL_Rect& r : one.blocks()) o1.emplace_back(r.x, r.y);
  for (const SDL_Rect& r : two.blocks()) o2.emplace_back(r.x, r.y);
  EXPECT_NE(o1, o2);
}

// ---- Firework schedule ----

TEST(Fireshow, ClipsAndShots) {
  auto ranges = fireshow::clip_ranges();
  ASSERT_EQ(ranges.size(), 7u);
  EXPECT_EQ(ranges.at("gold_peony"), (std::pair{4, 17}));
  EXPECT_EQ(ranges.at("red_chrys"), (std::pair{109, 17}));
  std::set<int> frames;
  for (const auto& [name, r] : ranges) {
    // A range is a first frame and a count, so gold_peony at {4, 17} covers frames 4 to 20. No
    // clip may reach into the spark frames or share a frame with another clip.
    for (int f = r.first; f < r.first + r.second; ++f) {
      EXPECT_GE(f, fireshow::SPARK_FRAMES) << name;
      EXPECT_TRUE(frames.insert(f).second) << name << " overlaps at " << f;
    }
  }
  EXPECT_EQ(frames.size(), 122u);
  // The rise takes 0.3 seconds at distance 0 and one second more at 1000.
  EXPECT_EQ(fireshow::rise_seconds(0), 0.3);
  EXPECT_EQ(fireshow::rise_seconds(1000), 1.3);
  // Starts below zero so that the first shot, at 0.0, passes the order check. Shots may share a
  // start time but not go back.
  double last = -1;
  for (const auto& shot : fireshow::SHOTS) {
    // Must stop the test on an unknown clip, because the lookup below is dereferenced unchecked.
    ASSERT_TRUE(ranges.find(shot.clip) != ranges.end()) << shot.clip;
    EXPECT_GE(shot.t0, last);
    last = shot.t0;
    // A shot lasts for its rise and then its clip's frames; even the latest must be over before
    // the show ends.
    const double ends =
        shot.t0 + fireshow::rise_seconds(shot.distance) +
        static_cast<double>(ranges.find(shot.clip)->second.second) * spelleffect::FRAME_SECONDS;
    EXPECT_LT(ends, fireshow::SECONDS) << shot.t0;
  }
  EXPECT_EQ(std::size(fireshow::SHOTS), 17u);
  EXPECT_EQ(fireshow::SHOTS[0].t0, 0.0);
  EXPECT_EQ(last, 3.32);
}

}  // namespace
}  // namespace ks2::client::world
