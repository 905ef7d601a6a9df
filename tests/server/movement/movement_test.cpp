// The position checks and the exit strips, on small maps written for the test.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/files.h"
#include "rules/maps/zones.h"
#include "server/movement/exits.h"
#include "server/movement/position.h"
#include "tests/support/map_writer.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::movement {
namespace {

namespace fs = std::filesystem;

TEST(Movement, StepsAgainstTheHeldSpot) {
  struct Case {
    Point to;
    double seconds;
    bool ok;
  };
  // A time before the held spot's counts as no time passed, so at -2.0 s the limit is still 96.
  // The spot {300, 400} is refused though neither axis passes 408: the straight distance, 500, is
  // what counts.
  const Case cases[] = {
      {{408, 0}, 1.0, true},    {{409, 0}, 1.0, false}, {{96, 0}, -2.0, true},  {{97, 0}, 0.0, false},
      {{300, 400}, 1.0, false}, {{252, 0}, 0.5, true},  {{174, 0}, 0.25, true}, {{175, 0}, 0.25, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(step_ok(HeldSpot{{0, 0}, 100.0}, c.to, 100.0 + c.seconds), c.ok) << c.to.x << "," << c.to.y;
  EXPECT_TRUE(step_ok(std::nullopt, {1e9, 1e9}, 0.0)) << "no held spot: anything";
  // Every ordered comparison with NaN is false, and an endless elapsed time would make the limit
  // endless too, so neither can be left to the distance check alone.
  EXPECT_FALSE(step_ok(HeldSpot{{0, 0}, 0.0}, {std::nan(""), 0}, 1.0));
  EXPECT_FALSE(step_ok(HeldSpot{{0, 0}, 0.0}, {1, 0}, INFINITY));
}

TEST(Movement, TheLeadersTrail) {
  // A null trail starts a new one. Coordinates lose their fraction toward zero: -3.7 is kept as
  // -3, where rounding down would give -4.
  const Trail one = note_spot(nullptr, 5, {10.9, -3.7}, 100.0);
  ASSERT_EQ(one->size(), 1u);
  EXPECT_EQ(one->at(0), (TrailSpot{100.0, 5, 10, -3}));
  // Noting a spot drops those more than 3 s old at that moment. The spot of 96.5 is 0.5 s old when
  // b is made, so b holds both; at 100.0 it is 3.5 s old and c leaves it out.
  const Trail a = note_spot(nullptr, 5, {0, 0}, 96.5);  // 3.5 s old at 100
  const Trail b = note_spot(a, 5, {100, 0}, 97.0);      // 3.0 s old at 100
  const Trail c = note_spot(b, 5, {200, 0}, 100.0);
  ASSERT_EQ(c->size(), 2u);
  EXPECT_EQ(c->at(0).x, 100);
  EXPECT_EQ(b->size(), 2u) << "the trail given is not changed";

  // The newer spot at x 200 is 52 away, so only the one at 100 can match here.
  EXPECT_TRUE(on_trail(c, 5, {148, 0}, 100.0)) << "exactly 48 from a spot exactly 3 s old";
  EXPECT_FALSE(on_trail(c, 5, {148.5, 0}, 100.0));
  EXPECT_FALSE(on_trail(c, 6, {100, 0}, 100.0)) << "another map";
  // The age is checked at the time asked, not just when a spot is noted. The spot at 200 is still
  // fresh but 100 away.
  EXPECT_FALSE(on_trail(c, 5, {100, 0}, 100.5)) << "now 3.5 s old";
  EXPECT_FALSE(on_trail(nullptr, 5, {0, 0}, 0.0));
}

TEST(Movement, TheSwitch) {
  // Either variable alone turns the checks off, whatever the case of the word or the blanks around
  // it. An unknown word such as strict leaves them on.
  const std::tuple<std::optional<const char*>, std::optional<const char*>, bool> cases[] = {
      {std::nullopt, std::nullopt, true}, {" FREE ", std::nullopt, false}, {std::nullopt, "NO", false},
      {"strict", std::nullopt, true},     {std::nullopt, "on", true},
  };
  for (const auto& [moves, auth, want] : cases) {
    test::ScopedEnv m("KS2_MOVES", moves);
    test::ScopedEnv a("KS2_AUTH", auth);
    EXPECT_EQ(enforced(), want) << moves.value_or("-") << " " << auth.value_or("-");
  }
}

class ExitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("zones.json", R"({
      "start_zone": "Townton",
      "labels": {"Map100": "Townton", "Map101": "Fields", "Map002": "Oakport", "Map103": "Marsh", "Map104": "Bog"},
      "links": {"Map100": {"1": "Fields", "2": "Fields", "3": "Oakport", "4": "Fields"},
                "Map002": {"1": "Townton"}, "Map103": {"1": "Townton"}, "Map104": {"1": "Townton"}}})");
    // What earlier tests read is dropped first, or the zones and exits of another folder could
    // answer for this one.
    rules::zones::testing::reset();
    reset_exit_caches();
    std::vector<std::string> rows(10, std::string(20, '.'));
    // A cell is 16 wide and 8 high and stands for its centre: column 0 of row 2 is (8, 20), column
    // 19 of row 5 is (312, 44).
    rows[2][0] = rows[3][0] = '1';
    rows[5][19] = '2';
    rows[7][5] = '3';
    // An exit's rectangle is in cells, both ends included, and its centre is the arrival: columns
    // 12 to 17 give (12 + 18) / 2 * 16 = 240, rows 88 to 104 give (88 + 105) / 2 * 8 = 772.
    write_map("Map100.map", test::MapWriter()
                                .grid_text(rows)
                                .exit("map101.map", 1, 12, 88, 17, 104)
                                .exit("map101.map", 2, 0, 0, 1, 1)
                                .bytes());
    std::vector<std::string> small(4, std::string(4, '.'));
    small[0][0] = '1';
    write_map("Map002.map", test::MapWriter().grid_text(small).bytes());
  }
  void TearDown() override {
    rules::zones::testing::reset();
    reset_exit_caches();
  }
  void write_map(const std::string& name, const std::string& bytes) { dir_.write("map/" + name, bytes); }

  // The folder is declared before the two variables because their values are built from its path.
  test::TempDir dir_;
  test::ScopedEnv zones_{"KS2_ZONES_PATH", (dir_ / "zones.json").string()};
  test::ScopedEnv maps_{"KS2_MAP_DIR", (dir_ / "map").string()};
};

TEST_F(ExitsTest, StripsTowardANewMap) {
  for (const auto& [n, stem] : {std::pair{1, "Map001"}, {76, "Map076"}, {1234, "Map1234"}})
    EXPECT_EQ(_stem(n), stem);
  const std::vector<ExitStrip> out = exits_to(100, 101);
  ASSERT_EQ(out.size(), 2u) << "strip 4 has no cell and is skipped";
  EXPECT_EQ(*out[0].cells, (CellList{{8, 20}, {8, 28}}));
  EXPECT_EQ(out[0].arrival, (Point{240, 772}));
  EXPECT_EQ(*out[1].cells, (CellList{{312, 44}}));
  EXPECT_EQ(out[1].arrival, (Point{16, 8}));
  // Strip 3 has both a link and a cell, so it is the lack of an arrival that leaves it out.
  EXPECT_TRUE(exits_to(100, 2).empty()) << "no exit record and no override";
  EXPECT_TRUE(exits_to(100, 999).empty());
  const std::vector<ExitStrip> back = exits_to(2, 100);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].arrival, (Point{2136, 2132})) << "the registry's override";
  EXPECT_EQ(start_map(), 100);
}

TEST_F(ExitsTest, AWalkThroughAnExit) {
  EXPECT_TRUE(walked_exit(100, Point{104, 20}, 101, {240, 868})) << "96 from a cell and 96 from its arrival";
  EXPECT_FALSE(walked_exit(100, Point{104.5, 20}, 101, {240, 868}));
  EXPECT_FALSE(walked_exit(100, Point{104, 20}, 101, {16, 8}))
      << "at one strip, landing at another's arrival";
  EXPECT_TRUE(walked_exit(100, Point{312, 44}, 101, {16, 8}));
  EXPECT_FALSE(walked_exit(100, std::nullopt, 101, {240, 772}));
  EXPECT_FALSE(walked_exit(101, Point{0, 0}, 100, {0, 0})) << "no file: no exits";
}

TEST_F(ExitsTest, MissingAndDamagedFilesAreRememberedAMomentaryFailureIsNot) {
  test::LogCapture log;
  EXPECT_TRUE(exits_to(103, 100).empty());  // missing
  write_map("Map104.map", "not a map at all");
  EXPECT_TRUE(exits_to(104, 100).empty());  // damaged
  const std::string good = test::MapWriter().grid_text({"1..."}).exit("map100.map", 1, 0, 0, 0, 0).bytes();
  write_map("Map103.map", good);
  write_map("Map104.map", good);
  EXPECT_TRUE(exits_to(103, 100).empty()) << "a missing file stays without exits until a restart";
  EXPECT_TRUE(exits_to(104, 100).empty());
  EXPECT_TRUE(log.contains("Map104.map: no walk grid", "ks2.walkmap"));  // a foreign file holds no grid

  // A folder where the file should be: reading it fails with an error of the moment.
  reset_exit_caches();
  fs::remove(dir_ / "map" / "Map103.map");
  fs::create_directories(dir_ / "map" / "Map103.map");
  EXPECT_TRUE(exits_to(103, 100).empty());
  EXPECT_TRUE(log.contains("cannot be read just now", "ks2.movement"));
  // The caches are not reset between the failed read and this one, so the strip can only be found
  // if the failure was not kept.
  fs::remove(dir_ / "map" / "Map103.map");
  write_map("Map103.map", good);
  EXPECT_EQ(exits_to(103, 100).size(), 1u) << "tried again once it reads";
}

}  // namespace
}  // namespace ks2::server::movement
