/*
 * Checks how a character spends stat points and talent, receives grants of both, and has the tier
 * that opens its skills moved. Each test starts from a fresh store with one character, calls the
 * account functions on it, and reads the outcome from the live record, the returned value or the
 * log. Start states are often written straight into the record, past the functions under test.
 * Refusals go through expect_unchanged, which also asks that no save is waiting, so a test has to
 * let earlier changes be saved with rig.advance before it relies on that helper.
 */
#include "server/accounts/character/talent.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

#include "rules/quests/rewards.h"
#include "server/accounts/character/lifecycle.h"
#include "tests/server/accounts/fixture.h"
#include "tests/support/skills_catalog.h"

namespace ks2::server::accounts {
namespace {

using test_fixture::identity;
using test_fixture::Rig;
namespace skills = rules::skills;

constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();

// Two skills of class 0, gender 0 (ranks I and II) and one of another class.
struct Talent : ::testing::Test {
  test::SkillCatalog catalog;
  Rig rig;
  std::string id = identity('a');
  void SetUp() override {
    // A new character of class 0 can raise 101 at once, 102 only after its tier is raised, and 201
    // not at all. The refusal tables below rest on this split.
    catalog.write(Json::parse(R"([
      {"id": 101, "name": "Ember", "rank": 1, "classes": [[0, 0]]},
      {"id": 102, "name": "Blaze", "rank": 2, "classes": [[0, 0]]},
      {"id": 201, "name": "Frost", "rank": 1, "classes": [[1, 0]]}
    ])"));
    // The tests address this character as id 2, and use 9 for an id that nobody has.
    create_character(*rig, id, "Ab", 0, 0);
    rig->find_character(id, 2);  // the lookup's backfill, so that a refusal compares byte for byte
  }
  // Returns a reference into the store, so a write here is what the next call reads. It is looked
  // up anew on each use, which lets the same helper read the store after rig.open().
  Json& live() { return rig->accounts()[id][0]; }
  template <class F>
  void expect_unchanged(F&& refused, const char* what) {
    // The texts are compared inside EXPECT_TRUE so that a failure prints the short label instead
    // of two whole encoded stores. The pending check catches a refusal that changes nothing yet
    // still asks for a save.
    const std::string before = rig->encode(true);
    refused();
    EXPECT_TRUE(rig->encode(true) == before) << what;
    EXPECT_FALSE(rig->pending()) << what;
  }
};

TEST_F(Talent, PointBuys) {
  live()["unspent_points"] = 5;
  // Lets the save of the new character happen, so that pending() is false before the first
  // refusal.
  rig.advance(10);
  struct Refusal {
    const char* name;
    std::int64_t char_id;
    const char* stat;
    std::int64_t count;
    const char* line;
  };
  // The first row pairs a bad stat with a missing character and expects the stat's log line, which
  // fixes the order of the two checks. The last row is the boundary: 6 asked from a pool of 5.
  const Refusal refusals[] = {
      {"an unknown stat, before the character is looked up", 9, "luck", 1,
       "allocate_point: unknown stat 'luck'"},
      {"no such character", 9, "str", 1, ""},
      {"a count of 0", 2, "str", 0, "allocate_point: id=2 tried to spend 0 points -- refused"},
      {"a negative count never raises the pool", 2, "str", -4,
       "allocate_point: id=2 tried to spend -4 points -- refused"},
      {"one more than the pool", 2, "vit", 6, "allocate_point: id=2 has 5 unspent points, tried to spend 6"},
  };
  for (const Refusal& r : refusals) {
    test::LogCapture log;
    expect_unchanged([&] { EXPECT_FALSE(allocate_point(*rig, id, r.char_id, r.stat, r.count)) << r.name; },
                     r.name);
    // An empty text in the table means that the refusal must log nothing at all.
    if (*r.line)
      EXPECT_TRUE(log.contains(r.line, "ks2.accounts")) << r.name;
    else
      EXPECT_TRUE(log.lines().empty()) << r.name;
  }
  // The first buy takes 2 of the 5 points and leaves all four stats in the record, the untouched
  // ones at 0. The second takes the remaining 3, so a count equal to the pool is allowed and the
  // pool ends at 0.
  const std::optional<Json> first = allocate_point(*rig, id, 2, "dex", 2);
  ASSERT_TRUE(first);
  EXPECT_EQ(live()["allocated"], (Json{{"str", 0}, {"vit", 0}, {"dex", 2}, {"int", 0}}));
  EXPECT_EQ(*first, live());
  EXPECT_TRUE(allocate_point(*rig, id, 2, "int", 3)) << "the whole pool";
  EXPECT_EQ(live()["unspent_points"], 0);
  EXPECT_EQ(live()["allocated"]["int"], 3);
}

TEST_F(Talent, LevelsAndRunningTotals) {
  struct Case {
    const char* name;
    Json level, total;  // null: absent
    std::int64_t want_level, want_invested;
  };
  // A stored level under 1 reads as 1, and the invested total reads as the larger of the stored
  // total and the threshold of the level. So level 3 with 100 stored reads talent_threshold(3),
  // while 1234 is past that threshold and stays 1234.
  const Case cases[] = {
      {"never raised", nullptr, nullptr, 1, 0},
      {"a stored 0", 0, nullptr, 1, 0},
      {"a stored negative level", -2, nullptr, 1, 0},
      {"level 3 without a total reads its threshold", 3, nullptr, 3, skills::talent_threshold(3)},
      {"a total below the threshold", 3, 100, 3, skills::talent_threshold(3)},
      {"a total past it", 3, 1234, 3, 1234},
  };
  for (const Case& c : cases) {
    Json r = Json::object();
    // A null in the table leaves the key out of the record; it is not stored as a JSON null.
    if (!c.level.is_null()) r["skills"]["101"] = c.level;
    if (!c.total.is_null()) r["skill_talent"]["101"] = c.total;
    EXPECT_EQ(skill_level(r, 101), c.want_level) << c.name;
    EXPECT_EQ(skill_invested(r, 101), c.want_invested) << c.name;
  }
}

TEST_F(Talent, UpgradeRefusalsKeepBothCurrencies) {
  struct Case {
    const char* name;
    std::int64_t skill;
    std::int64_t talent, gold;
    Json skills_held;
    UpgradeCode want;
  };
  // The rows fix the order of the checks: the skill must be open to the character, then below its
  // ceiling, then talent is compared, then gold. A maxed skill with empty balances therefore
  // answers at_cap, and 99 talent is one short of the first step of 100.
  const Case cases[] = {
      {"another class's skill", 201, 10000, 10000, Json::object(), UpgradeCode::unknown},
      {"a rank behind the gate", 102, 10000, 10000, Json::object(), UpgradeCode::unknown},
      {"no such skill", 999, 10000, 10000, Json::object(), UpgradeCode::unknown},
      {"at the ceiling, with nothing to spend", 101, 0, 0, Json{{"101", 7}}, UpgradeCode::at_cap},
      {"short of talent", 101, 99, 1'000'000, Json::object(), UpgradeCode::no_talent},
      {"short of talent and of gold: talent first", 101, 99, 0, Json::object(), UpgradeCode::no_talent},
      {"short of gold", 101, 10000, 0, Json::object(), UpgradeCode::no_gold},
  };
  for (const Case& c : cases) {
    live()["talent"] = c.talent;
    live()["gold"] = c.gold;
    live()["skills"] = c.skills_held;
    // The balances were just written by hand, so the clock moves on before each case to leave
    // nothing pending.
    rig.advance(10);
    expect_unchanged(
        [&] {
          const Upgrade up = upgrade_skill(*rig, id, 2, c.skill);
          EXPECT_EQ(up.code, c.want) << c.name;
          // A failed ASSERT returns from the lambda alone, so expect_unchanged still compares the
          // store afterwards.
          ASSERT_TRUE(up.record) << c.name;
          EXPECT_EQ(*up.record, live()) << c.name;
        },
        c.name);
  }
  // A missing character shares the code of an unknown skill. The absent record is what tells the
  // two apart.
  const Upgrade missing = upgrade_skill(*rig, id, 9, 101);
  EXPECT_EQ(missing.code, UpgradeCode::unknown);
  EXPECT_FALSE(missing.record);
}

// Clicks until the ceiling is reported, adding up the quoted price of each step, then checks the
// sums against the balances, the threshold of the ceiling and the expected number of clicks.
TEST_F(Talent, AClimbToTheCeilingOfEachRebirth) {
  for (const std::int64_t reborn : {0, 1, 3}) {
    live()["reborn"] = reborn;
    live()["talent"] = 100'000;
    live()["gold"] = 1'000'000'000;
    // Both the level and the invested total must go, since either one alone would let the next
    // rebirth start partway up.
    live().erase("skills");
    live().erase("skill_talent");
    const std::int64_t cap = skills::skill_level_cap(reborn);
    std::int64_t talent_spent = 0, gold_spent = 0, clicks = 0;
    for (;;) {
      const std::int64_t invested = skill_invested(live(), 101);
      // The price has to be read before the click, because the click changes the total it depends
      // on. On the last pass the quote is dropped by the break, so it is added only after the code
      // is known to be ok.
      const auto [t, g] = skills::invest_step(1, invested, reborn);
      const std::int64_t level_before = skill_level(live(), 101);
      const Upgrade up = upgrade_skill(*rig, id, 2, 101);
      if (up.code == UpgradeCode::at_cap) break;
      ASSERT_EQ(up.code, UpgradeCode::ok) << reborn;
      talent_spent += t;
      gold_spent += g;
      ++clicks;
      EXPECT_EQ(skill_invested(live(), 101), invested + t);
      // The level moves only on the click that reaches the next threshold.
      EXPECT_EQ(skill_level(live(), 101), skills::level_for_talent(invested + t, cap));
      EXPECT_GE(skill_level(live(), 101), level_before);
      // The loop otherwise ends only at the ceiling, so this bound keeps a click that makes no
      // progress from hanging the test.
      ASSERT_LT(clicks, 1000);
    }
    EXPECT_EQ(skill_level(live(), 101), cap) << reborn;
    // The sum lands exactly on the threshold, so the last click does not take more talent than the
    // ceiling needs.
    EXPECT_EQ(talent_spent, skills::talent_threshold(cap)) << reborn;
    EXPECT_EQ(live()["talent"], 100'000 - talent_spent) << reborn;
    EXPECT_EQ(live()["gold"], 1'000'000'000 - gold_spent) << reborn;
    EXPECT_EQ(clicks, skills::climb_clicks(cap)) << reborn;
  }
}

TEST_F(Talent, TheFirstClickAndItsLine) {
  // Only gold is written; talent is still what the new character was given, which is why the check
  // below counts down from STARTING_TALENT.
  live()["gold"] = 1'000'000;
  const auto [t, g] = skills::invest_step(1, 0, 0);
  ASSERT_EQ(t, 100);
  test::LogCapture log;
  EXPECT_EQ(upgrade_skill(*rig, id, 2, 101).code, UpgradeCode::ok);
  EXPECT_EQ(skill_level(live(), 101), 1) << "100 of the 300 of level 2";
  EXPECT_EQ(live()["skill_talent"]["101"], 100);
  EXPECT_EQ(live()["talent"], STARTING_TALENT - 100);
  EXPECT_EQ(live()["gold"], 1'000'000 - g);
  EXPECT_TRUE(log.contains("upgrade_skill: id=2 Ember 1 +100 talent, " + std::to_string(g) +
                           " gold -> 100/300, level 1"));
}

TEST_F(Talent, GrantsHoldWithinTheirEnds) {
  struct Case {
    std::int64_t balance, amount, want;
    const char* line;
  };
  // The balance is held between 0 and the largest 64-bit value instead of wrapping: 50 - 80 gives
  // 0, and MAX - 10 + 100 gives MAX. The last row uses the one amount whose negation does not fit
  // the type. The log shows the amount asked for, even where less of it landed.
  const Case cases[] = {
      {50, 25, 75, "grant_talent: id=2 +25 -> 75"},
      {50, -80, 0, "grant_talent: id=2 -80 -> 0"},
      {MAX - 10, 100, MAX, "grant_talent: id=2 +100 -> 9223372036854775807"},
      {0, std::numeric_limits<std::int64_t>::min(), 0, "grant_talent: id=2 -9223372036854775808 -> 0"},
  };
  for (const Case& c : cases) {
    live()["talent"] = c.balance;
    test::LogCapture log;
    EXPECT_EQ(grant_talent(*rig, id, 2, c.amount), c.want) << c.line;
    EXPECT_EQ(live()["talent"], c.want) << c.line;
    EXPECT_TRUE(log.contains(c.line, "ks2.accounts")) << c.line;
  }
  EXPECT_FALSE(grant_talent(*rig, id, 9, 5));
  // A missing character reads as 0, the same answer as an empty balance.
  EXPECT_EQ(talent_for(*rig, id, 9), 0);
  live()["talent"] = 40;
  EXPECT_EQ(talent_for(*rig, id, 2), 40);
  test::LogCapture log;
  // The admin form hands back the record, where grant_talent hands back the balance. Here 40 - 100
  // is held at 0.
  const std::optional<Json> admin = admin_grant_talent(*rig, id, 2, -100);
  ASSERT_TRUE(admin);
  EXPECT_EQ((*admin)["talent"], 0);
  EXPECT_TRUE(log.contains("ADMIN grant_talent: id=2 -100 -> 0")) << "the amount asked for";
  EXPECT_FALSE(admin_grant_talent(*rig, id, 9, 1));
}

TEST_F(Talent, AQuestsTalentLadderPaidTurnInByTurnIn) {
  const Json block = Json::parse(R"({"talent_ladder": {"from": 400, "to": 2000, "rounds": 5}})");
  // Five rounds from 400 to 2000 make four steps of (2000 - 400) / 4 = 400. The sixth turn-in
  // starts the ladder again at 400, so the total is 6000 + 400 = 6400.
  const std::int64_t want[] = {400, 800, 1200, 1600, 2000, 400};
  live()["talent"] = 0;
  std::int64_t balance = 0;
  for (std::int64_t done_before = 0; done_before < 6; ++done_before) {
    const std::int64_t figure = rules::quests::ladder_talent(block, done_before);
    EXPECT_EQ(figure, want[done_before]) << done_before;
    balance += figure;
    EXPECT_EQ(grant_talent(*rig, id, 2, figure), balance) << done_before;
  }
  EXPECT_EQ(talent_for(*rig, id, 2), 6400);
}

TEST_F(Talent, TheRankGate) {
  rig.advance(10);
  // The accepted tiers have a gap: 1 and 4 are taken below, while 3 is refused like the values
  // outside them.
  for (const std::int64_t bad : {0, 3, 5}) {
    test::LogCapture log;
    expect_unchanged([&] { EXPECT_FALSE(admin_set_skill_tier(*rig, id, 2, bad)); }, "a bad tier");
    EXPECT_TRUE(log.contains("admin_set_skill_tier: id=2 bad tier " + std::to_string(bad)));
  }
  test::LogCapture log;
  ASSERT_TRUE(admin_set_skill_tier(*rig, id, 2, skills::TIER_DROW));
  EXPECT_TRUE(log.contains("ADMIN set_skill_tier: id=2 -> tier 4 (2 skills)"));
  live()["talent"] = 1000;
  live()["gold"] = 1'000'000;
  EXPECT_EQ(upgrade_skill(*rig, id, 2, 102).code, UpgradeCode::ok) << "rank II is open";
  // Skill 102 has already had talent put into it, yet lowering the tier shuts it again: the gate
  // is read at each upgrade and is not remembered for a skill once opened.
  ASSERT_TRUE(admin_set_skill_tier(*rig, id, 2, skills::TIER_BASE));
  EXPECT_EQ(live()["skill_tier"], 1);
  EXPECT_EQ(upgrade_skill(*rig, id, 2, 102).code, UpgradeCode::unknown) << "closed again";
  EXPECT_FALSE(admin_set_skill_tier(*rig, id, 9, 1));
}

TEST_F(Talent, PointsAndSkillLevelsGrantedOnTheRecord) {
  // The pool a new character starts with is read, not assumed, so the checks below count from it.
  const std::int64_t pool = live().value("unspent_points", std::int64_t{0});
  ASSERT_TRUE(grant_points(*rig, id, 2, 10));
  EXPECT_EQ(live()["unspent_points"], pool + 10);
  ASSERT_TRUE(set_skill_level(*rig, id, 2, 101, 4));
  EXPECT_EQ(skill_level(live(), 101), 4);
  rig.advance(10);  // the two saved
  // Refused, and nothing changes: a pool short of a point, no such character, a skill of
  // another class, one above the tier, a level out of range.
  struct Case {
    const char* what;
    // Wrapping the calls as plain yes or no answers lets one table hold refusals of both
    // functions.
    std::function<bool()> call;
  };
  for (const Case& c : std::vector<Case>{
           {"no points", [&] { return grant_points(*rig, id, 2, 0).has_value(); }},
           {"no character", [&] { return grant_points(*rig, id, 9, 5).has_value(); }},
           {"another class's skill", [&] { return set_skill_level(*rig, id, 2, 201, 2).has_value(); }},
           {"above the tier", [&] { return set_skill_level(*rig, id, 2, 102, 2).has_value(); }},
           {"level 0", [&] { return set_skill_level(*rig, id, 2, 101, 0).has_value(); }},
           {"past the ceiling",
            [&] { return set_skill_level(*rig, id, 2, 101, skills::skill_level_cap(0) + 1).has_value(); }},
       }) {
    expect_unchanged([&] { EXPECT_FALSE(c.call()); }, c.what);
  }
  rig.advance(10);
  // Opening the store again makes the last two checks read what was saved, not what was still in
  // memory.
  rig.open();
  EXPECT_EQ(skill_level(live(), 101), 4);
  EXPECT_EQ(live()["unspent_points"], pool + 10);
}

}  // namespace
}  // namespace ks2::server::accounts
