/*
 * Checks what a guild's run in the bracket earns and who may collect or buy with it. reward_step
 * reads a guild's furthest step out of a week's rounds, and reward_for joins that with the guilds
 * noted for a character by note_side and the claims noted by note_claim. Both kinds of note live
 * in the stored week's document, so a match must be stored before it is noted, and a new week
 * starts without them. The shop tests need no stored state and compare prices in Guild War EXP and
 * purchase limits directly.
 */
#include "rules/guildwar/rewards.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.h"
#include "tests/rules/guildwar/war_fixture.h"

namespace ks2::rules::guildwar {
namespace {

using core::Json;
using testing::CLOSE;
using testing::NEXT;

// Builds a match record whose loser follows from the winner. A winner of 0 means undecided and
// gives loser 0, and a red side of 0 means a bye: match(3, 0, 3) has loser 0 and bye true, so a
// bye puts nobody out.
Json match(std::int64_t blue, std::int64_t red, std::int64_t winner) {
  const std::int64_t loser = winner == 0 ? 0 : winner == blue ? red : blue;
  return Json{{"blue", blue}, {"red", red}, {"winner", winner}, {"loser", loser}, {"bye", red == 0}};
}

// A whole week: 1 beat 2 in Round 1, 3 had a bye; 1 beat 3 in Round 2, 4 beat 5; 1 beat
// 4 in the Semi-Finals, 6 beat 7; 6 beat 1 in the Finals.
Json week() {
  // Rounds and matches are found by position, so {3, 0} is the Finals. Moving an entry would
  // change which match the notes below refer to.
  return Json{{"rounds",
               {{match(1, 2, 1), match(3, 0, 3), match(4, 5, 4), match(6, 8, 6), match(7, 9, 7)},
                {match(1, 3, 1), match(4, 5, 4), match(6, 0, 6), match(7, 0, 7)},
                {match(1, 4, 1), match(6, 7, 6)},
                {match(6, 1, 6)}}}};
}

// The round a guild lost in sets its step: index 0 gives entered, 1 gives quarter and 2 gives
// semi. Losing the Finals also gives semi, and only winning them gives champion. A guild that has
// not lost while the bracket is unfinished has no step yet.
TEST(RewardStep, TheFurthestStepOfAGuildOutOfTheBracket) {
  struct Case {
    const char* name;
    Json doc;
    std::int64_t guild;
    std::optional<Step> step;
  };
  // Guild 1 has won a match and guild 3 has passed on a bye, but their meeting has winner 0, so
  // neither is out and neither can be paid.
  const Json unfinished = Json{{"rounds", {{match(1, 2, 1), match(3, 0, 3)}, {match(1, 3, 0)}}}};
  const Case cases[] = {
      {"lost in Round 1", week(), 2, Step::entered},
      {"a bye, then lost in Round 2", week(), 3, Step::quarter},
      {"lost in the Semi-Finals", week(), 4, Step::semi},
      {"lost the Finals", week(), 1, Step::semi},
      {"won the Finals", week(), 6, Step::champion},
      {"in no match", week(), 42, std::nullopt},
      {"still unbeaten while rounds remain", unfinished, 1, std::nullopt},
      {"a bye and undecided", unfinished, 3, std::nullopt},
      {"no rounds", Json::object(), 1, std::nullopt},
      {"rounds that are not a list", Json{{"rounds", 5}}, 1, std::nullopt},
      {"a match without sides", Json{{"rounds", {{Json::object(), match(1, 2, 2)}}}}, 1, Step::entered},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reward_step(c.doc, c.guild), c.step);
  }
  // A match with no sides is passed over, but a side of the wrong type is an error.
  EXPECT_THROW(reward_step(Json{{"rounds", {{Json{{"blue", "x"}}}}}}, 1), core::DecodeError);
}

TEST(RewardStep, TheRewardsOfEachStep) {
  EXPECT_EQ(reward_gold(Step::entered), 1'000'000);
  EXPECT_EQ(reward_gold(Step::champion), 5'000'000);
  EXPECT_EQ(reward_contribution(Step::semi), 0);
  EXPECT_EQ(reward_contribution(Step::champion), 1'000);
  EXPECT_EQ(step_key(Step::semi), "semi");
  // A step's name stands at the step's place, as its key does.
  EXPECT_EQ(REWARD_NAMES[static_cast<std::size_t>(Step::quarter)], "reaching the last eight");
  EXPECT_EQ(REWARD_NAMES[static_cast<std::size_t>(Step::champion)], "winning Guild War");
  // The account and the character id together form the key under which claims are stored.
  EXPECT_EQ(who("a1b2", 42), "a1b2:42");
}

class Rewards : public testing::WarFixture {
 protected:
  // Puts the finished bracket into the stored document and leaves its other members alone. It has
  // to run before note_side, which throws when the match is not there.
  void store_week() {
    edit_doc(CLOSE, [](Json& d) {
      d["rounds"] = week()["rounds"];
      return true;
    });
  }
};

// A character may fight for several guilds in one week and is paid once, for the best step among
// them, whatever the order: semi for 4 followed by a match for 5 still pays semi.
TEST_F(Rewards, AClaimReadsTheGuildsTheCharacterFoughtFor) {
  store_week();
  struct Side {
    std::int64_t round, index, guild;
  };
  struct Case {
    const char* name;
    std::vector<Side> sides;
    Reward reward;
  };
  const Case cases[] = {
      {"fought for the champion", {{3, 0, 6}}, {Verdict::ok, Step::champion}},
      {"for 3 (out in Round 2), then for 6 (champion)",
       {{0, 1, 3}, {3, 0, 6}},
       {Verdict::ok, Step::champion}},
      {"for 4 (semi), then for 5 (quarter)", {{2, 0, 4}, {1, 1, 5}}, {Verdict::ok, Step::semi}},
      {"the guild noted on the match, not the side it stood on", {{0, 0, 2}}, {Verdict::ok, Step::entered}},
      {"never fought", {}, {Verdict::none, std::nullopt}},
  };
  std::int64_t char_id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new character for each case keeps the notes of earlier cases out of the result.
    ++char_id;
    for (const Side& s : c.sides) note_side(MatchAt{testing::WEEK, s.round, s.index}, "ab", char_id, s.guild);
    EXPECT_EQ(reward_for("ab", char_id, CLOSE), c.reward);
  }
  // A later note in the same match replaces the guild.
  note_side(MatchAt{testing::WEEK, 0, 0}, "ab", 99, 6);
  // The two guilds show whether the note is replaced or added: if 6 were still noted, the result
  // would be champion rather than entered.
  note_side(MatchAt{testing::WEEK, 0, 0}, "ab", 99, 2);
  EXPECT_EQ(reward_for("ab", 99, CLOSE), (Reward{Verdict::ok, Step::entered}));
}

// A claim is tied to one character and one war week, so neither the same account's other character
// nor the next week sees it as claimed.
TEST_F(Rewards, AClaimIsTakenOncePerWarWeek) {
  store_week();
  note_side(MatchAt{testing::WEEK, 3, 0}, "ff", 7, 6);
  EXPECT_EQ(reward_for("ff", 7, CLOSE), (Reward{Verdict::ok, Step::champion}));
  note_claim("ff", 7, CLOSE);
  EXPECT_EQ(reward_for("ff", 7, CLOSE), (Reward{Verdict::claimed, std::nullopt}));
  EXPECT_EQ(reward_for("ff", 8, CLOSE).verdict, Verdict::none) << "another character of the account";
  EXPECT_EQ(doc(CLOSE)["claimed"], Json({"ff:7"}));
  // Asking with a moment in the next week rolls the stored document forward, which empties the
  // rounds and claims. The checks at CLOSE must therefore come first.
  EXPECT_EQ(reward_for("ff", 7, NEXT), (Reward{Verdict::none, std::nullopt})) << "judged afresh next week";
  EXPECT_EQ(doc(NEXT)["claimed"], Json::array());
}

TEST_F(Rewards, ANoteOnAMatchNoLongerStoredIsRefused) {
  store_week();
  // The Finals hold a single match, so index 1 does not exist. The second call names a real
  // position, but in a week that is not the stored one.
  EXPECT_THROW(note_side(MatchAt{testing::WEEK, 3, 1}, "ab", 1, 6), core::NotFoundError);
  EXPECT_THROW(note_side(MatchAt{"2026-01-09", 0, 0}, "ab", 1, 6), core::NotFoundError);
}

TEST(GuildShop, RowsOpenAtTheirWarExp) {
  struct Case {
    std::int64_t item, unlock;
    bool weekly;
  };
  for (const Case c :
       {Case{9450, 25, true}, Case{9451, 200, true}, Case{9452, 500, true}, Case{9453, 1000, true},
        Case{83030, 500, false}, Case{49198, 500, false}, Case{1, 25, false}}) {
    SCOPED_TRACE(c.item);
    EXPECT_EQ(shop_unlock(c.item), c.unlock);
    EXPECT_EQ(is_weekly(c.item), c.weekly);
  }
}

// The refusals have an order. Having no guild comes first, then too little EXP, and only then the
// weekly purchases, so a locked potion reports the EXP even when the limit is also reached. The
// threshold is inclusive: 999 of 1000 is refused and 1000 passes. Purchases count against weekly
// items only.
TEST(GuildShop, Refusals) {
  struct Case {
    const char* name;
    std::optional<std::int64_t> war_exp;
    std::int64_t item;
    std::vector<std::int64_t> bought;
    std::optional<std::string> refusal;
  };
  const std::string none_left = "Your account has bought its 2 War Fighter Potions this week.";
  const Case cases[] = {
      {"no guild, before anything else", std::nullopt, 1, {}, std::string(SHOP_NO_GUILD)},
      {"no guild, a potion", std::nullopt, 9450, {9450, 9451}, std::string(SHOP_NO_GUILD)},
      {"999 of 1000", 999, 9453, {}, "Your guild needs 1,000 Guild War EXP for this (999 so far)."},
      {"exactly 1000", 1000, 9453, {}, std::nullopt},
      {"locked and the limit reached",
       100,
       9452,
       {9450, 9451},
       "Your guild needs 500 Guild War EXP for this (100 so far)."},
      {"a big figure", 0, 83030, {}, "Your guild needs 500 Guild War EXP for this (0 so far)."},
      {"the same potion again", 5000, 9450, {9450}, std::string(SHOP_BOUGHT)},
      {"another potion", 5000, 9451, {9450}, std::nullopt},
      {"the weekly limit", 5000, 9452, {9450, 9451}, none_left},
      {"not weekly, however much bought", 5000, 83030, {9450, 9451, 9452}, std::nullopt},
      {"an open row", 25, 1, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shop_refusal(c.war_exp, shop_unlock(c.item), is_weekly(c.item), c.item, c.bought), c.refusal);
  }
  // The threshold is passed in directly here to reach figures with two separators, which the
  // shop's own rows do not have.
  EXPECT_EQ(shop_refusal(1'234'567, 2'000'000, false, 1, {}),
            "Your guild needs 2,000,000 Guild War EXP for this (1,234,567 so far).");
}

}  // namespace
}  // namespace ks2::rules::guildwar
