#include "server/accounts/crafting/forging.h"

#include <gtest/gtest.h>

#include "rules/forging/refusals.h"
#include "rules/forging/rules.h"
#include "rules/forging/trade.h"
#include "rules/titles.h"
#include "server/accounts/prizes/pools.h"
#include "tests/server/accounts/bag_fixture.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;
namespace forging = rules::forging;
using Stacks = std::vector<std::pair<std::int64_t, std::int64_t>>;
using U = std::uint64_t;

// Weapon ranks 1 to 13 are titles 101 to 113, armor ranks 201 to 213; title 5 is a feat.
struct Forging : BagRig {
  void SetUp() override {
    BagRig::SetUp();
    Json titles = Json::array({Json{{"id", 5}, {"name", "Hero"}}});
    for (int level = 1; level <= 13; ++level) {
      titles.push_back(Json{{"id", 100 + level},
                            {"name", "Weapon rank " + std::to_string(level)},
                            {"forging", {{"type", "weapon"}, {"level", level}}}});
      titles.push_back(Json{{"id", 200 + level},
                            {"name", "Armor rank " + std::to_string(level)},
                            {"forging", {{"type", "armor"}, {"level", level}}}});
    }
    put_json("titles.json", Json{{"titles", titles}});
    rules::titles::invalidate();
    pool_cache::reset();
  }
  void TearDown() override {
    rules::titles::invalidate();
    BagRig::TearDown();
  }
};

TEST_F(Forging, JoiningAt500StandsAtLevelTwo) {
  live()["forging_exp"] = 500;
  live()["titles"] = Json::array({5});
  live()["title"] = 0;
  test::LogCapture log;
  const auto before = saves();
  const Outcome got = join_forging(*rig, id, CHAR, "weapon");
  EXPECT_FALSE(got.refusal);
  EXPECT_EQ((*got.record)["forging_type"], "weapon");
  EXPECT_EQ((*got.record)["forging_exp"], 500);
  EXPECT_EQ((*got.record)["titles"], Json::array({5, 102}));
  EXPECT_EQ((*got.record)["title"], 102);
  EXPECT_EQ(saves() - before, 1u);
  EXPECT_TRUE(log.contains("join_forging: id=2 is a Weapon Durarar Adiduradaz 2"));
  EXPECT_TRUE(log.contains("forging title: id=2 now Weapon rank 2"));
}

TEST_F(Forging, Refusals) {
  struct Case {
    const char* name;
    const char* trade_before;
    bool join;
    const char* word;
    std::string_view refusal;
  };
  const std::vector<Case> cases{
      {"join twice", "armor", true, "weapon", forging::REFUSE_ALREADY},
      {"join a bad word", "", true, "Weapon", forging::REFUSE_BAD_TYPE},
      {"switch without a trade", "", false, "weapon", forging::REFUSE_NOT_FORGER},
      {"switch to a bad word", "armor", false, "ring", forging::REFUSE_BAD_TYPE},
      {"switch to the same", "armor", false, "armor", forging::REFUSE_SAME_TRADE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    live()["forging_type"] = c.trade_before;
    const Json before = live();
    const auto saves0 = saves();
    const Outcome got =
        c.join ? join_forging(*rig, id, CHAR, c.word) : switch_forging(*rig, id, CHAR, c.word);
    EXPECT_EQ(got.refusal, std::string(c.refusal));
    EXPECT_EQ(live(), before);
    EXPECT_EQ(saves(), saves0);
  }
  EXPECT_EQ(join_forging(*rig, id, 99, "weapon").refusal, "no character");
  EXPECT_EQ(switch_forging(*rig, id, 99, "weapon").refusal, "no character");
  EXPECT_FALSE(admin_set_forging_type(*rig, id, CHAR, "ring"));
}

TEST_F(Forging, SwitchingStrikesTheBalance) {
  live()["forging_type"] = "weapon";
  live()["forging_exp"] = 6500;
  live()["titles"] = Json::array({106, 5});
  live()["title"] = 106;
  test::LogCapture log;
  const Outcome got = switch_forging(*rig, id, CHAR, "armor");
  EXPECT_FALSE(got.refusal);
  EXPECT_EQ(live()["forging_exp"], 0);
  EXPECT_EQ(forging_level_of(&live()), 1);
  EXPECT_EQ(live()["titles"], Json::array({5, 201}));
  EXPECT_EQ(live()["title"], 201);
  EXPECT_TRUE(log.contains(
      "switch_forging: id=2 weapon -> armor (6500 Forging EXP struck, now Armor Durarar Adiduradaz 1)"));

  // The administrator keeps the balance.
  live()["forging_exp"] = 1000;
  EXPECT_TRUE(admin_set_forging_type(*rig, id, CHAR, "weapon"));
  EXPECT_EQ(live()["forging_exp"], 1000);
  EXPECT_EQ(live()["titles"], Json::array({5, 103}));
  EXPECT_TRUE(log.contains("ADMIN set_forging_type: id=2 is a Weapon Durarar Adiduradaz 3"));
}

TEST_F(Forging, TheRankSync) {
  struct Case {
    const char* name;
    Json titles;
    Json title;
    bool changed;
    Json titles_after;
    Json title_after;
  };
  const std::vector<Case> cases{
      {"the wanted rank alone, nothing worn: unchanged", Json::array({102}), 0, false, Json::array({102}), 0},
      {"an old rank goes, the wanted one moves last", Json::array({102, 5, 101}), 5, true,
       Json::array({5, 102}), 5},
      {"a feat title stays worn", Json::array({5}), 5, true, Json::array({5, 102}), 5},
      {"an old rank worn is replaced", Json::array({101}), 101, true, Json::array({102}), 102},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json r{{"id", 2},
           {"forging_type", "weapon"},
           {"forging_exp", 500},
           {"titles", c.titles},
           {"title", c.title}};
    EXPECT_EQ(_sync_forging_title(r), c.changed);
    EXPECT_EQ(r["titles"], c.titles_after);
    EXPECT_EQ(r["title"], c.title_after);
  }
  Json none{{"forging_exp", 500}};
  EXPECT_FALSE(_sync_forging_title(none));
  Json ring{{"forging_type", "boots"}};  // no boots ranks in the table
  EXPECT_FALSE(_sync_forging_title(ring));
  EXPECT_FALSE(ring.contains("titles"));
  // A trade and level the table has no rank for: the ranks held go, a feat title stays.
  Json boots{{"id", 2}, {"forging_type", "boots"}, {"titles", Json::array({5, 106})}, {"title", 106}};
  EXPECT_TRUE(_sync_forging_title(boots));
  EXPECT_EQ(boots["titles"], Json::array({5}));
  EXPECT_EQ(boots["title"], 0);
  boots["titles"] = Json::array({5, 106});
  boots["title"] = 5;
  EXPECT_TRUE(_sync_forging_title(boots));
  EXPECT_EQ(boots["titles"], Json::array({5}));
  EXPECT_EQ(boots["title"], 5);
}

TEST_F(Forging, GrantKeepsTheRank) {
  join_forging(*rig, id, CHAR, "weapon");
  EXPECT_EQ(grant_forging_exp(*rig, id, CHAR, 1000), 1000);
  EXPECT_EQ(live()["title"], 103);
  EXPECT_EQ(grant_forging_exp(*rig, id, CHAR, -5000), 0);
  EXPECT_EQ(live()["title"], 101);
  EXPECT_FALSE(grant_forging_exp(*rig, id, 99, 1));
}

// The balance never goes below 0 (30 - 50 is 0) and is held at the 32-bit field the client
// reads (a stored figure past it too); each grant keeps the rank, saves and logs; no
// character writes nothing.
TEST_F(Forging, GrantTable) {
  join_forging(*rig, id, CHAR, "weapon");
  const std::vector<std::int64_t> steps = forging::thresholds();
  ASSERT_FALSE(steps.empty());
  struct Case {
    std::int64_t before, amount, after;
  };
  const std::vector<Case> cases = {
      {30, -50, 0},
      {0, steps[0], steps[0]},
      {5, 10, 15},
      {BALANCE_CAP - 1, 5, BALANCE_CAP},
      {INT64_MAX - 1, 5, BALANCE_CAP},
  };
  test::LogCapture log;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.before);
    live()["forging_exp"] = k.before;
    rig.advance(10.0);
    EXPECT_EQ(grant_forging_exp(*rig, id, CHAR, k.amount), k.after);
    EXPECT_EQ(live()["forging_exp"], k.after);
    EXPECT_EQ(live()["title"], forging::title_id("weapon", forging::level_for_exp(k.after)));
    EXPECT_TRUE(rig->pending());
  }
  EXPECT_TRUE(log.contains("grant_forging_exp: id=2 -50 -> 0 (forging level 1)", "ks2.accounts"));
  EXPECT_TRUE(log.contains("grant_forging_exp: id=2 +" + std::to_string(steps[0]) + " -> " +
                               std::to_string(steps[0]) + " (forging level 2)",
                           "ks2.accounts"));
  rig.advance(10.0);
  const auto before = saves();
  EXPECT_FALSE(grant_forging_exp(*rig, id, 9, 10));
  EXPECT_FALSE(rig->pending());
  EXPECT_EQ(saves(), before);
}

TEST_F(Forging, Readers) {
  EXPECT_EQ(forging_type_of(nullptr), "");
  Json c{{"forging_type", nullptr}, {"forging_exp", 0}};
  EXPECT_EQ(forging_type_of(&c), "");
  c["forging_type"] = "armor";
  EXPECT_EQ(forging_type_of(&c), "armor");
  EXPECT_EQ(forging_level_of(nullptr), 1);
  c["forging_exp"] = INT64_MAX;
  EXPECT_EQ(forging_level_of(&c), forging::MAX_LEVEL);
}

TEST_F(Forging, OreDue) {
  const std::int64_t ore1 = forging::ore_for(1);
  const std::int64_t ore13 = forging::ore_for(13);
  struct Case {
    const char* name;
    std::int64_t exp;
    Json spec;
    std::vector<rules::rng::Scripted::Value> draws;
    Stacks want;
  };
  const std::vector<Case> cases{
      {"a plain 3", 0, 3, {U{0}, 0.5}, {{ore1, 3}}},
      {"qty [2] is exactly 2", 0, Json{{"qty", {2}}}, {U{0}, 0.5}, {{ore1, 2}}},
      {"qty [5, 2] is exactly 5", 0, Json{{"qty", {5, 2}}}, {U{0}, 0.5}, {{ore1, 5}}},
      {"qty [0, 0] pays nothing and draws no chance", 0, Json{{"qty", {0, 0}}}, {U{0}}, {}},
      {"qty [1, 4] draws the count", 0, Json{{"qty", {1, 4}}}, {U{2}, 0.5}, {{ore1, 3}}},
      {"the chance missed", 0, Json{{"qty", {1}}, {"chance", 0.25}}, {U{0}, 0.5}, {}},
      {"nothing", 0, nullptr, {}, {}},
      {"the top level's empty pool", 50000, Json{{"top_pool", {{"items", {99999}}}}}, {U{0}, 0.1}, {}},
      {"the top level's pool and ore",
       50000,
       Json{{"top_pool", {{"items", {SWORD, 9001}}}}, {"top_chance", 0.5}},
       {U{0}, 0.1, U{0}, 0.2},
       {{SWORD, 1}, {ore13, 1}}},
  };
  put_items("gear.json", Json::array({ks2::test::ItemTablesTest::entry(SWORD, "Iron Sword"),
                                      ks2::test::ItemTablesTest::entry(9001, "Relic")}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rules::rng::Scripted dice(c.draws);
    const Json who{{"id", 2}, {"forging_exp", c.exp}};
    EXPECT_EQ(_forging_ore_due(who, c.spec, &dice), c.want);
    EXPECT_EQ(dice.left(), 0u);
  }
}

}  // namespace
}  // namespace ks2::server::accounts
