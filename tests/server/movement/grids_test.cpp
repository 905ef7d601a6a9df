// The maps a server serves, read from a map folder written for the test.
#include "server/movement/grids.h"

#include <gtest/gtest.h>

#include "tests/support/map_writer.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::movement {
namespace {

TEST(MapGrids, TheMapFolderGivesTheMapsAndTheirGrids) {
  test::TempDir dir;
  dir.write("Map001.map", test::MapWriter().grid_text({"..#."}, 64, 64).bytes());
  dir.write("Map003.map", "not a map at all");
  dir.write("notes.txt", "x");
  const MapGrids maps(dir.path());
  EXPECT_EQ(maps.size(), 2u);
  EXPECT_TRUE(maps.has_map(1));
  EXPECT_TRUE(maps.has_map(3));
  EXPECT_FALSE(maps.has_map(2));
  EXPECT_TRUE(maps.walkable(1, {10, 10}));
  EXPECT_FALSE(maps.walkable(1, {150, 10}));
  // A map whose file holds no grid that reads takes any spot.
  EXPECT_FALSE(maps.grid(3));
  EXPECT_TRUE(maps.walkable(3, {150, 10}));
  // A folder that is not there holds no maps.
  EXPECT_EQ(MapGrids(dir / "none").size(), 0u);
}

}  // namespace
}  // namespace ks2::server::movement
