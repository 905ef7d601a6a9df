/*
 * Rolls fetch jobs from quest JSON with scripted random draws and checks the chosen job together
 * with the bound each draw asked for. A roll yields the job index, item and map. The second test
 * feeds such an entry to the stage helpers, where the job's values stand in for the stage's own.
 * Environment overrides are set through scoped objects, so each holds just for its block.
 */
#include "rules/quests/fetch.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::quests {
namespace {

using core::Json;
using Scripted = rng::Scripted;

TEST(QuestFetch, JobsByLevelAndTheSwitch) {
  test::ScopedEnv none("KS2_FETCH_JOB", std::nullopt);
  const Json three = Json::parse(R"({"id": 12, "fetch": {"jobs": [
      {"item": 501, "map": 3, "levels": [1, 30]}, {"item": 502, "map": 4, "levels": [31, 60]},
      {"item": 503, "levels": [61, 90]}]}})");
  struct Case {
    std::optional<std::int64_t> level;
    std::uint64_t draw;
    std::string call;
    std::int64_t job;
  };
  const Case cases[] = {
      {45, 0, "below(1)", 1},   // only job 1 fits: the index in the whole list
      {120, 2, "below(3)", 2},  // none fits: all three in the roll
      {std::nullopt, 0, "below(3)", 0},
  };
  for (const Case& c : cases) {
    Scripted r{c.draw};
    const auto f = roll_fetch(three, c.level, &r);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->at("job"), c.job);
    EXPECT_EQ(r.calls(), std::vector<std::string>{c.call});
  }
  // Level 70 fits only job 2, so draw 0 of one candidate still reports index 2. Comparing the
  // dumped text also pins the key order and the map written as 0.
  Scripted r{std::uint64_t{0}};
  EXPECT_EQ(roll_fetch(three, 70, &r)->dump(), R"({"job":2,"item":503,"map":0})") << "a job without a map";

  // A job without levels does not compete with one that fits: at level 10 the roll is among one.
  // At 50 nothing fits, so both jobs enter and draw 1 picks the second.
  const Json mixed = Json::parse(R"({"fetch": {"jobs": [{"item": 1, "levels": [1, 30]}, {"item": 2}]}})");
  Scripted ten{std::uint64_t{0}};
  EXPECT_EQ(roll_fetch(mixed, 10, &ten)->at("job"), 0);
  EXPECT_EQ(ten.calls(), std::vector<std::string>{"below(1)"});
  Scripted fifty{std::uint64_t{1}};
  EXPECT_EQ(roll_fetch(mixed, 50, &fifty)->at("job"), 1);
  EXPECT_EQ(fifty.calls(), std::vector<std::string>{"below(2)"});

  // Level 45 alone gives job 1. The variable overrides that even outside the job's band, and the
  // index is clamped to the list: 9 becomes 2, -4 becomes 0. With two entries for quest 12, the
  // result is what the later one asks.
  const std::pair<const char*, std::int64_t> forced[] = {
      {"12:2", 2}, {"12:9", 2}, {"12:-4", 0}, {"7:1,12:0,12:1", 1}};
  for (const auto& [value, job] : forced) {
    test::ScopedEnv env("KS2_FETCH_JOB", value);
    Scripted drawn{std::uint64_t{0}};
    EXPECT_EQ(roll_fetch(three, 45, &drawn)->at("job"), job) << value;
    EXPECT_EQ(drawn.left(), 0u) << "the roll is drawn first, then replaced";
  }
  EXPECT_FALSE(roll_fetch(Json::parse(R"({"fetch": {}})")));
  EXPECT_THROW(roll_fetch(Json()), core::ValueError);
  // The missing upper bound matters only once the lower one is reached: level 9 is past 5 and
  // throws, while level 3 is ruled out first.
  EXPECT_THROW(roll_fetch(Json::parse(R"({"fetch": {"jobs": [{"levels": [5]}]}})"), 9), core::ValueError);
  EXPECT_NO_THROW(roll_fetch(Json::parse(R"({"fetch": {"jobs": [{"levels": [5]}]}})"), 3));
}

TEST(QuestFetch, StageItemsAndDrops) {
  const Json collect = Json::parse(R"({"kind": "collect", "item": 700, "drop": {"map": 1, "chance": 0.5}})");
  const Json job{{"fetch", {{"job", 1}, {"item", 502}, {"map", 4}}}};
  // Zero means the job names no item or map, so the stage's own values stay.
  const Json no_item{{"fetch", {{"job", 0}, {"item", 0}, {"map", 0}}}};
  EXPECT_EQ(stage_item(collect, job), 502);
  EXPECT_EQ(stage_item(collect, no_item), 700);
  EXPECT_TRUE(stage_item(Json(), Json()).is_null());
  Json drop = stage_drop(collect, job);
  EXPECT_EQ(drop.dump(), R"({"map":4,"chance":0.5})");
  drop["map"] = 99;
  EXPECT_EQ(collect["drop"]["map"], 1) << "a copy";
  EXPECT_EQ(stage_drop(collect, no_item), collect["drop"]);
  EXPECT_TRUE(stage_drop(Json::parse(R"({"kind": "collect"})"), job).is_null());

  struct Case {
    const char* stage;
    std::vector<std::int64_t> items;
  };
  // The job's 502 replaces a collect stage's item, single or list, unless the stage is common. An
  // equip stage keeps its own 30001, and item 0 is left out.
  const Case cases[] = {
      {R"({"kind": "collect", "item": 700})", {502}},
      {R"({"kind": "collect", "item": [700, 701]})", {502}},
      {R"({"kind": "collect", "item": 700, "common": true})", {}},
      {R"({"kind": "equip", "item": 30001})", {30001}},
      {R"({"kind": "equip", "item": 0})", {}},
      {R"({"item": 700})", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(stage_items(Json::parse(c.stage), job), c.items) << c.stage;
  EXPECT_TRUE(stage_items(Json::parse(R"({"kind": "collect", "item": [700, 701]})"), Json()).empty());
  EXPECT_THROW(stage_items(Json(), Json()), core::ValueError);
}

}  // namespace
}  // namespace ks2::rules::quests
