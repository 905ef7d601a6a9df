/*
 * Tells the guild war arena from its prep areas with a grid read from a map file, and words the
 * time left and the team figures. The grid is process-wide state that outlives a call, so the
 * outcome of the first read matters: a good grid and a missing file are both remembered, while a
 * file that gives no grid or fails to read is tried again. With no grid, every given position
 * counts as arena.
 */
#include "rules/guildwar/arena.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/error.h"
#include "core/files.h"
#include "tests/support/map_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/war_ground.h"

namespace ks2::rules::guildwar {
namespace {

// The remembered grid is cleared on both sides of each test, so that neither a loaded grid nor a
// remembered absence leaks into the next one. The map directory does not exist until write_map
// makes it.
class Arena_ : public ::testing::Test {
 protected:
  Arena_() { reset_arena(); }
  ~Arena_() override { reset_arena(); }
  void write_map(const std::string& bytes) {
    std::filesystem::create_directories(dir / "map");
    core::write_atomic(dir / "map" / "map250.MAP", bytes);
  }
  // Must stay above maps: members are built in declaration order, and the environment value is
  // made from this path.
  test::TempDir dir;
  test::ScopedEnv maps{"KS2_MAP_DIR", (dir / "map").string()};
};

TEST_F(Arena_, InsideTheWallsAndInThePrepAreas) {
  write_map(test::war_ground_map());
  struct Case {
    const char* name;
    double x, y;
    bool arena;
  };
  // The two wall points lie in the same 16 by 8 cell, at x 1277 and 1266, yet get different
  // answers. A wall cell therefore cannot be given to one side as a whole. Points in rock or off
  // the grid still get an answer.
  const Case cases[] = {
      {"Blue's arena spawn", ARENA_SPAWN[0].x, ARENA_SPAWN[0].y, true},
      {"Red's arena spawn", ARENA_SPAWN[1].x, ARENA_SPAWN[1].y, true},
      {"Blue's prep spawn", PREP_SPAWN[0].x, PREP_SPAWN[0].y, false},
      {"Red's prep spawn", PREP_SPAWN[1].x, PREP_SPAWN[1].y, false},
      {"on the wall, the arena side", 79 * 16 + 13, 220 * 8 + 4, true},
      {"on the wall, the prep side", 79 * 16 + 2, 220 * 8 + 4, false},
      {"deep in the rock above the arena", 150 * 16, 10 * 8, true},
      {"off the grid, by the Red prep", 5000, 2650, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(in_arena(std::pair{c.x, c.y}), c.arena);
  }
  // No position is simply not in the arena, but a coordinate that is not finite is an error.
  EXPECT_FALSE(in_arena(std::nullopt));
  EXPECT_THROW(in_arena(std::pair{std::nan(""), 1.0}), core::ValueError);
  EXPECT_THROW(in_arena(std::pair{1.0, std::numeric_limits<double>::infinity()}), core::ValueError);
}

TEST_F(Arena_, TheGridIsReadOnce) {
  write_map(test::war_ground_map());
  const auto first = arena();
  ASSERT_TRUE(first);
  // With the file gone, a second read could not return the same grid. The prep spawn below then
  // tells a kept grid from the no-grid answer, which would be true.
  std::filesystem::remove_all(dir / "map");
  EXPECT_EQ(arena(), first);
  EXPECT_FALSE(in_arena(std::pair{PREP_SPAWN[0].x, PREP_SPAWN[0].y}));
}

TEST_F(Arena_, WithoutTheMapFileEveryPositionIsTheArenaForGood) {
  EXPECT_TRUE(in_arena(std::pair{PREP_SPAWN[0].x, PREP_SPAWN[0].y}));
  EXPECT_FALSE(in_arena(std::nullopt));
  write_map(test::war_ground_map());
  EXPECT_TRUE(in_arena(std::pair{PREP_SPAWN[0].x, PREP_SPAWN[0].y})) << "the absence is remembered";
}

TEST_F(Arena_, AFileWithoutAGridIsTriedAgain) {
  test::MapWriter w;
  w.grid(16, 8, 4, 4).no_event();
  write_map(w.bytes());
  // The file is there and readable but yields no grid. Unlike an absent file, this leaves nothing
  // remembered, so the rewritten file is picked up without a reset.
  EXPECT_EQ(arena(), nullptr);
  EXPECT_TRUE(in_arena(std::pair{PREP_SPAWN[0].x, PREP_SPAWN[0].y}));
  write_map(test::war_ground_map());
  EXPECT_FALSE(in_arena(std::pair{PREP_SPAWN[0].x, PREP_SPAWN[0].y}));
}

TEST_F(Arena_, AFileThatCannotBeReadIsAnErrorAndTriedAgain) {
  // A directory in the file's place exists but cannot be read as a file. It has to be removed
  // before write_map can put a real file under that name.
  std::filesystem::create_directories(dir / "map" / "map250.MAP");
  EXPECT_ANY_THROW(arena());
  std::filesystem::remove(dir / "map" / "map250.MAP");
  write_map(test::war_ground_map());
  EXPECT_FALSE(in_arena(std::pair{PREP_SPAWN[0].x, PREP_SPAWN[0].y})) << "the failed read marked nothing";
}

TEST(ArenaWords, LeftText) {
  struct Case {
    double seconds;
    const char* words;
  };
  // Time rounds up to whole seconds before it is split, so 59.5 becomes 60 and reads "1 minute". A
  // sliver of about a millisecond is forgiven: 1.0005 stays at one second, 1.002 goes to two.
  // Nothing reads below one second, and minutes never turn into hours.
  const Case cases[] = {
      {105, "1 minute 45 seconds"},
      {120, "2 minutes"},
      {61, "1 minute 1 second"},
      {0, "1 second"},
      {-5, "1 second"},
      {0.5, "1 second"},
      {59.5, "1 minute"},
      {3600, "60 minutes"},
      {1.0005, "1 second"},
      {1.002, "2 seconds"},
      {std::nan(""), "1 second"},
      {-std::numeric_limits<double>::infinity(), "1 second"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(left_text(c.seconds), c.words);
  }
  // Infinity has no fixed wording here; it only has to yield some text.
  EXPECT_FALSE(left_text(std::numeric_limits<double>::infinity()).empty());
}

TEST(ArenaWords, StatuesAndTeams) {
  EXPECT_EQ(statue_team(449), 2);
  EXPECT_EQ(statue_team(450), 1);
  // 447 is team 1's herald, so being a team figure is not enough to count as a statue.
  EXPECT_EQ(statue_team(447), std::nullopt);
  EXPECT_EQ(for_team(STATUE_NPC, 2), 449);
  EXPECT_EQ(for_team(HERALD_NPC, 1), 447);
  EXPECT_EQ(for_team(HERALD_NPC, 3), std::nullopt);
  EXPECT_EQ(ARENA_REF.x, 1736);
}

}  // namespace
}  // namespace ks2::rules::guildwar
