/*
 * Checks the claims that touch two stores at once: the goods on the character, and the record of
 * the claim with the daily blessings, the guild war or the deific board. Both sides have to move
 * together: a refusal leaves the character unchanged and the claim open, while a served claim is
 * written before its answer and cannot be served twice. The fixture points the stores at files in
 * its own folder and resets what they hold in memory around each test. The last test makes the
 * audit file unwritable to show that neither side is kept without its audit line.
 */
#include "server/accounts/prizes/claims.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "core/audit.h"
#include "core/files.h"
#include "rules/dailyblessing/dailyblessing.h"
#include "rules/deific/board.h"
#include "rules/guildwar/rewards.h"
#include "rules/guildwar/store.h"
#include "rules/items/containers.h"
#include "rules/mentor/pact.h"
#include "rules/mentor/pools.h"
#include "server/accounts/bag/counts.h"
#include "server/accounts/character/growth.h"
#include "server/accounts/quests/deific_items.h"
#include "tests/rules/guildwar/war_fixture.h"
#include "tests/server/accounts/bag_fixture.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;
namespace mentor = rules::mentor;
namespace daily = rules::dailyblessing;
namespace guildwar = rules::guildwar;

// The environment members are built after the base, whose folder they use, and before SetUp runs,
// so the resets there already meet the new paths.
struct Claims : BagRig {
  test::ScopedEnv daily_env{"KS2_DAILY_PATH", (dir / "daily_blessings.json").string()};
  test::ScopedEnv war_env{"KS2_GUILD_WAR_PATH", (dir / "guild_war.json").string()};
  // Names a file that nothing here writes, so no announcement texts come from outside the test.
  test::ScopedEnv words_env{"KS2_ANNOUNCEMENTS_PATH", (dir / "no-announcements.json").string()};
  // Noon of three days in a row.
  const double day1 = guildwar::testing::est(2026, 9, 8, 12);

  void SetUp() override {
    BagRig::SetUp();
    daily::testing::reset();
    guildwar::reload();
  }
  // The stores are emptied while the fixture's folder and paths still stand, so no claim reaches
  // the next test.
  void TearDown() override {
    daily::testing::reset();
    guildwar::reload();
    BagRig::TearDown();
  }
  // 77 is the points figure that comes back unchanged in the result; the time is passed in, so
  // days can be stepped without waiting.
  RedeemResult chests(double at) { return daily_blessing(*rig, id, CHAR, "chests", 77, std::nullopt, at); }
};

// The count follows the day in a row: one chest, then two, then three. The refused ask on the
// third day does not use it up, so the ask 60 seconds later still gets three, and the one after
// that finds the day claimed.
TEST_F(Claims, TheThirdDayHandsThreeChestsOnceADay) {
  struct Step {
    double at;
    // Slots filled before the ask; 96 is a full bag.
    std::int64_t filled;
    RedeemResult want;
  };
  const Step steps[] = {
      {day1, 0, {mentor::REDEEM_OK, mentor::PRIZE_ITEM, daily::CHEST, 77, {{daily::CHEST, 1}}}},
      {day1 + 86400, 0, {mentor::REDEEM_OK, mentor::PRIZE_ITEM, daily::CHEST, 77, {{daily::CHEST, 2}}}},
      // No room: the day stays unclaimed and is claimed as that day once there is room.
      {day1 + 2 * 86400, 96, {mentor::REDEEM_NO_ROOM, mentor::PRIZE_ITEM, daily::CHEST, 77, {}}},
      {day1 + 2 * 86400 + 60,
       0,
       {mentor::REDEEM_OK, mentor::PRIZE_ITEM, daily::CHEST, 77, {{daily::CHEST, 3}}}},
      {day1 + 2 * 86400 + 120, 0, {mentor::REDEEM_NO_LUCK, mentor::PRIZE_NONE, 0, 77, {}}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.at);
    // The bag starts afresh in each step while the claim record carries on, so the growing count
    // can only come from the record.
    bag() = Json::object();
    fill(s.filled, 0);
    const Json before = live();
    EXPECT_EQ(chests(s.at), s.want);
    if (s.want.reason != mentor::REDEEM_OK) {
      EXPECT_EQ(live(), before);
    } else {
      EXPECT_FALSE(rig->pending());  // handed and written in the same turn
    }
  }
}

TEST_F(Claims, ARedeemPoolCarryingDailyIsTheClaim) {
  // The daily mark takes precedence over the cost: 9 points would not pay 500, yet the claim is
  // served and the 9 points remain.
  put_json("redeem.json", Json{{"pools", {{"chests", {{"daily", "chests"}, {"cost", 500}}}}}});
  rules::mentor::testing::reset();
  live()["redeem_points"] = 9;
  const RedeemResult got = redeem_roll(*rig, id, CHAR, "chests");
  EXPECT_EQ(got, (RedeemResult{mentor::REDEEM_OK, mentor::PRIZE_ITEM, daily::CHEST, 9, {{daily::CHEST, 1}}}));
  EXPECT_EQ(redeem_roll(*rig, id, CHAR, "chests").reason, mentor::REDEEM_NO_LUCK);
  EXPECT_EQ(live()["redeem_points"], 9);
  // The fixture's TearDown does not reset the redeem pools, so this test has to drop its own.
  rules::mentor::testing::reset();
}

TEST_F(Claims, TwentyEightKeysWaitForRoom) {
  // With no keys waiting the pool counts as empty, which is a different answer from having no
  // room.
  EXPECT_EQ(daily_blessing(*rig, id, CHAR, "keys", 5),
            (RedeemResult{mentor::REDEEM_POOL_EMPTY, 0, 0, 5, {}}));
  // Notes the seventh day directly, in place of six earlier claims; that day is what sets the 28
  // keys waiting.
  daily::note_claim(id, 7, daily::today(day1), day1);
  fill(96);
  EXPECT_EQ(daily_blessing(*rig, id, CHAR, "keys", 5),
            (RedeemResult{mentor::REDEEM_NO_ROOM, mentor::PRIZE_ITEM, daily::KEY, 5, {}}));
  // The waiting count must survive the refusal, as it is the only record of what is owed.
  EXPECT_EQ(daily::record(id)["keys"], 28);
  bag() = Json::object();
  EXPECT_EQ(daily_blessing(*rig, id, CHAR, "keys", 5),
            (RedeemResult{mentor::REDEEM_OK, mentor::PRIZE_ITEM, daily::KEY, 5, {{daily::KEY, 28}}}));
  EXPECT_EQ(daily::record(id)["keys"], 0);
  EXPECT_EQ(daily_blessing(*rig, id, CHAR, "keys", 5).reason, mentor::REDEEM_POOL_EMPTY);
}

TEST_F(Claims, TheWarRewardPaysOnceAWeek) {
  using guildwar::testing::CLOSE;
  // Builds one match; the loser is derived from the winner, so the two cannot contradict each
  // other.
  auto m = [](std::int64_t blue, std::int64_t red, std::int64_t winner) {
    return Json{{"blue", blue},
                {"red", red},
                {"winner", winner},
                {"loser", winner == blue ? red : blue},
                {"bye", false}};
  };
  // Four rounds in which guild 1 wins its match each time, the last against 7, which makes it
  // champion.
  guildwar::edit_doc(CLOSE, [&](Json& d) {
    d["rounds"] = Json::array({Json::array({m(1, 2, 1), m(6, 8, 6)}), Json::array({m(1, 6, 1)}),
                               Json::array({m(1, 9, 1)}), Json::array({m(1, 7, 1)})});
    return true;
  });
  // Round index 3 is the last of the four. The reward depends on the character being noted on a
  // side, here guild 1's, and not on the guild's result alone.
  guildwar::note_side(guildwar::MatchAt{guildwar::testing::WEEK, 3, 0}, id, CHAR, 1);
  live()["contribution"] = 10;
  const std::int64_t purse = gold_for(*rig, id, CHAR);
  test::LogCapture log;
  EXPECT_EQ(claim_war_reward(*rig, id, CHAR, 10, CLOSE),
            (RedeemResult{mentor::REDEEM_OK, mentor::PRIZE_GOLD, 5'000'000, 10, {}}));
  EXPECT_EQ(gold_for(*rig, id, CHAR), purse + 5'000'000);
  // The 1000 contribution is added to the 10 already there.
  EXPECT_EQ(live()["contribution"], 1010);
  EXPECT_TRUE(log.contains("guild war reward: id=2 champion -> 5000000 gold, 1000 contribution"));
  EXPECT_FALSE(rig->pending());
  const Json before = live();
  EXPECT_EQ(claim_war_reward(*rig, id, CHAR, 10, CLOSE),
            (RedeemResult{mentor::REDEEM_NO_LUCK, 0, 0, 10, {}}));
  EXPECT_EQ(live(), before);
  create_character(*rig, id, "Ef", 0, 0);
  // Character 3 is noted in no match, so the pool is empty for it; that the same account has
  // already been paid for another character makes no difference.
  EXPECT_EQ(claim_war_reward(*rig, id, 3, 10, CLOSE),
            (RedeemResult{mentor::REDEEM_POOL_EMPTY, 0, 0, 10, {}}));
}

// The lines of `file` holding `text`.
std::size_t lines_with(const std::filesystem::path& file, const std::string& text) {
  // A file that does not exist reads as empty and counts 0 lines, since a refused hand-out may
  // leave none behind.
  std::istringstream in(std::filesystem::exists(file) ? core::read_file(file) : std::string());
  std::size_t n = 0;
  for (std::string line; std::getline(in, line);) n += line.find(text) != std::string::npos ? 1 : 0;
  return n;
}

// A hand-out whose line the audit file cannot keep (a stand-in for a file made unwritable)
// is refused and stands nowhere: neither the gain on the character nor the claim (or the
// points) in the other store. Once the file keeps lines the same ask is answered as done,
// stored in both (what a start reads), its line in the file.
TEST_F(Claims, AHandOutWhoseLineTheAuditFileCannotKeepStandsNowhere) {
  using guildwar::testing::CLOSE;
  rules::deific::Board board(dir / "board.json", {.sync = false});
  const auto m = [](std::int64_t blue, std::int64_t red, std::int64_t winner) {
    return Json{{"blue", blue},
                {"red", red},
                {"winner", winner},
                {"loser", winner == blue ? red : blue},
                {"bye", false}};
  };
  // Each row gives one kind of hand-out as the same four steps, so a single loop can check them
  // all. The rows share one fixture and their effects pile up: the second notes its claim on the
  // day after the first row's.
  const struct Row {
    const char* name;
    std::function<void()> ready;
    std::function<bool()> ask;
    // Whether the other store holds the claim, and the character the hand-out.
    std::function<bool()> noted;
    // Takes the character as an argument so that the same check runs on the live one and on the
    // one read back from disk. For the Honor Flag it means the flag is gone, as that hand-out
    // takes an item.
    std::function<bool(const Json&)> handed;
    std::string line;
  } rows[] = {
      {"the day's chests", [] {}, [&] { return chests(day1).reason == mentor::REDEEM_OK; },
       [&] { return daily::next_day(daily::record(id), daily::today(day1), day1) == 0; },
       [](const Json& c) { return count_items_bag(c, daily::CHEST) == 1; }, "daily blessings: id=2 chests"},
      {"the waiting keys", [&] { daily::note_claim(id, 7, daily::today(day1 + 86400), day1 + 86400); },
       [&] { return daily_blessing(*rig, id, CHAR, "keys", 5).reason == mentor::REDEEM_OK; },
       [&] { return daily::record(id)["keys"] == 0; },
       [](const Json& c) { return count_items_bag(c, daily::KEY) == daily::KEYS_A_CLIMB; },
       "daily blessings: id=2 keys"},
      {"the war reward",
       [&] {
         guildwar::edit_doc(CLOSE, [&](Json& d) {
           d["rounds"] = Json::array({Json::array({m(1, 2, 1), m(6, 8, 6)}), Json::array({m(1, 6, 1)}),
                                      Json::array({m(1, 9, 1)}), Json::array({m(1, 7, 1)})});
           return true;
         });
         guildwar::note_side(guildwar::MatchAt{guildwar::testing::WEEK, 3, 0}, id, CHAR, 1);
       },
       [&] { return claim_war_reward(*rig, id, CHAR, 10, CLOSE).reason == mentor::REDEEM_OK; },
       [&] { return guildwar::reward_for(id, CHAR, CLOSE).verdict == guildwar::Verdict::claimed; },
       [](const Json& c) { return c.value("gold", std::int64_t{0}) >= 5'000'000; }, "guild war reward: id=2"},
      {"the Honor Flag's offering",
       [&] { ASSERT_TRUE(add_item(*rig, id, CHAR, rules::items::HONOR_FLAG, 1)); },
       [&] { return offer_honor_flag(*rig, board, id, CHAR).has_value(); },
       [&] { return board.place_of(CHAR).first > 0; },
       [](const Json& c) { return count_items_bag(c, rules::items::HONOR_FLAG) == 0; },
       "offer_honor_flag: id=2 offered"},
  };
  // The character as a start on the store's folder reads it (what a kill leaves).
  const auto on_disk = [&] {
    Rig after(3.0, false);
    std::filesystem::copy(rig.path().parent_path(), after.path().parent_path(),
                          std::filesystem::copy_options::recursive);
    after.open();
    return *after->record(id, CHAR);
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A new folder for each row, so the line counts start from zero.
    test::TempDir audit;
    const std::filesystem::path file = audit.path() / "audit.log";
    core::log::audit_to_file(file, 0, 0);
    // Declared after the folder and so destroyed before it: the audit file is closed before its
    // folder goes, also when the ASSERT below leaves the test early.
    const struct Stop {
      ~Stop() { core::log::stop_audit_file(); }
    } stop;
    r.ready();
    {
      // Writes under the audit folder fail with EPERM until this block ends.
      core::WriteFault unwritable(audit.path(), EPERM);
      EXPECT_FALSE(r.ask()) << "refused";
      EXPECT_FALSE(r.noted()) << "the claim is not kept";
      EXPECT_FALSE(r.handed(live())) << "nor the hand-out";
      // The store as a whole stops taking writes, not just this one hand-out.
      EXPECT_FALSE(rig->writable());
    }
    // The refused try must not leave its line behind for later, or the count of exactly one below
    // would become two.
    EXPECT_EQ(lines_with(file, r.line), 0u);
    ASSERT_TRUE(core::log::audit_retry()) << "opened again, as the store's retry does";
    EXPECT_TRUE(r.ask()) << "served once the file keeps lines";
    EXPECT_TRUE(r.noted());
    EXPECT_TRUE(r.handed(live()));
    EXPECT_TRUE(r.handed(on_disk()));
    EXPECT_EQ(lines_with(file, r.line), 1u) << "its line before its answer";
  }
}

}  // namespace
}  // namespace ks2::server::accounts
