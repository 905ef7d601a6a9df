/*
 * Checks the star orb hunt from tracker ids and ball rolls through the JSON store to hints and
 * wish prizes. The modules under test hold what they have read between calls, so the fixture
 * clears them around each test, and a test that rewrites a file resets the module that reads it.
 * Calls on balls pass through the store: it is read, gaps are filled by rolling, and the result is
 * written back. Where an exact pick matters, scripted draws replace chance.
 */
#include "rules/starorbs/starorbs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "core/error.h"
#include "core/files.h"
#include "rules/common/data_dir.h"
#include "rules/encounters/tables.h"
#include "rules/maps/zones.h"
#include "rules/treasure.h"
#include "tests/support/map_writer.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::starorbs {
namespace {

namespace fs = std::filesystem;
using core::Json;
using rng::Scripted;
using U = std::uint64_t;

// Two wild maps with ground (3 and 5), a switched-off one (4), one without monsters (6) and
// a wild one without a map file (8); the store in a scratch folder.
class StarOrbs : public ::testing::Test {
 protected:
  void SetUp() override {
    // State from an earlier test goes first, so nothing read from another folder answers for this
    // one.
    forget();
    data_dir::set(dir_ / "data");
    dir_.write("data/encounters.json", R"({"zones": [{"map": 3, "level_range": [1, 5], "monsters": [1]},
        {"map": 4, "level_range": [1, 5], "monsters": [1], "enabled": false}, {"map": 5, "level_range": [2, 3],
        "monsters": [2]}, {"map": 6, "level_range": [1, 2], "monsters": []}, {"map": 8, "level_range": [1, 2],
        "monsters": [3]}]})");
    // Map 3 has three ground cells, columns 1 to 3 of row 1; map 5 is ground throughout. No other
    // map gets a grid here.
    put_map(3, {"#####", "#...#", "#####"});
    put_map(5, {"....", "....", "...."});
  }
  // Drops what was read from the scratch folder before that folder disappears with the fixture.
  void TearDown() override {
    forget();
    data_dir::reset();
  }
  static void forget() {
    testing::reset();
    encounters::testing::reset();
    treasure::testing::reset();
    zones::testing::reset();
  }
  void put_map(std::int64_t map_no, const std::vector<std::string>& rows) {
    dir_.write("map/" + zones::stem_for_number(map_no) + ".map", devkit::MapWriter().grid_text(rows).bytes());
  }
  fs::path store() const { return dir_ / "data" / "starorbs.json"; }
  // Stays the first member: maps_ builds its path from it, and members are constructed in
  // declaration order and destroyed in reverse.
  test::TempDir dir_;
  test::ScopedEnv maps_{"KS2_MAP_DIR", (dir_ / "map").string()};
  // An override from the surrounding environment would move the file away from store(), which
  // expects it under the data folder.
  test::ScopedEnv path_{"KS2_STARORBS_PATH", std::nullopt};
  test::ScopedEnv encounters_{"KS2_ENCOUNTERS_PATH", std::nullopt};
};

TEST(StarOrbTrackers, IdsCountTheirBalls) {
  // The full trackers run from 49051 with one ball to 49057 with seven, so the count is the id
  // less 49050. The empty tracker 49025 stands outside that run and steps to 49051. Seven is the
  // end, so 49057 has no next.
  const std::tuple<std::int64_t, int, std::optional<std::int64_t>> cases[] = {
      {49025, 0, 49051},         {49051, 1, 49052},         {49056, 6, 49057},      {49057, 7, std::nullopt},
      {49026, -1, std::nullopt}, {49032, -1, std::nullopt}, {294, -1, std::nullopt}};
  for (const auto& [id, n, next] : cases) {
    EXPECT_EQ(mounted(id), n) << id;
    // Zero balls still means a tracker; only -1 marks a foreign id.
    EXPECT_EQ(is_tracker(id), n >= 0) << id;
    EXPECT_EQ(next_tracker(id), next) << id;
  }
}

TEST_F(StarOrbs, RollsLandOnTheGroundOfAWildMap) {
  // Map 4 is out because it is disabled and map 6 because its monster list is empty. Map 8 stays
  // in, since a lacking grid only shows when a ball is rolled.
  EXPECT_EQ(wild_maps(), (std::vector<std::int64_t>{3, 5, 8}));
  // Shuffled to 8, 3, 5: map 8 has no grid, so the ball lands on map 3's only ground row.
  Scripted draws{U{1}, U{0}, U{2}};
  // The list 3, 5, 8 is shuffled from the back: draw 1 swaps the last two to 3, 8, 5, and draw 0
  // swaps the first two to 8, 3, 5. The last draw, 2, takes the third ground cell of map 3, which
  // is column 3.
  EXPECT_EQ(roll_ball(4, &draws), (Json{{"n", 4}, {"map", 3}, {"col", 3}, {"row", 1}}));
  // Two draws shuffle three maps and one picks the cell; passing over map 8 uses none.
  EXPECT_EQ(draws.calls(), (std::vector<std::string>{"below(3)", "below(2)", "below(3)"}));
  dir_.write("data/encounters.json", R"({"zones": []})");
  encounters::testing::reset();
  test::LogCapture log;
  EXPECT_FALSE(roll_ball(1));
  EXPECT_TRUE(log.contains("star orbs: no wild map has a walkable grid"));
}

TEST_F(StarOrbs, SevenStandAndTheStoreKeepsThem) {
  test::LogCapture log;
  const auto seven = balls();
  ASSERT_EQ(seven.size(), 7u);
  for (std::size_t i = 0; i < seven.size(); ++i) {
    EXPECT_EQ(seven[i]["n"], static_cast<int>(i) + 1);
    // Map 8 is wild too, but without a grid it can never hold a ball.
    EXPECT_TRUE(seven[i]["map"] == 3 || seven[i]["map"] == 5) << seven[i];
  }
  const std::string text = core::read_file(store());
  // Pins the layout on disk: one space per indent level, and "n" before "map".
  EXPECT_EQ(text.rfind("{\n \"balls\": [\n  {\n   \"n\": 1,\n   \"map\": ", 0), 0u) << text;
  EXPECT_EQ(text.back(), '\n');
  EXPECT_TRUE(log.contains("star orbs: rolled -> [(1, "));

  // Read back by a fresh process; an entry numbered 3 twice (the later wins), a ball
  // without a map, a stray number and an entry that is no record.
  testing::reset();
  core::write_atomic(store(), R"({"keep": "me", "balls": [{"n": 1, "map": 3, "col": 1, "row": 1},
      {"n": 3, "map": 5, "col": 0, "row": 0}, {"n": 3, "map": 5, "col": 2, "row": 2}, {"n": 2, "map": 0},
      {"n": 9, "map": 5, "col": 0, "row": 0}, 17]})");
  // Balls 1 and 3 are taken from the file. Ball 2 has map 0, which counts as no map, so it is
  // rolled along with 4 to 7; number 9 and the bare 17 are dropped.
  const auto again = balls();
  ASSERT_EQ(again.size(), 7u);
  EXPECT_EQ(again[0], (Json{{"n", 1}, {"map", 3}, {"col", 1}, {"row", 1}}));
  EXPECT_EQ(again[2]["col"], 2);
  EXPECT_NE(again[1]["map"], 0);
  const Json stored = core::parse_json(core::read_file(store()));
  // Keys the hunt does not know survive the rewrite.
  EXPECT_EQ(stored["keep"], "me");
  EXPECT_EQ(stored["balls"].size(), 7u);

  // A found ball rolls again; with no ground anywhere it is gone from the file.
  const auto fresh = reroll(3);
  ASSERT_TRUE(fresh);
  EXPECT_EQ((*fresh)["n"], 3);
  // The new ball replaces the old number 3, so the count stays at seven.
  EXPECT_EQ(core::parse_json(core::read_file(store()))["balls"].size(), 7u);
  dir_.write("data/encounters.json", R"({"zones": []})");
  encounters::testing::reset();
  // The found ball leaves the store even though no replacement can be rolled. The other six stay
  // where they are, although their maps are no longer listed as wild.
  EXPECT_FALSE(reroll(5));
  const Json six = core::parse_json(core::read_file(store()));
  ASSERT_EQ(six["balls"].size(), 6u);
  for (const Json& b : six["balls"]) EXPECT_NE(b["n"], 5);
  EXPECT_EQ(balls().size(), 6u);  // tried again, nothing to roll on
}

TEST_F(StarOrbs, ADamagedStoreIsKeptAsideNeverRolledOver) {
  struct Case {
    const char* name;
    std::string text;
  };
  // The first text does not parse; the others parse but have the wrong shape. A single bad figure
  // condemns the whole store, not just its entry.
  const Case cases[] = {{"not JSON", "{balls"},
                        {"not an object", "[1, 2]"},
                        {"balls not a list", R"({"balls": {"n": 1}})"},
                        {"a figure that is no number", R"({"balls": [{"n": "one", "map": 3}]})"}};
  for (const Case& c : cases) {
    testing::reset();
    fs::remove_all(dir_ / "data" / "aside");
    // The prefix matches the store and its set-aside copies alike, so the count below belongs to
    // this case alone.
    for (const auto& e : fs::directory_iterator(dir_ / "data"))
      if (e.path().filename().string().rfind("starorbs.json", 0) == 0) fs::remove(e.path());
    core::write_atomic(store(), c.text);
    test::LogCapture log;
    EXPECT_EQ(balls().size(), 7u) << c.name;
    int aside = 0;
    for (const auto& e : fs::directory_iterator(dir_ / "data")) {
      const std::string name = e.path().filename().string();
      // The damaged text must survive unchanged under the new name, while the hunt goes on with
      // seven new balls.
      if (name.rfind("starorbs.json.bad-", 0) == 0) {
        ++aside;
        EXPECT_EQ(core::read_file(e.path()), c.text) << c.name;
      }
    }
    EXPECT_EQ(aside, 1) << c.name;
  }
}

TEST_F(StarOrbs, AStoreThatCannotBeOpenedRefusesAndRollsNothing) {
  // The store's folder is a file for a moment: the file cannot be opened, the call is
  // refused and nothing is rolled; once the folder is there the hunt starts.
  dir_.write("blocked", "a file where the folder should be");
  // Takes precedence over the fixture's path_ until this test ends.
  test::ScopedEnv path("KS2_STARORBS_PATH", (dir_ / "blocked" / "starorbs.json").string());
  testing::reset();
  test::LogCapture log;
  // Unlike a damaged store, one that cannot be opened may still hold good balls, so rolling new
  // ones could overwrite them.
  EXPECT_THROW(balls(), core::IoError);
  EXPECT_THROW(reroll(2), core::IoError);
  EXPECT_FALSE(log.contains("star orbs: rolled"));
  // The file has to go before a folder can take its name.
  fs::remove(dir_ / "blocked");
  fs::create_directories(dir_ / "blocked");
  // No reset comes before this call: the earlier refusal is not remembered.
  EXPECT_EQ(balls().size(), 7u);
  EXPECT_EQ(core::parse_json(core::read_file(dir_ / "blocked" / "starorbs.json"))["balls"].size(), 7u);
}

TEST_F(StarOrbs, HintsNearestAndTheBall) {
  // Map 5 is 4 x 3 cells of 16 x 8; balls written where the test wants them.
  core::write_atomic(store(),
                     R"({"balls": [{"n": 1, "map": 5, "col": 0, "row": 0}, {"n": 2, "map": 5, "col": 3,
      "row": 2}, {"n": 3, "map": 3, "col": 1, "row": 1}, {"n": 4, "map": 3, "col": 2, "row": 1}, {"n": 5, "map": 3,
      "col": 3, "row": 1}, {"n": 6, "map": 3, "col": 1, "row": 1}, {"n": 7, "map": 3, "col": 1, "row": 1}]})");
  EXPECT_EQ(on_map(5).size(), 2u);
  // The point (8, 4) is the centre of cell (0, 0), hence a distance of exactly zero.
  const auto [ball, d] = nearest(5, 8, 4);
  EXPECT_EQ((*ball)["n"], 1);
  EXPECT_EQ(d, 0.0);
  // Standing right on the ball leaves no direction, and the bearing then reads east.
  EXPECT_EQ(hint(5, 8, 4), "The tracker hums: a Star Orb lies very close, to the east.");
  EXPECT_EQ(hint(5, 8, 20), "The tracker hums: a Star Orb lies very close, to the north.");  // cell (0, 2)
  // Distance counts in cells, not pixels. Ball 1 is two columns away, or 32 pixels; ball 2 is one
  // column and two rows away, only about 23 pixels, yet the hint points west to ball 1.
  EXPECT_EQ(hint(5, 40, 4), "The tracker hums: a Star Orb lies very close, to the west.");
  EXPECT_EQ((*nearest(5, 24, 12).first)["n"], 1);  // cell (1, 1): a tie goes to the lower number
  // The player need not stand on the ball's own cell: ball 2 is one column away.
  EXPECT_TRUE(at_ball(5, 40, 20));
  const auto none = nearest(7, 0, 0);
  EXPECT_FALSE(none.first);
  // Without a ball the distance is infinite, so it cannot pass for a near one.
  EXPECT_TRUE(std::isinf(none.second));
  EXPECT_TRUE(hint(7, 0, 0).rfind("The tracker strains toward Map00", 0) == 0) << hint(7, 0, 0);
}

TEST_F(StarOrbs, BandsAndBearingsOnABigMap) {
  // No zone lists map 9, so the balls rolled to fill up the store cannot land there and ball 1
  // stays the only one on it.
  put_map(9, std::vector<std::string>(60, std::string(40, '.')));
  // The player stands in cell (10, 20). Along a row, 2 cells is very close, 3 to 6 close, 7 to 25
  // near and 26 far. Ten columns and ten rows read south-east, while ten columns and four rows
  // still read east.
  const std::tuple<std::int64_t, std::int64_t, std::string> cases[] = {
      {10, 17, "close, to the north"}, {20, 30, "near, to the south-east"},
      {20, 24, "near, to the east"},   {12, 20, "very close, to the east"},
      {13, 20, "close, to the east"},  {16, 20, "close, to the east"},
      {17, 20, "near, to the east"},   {35, 20, "near, to the east"},
      {36, 20, "far, to the east"}};
  for (const auto& [col, row, words] : cases) {
    // Without this the balls read for the previous case would answer again.
    testing::reset();
    core::write_atomic(
        store(),
        Json{{"balls", Json::array({Json{{"n", 1}, {"map", 9}, {"col", col}, {"row", row}}})}}.dump());
    EXPECT_EQ(hint(9, 168, 164), "The tracker hums: a Star Orb lies " + words + ".") << col << "," << row;
    // Reach is a square of two cells each way, so of these cases only (12, 20) is within it.
    EXPECT_EQ(at_ball(9, 168, 164).has_value(), std::max(std::abs(col - 10), std::abs(row - 20)) <= 2);
  }
}

TEST(StarOrbWish, PicksAndPools) {
  const Json knight{{"class", 2}};
  std::vector<Json> asked;
  // Records each pool asked for and leaves every tier but deity empty.
  const PoolItems pools = [&](const Json&, const Json& pool) {
    asked.push_back(pool);
    if (pool.contains("aod")) return std::vector<std::int64_t>{9105, 9106};
    if (pool["tier"] == "deity") return std::vector<std::int64_t>{700};
    return std::vector<std::int64_t>{};
  };
  // Index 1 of the two armor items gives 9106.
  Scripted armor{U{1}};
  EXPECT_EQ(wish_prize(knight, WISH_ARMOR, pools, &armor),
            (std::pair<std::int64_t, std::string>{9106, "armor"}));
  EXPECT_EQ(asked.back(), (Json{{"aod", {5}}}));
  // The saint pool is empty here, so a roll that lands on it falls through to deity instead of
  // giving nothing; the second draw then picks the item.
  Scripted saint_empty{0.05, U{0}};
  EXPECT_EQ(wish_prize(knight, WISH_EGG, pools, &saint_empty),
            (std::pair<std::int64_t, std::string>{700, "deity"}));
  Scripted deity{0.1, U{0}};
  EXPECT_EQ(wish_prize(knight, WISH_EGG, pools, &deity)->second, "deity");
  Scripted none{};
  EXPECT_FALSE(wish_prize(knight, 3, pools, &none));
  EXPECT_FALSE(wish_prize(
      knight, WISH_ARMOR, [](const Json&, const Json&) { return std::vector<std::int64_t>{}; }, &none));
  // An unknown wish and an empty pool are both turned down before any draw is made.
  EXPECT_TRUE(none.calls().empty());
}

}  // namespace
}  // namespace ks2::rules::starorbs
