/*
 * Checks the Survival Test rules against a survival.json written into a temporary directory:
 * tiers, gold banks, entry points, reputation costs and daily limits. Each test writes a table
 * through the fixture and then calls the free functions, which read it through data_dir. The table
 * and the daily counts are kept between calls, so the tests depend on distinct file times and on
 * testing::reset() to have changes noticed. The last test covers a missing, malformed or replaced
 * file.
 */
#include "rules/survival/survival.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "core/error.h"
#include "rules/common/data_dir.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::survival {
namespace {

namespace fs = std::filesystem;
using core::Json;

// A ladder with the reference figures: 353,422 after round 10, 13,000,000 after round 30.
Json ladder_json() {
  // Index 0 holds round 1. Rounds 11 to 29 add 71,820 each, so round 20 holds 1,071,622, and the
  // last round then jumps to 13,000,000.
  Json bank = Json::array();
  for (int i = 1; i <= 30; ++i)
    bank.push_back(i < 10 ? i * 1000 : i < 30 ? 353422 + (i - 10) * 71820 : 13000000);
  return bank;
}

Json reference_table() {
  // One scroll id is text on purpose, because the reader must accept both forms and return
  // integers.
  return Json{{"tiers", Json::array({Json{{"key", "junior"},
                                          {"name", "Junior Survival Test"},
                                          {"npc", 501},
                                          {"first", 1},
                                          {"last", 10}},
                                     Json{{"key", "senior"},
                                          {"name", "Senior Survival Test"},
                                          {"npc", 502},
                                          {"first", 11},
                                          {"last", 20}},
                                     Json{{"key", "ultimate"},
                                          {"name", "Ultimate Survival Test"},
                                          {"npc", 503},
                                          {"first", 21},
                                          {"last", 30}}})},
              {"first_fight", 9118},
              {"bank", ladder_json()},
              {"bonus", Json{{"through", 10}, {"factor", 1.2}}},
              {"scrolls", Json::array({30001, "30002"})}};
}

// Gives each test its own data directory and clean cached state. An inner testing namespace
// supplies reset() here, so the GoogleTest base has to be spelled with leading colons.
class SurvivalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory is set before the reset, so that whatever is loaded next comes from the
    // temporary one.
    data_dir::set(dir.path());
    testing::reset();
  }
  void TearDown() override {
    testing::reset();
    data_dir::reset();
  }
  void write(const std::string& text, int seconds = 1) {
    dir.write("survival.json", text);
    // The file time is set by hand because two writes in quick succession could carry the same
    // time, and the second would then look unchanged. A test that rewrites the file must pass a
    // new number of seconds.
    fs::last_write_time(dir / "survival.json",
                        fs::file_time_type(std::chrono::seconds(1'700'000'000 + seconds)));
  }
  void write(const Json& doc, int seconds = 1) { write(doc.dump(), seconds); }

  test::TempDir dir;
  // Both variables override the rules, so the reference fights and default counts below hold only
  // while neither is set.
  test::ScopedEnv fight{"KS2_SURVIVAL_FIGHT", std::nullopt};
  test::ScopedEnv daily{"KS2_SURVIVAL_DAILY", std::nullopt};
};

TEST_F(SurvivalTest, TiersFightsAndTheLadder) {
  write(reference_table());
  ASSERT_EQ(tiers().size(), 3u);
  EXPECT_EQ(tier_of_round(1)->npc, 501);
  EXPECT_EQ(tier_of_round(20)->npc, 502);
  EXPECT_EQ(tier_of_round(21)->name, "Ultimate Survival Test");
  EXPECT_EQ(tier_of_round(31), std::nullopt);
  EXPECT_EQ(tier_of_round(0), std::nullopt);
  EXPECT_EQ(tier_of_npc(503)->first, 21);
  EXPECT_EQ(tier_of_npc(9), std::nullopt);
  EXPECT_EQ(fight_for(1), 9118);
  // Fights are numbered on from first_fight: 9118 + 30 - 1 = 9147.
  EXPECT_EQ(fight_for(30), 9147);
  {
    // The override replaces the fight of every round, with surrounding spaces ignored. It takes
    // effect without a reset, unlike the daily counts.
    test::ScopedEnv env("KS2_SURVIVAL_FIGHT", " 9006 ");
    EXPECT_EQ(fight_for(1), 9006);
    EXPECT_EQ(fight_for(30), 9006);
  }
  {
    test::ScopedEnv env("KS2_SURVIVAL_FIGHT", "boss");
    EXPECT_THROW(fight_for(1), core::ValueError);
  }
  EXPECT_EQ(ladder(0), 0);
  EXPECT_EQ(ladder(-3), 0);
  EXPECT_EQ(ladder(10), 353422);
  // Rounds past the end of the ladder pay the last entry, and rounds below 1 pay nothing.
  EXPECT_EQ(ladder(31), ladder(30));
  EXPECT_EQ(scroll_items(), (std::vector<std::int64_t>{30001, 30002}));
}

TEST_F(SurvivalTest, Banks) {
  write(reference_table());
  struct Case {
    std::int64_t start, won;
    bool full;
    std::int64_t bank;
  };
  // A run that starts at 11 earns only what lies above round 10, so one win is worth 71,820. With
  // the full flag set it gets the whole ladder value, 425,242.
  const std::int64_t eleven = ladder(11) - ladder(10);
  for (const Case& c : {Case{11, 10, false, 0}, Case{11, 11, false, eleven}, Case{11, 11, false, 71820},
                        Case{11, 11, true, ladder(11)},
                        // A full climb: 13,000,000 + round(353,422 x 0.19999999999999996).
                        Case{1, 30, false, 13070684}, Case{1, 0, false, 0},
                        Case{1, 10, false, 353422 + 70684}, Case{21, 30, false, 13000000 - ladder(20)}}) {
    EXPECT_EQ(bank_for(c.start, c.won, c.full), c.bank) << c.start << " " << c.won;
  }
  // No run has no bank. The second argument, when given, stands in for the rounds won, which shows
  // what the bank would be after round 12.
  EXPECT_EQ(run_bank(std::nullopt), 0);
  EXPECT_EQ(run_bank(survival::Run{1, 30}), 13070684);
  EXPECT_EQ(run_bank(survival::Run{11, 11}, 12), ladder(12) - ladder(10));
  // Half to even: 2.5 rounds to 2, 3.5 to 4.
  Json t = reference_table();
  // The bonus is worked out on the ladder value at the "through" round, not on the whole bank.
  t["bank"] = Json::array({5, 7});
  t["bonus"] = Json{{"through", 1}, {"factor", 1.5}};
  write(t, 2);
  EXPECT_EQ(bank_for(1, 1), 5 + 2);
  t["bank"] = Json::array({7});
  write(t, 3);
  EXPECT_EQ(bank_for(1, 1), 7 + 4);
  // A factor of 0 counts as 1: no bonus.
  t["bonus"] = Json{{"through", 10}, {"factor", 0}};
  write(t, 4);
  EXPECT_EQ(bank_for(1, 1), 7);
}

TEST_F(SurvivalTest, StartsAndDailyKinds) {
  write(reference_table());
  using Start = std::tuple<bool, std::int64_t, std::int64_t>;
  // The tuple holds whether the start is allowed, the round the run began at and the round to
  // fight now. Without a run, both rounds are the first of that tier.
  EXPECT_EQ(may_start_here(std::nullopt, 502), (Start{true, 11, 11}));
  // A run can continue only at the tier whose first round comes next, and it keeps its original
  // start. After round 10 that is 502, with round 11 next.
  EXPECT_EQ(may_start_here(survival::Run{1, 10}, 502), (Start{true, 1, 11}));
  EXPECT_EQ(may_start_here(survival::Run{1, 10}, 501), (Start{false, 0, 0}));
  // Round 1 is next here and is also the tier's first, yet a run with nothing won is refused.
  EXPECT_EQ(may_start_here(survival::Run{1, 0}, 501), (Start{false, 0, 0}));
  EXPECT_EQ(may_start_here(survival::Run{1, 20}, 503), (Start{true, 1, 21}));
  for (std::int64_t npc : {501, 502, 503})
    EXPECT_EQ(may_start_here(survival::Run{1, 30}, npc), (Start{false, 0, 0}));
  EXPECT_EQ(may_start_here(std::nullopt, 9), (Start{false, 0, 0}));
  EXPECT_EQ(next_round(std::nullopt), 0);
  EXPECT_EQ(next_round(survival::Run{11, 0}), 11);
  EXPECT_EQ(next_round(survival::Run{1, 10}), 11);
  struct Kind {
    std::int64_t n;
    bool fresh;
    std::optional<std::string_view> kind;
  };
  // A fresh entry is counted under the tier it starts in. A run already under way is counted again
  // only on reaching round 21, not at 11 or 22.
  for (const Kind& k : {Kind{1, true, "junior"}, Kind{11, true, "low"}, Kind{21, true, "ultimate"},
                        Kind{25, true, "ultimate"}, Kind{11, false, std::nullopt},
                        Kind{21, false, "ultimate"}, Kind{22, false, std::nullopt}}) {
    EXPECT_EQ(entry_kind(k.n, k.fresh), k.kind) << k.n << k.fresh;
  }
}

TEST_F(SurvivalTest, ReputationPayoutAndJunior) {
  const std::vector<std::pair<std::int64_t, std::int64_t>> costs{
      {0, 0}, {-1, 0}, {4, 2}, {5, 4}, {10, 4}, {11, 8}, {20, 8}, {21, 15}, {30, 15}, {31, 15}};
  for (const auto& [n, cost] : costs) EXPECT_EQ(reputation_cost(n), cost) << n;
  using Pay = std::pair<std::int64_t, std::int64_t>;
  // The first flag grants the second amount, the next doubles the gold, and the last, true by
  // default, lets the doubling reach the second amount too.
  EXPECT_EQ(payout(1000, false, true), (Pay{2000, 0}));
  EXPECT_EQ(payout(1000, true, true, false), (Pay{2000, 1000}));
  EXPECT_EQ(payout(1000, true, false), (Pay{1000, 1000}));
  EXPECT_EQ(payout(1000, true, true), (Pay{2000, 2000}));
  EXPECT_FALSE(junior_done(Json::object()));
  // Either record is enough: a nonzero survival30 feat or the survival_junior mark.
  EXPECT_TRUE(junior_done(Json{{"feats", Json{{"survival30", 1}}}}));
  EXPECT_FALSE(junior_done(Json{{"feats", Json{{"survival30", 0}}}}));
  EXPECT_TRUE(junior_done(Json{{"survival_junior", true}}));
  using Bands = std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>>;
  // Each band is first round, last round and cost, trimmed to the range asked for. Rounds past 30
  // yield no band, although reputation_cost(31) still answers 15.
  EXPECT_EQ(reputation_bands(1, 10), (Bands{{1, 4, 2}, {5, 10, 4}}));
  EXPECT_EQ(reputation_bands(3, 12), (Bands{{3, 4, 2}, {5, 10, 4}, {11, 12, 8}}));
  EXPECT_EQ(reputation_bands(21, 30), (Bands{{21, 30, 15}}));
  EXPECT_TRUE(reputation_bands(31, 40).empty());
}

TEST_F(SurvivalTest, DailyCountsFromTheEnvironment) {
  EXPECT_EQ(DAILY_RUNS().at("junior"), 10);
  EXPECT_EQ(PC_DAILY_RUNS(), 10);
  {
    test::ScopedEnv env("KS2_SURVIVAL_DAILY", "pc:3, junior:2");
    // The counts are kept once read, so a changed variable needs a reset before it shows. Kinds
    // the text does not name keep their defaults.
    testing::reset();
    EXPECT_EQ(PC_DAILY_RUNS(), 3);
    EXPECT_EQ(DAILY_RUNS().at("junior"), 2);
    EXPECT_EQ(DAILY_RUNS().at("low"), 5);
    EXPECT_EQ(DAILY_RUNS().at("ultimate"), 5);
  }
  // One malformed entry fails the whole text for both functions, even when a valid "pc:3" comes
  // before it.
  for (const char* bad : {"pc", "pc:x", "a:1:2", ":4", "pc:3, junior"}) {
    test::ScopedEnv env("KS2_SURVIVAL_DAILY", bad);
    testing::reset();
    EXPECT_THROW(PC_DAILY_RUNS(), core::ValueError) << bad;
    EXPECT_THROW(DAILY_RUNS(), core::ValueError) << bad;
  }
  testing::reset();
}

TEST_F(SurvivalTest, MissingBadAndChangedFiles) {
  // Missing: the empty table, nothing logged.
  {
    test::LogCapture log;
    EXPECT_TRUE(tiers().empty());
    EXPECT_EQ(ladder(5), 0);
    // With no table first_fight is 0, so round 4 gives 0 + 4 - 1 = 3.
    EXPECT_EQ(fight_for(4), 3);
    EXPECT_TRUE(log.lines().empty());
  }
  write(reference_table());
  EXPECT_EQ(tiers().size(), 3u);
  // Unreadable in every way the file can be: logged once per change, then empty.
  int stamp = 10;
  // A single bad field discards the whole table, and the good table read just before is not kept
  // in its place. Each text gets a new stamp so that it counts as a change and is logged afresh.
  for (const std::string& bad :
       {std::string("[1, 2]"), std::string("{not json"), std::string("\"text\""),
        std::string(R"({"bank": "lots"})"), std::string(R"({"tiers": [{"npc": "x"}]})"),
        std::string(R"({"tiers": {"npc": 1}})"), std::string(R"({"bonus": {"factor": "high"}})"),
        std::string(R"({"first_fight": null})"), std::string(R"({"scrolls": [1.5]})"),
        std::string(R"({"bank": [1e18]})"), std::string("{\"tiers\": [{\"name\": \"\xff\"}]}")}) {
    write(bad, ++stamp);
    test::LogCapture log;
    EXPECT_TRUE(tiers().empty()) << bad;
    EXPECT_EQ(ladder(10), 0) << bad;
    EXPECT_EQ(std::get<0>(may_start_here(std::nullopt, 501)), false) << bad;
    EXPECT_TRUE(log.contains("survival.json unreadable", "ks2.survival")) << bad;
    // Clearing the captured lines separates the first read, which logs, from the second, which
    // must stay silent for the same file.
    log.clear();
    EXPECT_TRUE(tiers().empty());
    EXPECT_FALSE(log.contains("unreadable")) << bad;  // once per change
  }
  // Empty values take their defaults.
  write(std::string(R"({"tiers": [], "bank": null, "bonus": {}, "scrolls": ""})"), ++stamp);
  EXPECT_TRUE(tiers().empty());
  EXPECT_TRUE(scroll_items().empty());
  // A changed file is read again.
  write(reference_table(), ++stamp);
  EXPECT_EQ(ladder(10), 353422);
}

}  // namespace
}  // namespace ks2::rules::survival
