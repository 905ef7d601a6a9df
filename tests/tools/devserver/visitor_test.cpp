// The development server's second player, read back by the client's session: she walks
// in, leads a party that holds the character, walks, ends the party and leaves; a party the
// character leaves is gone from her presence; as the second character's guest she joins its
// party and Wren applies.
#include "tools/devserver/visitor.h"

#include <gtest/gtest.h>

#include "client/net/session.h"
#include "tests/support/mirror_frames.h"

namespace ks2::devserver {
namespace {

namespace ns = client::net::session;
using namespace std::chrono_literals;

void feed(test::OfflineSession& o, const std::vector<Reply>& replies) {
  for (const Reply& r : replies) o.feed(r.opcode, r.subop, r.body);
}

TEST(Visitor, WalksInLeadsAPartyAndLeaves) {
  const auto t0 = Clock::now();
  Visitor v(Host{1001, "Ash", 0, 0, 3, 1, 900, 950}, t0, 2s);
  EXPECT_TRUE(v.tick(t0 + 1s).empty());
  EXPECT_EQ(v.due(), t0 + 2s);

  test::OfflineSession o;
  ns::Session& s = o.s;
  feed(o, v.tick(t0 + 2s));
  const ns::RemotePlayer* sable = s.players.find(VISITOR_ID);
  ASSERT_NE(sable, nullptr);
  EXPECT_EQ(sable->name, VISITOR_NAME);
  EXPECT_EQ(sable->guild, VISITOR_GUILD);
  EXPECT_EQ(sable->title, VISITOR_TITLE);
  EXPECT_EQ(sable->map, 1u);
  EXPECT_EQ(sable->x, 900 - 220);
  EXPECT_FALSE(sable->in_party());

  feed(o, v.tick(t0 + 2s + VISITOR_STEP * VISITOR_INVITE_STEP));
  EXPECT_GT(s.players.find(VISITOR_ID)->x, 900 - 220);  // she walked
  EXPECT_TRUE(s.players.find(VISITOR_ID)->is_leader());
  ASSERT_TRUE(s.in_party());
  EXPECT_EQ(s.party_leader_id(), VISITOR_ID);
  ASSERT_EQ(s.party->members.size(), 2u);
  EXPECT_EQ(s.party->members[1].name, "Ash");
  EXPECT_EQ(s.follow_target_id(1001), VISITOR_ID);
  EXPECT_EQ(s.poll_party_notices(), (std::vector<ns::PartyNotice>{{ns::NOTICE_JOINED, 0}}));

  feed(o, v.tick(t0 + 2s + VISITOR_STEP * VISITOR_STEPS));
  EXPECT_TRUE(v.gone());
  EXPECT_EQ(v.due(), std::nullopt);
  EXPECT_FALSE(s.in_party());
  EXPECT_FALSE(s.players.contains(VISITOR_ID));
  EXPECT_EQ(s.poll_party_notices(), (std::vector<ns::PartyNotice>{{ns::NOTICE_DISBANDED, 0}}));
  EXPECT_TRUE(v.tick(t0 + 1h).empty());
}

TEST(Visitor, SaysSomethingOnEveryChannelTheChatWindowShows) {
  const auto t0 = Clock::now();
  Visitor v(Host{1001, "Ash", 0, 0, 3, 1, 900, 950}, t0, 0s);
  test::OfflineSession o;
  ns::Session& s = o.s;
  feed(o, v.tick(t0 + VISITOR_STEP * 10));
  ASSERT_TRUE(s.server_time);
  std::vector<std::uint32_t> channels;
  for (const auto& line : s.chat_lines) {
    if (line.from_id != VISITOR_ID) continue;
    channels.push_back(line.channel);
    if (line.channel == 6) {
      EXPECT_EQ(line.to_id, 1001u);
    }
  }
  EXPECT_EQ(channels, (std::vector<std::uint32_t>{1, 3, 2, 6, 1}));
  EXPECT_EQ(s.chat_lines[s.chat_lines.size() - 1].text.size(), 200u);
  // The linked item's record arrived ahead of its line.
  const auto* link = s.chat_link(4242);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->item["type"], 7003);
}

// The character's leave, as the party rows serve it on her players.
std::vector<Reply> leave(Visitor& v, std::int64_t who) {
  std::vector<Reply> out;
  v.on_loop([&] {
    for (server::world::Push& p : v.players().parties().leave(v.players(), who))
      out.push_back({p.op, p.sub, std::move(p.body)});
  });
  return out;
}

TEST(Visitor, APartyTheCharacterLeftIsGoneFromHerPresence) {
  const auto t0 = Clock::now();
  Visitor v(Host{1001, "Ash", 0, 0, 3, 1, 100, 20}, t0, 0s);
  test::OfflineSession o;
  feed(o, v.tick(t0 + VISITOR_STEP * VISITOR_INVITE_STEP));
  ASSERT_TRUE(o.s.in_party());
  EXPECT_EQ(o.s.players.find(VISITOR_ID)->x, 0);  // a spot west of the map's edge stays on it
  EXPECT_EQ(o.s.poll_party_notices(), (std::vector<ns::PartyNotice>{{ns::NOTICE_JOINED, 0}}));
  feed(o, leave(v, 1001));
  EXPECT_FALSE(o.s.in_party());
  feed(o, v.tick(t0 + VISITOR_STEP * (VISITOR_INVITE_STEP + 1)));
  EXPECT_FALSE(o.s.players.find(VISITOR_ID)->is_leader());
  // The end of her script tells the character nothing more of a party.
  feed(o, v.tick(t0 + VISITOR_STEP * VISITOR_STEPS));
  EXPECT_TRUE(o.s.poll_party_notices().empty());
}

TEST(Visitor, JoinsTheSecondCharactersPartyAndWrenApplies) {
  const auto t0 = Clock::now();
  Visitor v(Host{1002, "Bea", 1, 1, 5, 1, 900, 950, true}, t0, 0s);
  test::OfflineSession o;
  feed(o, v.tick(t0 + VISITOR_STEP * VISITOR_INVITE_STEP));
  ASSERT_TRUE(o.s.in_party());
  EXPECT_EQ(o.s.party_leader_id(), 1002u);
  ASSERT_EQ(o.s.party->members.size(), 2u);
  EXPECT_EQ(o.s.party->members[1].name, VISITOR_NAME);
  ASSERT_EQ(o.s.party->applicants.size(), 1u);
  EXPECT_EQ(o.s.party->applicants[0].name, APPLICANT_NAME);
  EXPECT_FALSE(o.s.players.find(VISITOR_ID)->is_leader());
  // At the end she leaves the character's party, which stays.
  feed(o, v.tick(t0 + VISITOR_STEP * VISITOR_STEPS));
  ASSERT_TRUE(o.s.in_party());
  EXPECT_EQ(o.s.party->members.size(), 1u);
}

}  // namespace
}  // namespace ks2::devserver
