// The place stamp and the experience figures: bands, stamps, flat steps, shares between
// points and the live events' factor.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/error.h"
#include "server/combat/encounters.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::combat {
namespace {

TEST(CombatPayout, ExperienceBands) {
  struct Case {
    const char* table;
    const char* band;  // nullptr: none
  };
  const Case cases[] = {
      {R"({"level_range": [10, 20]})", R"({"floor": 10, "ceiling": 20})"},
      {R"({"level_range": [10, 20], "exp_ceiling": 25})", R"({"floor": 10, "ceiling": 25})"},
      {R"({"exp_ceiling": 30})", R"({"floor": null, "ceiling": 30})"},
      {R"({"level_range": [10, 20], "exp_floor": null})", R"({"floor": null, "ceiling": 20})"},
      {R"({"level_range": []})", nullptr},
      {R"({})", nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<Json> band = exp_band(Json::parse(c.table));
    ASSERT_EQ(band.has_value(), c.band != nullptr) << c.table;
    if (band) { EXPECT_EQ(*band, Json::parse(c.band)) << c.table; }
  }
}

TEST(CombatPayout, TheStampWritesWhatTheTableSupplies) {
  Party party(3, Json{{"id", 1}, {"fight_bg", 2}, {"talent_above", 9}});
  const Json table = Json::parse(R"({"level_range": [10, 20], "fight_bg": 7.0, "low_level_exp": {},
      "talent_above": 0, "exp_above": "40", "exp_share": [], "fixed_exp": [[40, 1000]]})");
  Party& same = stamp_zone(party, table);
  EXPECT_EQ(&same, &party);
  for (const Json& m : party) {
    EXPECT_EQ(m["fight_bg"], 7);
    EXPECT_EQ(m["low_level_exp"], Json::object());
    EXPECT_EQ(m["exp_band"], Json({{"floor", 10}, {"ceiling", 20}}));
    EXPECT_EQ(m["talent_above"], 9) << "a zero leaves the member's own";
    EXPECT_EQ(m["exp_above"], 40);
    EXPECT_FALSE(m.contains("exp_share"));
    EXPECT_EQ(m["fixed_exp"], Json::parse("[[40, 1000]]"));
  }
  Party kept(1, Json{{"fight_bg", 2}});
  stamp_zone(kept, Json::object());
  EXPECT_EQ(kept[0], Json({{"fight_bg", 2}}));
  Party untouched(2, Json{{"id", 1}});
  EXPECT_THROW(stamp_zone(untouched, Json::parse(R"({"level_range": [1, 2], "exp_above": "lots"})")),
               core::ValueError);
  EXPECT_EQ(untouched[0], Json({{"id", 1}})) << "read whole before any member changes";
}

TEST(CombatPayout, FlatStepsAndSharesBetweenPoints) {
  const Json steps = Json::parse("[[40, 1000], [50, 500]]");
  const std::pair<std::int64_t, std::int64_t> fixed[] = {{30, 1000}, {40, 1000}, {49, 1000}, {50, 500}, {90, 500}};
  for (auto [level, want] : fixed) EXPECT_EQ(fixed_exp_at(steps, level), want) << level;
  EXPECT_EQ(fixed_exp_at(Json(750.9), 3), 750);
  EXPECT_EQ(fixed_exp_at(Json(), 3), 0);
  EXPECT_EQ(fixed_exp_at(Json::array(), 3), 0);
  EXPECT_EQ(fixed_exp_at(Json::parse("[[10, 5], [10, 9]]"), 10), 9) << "the larger on one level";

  const Json points = Json::parse("[[40, 0.2], [50, 0.05]]");
  const Json unsorted = Json::parse("[[50, 0.05], [40, 0.2]]");
  const std::pair<std::int64_t, double> shares[] = {{30, 0.2}, {40, 0.2}, {45, 0.125}, {50, 0.05}, {60, 0.05}};
  for (auto [level, want] : shares) {
    EXPECT_DOUBLE_EQ(exp_share_at(points, level), want) << level;
    EXPECT_DOUBLE_EQ(exp_share_at(unsorted, level), want) << level;
  }
  EXPECT_DOUBLE_EQ(exp_share_at(Json(0.1), 7), 0.1);
  EXPECT_DOUBLE_EQ(exp_share_at(Json::array(), 7), 0.0);
  EXPECT_THROW(fixed_exp_at(Json::parse("[[1]]"), 1), core::ValueError);
  EXPECT_THROW(exp_share_at(Json("lots"), 1), core::ValueError);
}

TEST(CombatPayout, TheLiveEventsFactor) {
  test::LogCapture log;
  testing::reset();
  EXPECT_EQ(wild_exp_mult(), 1) << "no live events";
  for (auto [factor, want] : {std::pair{0, 1}, {-3, 1}, {2, 2}}) {
    set_wild_exp_hook([f = factor] { return std::int64_t{f}; });
    EXPECT_EQ(wild_exp_mult(), want) << factor;
  }
  set_wild_exp_hook([]() -> std::int64_t { throw std::runtime_error("calendar gone"); });
  EXPECT_EQ(wild_exp_mult(), 1);
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.contains("the wild exp factor could not be read", "ks2.combat"));
  testing::reset();
  EXPECT_EQ(wild_exp_mult(), 1);
}

}  // namespace
}  // namespace ks2::server::combat
