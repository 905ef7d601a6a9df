// The party family through the router on a real character store and the players in play:
// two stored characters in play form a party (the party state lists each by its stored
// record), the others on the map see each step's pennant and flags, the rows' length and
// stage checks, and a side the operator takes out of play leaves its party at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "core/bytes.h"
#include "proto/codes.h"
#include "proto/messages.h"
#include "rules/charnames.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/character/survival.h"
#include "server/serve/connection.h"
#include "server/serve/handlers/families.h"
#include "server/world/parties.h"
#include "tests/server/serve/serve_fixture.h"

namespace ks2::server::serve {
namespace {

using namespace test_fixture;
using accounts::test_fixture::CHAR;
using core::Json;
namespace ns = proto;

struct PartyRequests : ServeRig {
  void SetUp() override {
    ServeRig::SetUp();
    router.add(party_rows());
    const std::string other_id = accounts::test_fixture::identity('b');
    other = accounts::create_character(*rig, other_id, "Bo", 2, 1)["id"].get<std::int64_t>();
    (*rig->record(other_id, other))["level"] = 17;
    players.enter({.character = CHAR, .account = 1, .name = "Ab", .spot = {1, 1650, 1250}});
    players.enter({.character = other, .account = 2, .name = "Bo", .spot = {1, 1660, 1250}});
    // Both were told on their map at their arrival.
    players.find(CHAR)->told_map = 1;
    players.find(other)->told_map = 1;
    them = session;
    them.identity = other_id;
    them.character = other;
  }
  std::vector<Answer> as(Session& who, std::uint16_t sub, core::Bytes body, Routed* why = nullptr) {
    ctx->out.take();
    const Routed r = router.dispatch(who, *ctx, proto::QKFrame(proto::SERVER_ACK, sub, ns::OP_WORLD, body));
    if (why) *why = r;
    return ctx->out.take();
  }
  // What `who` was pushed of the party (its state and notices), the others' records left out.
  std::vector<world::Push> party_pushes(std::int64_t who) {
    std::vector<world::Push> out = players.take(who);
    std::erase_if(out, [](const world::Push& p) { return p.sub == ns::SUB_PLAYER_HERE; });
    return out;
  }
  // The presence records `who` was pushed, as (character, flags, party id).
  std::vector<std::array<std::uint32_t, 3>> records(std::int64_t who) {
    std::vector<std::array<std::uint32_t, 3>> out;
    for (const world::Push& p : players.take(who))
      if (p.sub == ns::SUB_PLAYER_HERE)
        out.push_back({word_at(p.body, 0), word_at(p.body, 28), word_at(p.body, 32)});
    return out;
  }
  static std::vector<std::uint32_t> notices(const std::vector<Answer>& out) {
    std::vector<std::uint32_t> codes;
    for (const Answer& a : out)
      if (a.sub == ns::SUB_PARTY_NOTICE) codes.push_back(word_at(a.body, 0));
    return codes;
  }
  Router router;
  Session them;
  std::int64_t other = 0;
};

TEST_F(PartyRequests, TwoStoredPlayersFormAPartyListedByTheirRecords) {
  const auto made = as(session, ns::SUB_PARTY_CREATE, {});
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(word_at(made[0].body, 0), static_cast<std::uint32_t>(CHAR));
  // The party request to a real player in play is answered.
  Routed why{};
  EXPECT_EQ(notices(as(them, ns::SUB_PARTY_APPLY, u32s({static_cast<std::uint32_t>(CHAR)}), &why)),
            (std::vector<std::uint32_t>{ns::NOTICE_APPLIED}));
  EXPECT_EQ(why, Routed::SERVED);
  const auto seen = party_pushes(CHAR);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(word_at(seen[0].body, 12 + 40), 1u);  // one applicant
  as(session, ns::SUB_PARTY_DECIDE, u32s({static_cast<std::uint32_t>(other), ns::DECIDE_ACCEPT}));
  const auto joined = party_pushes(other);
  ASSERT_EQ(joined.size(), 2u);
  EXPECT_EQ(notices(joined), (std::vector<std::uint32_t>{ns::NOTICE_JOINED}));
  // Bo's record as the store holds it: a Mage, a woman, level 17, its name.
  const core::Bytes& state = joined[0].body;
  ASSERT_GE(state.size(), 16u + 80u);
  EXPECT_EQ(word_at(state, 8), 2u);
  const std::size_t bo = 12 + 40;
  EXPECT_EQ(word_at(state, bo), static_cast<std::uint32_t>(other));
  EXPECT_EQ(word_at(state, bo + 4), 2u);
  EXPECT_EQ(word_at(state, bo + 8), 1u);
  EXPECT_EQ(word_at(state, bo + 12), 17u);
  EXPECT_EQ(rules::charnames::decode(core::ByteView(state).subspan(bo + 24, 16)), "Bo");
  EXPECT_EQ(players.find(other)->party, CHAR);
  // A member's kick is refused; its leave is served.
  EXPECT_EQ(notices(as(them, ns::SUB_PARTY_KICK, u32s({static_cast<std::uint32_t>(CHAR)}))),
            (std::vector<std::uint32_t>{ns::NOTICE_NOT_LEADER}));
  as(them, ns::SUB_PARTY_LEAVE, {}, &why);
  EXPECT_EQ(why, Routed::SERVED);
  EXPECT_FALSE(players.find(other)->party);
}

// The operator takes the leader or the member out of play: the party ends or loses it at
// once, the one left told, and the one taken out is gone from its map.
TEST_F(PartyRequests, ASideTakenOutOfPlayLeavesItsPartyAtOnce) {
  const struct {
    const char* what;
    std::int64_t account;  // 1: Ab, the leader; 2: Bo, the member
  } cases[] = {{"the leader", 1}, {"the member", 2}};
  OnlineAccounts online;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [id, account, name] : {std::tuple{CHAR, 1, "Ab"}, std::tuple{other, 2, "Bo"}})
      if (!players.in_play(id)) {
        players.enter({.character = id, .account = account, .name = name, .spot = {1, 1650, 1250}});
        players.find(id)->told_map = 1;
      }
    as(session, ns::SUB_PARTY_CREATE, {});
    as(them, ns::SUB_PARTY_APPLY, u32s({static_cast<std::uint32_t>(CHAR)}));
    as(session, ns::SUB_PARTY_DECIDE, u32s({static_cast<std::uint32_t>(other), ns::DECIDE_ACCEPT}));
    ASSERT_EQ(players.find(other)->party, CHAR);
    (void)players.take(CHAR);
    (void)players.take(other);
    const std::int64_t out = c.account == 1 ? CHAR : other, stays = c.account == 1 ? other : CHAR;
    EXPECT_EQ(take_out_of_play(*ctx, online, c.account, ""), std::vector<std::int64_t>{out});
    EXPECT_FALSE(players.in_play(out));
    // A leader's party ends with it; a leader left alone keeps its own.
    EXPECT_EQ(players.find(stays)->party.has_value(), stays == CHAR);
    const auto told = players.take(stays);
    EXPECT_TRUE(std::ranges::any_of(told, [](const world::Push& p) { return p.sub == ns::SUB_PARTY_STATE; }))
        << "the one left is told its party's state";
    EXPECT_TRUE(std::ranges::any_of(told, [](const world::Push& p) { return p.sub == ns::SUB_PLAYER_GONE; }))
        << "and sees the other gone";
  }
}

// The lead is not handed to a member in a Survival Test (a run on its stored record): the
// leader is told why and the party stays as it was.
TEST_F(PartyRequests, TheLeadIsNotHandedToAMemberInASurvivalTest) {
  const auto c = static_cast<std::uint32_t>(CHAR), o = static_cast<std::uint32_t>(other);
  as(session, ns::SUB_PARTY_CREATE, {});
  as(them, ns::SUB_PARTY_APPLY, u32s({c}));
  as(session, ns::SUB_PARTY_DECIDE, u32s({o, ns::DECIDE_ACCEPT}));
  (*rig->record(them.identity, other))[std::string(accounts::SURVIVAL_RUN_FIELD)] =
      Json{{"start", 1}, {"won", 0}};
  const std::vector<Answer> out = as(session, ns::SUB_PARTY_TRANSFER, u32s({o}));
  ASSERT_EQ(notices(out), (std::vector<std::uint32_t>{ns::NOTICE_NO_TRANSFER}));
  const auto told = std::ranges::find_if(out, [](const Answer& a) { return a.sub == ns::SUB_PARTY_NOTICE; });
  EXPECT_EQ(word_at(told->body, 4), ns::TRANSFER_SURVIVAL);
  EXPECT_EQ(players.find(other)->party, std::optional<std::int64_t>(CHAR)) << "the party keeps its leader";
}

// The leader's pennant and a member's flag stand in the presence record: each step that
// changes them tells the fresh record to the other on the map (a step that changes none
// tells nothing), so that a party made by a player standing still can be applied to.
TEST_F(PartyRequests, EachStepTellsTheOthersTheFlagsItChanged) {
  using Seen = std::vector<std::array<std::uint32_t, 3>>;
  const auto c = static_cast<std::uint32_t>(CHAR), o = static_cast<std::uint32_t>(other);
  as(session, ns::SUB_PARTY_CREATE, {});
  EXPECT_EQ(records(other), (Seen{{c, ns::PRESENCE_LEADER, c}}));
  EXPECT_TRUE(records(CHAR).empty());
  as(them, ns::SUB_PARTY_APPLY, u32s({c}));
  EXPECT_TRUE(records(CHAR).empty());
  EXPECT_TRUE(records(other).empty());
  as(session, ns::SUB_PARTY_DECIDE, u32s({o, ns::DECIDE_ACCEPT}));
  EXPECT_EQ(records(CHAR), (Seen{{o, ns::PRESENCE_MEMBER, c}}));
  EXPECT_TRUE(records(other).empty());
  // The lead handed over renumbers the party: both records change.
  as(session, ns::SUB_PARTY_TRANSFER, u32s({o}));
  EXPECT_EQ(records(CHAR), (Seen{{o, ns::PRESENCE_LEADER, o}}));
  EXPECT_EQ(records(other), (Seen{{c, ns::PRESENCE_MEMBER, o}}));
  // The leader's leave disbands it: neither shows a flag.
  as(them, ns::SUB_PARTY_LEAVE, {});
  EXPECT_EQ(records(CHAR), (Seen{{o, 0, 0}}));
  EXPECT_EQ(records(other), (Seen{{c, 0, 0}}));
  // A refused step changes nothing and tells nothing.
  as(them, ns::SUB_PARTY_KICK, u32s({c}));
  EXPECT_TRUE(records(CHAR).empty());
  EXPECT_TRUE(records(other).empty());
}

// A leader who logs off takes its party apart: the one left is told to the others on the
// map without its flag, as a leave over the row tells it; a member's log-off changes no
// flag but its own and tells nothing of the others.
TEST_F(PartyRequests, ALeaderLoggingOffTellsTheOthersTheFlagsItsPartyLost) {
  using Seen = std::vector<std::array<std::uint32_t, 3>>;
  const auto o = static_cast<std::uint32_t>(other);
  constexpr std::int64_t WATCHER = 90;
  players.enter({.character = WATCHER, .account = 3, .name = "Cy", .spot = {1, 1670, 1250}});
  players.find(WATCHER)->told_map = 1;
  const auto join = [&](Session& leader, Session& member) {
    as(leader, ns::SUB_PARTY_CREATE, {});
    as(member, ns::SUB_PARTY_APPLY, u32s({static_cast<std::uint32_t>(*leader.character)}));
    as(leader, ns::SUB_PARTY_DECIDE,
       u32s({static_cast<std::uint32_t>(*member.character), ns::DECIDE_ACCEPT}));
    for (const std::int64_t p : {CHAR, other, WATCHER}) records(p);
  };
  join(them, session);
  party_left_play(*ctx, CHAR, [&] { players.leave(CHAR); });
  EXPECT_TRUE(players.parties().leads(other));
  EXPECT_TRUE(records(WATCHER).empty());
  EXPECT_TRUE(records(other).empty());

  players.enter({.character = CHAR, .account = 1, .name = "Ab", .spot = {1, 1650, 1250}});
  players.find(CHAR)->told_map = 1;
  as(them, ns::SUB_PARTY_LEAVE, {});
  join(session, them);
  party_left_play(*ctx, CHAR, [&] { players.leave(CHAR); });
  EXPECT_FALSE(players.find(CHAR));
  EXPECT_FALSE(players.parties().in_party(other));
  EXPECT_EQ(records(WATCHER), (Seen{{o, 0, 0}}));
}

TEST_F(PartyRequests, TheRowsCheckLengthAndStage) {
  struct Case {
    std::string name;
    std::uint16_t sub;
    core::Bytes body;
    Stage stage;
    Routed routed;
  };
  const std::vector<Case> cases = {
      {"apply too short", ns::SUB_PARTY_APPLY, core::Bytes(3, 0), Stage::World, Routed::SHORT},
      {"decide too short", ns::SUB_PARTY_DECIDE, core::Bytes(7, 0), Stage::World, Routed::SHORT},
      {"kick too short", ns::SUB_PARTY_KICK, {}, Stage::World, Routed::SHORT},
      {"transfer too short", ns::SUB_PARTY_TRANSFER, core::Bytes(2, 0), Stage::World, Routed::SHORT},
      {"create on the roster", ns::SUB_PARTY_CREATE, {}, Stage::Roster, Routed::STAGE},
      {"leave on the roster", ns::SUB_PARTY_LEAVE, {}, Stage::Roster, Routed::STAGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session.stage = c.stage;
    Routed why{};
    EXPECT_TRUE(as(session, c.sub, c.body, &why).empty());
    EXPECT_EQ(why, c.routed);
    EXPECT_FALSE(players.parties().in_party(CHAR));
  }
}

}  // namespace
}  // namespace ks2::server::serve
