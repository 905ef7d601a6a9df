/*
 * Runs the timed-effect functions and the masters' hour allowances against a rig's account store,
 * checking the returned value and the stored record together. A timer is an absolute epoch second
 * in the character's own JSON, so the tests write now() plus an offset and compare differences
 * from now(). The allowance tests set the clock to chosen server dates, because a period is a date
 * string and not a span of seconds. Where a test asks whether a save is pending, an earlier
 * advance must first have let older saves finish, or the answer would prove nothing.
 */
#include "server/accounts/character/effects.h"

#include <gtest/gtest.h>

#include <ctime>

#include "rules/common/servertime.h"
#include "rules/items/families.h"
#include "server/accounts/character/lifecycle.h"
#include "tests/server/accounts/fixture.h"

namespace ks2::server::accounts {
namespace {

using test_fixture::identity;
using test_fixture::Rig;

// Takes wall-clock time on the server's clock, not the host's, so the dates below mean the same on
// any machine.
double at(int y, unsigned mo, unsigned d, unsigned h, unsigned mi = 0) {
  return static_cast<double>(rules::servertime::to_epoch(y, mo, d, h, mi));
}

struct Effects : ::testing::Test {
  Rig rig;
  std::string id = identity('a');
  // The first character made in a fresh store gets id 2, so the calls below pass 2 for this one
  // and 9 for one that does not exist.
  void SetUp() override { create_character(*rig, id, "Ab", 0, 0); }
  // Returns a reference into the store: a write through it changes the record at once but asks for
  // no save, so pending() still answers for the function under test.
  Json& live() { return rig->accounts()[id][0]; }
  double now() const { return rig.loop.clock().now(); }
  void clock(double t) { rig.loop.fake_clock().set(t); }
};

TEST_F(Effects, GrantsLengthenWhatIsLeft) {
  struct Case {
    const char* name;
    Json stored;  // relative to now; null: absent
    std::int64_t seconds;
    double want_end;  // relative to now
  };
  const Case cases[] = {
      {"100 seconds left", 100.0, 1800, 1900.0},
      {"ended an hour ago", -3600.0, 1800, 1800.0},
      {"never granted", nullptr, 1800, 1800.0},
      {"nothing granted writes the moment", nullptr, 0, 0.0},
      {"a negative count adds nothing", 50.0, -500, 50.0},
  };
  for (const Case& c : cases) {
    // Lets the save asked for by the previous case finish; otherwise pending() at the end could be
    // true without this case's grant.
    rig.advance(10);
    if (c.stored.is_null())
      live().erase("double_exp_until");
    else
      live()["double_exp_until"] = now() + c.stored.get<double>();
    // The new end is the later of now and the stored end, plus the seconds, with a negative count
    // taken as 0. With 100 seconds left, 1800 more gives 1900; a timer that ended 3600 seconds ago
    // counts from now and gives 1800, not -1800.
    const std::optional<double> end = grant_timed_effect(*rig, id, 2, "double_exp_until", c.seconds);
    ASSERT_TRUE(end) << c.name;
    EXPECT_DOUBLE_EQ(*end - now(), c.want_end) << c.name;
    EXPECT_EQ(live()["double_exp_until"], *end) << c.name;
    EXPECT_TRUE(rig->pending()) << c.name;
  }
  // An unknown character gives an empty result, which differs from a grant of 0 seconds: that one
  // still returns and stores an end.
  EXPECT_FALSE(grant_timed_effect(*rig, id, 9, "double_exp_until", 10));
  EXPECT_DOUBLE_EQ(*grant_no_encounter(*rig, id, 2, 30) - now(), 30.0);
  EXPECT_DOUBLE_EQ(no_encounter_left(live(), now()), 30.0);
}

// A timed item lengthens its own timer from what is left and is spent in the timer's save;
// an item the slot does not hold is refused with nothing changed.
TEST_F(Effects, ATimedItemLengthensItsOwnTimerAndIsSpent) {
  struct Case {
    const char* name;
    std::int64_t type;
    const char* field;
    std::int64_t seconds;
  };
  const Case cases[] = {
      {"a Double EXP roll", rules::items::DOUBLE_EXP_ROLLS[0], "double_exp_until",
       rules::items::DOUBLE_SECONDS},
      {"a Devil's Tear", rules::items::DEVILS_TEARS[0], "no_encounter_until",
       rules::items::NO_ENCOUNTER_SECONDS},
  };
  for (const Case& c : cases) {
    rig.advance(10);
    // Slots are keyed by their number as a string. Two pieces are held so that one use leaves the
    // entry in place with a quantity of 1.
    live()["inventory"] = Json{{"3", Json{{"type", c.type}, {"qty", 2}}}};
    live()[c.field] = now() + 100.0;
    // Slot 4 is empty, so the use is refused although slot 3 holds the same type: the item must be
    // in the slot that is named. The timer must still have its 100 seconds.
    EXPECT_EQ(use_timed_item(*rig, id, 2, 4, c.type).refusal.has_value(), true) << c.name;
    EXPECT_DOUBLE_EQ(live()[c.field].get<double>() - now(), 100.0) << c.name;
    const TimedUse used = use_timed_item(*rig, id, 2, 3, c.type);
    ASSERT_FALSE(used.refusal) << c.name << ": " << *used.refusal;
    EXPECT_EQ(used.field, c.field) << c.name;
    EXPECT_DOUBLE_EQ(used.until - now(), 100.0 + static_cast<double>(c.seconds)) << c.name;
    EXPECT_EQ(live()[c.field], used.until) << c.name;
    EXPECT_EQ(live()["inventory"]["3"]["qty"], 1) << c.name;
    EXPECT_TRUE(rig->pending()) << c.name;
  }
}

TEST_F(Effects, WhatIsLeft) {
  // A value that is no number counts as no time left and does not throw. The last value ends
  // exactly now, and that already counts as over.
  const Json cases[] = {nullptr, 0, false, "soon", now()};
  for (const Json& v : cases) {
    live()["royal_card_until"] = v;
    EXPECT_EQ(effect_left(live(), "royal_card_until", now()), 0.0) << v.dump();
  }
  EXPECT_EQ(effect_left(live(), "quest_double_exp_until", now()), 0.0);
  live()["royal_card_until"] = now() + 12.5;
  EXPECT_EQ(effect_left(live(), "royal_card_until", now()), 12.5);
}

// The timers push lists what runs, by timer id, a worn shape under its own id.
TEST_F(Effects, TheTimersPushListsWhatRuns) {
  live()["double_exp_until"] = now() + 7200.5;
  live()["triple_exp_until"] = now() - 5;    // over
  live()["royal_card_until"] = now() + 0.5;  // under a second: not told
  live()["shape"] = Json{{"item", 7021}, {"file", 1}, {"until", now() + 60}};
  const core::Bytes body = timers_body(live(), now());
  core::ByteReader r(body);
  // The body is a count followed by one pair of timer id and whole seconds for each running
  // effect. Fractions are dropped, so 7200.5 is told as 7200, and 0.5 would become 0 and is left
  // out of the count too.
  ASSERT_EQ(r.u32(), 2u);
  EXPECT_EQ(r.u32(), 3u);
  EXPECT_EQ(r.u32(), 7200u);
  EXPECT_EQ(r.u32(), 5u);
  EXPECT_EQ(r.u32(), 60u);
  EXPECT_EQ(r.remaining(), 0u);
  // With the shape gone one pair remains: 4 bytes of count plus 8 for the pair make 12.
  live()["shape"]["file"] = 0;  // no shape worn
  EXPECT_EQ(timers_body(live(), now()).size(), 12u);
}

TEST(MasterPeriods, DaysAndWeeksOfTheServerClock) {
  // The host's own zone plays no part.
  const struct Rezone {
    ~Rezone() { ::tzset(); }  // once TZ is put back
  } rezone;
  // Declared after rezone and so destroyed before it: the variable is restored first, and only
  // then does tzset() read it again. Swapping the two would leave the Tokyo zone in force for
  // later tests.
  const test::ScopedEnv tz{"TZ", "Asia/Tokyo"};
  ::tzset();
  struct Case {
    const char* name;
    double when;
    const char *day, *week;
  };
  // A week is named by the date of its Sunday, so Saturday 2026-09-12 belongs to 2026-09-06. On
  // the day of the fall change 1 AM comes twice and a wall-clock time cannot say which is meant,
  // so that case adds 7200 elapsed seconds to midnight to reach the second one.
  const Case cases[] = {
      {"a Saturday counts under the Sunday before", at(2026, 9, 12, 23, 59), "2026-09-12", "2026-09-06"},
      {"the Sunday begins its own week", at(2026, 9, 13, 0, 0), "2026-09-13", "2026-09-13"},
      {"a Monday", at(2026, 9, 14, 1, 0), "2026-09-14", "2026-09-13"},
      {"the day turns at midnight, not 05:00", at(2026, 9, 14, 0, 30), "2026-09-14", "2026-09-13"},
      {"Saturday evening in the east is Sunday in UTC", 1'789'347'600.0 /* 2026-09-14 01:00 UTC */,
       "2026-09-13", "2026-09-13"},
      {"the spring change's Sunday", at(2026, 3, 8, 3, 30), "2026-03-08", "2026-03-08"},
      {"the fall change's Sunday, the second 1 AM", at(2026, 11, 1, 0, 0) + 7200.0, "2026-11-01",
       "2026-11-01"},
      {"the Saturday before the fall change", at(2026, 10, 31, 23, 0), "2026-10-31", "2026-10-25"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(_master_period("day", c.when), c.day) << c.name;
    EXPECT_EQ(_master_period("week", c.when), c.week) << c.name;
    EXPECT_EQ(_master_week(c.when), c.week) << c.name;
  }
}

TEST_F(Effects, TheDailyMastersAllowance) {
  clock(at(2026, 9, 9, 22, 0));
  // A master never used has no entry in the record, and that reads as the full allowance of 2
  // hours.
  EXPECT_EQ(master_hours_left(live(), 188, now()), 2);
  EXPECT_EQ(take_master_hours(*rig, id, 2, 188, 1), 1);
  EXPECT_EQ(take_master_hours(*rig, id, 2, 188, 1), 1);
  EXPECT_EQ(live()["masters"]["188"], (Json{{"period", "2026-09-09"}, {"used", 2}}));
  // Each hour taken adds 3600 seconds to the timer, so two takes of one hour leave 7200.
  EXPECT_DOUBLE_EQ(live()["double_exp_until"].get<double>() - now(), 7200.0);
  // The whole store is compared as encoded text, so a refused take may not touch even the period
  // or the used count.
  const std::string before = rig->encode(true);
  EXPECT_EQ(take_master_hours(*rig, id, 2, 188, 1), 0);
  EXPECT_TRUE(rig->encode(true) == before) << "nothing left: nothing written";
  clock(at(2026, 9, 9, 23, 59));
  EXPECT_EQ(master_hours_left(live(), 188, now()), 0);
  // The stored period no longer matches the current day, so its used count is ignored. Reading
  // alone resets nothing.
  clock(at(2026, 9, 10, 0, 0));
  EXPECT_EQ(master_hours_left(live(), 188, now()), 2) << "midnight gives the day back";
  EXPECT_EQ(live()["masters"]["188"]["period"], "2026-09-09") << "kept until the next take";
  // An unknown master, an unknown character and a negative count each yield 0 hours, not an error.
  EXPECT_EQ(master_hours_left(live(), 999, now()), 0);
  EXPECT_EQ(take_master_hours(*rig, id, 2, 999, 1), 0);
  EXPECT_EQ(take_master_hours(*rig, id, 9, 188, 1), 0);
  EXPECT_EQ(take_master_hours(*rig, id, 2, 188, -4), 0);
}

TEST_F(Effects, TheWeeklyMastersAllowance) {
  clock(at(2026, 9, 12, 10, 0));  // a Saturday
  live()["triple_exp_until"] = now() + 600.0;
  // A request above what is left is cut down to it, not refused. The 2 hours granted are added to
  // the 600 seconds still running, which makes 7800.
  EXPECT_EQ(take_master_hours(*rig, id, 2, 465, 5), 2) << "asked 5, 2 left";
  EXPECT_DOUBLE_EQ(live()["triple_exp_until"].get<double>() - now(), 600.0 + 7200.0);
  EXPECT_EQ(live()["masters"]["465"], (Json{{"period", "2026-09-06"}, {"used", 2}}));
  EXPECT_EQ(take_master_hours(*rig, id, 2, 465, 5), 0);
  // One minute past Saturday's end is a new week, so the allowance is full again although the take
  // was only the day before.
  clock(at(2026, 9, 13, 0, 0));  // the Sunday
  EXPECT_EQ(master_hours_left(live(), 465, now()), 2);
}

TEST_F(Effects, TheLogoffStrikesItsTwoTimers) {
  live()["no_encounter_until"] = now() + 60.0;
  live()["encounter_boost_until"] = now() - 60.0;
  live()["double_exp_until"] = now() + 60.0;
  // Ten of the 60 seconds pass, so the no-encounter timer is still running when it is struck.
  rig.advance(10);
  // Both fields are erased, but only a timer that was still running is returned. The experience
  // timer is not one of the two and outlives the logoff.
  EXPECT_EQ(clear_logout_effects(*rig, id, 2), std::vector<std::string>{"no_encounter_until"});
  EXPECT_FALSE(live().contains("no_encounter_until"));
  EXPECT_FALSE(live().contains("encounter_boost_until"));
  EXPECT_TRUE(live().contains("double_exp_until"));
  EXPECT_TRUE(rig->pending());
  rig.advance(10);
  // Only an expired timer is present this time: it is erased in memory, nothing is reported and no
  // save is asked for.
  live()["encounter_boost_until"] = now() - 1.0;
  EXPECT_TRUE(clear_logout_effects(*rig, id, 2).empty());
  EXPECT_FALSE(live().contains("encounter_boost_until"));
  EXPECT_FALSE(rig->pending()) << "only over timers: no save";
  EXPECT_TRUE(clear_logout_effects(*rig, id, 9).empty());
}

TEST_F(Effects, ThePackMustFitUnderTheTimer) {
  live()["level"] = 50;
  // The strongest member decides, and the limit is the character's level plus 10. At level 50 a
  // pack of 55 and 60 is avoided, while a single 61 is enough to make the encounter happen.
  const Json under = Json::parse(R"([{"level": 55}, {"level": 60}])");
  const Json over = Json::parse(R"([{"level": 55}, {"level": 61}])");
  const Json no_level = Json::parse(R"([{}])");
  EXPECT_FALSE(encounter_avoided(live(), under, now())) << "no timer";
  live()["no_encounter_until"] = now() + 100.0;
  EXPECT_TRUE(encounter_avoided(live(), under, now()));
  EXPECT_FALSE(encounter_avoided(live(), over, now()));
  // An empty pack is not avoided even while the timer runs, but a member without a level does not
  // stop the avoidance.
  EXPECT_FALSE(encounter_avoided(live(), Json::array(), now()));
  EXPECT_TRUE(encounter_avoided(live(), no_level, now()));
  // Without a level the character counts as 1, so the limit is 11 and a level 12 member is over
  // it.
  Json bare = {{"no_encounter_until", now() + 100.0}};
  EXPECT_TRUE(encounter_avoided(bare, Json::parse(R"([{"level": 11}])"), now()))
      << "a character without level is 1";
  EXPECT_FALSE(encounter_avoided(bare, Json::parse(R"([{"level": 12}])"), now()));
}

}  // namespace
}  // namespace ks2::server::accounts
