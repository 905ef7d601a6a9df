/*
 * Checks the records and exchanges around guild and deific quests: run totals, best times, the
 * honor flag, carnelians and titles. Each test seeds the live record, calls one operation and
 * compares both its answer and what it left in the record. Several tables reuse the record from
 * row to row, so the order of their rows matters.
 */
#include "server/accounts/quests/deific_items.h"

#include <gtest/gtest.h>

#include "rules/common/rng.h"
#include "server/accounts/bag/counts.h"
#include "tests/server/accounts/quest_fixture.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;

struct DeificItems : QuestRig {};

TEST_F(DeificItems, ARunSumsItsSecondsAndKeepsTheLowestLevel) {
  on(108);
  struct Case {
    double seconds;
    std::int64_t level;
    double total;
    std::int64_t low;
  };
  // Each row adds to the one before, rounded to a tenth: 12.34 is kept as 12.3, plus 10.0 is 22.3,
  // plus 0.25 is 22.55 and becomes 22.6. The level is a running minimum, so the 50 leaves 35 in
  // place.
  const Case cases[] = {{12.34, 40, 12.3, 40}, {10.0, 35, 22.3, 35}, {0.25, 50, 22.6, 35}};
  for (const Case& c : cases) {
    const auto got = note_run(*rig, id, CHAR, 108, c.seconds, c.level);
    ASSERT_TRUE(got);
    EXPECT_DOUBLE_EQ((*got)["seconds"].get<double>(), c.total);
    EXPECT_EQ((*got)["level"], c.low);
  }
  log()["108"]["state"] = "done";
  EXPECT_FALSE(note_run(*rig, id, CHAR, 108, 1.0, 1));
  EXPECT_EQ(active_guild_quest(live()), std::nullopt);
  // Quest 100 is active too but is no guild quest, so only 108 may be found.
  on(100);
  on(108);
  EXPECT_EQ(active_guild_quest(live()), 108);
}

TEST_F(DeificItems, APersonalBestMovesOnlyWhenBeaten) {
  struct Case {
    double seconds;
    bool moved;
    double best;
  };
  // Times are kept to hundredths: 95.123 is stored as 95.12, and an equal 95.12 afterwards does
  // not count as beaten.
  const Case cases[] = {
      {96.0, true, 96.0}, {95.123, true, 95.12}, {95.12, false, 95.12}, {97.0, false, 95.12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(record_time(*rig, id, CHAR, 108, c.seconds), c.moved);
    EXPECT_DOUBLE_EQ(live()["best_times"]["108"].get<double>(), c.best);
  }
}

TEST_F(DeificItems, TheHonorFlagIsMadeAndOfferedOnce) {
  // Three of the four pieces, 990 to 992. Without 993 the combine must take none of them.
  for (std::int64_t i = 0; i < 3; ++i) bag()[std::to_string(i)] = Json{{"type", 990 + i}, {"qty", 1}};
  const Json before = live();
  EXPECT_EQ(combine_honor(*rig, id, CHAR), "missing");
  EXPECT_EQ(live(), before);
  bag()["3"] = Json{{"type", 993}, {"qty", 1}};
  EXPECT_EQ(combine_honor(*rig, id, CHAR), "ok");
  EXPECT_EQ(count_items_bag(live(), 994), 1);
  EXPECT_EQ(count_items_bag(live(), 990), 0);

  rules::deific::Board board(dir / "board.json", {.sync = false});
  EXPECT_EQ(offer_honor_flag(*rig, board, id, CHAR), 15);
  EXPECT_EQ(count_items_bag(live(), 994), 0);
  // Read from the file straight after the offer, with no save asked for by the test.
  EXPECT_EQ(rig.file()["accounts"][id][0]["inventory"].size(), 0u);  // the flag's leaving is on disk
  EXPECT_EQ(offer_honor_flag(*rig, board, id, CHAR), std::nullopt);  // no second payment
  EXPECT_EQ(board.place_of(CHAR).first, 15);
}

TEST_F(DeificItems, ThreeCoarseCarneliansAndTheFee) {
  // The one draw is scripted, which fixes the stone made below as 38023.
  rules::rng::Scripted pick{std::uint64_t{4}};
  reopen_with(&pick);
  bag()["0"] = Json{{"type", 38001}, {"qty", 2}};
  bag()["1"] = Json{{"type", 38005}, {"qty", 1}};
  // One short of the 10000 fee. The refusal must leave both the stones and the gold; exactly 10000
  // is enough and leaves 0.
  live()["gold"] = 9999;
  const Json poor = live();
  EXPECT_EQ(combine_carnelians(*rig, id, CHAR, "coarse"),
            (std::pair<std::string_view, std::int64_t>{"gold", 0}));
  EXPECT_EQ(live(), poor);
  EXPECT_EQ(combine_carnelians(*rig, id, CHAR, "perfect").first, "missing");
  live()["gold"] = 10000;
  const auto got = combine_carnelians(*rig, id, CHAR, "coarse");
  EXPECT_EQ(got.first, "ok");
  EXPECT_EQ(got.second, 38023);
  EXPECT_EQ(live()["gold"], 0);
  // The three stones filled two slots, 2 of 38001 and 1 of 38005; only the new stone remains.
  EXPECT_EQ(bag().size(), 1u);
}

TEST_F(DeificItems, TheDeificTitleFamily) {
  struct Case {
    Json titles;
    std::int64_t worn, give;
    bool changed;
    Json after;
    std::int64_t wears;
  };
  // Giving 931 replaces a held 930, and giving 0 removes it; title 5 is outside the family and
  // stays. The worn title follows only when it was the one replaced: worn 930 becomes 931 or 0,
  // worn 5 stays 5.
  const Case cases[] = {
      {Json{5, 930}, 930, 931, true, Json{5, 931}, 931}, {Json{5, 931}, 931, 931, false, Json{5, 931}, 931},
      {Json{5, 930}, 5, 931, true, Json{5, 931}, 5},     {Json{930}, 930, 0, true, Json::array(), 0},
      {Json::array(), 0, 0, false, Json::array(), 0},
  };
  for (const Case& c : cases) {
    live()["titles"] = c.titles;
    live()["title"] = c.worn;
    EXPECT_EQ(set_deific_title(*rig, id, CHAR, c.give), c.changed);
    EXPECT_EQ(live()["titles"], c.after);
    EXPECT_EQ(live()["title"], c.wears);
  }
}

}  // namespace
}  // namespace ks2::server::accounts
