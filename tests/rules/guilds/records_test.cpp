// The guild's state, roster and result pushes: whole bodies round-trip; short tails,
// unfinished board lines and hostile counts read only what is whole.
#include "rules/guilds/records.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "rules/guilds/wire.h"
#include "tests/support/wire_bytes.h"

namespace ks2::rules::guilds {
namespace {

using core::Bytes;
using test::wire::cat;
using test::wire::u32s;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

GuildState a_guild() {
  GuildState g;
  g.id = 7;
  g.my_rank = 1;
  g.gold = 5000000000ULL;
  g.name = "Oak Leaf";
  g.message = {"Welcome", "\xe4\xb8\xad"};
  g.gods = {2, 5};
  g.god_losses = 1;
  g.god_cap = 3;
  g.minor = 4;
  g.balance = 70;
  g.service = 9;
  return g;
}

TEST(GuildRecords, StateTailsComeWholeOrNotAtAll) {
  const Bytes whole = state_body(a_guild());
  EXPECT_EQ(parse_state(whole), a_guild());  // major NO_ROW reads as nothing
  EXPECT_FALSE(parse_state(Bytes(99, 0)));
  const GuildState none = *parse_state(Bytes(100, 0));
  EXPECT_EQ(none.id, 0u);
  EXPECT_THAT(none.gods, IsEmpty());
  EXPECT_FALSE(none.balance);
  EXPECT_FALSE(parse_state(test::wire::cut(whole, whole.size() - 8))->service);
  EXPECT_THAT(parse_state(test::wire::cut(whole, whole.size() - 9))->gods, IsEmpty());
  // A god count that passes 32 bits when multiplied does not wrap.
  Bytes huge = test::wire::cut(whole, 100 + 8 + 4);
  huge = cat({huge, u32s({0xFFFFFFFF}), Bytes(40, 0)});
  EXPECT_THAT(parse_state(huge)->gods, IsEmpty());
  // Three lines announced, two whole: the rest is taken as the gods tail, which is short.
  Bytes unfinished = test::wire::cut(state_body(a_guild()), 96);
  unfinished = cat({unfinished, u32s({3}), test::wire::text("a"), Bytes{0}, test::wire::text("b"), Bytes{0},
                    test::wire::text("cut")});
  EXPECT_THAT(parse_state(unfinished)->message, ElementsAre("a", "b"));
}

TEST(GuildRecords, RosterReadsWholeRecordsAndTheRebirthTail) {
  Roster r;
  r.id = 7;
  r.members = {Member{.id = 40, .rank = 0, .name = "Ann"}, Member{.id = 41, .name = "Bo"}};
  r.applicants = {Member{.id = 50, .name = "Cy"}};
  Bytes body = cat({roster_body(r), u32s({2, 41, 3, 99, 1})});
  const Roster read = *parse_roster(body);
  EXPECT_EQ(read.members[1].reborn, 3u);
  EXPECT_EQ(read.members[0].reborn, 0u);
  ASSERT_EQ(read.applicants.size(), 1u);
  EXPECT_FALSE(parse_roster(Bytes(7, 0)));
  EXPECT_THAT(parse_roster(u32s({7, 0xFFFFFFFF}))->members, IsEmpty());
  EXPECT_THAT(parse_roster(test::wire::cut(roster_body(r), 8 + MEMBER_RECORD + 10))->applicants, IsEmpty());
}

TEST(GuildRecords, ResultTextStopsAtItsNul) {
  EXPECT_EQ(parse_result(result_body({2, ACTION_APPLY, 7, "No."})), (Result{2, ACTION_APPLY, 7, "No."}));
  EXPECT_EQ(parse_result(u32s({0, 1, 2}))->text, "");
  EXPECT_FALSE(parse_result(Bytes(11, 0)));
}

}  // namespace
}  // namespace ks2::rules::guilds
