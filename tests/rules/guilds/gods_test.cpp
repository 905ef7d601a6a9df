// The guild gods: the table, the fight override, caps and refusals in their order, the
// daily losses, the chosen god, and stored indices that name no god.
#include "rules/guilds/gods.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "rules/guilds/records.h"
#include "rules/guilds/store.h"
#include "tests/rules/guilds/fixture.h"

namespace ks2::rules::guilds {
namespace {

using namespace test_fixture;
using ::testing::ElementsAre;

// Seconds in a day: T0 + DAY falls on the next reset day at the same hour.
constexpr double DAY = 86400;

Json with(Json g, const char* key, Json value) {
  g[key] = std::move(value);
  return g;
}

// Guild 1 with Ann as its sole member and head, at the given level and with the given gods.
Json guild(std::int64_t level, Json gods) {
  return with(with(guild_json(1, "Oak", {{7, "Ann", 0}}), "level", level), "gods", std::move(gods));
}

TEST(GuildGods, TheTablesAgree) {
  ASSERT_EQ(GODS.size(), 6u);
  for (std::size_t i = 0; i < GODS.size(); ++i) {
    // A god's place in the table is its index, and both its key and its npc must lead back to it;
    // its hq_npc must not.
    EXPECT_EQ(god_index(GODS[i].key), static_cast<std::int64_t>(i));
    EXPECT_EQ(god_of_npc(GODS[i].npc), static_cast<std::int64_t>(i));
    EXPECT_FALSE(god_of_npc(GODS[i].hq_npc));
  }
  // Every one of the 23 rows belongs to exactly one god.
  std::vector<std::int64_t> all{0, 1, 2, 3, 4, 5};
  EXPECT_EQ(rows_of_gods(all).size(), ROWS.size());
  for (const ResistanceRow& row : ROWS)
    EXPECT_TRUE(rows_of_gods(all).contains(std::string(row.key))) << row.key;
  EXPECT_EQ(GODS[1].name, "God of Death");
  EXPECT_EQ(HQ_GOD_SPOTS[0], (std::pair<std::int64_t, std::int64_t>{1790, 1028}));
}

TEST(GuildGods, TheFightOverride) {
  struct Case {
    const char* value;
    // The fight for each god in table order; an empty entry means that god has none.
    std::array<std::optional<std::int64_t>, 6> fights;
  };
  const std::optional<std::int64_t> none;
  // Gods not mentioned keep their default. An explicit 0 takes the fight away, whereas an entry
  // that does not parse is passed over: "death:x", a missing number, a second colon, a minus sign
  // or a number past 64 bits. Keys must match exactly, so "War" and " war" are unknown. The last
  // entry for a god wins, and "007" reads as 7.
  for (const Case& c : {
           Case{"", {9112, 9113, 9114, 9115, 9116, 9117}},
           Case{"war:9200,,death:x,fire:0", {9200, 9113, none, 9115, 9116, 9117}},
           Case{"war:1,war:2,mystery:007", {2, 9113, 9114, 9115, 9116, 7}},
           Case{"War:1, war:2,war,wisdom:", {9112, 9113, 9114, 9115, 9116, 9117}},
           Case{"war:99999999999999999999,death:5", {9112, 5, 9114, 9115, 9116, 9117}},  // past 64 bits
           Case{"judgement:1:2,fire:-3", {9112, 9113, 9114, 9115, 9116, 9117}},
       }) {
    EXPECT_EQ(parse_god_fights(c.value), c.fights) << c.value;
  }
}

TEST(GuildGods, CapsAndChallengeRefusals) {
  struct Case {
    std::int64_t level;
    Json gods;
    std::optional<std::string> refusal;
  };
  const std::string level2 = "The guild must reach level 2 before it may challenge another god.";
  // A guild may hold one god more than its level, up to six. With two gods at level 1 the cap of 2
  // is reached, and a third needs level 2. Holding all six is answered before the level is looked
  // at, as the last case shows.
  for (const Case& c : {
           Case{1, {0}, std::nullopt},
           Case{1, {0, 1}, level2},
           Case{3, {0, 1, 2, 3}, "The guild must reach level 4 before it may challenge another god."},
           Case{5, {0, 1, 2, 3, 4}, std::nullopt},
           Case{5, {0, 1, 2, 3, 4, 5}, REFUSE_GODS_ALL},
           Case{2, {0, 1, 2, 3, 4, 5}, REFUSE_GODS_ALL},
       }) {
    Guilds g(guild(c.level, c.gods));
    EXPECT_EQ(god_cap(*get(*g, 1)), std::min<std::int64_t>(6, c.level + 1));
    EXPECT_EQ(challenge_refusal(*g, 1, T0), c.refusal) << c.level << " " << c.gods.dump();
  }
}

TEST(GuildGods, LossesCountForOneResetDay) {
  Guilds g(guild(3, {0}));
  // The day's count as the guild state body carries it.
  const auto losses = [&](double now) { return state_of(*g, 1, 7, now).god_losses; };
  EXPECT_EQ(losses(T0), 0u);
  // The count returned includes the loss just noted, and the third one closes the day to further
  // challenges.
  for (std::int64_t n = 1; n <= 3; ++n) EXPECT_EQ(note_god_loss(*g, 1, T0), n);
  EXPECT_EQ(challenge_refusal(*g, 1, T0), REFUSE_GODS_LOSSES);
  EXPECT_EQ(challenge_refusal(*g, 1, T0 + DAY), std::nullopt);
  // Asking about the next day did not clear the count; the stored day is compared with the day
  // asked about.
  EXPECT_EQ(losses(T0), 3u);
  EXPECT_EQ(losses(T0 + DAY), 0u);
  // The first loss of a new day starts again at 1 and replaces the stored day.
  EXPECT_EQ(note_god_loss(*g, 1, T0 + DAY), 1);
  EXPECT_EQ(g.file()["guilds"]["1"]["god_losses"], (Json{{"day", "2026-09-10"}, {"n", 1}}));
  EXPECT_EQ(note_god_loss(*g, 99, T0), 0);
}

TEST(GuildGods, FightRefusalsInTheirOrder) {
  Guilds g(guild(3, {0}));
  // With the day's losses used up from the start, the answers below show which tests come first:
  // an index that is no god, then a god already held, then the losses.
  for (int i = 0; i < 3; ++i) note_god_loss(*g, 1, T0);
  EXPECT_EQ(god_fight_refusal(*g, 1, 6, T0), REFUSE_NO_CHALLENGE);
  EXPECT_EQ(god_fight_refusal(*g, 1, -1, T0), REFUSE_NO_CHALLENGE);
  EXPECT_EQ(god_fight_refusal(*g, 1, 0, T0), "The God of War already stands with the guild.");
  EXPECT_EQ(god_fight_refusal(*g, 1, 1, T0), REFUSE_GODS_LOSSES);
  EXPECT_EQ(god_fight_refusal(*g, 1, 1, T0 + DAY), std::nullopt);
  {
    test::ScopedEnv fights("KS2_GOD_FIGHTS", "death:0");
    // The parsed override is kept, so it has to be dropped for the changed variable to take
    // effect.
    reset_god_fights_for_tests();
    EXPECT_EQ(god_fight_refusal(*g, 1, 1, T0 + DAY), "The God of Death is not ready to be challenged yet.");
    EXPECT_FALSE(god_fight(1));
  }
  // Dropped once more, after the scope above has put the variable back, so that later tests see
  // the default fights.
  reset_god_fights_for_tests();
  EXPECT_EQ(god_fight(1), 9113);
}

TEST(GuildGods, AGuildWithoutGodsGetsOneAtRandom) {
  Guilds g(with(guild_json(1, "Oak", {{7, "Ann", 0}}), "gods", Json::array()));
  // The single scripted answer, 4, is the god the guild will get.
  rng::Scripted rng{std::uint64_t{4}};
  // The guild state body reads the guild's gods.
  EXPECT_THAT(state_of(*g, 1, 7, std::nullopt, &rng).gods, ElementsAre(4));
  EXPECT_THAT(rng.calls(), ElementsAre("below(6)"));
  EXPECT_EQ(g.file()["guilds"]["1"]["gods"], Json::array({4}));
  // Read again without a random source: the first draw was stored, so the guild keeps god 4.
  EXPECT_THAT(state_of(*g, 1, 7).gods, ElementsAre(4));
}

// New gods go to the end in the order they were won; a god already held, an index outside 0 to 5
// and an unknown guild are refused.
TEST(GuildGods, AddGodAppendsNewGodsAndRefusesOthers) {
  Guilds g(guild(5, {2}));
  EXPECT_FALSE(add_god(*g, 1, 2));
  EXPECT_TRUE(add_god(*g, 1, 0));
  EXPECT_TRUE(add_god(*g, 1, 5));
  for (const std::int64_t bad : {6, -1, 65535}) EXPECT_FALSE(add_god(*g, 1, bad)) << bad;
  EXPECT_FALSE(add_god(*g, 99, 1));
  EXPECT_EQ(g.file()["guilds"]["1"]["gods"], Json::array({2, 0, 5}));
}

TEST(GuildGods, StoredIndicesThatNameNoGodAreSkipped) {
  Guilds g(guild(5, {1, 9, -1}));
  // The rows come from god 1 alone; 9 and -1 add none and do not stop the reading.
  const auto rows = g->edit([](Json& d, bool& changed) { return doc::god_rows(*doc::find(d, 1), changed); });
  EXPECT_EQ(rows, (std::set<std::string>{"dark", "death", "critical", "drain"}));
  // Sent as they are (a negative one cannot travel); the client skips what is no god.
  EXPECT_THAT(parse_state(state_body(state_of(*g, 1, 7, T0)))->gods, ElementsAre(1, 9));
}

TEST(GuildGods, TheChosenGod) {
  struct Case {
    Json quests;
    std::optional<std::int64_t> god;
  };
  // The choice counts while quest "39" is active and its pick names a god's target: 393 leads to
  // god 1, while 0 and 436 lead to none. A finished quest, a missing pick or the same pick under
  // another quest gives nothing.
  for (const Case& c : {
           Case{Json::object(), std::nullopt},
           Case{{{"39", {{"state", "done"}, {"pick", {{"target", 393}}}}}}, std::nullopt},
           Case{{{"39", {{"state", "active"}}}}, std::nullopt},
           Case{{{"39", {{"state", "active"}, {"pick", {{"target", 0}}}}}}, std::nullopt},
           Case{{{"39", {{"state", "active"}, {"pick", {{"target", 393}}}}}}, 1},
           Case{{{"39", {{"state", "active"}, {"pick", {{"target", 436}}}}}}, std::nullopt},
           Case{{{"38", {{"state", "active"}, {"pick", {{"target", 393}}}}}}, std::nullopt},
       }) {
    EXPECT_EQ(chosen_god(Json{{"id", 7}, {"quests", c.quests}}), c.god) << c.quests.dump();
  }
  EXPECT_FALSE(chosen_god(Json::array()));
}

}  // namespace
}  // namespace ks2::rules::guilds
