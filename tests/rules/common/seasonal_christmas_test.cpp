/*
 * Pins the Christmas rules to literal numbers: which letters the phrase takes, the pools they and
 * the tokens are drawn from, the drop chances and the gift tables. The letter test takes its full
 * set of held letters from letters_needed() and then alters single ids, so each case differs from
 * a complete phrase in a known way. The loot test checks the pools first and then expects
 * wild_loot() to carry the same pools, with a chance that depends on the luck time in the document
 * it is given.
 */
#include "rules/common/seasonal_christmas.h"

#include <gtest/gtest.h>

#include <numeric>

#include "rules/common/seasonal.h"

namespace ks2::rules::seasonal {
namespace {

using core::Json;

// MERRYCHRISTMAS has 14 letters but ten different ones. The list follows their first appearance, M
// E R Y C H I S T A, so 43001 is M and is needed twice.
TEST(Christmas, LettersSpellThePhrase) {
  const auto needed = letters_needed();
  ASSERT_EQ(needed.size(), 10u);
  EXPECT_EQ(needed.front(), (std::pair<std::int64_t, std::int64_t>{43001, 2}));
  EXPECT_EQ(std::accumulate(needed.begin(), needed.end(), std::int64_t{0},
                            [](auto s, const auto& p) { return s + p.second; }),
            14);
  std::map<std::int64_t, std::int64_t> all(needed.begin(), needed.end());
  const std::pair<std::map<std::int64_t, std::int64_t>, std::string> cases[] = {{{}, "MERRYCHRISTMAS"},
                                                                                {all, ""},
                                                                                {[&] {
                                                                                   // R is needed three times and S twice. Holding one
                                                                                   // of each leaves two R and one S, so a letter is
                                                                                   // named once for each copy still missing.
                                                                                   auto h = all;
                                                                                   h[43003] = 1;
                                                                                   h[43008] = 1;
                                                                                   return h;
                                                                                 }(),
                                                                                 "RRS"},
                                                                                {[&] {
                                                                                   auto h = all;
                                                                                   h[43001] = 1;
                                                                                   return h;
                                                                                 }(),
                                                                                 "M"},
                                                                                {[&] {
                                                                                   auto h = all;
                                                                                   // Five spare copies of each letter must count as
                                                                                   // complete, not as a negative shortage.
                                                                                   for (auto& [k, v] : h)
                                                                                     v += 5;
                                                                                   return h;
                                                                                 }(),
                                                                                 ""}};
  for (const auto& [held, missing] : cases) EXPECT_EQ(missing_letters(held), missing);
}

TEST(Christmas, PoolsLootAndLuck) {
  const Json tokens = token_pools();
  ASSERT_EQ(tokens.size(), 5u);
  for (const Json& p : tokens) EXPECT_FALSE(p.contains("weight"));
  std::vector<int> weights;
  for (const Json& p : letter_pools()) weights.push_back(p["weight"].get<int>());
  // Each weight equals the copies the phrase needs, in the same order: R weighs 3 of 14, and E
  // weighs 1.
  EXPECT_EQ(weights, (std::vector<int>{2, 1, 3, 1, 1, 1, 1, 2, 1, 1}));

  const double now = 1'800'000'000.0;
  // Luck has ended at the very second it runs until; one second earlier it still holds. A null
  // document has no luck.
  EXPECT_FALSE(lucky(Json{{"xmas_luck_until", now}}, now));
  EXPECT_TRUE(lucky(Json{{"xmas_luck_until", now + 1}}, now));
  EXPECT_FALSE(lucky(Json(), now));
  const Json plain = wild_loot(Json::object());
  EXPECT_EQ(plain[0]["chance"], 0.01);
  EXPECT_EQ(plain[1]["chance"], 0.01);
  EXPECT_EQ(plain[0]["pools"], token_pools());
  EXPECT_EQ(plain[1]["pools"], letter_pools());
  // No time is passed to wild_loot() here, so the end of the luck is set in 2096, well ahead of
  // the clock.
  const Json lucky_loot = wild_loot(Json{{"xmas_luck_until", 4'000'000'000.0}});
  EXPECT_EQ(lucky_loot[0]["chance"], 0.02);
  EXPECT_EQ(lucky_loot[1]["chance"], 0.02);
  const Json snow = snowman_loot();
  EXPECT_EQ(snow[0]["chance"], 0.35);
  EXPECT_EQ(snow[1]["chance"], 0.1);
  // 0.35 becomes 0.7, a doubling like the one from 0.01 to 0.02 above. The product is a computed
  // double, hence the tolerant comparison.
  EXPECT_DOUBLE_EQ(scale_loot(snow, LUCK_MULT)[0]["chance"].get<double>(), 0.7);

  // The weights of a gift's first entry add up to 100, so each reads as a percentage, and its
  // chance of 1.0 means that entry is sure to drop. The second entry comes once in 2,000 gifts on
  // average.
  for (const Json* gift : {&DODEZ_GIFT(), &MAP_GIFT()}) {
    int sum = 0;
    for (const Json& p : (*gift)[0]["pools"]) sum += p["weight"].get<int>();
    EXPECT_EQ(sum, 100);
    EXPECT_EQ((*gift)[0]["chance"], 1.0);
    EXPECT_EQ((*gift)[1],
              Json::parse(R"({"chance": 0.0005, "pools": [{"tier": "christmas"}], "announce": true})"));
  }
  EXPECT_EQ(MAP_GIFT()[0]["pools"][4]["items"][0], 49073);  // five times the 2,000,000 card
  EXPECT_EQ(MAP_GIFT()[0]["pools"][4]["weight"], 5);
}

}  // namespace
}  // namespace ks2::rules::seasonal
