/*
 * Exercises what renaming or deleting a character does to the guilds that hold copies of its name
 * and id. The tests seed a store through the Guilds fixture, call the operation and read the
 * guilds back with get. A deletion also reports what happened in a Forgotten: the guild that was
 * left, the heir if the head went, and whether the guild was disbanded.
 */
#include "rules/guilds/characters.h"

#include <gtest/gtest.h>

#include "rules/guilds/membership.h"
#include "rules/guilds/ranks.h"
#include "rules/guilds/store.h"
#include "tests/rules/guilds/fixture.h"

namespace ks2::rules::guilds {
namespace {

using namespace test_fixture;

TEST(GuildCharacters, ARenameRewritesEveryCopy) {
  Json oak = guild_json(1, "Oak", {{7, "Ann", 0}, {8, "Bo", 6}});
  oak["departed"] = {{"9", {{"name", "Old"}, {"contribute", 5}}}};
  Json elm = guild_json(2, "Elm", {{10, "Cy", 0}});
  elm["applicants"]["7"] = {{"name", "Ann"}, {"since", 1}};
  Guilds g(oak, elm);
  EXPECT_EQ(rename_character(*g, 7, "Anna"), 4) << "founder, leader, member, and an application";
  EXPECT_EQ(get(*g, 1)->founder.name, "Anna");
  EXPECT_EQ(get(*g, 2)->applicants[0].name, "Anna");
  // The entry kept for a member who left is a copy of the name too, and counts as one.
  EXPECT_EQ(rename_character(*g, 9, "Older"), 1);
  EXPECT_EQ(get(*g, 1)->departed[0].name, "Older");
  EXPECT_EQ(rename_character(*g, 99, "Nobody"), 0);
}

TEST(GuildCharacters, ADeletedHeadIsFollowedByTheHighestRankedMember) {
  struct Case {
    const char* what;
    std::vector<MemberSeed> others;
    std::optional<std::int64_t> heir;
  };
  // A lower rank number stands higher, so 3 beats 6 whatever the names. Equal ranks go by name
  // without regard to case, and "Sam" and "sam" then tie, leaving the ids compared as text, where
  // "10" comes before "9".
  const std::vector<Case> cases{
      {"names in lower case", {{20, "bob", 2}, {21, "Alice", 2}}, 21},
      {"rank before name", {{20, "Aaron", 6}, {21, "Zed", 3}}, 21},
      {"ids as text", {{9, "Sam", 4}, {10, "sam", 4}}, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Ann's balance of 300 must outlive her deletion as an entry among the departed.
    std::vector<MemberSeed> members{{7, "Ann", 0, 300}};
    members.insert(members.end(), c.others.begin(), c.others.end());
    Guilds g(guild_json(1, "Oak", members));
    const Forgotten f = forget_character(*g, 7);
    EXPECT_EQ(f.heir, c.heir);
    EXPECT_FALSE(f.disbanded);
    const Guild oak = *get(*g, 1);
    EXPECT_EQ(oak.leader.id, *c.heir);
    EXPECT_EQ(oak.member(*c.heir)->rank, RANK_LEADER);
    EXPECT_EQ(oak.founder.id, 7) << "the founder record stays";
    EXPECT_EQ(oak.departed, (std::vector<Departed>{{7, "Ann", 300}}));
  }
}

TEST(GuildCharacters, DeletingMembersApplicantsAndTheLastOne) {
  Json oak = guild_json(1, "Oak", {{7, "Ann", 0}, {8, "Bo", 6}, {9, "Cy", 6}});
  oak["applicants"]["30"] = {{"name", "Tim"}, {"since", 1}};
  Json elm = guild_json(2, "Elm", {{10, "Di", 0}});
  elm["applicants"]["30"] = {{"name", "Tim"}, {"since", 1}};
  Guilds g(oak, elm);
  const Forgotten plain = forget_character(*g, 8);
  EXPECT_EQ(plain.guild->id, 1);
  EXPECT_FALSE(plain.heir);
  EXPECT_EQ(get(*g, 1)->leader.id, 7);
  // Deleting a mere applicant withdraws it from both guilds, yet reports no guild since it
  // belonged to none.
  const Forgotten applicant = forget_character(*g, 30);
  EXPECT_FALSE(applicant.guild);
  EXPECT_TRUE(get(*g, 1)->applicants.empty());
  EXPECT_TRUE(get(*g, 2)->applicants.empty());
  test::LogCapture log;
  const Forgotten last = forget_character(*g, 10);
  EXPECT_TRUE(last.disbanded);
  EXPECT_EQ(last.guild->name, "Elm");
  EXPECT_FALSE(get(*g, 2));
  EXPECT_TRUE(log.contains("guild 2 'Elm' disbanded: its last member was deleted"));
  const Forgotten none = forget_character(*g, 99);
  EXPECT_FALSE(none.guild);
}

TEST(GuildCharacters, SyncNameAndMemberIds) {
  // The last argument makes the second member, Bo, the leader, while the first, Ann, stays the
  // founder.
  Json oak = guild_json(1, "Oak", {{7, "Ann", 2}, {12, "Bo", 1}}, 1);
  Guilds g(oak);
  // False means nothing needed rewriting, here because the stored name already matches.
  EXPECT_FALSE(sync_name(*g, who(7, "Ann", 1)));
  EXPECT_TRUE(sync_name(*g, who(7, "Anna", 1)));
  const Guild after = *get(*g, 1);
  EXPECT_EQ(after.member(7)->name, "Anna");
  EXPECT_EQ(after.founder.name, "Anna") << "the founder, though it no longer leads";
  EXPECT_EQ(after.leader.name, "Bo");
  EXPECT_FALSE(sync_name(*g, who(9, "Cy")));
  EXPECT_EQ(member_ids(after), (std::vector<std::int64_t>{7, 12}));
}

}  // namespace
}  // namespace ks2::rules::guilds
