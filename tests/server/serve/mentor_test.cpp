// The enlist officer's ENLIST through the router on a real character store, the party being
// the Master's party in play: served only in the world at an officer talked to in reach; an
// enlist with nobody in the Master's party (whoever talks to the officer beside it), or with no
// one who may become a Disciple, changes no record and tells nobody; a pact takes a party
// newcomer standing elsewhere, answers the Master with its state and titles and leaves the
// Disciple its own.
#include <gtest/gtest.h>

#include "core/bytes.h"
#include "rules/mentor/pact.h"
#include "rules/npcgate.h"
#include "server/accounts/character/lifecycle.h"
#include "server/serve/handlers/families.h"
#include "server/world/parties.h"
#include "tests/server/serve/serve_fixture.h"

namespace ks2::server::serve {
namespace {

using namespace test_fixture;
using accounts::test_fixture::CHAR;
using core::Json;
namespace ns = proto;
namespace mentor = rules::mentor;

constexpr std::int64_t BO = 3, OFFICER = 600;

struct Enlist : ServeRig {
  Router router;
  std::string bo_id = accounts::test_fixture::identity('b');
  void SetUp() override {
    ServeRig::SetUp();
    put_json("npcs.json", Json::parse(R"({"npcs": [
      {"id": 342, "map": "Map001", "x": 1450, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"gems": "imbue"}]}}}},
      {"id": 600, "map": "Map001", "x": 1700, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"enlist": true}]}}}}]})"));
    rules::npcgate::testing::reset();
    router.add(mentor_rows());
    accounts::create_character(*rig, bo_id, "Bo", 0, 0);
    live()["level"] = 40;
    session.talk = OFFICER;
    players.enter({.character = CHAR, .name = "Ab"});
    players.find(CHAR)->talk = OFFICER;
  }
  Json& bo() { return *rig->record(bo_id, BO); }
  // Bo in play at `level`, talking to `npc`, in Ab's party when `party`.
  void bo_beside(std::int64_t level, bool party = true, std::int64_t npc = OFFICER) {
    bo()["level"] = level;
    players.enter({.character = BO, .name = "Bo"});
    players.find(BO)->talk = npc;
    if (!party) return;
    world::Parties& parties = players.parties();
    if (!parties.in_party(CHAR)) (void)parties.create(players, {.id = CHAR, .name = "Ab"});
    (void)parties.invite(players, CHAR, {.id = BO, .name = "Bo"});
    (void)players.take(CHAR);
    (void)players.take(BO);
  }
  std::optional<std::uint32_t> reason(const std::vector<Answer>& out) {
    const Answer* a = find(out, ns::OP_QUEST, ns::SUB_ENLIST_ACK);
    if (!a || a->body.size() < 4) return std::nullopt;
    return core::load_u32(a->body.data());
  }
};

TEST_F(Enlist, TheRowWantsTheWorldAndTheOfficer) {
  Routed why{};
  session.stage = Stage::Roster;
  EXPECT_TRUE(ask(router, ns::OP_QUEST, ns::SUB_ENLIST, {}, &why).empty());
  EXPECT_EQ(why, Routed::STAGE);
  session.stage = Stage::World;
  session.talk = GEM_MASTER;
  EXPECT_TRUE(ask(router, ns::OP_QUEST, ns::SUB_ENLIST, {}, &why).empty());
  EXPECT_EQ(why, Routed::NPC);
  session.talk = OFFICER;
  EXPECT_EQ(reason(ask(router, ns::OP_QUEST, ns::SUB_ENLIST, {}, &why)), mentor::ENLIST_NO_PARTY);
  EXPECT_EQ(why, Routed::SERVED);
}

TEST_F(Enlist, AnEnlistWithNoCandidateChangesNothing) {
  const struct {
    const char* what;
    std::optional<std::int64_t> bo_level;  // nothing: Bo not in play
    bool in_party;                         // Bo in Ab's party
    std::uint32_t reason;
  } cases[] = {
      {"nobody beside", std::nullopt, false, mentor::ENLIST_NO_PARTY},
      {"in the party, past a Disciple's levels", 40, true, mentor::ENLIST_NO_CANDIDATE},
      {"a newcomer at the officer beside him, in no party", 10, false, mentor::ENLIST_NO_PARTY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.bo_level) bo_beside(*c.bo_level, c.in_party);
    const Json ab_before = live(), bo_before = bo();
    EXPECT_EQ(reason(ask(router, ns::OP_QUEST, ns::SUB_ENLIST, {})), c.reason);
    EXPECT_EQ(live(), ab_before);
    EXPECT_EQ(bo(), bo_before);
    EXPECT_TRUE(players.take(BO).empty());
    players.leave(BO);
  }
}

TEST_F(Enlist, APactTellsBothSidesFromTheStore) {
  bo_beside(10, true, GEM_MASTER);  // a party newcomer, talking to another NPC
  const auto out = ask(router, ns::OP_QUEST, ns::SUB_ENLIST, {});
  EXPECT_EQ(reason(out), mentor::ENLIST_OK);
  EXPECT_NE(find(out, ns::OP_QUEST, ns::SUB_MENTOR_STATE), nullptr);
  EXPECT_NE(find(out, ns::OP_STATUS_TABLE, ns::SUB_TITLES), nullptr);
  EXPECT_EQ(mentor::active_disciples(live()).size(), 1u);
  const auto told = players.take(BO);
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0].sub, ns::SUB_MENTOR_STATE);
  EXPECT_EQ(told[1].sub, ns::SUB_TITLES);
}

}  // namespace
}  // namespace ks2::server::serve
