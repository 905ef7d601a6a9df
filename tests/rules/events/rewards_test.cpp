/*
 * Checks how an event's reward block becomes the amounts for one character. A share is a fraction
 * of the experience needed for the next level, rounded half to even, and then goes through the
 * level curve, together with any fixed experience unless flat_exp is set. Expected values are
 * built from exp_to_next and scaled_exp_for, so the tests follow those functions and hold no
 * figures of their own for the curve. The last test covers the timed luck that doubles loot
 * chances.
 */
#include "rules/events/rewards.h"

#include <gtest/gtest.h>

#include "rules/common/seasonal.h"
#include "rules/stats/stats.h"

namespace ks2::rules::events {
namespace {

using core::Json;
using stats::exp_to_next;
using stats::scaled_exp_for;

TEST(EventRewards, SharesAndTheCurve) {
  const Json spec = Json::parse(R"({"key": "e", "rewards": {"gold": 7, "exp": 500}})");
  const Json character = Json::parse(R"({"level": 40, "reborn": 2})");
  const std::int64_t need = exp_to_next(40, 2);
  // nearbyint follows the current rounding mode, which by default sends exact halves to the even
  // neighbour.
  const auto half_even = [](double v) { return static_cast<std::int64_t>(std::nearbyint(v)); };
  const std::int64_t s5 = half_even(need * 0.05), s10 = half_even(need * 0.1);
  const auto curve = [](std::int64_t v) { return scaled_exp_for(v, 40, 2); };
  struct Case {
    const char* block;
    Json expected;
  };
  // exp_share also feeds pet_exp unless pet_exp_share is given. Fixed experience joins the share
  // before the curve, but with flat_exp the 100 is added after it. share_reborn replaces the
  // reborn count for the need alone, while the curve still uses the character's 2, and it is
  // absent from the result once a share has used it.
  const Case cases[] = {
      {R"({"exp_share": 0.05})", {{"exp", curve(s5)}, {"pet_exp", curve(s5)}}},
      {R"({"exp_share": 0.05, "pet_exp_share": 0})", {{"exp", curve(s5)}, {"pet_exp", 0}}},
      {R"({"exp_share": 0.05, "exp": 100})", {{"exp", curve(100 + s5)}, {"pet_exp", curve(s5)}}},
      {R"({"exp_share": 0.05, "exp": 100, "flat_exp": true})",
       {{"exp", 100 + curve(s5)}, {"flat_exp", true}, {"pet_exp", curve(s5)}}},
      {R"({"pet_exp_share": 0.1})", {{"exp", 0}, {"pet_exp", curve(s10)}}},
      {R"({"exp": 500})", {{"exp", curve(500)}}},
      {R"({"exp": 0, "share_reborn": 1})", {{"exp", 0}, {"share_reborn", 1}}},
      {R"({"exp_share": 0.05, "share_reborn": 0})",
       {{"exp", curve(half_even(exp_to_next(40, 0) * 0.05))},
        {"pet_exp", curve(half_even(exp_to_next(40, 0) * 0.05))}}},
  };
  for (const Case& c : cases) {
    // Sorting the keys on both sides makes the comparison independent of their order.
    EXPECT_EQ(core::sorted_keys(scaled_rewards(spec, character, Json::parse(c.block))),
              core::sorted_keys(c.expected))
        << c.block;
  }
  EXPECT_EQ(scaled_rewards(spec, character), (Json{{"gold", 7}, {"exp", curve(500)}}));
  EXPECT_EQ(scaled_rewards(spec, Json::object(), Json{{"exp", 500}}),
            (Json{{"exp", scaled_exp_for(500, 1, 0)}}))
      << "no level: level 1";
  // The last two are about range: the largest 64-bit value plus a share overflows, and a share of
  // 1e300 does not fit.
  for (const char* bad :
       {R"({"exp": "x"})", R"({"exp_share": "some"})", R"({"exp_share": 1, "share_reborn": "x"})",
        R"({"exp_share": 1, "exp": 9223372036854775807})", R"({"exp_share": 1e300})"}) {
    EXPECT_THROW(scaled_rewards(spec, character, Json::parse(bad)), TableError) << bad;
  }
  EXPECT_THROW(scaled_rewards(spec, Json(3)), TableError);
  EXPECT_THROW(scaled_rewards(spec, Json::parse(R"({"level": "high"})")), TableError);
}

// need x 0.5 at an odd need: an exact half goes to the even neighbour.
TEST(EventRewards, HalfSharesRoundToEven) {
  int seen_down = 0, seen_up = 0;
  for (std::int64_t level = 1; level <= 160 && (seen_down == 0 || seen_up == 0); ++level) {
    const std::int64_t need = exp_to_next(level, 0);
    if (need % 2 == 0) continue;
    // For a need of 5, 5 % 4 is 1 and 2.5 goes down to 2; for 7, 3.5 goes up to 7 / 2 + 1 = 4.
    const std::int64_t expected = need % 4 == 1 ? need / 2 : need / 2 + 1;  // 2.5 -> 2, 3.5 -> 4
    (need % 4 == 1 ? seen_down : seen_up)++;
    const Json got =
        scaled_rewards(Json::object(), Json{{"level", level}}, Json{{"exp_share", 0.5}, {"flat_exp", true}});
    EXPECT_EQ(got["exp"], scaled_exp_for(expected, level, 0)) << "level " << level << " need " << need;
  }
  // Without this check the test would pass even if no level had an odd need.
  EXPECT_GT(seen_down + seen_up, 0);
}

TEST(EventRewards, LuckDoublesLootChances) {
  const Json loot = Json::parse(R"([{"item": 1, "chance": 0.3}, {"item": 2, "chance": 0.6}, {"item": 3}])");
  const Json lucky{{"xmas_luck_until", 2000.0}};
  const Json plain{{"xmas_luck_until", 500}};
  Json spec{{"key", "e"}, {"luck", true}, {"rewards", {{"loot", loot}}}};
  const Json doubled = scaled_rewards(spec, lucky, std::nullopt, 1000.0)["loot"];
  // 0.6 doubled is capped at 1.0, and the row without a chance gets 0.0 written in.
  EXPECT_EQ(
      doubled,
      Json::parse(R"([{"item": 1, "chance": 0.6}, {"item": 2, "chance": 1.0}, {"item": 3, "chance": 0.0}])"));
  EXPECT_EQ(spec["rewards"]["loot"], loot) << "the table is not changed";
  EXPECT_EQ(scaled_rewards(spec, plain, std::nullopt, 1000.0)["loot"], loot);
  // Luck needs both the event's flag and the character's time. Without the flag the loot comes
  // back unchanged.
  spec.erase("luck");
  EXPECT_EQ(scaled_rewards(spec, lucky, std::nullopt, 1000.0)["loot"], loot);

  EXPECT_TRUE(seasonal::lucky(lucky, 1999.0));
  // The end time itself is already outside the lucky period.
  EXPECT_FALSE(seasonal::lucky(lucky, 2000.0));
  EXPECT_FALSE(seasonal::lucky(Json(), 0.0));
  EXPECT_FALSE(seasonal::lucky(Json{{"xmas_luck_until", nullptr}}, 0.0));
  EXPECT_EQ(seasonal::scale_loot(Json(), 2.0), Json::array());
  EXPECT_EQ(seasonal::LUCK_MULT, 2.0);
}

}  // namespace
}  // namespace ks2::rules::events
