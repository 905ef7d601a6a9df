/*
 * Seeds registered guilds into a sixteen-slot bracket, then forms each later round from the
 * winners of the one before. The order is fixed: registrations, draw for round 0, a result for
 * each live match, then form_round for the next index. Rounds live in the week's stored document,
 * which the cases read back to show that a formed round is kept and a failed step writes nothing.
 * Scripted random values decide which guild of a pair is Blue, so the expected pairings are exact.
 */
#include "rules/guildwar/bracket.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.h"
#include "core/files.h"
#include "rules/guildwar/scoring.h"
#include "tests/rules/guildwar/war_fixture.h"

namespace ks2::rules::guildwar {
namespace {

using core::Json;
using testing::CLOSE;
using testing::FRI;
using testing::NEXT;

// Answers every pair's order with "as given" (the lower slot Blue).
rng::Scripted keep(std::size_t n) {
  // Each value answers one pair: 1 keeps the order, 0 swaps it. The count matters where a case
  // checks how many values are left.
  return rng::Scripted(std::vector<rng::Scripted::Value>(n, std::uint64_t{1}));
}

// The fixture's guild ids are 100 plus the seed, so guild 109 is seed 9.
std::int64_t seed_of(std::int64_t guild) {
  return guild - 100;
}

// A match as text: "a-b" live (Blue's seed first), "s" a bye, "" empty.
std::string shape(const Json& m) {
  if (live(m)) return std::to_string(seed_of(m["blue"])) + "-" + std::to_string(seed_of(m["red"]));
  if (m["bye"].get<bool>()) return std::to_string(seed_of(m["blue"]));
  return "";
}
std::vector<std::string> shapes(const std::vector<Json>& round) {
  std::vector<std::string> out;
  for (const Json& m : round) out.push_back(shape(m));
  return out;
}

class Bracket : public testing::WarFixture {
 protected:
  // Decides every live match of the stored round: the lower seed wins, one point to none.
  void settle_round(std::int64_t r) {
    // The loop walks a copy taken before any result is stored, so settle can change the stored
    // round under it. Byes and empty matches are skipped, as they have no result to wait for.
    const Json d = doc(CLOSE);
    for (std::size_t k = 0; k < d["rounds"][r].size(); ++k)
      if (live(d["rounds"][r][k])) settle(MatchAt{testing::WEEK, r, static_cast<std::int64_t>(k)});
  }
};

TEST(BracketNames, OneNamePerRound) {
  static_assert(ROUND_NAMES.size() == ROUNDS);
  EXPECT_EQ(ROUND_NAMES.front(), "Round 1");
  EXPECT_EQ(ROUND_NAMES.back(), "Finals");
  EXPECT_EQ(team_name(BLUE), "Blue");
  EXPECT_EQ(team_name(RED), "Red");
}

TEST_F(Bracket, TheFirstRoundPlacesTheSeedsAndGivesTheEarliestTheByes) {
  struct Case {
    int guilds;
    std::vector<std::string> round;  // empty: no bracket
  };
  // The seeds of a full pair add up to 17, so a missing opponent is always the later one. With 5
  // guilds, seeds 12 to 16 are absent and all five get byes, while the 8-9 match stays empty. With
  // 9, only 8-9 is fought. The seventeenth guild gets no place. Neighbouring matches feed the same
  // match of the next round, which is why 1-16 stands beside 8-9.
  const Case cases[] = {
      {0, {}},
      {1, {}},
      {2, {"1", "", "", "", "", "", "", "2"}},
      {5, {"1", "", "5", "4", "3", "", "", "2"}},
      {8, {"1", "8", "5", "4", "3", "6", "7", "2"}},
      {9, {"1", "8-9", "5", "4", "3", "6", "7", "2"}},
      {16, {"1-16", "8-9", "5-12", "4-13", "3-14", "6-11", "7-10", "2-15"}},
      {17, {"1-16", "8-9", "5-12", "4-13", "3-14", "6-11", "7-10", "2-15"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.guilds);
    reload();
    // Removing the file and reloading drops the registrations and rounds of the previous case.
    std::filesystem::remove(dir / "guild_war.json");
    reload();
    registrations(c.guilds);
    std::size_t fought = 0;
    // A dash marks a fought match: one for 9 guilds, eight for 16. With the script cut to that
    // number, nothing is left over and byes take no value.
    for (const std::string& s : c.round) fought += s.find('-') != std::string::npos;
    rng::Scripted source = keep(fought);
    const auto round = draw(CLOSE, &source);
    EXPECT_EQ(source.left(), 0u) << "one draw for each fought match";
    const Json stored = doc(CLOSE)["rounds"];
    if (c.round.empty()) {
      EXPECT_EQ(round, std::nullopt);
      EXPECT_EQ(stored, Json::array());
      continue;
    }
    ASSERT_TRUE(round);
    EXPECT_EQ(shapes(*round), c.round);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0], Json(*round));
    Json seeds = Json::object();
    // Each match carries the seeds of the whole bracket, byes and empty matches included. The map
    // stops at 16 even when 17 guilds registered.
    for (int i = 1; i <= std::min(c.guilds, 16); ++i) seeds[std::to_string(100 + i)] = i;
    for (const Json& m : *round) EXPECT_EQ(m["seed"], seeds);
    reload();
    EXPECT_EQ(doc(CLOSE)["rounds"], stored) << "the file reads back whole";
  }
}

TEST_F(Bracket, RecordsOfALiveMatchAByeAndAnEmptyMatch) {
  registrations(9);
  // One value is enough, since 8-9 is the only fought pair among nine guilds.
  rng::Scripted source{std::uint64_t{0}};  // the pair swapped: seed 9 is Blue
  const auto round = draw(CLOSE, &source);
  ASSERT_TRUE(round);
  const Json seeds = (*round)[0]["seed"];
  EXPECT_EQ((*round)[1].dump(), Json({{"blue", 109},
                                      {"red", 108},
                                      {"blue_name", "Guild 9"},
                                      {"red_name", "Guild 8"},
                                      {"score", {0, 0}},
                                      {"first", nullptr},
                                      {"winner", 0},
                                      {"loser", 0},
                                      {"bye", false},
                                      {"seed", seeds}})
                                    .dump());
  // A bye is decided when it is made: guild 101 is already the winner, with 0 and an empty name in
  // the missing opponent's place. That lets it move on without a result being stored.
  EXPECT_EQ((*round)[0].dump(), Json({{"blue", 101},
                                      {"red", 0},
                                      {"blue_name", "Guild 1"},
                                      {"red_name", ""},
                                      {"score", {0, 0}},
                                      {"first", nullptr},
                                      {"winner", 101},
                                      {"loser", 0},
                                      {"bye", true},
                                      {"seed", seeds}})
                                    .dump());
  // With both slots empty the match is neither live nor a bye. Its winner of 0 means nobody moves
  // on, so entrant gives nothing, just as it does for a live match still undecided.
  const Json none = make_match(std::nullopt, std::nullopt, seeds, source);
  EXPECT_FALSE(none["bye"].get<bool>());
  EXPECT_EQ(none["winner"], 0);
  EXPECT_FALSE(live(none));
  EXPECT_EQ(entrant(none), std::nullopt);
  EXPECT_EQ(entrant((*round)[0]), (Entrant{101, "Guild 1"}));
  EXPECT_EQ(entrant((*round)[1]), std::nullopt);
}

TEST_F(Bracket, LaterRoundsPairTheWinnersAndFormOnce) {
  struct Case {
    int guilds;
    std::vector<std::vector<std::string>> rounds;  // rounds 1 to 3 as formed
  };
  // The lower seed wins each match, so the rounds can be followed by hand. With 9 guilds, 5-4
  // sends on 4, which then meets 1. The pair reads 5-4 because Blue is the upper slot, not the
  // better seed. With 2 guilds the byes repeat until 1 and 2 meet in the last round.
  const Case cases[] = {
      {9, {{"1-8", "5-4", "3-6", "7-2"}, {"1-4", "3-2"}, {"1-2"}}},
      {5, {{"1", "5-4", "3", "2"}, {"1-4", "3-2"}, {"1-2"}}},
      {2, {{"1", "", "", "2"}, {"1", "2"}, {"1-2"}}},
      {16, {{"1-8", "5-4", "3-6", "7-2"}, {"1-4", "3-2"}, {"1-2"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.guilds);
    std::filesystem::remove(dir / "guild_war.json");
    reload();
    registrations(c.guilds);
    rng::Scripted first = keep(8);
    draw(CLOSE, &first);
    for (std::int64_t r = 1; r <= 3; ++r) {
      SCOPED_TRACE(r);
      // Results must be in before the next round is formed, because an undecided live match has no
      // entrant to send on.
      settle_round(r - 1);
      rng::Scripted source = keep(4);
      const auto round = form_round(r, &source, CLOSE);
      ASSERT_TRUE(round);
      EXPECT_EQ(shapes(*round), c.rounds[static_cast<std::size_t>(r - 1)]);
      // An empty script shows that the second call returns the stored round instead of pairing
      // again, which could swap the colours of a round already formed.
      rng::Scripted none{};
      EXPECT_EQ(form_round(r, &none, CLOSE), round) << "a formed round stands, drawing nothing";
      EXPECT_EQ(none.calls().size(), 0u);
    }
    // Rounds count from 0, so 3 is the final and 4 is past the end. The refusal must not add a
    // fifth entry.
    EXPECT_EQ(form_round(4, nullptr, CLOSE), std::nullopt);
    EXPECT_EQ(doc(CLOSE)["rounds"].size(), 4u);
  }
}

TEST_F(Bracket, ARoundWithoutItsPredecessorIsNotFormed) {
  registrations(4);
  EXPECT_EQ(form_round(1, nullptr, CLOSE), std::nullopt) << "nothing drawn yet";
  draw(CLOSE);
  // Round 2 needs round 1, which was not formed. The call does not fill the gap by forming it on
  // the way, so one round stays stored.
  EXPECT_EQ(form_round(2, nullptr, CLOSE), std::nullopt);
  EXPECT_EQ(doc(CLOSE)["rounds"].size(), 1u);
  // Index 0 is never paired by this call; once drawn, it comes back as stored.
  EXPECT_EQ(form_round(0, nullptr, CLOSE),
            std::optional<std::vector<Json>>(doc(CLOSE)["rounds"][0].get<std::vector<Json>>()));
}

TEST_F(Bracket, AGuildFindsItsLiveMatchOnly) {
  registrations(9);
  rng::Scripted source{std::uint64_t{1}};
  draw(CLOSE, &source);
  const auto m = match_of(0, 109, CLOSE);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->index, 1);
  EXPECT_EQ(m->team, RED);
  EXPECT_EQ(m->at, (MatchAt{testing::WEEK, 0, 1}));
  EXPECT_EQ(m->match["blue"], 108);
  EXPECT_EQ(match_of(0, 108, CLOSE)->team, BLUE);
  struct Case {
    std::int64_t round, guild;
  };
  // In turn: a guild with a bye, a guild outside the bracket, a round below the range, one not
  // formed yet, and one past the final. All of them give no match and no error.
  for (const Case c : {Case{0, 101}, Case{0, 999}, Case{-1, 108}, Case{1, 108}, Case{4, 108}}) {
    SCOPED_TRACE(c.round * 1000 + c.guild);
    EXPECT_EQ(match_of(c.round, c.guild, CLOSE), std::nullopt);
  }
  EXPECT_EQ(match_of(0, 108, NEXT), std::nullopt) << "the next week has no bracket";
}

TEST_F(Bracket, InstancesNumberTheCopiesOfTheBattleground) {
  struct Case {
    std::int64_t r, k, instance;
  };
  // The number is round times 100 plus the match index plus 1, so round 2, match 1 is 202. A round
  // has at most eight matches, so rounds cannot overlap, and none of these may equal the test
  // copy's number.
  for (const Case c : {Case{0, 0, 1}, Case{0, 7, 8}, Case{1, 3, 104}, Case{2, 1, 202}, Case{3, 0, 301}}) {
    EXPECT_EQ(instance(c.r, c.k), c.instance);
    EXPECT_NE(instance(c.r, c.k), TEST_INSTANCE);
  }
  EXPECT_EQ(team_name(BLUE), "Blue");
  EXPECT_EQ(team_name(RED), "Red");
  EXPECT_EQ(test_name(RED), "Red Test");
  EXPECT_EQ(team_name(0), "");
}

TEST_F(Bracket, ARecordThatDoesNotReadIsAnErrorAndNothingIsSaved) {
  registrations(9);
  draw(CLOSE);
  // Puts text where the winner's id belongs. Match 0 is a bye, so forming round 1 has to read that
  // field.
  edit_doc(CLOSE, [](Json& d) {
    d["rounds"][0][0]["winner"] = "first";
    return true;
  });
  // Taken after the damage, so the comparison shows that the failed call left the file as it found
  // it.
  const std::string before = core::read_file(dir / "guild_war.json");
  EXPECT_THROW(form_round(1, nullptr, CLOSE), core::DecodeError);
  EXPECT_EQ(core::read_file(dir / "guild_war.json"), before);
  EXPECT_EQ(doc(CLOSE)["rounds"].size(), 1u);
  // The callback accepts whatever it gets, so the error comes from the lookup: first a week that
  // is not stored, then index 8, one past the last match of a round.
  EXPECT_THROW(change_match(MatchAt{"2026-01-09", 0, 1}, [](Json&) { return true; }), core::NotFoundError);
  EXPECT_THROW(change_match(MatchAt{testing::WEEK, 0, 8}, [](Json&) { return true; }), core::NotFoundError);
}

}  // namespace
}  // namespace ks2::rules::guildwar
