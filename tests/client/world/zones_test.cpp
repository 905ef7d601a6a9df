// Maps read through the art layer: pack nodes and plain paths, the registry's map node
// and the map numbers whose terrain file must exist.
#include "client/world/zones.h"

#include <gtest/gtest.h>

#include "client/assets/vfs.h"
#include "client/platform/paths.h"
#include "core/error.h"
#include "core/files.h"
#include "rules/maps/zones.h"
#include "tests/support/map_writer.h"
#include "tests/support/pack_writer.h"
#include "tests/support/temp_dir.h"

namespace ks2::client::world::zones {
namespace {

namespace vfs = assets::vfs;
using test::MapWriter;
using test::PackWriter;
using test::ScopedEnv;
using test::TempDir;

class WorldZonesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core::write_atomic(
        tmp_ / "zones.json",
        R"({"start_zone": "Dawnrest", "labels": {"Map001": "Dawnrest", "Map108": "Pine", "Map002": "Bay"}})",
        {.sync = false});
    rules::zones::testing::reset();
  }
  void TearDown() override {
    vfs::testing::reset_root();
    rules::zones::testing::reset();
  }
  std::string map_bytes() const {
    return MapWriter()
        .grid(16, 8, 3, 2)
        .cell(2, 1, rules::walkmap::BLOCKED)
        .exit("map002.map", 1, 0, 0, 1, 1)
        .bytes();
  }
  TempDir tmp_;
  ScopedEnv zones_{"KS2_ZONES_PATH", (tmp_ / "zones.json").string()};
};

TEST_F(WorldZonesTest, ReadsMapsFromPacksWhateverTheCase) {
  PackWriter()
      .add("map/MAP108.MAP", map_bytes())
      .add("map/Map001.map", map_bytes(), false)
      .write(tmp_ / "Maps.pak");
  ScopedEnv env("KS2_PACK_DIR", tmp_.path().string());
  vfs::testing::reset_root();
  // Map321 is drawn and walked from Map108's file.
  vfs::ArtPath node = map_node("Map321");
  ASSERT_TRUE(node.node());
  EXPECT_TRUE(node.exists());
  auto grid = load_walkmap(node);
  ASSERT_TRUE(grid);
  EXPECT_FALSE(grid->cell_walkable(2, 1));
  auto control = load_control(map_file_for_zone("dawnrest"));
  ASSERT_EQ(control.exits.size(), 1u);
  EXPECT_EQ(control.exits[0].dest_stem(), "Map002");

  EXPECT_EQ(zone_name_for_map_number(1), "Dawnrest");
  EXPECT_EQ(zone_name_for_map_number(108), "Pine");
  EXPECT_FALSE(zone_name_for_map_number(2));  // labelled, but no terrain file

  // A missing member: the grid's read fails, the control block is empty.
  EXPECT_THROW(load_walkmap(map_node("Map002")), core::NotFoundError);
  EXPECT_TRUE(load_control(map_node("Map002")).exits.empty());
}

TEST_F(WorldZonesTest, ReadsMapsFromTheDevelopmentFolder) {
  ScopedEnv env("KS2_PACK_DIR", std::nullopt);
  paths::testing::set({.player_build = false, .repo = tmp_.path()});
  vfs::testing::reset_root();
  tmp_.write("KS2 Installation/map/Map001.map", map_bytes());
  vfs::ArtPath node = map_node("Map001");
  ASSERT_TRUE(node.path());
  auto grid = load_walkmap(node);
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->cols(), 3);
  // A map cut short holds no grid; the log names its file.
  tmp_.write("KS2 Installation/map/Map108.map", map_bytes().substr(0, 300));
  test::LogCapture log;
  EXPECT_FALSE(load_walkmap(map_node("Map108")));
  EXPECT_TRUE(log.contains("Map108.map: no walk grid", "ks2.walkmap"));
  paths::testing::reset();
}

}  // namespace
}  // namespace ks2::client::world::zones
