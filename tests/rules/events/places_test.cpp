/*
 * Checks how an event's JSON entry says where it takes place, how many spawn there and what each
 * place pays. Small literal specs go through the readers, and the parsed towns, groups, counts,
 * forms and rewards are compared with expected values. A place's own count or rewards go before
 * the event's, which fill in where the place has none. Bad input is handled in two ways: an
 * unreadable entry in a list can be skipped, with a log line that LogCapture picks up, while a
 * block of the wrong shape throws TableError.
 */
#include "rules/events/places.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/support/temp_dir.h"

namespace ks2::rules::events {
namespace {

using core::Json;

TEST(EventPlaces, Towns) {
  const Json spec =
      Json::parse(R"({"key": "robbers", "spawn": {"count": [4, 6]}, "rewards": {"gold": 5}, "towns": [
      {"map": 1, "count": [25, 20], "group": "a", "file": null, "fight": null},
      {"map": 2, "count": [7], "group": "b", "region": null, "rewards": {}},
      {"map": 3, "count": [5, 6, 7], "group": "a", "fight_bg": "bg1", "rewards": {"gold": 9}},
      {"map": 4, "count": "8", "region": {"x0": 900, "y0": 1, "x1": 100, "y1": 2, "z": 3}},
      {"map": 5, "count": -3, "group": "b"},
      {"map": 6, "group": 3},
      {"map": 7, "region": {}},
      {"map": 8, "count": "many"},
      {"count": 1},
      {"map": 1, "group": "z"}]})");
  test::LogCapture log;
  const auto t = towns(spec);
  // Ten entries give seven places. Map 7 has an empty region, map 8 an unreadable count and the
  // ninth entry no map, so those three are skipped. Map 1 is listed twice and both places stay.
  ASSERT_EQ(t.size(), 7u);
  // Pairs come out low end first, so [25, 20] gives {20, 25}, and a single figure fills both ends.
  // Map 6 and the second map 1 have no count and take the spawn block's [4, 6]. A negative count
  // passes through unclamped at this stage.
  const CountPair counts[] = {{20, 25}, {7, 7}, {5, 7}, {8, 8}, {-3, -3}, {4, 6}, {4, 6}};
  for (std::size_t i = 0; i < t.size(); ++i) EXPECT_EQ(t[i].count, counts[i]) << i;
  EXPECT_EQ(t[3].region, (Region{900, 1, 100, 2}));
  EXPECT_FALSE(t[1].region);
  EXPECT_EQ(t[2].fight_bg, Json("bg1"));
  EXPECT_EQ(t[5].group, "3");
  EXPECT_TRUE(log.contains(R"(event 'robbers': a town entry is unreadable: {"map":7,"region":{}})"));
  EXPECT_TRUE(log.contains(R"(a town entry is unreadable: {"count":1})"));

  // Lists follow the order in which group names first appear. Map 4 has no group and stands alone,
  // and the second entry for map 1 is in group z, so 1 shows up in two lists.
  EXPECT_EQ(spread_groups(spec), (std::vector<std::vector<std::int64_t>>{{1, 3}, {2, 5}, {4}, {6}, {1}}));
  EXPECT_EQ(town_of(spec, "3")->fight_bg, Json("bg1"));
  EXPECT_EQ(town_of(spec, 1)->group, "a") << "the first place on the map";
  EXPECT_THROW(town_of(spec, "x"), TableError);
  EXPECT_EQ(rewards_for(spec), Json::parse(R"({"gold": 5})"));
  EXPECT_EQ(rewards_for(spec, Json(3)), Json::parse(R"({"gold": 9})"));
  EXPECT_EQ(rewards_for(spec, Json(2)), Json::object()) << "an empty block of the place counts";
  EXPECT_EQ(rewards_for(spec, Json(99)), Json::parse(R"({"gold": 5})"));
  EXPECT_THROW(towns(Json::parse(R"({"towns": [5]})")), TableError);
  EXPECT_THROW(towns(Json::parse(R"({"towns": [{"map": 1, "count": []}]})")), TableError);
  // The entry has its own count, yet a spawn block that is not an object still throws.
  EXPECT_THROW(towns(Json::parse(R"({"towns": [{"map": 1, "count": 2}], "spawn": 4})")), TableError);
  EXPECT_THROW(rewards_for(Json::parse(R"({"rewards": 4})")), TableError);
}

TEST(EventPlaces, CountsAndSpread) {
  struct Case {
    const char* spawn;
    std::optional<CountPair> spread;
  };
  // A pair comes back only when the spread flag is truthy. Both ends are clamped to 0 and
  // MAX_SPAWN_COUNT, so [5, -3] becomes {0, 5}. A missing count means 10, but an explicit null
  // throws.
  const Case cases[] = {
      {R"({"count": [8, 10], "spread": true})", CountPair{8, 10}},
      {R"({"spread": true})", CountPair{10, 10}},
      {R"({"count": [5, -3], "spread": 1})", CountPair{0, 5}},
      {R"({"count": -2, "spread": 1})", CountPair{0, 0}},
      {R"({"count": [8, 10], "spread": false})", std::nullopt},
      {R"({"count": 1e9, "spread": 1})", CountPair{MAX_SPAWN_COUNT, MAX_SPAWN_COUNT}},
  };
  for (const Case& c : cases) {
    const Json spec{{"key", "s"}, {"spawn", Json::parse(c.spawn)}};
    EXPECT_EQ(spread(spec), c.spread) << c.spawn;
  }
  EXPECT_THROW(spread(Json::parse(R"({"spawn": {"spread": 1, "count": null}})")), TableError);
  EXPECT_THROW(spread(Json::parse(R"({"spawn": {"spread": 1, "count": "lots"}})")), TableError);

  // Here 0 and null fall back to 10 instead, and -4 is raised to 1. A list is not raised that way:
  // [0, 0] yields 0.
  const std::pair<const char*, std::int64_t> singles[] = {{R"({})", 10},
                                                          {R"({"spawn": {"count": 0}})", 10},
                                                          {R"({"spawn": {"count": null}})", 10},
                                                          {R"({"spawn": {"count": -4}})", 1},
                                                          {R"({"spawn": {"count": "12"}})", 12},
                                                          {R"({"spawn": {"count": 1e9}})", MAX_SPAWN_COUNT},
                                                          {R"({"spawn": {"count": [0, 0]}})", 0}};
  for (const auto& [spec, n] : singles) EXPECT_EQ(roll_count(Json::parse(spec)), n) << spec;
  std::set<std::int64_t> seen;
  // With an even draw, the chance that 400 rolls miss one of the six values is below one in 10^30,
  // so the exact set can be compared.
  for (int i = 0; i < 400; ++i) seen.insert(roll_count(Json::parse(R"({"spawn": {"count": [20, 15]}})")));
  EXPECT_EQ(seen, (std::set<std::int64_t>{15, 16, 17, 18, 19, 20}));
  rng::Scripted drawn{std::uint64_t{3}};
  // The span is 20 - 15 + 1 = 6, so both ends can come up, and the scripted 3 gives 15 + 3 = 18.
  EXPECT_EQ(roll_count(Json::parse(R"({"spawn": {"count": [15, 20]}})"), &drawn), 18);
  EXPECT_EQ(drawn.calls(), (std::vector<std::string>{"below(6)"}));
  EXPECT_THROW(roll_count(Json::parse(R"({"spawn": {"count": []}})")), TableError);
  EXPECT_THROW(roll_count(Json::parse(R"({"spawn": {"count": ["x", 3]}})")), TableError);
}

TEST(EventPlaces, FormsRefillsAndWins) {
  const Json spec = Json::parse(R"({"key": "f", "spawn": {"forms": [{"file": 1, "fight": 2}, {"file": 3}, 5,
      {"file": "word", "fight": 1}, {"file": "4", "fight": 5.5}], "refill_seconds": "30", "replace": 1}})");
  test::LogCapture log;
  // A form needs a readable file and fight: {"file": 3} and the "word" row drop out, while "4" and
  // 5.5 are read as 4 and 5.
  EXPECT_EQ(forms(spec), (std::vector<Form>{{1, 2}, {4, 5}}));
  EXPECT_TRUE(log.contains("event 'f': a form entry is unreadable: 5"));
  EXPECT_EQ(refill_seconds(spec), 30.0);
  EXPECT_TRUE(spawn_replace(spec));
  EXPECT_FALSE(town_refill(spec));
  // A negative or unreadable refill time reads as 0.0 and does not throw.
  for (const char* v : {"-5", R"("soon")"}) {
    EXPECT_EQ(refill_seconds(Json{{"spawn", {{"refill_seconds", Json::parse(v)}}}}), 0.0) << v;
  }
  // Wins are cut to a whole number and floored at 0. Unreadable text and a null block also give 0,
  // but a block that is a plain number throws.
  const std::pair<Json, std::int64_t> wins[] = {{Json(), 0},
                                                {Json{{"contribution_wins", 50}}, 50},
                                                {Json{{"contribution_wins", "50"}}, 50},
                                                {Json{{"contribution_wins", 12.7}}, 12},
                                                {Json{{"contribution_wins", -1}}, 0},
                                                {Json{{"contribution_wins", "x"}}, 0}};
  for (const auto& [block, n] : wins) EXPECT_EQ(contribution_wins(block), n) << block;
  EXPECT_THROW(contribution_wins(Json(4)), TableError);
  EXPECT_THROW(forms(Json::parse(R"({"spawn": 3})")), TableError);
}

}  // namespace
}  // namespace ks2::rules::events
