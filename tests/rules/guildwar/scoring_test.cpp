/*
 * Checks how points are counted, how a match is settled and how the public lines are worded. Most
 * tests work on a match record in memory, while the stored form takes a match's place in the week
 * and writes each change to disk. score keeps the points and the side that scored first, settle
 * turns them into winner and loser, and result_line reads the settled record, so the calls belong
 * in that order.
 */
#include "rules/guildwar/scoring.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "core/error.h"
#include "core/files.h"
#include "tests/rules/guildwar/war_fixture.h"

namespace ks2::rules::guildwar {
namespace {

using core::Json;
using testing::CLOSE;

// A fresh live match: Blue guild 4 "Wolves" (seed 1), Red guild 9 "Bears" (seed 2).
Json fresh() {
  // The scripted draw of 1 keeps the entrants in the order given, so guild 4 is Blue in each test
  // that starts from here.
  rng::Scripted keep{std::uint64_t{1}};
  return make_match(Entrant{4, "Wolves"}, Entrant{9, "Bears"}, Json{{"4", 1}, {"9", 2}}, keep);
}

class Scoring : public testing::WarFixture {};

// The score is stored as Blue, then Red, while team_score puts the asking side first: 3:1 reads as
// 1 and 3 for Red. The first scorer is written once and later points leave it alone.
TEST_F(Scoring, PointsCountAndTheFirstStays) {
  Json m = fresh();
  score(m, RED);
  EXPECT_EQ(m["score"], Json({0, 1}));
  EXPECT_EQ(m["first"], "red");
  score(m, BLUE);
  EXPECT_EQ(m["score"], Json({1, 1}));
  EXPECT_EQ(m["first"], "red");
  // A copy takes the overflow case, so m stays usable. One more point on the largest 64-bit value
  // must throw, not wrap around to a negative score.
  Json full = m;
  full["score"] = {std::numeric_limits<std::int64_t>::max(), 0};
  EXPECT_THROW(score(full, BLUE), core::ValueError);
  m["score"] = {3, 1};
  EXPECT_EQ(team_score(m, BLUE), std::make_pair(std::int64_t{3}, std::int64_t{1}));
  EXPECT_EQ(team_score(m, RED), std::make_pair(std::int64_t{1}, std::int64_t{3}));
}

// Each rule applies only when the one before it ties: points, then the first scorer, then the
// lower seed number, then Blue. At 1:1 with Red first, guild 9 wins although Blue has seed 1. A
// guild missing from the seed map ranks behind a listed one, so Red wins with seed 16 when Blue
// has none.
TEST_F(Scoring, SettleByPointsThenTheFirstPointThenTheSeed) {
  struct Case {
    const char* name;
    Json score, first, seed;
    std::int64_t winner;
  };
  // Null marks a seed map to be removed from the record altogether, which differs from a map that
  // lists other guilds.
  const Json none;  // a member left out
  const Case cases[] = {
      {"3:1", {3, 1}, "blue", {{"4", 1}, {"9", 2}}, 4},
      {"2:5", {2, 5}, "blue", {{"4", 1}, {"9", 2}}, 9},
      {"1:1, Red first, Blue the top seed", {1, 1}, "red", {{"4", 1}, {"9", 2}}, 9},
      {"1:1, Blue first", {1, 1}, "blue", {{"4", 9}, {"9", 2}}, 4},
      {"0:0, seeds 4 and 13", {0, 0}, nullptr, {{"4", 4}, {"9", 13}}, 4},
      {"0:0, seeds 12 and 5", {0, 0}, nullptr, {{"4", 12}, {"9", 5}}, 9},
      {"0:0, equal seeds", {0, 0}, nullptr, {{"4", 3}, {"9", 3}}, 4},
      {"0:0, no seed map", {0, 0}, nullptr, none, 4},
      {"0:0, neither in the map", {0, 0}, nullptr, {{"7", 1}}, 4},
      {"0:0, only Red in the map", {0, 0}, nullptr, {{"9", 16}}, 9},
      {"0:0, an empty first", {0, 0}, "", {{"4", 12}, {"9", 5}}, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json m = fresh();
    m["score"] = c.score;
    m["first"] = c.first;
    if (c.seed.is_null())
      m.erase("seed");
    else
      m["seed"] = c.seed;
    const auto [winner, loser] = settle(m);
    EXPECT_EQ(winner, c.winner);
    EXPECT_EQ(loser, c.winner == 4 ? 9 : 4);
    EXPECT_EQ(m["winner"], winner);
    EXPECT_EQ(m["loser"], loser);
    // The second call sees a record that already has a winner and must reach the same pair, so
    // settling twice does no harm.
    Json again = m;
    EXPECT_EQ(settle(again), std::make_pair(winner, loser)) << "settling again gives the same";
  }
}

// Scoring needs only the score, so it is not tried on the cases with a bad side, whereas settling
// needs both the score and the sides. A failed call must leave the record as it was.
TEST_F(Scoring, ARecordWithoutAScoreOrSidesIsAnError) {
  struct Case {
    const char* name;
    const char* key;
    Json value;
    bool score_fails;
  };
  const Case cases[] = {
      {"no score", "score", nullptr, true},    {"one number", "score", {1}, true},
      {"a fraction", "score", {1.5, 0}, true}, {"a text", "score", {"1", 0}, true},
      {"no blue", "blue", nullptr, false},     {"a text red", "red", "Bears", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json m = fresh();
    if (c.value.is_null())
      m.erase(c.key);
    else
      m[c.key] = c.value;
    const Json before = m;
    if (c.score_fails) {
      EXPECT_THROW(score(m, BLUE), core::DecodeError);
      EXPECT_EQ(m, before);
    }
    EXPECT_THROW(settle(m), core::DecodeError);
    EXPECT_EQ(m, before) << "nothing changed";
    EXPECT_THROW(result_line(m), core::DecodeError);
  }
}

TEST_F(Scoring, StoredMatchesAreScoredAndSettledAndSavedAtOnce) {
  registrations(16);
  // Sixteen guilds make eight matches, and the script holds one draw for each.
  rng::Scripted keep(std::vector<rng::Scripted::Value>(8, std::uint64_t{1}));
  draw(CLOSE, &keep);
  const auto m = match_of(0, 116, CLOSE);
  ASSERT_TRUE(m);
  score(m->at, RED);
  score(m->at, RED);
  score(m->at, BLUE);
  // Reading the file itself, not the document in memory, shows that each point was saved without a
  // separate save call.
  Json stored = core::parse_json(core::read_file(dir / "guild_war.json"))["rounds"][0][0];
  EXPECT_EQ(stored["score"], Json({1, 2}));
  EXPECT_EQ(stored["first"], "red");
  EXPECT_EQ(settle(m->at), std::make_pair(std::int64_t{116}, std::int64_t{101}));
  stored = core::parse_json(core::read_file(dir / "guild_war.json"))["rounds"][0][0];
  EXPECT_EQ(stored["winner"], 116);
  EXPECT_EQ(stored["loser"], 101);
  EXPECT_EQ(result_line(stored), "#YGuild 16#E has defeated #YGuild 1#E, Points at 2:1.");
  // The week rolled on: the match is no longer stored, nothing is written.
  doc(testing::NEXT);
  // The snapshot is taken after the roll, since the roll changes the file too. What follows then
  // measures the refused point alone.
  const std::string before = core::read_file(dir / "guild_war.json");
  EXPECT_THROW(score(m->at, BLUE), core::NotFoundError);
  EXPECT_EQ(core::read_file(dir / "guild_war.json"), before);
}

// The winner's points come first, so a stored 2:5 is announced as 5:2. Only rounds 2 and 3 carry a
// title, and round numbers outside the bracket fall back to the plain line. enemy gives 1 for
// anything that is not a side.
TEST_F(Scoring, TheLinesOfTheWar) {
  Json m = fresh();
  m["score"] = {2, 5};
  settle(m);
  EXPECT_EQ(result_line(m), "#YBears#E has defeated #YWolves#E, Points at 5:2.");
  struct Case {
    std::int64_t round;
    const char* line;
  };
  for (const Case c :
       {Case{0, "#YWolves#E Vs #YBears#E in 1 hour."}, Case{1, "#YWolves#E Vs #YBears#E in 1 hour."},
        Case{2, "Semi-Finals: #YWolves#E Vs #YBears#E in 1 hour."},
        Case{3, "Finals: #YWolves#E Vs #YBears#E in 1 hour."}, Case{7, "#YWolves#E Vs #YBears#E in 1 hour."},
        Case{-1, "#YWolves#E Vs #YBears#E in 1 hour."}}) {
    SCOPED_TRACE(c.round);
    EXPECT_EQ(pairing_line(c.round, "Wolves", "Bears"), c.line);
  }
  EXPECT_EQ(enemy(1), 2);
  EXPECT_EQ(enemy(2), 1);
  EXPECT_EQ(enemy(0), 1);
  EXPECT_EQ(enemy(7), 1);
}

TEST_F(Scoring, AnOwnersWordsReplaceTheDefaults) {
  core::write_atomic(dir / "no-announcements.json",
                     R"j({"lines": {"war_result": "{winner} over {loser} ({w}-{l})"}})j");
  // Lines already cached would hide the file just written.
  announcements::testing::reset_caches();
  Json m = fresh();
  m["score"] = {3, 1};
  settle(m);
  EXPECT_EQ(result_line(m), "Wolves over Bears (3-1)");
}

}  // namespace
}  // namespace ks2::rules::guildwar
