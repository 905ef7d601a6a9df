/*
 * Checks how a pool spec, a small JSON record, becomes the list of item types a given character
 * may draw from, and how a loot block of chances and pools becomes prizes. One key in a spec
 * decides the list, and some keys with an empty value pass the choice on to the next. The
 * fixture's item table is built so that each filter has a row to keep and a row to drop. A
 * malformed spec or loot block is refused as a whole, with a log line, and the validator and the
 * resolver must agree on what counts as malformed.
 */
#include "server/accounts/prizes/pools.h"

#include <gtest/gtest.h>

#include "rules/forging/rules.h"
#include "rules/gems/table.h"
#include "rules/mines/mining.h"
#include "tests/support/item_tables.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::accounts {
namespace {

using Types = std::vector<std::int64_t>;
namespace gems = rules::gems;

// A pool spec's fault as a loot block holding it as its one pool finds it.
std::optional<std::string> spec_fault(const Json& spec) {
  Json pools = Json::array();
  pools.push_back(spec);
  return loot_fault(Json::array({Json{{"pools", pools}}}));
}

// A gear table of both races' Holy pieces, Armor of Dreams and race gear, the grade-3 and
// grade-5 stones, the first three ores and two plain items; a level-45 Human male (class 0)
// with 1000 Forging EXP (forging level 3).
struct Pools : ks2::test::ItemTablesTest {
  Json me{{"id", 2}, {"class", 0}, {"gender", 0}, {"level", 45}, {"forging_exp", 1000}};

  // Builds a gear row that does not stack. Without a class the key is left out altogether, which
  // means that any class may wear the piece. The extra keys are merged in last at the top level,
  // so they would replace a key of the same name.
  static Json piece(std::int64_t id, const std::string& name, const std::string& slot, std::optional<int> cls,
                    Json extra = Json::object()) {
    Json e = entry(id, name);
    e["stackable"] = false;
    e["max_stack"] = 1;
    e["equip"] = Json{{"slot", slot}, {"level", 100}};
    if (cls) e["equip"]["class"] = *cls;
    for (auto& [k, v] : extra.items()) e[k] = v;
    return e;
  }
  void SetUp() override {
    ks2::test::ItemTablesTest::SetUp();
    // Lists worked out from another test's item table must not carry over into this one, so the
    // cache is cleared at both ends.
    pool_cache::reset();
    // The wearer is class 0, so class 2 pieces are there to be left out and pieces with no class
    // to be kept. "Dream Helm +1" and "+10" stand side by side because a match on the beginning of
    // the text would take one for the other.
    Json rows = Json::array({
        piece(9001, "Holy Armor", "armor", 0, {{"set", "holy"}, {"tier", 1}}),
        piece(9002, "Holy Robe", "armor", 2, {{"set", "holy"}, {"tier", 1}}),
        piece(9003, "Holy Ring", "ring", std::nullopt, {{"set", "holy"}, {"tier", 1}}),
        piece(9013, "Holy Armor II", "armor", 0, {{"set", "holy"}, {"tier", 2}}),
        piece(9101, "Dream Helm +1", "helmet", std::nullopt),
        piece(9102, "Dream Helm +10", "helmet", std::nullopt), piece(9103, "Dream Mail +1", "armor", 2),
        piece(701, "Iron Armor +5", "armor", 0), piece(702, "Iron Armor +8", "armor", std::nullopt),
        piece(703, "Iron Helm +5", "helmet", 0), piece(704, "Mage Armor +6", "armor", 2),
        piece(9501, "Far Armor +5", "armor", 0),  // past the race gear's range
    });
    // Grade 4 is missing on purpose for the tests' sums: a gem_step that landed on it would give
    // an empty list instead of grade 5.
    for (std::int64_t grade : {3, 5}) {
      for (std::int64_t k = 0; k < gems::GEM_KINDS_PER_GRADE; ++k)
        rows.push_back(entry(gems::item_for("gem", k, grade), "gem"));
      for (std::int64_t k = 0; k < 13; ++k)
        rows.push_back(entry(gems::item_for("diamond", k, grade), "diamond"));
    }
    for (std::int64_t level = 1; level <= 3; ++level)
      rows.push_back(entry(rules::forging::ore_for(level), "ore"));
    rows.push_back(entry(16, "Sixteen"));
    rows.push_back(entry(17, "Seventeen"));
    put_items("gear.json", rows);
  }
  void TearDown() override {
    pool_cache::reset();
    ks2::test::ItemTablesTest::TearDown();
  }
  // The wanted stones of one grade, ascending, because the lists are compared in order. The 11 gem
  // kinds are written out here while the table uses GEM_KINDS_PER_GRADE, so the two have to agree
  // for these tests to pass.
  static Types stones(std::int64_t grade, bool gem, bool diamond) {
    Types t;
    if (gem)
      for (std::int64_t k = 0; k < 11; ++k) t.push_back(gems::item_for("gem", k, grade));
    if (diamond)
      for (std::int64_t k = 0; k < 13; ++k) t.push_back(gems::item_for("diamond", k, grade));
    std::sort(t.begin(), t.end());
    return t;
  }
};

TEST_F(Pools, EveryDecidingKey) {
  // Grade 3 asked for twice puts each stone in the list twice, with the equal ids side by side
  // after sorting. Repeats count, since a draw picks a place in the list and not a type.
  Types twice = stones(3, true, true);
  twice.insert(twice.end(), twice.begin(), twice.end());
  std::sort(twice.begin(), twice.end());
  struct Case {
    const char* name;
    Json spec;
    Types want;
  };
  // Forge ores stop at the lower of the pool's number and the forger's level: 5 against level 3
  // gives three ores, 2 gives two. Tier 1 of holy keeps 9001 and the classless 9003, and drops
  // 9002 for its class and 9013 for its tier. In the last case 703 falls out by slot, 704 by class
  // and 9501 by range. Where gem_step and gems are both given, gem_step wins, so grade 5 comes out
  // and not 3.
  const std::vector<Case> cases{
      {"items in listed order, unknown dropped", Json{{"items", {16, 16, 99999, 17}}}, {16, 16, 17}},
      {"an empty spec", Json::object(), {}},
      {"shape null falls through", Json{{"shape", nullptr}, {"items", {17}}}, {17}},
      {"shape decides alone (no potion listed)", Json{{"shape", {16, 17}}, {"items", {17}}}, {}},
      {"forge ores up to the forger's level",
       Json{{"forge_ores", 5}},
       {rules::forging::ore_for(1), rules::forging::ore_for(2), rules::forging::ore_for(3)}},
      {"forge ores up to the pool's level",
       Json{{"forge_ores", 2}},
       {rules::forging::ore_for(1), rules::forging::ore_for(2)}},
      {"a tier no species carries", Json{{"tier", "nosuch"}, {"items", {16}}}, {}},
      {"gems [0, 3] is grade 3 alone", Json{{"gems", {0, 3}}}, stones(3, true, true)},
      {"gems [3, 3] lists each twice", Json{{"gems", {3, 3}}}, twice},
      {"gems of one family", Json{{"gems", {3}}, {"family", "gem"}}, stones(3, true, false)},
      {"diamonds of one family", Json{{"gems", {3}}, {"family", "diamond"}}, stones(3, false, true)},
      {"gem_step from the level", Json{{"gem_step", 1}, {"gems", {3}}}, stones(5, true, true)},
      {"holy pieces the wearer may wear", Json{{"holy", {1}}}, {9001, 9003}},
      {"holy by slot", Json{{"holy", {1, 2}}, {"slots", {"armor"}}}, {9001, 9013}},
      {"holy of no tier falls through", Json{{"holy", {0}}, {"items", {16}}}, {16}},
      {"aod one plus", Json{{"aod", 1}}, {9101}},
      {"aod a list", Json{{"aod", {1}}}, {9101}},
      {"aod 0 falls through", Json{{"aod", 0}, {"items", {17}}}, {17}},
      {"gear plus by slot", Json{{"gear_plus", {5, 6, 7, 8}}, {"slots", {"armor"}}}, {701, 702}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(redeem_pool_items(me, c.spec), c.want);
    // A list that comes out empty is not a fault: the spec is well formed, there is just nothing
    // in it for this character.
    EXPECT_EQ(spec_fault(c.spec), std::nullopt);
  }
}

// The grade worked out from the level is held between 1 and 13. Level 5 gives grade 1, which the
// table lacks, so the list is empty; level 200 would run far past the end and is held to 13.
TEST_F(Pools, GemStepHeldToTheGrades) {
  Json young = me;
  young["level"] = 5;
  EXPECT_EQ(redeem_pool_items(young, Json{{"gem_step", 0}}), Types{});  // grade 1: not in the table
  Json old = me;
  old["level"] = 200;
  put_items("gear.json", Json::array({entry(gems::item_for("gem", 0, 13), "top gem")}));
  EXPECT_EQ(redeem_pool_items(old, Json{{"gem_step", 0}, {"family", "gem"}}),
            (Types{gems::item_for("gem", 0, 13)}));
}

// Two generators with the same seed yield the same numbers, so the pool's gem must equal one
// rolled directly from the twin. The list then holds that single gem, and the items key beside it
// is not used.
TEST_F(Pools, MineGemIsDrawnAtResolution) {
  rules::rng::Pcg64Source a(7), b(7);
  const Types got = redeem_pool_items(me, Json{{"mine_gem", "regular"}, {"items", {16}}}, &a);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], rules::mines::roll_miner_gem("regular", &b));
}

// The table is replaced under the same file name with no cache reset between, so the second answer
// is right only if the kept rows are tied to the table they came from.
TEST_F(Pools, GearRowsAreKeptPerTableVersion) {
  EXPECT_EQ(redeem_pool_items(me, Json{{"aod", 1}}), Types{9101});
  Json rows = Json::array({piece(9104, "Dream Boots +1", "boots", std::nullopt)});
  put_items("gear.json", rows);
  EXPECT_EQ(redeem_pool_items(me, Json{{"aod", 1}}), Types{9104});
}

TEST_F(Pools, MalformedSpecsAreRefusedAndLogged) {
  // The slots key is at fault here because holy decides and then reads it; the same kind of fault
  // after an items key goes unread, as the end of the test shows.
  const std::vector<Json> bad{
      Json{{"items", {16, "x"}}}, Json{{"items", 16}},       Json{{"gems", 3}},
      Json{{"gems", {"a"}}},      Json{{"holy", "1"}},       Json{{"holy", {1}}, {"slots", "armor"}},
      Json{{"aod", "plus"}},      Json{{"forge_ores", "x"}}, Json{{"gem_step", "up"}},
      Json::array({1}),
  };
  for (const Json& spec : bad) {
    SCOPED_TRACE(spec.dump());
    test::LogCapture log;
    EXPECT_TRUE(spec_fault(spec));
    EXPECT_EQ(redeem_pool_items(me, spec), Types{});
    EXPECT_TRUE(log.contains("redeem_pool_items: id=2 pool refused"));
  }
  // Keys past the deciding one are never read.
  EXPECT_EQ(spec_fault(Json{{"items", {16}}, {"slots", 5}}), std::nullopt);
  EXPECT_EQ(spec_fault(Json{{"forge_ores", 2}, {"items", "x"}}), std::nullopt);
}

TEST_F(Pools, RollLoot) {
  // Roll 1 always hits and hands 2 of 16 or 17 (even draw); roll 2 is the party's.
  const Json loot = Json::array({
      Json{{"chance", 1}, {"pools", {{{"items", {16, 17}}, {"qty", 2}}}}},
      Json{{"chance", 1}, {"party_once", true}, {"pools", {{{"items", {16}}}}}},
  });
  // The whole number is the place drawn in the list of two, so 1 gives 17. The quantity of 2 makes
  // one prize of two pieces, not two draws, and the party's roll adds no prize although its chance
  // is 1.
  rules::rng::Scripted dice{0.5, 0.0, std::uint64_t{1}};
  const LootRoll got = roll_loot(me, loot, &dice);
  EXPECT_EQ(got.refused, std::nullopt);
  ASSERT_EQ(got.prizes.size(), 1u);
  EXPECT_EQ(got.prizes[0], (rules::treasure::Prize{17, 2, false}));
  EXPECT_EQ(dice.left(), 0u);

  // Null loot means there is nothing to win, which is not a fault, unlike the wrong shapes of the
  // next test.
  EXPECT_TRUE(roll_loot(me, nullptr).prizes.empty());
  EXPECT_FALSE(roll_loot(me, nullptr).refused);
}

// The whole block is checked before the first roll. In the fifth case the first roll is sound and
// the second is not, and still no number is drawn, so a refusal never comes after part of the loot
// was rolled.
TEST_F(Pools, MalformedLootIsRefusedBeforeAnyDraw) {
  const std::vector<Json> bad{
      Json{{"chance", 1}},
      Json::array({Json{{"chance", "often"}, {"pools", {{{"items", {16}}}}}}}),
      Json::array({Json{{"chance", 1}, {"pools", {{{"items", {16}}, {"weight", "heavy"}}}}}}),
      Json::array({Json{{"chance", 1}, {"pools", {{{"items", {16}}, {"qty", "many"}}}}}}),
      Json::array({Json{{"chance", 1}, {"pools", {{{"items", {16}}}}}},
                   Json{{"chance", 1}, {"pools", {{{"gems", "x"}}}}}}),
      Json::array({Json{{"chance", 1}, {"pools", 5}}}),
      Json::array({7}),
  };
  for (const Json& loot : bad) {
    SCOPED_TRACE(loot.dump());
    rules::rng::Scripted none{};
    test::LogCapture log;
    const LootRoll got = roll_loot(me, loot, &none);
    EXPECT_TRUE(got.refused);
    EXPECT_TRUE(got.prizes.empty());
    EXPECT_TRUE(none.calls().empty());
    EXPECT_TRUE(log.contains("roll_loot: id=2 loot refused"));
  }
}

}  // namespace
}  // namespace ks2::server::accounts
