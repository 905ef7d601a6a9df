// Experience tables, curves and the experience tuning file.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "core/files.h"
#include "rules/common/data_dir.h"
#include "rules/stats/stats.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::stats {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;

// Each test gets its own data folder, an empty cache and the curves switched on.
class ExpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_dir::set(dir_.path());
    // The cache belongs to the process and also holds the last boost, which would otherwise carry
    // over from one test to the next.
    testing::reset_exp_scale_cache();
  }
  void TearDown() override {
    // Done while the folder still exists, so no later test meets curves read from it.
    testing::reset_exp_scale_cache();
    data_dir::reset();
  }

  // Writes the tuning file and gives it a modification time of its own, so every write
  // is seen as a change however quickly it follows the last one.
  void write_scale(const std::string& text) {
    core::write_atomic(exp_scale_path(), text, {.sync = false});
    // Steps of a whole second stay distinct even where the file system keeps coarse times.
    fs::last_write_time(exp_scale_path(), fs::file_time_type::clock::now() + std::chrono::seconds(++tick_));
  }
  void remove_scale() { fs::remove(exp_scale_path()); }

  TempDir dir_;
  // With the variable unset the curves are on, whatever the surrounding environment says.
  ScopedEnv curve_env_{"KS2_EXP_CURVE", std::nullopt};
  // Only ever rises within a test, so two writes never share a time.
  int tick_ = 0;
};

// ---- the chart

TEST_F(ExpTest, TableRaise) {
  // Levels up to 39 are not raised, negative ones included.
  EXPECT_EQ(table_raise(39), 1.0);
  EXPECT_EQ(table_raise(-5), 1.0);
  // Level 40 is one step of five from 39 (1.0) to 44 (1.0509): 0.0509 / 5 = 0.01018. The expected
  // value is spelled out in this order of operations because the comparison is exact to the last
  // bit.
  EXPECT_EQ(table_raise(40), 1.0 + ((1.0509 - 1.0) * 1.0) / 5.0);
  EXPECT_DOUBLE_EQ(table_raise(40), 1.01018);
  EXPECT_EQ(table_raise(51), 1.1722333333333335);
  EXPECT_EQ(table_raise(44), 1.0509);
  // Past the last point the raise stays flat.
  for (Int lv : {160, 161, 500}) EXPECT_EQ(table_raise(lv), 1.3215);
  // Another raise table, as a save was written under.
  const CurvePoint flat[] = {{1, 2.0}, {11, 3.0}};
  // Level 6 is halfway from 1 to 11, so the raise is halfway from 2.0 to 3.0.
  EXPECT_EQ(table_raise(6, flat), 2.5);
  EXPECT_EQ(table_raise(100, flat), 3.0);
  // An empty table stands for the built-in one, not for "no raise".
  EXPECT_EQ(table_raise(51, {}), 1.1722333333333335);
}

TEST_F(ExpTest, RebornFactorWithoutACostCurve) {
  struct Case {
    Int reborn, level;
    double want;
  };
  // Each rebirth adds a factor that applies below its own level: 2.5 below 100, 1.1 below 120, 1.3
  // below 140. They multiply, so three rebirths at level 1 give 2.5 * 1.1 * 1.3 = 3.575, and at
  // level 100 only 1.1 * 1.3 is left. Negative counts read as 0 and counts above 3 as 3. The long
  // decimals are exact results, so changing the order of multiplication can break them.
  const Case cases[] = {
      {0, 50, 1.0},
      {-2, 10, 1.0},
      {0, 150, 1.0},
      {1, 99, 2.5},
      {1, 100, 1.0},
      {1, 139, 1.0},
      {2, 99, 2.75},
      {2, 119, 1.1},
      {2, 120, 1.0},
      {3, 1, 3.575},
      {3, 100, 1.4300000000000002},
      {3, 119, 1.4300000000000002},
      {3, 120, 1.3},
      {3, 139, 1.3},
      {3, 140, 1.0},
      {9, 100, 1.4300000000000002},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reborn_exp_factor(c.level, c.reborn), c.want) << c.reborn << "/" << c.level;
  }
}

TEST_F(ExpTest, ExpToNext) {
  struct Case {
    Int level, reborn, want;
  };
  // Levels are held between 1 and 160. The rebirth factor comes before rounding, and halves go to
  // the even number: level 1 gives 1243 * 2.5 = 3107.5 and so 3108, while level 8 also ends in a
  // half and goes down to 41262. From level 100 one rebirth no longer changes the cost.
  const Case cases[] = {
      {1, 0, 1243},         {40, 0, 695440},      {100, 0, 134406865},  {160, 0, 1321500000},
      {161, 0, 1321500000}, {999, 0, 1321500000}, {160, 3, 1321500000}, {0, 0, 1243},
      {-7, 0, 1243},        {1, 1, 3108},         {8, 1, 41262},        {99, 1, 305159603},
      {100, 1, 134406865},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(exp_to_next(c.level, c.reborn), c.want) << c.level << "/" << c.reborn;
  }
}

// ---- pet shares

TEST_F(ExpTest, PetShares) {
  // The pet gets 1.25 times the first figure, with halves going to the even number: 2.5 becomes 2,
  // 7.5 becomes 8 and 12.5 becomes 12.
  EXPECT_EQ(pet_exp_for(2, 0), 2);
  EXPECT_EQ(pet_exp_for(6, 0), 8);
  EXPECT_EQ(pet_exp_for(10, 0), 12);
  // The second figure is a floor: 125 is lifted to 200, and zero or negative experience still
  // yields the floor.
  EXPECT_EQ(pet_exp_for(100, 200), 200);
  EXPECT_EQ(pet_exp_for(0, 40), 40);
  EXPECT_EQ(pet_exp_for(-3, 40), 40);

  // The first figure is multiplied by the second over the third: 90 / 30 triples it. The ratio is
  // held between 1 and 3, so 30 / 90 takes nothing away.
  EXPECT_EQ(pet_catch_up(100, 90, 30), 300);
  EXPECT_EQ(pet_catch_up(100, 90, 60), 150);
  EXPECT_EQ(pet_catch_up(100, 30, 90), 100);
  // A zero divisor is survived and ends at the upper limit of 3.
  EXPECT_EQ(pet_catch_up(100, 10, 0), 300);
  // 101 * 1.5 = 151.5, which rounds to 152.
  EXPECT_EQ(pet_catch_up(101, 3, 2), 152);
}

// ---- the curves and the tuning file

TEST_F(ExpTest, NoFileMeansNoCurves) {
  EXPECT_TRUE(_exp_scale_table().empty());
  EXPECT_EQ(wild_boost(), 1.0);
  EXPECT_EQ(exp_scale(50, 1), 1.0);
  EXPECT_EQ(quest_scale(50, 1), 1.0);
  EXPECT_EQ(scaled_exp_for(100, 50), 100);
  EXPECT_EQ(scaled_exp_for(0, 50), 0);
  // Zero and negative amounts pass through as they are.
  EXPECT_EQ(scaled_exp_for(-5, 50), -5);
}

TEST_F(ExpTest, WildAndQuestCurves) {
  write_scale(R"({
    "reborn": {"0": [[60, 2.0], [20, 1.0]], "1": [[10, 0.5]]},
    "quest": {"0": [[1, 3.0]]},
    "wild_boost": 1.5,
    "other": "ignored"
  })");
  // Points are sorted on reading.
  Curve wild = _exp_scale_table("reborn");
  ASSERT_EQ(wild.size(), 2U);
  EXPECT_EQ(wild[0], (Points{{20, 1.0}, {60, 2.0}}));
  // Level 40 is halfway from 20 to 60, giving 1.5. The false leaves out the wild boost, which the
  // next call multiplies in.
  EXPECT_EQ(exp_scale(40, 0, false), 1.5);
  EXPECT_EQ(exp_scale(40, 0), 1.5 * 1.5);
  EXPECT_EQ(exp_scale(5, 0, false), 1.0);   // flat before the first point
  EXPECT_EQ(exp_scale(90, 0, false), 2.0);  // and after the last
  EXPECT_EQ(exp_scale(90, 1, false), 0.5);
  EXPECT_EQ(exp_scale(90, 7, false), 1.0);  // tier 3: the curve names none
  EXPECT_EQ(wild_boost(), 1.5);
  // A quest curve that names only tier 0 gives other tiers 1.0, not the wild curve's.
  EXPECT_EQ(quest_scale(5, 0), 3.0);
  EXPECT_EQ(quest_scale(90, 1), 1.0);

  // Here the last argument chooses the curve: false takes the wild one with its boost, 100 * 1.5 *
  // 1.5 = 225; true takes the quest one, 100 * 3.0, with no boost.
  EXPECT_EQ(scaled_exp_for(100, 40, 0, false), 225);
  EXPECT_EQ(scaled_exp_for(100, 40, 0, true), 300);
}

TEST_F(ExpTest, QuestCurveFallsBackToTheWholeWildCurve) {
  write_scale(R"({"reborn": {"1": [[10, 0.5]]}, "quest": {}, "wild_boost": 4})");
  // The borrowed curve comes without the boost of 4: tier 1 reads 0.5, not 2.0.
  EXPECT_EQ(quest_scale(90, 1), 0.5);
  // The fallback does not invent tiers: the wild curve names only tier 1.
  EXPECT_EQ(quest_scale(90, 0), 1.0);
  EXPECT_EQ(_exp_scale_table("quest"), _exp_scale_table("reborn"));
  EXPECT_TRUE(_exp_scale_table("rebirth_cost").empty());
}

TEST_F(ExpTest, ScaledExpStaysPositive) {
  // 100 * 0.001 rounds to 0 and 100 * -2 is negative; both are lifted to 1, so a positive reward
  // never vanishes. A reward of 0 stays 0.
  write_scale(R"({"quest": {"0": [[1, 0.001]]}, "reborn": {"0": [[1, -2]]}})");
  EXPECT_EQ(scaled_exp_for(100, 10), 1);
  EXPECT_EQ(scaled_exp_for(100, 10, 0, false), 1);
  EXPECT_EQ(scaled_exp_for(0, 10), 0);
}

TEST_F(ExpTest, RebirthCostCurve) {
  write_scale(R"({"rebirth_cost": {"1": [[90, 1.0], [50, 2.0]]}})");
  const Int base50 = exp_to_next(50, 0);
  EXPECT_EQ(reborn_exp_factor(50, 1), 2.5 * 2.0);
  // Level 70 is halfway from 50 to 90, so the cost factor is 1.5 on top of the usual 2.5.
  EXPECT_EQ(reborn_exp_factor(70, 1), 2.5 * 1.5);
  EXPECT_EQ(reborn_exp_factor(90, 1), 2.5 * 1.0);
  // Outside its first and last point this curve has no effect, whereas the wild and quest curves
  // run on flat.
  EXPECT_EQ(reborn_exp_factor(49, 1), 2.5);
  EXPECT_EQ(reborn_exp_factor(91, 1), 2.5);
  EXPECT_EQ(reborn_exp_factor(70, 0), 1.0);  // never for a character never reborn
  // The file names only tier 1, so tier 2 keeps its plain factor.
  EXPECT_EQ(reborn_exp_factor(70, 2), 2.75);
  // All factors are multiplied before the one rounding; rounding in between could shift the
  // result.
  EXPECT_EQ(exp_to_next(50, 1),
            static_cast<Int>(std::nearbyint(static_cast<double>(EXP_TABLE[50]) * table_raise(50) * 5.0)));
  EXPECT_GT(exp_to_next(50, 1), base50);
  // It has no fallback: the quest and wild curves read nothing from it.
  EXPECT_EQ(exp_scale(70, 1), 1.0);
}

TEST_F(ExpTest, CurveSwitch) {
  // The cost curve needs a point on either side of level 10, because it does not reach beyond its
  // ends.
  write_scale(R"({"reborn": {"0": [[1, 2.0]]}, "rebirth_cost": {"1": [[1, 2.0], [100, 2.0]]},
                 "wild_boost": 3})");
  // The word is matched without regard to case.
  for (const char* off : {"off", "OFF", "Off"}) {
    ScopedEnv env("KS2_EXP_CURVE", off);
    EXPECT_EQ(exp_scale(10), 1.0) << off;
    EXPECT_EQ(quest_scale(10), 1.0) << off;
    // With the switch off the boost of 3 is not applied to wild experience either.
    EXPECT_EQ(scaled_exp_for(10, 10, 0, false), 10);
    // The switch leaves the rebirth-cost curve and the boost itself alone.
    EXPECT_EQ(reborn_exp_factor(10, 1), 5.0);
    EXPECT_EQ(wild_boost(), 3.0);
  }
  // Only the bare word switches off; a leading blank or another word leaves the curves on.
  for (const char* on : {" off", "no", ""}) {
    ScopedEnv env("KS2_EXP_CURVE", on);
    EXPECT_EQ(exp_scale(10), 6.0) << on;
  }
}

TEST_F(ExpTest, NumericTextAndFractionsInTheFile) {
  write_scale(
      R"({"reborn": {" 2 ": [["40.9", "1.5"], [10.7, 1]], "+3": [[1, " 2e0 "]]}, "wild_boost": "2"})");
  Curve wild = _exp_scale_table();
  // Tier keys may carry blanks or a plus sign, and levels lose their fraction: 40.9 becomes 40 and
  // 10.7 becomes 10. Sorting then puts 10 first.
  EXPECT_EQ(wild.at(2), (Points{{10, 1.0}, {40, 1.5}}));
  // Level 25 is halfway from 10 to 40, between 1.0 and 1.5.
  EXPECT_EQ(exp_scale(25, 2, false), 1.25);
  EXPECT_EQ(exp_scale(25, 3, false), 2.0);
  EXPECT_EQ(wild_boost(), 2.0);
}

TEST_F(ExpTest, EmptyCurveMembers) {
  // Null, false and 0 in place of a curve count as no curve and do not spoil the file, so the
  // boost beside them still holds.
  write_scale(R"({"reborn": null, "quest": false, "rebirth_cost": 0, "wild_boost": 2})");
  EXPECT_TRUE(_exp_scale_table("reborn").empty());
  EXPECT_TRUE(_exp_scale_table("quest").empty());
  EXPECT_EQ(wild_boost(), 2.0);
}

TEST_F(ExpTest, AFileGoneMissingKeepsItsBoost) {
  write_scale(R"({"reborn": {"0": [[1, 2.0]]}, "wild_boost": 1.5})");
  // This read is what puts the boost of 1.5 in force before the file goes.
  EXPECT_EQ(exp_scale(10), 3.0);
  remove_scale();
  // The curves read empty; the boost of the last read stays in force.
  EXPECT_TRUE(_exp_scale_table().empty());
  EXPECT_EQ(exp_scale(10, 0, false), 1.0);
  EXPECT_EQ(wild_boost(), 1.5);
  EXPECT_EQ(exp_scale(10), 1.5);
  EXPECT_EQ(scaled_exp_for(100, 10, 0, false), 150);
  // A file that does not read sets it back to 1.0, and its going leaves that.
  write_scale(R"({"wild_boost": 3)");
  EXPECT_EQ(wild_boost(), 1.0);
  remove_scale();
  EXPECT_EQ(wild_boost(), 1.0);
  write_scale(R"({"wild_boost": 2})");
  EXPECT_EQ(wild_boost(), 2.0);
}

TEST_F(ExpTest, AMalformedFileIsDiscardedWhole) {
  // Each entry has one fault, in a tier key, a point, a container, the boost or the text itself.
  // Where a boost of 2 stands beside the fault, reading 1.0 shows that the sound part is dropped
  // as well.
  const char* broken[] = {
      R"({"reborn": {"x": [[1, 2.0]]}, "wild_boost": 2})",
      R"({"reborn": {"1": [[1, 2.0, 3.0]]}, "wild_boost": 2})",
      R"({"reborn": {"1": [[1]]}, "wild_boost": 2})",
      R"({"reborn": {"1": [["a", 2.0]]}, "wild_boost": 2})",
      R"({"reborn": {"1": [[1, "fast"]]}, "wild_boost": 2})",
      R"({"reborn": {"1": [[true, 2.0]]}, "wild_boost": 2})",
      R"({"reborn": {"1": [[1, "nan"]]}, "wild_boost": 2})",
      R"({"reborn": {"1": [[1e300, 2.0]]}, "wild_boost": 2})",
      R"({"reborn": {"1": {"1": 2}}, "wild_boost": 2})",
      R"({"reborn": [[1, 2.0]], "wild_boost": 2})",
      R"({"reborn": {"1.5": [[1, 2.0]]}, "wild_boost": 2})",
      R"({"wild_boost": null})",
      R"({"wild_boost": "x"})",
      R"([1, 2])",
      R"({"wild_boost": 2)",
      "\xef\xbb\xbf{\"wild_boost\": 2}",
      "{\"wild_boost\": 2, \"n\": \"\xff\"}",
  };
  for (const char* text : broken) {
    SCOPED_TRACE(text);
    write_scale(text);
    EXPECT_EQ(wild_boost(), 1.0);
    EXPECT_TRUE(_exp_scale_table().empty());
    EXPECT_EQ(exp_scale(10, 1), 1.0);
    // The parser reports the fault by throwing; the readers above swallow it and answer with
    // neutral values.
    EXPECT_THROW(parse_exp_scale(text), core::DecodeError);
  }
}

TEST_F(ExpTest, AnOversizedFileIsDiscarded) {
  // The text is valid JSON, so its size alone is the reason for refusal.
  std::string text = R"({"wild_boost": 2, "pad": ")" + std::string(EXP_SCALE_MAX_BYTES, 'a') + "\"}";
  write_scale(text);
  EXPECT_EQ(wild_boost(), 1.0);
}

TEST_F(ExpTest, BrokenThenRepaired) {
  write_scale(R"({"reborn": {"0": [[1, 2.0]]}, "wild_boost": )");
  EXPECT_EQ(exp_scale(10), 1.0);
  EXPECT_EQ(wild_boost(), 1.0);
  // A failed read is not final: the new file time is enough to have it read again.
  write_scale(R"({"reborn": {"0": [[1, 2.0]]}, "wild_boost": 1.5})");
  EXPECT_EQ(exp_scale(10), 3.0);
  EXPECT_EQ(wild_boost(), 1.5);
}

TEST_F(ExpTest, TheFileIsReadAgainWhenItsTimeMoves) {
  write_scale(R"({"wild_boost": 2})");
  EXPECT_EQ(wild_boost(), 2.0);
  // Same time and size, different text: the cached read stands.
  const auto when = fs::last_write_time(exp_scale_path());
  core::write_atomic(exp_scale_path(), R"({"wild_boost": 3})", {.sync = false});
  // Putting the old time back hides the change, as both texts are also equally long.
  fs::last_write_time(exp_scale_path(), when);
  EXPECT_EQ(wild_boost(), 2.0);
  // An earlier time is a change too.
  fs::last_write_time(exp_scale_path(), when - std::chrono::seconds(100));
  // Times are compared for difference, not for being newer.
  EXPECT_EQ(wild_boost(), 3.0);
}

TEST_F(ExpTest, RemovingTheFileRestoresEveryCurveButTheBoost) {
  write_scale(R"({"reborn": {"0": [[1, 2.0]]}, "quest": {"0": [[1, 4.0]]},
                 "rebirth_cost": {"1": [[1, 2.0], [100, 2.0]]}, "wild_boost": 3})");
  // The file is read when a value is asked for, so this must come before the removal for the boost
  // of 3 to be kept.
  EXPECT_EQ(wild_boost(), 3.0);
  EXPECT_EQ(exp_scale(10), 6.0);
  EXPECT_EQ(quest_scale(10), 4.0);
  EXPECT_EQ(reborn_exp_factor(10, 1), 5.0);
  remove_scale();
  EXPECT_EQ(wild_boost(), 3.0);
  // The curve falls back to 1.0 but is still multiplied by the kept boost.
  EXPECT_EQ(exp_scale(10), 3.0);
  EXPECT_EQ(quest_scale(10), 1.0);
  EXPECT_EQ(reborn_exp_factor(10, 1), 2.5);
  EXPECT_EQ(scaled_exp_for(100, 10, 0, false), 300);
  // And a file put back is read again.
  write_scale(R"({"wild_boost": 2.5})");
  EXPECT_EQ(wild_boost(), 2.5);
}

TEST_F(ExpTest, HugeFactorsHoldTheFiguresInRange) {
  // The two quest points lie 2e308 apart, more than a double holds, so at level 2 the step between
  // them becomes infinite instead of landing on 0. Results beyond the integer range are held at
  // INT64_MAX.
  write_scale(R"({"reborn": {"0": [[1, 1e300]]}, "quest": {"0": [[1, -1e308], [3, 1e308]]},
                 "rebirth_cost": {"1": [[1, 1e300], [200, 1e300]]}, "wild_boost": 1e300})");
  EXPECT_EQ(scaled_exp_for(100, 10, 0, false), INT64_MAX);
  EXPECT_EQ(scaled_exp_for(100, 2, 0, true), INT64_MAX);
  EXPECT_EQ(exp_to_next(10, 1), INT64_MAX);
  EXPECT_EQ(pet_exp_for(INT64_MAX, 0), INT64_MAX);
}

TEST_F(ExpTest, CurveAtUsesTheLevelUnclamped) {
  const CurvePoint pts[] = {{200, 1.0}, {300, 2.0}};
  // Level 250 is not cut to the chart's 160, which would give 1.0.
  EXPECT_EQ(_curve_at(pts, 250), 1.5);
  EXPECT_EQ(_curve_at({}, 250), 1.0);
  // With two points on one level, the level itself reads the first (1.0), and levels above it
  // start from the second: 15 is halfway from 2.0 to 4.0. The zero-width step is never divided by.
  const CurvePoint same[] = {{10, 1.0}, {10, 2.0}, {20, 4.0}};
  EXPECT_EQ(_curve_at(same, 10), 1.0);
  EXPECT_EQ(_curve_at(same, 15), 3.0);
}

// Several threads read the curves while the file keeps changing under them: every read
// sees one whole version of the file.
TEST_F(ExpTest, ReadsFromManyThreadsWhileTheFileChanges) {
  const double boosts[] = {2.0, 3.0, 4.0};
  write_scale(R"({"reborn": {"0": [[1, 2.0]]}, "wild_boost": 2})");
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::atomic<long> reads{0};
  {
    // Leaving this block joins the readers, so they are finished before the counters are checked.
    std::vector<std::jthread> readers;
    for (int t = 0; t < 6; ++t) {
      readers.emplace_back([&] {
        while (!stop.load()) {
          // The two calls may see different versions of the file, so each value is checked on its
          // own and not as a pair.
          double s = exp_scale(10);
          double b = wild_boost();
          // With the file gone the curve reads 1.0 and the last boost stays.
          bool known_s = s == 1.0 || s == 2.0 || s == 3.0 || s == 4.0 || s == 2.0 * 2.0 || s == 2.0 * 3.0 ||
                         s == 2.0 * 4.0;
          bool known_b = b == 1.0 || b == 2.0 || b == 3.0 || b == 4.0;
          if (!known_s || !known_b) bad.fetch_add(1);
          reads.fetch_add(1);
        }
      });
    }
    for (int i = 0; i < 60; ++i) {
      double boost = boosts[i % 3];
      // Every tenth round removes the file, so readers also meet the curve at 1.0 with the last
      // boost kept.
      if (i % 10 == 9) {
        remove_scale();
      } else {
        write_scale(R"({"reborn": {"0": [[1, 2.0]]}, "wild_boost": )" +
                    std::to_string(static_cast<int>(boost)) + "}");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Must be set before the block ends: the readers watch only this flag, and joining them would
    // otherwise never return.
    stop.store(true);
  }
  EXPECT_EQ(bad.load(), 0);
  // Without a single read the check above would pass for nothing.
  EXPECT_GT(reads.load(), 0);
}

}  // namespace
}  // namespace ks2::rules::stats
