// The dig's reach and fight, and the loot dice: scripted draws for the exact order,
// a seeded source for the odds, and tables that do not read.
#include "rules/treasure_dig.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>

#include "core/error.h"
#include "rules/maps/zones.h"
#include "rules/mines/big_find.h"
#include "rules/treasure.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::treasure {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in Prize's own namespace;
// inside the unnamed namespace below it would not be found.
void PrintTo(const Prize& p, std::ostream* os) {
  *os << "(" << p.item << " x" << p.qty << (p.announce ? ", announced)" : ")");
}

namespace {

using core::Json;
using rng::Scripted;

// Maps without a grid: every position uses 16 x 8 cells.
struct NoGrids : ::testing::Test {
  test::TempDir dir;
  // Names a folder under dir that is never created. Members are set up before the constructor body
  // runs, so the reset there happens with the variable already in place.
  test::ScopedEnv maps{"KS2_MAP_DIR", (dir / "map").string()};
  NoGrids() { testing::reset(); }
  ~NoGrids() override { testing::reset(); }
};

TEST_F(NoGrids, ReachIsASquareOfCells) {
  const Json spot = Json::parse(R"({"map": 9, "col": 84, "row": 123})");
  auto at = [&](std::int64_t c, std::int64_t r, std::int64_t radius, std::int64_t map_no = 9) {
    return at_spot(spot, map_no, static_cast<double>(c * 16 + 3), static_cast<double>(r * 8 + 5), radius);
  };
  // Two columns and two rows off is still within radius 2: the columns and rows are measured
  // separately, not as a straight-line distance.
  EXPECT_TRUE(at(86, 121, 2));
  EXPECT_FALSE(at(87, 123, 2));
  EXPECT_FALSE(at(84, 123, 2, 7)) << "another map";
  EXPECT_TRUE(at(84, 123, 0));
  EXPECT_FALSE(at(85, 123, 0)) << "radius 0: the spot's own cell only";
  EXPECT_FALSE(at(84, 123, -1));
  for (auto [c, r] : {std::pair{92, 131}, {76, 115}, {92, 115}}) {
    EXPECT_TRUE(at_spot(spot, 9, c * 16.0, r * 8.0)) << c << "," << r << ": 8 cells by default";
  }
  for (auto [c, r] : {std::pair{93, 123}, {84, 114}, {75, 123}})
    EXPECT_FALSE(at_spot(spot, 9, c * 16.0, r * 8.0));

  // Numbers given as text or as 123.0 read as well. Position 1352, 988 is cell 84, 123, since 1352
  // / 16 = 84.5 and 988 / 8 = 123.5 are rounded down.
  EXPECT_TRUE(at_spot(Json::parse(R"({"map": "9", "col": "84", "row": 123.0})"), 9, 1352, 988));
  for (const char* s :
       {"null", "{}", R"({"map": 9, "row": 123})", R"({"map": 9, "col": 84})", R"({"col": 84, "row": 123})",
        R"({"map": 9, "col": -9223372036854775807, "row": 0})"}) {
    // A missing col or row is out of reach, never taken as 0. The last spot's col is so far off
    // that its distance from 84 does not fit in 64 bits, and it has to come out as out of reach
    // too.
    EXPECT_FALSE(at_spot(Json::parse(s), 9, 1352, 988)) << s;
  }
  EXPECT_TRUE(at_spot(Json::parse(R"({"col": 0, "row": 0})"), 0, 5, 5))
      << "a spot without a map lies on map 0";
}

TEST(TreasureFight, OneForEveryMapOrOnePerMap) {
  // A plain value holds for every map, an object is looked up by map number. Missing, null and 0
  // all give 0, as does a map the object does not list, while a list or text that is no number
  // throws.
  const Json table = Json::parse(R"({"fight": {"12": 501, "75": "502", "30": null}})");
  const std::tuple<const char*, std::int64_t, std::int64_t> cases[] = {
      {R"({"fight": 501})", 12, 501},  {R"({"fight": 501})", 99, 501},
      {R"({"fight": "501"})", 3, 501}, {R"({})", 12, 0},
      {R"({"fight": 0})", 12, 0},      {R"({"fight": null})", 12, 0},
  };
  for (const auto& [spec, map_no, want] : cases)
    EXPECT_EQ(fight_for(Json::parse(spec), map_no), want) << spec;
  EXPECT_EQ(fight_for(table, 12), 501);
  EXPECT_EQ(fight_for(table, 75), 502);
  EXPECT_EQ(fight_for(table, 14), 0);
  EXPECT_EQ(fight_for(table, 30), 0);
  EXPECT_THROW(fight_for(Json::parse(R"({"fight": [1]})"), 1), core::ValueError);
  EXPECT_THROW(fight_for(Json::parse(R"({"fight": {"1": "x"}})"), 1), core::ValueError);
}

// A resolver over a pool's own "items" list, counting its calls.
struct ItemsResolver {
  // Counted on the caller's object, because the tests pass the resolver through std::ref and not
  // by copy.
  int calls = 0;
  std::vector<std::int64_t> operator()(const Json& pool) {
    ++calls;
    std::vector<std::int64_t> out;
    for (const Json& i : core::member(pool, "items")) out.push_back(i.get<std::int64_t>());
    return out;
  }
};

TEST(TreasureLoot, NothingToRollDrawsNothing) {
  for (const char* loot :
       {"null", "[]", R"([{"chance": 1}, {"chance": 1, "pools": []}, {"chance": 1, "pools": null}])"}) {
    // An empty script: a roll without pools must not even draw its chance, or every later draw
    // would shift.
    Scripted r{};
    ItemsResolver res;
    EXPECT_TRUE(roll_loot(Json::parse(loot), std::ref(res), &r).empty()) << loot;
    EXPECT_TRUE(r.calls().empty()) << loot;
  }
}

TEST(TreasureLoot, ChanceQtyAndTheDrawOrder) {
  // A hit needs a draw below the chance, so 0.0 misses a chance of 0 and 0.25 misses 0.25. A
  // missing chance counts as 0, true as 1, and a missing weight as 1. In the last roll 0.2 of the
  // total weight 4 is 0.8, which falls in the first pool's share of 1. Quantities of -2 and 0 are
  // paid as 1.
  const Json loot = Json::parse(R"([
      {"chance": 1.0, "pools": [{"items": [7, 8], "qty": 4}]},
      {"pools": [{"items": [9]}]},
      {"chance": "0.25", "pools": [{"items": [10]}]},
      {"chance": "0.25", "pools": [{"items": [11], "qty": -2}]},
      {"chance": true, "pools": [{"items": [12], "qty": 0}, {"items": [13], "weight": 3}]}])");
  // Per roll: the chance, then on a hit the pool (a single pool is drawn too) and the item.
  Scripted full{0.999,  0.5, std::uint64_t{1},  // always hits: item 8 of the pool
                0.0,                            // no chance: never hits
                0.25,                           // misses at the chance itself
                0.2499, 0.5, std::uint64_t{0},
                0.3,    0.2, std::uint64_t{0}};  // 0.2 of weights 1 and 3: the first pool
  ItemsResolver res;
  const auto prizes = roll_loot(loot, std::ref(res), &full);
  EXPECT_EQ(prizes, (std::vector<Prize>{{8, 4, false}, {11, 1, false}, {12, 1, false}}));
  EXPECT_EQ(full.left(), 0u);
  EXPECT_EQ(full.calls(),
            (std::vector<std::string>{"random()", "random()", "below(2)", "random()", "random()", "random()",
                                      "random()", "below(1)", "random()", "random()", "below(1)"}));
}

TEST(TreasureLoot, SeededOddsFollowTheWeights) {
  // Weights 0 and -5 both count as nothing, so the total is 4 and not -1. Over 8000 rounds that
  // makes about 6000 draws of item 1 and 2000 of item 2, and item 5 is due about 2000 times. The
  // fixed seed makes the run repeatable.
  const Json loot = Json::parse(R"([{"chance": 1, "pools": [
      {"items": [1], "weight": 3}, {"items": [2], "weight": "1"}, {"items": [3], "weight": 0}, {"items": [4], "weight": -5}]},
      {"chance": "0.25", "pools": [{"items": [5]}]}])");
  rng::Pcg64Source seeded(20261218);
  ItemsResolver res;
  std::map<std::int64_t, int> seen;
  constexpr int N = 8000;
  for (int i = 0; i < N; ++i) {
    for (const Prize& p : roll_loot(loot, std::ref(res), &seeded)) ++seen[p.item];
  }
  EXPECT_EQ(seen[3] + seen[4], 0) << "a pool of weight 0 or below is never drawn while another weighs more";
  EXPECT_NEAR(static_cast<double>(seen[1]) / seen[2], 3.0, 0.3);
  EXPECT_NEAR(static_cast<double>(seen[5]) / N, 0.25, 0.02);
}

TEST(TreasureLoot, AHitWhosePoolsAllWeighNothingFailsAndPaysNothing) {
  const Json loot = Json::parse(R"([{"chance": 1, "pools": [{"items": [9]}]},
      {"chance": 1, "pools": [{"items": [1], "weight": 0}, {"items": [2], "weight": null},
                              {"items": [3], "weight": -1}]}])");
  ItemsResolver res;
  // The first three draws win item 9; the last one hits the second roll, whose weights 0, null and
  // -1 add up to nothing. The throw then loses the prize already won, so a caller gets all prizes
  // or none.
  Scripted r{0.5, 0.5, std::uint64_t{0}, 0.5};
  EXPECT_THROW(roll_loot(loot, std::ref(res), &r), core::ValueError);
  // A roll that misses never draws a pool, so its weights are never judged.
  const Json missed = Json::parse(R"([{"chance": 0, "pools": [{"items": [1], "weight": 0}]}])");
  Scripted m{0.5};
  EXPECT_TRUE(roll_loot(missed, std::ref(res), &m).empty());
}

TEST(TreasureLoot, AnnouncedPrizes) {
  mines::big_find::reset();
  // The flag may stand on the roll or on the pool. With mine_gem the item is put to the big find
  // rule instead: 31014 passes it and 500 does not, and 31014 without the flag stays unannounced.
  const Json loot = Json::parse(R"([
      {"chance": 1, "announce": true, "pools": [{"items": [100]}]},
      {"chance": 1, "pools": [{"items": [101], "announce": true}]},
      {"chance": 1, "pools": [{"items": [31014], "mine_gem": true}]},
      {"chance": 1, "pools": [{"items": [31014]}]},
      {"chance": 1, "pools": [{"items": [500], "mine_gem": true}]}])");
  ItemsResolver res;
  rng::Pcg64Source seeded(1);
  EXPECT_EQ(roll_loot(loot, std::ref(res), &seeded),
            (std::vector<Prize>{
                {100, 1, true}, {101, 1, true}, {31014, 1, true}, {31014, 1, false}, {500, 1, false}}));
  mines::big_find::install([](std::int64_t t) { return t == 500; });
  EXPECT_TRUE(roll_loot(Json::array({loot[4]}), std::ref(res), &seeded).at(0).announce)
      << "the mines' own rule";
  // The installed rule is shared beyond this test, so it is put back for the tests that follow.
  mines::big_find::reset();
}

TEST(TreasureLoot, PoolsResolvingToNothingPayNothing) {
  const Json loot = Json::parse(R"([{"chance": 1, "pools": [{"items": [], "tag": "gear"}]},
                                    {"chance": 1, "pools": [{"items": [6]}]}])");
  test::LogCapture log;
  ItemsResolver res;
  // The empty pool uses up its chance and pool draws but no item draw, so the second roll starts
  // at the third number.
  Scripted r{0.1, 0.1, 0.1, 0.1, std::uint64_t{0}};
  EXPECT_EQ(roll_loot(loot, std::ref(res), &r), (std::vector<Prize>{{6, 1, false}}));
  EXPECT_TRUE(
      log.contains(R"(treasure loot: pool {"items":[],"tag":"gear"} resolves to nothing)", "ks2.treasure"));
  EXPECT_EQ(res.calls, 2);
  EXPECT_TRUE(roll_loot(loot, nullptr, nullptr).empty()) << "no resolver: every pool resolves to nothing";
}

TEST(TreasureLoot, TablesThatDoNotRead) {
  ItemsResolver res;
  // A chance of 1 makes sure the roll hits, so that a bad pool, weight or quantity is actually
  // reached. 1e300 is a number but fits no integer quantity, and it throws like text does.
  for (const char* loot :
       {R"({"chance": 1})", R"([3])", R"([{"chance": "often", "pools": [{"items": [1]}]}])",
        R"([{"chance": 1, "pools": {"items": [1]}}])", R"([{"chance": 1, "pools": [4]}])",
        R"([{"chance": 1, "pools": [{"items": [1], "weight": "heavy"}]}])",
        R"([{"chance": 1, "pools": [{"items": [1], "qty": "many"}]}])",
        R"([{"chance": 1, "pools": [{"items": [1], "qty": 1e300}]}])"}) {
    rng::Pcg64Source seeded(3);
    EXPECT_THROW(roll_loot(Json::parse(loot), std::ref(res), &seeded), core::ValueError) << loot;
  }
}

}  // namespace
}  // namespace ks2::rules::treasure
