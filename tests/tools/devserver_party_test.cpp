// A party of two players on their own accounts over real connections, each side read back
// through the client's own session: one makes a party, the other applies and is taken in,
// the leader walks and the server holds the member behind it; the member's leave ends its
// party on both sides. (The party's rules: the world's and the request layer's tests.)
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/headless/player.h"
#include "proto/codes.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_company.h"
#include "tests/tools/devserver_players.h"
#include "tests/tools/devserver_state.h"
#include "tools/devserver/server.h"

namespace ks2::devserver {
namespace {

namespace headless = client::headless;

std::unique_ptr<headless::Player> own_player(const DevServer& server, const std::string& name) {
  return test::own_player(server, "party", name, 0, true, test::player_options(server).timeout);
}

// Where the server holds a character in play.
server::world::Spot held(DevServer& server, std::int64_t id) {
  return server.core().call([&] {
    const server::world::Player* p = server.core().players().find(id);
    return p ? p->spot : server::world::Spot{};
  });
}

TEST(DevParty, TwoPlayersFormAPartyAndTheMemberFollowsTheLeadersWalk) {
  test::TempDir state;
  DevServer server(test::players_server(state.path()));
  auto lead = own_player(server, "Partlead");
  auto member = own_player(server, "Partmember");
  const std::int64_t lead_id = lead->character().id, member_id = member->character().id;

  test::form_party(*lead, *member);
  if (testing::Test::HasFatalFailure()) return;
  EXPECT_EQ(member->session().party_leader_id(), lead_id);
  EXPECT_EQ(member->session().follow_target_id(member_id), lead_id);

  // The leader walks a little way; the server holds the member on the leader's trail.
  const auto start = lead->spot();
  const server::world::Spot before = held(server, member_id);
  lead->walk({{start.x + 150, start.y}});
  const server::world::Spot now = held(server, member_id);
  EXPECT_NE(now, before);
  EXPECT_EQ(now.map, lead->map());
  EXPECT_GT(now.x, static_cast<std::int64_t>(start.x));
  EXPECT_LT(now.x, static_cast<std::int64_t>(start.x + 150));  // behind the leader
  EXPECT_EQ(now.y, static_cast<std::int64_t>(start.y));

  ASSERT_TRUE(member->session().party_leave());
  member->wait_for("the party left", [&] { return !member->session().in_party(); });
  lead->wait_for("the member gone",
                 [&] { return lead->session().party && lead->session().party->members.size() == 1; });
}

}  // namespace
}  // namespace ks2::devserver
