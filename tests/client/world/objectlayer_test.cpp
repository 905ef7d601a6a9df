#include "client/world/objectlayer.h"

#include <gtest/gtest.h>

#include "client/assets/decoders.h"
#include "client/gfx/surface.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_sheet.h"

namespace ks2::client::world::objectlayer {
namespace {

class Objects : public ::testing::Test {
 protected:
  // A sheet of n frames, each w x h anchored at (ax, ay); frame `broken` is not a picture.
  void write(const std::string& name, int n, int w = 4, int h = 4, int ax = 0, int ay = 0, int broken = -1) {
    test::WorldSheet s;
    for (int i = 0; i < n; ++i)
      s.frame("o" + std::to_string(i), i == broken ? "junk" : test::picture(w, h, ax, ay));
    dir.write("mda/" + name, s.bytes());
  }
  test::TempDir dir;
  assets::loader::AssetStore store{assets::vfs::ArtPath(dir.path()), assets::sheet_and_cursor_decoders()};
};

TEST_F(Objects, FramesRunInLockstepFromTheStartFrame) {
  write("Obj101.MDA", 25);
  ObjectLayer layer(store, {{"Obj101.MDA", 10, 10}});
  const std::pair<int, int> cases[] = {{0, 1},   {1, 1},  {2, 2},  {3, 2},  {46, 24},
                                       {47, 24}, {48, 0}, {49, 0}, {50, 1}, {51, 1}};
  for (auto [tick, want] : cases) {
    layer._tick = tick;
    EXPECT_EQ(layer.frame_index(25), want) << tick;
  }
  layer._tick = 7;
  EXPECT_EQ(layer.frame_index(1), 0);
  layer.step_tick();
  EXPECT_EQ(layer._tick, 8);
}

TEST_F(Objects, StableOrderByGroundY) {
  write("a.mda", 2);
  write("b.mda", 2);
  ObjectLayer layer(store, {{"b.mda", 0, 50}, {"a.mda", 1, 20}, {"a.mda", 2, 50}, {"b.mda", 3, 20}});
  std::vector<std::int64_t> xs;
  for (const auto& p : layer.items) xs.push_back(p.x);
  EXPECT_EQ(xs, (std::vector<std::int64_t>{1, 3, 0, 2}));
}

TEST_F(Objects, BlittedAtTheAnchorLessTheCamera) {
  write("Obj7.mda", 3, 40, 30, 32, 20);
  ObjectLayer layer(store, {{"Obj7.mda", 400, 300}});
  gfx::Surface field = gfx::make_surface({800, 600}, false);
  layer.draw(field.get(), 100, 50);
  EXPECT_EQ(gfx::pixel(field.get(), 267, 230).r, 0);
  EXPECT_EQ(gfx::pixel(field.get(), 268, 229).r, 0);
  EXPECT_NE(gfx::pixel(field.get(), 268, 230), (gfx::Rgba{0, 0, 0, 255}));
  EXPECT_NE(gfx::pixel(field.get(), 307, 259), (gfx::Rgba{0, 0, 0, 255}));
  EXPECT_EQ(gfx::pixel(field.get(), 308, 259).r, 0);
}

// The world waits only for a step it can see: an object whose frames lie wholly off the
// field does not wake it.
TEST_F(Objects, OnlyAnObjectReachingTheFieldCountsItsSteps) {
  write("lamp.mda", 3, 40, 30, 20, 30);
  write("stone.mda", 1);
  ObjectLayer layer(store, {{"lamp.mda", 400, 300}, {"stone.mda", 10, 10}});
  const SDL_Rect field{0, 0, 800, 600};
  layer._tick = 1;
  EXPECT_EQ(layer.ticks_to_step(15), 1);
  const struct {
    std::int64_t cam_x, cam_y;
    int want;
  } cases[] = {
      {0, 0, 1},      // on the field
      {419, 0, 1},    // one column of the lamp still on it
      {420, 0, 15},   // wholly to the left
      {0, 299, 1},    // its foot on the top row
      {0, 300, 15},   // wholly above
      {-419, 0, 1},   // its left column on the last one
      {-420, 0, 15},  // wholly to the right
      {0, -1 << 30, 15},
  };
  for (const auto& c : cases)
    EXPECT_EQ(layer.ticks_to_step(15, field, c.cam_x, c.cam_y), c.want) << c.cam_x << "," << c.cam_y;
  layer._tick = 2;
  EXPECT_EQ(layer.ticks_to_step(15, field, 0, 0), 2);
}

TEST_F(Objects, BadSheetsAreLeftOutAndBadFramesSkipped) {
  write("empty.mda", 0);
  write("badstart.mda", 3, 4, 4, 0, 0, 1);
  write("late.mda", 3, 4, 4, 0, 0, 2);
  test::LogCapture log;
  ObjectLayer layer(store, {{"missing.mda", 0, 0},
                            {"empty.mda", 0, 0},
                            {"badstart.mda", 0, 0},
                            {"missing.mda", 0, 1},
                            {"late.mda", 5, 5}});
  ASSERT_EQ(layer.items.size(), 1u);
  EXPECT_EQ(layer.items[0].asset, "late.mda");
  EXPECT_EQ(log.lines().size(), 3u);  // once per sheet
  gfx::Surface field = gfx::make_surface({64, 64}, false);
  layer._tick = 2;  // frame 2 does not decode: left out of this draw
  EXPECT_NO_THROW(layer.draw(field.get(), 0, 0));
  EXPECT_NO_THROW(layer.draw(field.get(), 0, 0));
  EXPECT_EQ(log.lines().size(), 4u);

  ObjectLayer none(store, {{"missing.mda", 0, 0}});
  EXPECT_TRUE(none.items.empty());
  none.draw(field.get(), 0, 0);
  none.step_tick();
  EXPECT_EQ(none._tick, 1);
}

}  // namespace
}  // namespace ks2::client::world::objectlayer
