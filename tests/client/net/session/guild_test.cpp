// The two guild requests byte for byte through the scripted TLS server, the arguments
// they refuse, and nothing sent while the link is down; the pushes as the guild rules
// build them from a stored guild, whole and cut at every length; the playing character's
// roster record and a party member by id.
#include <gtest/gtest.h>

#include "client/net/session.h"
#include "core/error.h"
#include "core/files.h"
#include "core/json.h"
#include "rules/guilds/records.h"
#include "rules/guilds/store.h"
#include "rules/guilds/wire.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/request_recorder.h"
#include "tests/support/temp_dir.h"

namespace ks2::client::net::session {
namespace {

using core::Bytes;
namespace guilds = rules::guilds;

// The two out-of-range donations run first on purpose: had either sent a frame, it would sit at
// index 0 of the recording and every comparison below would be off by one.
TEST(GuildRequests, EachSendsItsExactBodyAndRefusedOnesSendNothing) {
  test::RequestRecorder rec(3);
  ASSERT_TRUE(rec.ready());
  Session& s = rec.session();
  EXPECT_FALSE(s.guild_request(guilds::ACTION_DONATE, -1));  // logged, nothing thrown or sent
  // 1LL << 32 is one past what four bytes can hold, while the 0xFFFFFFFF donated below is the
  // largest value that still fits and has to go out unchanged.
  EXPECT_FALSE(s.guild_request(guilds::ACTION_DONATE, 1LL << 32));
  EXPECT_TRUE(s.guild_request(guilds::ACTION_FOUND, 9003, "Oak Leaf"));
  EXPECT_TRUE(s.guild_request(guilds::ACTION_DONATE, 0xFFFFFFFFLL));
  EXPECT_TRUE(s.guild_info());
  const auto got = rec.frames();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].key(), std::make_pair(OP_GUILD, SUB_GUILD_REQUEST));
  // Numbers go out as four bytes with the low one first, so 9003, which is 0x232B, reads 2B 23 00
  // 00. The text comes next and a 0 byte ends the body; the donation has no text, so that 0 alone
  // follows its amount.
  EXPECT_EQ(got[0].body,
            test::cat({Bytes{1, 0, 0, 0, 0x2B, 0x23, 0, 0}, test::text_bytes("Oak Leaf"), Bytes{0}}));
  EXPECT_EQ(got[1].body, (Bytes{12, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0}));
  EXPECT_EQ(got[2].key(), std::make_pair(OP_GUILD, SUB_GUILD_INFO));
  EXPECT_EQ(got[2].body, (Bytes{0, 0, 0, 0}));
}

TEST(GuildRequests, NothingGoesOutWhileDisconnected) {
  test::OfflineSession o;
  EXPECT_FALSE(o.s.guild_request(guilds::ACTION_LIST));
  EXPECT_FALSE(o.s.guild_info());
}

TEST(GuildPushes, TheRulesBodiesWholeAndCut) {
  test::TempDir dir;
  const core::Json head{{"id", 41}, {"name", "Bo"}};
  // The gold and exp here are both above 4,294,967,295, the 32-bit limit. Gold has to come back
  // whole, while exp is held at the limit.
  core::Json doc{{"next_id", 8},
                 {"guilds",
                  {{"7",
                    {{"id", 7},
                     {"name", "Oak"},
                     {"founder", head},
                     {"leader", head},
                     {"gold", 5'000'000'000LL},
                     {"exp", 6'000'000'000LL},
                     {"level", 3},
                     {"gods", {4, 9}},
                     {"message", {"Hello"}},
                     {"members", {{"41", {{"name", "Bo"}, {"rank", 1}, {"contribute", 70}, {"major", 4}}}}},
                     {"applicants", {{"50", {{"name", "Cy"}, {"since", 1}}}}}}}}}};
  dir.write("guilds.json", core::dump_json(doc));
  guilds::GuildStore store(guilds::Settings{dir.path() / "guilds.json", 0.0, {.sync = false}});
  // Copied out of the lookup result, so the roster can be built from the guild's own record of
  // member 41.
  const guilds::Guild oak = *guilds::get(store, 7);
  const Bytes state = guilds::state_body(guilds::state_of(store, 7, 41));
  const Bytes roster = guilds::roster_body({7,
                                            {guilds::member_record(41, *oak.member(41), 90, 1, 0, 0)},
                                            {guilds::member_record(50, {.name = "Cy"}, 31, 2, 1, 0)}});
  // Built for character 50, who is among the stored applicants, which is why the row read back
  // below is marked as applied.
  const Bytes list = guilds::list_body(guilds::all_guilds(store), 50);
  const Bytes result = guilds::result_body({guilds::REFUSED, guilds::ACTION_APPLY, 7, "Already applied."});

  test::OfflineSession o;
  Session& s = o.s;
  // 41 is both the stored leader and a member row of the roster, so the head check and guild_me()
  // below have someone to find.
  s.my_char_id = 41;
  o.feed(OP_GUILD, SUB_GUILD_STATE, state);
  o.feed(OP_GUILD, SUB_GUILD_ROSTER, roster);
  o.feed(OP_GUILD, SUB_GUILD_LIST, list);
  o.feed(OP_GUILD, SUB_GUILD_RESULT, result);
  ASSERT_TRUE(s.in_guild());
  EXPECT_EQ(s.guild->gold, 5'000'000'000ULL);
  EXPECT_EQ(s.guild->exp, 0xFFFFFFFFu);  // saturated, not refused
  EXPECT_EQ(s.guild->major, 4u);
  EXPECT_EQ(s.guild_gods(), (std::vector<std::uint32_t>{4, 9}));  // 9 names no god: its readers skip it
  EXPECT_TRUE(s.is_guild_head());
  EXPECT_TRUE(s.guild_applicants_waiting());
  EXPECT_EQ(s.guild_me()->level, 90u);
  ASSERT_EQ(s.guild_list.size(), 1u);
  EXPECT_TRUE(s.guild_list[0].applied);
  // This poll also empties the queue. The loop below takes a non-empty poll as proof that a push
  // was read, so a result left over here would make the first short cut look accepted.
  EXPECT_EQ(s.poll_guild_results().at(0).text, "Already applied.");
  // Every cut: the short ones are dropped and the last good state stays; the rest read what is whole.
  for (const auto& [sub, body, least] : {std::tuple{SUB_GUILD_STATE, state, guilds::STATE_HEAD},
                                         std::tuple{SUB_GUILD_ROSTER, roster, std::size_t{8}},
                                         std::tuple{SUB_GUILD_LIST, list, std::size_t{4}},
                                         std::tuple{SUB_GUILD_RESULT, result, std::size_t{12}}}) {
    for (std::size_t n = 0; n < body.size(); ++n) {
      // The two counters are added so that one comparison notices a change in either. Results move
      // neither counter, hence the extra poll in the check below.
      const std::uint64_t before = s.guild_version + s.guild_list_version;
      o.feed(OP_GUILD, sub, Bytes(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(n)));
      const bool read = s.guild_version + s.guild_list_version != before || !s.poll_guild_results().empty();
      // The limit is the fixed head of each kind, not its full length: a roster cut at 7 bytes is
      // dropped, and one cut at 8 counts as read although its rows are gone.
      EXPECT_EQ(read, n >= least) << sub << " cut at " << n;
    }
    // The longest cut above is still one byte short, so the whole body is fed again. Without this
    // the checks after the loop would see a truncated guild.
    o.feed(OP_GUILD, sub, body);
  }
  EXPECT_EQ(s.guild->major, 4u);
  EXPECT_EQ(s.guild_list.size(), 1u);
}

TEST(Lookups, GuildMeAndPartyMember) {
  test::OfflineSession o;
  Session& s = o.s;
  EXPECT_FALSE(s.guild_me());
  GuildRoster roster;
  roster.members = {GuildMember{.id = 0, .rank = 1}, GuildMember{.id = 8, .rank = 2}};
  s.guild_roster = roster;
  // An id of 0 gets no special treatment: it is matched like any other, so the member with id 0 is
  // found.
  EXPECT_EQ(s.guild_me()->rank, 1u);  // my_char_id still 0
  s.my_char_id = 8;
  EXPECT_EQ(s.guild_me()->rank, 2u);
  s.my_char_id = 9;
  // A roster is present but holds only ids 0 and 8, so the lookup comes back empty just as it does
  // with no roster at all.
  EXPECT_FALSE(s.guild_me());
  PartyState party{1, 2, {{2}, {5}}};
  EXPECT_EQ(party.member(5)->id, 5u);
  EXPECT_FALSE(party.member(6));
}

}  // namespace
}  // namespace ks2::client::net::session
