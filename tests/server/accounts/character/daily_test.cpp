/*
 * Checks the per-day counters on a character record by setting a fake clock to Eastern wall times.
 * Each counter is stored with the day it belongs to; a stored day other than the current one reads
 * as 0, and the next write starts again at 1. Days turn at 05:00, except survival days and quests
 * with a reset hour of their own. The tests act on character 2, created in SetUp, and use id 9 for
 * a character that does not exist. Using a seal rock goes through the ItemConsumer interface,
 * served by RecordingBag or by BagConsumer.
 */
#include "server/accounts/character/daily.h"

#include <gtest/gtest.h>

#include <ctime>

#include "rules/common/servertime.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/character/lifecycle.h"
#include "tests/server/accounts/fixture.h"
#include "tests/server/accounts/tables.h"

namespace ks2::server::accounts {
namespace {

using test_fixture::identity;
using test_fixture::Rig;
namespace servertime = rules::servertime;

// The bag's consume operation as the day counters see it: records each call and lowers
// the slot's stack as the bag would.
struct RecordingBag final : ItemConsumer {
  // Borrowed, not owned: the store has to outlive this object.
  CharacterStore& store;
  struct Call {
    std::string identity;
    std::int64_t char_id, slot, type, count;
    friend bool operator==(const Call&, const Call&) = default;
  };
  std::vector<Call> calls;
  explicit RecordingBag(CharacterStore& s) : store(s) {}
  std::optional<Json> consume_item(std::string_view identity_hex, std::int64_t char_id, std::int64_t slot,
                                   std::int64_t type, std::int64_t count) override {
    // Recorded before any lookup, so a call that finds no character or no item is counted too.
    calls.push_back({std::string(identity_hex), char_id, slot, type, count});
    Json* c = store.record(identity_hex, char_id);
    if (!c) return std::nullopt;
    Json& bag = (*c)["inventory"];
    const std::string key = std::to_string(slot);
    // Checked first because operator[] on a mutable object would insert a null entry under a
    // missing key.
    if (!bag.contains(key)) return std::nullopt;
    // The type is recorded but not compared with what the slot holds. The refusal of a different
    // item is tested with BagConsumer instead.
    const std::int64_t left = bag[key]["qty"].get<std::int64_t>() - count;
    if (left <= 0)
      bag.erase(key);
    else
      bag[key]["qty"] = left;
    store.save(identity_hex);
    return *c;
  }
};

// Eastern wall time.
double at(int y, unsigned mo, unsigned d, unsigned h, unsigned mi = 0) {
  return static_cast<double>(servertime::to_epoch(y, mo, d, h, mi));
}

struct Daily : ::testing::Test {
  // Declared ahead of rig, so it is constructed before it and destroyed after it.
  test_tables::Tables tables;
  Rig rig;
  std::string id = identity('a');
  void SetUp() override {
    // Quest 12 has no reset hour and follows the 05:00 day, while 13 turns at midnight.
    tables.quests(
        R"({"quests": [{"id": 12, "name": "Plain"}, {"id": 13, "name": "Midnight", "reset_hour": 0}]})");
    create_character(*rig, id, "Ab", 0, 0);
  }
  Json& live() { return rig->accounts()[id][0]; }
  void clock(double t) { rig.loop.fake_clock().set(t); }
};

TEST(DayKeys, TurnOnTheServerClock) {
  // The host's own zone plays no part.
  const struct Rezone {
    // Locals are destroyed in reverse order, so this runs after tz, declared below, has restored
    // the variable. With the two swapped, the C library would keep the Tokyo zone for later tests.
    ~Rezone() { ::tzset(); }  // once TZ is put back
  } rezone;
  // Tokyo is 13 hours ahead of Eastern daylight time: 23:59 on the 9th is 12:59 on the 10th there,
  // so a day taken from the host's zone would come out wrong.
  const test::ScopedEnv tz{"TZ", "Asia/Tokyo"};
  ::tzset();
  struct Case {
    const char* name;
    double when;
    const char *server, *survival;
  };
  // The day starts when the clock reads 05:00, not a fixed time after midnight: that is four hours
  // later on 2026-03-08 and six on 2026-11-01. In the last row, midnight UTC is 20:00 EDT on the
  // 8th, so both days are still the 8th.
  const Case cases[] = {
      {"04:59 is still the day before", at(2026, 9, 9, 4, 59), "2026-09-08", "2026-09-09"},
      {"05:00 starts the day", at(2026, 9, 9, 5, 0), "2026-09-09", "2026-09-09"},
      {"23:59", at(2026, 9, 9, 23, 59), "2026-09-09", "2026-09-09"},
      {"midnight turns the survival day only", at(2026, 9, 10, 0, 0), "2026-09-09", "2026-09-10"},
      {"spring forward, 04:59 EDT", at(2026, 3, 8, 4, 59), "2026-03-07", "2026-03-08"},
      {"spring forward, 05:00 EDT", at(2026, 3, 8, 5, 0), "2026-03-08", "2026-03-08"},
      {"fall back, 04:59 EST", at(2026, 11, 1, 4, 59), "2026-10-31", "2026-11-01"},
      {"fall back, 05:00 EST", at(2026, 11, 1, 5, 0), "2026-11-01", "2026-11-01"},
      {"midnight UTC is evening in the east", 1'788'912'000.0 /* 2026-09-09 00:00 UTC */, "2026-09-08",
       "2026-09-08"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(server_day(c.when), c.server) << c.name;
    EXPECT_EQ(survival_day(c.when), c.survival) << c.name;
  }
  // Fall back: the clock shows 1 AM twice, so 05:00 comes six hours after that midnight.
  EXPECT_EQ(at(2026, 11, 1, 5, 0) - at(2026, 11, 1, 0, 0), 6 * 3600.0);
}

TEST_F(Daily, QuestDaysFollowEachQuestsResetHour) {
  // Before 05:00 on the 9th, so the count is stored under the 8th.
  clock(at(2026, 9, 9, 4, 30));
  EXPECT_EQ(note_daily(*rig, id, 2, 12), 1);
  EXPECT_EQ(live()["quest_daily"]["days"]["12"], "2026-09-08");
  clock(at(2026, 9, 9, 5, 0));
  EXPECT_EQ(daily_done(live(), 12, rig->now()), 0) << "05:00 is a new quest day";
  EXPECT_EQ(note_daily(*rig, id, 2, 12), 1);
  // At 02:00 on the 10th quest 13 is already on the new date while 12 is still on the 9th, which
  // is why each quest stores a day of its own.
  clock(at(2026, 9, 10, 2, 0));
  EXPECT_EQ(note_daily(*rig, id, 2, 13), 1);
  EXPECT_EQ(live()["quest_daily"]["days"]["13"], "2026-09-10") << "a midnight quest is on the new date";
  EXPECT_EQ(daily_done(live(), 12, rig->now()), 1) << "while the plain quest is still on the previous one";
  // Adds to the count made at 05:00 on the 9th, as the quest day has not turned yet.
  EXPECT_EQ(note_daily(*rig, id, 2, 12), 2);
  EXPECT_EQ(note_daily(*rig, id, 9, 12), 0);
}

TEST_F(Daily, AnOlderRecordIsCarriedQuestByQuest) {
  // The older shape has one "day" for all counts and no "days" object.
  live()["quest_daily"] = Json{{"day", "2026-09-09"}, {"counts", {{"12", 2}}}};
  // The day passed in is used instead of the clock, so the time of 0 has no effect.
  EXPECT_EQ(daily_done(live(), 12, 0, "2026-09-09"), 2);
  EXPECT_EQ(daily_done(live(), 12, 0, "2026-09-10"), 0);
  // Writing quest 7 also gives quest 12 its own day, taken from the shared "day", and keeps its
  // count of 2.
  EXPECT_EQ(note_daily(*rig, id, 2, 7, "2026-09-09"), 1);
  EXPECT_EQ(live()["quest_daily"], (Json{{"day", "2026-09-09"},
                                         {"counts", {{"12", 2}, {"7", 1}}},
                                         {"days", {{"12", "2026-09-09"}, {"7", "2026-09-09"}}}}));
  note_daily(*rig, id, 2, 12, "2026-09-09");
  EXPECT_EQ(note_daily(*rig, id, 2, 12, "2026-09-10"), 1) << "a new day restarts the quest";
  EXPECT_EQ(live()["quest_daily"]["counts"]["7"], 1);
  EXPECT_EQ(live()["quest_daily"]["days"]["7"], "2026-09-09");
}

TEST_F(Daily, OneDayCounters) {
  struct Counter {
    const char* name;
    // The note and read functions of the three counters have matching shapes, so one loop covers
    // them. An empty day means the day is taken from the clock.
    std::function<std::int64_t(CharacterStore&, std::string_view, std::int64_t, std::string_view)> note;
    std::function<std::int64_t(const Json&, double, std::string_view)> read;
    const char* field;
  };
  const Counter counters[] = {
      {"seals", note_seal, seals_today, "seals"},
      {"guild quests", note_guild_quest, guild_daily_count, "guild_daily"},
      {"deific rounds", note_deific_round, deific_rounds_today, "deific_day"},
  };
  for (const Counter& k : counters) {
    clock(at(2026, 9, 9, 10, 0));
    for (std::int64_t n = 1; n <= 3; ++n) EXPECT_EQ(k.note(*rig, id, 2, {}), n) << k.name;
    EXPECT_EQ(k.read(live(), rig->now(), {}), 3) << k.name;
    clock(at(2026, 9, 10, 4, 59));
    EXPECT_EQ(k.read(live(), rig->now(), {}), 3) << k.name << ": the day runs to 05:00";
    clock(at(2026, 9, 10, 5, 0));
    EXPECT_EQ(k.read(live(), rig->now(), {}), 0) << k.name << ": read as 0 before any write";
    // Reading 0 did not write: the old day stays stored until the next note.
    EXPECT_EQ(live()[k.field]["day"], "2026-09-09") << k.name;
    EXPECT_EQ(k.note(*rig, id, 2, {}), 1) << k.name;
    EXPECT_EQ(k.read(live(), 0, "2026-09-10"), 1) << k.name << ": a day given stands in for today";
    EXPECT_EQ(k.note(*rig, id, 9, {}), 0) << k.name;
  }
  EXPECT_EQ(live()["deific_day"], (Json{{"day", "2026-09-10"}, {"rounds", 1}}));
}

TEST_F(Daily, SealCapsAndTheDragonRock) {
  clock(at(2026, 9, 9, 10, 0));
  // A "seal" block without "daily" gets the same caps as no quest at all: 5, or 20 once a rock is
  // used. The quest `own` sets 3 and 6 for itself.
  const Json plain = Json{{"seal", {{"forms", 1}}}};
  const Json own = Json{{"seal", {{"daily", 3}, {"rock_daily", 6}}}};
  RecordingBag rock(*rig);
  live()["inventory"] = Json{{"4", {{"type", 49190}, {"qty", 2}}}};
  // Reads the clock and the record afresh on each call, so it can be repeated after either
  // changes.
  const auto caps = [&] {
    return std::vector<std::int64_t>{seal_cap(live(), plain, rig->now()), seal_cap(live(), own, rig->now()),
                                     seal_cap(live(), nullptr, rig->now())};
  };
  EXPECT_EQ(caps(), (std::vector<std::int64_t>{5, 3, 5}));
  EXPECT_EQ(use_seal_rock(*rig, rock, id, 2, 4), SealRock::ok);
  EXPECT_EQ(live()["seal_rock"], "2026-09-09");
  EXPECT_EQ(live()["inventory"]["4"]["qty"], 1);
  EXPECT_EQ(caps(), (std::vector<std::int64_t>{20, 6, 20}));
  EXPECT_EQ(use_seal_rock(*rig, rock, id, 2, 4), SealRock::already);
  EXPECT_EQ(rock.calls.size(), 1u) << "a second rock the same day stays in the bag";
  clock(at(2026, 9, 10, 5, 0));
  // Nothing cleared "seal_rock"; it still holds the 9th, and the raised caps end because that is
  // no longer today.
  EXPECT_EQ(caps(), (std::vector<std::int64_t>{5, 3, 5}));
  EXPECT_EQ(use_seal_rock(*rig, rock, id, 2, 4), SealRock::ok);
  EXPECT_FALSE(live()["inventory"].contains("4"));
  clock(at(2026, 9, 11, 5, 0));
  EXPECT_EQ(use_seal_rock(*rig, rock, id, 2, 4), SealRock::gone) << "an empty slot";
  // A failed use leaves the day of the last rock as it was.
  EXPECT_EQ(live()["seal_rock"], "2026-09-10");
  EXPECT_EQ(use_seal_rock(*rig, rock, id, 9, 4), SealRock::gone);
  EXPECT_EQ(rock.calls.back(), (RecordingBag::Call{id, 2, 4, 49190, 1}))
      << "no call for a character that is not there";
  EXPECT_EQ(seal_rock_word(SealRock::already), "already");

  // The bag itself refuses a slot that holds something else, and nothing is taken.
  BagConsumer real(*rig);
  live()["inventory"] = Json{{"4", {{"type", 20001}, {"qty", 2}}}};
  clock(at(2026, 9, 12, 5, 0));
  EXPECT_EQ(use_seal_rock(*rig, real, id, 2, 4), SealRock::gone);
  EXPECT_EQ(live()["inventory"]["4"]["qty"], 2);
  live()["inventory"] = Json{{"4", {{"type", 49190}, {"qty", 1}}}};
  // Succeeds on the same day as the refusal above, so a refused use must not mark the day as
  // spent.
  EXPECT_EQ(use_seal_rock(*rig, real, id, 2, 4), SealRock::ok);
  EXPECT_FALSE(live()["inventory"].contains("4"));
}

TEST_F(Daily, SurvivalStarts) {
  clock(at(2026, 9, 9, 22, 0));
  EXPECT_EQ(note_survival_run(*rig, id, 2, "junior"), 1);
  EXPECT_EQ(note_survival_run(*rig, id, 2, "junior"), 2);
  EXPECT_EQ(note_survival_run(*rig, id, 2, "low"), 1);
  note_survival_pc_run(*rig, id, 2, "run-1", "pc-a");
  // The same pair is noted twice and kept twice, since "pc_runs" lists starts rather than distinct
  // pairs.
  note_survival_pc_run(*rig, id, 2, "run-1", "pc-a");
  EXPECT_EQ(live()["survival_daily"],
            (Json{{"day", "2026-09-09"},
                  {"junior", 2},
                  {"low", 1},
                  {"pc_runs", Json::parse(R"([["run-1", "pc-a"], ["run-1", "pc-a"]])")}}));
  EXPECT_EQ(survival_runs_today(live(), "junior", rig->now()), 2);
  clock(at(2026, 9, 10, 0, 0));
  EXPECT_EQ(survival_runs_today(live(), "junior", rig->now()), 0);
  EXPECT_EQ(note_survival_run(*rig, id, 2, "low"), 1);
  // A write for "low" alone also drops "junior" and "pc_runs", as they share one day.
  EXPECT_EQ(live()["survival_daily"], (Json{{"day", "2026-09-10"}, {"low", 1}}))
      << "the old day dropped whole";
  EXPECT_TRUE(note_survival_junior(*rig, id, 2));
  EXPECT_FALSE(note_survival_junior(*rig, id, 2));
  EXPECT_FALSE(note_survival_junior(*rig, id, 9));
  EXPECT_EQ(note_survival_run(*rig, id, 9, "low"), 0);
}

TEST_F(Daily, WritesOnAnActiveQuestEntry) {
  live()["quests"] = Json{{"30", {{"state", "active"}, {"stage", 1}}},
                          {"31", {{"state", "done"}}},
                          {"44", {{"state", "active"}, {"deific", {{"kind", "errand"}, {"npc", 5}}}}}};
  // Stone 0 is a real value and must be stored, not treated as absent.
  note_errand_stone(*rig, id, 2, 30, 0);
  EXPECT_EQ(live()["quests"]["30"]["stone"], 0);
  note_errand_stone(*rig, id, 2, 31, 2);
  EXPECT_FALSE(live()["quests"]["31"].contains("stone"));
  note_errand_stone(*rig, id, 2, 99, 2);
  live()["next_pet_uid"] = 37;
  EXPECT_TRUE(set_deific_round(*rig, id, 2, 44, Json{{"kind", "pet"}, {"map", 3}, {"floor", 12}}));
  // The floor is stored as 37, the character's next_pet_uid, not as the 12 passed in.
  EXPECT_EQ(live()["quests"]["44"]["deific"], (Json{{"kind", "pet"}, {"map", 3}, {"floor", 37}}));
  // The whole store is encoded, so a stray change to another quest or field would show as well.
  const std::string before = rig->encode(true);
  EXPECT_FALSE(set_deific_round(*rig, id, 2, 44, nullptr));
  EXPECT_FALSE(set_deific_round(*rig, id, 2, 44, Json::object()));
  EXPECT_FALSE(set_deific_round(*rig, id, 2, 31, Json{{"kind", "errand"}, {"npc", 1}}));
  EXPECT_FALSE(set_deific_round(*rig, id, 2, 99, Json{{"kind", "errand"}, {"npc", 1}}));
  EXPECT_FALSE(set_deific_round(*rig, id, 9, 44, Json{{"kind", "errand"}, {"npc", 1}}));
  // Compared inside EXPECT_TRUE, so a failure does not print both encodings in full.
  EXPECT_TRUE(rig->encode(true) == before);
}

TEST_F(Daily, CountersHoldAcrossARestart) {
  clock(at(2026, 9, 9, 10, 0));
  note_seal(*rig, id, 2);
  note_daily(*rig, id, 2, 12);
  // Flushed before the store is opened again, so the counts below come from what was saved and not
  // from the old record in memory.
  rig->flush();
  rig.open();
  const Json c = *rig->find_character(id, 2);
  EXPECT_EQ(seals_today(c, rig->now()), 1);
  EXPECT_EQ(daily_done(c, 12, rig->now()), 1);
}

}  // namespace
}  // namespace ks2::server::accounts
