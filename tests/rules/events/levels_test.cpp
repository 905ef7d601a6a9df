/*
 * Checks the level table, the order in which hurricane levels open, their titles, and the file of
 * spawn spots. In the level table a damaged object is logged and dropped, whereas an element that
 * is no object raises TableError. Spots are held after reading, so that test points the reader at
 * a scratch folder and hands the default path back at the end.
 */
#include "rules/events/levels.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace ks2::rules::events {
namespace {

using core::Json;

TEST(EventLevels, ReadSortedAndSkipped) {
  const Json spec = Json::parse(R"({"key": "hurricane", "levels": [
      {"n": 3, "map": 30, "level": 60, "fight": 7, "exp": 500},
      {"n": 1, "map": 10, "exp": 100, "pet_exp": 0, "loot": [{"item": 1}]},
      {"n": 2, "map": 20, "exp": null},
      {"n": "2", "map": 21.9},
      {"map": 5},
      {"n": 1, "map": 11, "loot": 3}]})");
  test::LogCapture log;
  const std::vector<Level> got = levels(spec);
  // A missing level becomes 1, and fight and exp become 0. An absent pet_exp follows exp, 500 for
  // level 3, but a written 0 stays 0. The row with a number for loot is dropped; otherwise n 1
  // would appear twice.
  const std::vector<Level> expected{
      {1, 10, 1, 0, 100, 0, Json::parse(R"([{"item": 1}])")},
      {2, 21, 1, 0, 0, 0, Json::array()},
      {3, 30, 60, 7, 500, 500, Json::array()},
  };
  EXPECT_EQ(got, expected);
  EXPECT_TRUE(log.contains(R"(event 'hurricane': a level entry is unreadable: {"n":2,"map":20,"exp":null})"));
  EXPECT_TRUE(log.contains(R"(a level entry is unreadable: {"map":5})"));
  EXPECT_EQ(level_of(spec, "3")->map, 30);
  EXPECT_FALSE(level_of(spec, 9));
  EXPECT_THROW(level_of(spec, "x"), TableError);
  EXPECT_FALSE(level_of(Json::parse(R"({"key": "e"})"), "x")) << "no levels: nothing, whatever n";
  EXPECT_THROW(levels(Json::parse(R"({"key": "e", "levels": [5]})")), TableError);

  const Json twins = Json::parse(R"({"key": "t", "levels": [{"n": 1, "map": 1}, {"n": 1, "map": 2}]})");
  EXPECT_EQ(levels(twins).size(), 2u);
  // Rows with equal numbers are both kept, and lookup answers with the one listed first.
  EXPECT_EQ(level_of(twins, 1)->map, 1);
}

TEST(EventLevels, HurricaneOrderAndTitles) {
  struct Case {
    const char* character;
    int n;
    bool eligible;
  };
  // Levels are open up to one past the highest cleared: with 5 cleared, 6 is allowed and 7 is not,
  // and 1 stays open.
  const Case cases[] = {{"{}", 1, true},
                        {"{}", 2, false},
                        {R"({"hurricane": 5})", 1, true},
                        {R"({"hurricane": 5})", 6, true},
                        {R"({"hurricane": "5"})", 7, false},
                        {"null", 1, true}};
  for (const Case& c : cases)
    EXPECT_EQ(hurricane_eligible(Json::parse(c.character), c.n), c.eligible) << c.character << c.n;
  EXPECT_THROW(hurricane_cleared(Json::parse(R"({"hurricane": "lots"})")), TableError);
  EXPECT_THROW(hurricane_eligible(Json::object(), "x"), TableError);

  const Json spec = Json::parse(R"({"key": "h", "titles": {"10": 44, "20": "7", "30": "word", "010": 9}})");
  // Keys match by exact text, so 10 finds "10" and not "010". A title that is no number, a missing
  // key and an unreadable n all give 0.
  const std::pair<Json, std::int64_t> titles[] = {{10, 44}, {"10", 44}, {20, 7}, {30, 0}, {8, 0}, {"x", 0}};
  for (const auto& [n, id] : titles) EXPECT_EQ(title_for(spec, n), id) << n;
  EXPECT_THROW(title_for(Json::parse(R"({"titles": 3})"), 10), TableError);
}

TEST(EventLevels, SpotsFile) {
  test::TempDir dir;
  testing::set_spots_path(dir / "hurricane_spots.json");
  // This empty answer is not held: the same path is read again once the file exists.
  EXPECT_TRUE(hurricane_spots(76).empty()) << "no file";
  dir.write("hurricane_spots.json", R"({"Map076": [[1, 2]], "076": [[10, 20], [12.9, "40"], [5, 6]],
                                        "none": [[1, 1]], "Map005": {"x": 1}})");
  using Points = std::vector<std::pair<std::int64_t, std::int64_t>>;
  // The points come from "076", the later of the two keys for map 76, and are not joined with the
  // earlier ones. Fractions are cut and numeric text is read.
  EXPECT_EQ(hurricane_spots(76), (Points{{10, 20}, {12, 40}, {5, 6}}));
  EXPECT_TRUE(hurricane_spots(5).empty());
  EXPECT_THROW(hurricane_spots("x"), TableError);

  testing::set_spots_path(dir / "broken.json");
  dir.write("broken.json", R"({"Map001": [[1, 2]], "Map002": [[1, 2, 3]], "Map003": [[4, 5]]})");
  test::LogCapture log;
  EXPECT_EQ(hurricane_spots(1), (Points{{1, 2}})) << "maps before the fault still answer";
  EXPECT_TRUE(hurricane_spots(2).empty());
  EXPECT_TRUE(hurricane_spots(3).empty());
  // Three lookups leave one error line, because the outcome of the failed read is held.
  int errors = 0;
  for (const auto& l : log.lines()) errors += l.text.find("hurricane_spots.json unreadable") == 0;
  EXPECT_EQ(errors, 1);
  testing::set_spots_path(std::nullopt);
}

}  // namespace
}  // namespace ks2::rules::events
