#include "client/world/scrolls.h"

#include <gtest/gtest.h>

#include "client/world/npc.h"
#include "core/files.h"
#include "rules/maps/zones.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/temp_dir.h"

namespace ks2::client::world::scrolls {
namespace {

using core::Json;
namespace walkmap = rules::walkmap;

// A cols x rows grid of 16 x 8 cells; `blocked(c, r)` says which cells are walls.
walkmap::WalkMap grid(int cols, int rows, const std::function<bool(int, int)>& blocked) {
  std::vector<std::uint16_t> cells(static_cast<std::size_t>(cols * rows), 0);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      if (blocked(c, r)) cells[static_cast<std::size_t>(r * cols + c)] = walkmap::BLOCKED;
  return walkmap::WalkMap(16, 8, cols, rows, std::move(cells));
}

class ScrollsTest : public ::testing::Test {
 protected:
  ScrollsTest() {
    core::write_atomic(dir / "zones.json", R"({"start_zone": "Amberfield", "labels": {
        "Map001": "Amberfield", "Map002": "Harrowgate", "Map003": "Brightwater", "Map004": "Smithy",
        "Map045": "Ember Plains", "Map1204": "Misty Fen", "Map046": "Thornwood", "Map047": "Old Quarry",
        "Map108": "Pine Hollow", "Map034": "Copperhill Mine"}})",
                       {.sync = false});
    rules::zones::testing::reset();
    npc::testing::reset();
    npc::set_npcs_path(dir / "npcs.json");
    core::write_atomic(dir / "npcs.json", R"({"npcs": [
        {"id": 1, "name": "Guard", "map": "Map001", "x": 100, "y": 100},
        {"id": 2, "name": "Nurse", "map": "Map001", "x": 400, "y": 300},
        {"id": 3, "name": "Nurse", "map": "Map003", "x": 50, "y": 60}]})",
                       {.sync = false});
    testing::set_grid_loader([this](std::string_view stem) -> std::optional<walkmap::WalkMap> {
      ++reads[std::string(stem)];
      if (stem == "Map046" || stem == "Map003" || stem == "Map034") throw std::runtime_error("I/O error");
      if (stem == "Map047") return grid(4, 4, [](int, int) { return true; });
      return grid(8, 8, [](int c, int) { return c == 4; });
    });
  }
  ~ScrollsTest() override {
    testing::set_grid_loader({});
    npc::testing::reset();
    rules::zones::testing::reset();
  }
  test::TempDir dir;
  test::ScopedEnv zones_{"KS2_ZONES_PATH", (dir / "zones.json").string()};
  std::map<std::string, int> reads;
};

TEST_F(ScrollsTest, MapNumbersAndNurseSpots) {
  EXPECT_EQ(map_no("Ember Plains"), 45);
  EXPECT_EQ(map_no("Misty Fen"), 1204);  // four digits
  EXPECT_EQ(map_no("Nowhere"), 1);       // the registry's fallback, the start zone
  EXPECT_EQ(nurse_spot("Amberfield"), (Spot{1, 460, 300}));
  EXPECT_EQ(nurse_spot("Brightwater"), (Spot{3, 110, 60}));
  EXPECT_FALSE(nurse_spot("Harrowgate"));
}

TEST(ScrollSpots, LargestRegionBlockedGridAndSeeds) {
  // Two regions of 100 cells (a wall down column 10): the first met is used.
  const auto two = grid(21, 10, [](int c, int) { return c == 10; });
  for (std::uint64_t seed = 0; seed < 20; ++seed) {
    Rng rng(seed);
    const auto s = random_spot_on(two, 7, rng);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->map, 7);
    EXPECT_LT(s->x, 160);  // column 9 at most: centre 152
    EXPECT_EQ((s->x - 8) % 16, 0);
    EXPECT_EQ((s->y - 4) % 8, 0);
  }
  // A bigger second region wins.
  const auto lopsided = grid(21, 10, [](int c, int) { return c == 3; });
  Rng r1(5);
  EXPECT_GT(random_spot_on(lopsided, 7, r1)->x, 3 * 16);
  Rng blocked_rng(1);
  EXPECT_FALSE(random_spot_on(grid(5, 5, [](int, int) { return true; }), 7, blocked_rng));
  Rng a(42), b(42);
  EXPECT_EQ(random_spot_on(two, 7, a), random_spot_on(two, 7, b));
}

// A wild zone without a readable grid, or with no walkable cell, is reached at the
// fallback spot on its map; each grid is read once.
TEST_F(ScrollsTest, UnreadableGridsAreReadOnceAndFallBackToTheSpot) {
  Rng rng(3);
  const Spot thornwood{map_no("Thornwood"), 2000, 1500};
  EXPECT_EQ(random_spot("Thornwood", &rng), thornwood);
  EXPECT_EQ(random_spot("Thornwood", &rng), thornwood);
  EXPECT_EQ(random_spot("Old Quarry", &rng), (Spot{map_no("Old Quarry"), 2000, 1500}));  // no walkable cell
  EXPECT_NE(random_spot("Ember Plains", &rng).x, 2000);
  EXPECT_EQ(random_spot("Ember Plains", &rng).map, 45);
  EXPECT_EQ(reads, (std::map<std::string, int>{{"Map045", 1}, {"Map046", 1}, {"Map047", 1}}));
}

TEST_F(ScrollsTest, Boxes) {
  EXPECT_FALSE(dialogue(2001, 3));
  // The winged scroll: no session, or no marks, asks to mark.
  auto box = dialogue(10000, 5);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->second["text"], "Mark this spot?");
  EXPECT_EQ(box->second["choices"],
            Json::parse(R"([{"label": "#GYes.#E", "scroll_use": 5}, {"label": "#YNo.#E"}])"));
  test::OfflineSession o;
  struct Case {
    std::map<std::int64_t, net::session::Mark> marks;
    std::string text;
  };
  const Case cases[] = {
      {{{7, {45, 1, 1}}, {-1, {1, 2, 2}}}, "Return to #YAmberfield#E?"},  // slot 5: the single mark
      {{{7, {45, 1, 1}}}, "Mark this spot?"},
      {{{5, {45, 1, 1}}}, "Return to #YEmber Plains#E?"},
      {{{5, {0, 1, 1}}}, "Mark this spot?"},
  };
  for (const auto& c : cases) {
    o.s.scroll_marks = c.marks;
    EXPECT_EQ(dialogue(10000, 5, &o.s)->second["text"], c.text);
  }
  // Home town: beside its nurse.
  box = dialogue(40000, 2);
  EXPECT_EQ(box->second["choices"][0],
            Json::parse(R"({"label": "#GYes.#E", "teleport": {"map": 1, "x": 460, "y": 300}})"));
  // Four towns and the decline; a town without a nurse closes the box.
  box = dialogue(49006, 2);
  ASSERT_EQ(box->second["choices"].size(), 5u);
  EXPECT_EQ(box->second["choices"][1], Json::parse(R"j({"label": "#GHarrowgate#E (no Nurse there yet)"})j"));
  EXPECT_EQ(box->second["choices"][4]["label"], "#YNo.#E");
  // The wild zones a scroll offers, and only those: an empty place is no choice, and a
  // zone without a readable grid is reached at the fallback spot.
  Rng rng(9);
  box = dialogue(49007, 2, nullptr, &rng);
  ASSERT_EQ(box->second["choices"].size(), 3u);
  EXPECT_EQ(box->second["choices"][0]["label"], "#GPine Hollow#E");
  EXPECT_EQ(box->second["choices"][0]["teleport"]["map"], 108);
  EXPECT_EQ(box->second["choices"][1],
            (Json{{"label", "#GCopperhill Mine#E"},
                  {"teleport", {{"map", map_no("Copperhill Mine")}, {"x", 2000}, {"y", 1500}}}}));
  EXPECT_EQ(box->second["choices"][2]["label"], "#YNo.#E");
  EXPECT_EQ(box->first, "Teleport Scroll");
}

}  // namespace
}  // namespace ks2::client::world::scrolls
