/*
 * Checks how a guild and its members gain standing: levels, Guild EXP, Service Rate, War EXP and
 * online time. Each store-backed test starts from guild JSON, acts through a character or an id,
 * and reads the guild again to see what was kept. Guild EXP is a running total compared with
 * thresholds, whereas Service Rate is kept as earned and spent amounts whose difference is the
 * balance.
 */
#include "rules/guilds/standing.h"

#include <gtest/gtest.h>

#include "rules/guilds/store.h"
#include "tests/rules/guilds/fixture.h"

namespace ks2::rules::guilds {
namespace {

using namespace test_fixture;

TEST(GuildStanding, StoredLevelsAreHeldToTheLadder) {
  struct Case {
    Json level;
    std::int64_t read;
    std::int64_t next;
  };
  // A missing or too low level reads as 1, a fraction is cut (4.9 gives 4), and 9 is held to 5. At
  // the top level the next threshold is 0, meaning there is none.
  for (const Case& c : {Case{Json(), 1, 50'000},
                        {0, 1, 50'000},
                        {-3, 1, 50'000},
                        {2, 2, 100'000},
                        {4.9, 4, 200'000},
                        {5, 5, 0},
                        {9, 5, 0}}) {
    Json r = guild_json(1, "Oak", {{7, "Ann", 0}});
    r["level"] = c.level;
    const Guild g = guild_of(r);
    EXPECT_EQ(level_of(g), c.read) << c.level;
    EXPECT_EQ(exp_next(g), c.next) << c.level;
  }
}

TEST(GuildStanding, TheHeadRaisesOneLevelAtATimeAndGuildExpIsNeverSpent) {
  Json r = guild_json(1, "Oak", {{7, "Ann", 0}, {8, "Bo", 2}});
  r["exp"] = 120'000;
  Guilds g(r);
  const Character head = who(7, "Ann", 1);
  EXPECT_EQ(raise_level(*g, who(8, "Bo", 1)).refusal, REFUSE_NOT_HEAD);
  EXPECT_EQ(raise_level(*g, who(9, "Cy")).refusal, NOT_IN_GUILD);
  // With 120,000 EXP the thresholds of 50,000 and 100,000 are passed, one call each. Level 4 needs
  // 150,000, hence the 30,000 in the refusal.
  EXPECT_EQ(raise_level(*g, head).guild->level, 2);
  EXPECT_EQ(raise_level(*g, head).guild->level, 3);
  EXPECT_EQ(raise_level(*g, head).refusal, "The guild needs 30,000 more Guild EXP for level 4.");
  EXPECT_EQ(get(*g, 1)->exp, 120'000);
  ASSERT_TRUE(grant_exp(*g, head, 30'000));
  EXPECT_EQ(raise_level(*g, head).guild->level, 4) << "exactly at the threshold";
  EXPECT_EQ(refuse_level_exp(12'345, 3), "The guild needs 12,345 more Guild EXP for level 3.");
  Json top = guild_json(2, "Elm", {{9, "Cy", 0}});
  top["level"] = 5;
  top["exp"] = 900'000;
  Guilds h(top);
  EXPECT_EQ(raise_level(*h, who(9, "Cy", 2)).refusal, REFUSE_LEVEL_TOP);
}

TEST(GuildStanding, GuildExpServiceRateAndWarExp) {
  Guilds g(guild_json(1, "Oak", {{7, "Ann", 0}}));
  const Character ann = who(7, "Ann", 1);
  EXPECT_FALSE(grant_exp(*g, ann, 0));
  EXPECT_FALSE(grant_exp(*g, who(9, "Cy"), 500));
  // One grant counts twice: for the guild's EXP and for the giver's own Service Rate.
  const Guild after = *grant_exp(*g, ann, 500);
  EXPECT_EQ(after.exp, 500);
  EXPECT_EQ(after.member(7)->service, 500);

  EXPECT_TRUE(spend_service(*g, 1, 7, 0));
  EXPECT_FALSE(spend_service(*g, 1, 7, 501));
  // Spending a negative amount would raise the balance, so it is refused, while spending 0
  // succeeds.
  EXPECT_FALSE(spend_service(*g, 1, 7, -1));
  EXPECT_TRUE(spend_service(*g, 1, 7, 500));
  const Guild spent = *get(*g, 1);
  EXPECT_EQ(service_balance(&spent, 7), 0);
  EXPECT_EQ(service_balance(nullptr, 7), 0);

  struct Set {
    std::int64_t to, service, spent;
  };
  // The balance starts at 1000 - 400 = 600. For 800 only the spent part drops, to 200; 1500 is
  // more than was ever earned, so earned rises to it and spent becomes 0; -5 counts as 0, so all
  // 1000 is spent.
  for (const Set& c : {Set{800, 1000, 200}, {1500, 1500, 0}, {-5, 1000, 1000}}) {
    Json r = guild_json(2, "Elm", {{8, "Bo", 0}});
    r["members"]["8"]["service"] = 1000;
    r["members"]["8"]["service_spent"] = 400;
    Guilds h(r);
    EXPECT_EQ(gm_set_service(*h, 2, 8, c.to), std::max<std::int64_t>(c.to, 0));
    const MemberEntry m = *get(*h, 2)->member(8);
    EXPECT_EQ(m.service, c.service) << c.to;
    EXPECT_EQ(m.service_spent, c.spent) << c.to;
    EXPECT_EQ(get(*h, 2)->exp, 0);
  }
  EXPECT_FALSE(gm_set_service(*g, 1, 99, 5));

  EXPECT_FALSE(grant_war_exp(*g, 1, -10));
  EXPECT_EQ(grant_war_exp(*g, 1, 40)->war_exp, 40);
  // Setting holds a negative figure to 0, unlike granting, which refuses it.
  EXPECT_EQ(set_war_exp(*g, 1, -10)->war_exp, 0);
  EXPECT_FALSE(set_war_exp(*g, 5, 10));
}

TEST(GuildStanding, OnlineTimeBanksReputation) {
  Guilds g(guild_json(1, "Oak", {{7, "Ann", 0}}));
  const Character ann = who(7, "Ann", 1);
  tick_online(*g, ann, 3599, T0 + 0.75);
  EXPECT_EQ(reputation_hours(*get(*g, 1)), 0);
  tick_online(*g, ann, 1, T0);
  EXPECT_EQ(reputation_hours(*get(*g, 1)), 1);
  // Negative time takes nothing off the 3600 seconds banked so far, yet it still updates
  // last_seen, to the whole second T0 + 10.
  tick_online(*g, ann, -50, T0 + 10.5);
  const Guild oak = *get(*g, 1);
  EXPECT_EQ(oak.online_seconds, 3600);
  EXPECT_EQ(oak.member(7)->online_seconds, 3600);
  EXPECT_EQ(oak.member(7)->last_seen, 1788955210) << "stamped even when nothing was banked";
  mark_seen(*g, ann, T0 + 20);
  EXPECT_EQ(get(*g, 1)->member(7)->last_seen, 1788955220);
  tick_online(*g, who(9, "Cy"), 100, T0);  // no guild: nothing
  EXPECT_EQ(get(*g, 1)->online_seconds, 3600);
}

}  // namespace
}  // namespace ks2::rules::guilds
