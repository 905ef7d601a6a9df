/*
 * Checks the mines' crystals, the random hauls, the finds worth announcing and the refill times.
 * Crystals come from mines.json in a temporary data folder and are looked up by map and distance.
 * The rolls run on scripted draws, so each expected item follows from the listed numbers and the
 * order in which they are asked for. Refill times are worked out from local wall-clock readings.
 */
#include "rules/mines/mining.h"

#include <date/date.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/files.h"
#include "rules/common/data_dir.h"
#include "rules/mines/big_find.h"
#include "rules/mines/table.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::mines {
namespace {

using V = rng::Scripted::Value;
// Makes the draw a 64-bit unsigned value, which the script hands to below(); a plain double such
// as 0.0 answers random().
std::uint64_t n(std::uint64_t v) {
  return v;
}

class MineCrystals : public ::testing::Test {
 protected:
  void SetUp() override {
    data_dir::set(dir.path());
    reset_nodes();
  }
  void TearDown() override {
    reset_nodes();
    data_dir::reset();
  }
  void write(std::string_view text) { core::write_atomic(dir.path() / "mines.json", text); }
  test::TempDir dir;
};

TEST_F(MineCrystals, NearestAndReach) {
  write(
      R"({"nodes": {"34": [{"x": 100, "y": 100}, {"x": 300.0, "y": 100, "tag": 1}], "93": []}, "other": 1})");
  // A coordinate written as 300.0 is accepted, and a key the reader does not know, such as tag, is
  // passed over.
  EXPECT_EQ(nodes(34), (std::vector<Crystal>{{100, 100}, {300, 100}}));
  struct Case {
    std::int64_t map;
    double x, y;
    std::optional<std::size_t> want;
  };
  // The reach is 160 and includes its edge: from (100, 260) the first crystal is just within it,
  // from (100, 260.5) it is not. At (200, 100) both crystals are 100 away and the later one is
  // answered.
  const Case cases[] = {{34, 200, 100, 1}, {34, 100, 260, 0},        {34, 100, 260.5, std::nullopt},
                        {34, 310, 90, 1},  {93, 0, 0, std::nullopt}, {35, 100, 100, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.map << " " << c.x << "," << c.y);
    EXPECT_EQ(nearest_node(c.map, c.x, c.y), c.want);
  }
}

TEST_F(MineCrystals, BadFilesKeepWhatWasRead) {
  EXPECT_TRUE(nodes(34).empty());  // no file
  write(R"({"nodes": {"34": [{"x": 1, "y": 2}]}})");
  EXPECT_EQ(nodes(34).size(), 1u);
  const char* bad[] = {R"({"nodes": {"word": []}})",
                       R"([1, 2])",
                       R"({"nodes": [1]})",
                       "{not json",
                       R"({"nodes": {"34": [{"x": "1", "y": 2}]}})",
                       R"({"nodes": {"34": {"x": 1}}})",
                       R"({"nodes": {"34": [{"x": 1}]}})",
                       R"({"nodes": {"99999999999999999999": []}})"};
  // Each damaged text follows a good one, so the empty answer shows that the old crystals are
  // dropped and not kept.
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    write(text);
    EXPECT_TRUE(nodes(34).empty());
    // Recovery is checked with two crystals and then with one, so an answer left from an earlier
    // round cannot pass for a fresh read.
    write(R"({"nodes": {"34": [{"x": 1, "y": 2}, {"x": 5, "y": 5}]}})");
    EXPECT_EQ(nodes(34).size(), 2u);
    write(R"({"nodes": {"34": [{"x": 1, "y": 2}]}})");
    EXPECT_EQ(nodes(34).size(), 1u);
  }
  // A null table, an absent one and a removed file all mean no crystals.
  write(R"({"nodes": null})");
  EXPECT_TRUE(nodes(34).empty());
  write(R"({})");
  EXPECT_TRUE(nodes(34).empty());
  std::filesystem::remove(dir.path() / "mines.json");
  EXPECT_TRUE(nodes(34).empty());
}

TEST(MineRolls, HaulInDrawOrder) {
  // count 2 (below(3) = 0), all three special finds, the top grade's choice (index 3:
  // grade 13), a diamond (0.5 is not below 0.5) of kind 12: 36026.
  rng::Scripted all{V{n(0)}, V{0.0}, V{0.0}, V{0.0}, V{n(3)}, V{0.5}, V{n(12)}};
  // Special finds count toward the size of the haul. Three of them already exceed the 2 asked for,
  // so no ordinary find is drawn. A diamond of kind 11 or 12 is 36001 + 2 * (grade - 1) + (kind -
  // 11): grade 13 and kind 12 give 36026.
  EXPECT_EQ(roll_haul("regular", &all), (std::vector<std::int64_t>{38300, 31014, 36026}));
  // The calls fix the order and the bound of the draws. Moving one would hand every later draw
  // another number and so change the haul.
  EXPECT_EQ(all.calls(), (std::vector<std::string>{"below(3)", "random()", "random()", "random()", "below(4)",
                                                   "random()", "below(13)"}));
  // count 3, no special find; a low gem (grade index 0: 1, kind 4), a Perfect Carnelian
  // (index 37: 38160), a Delicate one (index 0: 38054).
  rng::Scripted plain{V{n(1)}, V{0.9}, V{0.9},  V{0.9},   V{0.1}, V{0.5},  V{n(0)}, V{0.2},
                      V{n(4)}, V{0.7}, V{0.01}, V{n(37)}, V{0.6}, V{0.99}, V{0.5},  V{n(0)}};
  // An unknown kind of mine still gives a haul. The first draw of an ordinary find chooses the
  // sort: 0.1 makes a gem, 0.7 and 0.6 a Carnelian. A gem is 34001 + 11 * (grade - 1) + kind, so
  // grade 1 and kind 4 give 34005.
  EXPECT_EQ(roll_haul("no such kind", &plain), (std::vector<std::int64_t>{34005, 38160, 38054}));
  // A high grade (u below 0.05: HIGH_GRADES index 5, grade 10) makes a grade-10 gem.
  rng::Scripted high{V{n(0)}, V{0.9},  V{0.9}, V{0.9}, V{0.1}, V{0.01}, V{n(5)},
                     V{0.1},  V{n(0)}, V{0.9}, V{0.9}, V{0.1}, V{n(17)}};
  EXPECT_EQ(roll_haul("super", &high), (std::vector<std::int64_t>{34100, 38018}));
}

TEST(MineRolls, MinerGem) {
  // The first draw, 0.004, takes the top grades at once and skips the draw between high and low.
  // Grade 10 and kind 11 give 36001 + 2 * 9 = 36019.
  rng::Scripted top{V{0.004}, V{n(0)}, V{0.7}, V{n(11)}};
  EXPECT_EQ(roll_miner_gem("contested", &top), 36019);  // grade 10, diamond kind 11
  rng::Scripted low{V{0.5}, V{0.05}, V{n(4)}, V{0.0}, V{n(10)}};
  EXPECT_EQ(roll_miner_gem("regular", &low), 34001 + 6 * 11 + 10);  // grade 7 gem, kind 10
  // 0.049 falls below the bound of 0.05 and takes a high grade, where 0.05 itself took a low one.
  rng::Scripted high{V{0.5}, V{0.049}, V{n(3)}, V{0.9}, V{n(0)}};
  EXPECT_EQ(roll_miner_gem("regular", &high), 35001 + 9 * 11);  // grade 10 diamond
}

TEST(MineRolls, HaulSizes) {
  rng::Pcg64Source r(7);
  // The size starts at 2 and below(3) adds 0 to 2; three special finds against a size of 2 still
  // make only 3, so 4 is the most.
  for (int i = 0; i < 2000; ++i) {
    const auto haul = roll_haul("regular", &r);
    ASSERT_GE(haul.size(), 2u);
    ASSERT_LE(haul.size(), 4u);
  }
}

TEST(MineRolls, BigFinds) {
  struct Case {
    std::int64_t type;
    bool big;
  };
  // Gems and diamonds are big from grade 10 on: 34100 is the first gem of grade 10 and 34099 the
  // last of grade 9, just as 36018 is a diamond of grade 9.
  for (const Case& c :
       {Case{38300, true}, Case{31014, true}, Case{34100, true}, Case{36026, true}, Case{35143, true},
        Case{34099, false}, Case{38114, false}, Case{36018, false}, Case{0, false}}) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(is_big_find(c.type), c.big);
  }
  big_find::reset();
  EXPECT_FALSE(big_find::is_big_find(34100));  // the stand-in knows two types
  install();
  EXPECT_TRUE(big_find::is_big_find(34100));
  EXPECT_FALSE(big_find::is_big_find(34099));
  // The installed rule is shared by the whole process, so it is taken out again for the tests that
  // follow.
  big_find::reset();
}

// Epoch seconds of a wall-clock reading at a fixed offset from UTC.
double wall(int y, unsigned m, unsigned d, int h, int mi, int offset_hours) {
  // Subtracting the offset turns the local reading into UTC: 10:20 at -5 becomes 15:20.
  const auto days = date::sys_days{date::year{y} / date::month{m} / date::day{d}}.time_since_epoch().count();
  return static_cast<double>(days) * 86400 + h * 3600 + mi * 60 - offset_hours * 3600;
}

TEST(MineRefills, Marks) {
  EXPECT_EQ(refill_seconds("super"), 3600.0);
  EXPECT_EQ(refill_seconds("contested"), 4500.0);
  EXPECT_EQ(refill_seconds("regular"), 5400.0);
  EXPECT_EQ(refill_seconds("gold"), 5400.0);
  EXPECT_EQ(refill_seconds(REGULAR), static_cast<double>(REFILL_SECONDS));
  // Every kind of the mine table has a refill period of its own.
  for (const Mine& m : MINES)
    EXPECT_TRUE(std::ranges::any_of(REFILL_MINUTES, [&](const auto& row) { return row.first == m.kind; }))
        << m.kind;
  // The announced kinds are the mine table's two kinds other than the regular one.
  for (const std::string_view kind : ANNOUNCED_KINDS) {
    EXPECT_NE(kind, REGULAR);
    EXPECT_TRUE(std::ranges::any_of(MINES, [&](const Mine& m) { return m.kind == kind; })) << kind;
  }
  struct Case {
    double now;
    const char* kind;
    double want;
  };
  // Marks are counted in whole periods from local midnight, and a time exactly on a mark gives the
  // next one. At 22:45 the 90-minute marks run 22:30, 24:00, so midnight is answered. At 23:50 the
  // twentieth 75-minute mark is 25:00, which is 1:00 the next day.
  const Case cases[] = {
      {wall(2026, 1, 10, 10, 20, -5), "super", wall(2026, 1, 10, 11, 0, -5)},
      {wall(2026, 1, 10, 11, 0, -5), "super", wall(2026, 1, 10, 12, 0, -5)},
      {wall(2026, 1, 10, 22, 45, -5), "regular", wall(2026, 1, 11, 0, 0, -5)},
      {wall(2026, 1, 10, 23, 50, -5), "contested", wall(2026, 1, 11, 1, 0, -5)},
      {wall(2026, 1, 10, 0, 10, -5), "contested", wall(2026, 1, 10, 1, 15, -5)},
      {wall(2026, 7, 10, 1, 0, -4), "regular", wall(2026, 7, 10, 1, 30, -4)},
      {wall(2026, 7, 10, 1, 0, -4) + 0.5, "regular", wall(2026, 7, 10, 1, 30, -4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.now << " " << c.kind);
    EXPECT_EQ(next_refill(c.now, c.kind), c.want);
  }
}

}  // namespace
}  // namespace ks2::rules::mines
