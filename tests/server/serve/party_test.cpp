// The party family through the router on a real character store and the players in play:
// two stored characters in play form a party (the party state lists each by its stored
// record), and the rows' length and stage checks.
#include <gtest/gtest.h>

#include "core/bytes.h"
#include "proto/codes.h"
#include "proto/messages.h"
#include "rules/charnames.h"
#include "server/accounts/lifecycle.h"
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
  const auto seen = players.take(CHAR);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(word_at(seen[0].body, 12 + 40), 1u);  // one applicant
  as(session, ns::SUB_PARTY_DECIDE, u32s({static_cast<std::uint32_t>(other), ns::DECIDE_ACCEPT}));
  const auto joined = players.take(other);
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
