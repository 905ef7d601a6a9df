// Hunts by level band, the species a hunt map yields, and sweep spots on a map written by
// the map writer: rolled at the accept, one per sweep stage, then looked up by stage.
#include "rules/quests/hunt.h"

#include <gtest/gtest.h>

#include <map>

#include "core/error.h"
#include "core/files.h"
#include "rules/common/data_dir.h"
#include "rules/encounters/tables.h"
#include "rules/maps/zones.h"
#include "rules/quests/definitions.h"
#include "rules/treasure.h"
#include "tests/support/map_writer.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::quests {
namespace {

using core::Json;
using rng::Scripted;

// A band that holds the level wins, the first one if several do. Otherwise the hunt falls back to
// a band whose lower bound has been reached, and below every lower bound there is no hunt.
TEST(QuestHunt, TheBandThatSuitsTheLevel) {
  const char* three = R"([{"levels": [1, 30], "maps": [5]}, {"levels": [31, 60], "maps": [6, "7"]},
                         {"levels": [61, 90], "maps": [8]}])";
  // The second band holds level 45 but has no maps, so it is passed over and level 45 falls back
  // to map 5.
  const char* gap = R"([{"levels": [1, 30], "maps": [5]}, {"levels": [31, 60]}])";
  const char* reversed = R"([{"levels": [50, 60], "maps": [5]}, {"levels": [1, 20], "maps": [6]}])";
  const char* overlap = R"([{"levels": [1, 40], "maps": [5]}, {"levels": [30, 60], "maps": [6]}])";
  const char* unbanded = R"([{"levels": [10, 20], "maps": [5]}, {"maps": [9]}])";
  const char* single = R"([{"levels": [10], "maps": [5]}])";  // holds no level, reached from 10 on
  struct Case {
    const char* bands;
    std::int64_t level;
    std::optional<std::int64_t> map;  // nothing: no hunt
    std::uint64_t size = 1;           // the maps drawn among
  };
  // In the reversed list, level 30 lies between the bands: 50 is not reached but 1 is, so map 6 is
  // used whatever the order. A band without levels serves both level 0 and level 500, yet gives
  // way at 15 to the earlier band that holds it.
  const Case cases[] = {
      {three, 45, 7, 2}, {three, 95, 8},     {three, 0, std::nullopt}, {gap, 45, 5},
      {reversed, 30, 6}, {reversed, 55, 5},  {overlap, 35, 5},         {unbanded, 0, 9},
      {unbanded, 15, 5}, {unbanded, 500, 9}, {single, 10, 5},          {single, 9, std::nullopt},
  };
  for (const Case& c : cases) {
    const Json quest = {{"hunt", {{"bands", Json::parse(c.bands)}}}};
    // The draw is the last valid index, so level 45 in the first list takes entry 1 of two maps.
    // That entry is the text "7", which must come out as the number 7.
    Scripted r{std::uint64_t{c.size - 1}};
    const auto hunt = roll_hunt(quest, c.level, 41, &r);
    ASSERT_EQ(hunt.has_value(), c.map.has_value()) << c.bands << " at " << c.level;
    if (hunt) {
      EXPECT_EQ(hunt->dump(), Json({{"map", *c.map}, {"floor", 41}}).dump()) << c.bands << " at " << c.level;
      EXPECT_EQ(r.calls(), std::vector<std::string>{"below(" + std::to_string(c.size) + ")"});
    } else {
      // Without a suitable band the source is left untouched, so later draws from it do not shift.
      EXPECT_TRUE(r.calls().empty());
    }
  }
  // A missing or empty block means the quest has no hunt, which is a normal result. Malformed
  // blocks, as in the next loop, throw instead.
  for (const char* q : {R"({})", R"({"hunt": {}})", R"({"hunt": {"bands": []}})"}) {
    EXPECT_FALSE(roll_hunt(Json::parse(q), 10, 1)) << q;
  }
  // Level 5 lies inside the [1, 9] band, so the text map id there is really read and refused.
  for (const char* q :
       {R"({"hunt": {"bands": [{"levels": ["x", 9], "maps": [1]}]}})",
        R"({"hunt": {"bands": [{"levels": [1, 9], "maps": ["far"]}]}})",
        R"({"hunt": {"bands": [{"levels": 5, "maps": [1]}]}})", R"({"hunt": {"bands": 3}})"}) {
    EXPECT_THROW(roll_hunt(Json::parse(q), 5, 1), core::ValueError) << q;
  }
  EXPECT_THROW(roll_hunt(Json(), 5, 1), core::ValueError);
}

TEST(QuestHunt, SpeciesByTheMapsMonsters) {
  test::TempDir dir;
  test::ScopedEnv path{"KS2_ENCOUNTERS_PATH", std::nullopt};
  data_dir::set(dir.path());
  // Tables already loaded would otherwise answer for the new directory, so they are dropped after
  // the directory changes and before the first lookup. The same pair of steps at the end lets the
  // last check see that no tables remain.
  encounters::testing::reset();
  // Map 5 is switched off: its roster still names what the map yields. Text ids name no
  // monster, as in every roster.
  dir.write("encounters.json", R"({"zones": [
      {"map": 5, "monsters": [1, 1, "2", 3, 4, 5, 6], "enabled": false},
      {"map": 6, "monsters": []}, {"map": 7, "monsters": ["wolf"]}, {"map": 9, "monsters": 4}]})");
  dir.write("monsters.json", R"({"monsters": [
      {"id": 1, "catch_pet": 100}, {"id": 2, "catch_pet": 200}, {"id": 3, "catch_pet": null},
      {"id": 4, "name": "Bat"}, {"id": 5, "catch_pet": 0}]})");
  // Monster 1 is listed twice but adds 100 once. The 200 is absent because the roster's "2" is
  // text. Monster 5 gives 0, and the null or missing catch_pet of 3 and 4 adds no further value.
  EXPECT_EQ(hunt_species(5), (std::set<std::int64_t>{0, 100}));
  EXPECT_TRUE(hunt_species(6).empty());
  EXPECT_TRUE(hunt_species(7).empty());
  EXPECT_TRUE(hunt_species(8).empty()) << "no wild table";
  // A roster that is not a list is an error, unlike an empty one or a map with no entry.
  EXPECT_THROW(hunt_species(9), core::ValueError);
  data_dir::reset();
  encounters::testing::reset();
  EXPECT_TRUE(hunt_species(5).empty()) << "no tables";
}

// Gives each sweep test its own data directory with one map and two quests. The directory must be
// declared before the variable that is built from its path. The constructor points the rules at it
// and forgets loaded tables; the destructor undoes both while the directory still exists. The base
// is spelled ::testing because plain testing here means the quests namespace's own.
struct QuestSweep : ::testing::Test {
  test::TempDir dir;
  test::ScopedEnv maps{"KS2_MAP_DIR", (dir / "map").string()};
  QuestSweep() {
    data_dir::set(dir.path());
    forget();
    // 8 x 4 cells of ground: split 4 x 2, every region has ground.
    dir.write("map/Map021.map",
              devkit::MapWriter().grid_text({"........", "........", "........", "........"}).bytes());
    // Quest 60 sweeps at stages 1, 3 and 4 and uses the default split. Quest 61 asks for a single
    // region, with its row count given as text.
    core::write_atomic(dir / "quests.json", R"({"quests": [
        {"id": 60, "sweep": {"map": 21}, "stages": [{"kind": "talk"}, {"kind": "sweep"}, {"kind": "talk"},
                                                    {"kind": "sweep"}, {"kind": "sweep"}]},
        {"id": 61, "sweep": {"map": 21, "cols": 1, "rows": "1"}, "stages": [{"kind": "sweep"}, {"kind": "sweep"},
                                                                           {"kind": "sweep"}]}]})",
                       {.sync = false});
  }
  ~QuestSweep() override {
    data_dir::reset();
    forget();
  }
  // Quests, treasure and zones each keep loaded state, so all three are reset together; one left
  // out could answer from an earlier test's directory.
  static void forget() {
    testing::reset();
    treasure::testing::reset();
    zones::testing::reset();
  }
};

TEST_F(QuestSweep, OneSpotPerSweepStage) {
  rng::Pcg64Source seeded(48);
  const Json quest = *quest_def(60);
  const std::vector<Json> spots = roll_sweep(quest, &seeded);
  ASSERT_EQ(spots.size(), 3u) << "8 regions, three sweep stages";
  Json entry = {{"state", "active"}, {"sweep", spots}};
  // Spots are matched by counting sweep stages, not by stage number: stage 3 is the second sweep
  // and gets spots[1]. Stage 5 is past the end of the five stages and gets nothing.
  const std::optional<Json> want[] = {std::nullopt, spots[0], std::nullopt, spots[1], spots[2], std::nullopt};
  for (std::int64_t stage = 0; stage < 6; ++stage) {
    entry["stage"] = stage;
    EXPECT_EQ(sweep_spot(60, entry), want[stage]) << "stage " << stage;
  }
  entry.erase("stage");
  EXPECT_FALSE(sweep_spot(60, entry)) << "no stage: stage 0, a talk";
  entry["stage"] = 1;
  EXPECT_FALSE(sweep_spot(99, entry)) << "an unknown quest";
  auto copy = sweep_spot(60, entry);
  (*copy)["col"] = 1000;
  EXPECT_EQ(entry["sweep"][0], spots[0]) << "a copy";
  for (const Json& s : spots) {
    EXPECT_EQ(s.at("map"), 21);
    // A spot must be a cell a player can stand on, so it is checked against the walk data of the
    // same map.
    EXPECT_TRUE(treasure::walk_for(21)->cell_walkable(s.at("col").get<std::int64_t>(),
                                                      s.at("row").get<std::int64_t>()));
  }

  // The number of spots is the smaller of regions and sweep stages: one region for three stages
  // gives one spot.
  const std::vector<Json> one = roll_sweep(*quest_def(61), &seeded);
  ASSERT_EQ(one.size(), 1u) << "one region";
  const Json single = {{"stage", 1}, {"sweep", one}};
  EXPECT_FALSE(sweep_spot(61, single)) << "the second sweep stage has no spot";

  // All fifteen draws are used although the quest has no sweep stage and keeps no spot. A change
  // in how many draws the regions take shows up here.
  Scripted drawn{std::uint64_t{0}, std::uint64_t{0}, std::uint64_t{0}, std::uint64_t{0}, std::uint64_t{0},
                 std::uint64_t{0}, std::uint64_t{0}, std::uint64_t{0}, std::uint64_t{0}, std::uint64_t{0},
                 std::uint64_t{0}, std::uint64_t{0}, std::uint64_t{0}, std::uint64_t{0}, std::uint64_t{0}};
  EXPECT_TRUE(
      roll_sweep(Json::parse(R"({"sweep": {"map": 21}, "stages": [{"kind": "talk"}]})"), &drawn).empty());
  EXPECT_EQ(drawn.left(), 0u) << "the regions are rolled all the same";
  // No file was written for map 22, and that gives an empty list rather than an error.
  EXPECT_TRUE(roll_sweep(Json::parse(R"({"sweep": {"map": 22}, "stages": [{"kind": "sweep"}]})")).empty())
      << "no ground";
}

TEST_F(QuestSweep, RegionCountsFromTheTableAreRangeChecked) {
  // A count must be a number within range: 257 is already refused, and neither 1e30 nor the
  // twenty-digit text fits 64 bits.
  for (const char* bad :
       {R"({"cols": -1})", R"({"rows": -2})", R"({"cols": 257})", R"({"cols": 100000, "rows": 100000})",
        R"({"cols": 1e30})", R"({"rows": "99999999999999999999"})", R"({"cols": "four"})"}) {
    Json quest = {{"stages", Json::parse(R"([{"kind": "sweep"}])")}, {"sweep", Json::parse(bad)}};
    quest["sweep"]["map"] = 21;
    Scripted nothing{};
    EXPECT_THROW(roll_sweep(quest, &nothing), core::ValueError) << bad;
    // The counts are checked before anything is rolled; the source holds no draws at all.
    EXPECT_TRUE(nothing.calls().empty()) << bad;
  }
}

TEST(QuestSweepRadius, BlockOrDefault) {
  EXPECT_EQ(sweep_radius(Json::parse(R"({"stages": []})")), SWEEP_RADIUS);
  EXPECT_EQ(sweep_radius(Json::parse(R"({"sweep": {"radius": 3}})")), 3);
  // A null quest gets the default radius here, whereas roll_hunt throws for one.
  EXPECT_EQ(sweep_radius(Json()), 8);
  EXPECT_THROW(sweep_radius(Json::parse(R"({"sweep": {"radius": "wide"}})")), core::ValueError);
}

}  // namespace
}  // namespace ks2::rules::quests
