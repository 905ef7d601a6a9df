// The real program under a virtual X server on the development world, as scripts/run
// starts it without a real install: the menu, the information pages and the server
// screen show the generated art instead of their plain fills, and in the world a click
// on the gate beside the spawn walks the character into the next zone.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "client/gfx/surface.h"
#include "core/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb_run.h"
#include "tools/devkit/devworld.h"

namespace ks2::test {
namespace {

namespace fs = std::filesystem;
using client::gfx::Rgba;

client::gfx::Surface argb(const fs::path& p) {
  SDL_Surface* s = IMG_Load(p.c_str());
  if (!s) return nullptr;
  client::gfx::Surface out = client::gfx::copy_surface(s);
  SDL_FreeSurface(s);
  return out;
}

// The number of distinct colours on a 10-pixel lattice: a blank or plain-filled window
// has a handful, a drawn screen many.
std::size_t colours(SDL_Surface* s) {
  std::set<std::tuple<int, int, int>> seen;
  for (int y = 0; y < s->h; y += 10)
    for (int x = 0; x < s->w; x += 10) {
      const Rgba c = client::gfx::pixel(s, x, y);
      seen.emplace(c.r, c.g, c.b);
    }
  return seen.size();
}

// The variables scripts/run starts the program with on a world written into `world`.
test::WalkEnv world_env(const fs::path& world) {
  return {{"KS2_PACK_DIR", (world / "Data").string()},
          {"KS2_MAP_DIR", (world / "map").string()},
          {"KS2_DATA_DIR", (world / "data").string()},
          {"KS2_UNPACK_DIR", "off"}};
}

// The number of lattice points where two pictures differ.
int differing(SDL_Surface* a, SDL_Surface* b) {
  int differ = 0;
  for (int y = 0; y < 600; y += 10)
    for (int x = 0; x < 800; x += 10) differ += client::gfx::pixel(a, x, y) != client::gfx::pixel(b, x, y);
  return differ;
}

TEST(DevWorldRun, TheProgramShowsTheFrontScreensWithTheGeneratedArt) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) GTEST_SKIP() << *why;
  TempDir world;
  devkit::world::write_world(world.path());
  const test::DevPictures shots;
  TempDir scratch;
  std::string out;
  const int status = test::run_walk(scratch.path(), binary, shots, R"SH(shot 0
xdotool mousemove --window "$wid" 700 314 click 1
shot 1.0
xdotool key Return
shot 1.0)SH",
                                    out, world_env(world.path()));
  std::vector<client::gfx::Surface> pics;
  for (const fs::path& p : shots.made()) pics.push_back(argb(p));

  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("ks2 exit 0"), std::string::npos) << out;
  ASSERT_EQ(pics.size(), 3u) << out;
  for (const auto& p : pics) ASSERT_TRUE(p);
  // Menu, information pages, server screen: each drawn (not a plain fill: the menu's fill
  // colour is gone from the middle), and each unlike the one before.
  EXPECT_NE(client::gfx::pixel(pics[0].get(), 300, 300), (Rgba{20, 30, 50, 255}));
  for (std::size_t i = 0; i < pics.size(); ++i) EXPECT_GT(colours(pics[i].get()), 40u) << "picture " << i;
  for (std::size_t i = 1; i < pics.size(); ++i) {
    EXPECT_GT(differing(pics[i].get(), pics[i - 1].get()), 200) << "picture " << i << " looks like the one before";
  }
}

TEST(DevWorldRun, AClickOnTheGateBesideTheSpawnWalksIntoTheNextZone) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) GTEST_SKIP() << *why;
  TempDir world;
  devkit::world::write_world(world.path());
  const test::DevPictures shots;
  TempDir scratch;
  std::string out;
  // The character stands at the middle of the field (400, 300); the gate to Harrowgate
  // lies 164 pixels east of it, on the lane.
  const int status = test::run_walk(scratch.path(), binary, shots, R"SH(shot 2.0
xdotool mousemove --window "$wid" 564 300 click 1
shot 5.0)SH",
                                    out, world_env(world.path()), {"--world"});
  std::vector<client::gfx::Surface> pics;
  for (const fs::path& p : shots.made()) pics.push_back(argb(p));

  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("ks2 exit 0"), std::string::npos) << out;
  EXPECT_NE(out.find("entered Amberfield (Map001)"), std::string::npos) << out;
  EXPECT_NE(out.find("entered Harrowgate (Map002)"), std::string::npos) << out;
  ASSERT_EQ(pics.size(), 2u) << out;
  for (const auto& p : pics) ASSERT_TRUE(p);
  for (std::size_t i = 0; i < pics.size(); ++i) EXPECT_GT(colours(pics[i].get()), 20u) << "picture " << i;
  // Amberfield's green ground beside the character before, Harrowgate's grey after.
  EXPECT_EQ(client::gfx::pixel(pics[0].get(), 250, 420), (Rgba{70, 130, 60, 255}));
  EXPECT_GT(differing(pics[0].get(), pics[1].get()), 1000) << out;
}

}  // namespace
}  // namespace ks2::test
