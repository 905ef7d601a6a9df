/*
 * Checks the rules tied to a member's rank and to the guild's leader: titles, membership, approval
 * of applicants, name spelling, roster order and the settling of ranks. The store-backed tests put
 * guild JSON in through the fixture and query it through the rank functions. Leadership comes from
 * the record's leader entry and rank from the member entry, and two tests set these against each
 * other.
 */
#include "rules/guilds/ranks.h"

#include <gtest/gtest.h>

#include <tuple>

#include "rules/guilds/records.h"
#include "tests/rules/guilds/fixture.h"

namespace ks2::rules::guilds {
namespace {

using namespace test_fixture;

TEST(GuildRanks, NamesAndTitles) {
  struct Case {
    std::int64_t rank;
    std::string_view name;
    std::int64_t title;
  };
  // Ranks 0 to 6 give title 900 plus the rank, so 3 gives 903. Outside that range the name is
  // empty and the title 0.
  for (const Case& c : {Case{0, "Guild Master", 900},
                        {3, "Senior", 903},
                        {6, "Soldier", 906},
                        {7, "", 0},
                        {-1, "", 0},
                        {RANK_NONE, "", 0}}) {
    EXPECT_EQ(rank_name(c.rank), c.name) << c.rank;
    EXPECT_EQ(title_id(c.rank), c.title) << c.rank;
  }
  EXPECT_EQ(title_ids(), (std::array<std::int64_t, 7>{900, 901, 902, 903, 904, 905, 906}));
}

TEST(GuildRanks, MembershipIsTheGuildsOwnRosterNotTheCharactersField) {
  Guilds g(guild_json(5, "Oak", {{7, "Ann", 0}, {8, "Bo", 6}}));
  // Both sides must agree: the character names guild 5 and guild 5 lists its id.
  EXPECT_TRUE(of_char(*g, who(7, "Ann", 5)).has_value());
  EXPECT_FALSE(of_char(*g, who(9, "Cy", 5))) << "guild 5 does not list it";
  EXPECT_FALSE(of_char(*g, who(7, "Ann", 0)));
  EXPECT_FALSE(of_char(*g, who(7, "Ann", std::nullopt)));
  EXPECT_FALSE(of_char(*g, who(7, "Ann", 6))) << "no such guild";
  const Guild oak = *get(*g, 5);
  EXPECT_EQ(rank_of(&oak, 8), RANK_SOLDIER);
  EXPECT_EQ(rank_of(&oak, 9), RANK_NONE);
  EXPECT_EQ(rank_of(nullptr, 7), RANK_NONE);
}

TEST(GuildRanks, TheHeadAloneDecidesApplicationsAndOnlyWithAnEntryOfItsOwn) {
  Json headless = guild_json(1, "Oak", {{7, "Ann", 1}, {8, "Bo", 0}});
  // Bo holds rank 0, but the leader entry names 99, who is not in the roster. So 99 is head
  // without the right to approve, and Bo's rank does not stand in for it.
  headless["leader"] = {{"id", 99}, {"name", "Gone"}};
  Guilds g(guild_json(2, "Elm", {{7, "Ann", 2}, {8, "Bo", 1}}, 1), headless);
  const Guild elm = *get(*g, 2);
  EXPECT_TRUE(is_head(&elm, 8));
  EXPECT_FALSE(is_head(&elm, 7));
  EXPECT_TRUE(is_founder(&elm, 7)) << "the founder who handed it on";
  EXPECT_FALSE(may_approve(&elm, 7));
  EXPECT_TRUE(may_approve(&elm, 8));
  EXPECT_EQ(approver_ids(elm), std::vector<std::int64_t>{8});
  const Guild oak = *get(*g, 1);
  EXPECT_TRUE(is_head(&oak, 99));
  EXPECT_FALSE(may_approve(&oak, 99));
  EXPECT_TRUE(approver_ids(oak).empty());
  EXPECT_FALSE(is_head(nullptr, 8));
}

TEST(GuildRanks, GuildNames) {
  EXPECT_EQ(clean_name("  Iron \t\u3000 Oak\n"), "Iron Oak");
  EXPECT_EQ(clean_name(""), "");
  struct Case {
    std::string name;
    bool ok;
  };
  // Length is judged after cleaning and in characters, from 2 to 12: the first case is 13
  // characters raw but 8 once cleaned, and "Ærø Ñandú" passes with 13 bytes. An apostrophe may not
  // come first, though a hyphen may come last.
  for (const Case& c : {Case{"  Iron   Oak ", true},
                        {"A", false},
                        {"Abcdefghijklm", false},
                        {"Abcdefghijkl", true},
                        {"'Oak", false},
                        {"Oak-", true},
                        {"O'Neil", true},
                        {"Oak_Leaf", false},
                        {"Oak!", false},
                        {"42", true},
                        {"Ærø Ñandú", true},
                        {"火龍", true},
                        {"Oak\u2019s", false},
                        {"Oak\u2013Elm", false},
                        {"\u0663\u0664", true},
                        {"Oak\u200b", false}}) {
    EXPECT_EQ(name_ok(c.name), c.ok) << c.name;
  }
}

TEST(GuildRanks, TheRosterRunsByRankThenNameInLowerCaseStably) {
  // (rank, name, id); 255 is a rank off the ladder.
  const std::vector<std::tuple<std::int64_t, std::string, std::int64_t>> rows{
      {6, "bob", 1}, {0, "Zed", 2}, {6, "Alice", 3}, {2, "carl", 4}, {255, "al", 5}, {6, "BOB", 6}};
  const auto order_of = [&]<class Row>() {
    std::vector<Row> in;
    for (const auto& [rank, name, id] : rows) {
      Row r;
      r.rank = static_cast<decltype(r.rank)>(rank);
      r.name = name;
      r.id = static_cast<decltype(r.id)>(id);
      in.push_back(r);
    }
    std::vector<std::int64_t> ids;
    // Bob, Alice and BOB share rank 6: Alice sorts first, and the other two are equal in lower
    // case, so they keep their input order, 1 before 6.
    for (const Row& r : roster_order(in)) ids.push_back(r.id);
    return ids;
  };
  // A rank off the ladder goes last.
  EXPECT_EQ(order_of.template operator()<Member>(), (std::vector<std::int64_t>{2, 4, 3, 1, 6, 5}));
}

TEST(GuildRanks, SettlingRanksMovesAGuildMasterWhoNoLongerLeadsOnce) {
  Guilds g(guild_json(1, "Oak", {{7, "Ann", 0}, {8, "Bo", 1}}, 1), guild_json(2, "Elm", {{9, "Cy", 0}}));
  // Bo leads although Ann holds rank 0, so only Ann's id is returned. The second call finds her
  // already moved.
  EXPECT_EQ(settle_ranks(*g, 1), std::vector<std::int64_t>{7});
  EXPECT_EQ(g.file()["guilds"]["1"]["members"]["7"]["rank"], RANK_COMMANDER);
  EXPECT_TRUE(settle_ranks(*g, 1).empty());
  EXPECT_TRUE(settle_ranks(*g, 2).empty()) << "a Guild Master who leads stays";
}

TEST(GuildRanks, AppliedToListsGuildsByAscendingId) {
  Json nine = guild_json(9, "Oak", {{7, "Ann", 0}});
  nine["applicants"]["20"] = {{"name", "Tim"}, {"since", 1}};
  Json three = guild_json(3, "Elm", {{8, "Bo", 0}});
  three["applicants"]["20"] = {{"name", "Tim"}, {"since", 1}};
  // Guild 9 is handed over before guild 3, so the expected order cannot come from the input.
  Guilds g(nine, three);
  const std::vector<Guild> a = applied_to(*g, 20);
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0].id, 3);
  EXPECT_EQ(a[1].id, 9);
}

}  // namespace
}  // namespace ks2::rules::guilds
