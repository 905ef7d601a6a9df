/*
 * Turns timestamps into reset days, member balances into a one percent cut, and those cuts into a
 * daily charge on a guild's purse. The cases build guilds from JSON records, run donate or
 * charge_upkeep against the store, then read the guild back with get. Charges carry state from one
 * call to the next: a day counts once, days must move forward, and an under-floor mark left by one
 * charge decides whether the next one disbands the guild.
 */
#include "rules/guilds/upkeep.h"

#include <gtest/gtest.h>

#include <limits>

#include "rules/guilds/membership.h"
#include "rules/guilds/store.h"
#include "tests/rules/guilds/fixture.h"

namespace ks2::rules::guilds {
namespace {

using namespace test_fixture;

TEST(GuildUpkeep, TheResetDayTurnsAtFiveOnTheServersClock) {
  struct Case {
    double at;
    const char* day;
  };
  // Each pair straddles the reset by one minute. The same local hour is 09:00 UTC in summer time
  // and 10:00 UTC in winter time, so a fixed offset would fail one of the changeover days.
  for (const Case& c : {Case{1788944340, "2026-09-08"},
                        {1788944400, "2026-09-09"},  // 04:59, 05:00 EDT
                        {1772960340, "2026-03-07"},
                        {1772960400, "2026-03-08"},  // summer time begins
                        {1793527140, "2026-10-31"},
                        {1793527200, "2026-11-01"}}) {  // and ends
    EXPECT_EQ(day_key(c.at), c.day) << c.at;
  }
}

TEST(GuildUpkeep, OneDaysCutIsOnePercentRoundedUp) {
  struct Case {
    std::int64_t balance, cut;
  };
  constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();
  // Any remainder adds one: 123'456 / 100 is 1'234.56, so 1'235. The largest value shows that
  // rounding must not be done by adding 99 first, which would overflow.
  for (const Case& c : {Case{0, 0},
                        {-5, 0},
                        {1, 1},
                        {99, 1},
                        {100, 1},
                        {101, 2},
                        {150, 2},
                        {10'000, 100},
                        {123'456, 1'235},
                        {MAX, MAX / 100 + 1}}) {
    EXPECT_EQ(donor_cut(c.balance), c.cut) << c.balance;
  }
}

TEST(GuildUpkeep, Donations) {
  Guilds g(guild_json(1, "Oak", {{7, "Ann", 0}}));
  EXPECT_EQ(donate(*g, who(9, "Cy"), 0).refusal, NOT_IN_GUILD) << "the guild test comes first";
  EXPECT_EQ(donate(*g, who(7, "Ann", 1), 0).refusal, REFUSE_DONATE_AMOUNT);
  EXPECT_EQ(donate(*g, who(7, "Ann", 1, 60, 999), 1000).refusal, REFUSE_DONATE_GOLD);
  // The last argument, false, lifts the gold test that refused the same 1000 a line earlier. The
  // amount is credited to both the purse and the member's balance, whose one percent makes the
  // daily cost 10.
  const DonateOutcome medal = donate(*g, who(7, "Ann", 1, 60, 999), 1000, false);
  ASSERT_TRUE(medal.ok());
  EXPECT_EQ(medal.guild->gold, 1000);
  EXPECT_EQ(medal.guild->member(7)->contribute, 1000);
  EXPECT_EQ(daily_cost(*medal.guild), 10);
}

TEST(GuildUpkeep, TheDailyCharge) {
  // The cost rounds up per person, not on the total: 150'000 for Ann, 50'001 for Bo, then 1 and 2
  // for the departed, making 200'004.
  Json r = guild_json(1, "Oak", {{7, "Ann", 0, 15'000'000}, {8, "Bo", 6, 5'000'050}});
  r["gold"] = 600'000;
  r["departed"] = {{"20", {{"name", "One"}, {"contribute", 1}}},
                   {"21", {{"name", "Many"}, {"contribute", 150}}}};
  Guilds g(r);
  EXPECT_EQ(daily_cost(*get(*g, 1)), 200'004);
  EXPECT_EQ(charge_upkeep(*g, 1, "2026-09-09"), (UpkeepCharge{200'004, true, false}));
  const Guild oak = *get(*g, 1);
  EXPECT_EQ(oak.gold, 399'996);
  EXPECT_TRUE(oak.under_floor);
  EXPECT_EQ(oak.member(7)->contribute, 14'850'000);
  // One's balance of 1 loses its whole self to the cut and the entry goes; Many keeps 150 - 2 =
  // 148.
  EXPECT_EQ(oak.departed, (std::vector<DepartedEntry>{{21, "Many", 148}})) << "a dry balance is struck";
  EXPECT_EQ(charge_upkeep(*g, 1, "2026-09-09"), UpkeepCharge{}) << "once a day";
  test::LogCapture log;
  EXPECT_EQ(charge_upkeep(*g, 1, "2026-09-08"), UpkeepCharge{}) << "a clock that went back charges nothing";
  EXPECT_TRUE(log.contains("upkeep for 2026-09-08 refused", "ks2.guilds"));
  EXPECT_EQ(get(*g, 1), oak);
  const UpkeepCharge second = charge_upkeep(*g, 1, "2026-09-10");
  EXPECT_TRUE(second.disbanded) << "under the floor two charges running";
  EXPECT_FALSE(get(*g, 1));
  EXPECT_TRUE(log.contains("guild 1 'Oak' disbanded:", "ks2.guilds"));
}

TEST(GuildUpkeep, TheFloorAndAnEmptyPurse) {
  struct Case {
    std::int64_t gold;
    std::int64_t balance;
    UpkeepCharge first;
    std::int64_t purse;
  };
  // The purse stops at zero although the charge still reports the full 5'000. A purse left with
  // exactly 500'000 is not under the floor.
  for (const Case& c : {Case{100, 500'000, {5'000, true, false}, 0},
                        {505'000, 500'000, {5'000, false, false}, 500'000},
                        {0, 0, {0, true, false}, 0}}) {
    Json r = guild_json(1, "Oak", {{7, "Ann", 0, c.balance}});
    r["gold"] = c.gold;
    Guilds g(r);
    EXPECT_EQ(charge_upkeep(*g, 1, "2026-09-09"), c.first) << c.gold;
    EXPECT_EQ(get(*g, 1)->gold, c.purse);
  }
  Guilds fresh(guild_json(1, "Oak", {{7, "Ann", 0}}));
  EXPECT_EQ(charge_upkeep(*fresh, 1, "2026-09-09"), (UpkeepCharge{0, true, false}));
  // A cost of zero does not spare a guild: the floor is still tested, so the second day disbands
  // it.
  EXPECT_EQ(charge_upkeep(*fresh, 1, "2026-09-10"), (UpkeepCharge{0, true, true}));
}

}  // namespace
}  // namespace ks2::rules::guilds
