// Friendship from items on the development server, two players over real connections: a
// crystal ball handed to the wedding priest adds the bond's friendship only with the
// friend in the giver's party beside it, a rose only for the spouse there; a gift item
// given to a friend adds its friendship for each one given. A refused token stays in the
// bag. The points are kept across a restart.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/headless/player.h"
#include "proto/codes.h"
#include "rules/friends/bonds.h"
#include "rules/friends/lists.h"
#include "rules/items/bond.h"
#include "rules/marriage/rules.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/counts.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_company.h"
#include "tests/tools/devserver_players.h"
#include "tools/devserver/server.h"

namespace ks2::devserver {
namespace {

namespace headless = client::headless;
namespace items = rules::items;
namespace sa = server::accounts;
using core::Json;

constexpr std::int64_t PRIEST = rules::marriage::WEDDING_PRIEST;
constexpr std::int64_t ROSE = items::ROSES[0], BALL = items::CRYSTAL_BALLS[0];
constexpr std::int64_t CANDY = items::GIFT_POINTS[0].first, CANDY_POINTS = items::GIFT_POINTS[0].second;

struct BondItems : ::testing::Test {
  void SetUp() override { start(); }
  void TearDown() override {
    lead.reset();
    mate.reset();
    server.reset();
  }
  void start() { server = std::make_unique<DevServer>(test::players_server(state.path())); }
  std::unique_ptr<headless::Player> player(const std::string& name, bool fresh) {
    return test::own_player(*server, "bonds", name, 0, fresh, 60.0);
  }
  std::int64_t points() {
    return server->core().call(
        [&] { return rules::friends::friendship(server->core().friends().store(), lead_id, mate_id); });
  }
  // The lead's stored count of `type` and the bag slot of the first stack (-1: none).
  std::pair<std::int64_t, std::int64_t> lead_holds(std::int64_t type) {
    return test::on_stored(*server, lead_id, [&](sa::CharacterStore& s, const std::string& who) {
      const Json& c = *s.record(who, lead_id);
      std::int64_t slot = -1;
      for (std::int64_t i = 0; i < 96 && slot < 0; ++i)
        if (const Json* e = sa::bag_entry(c, i); e && e->value("type", std::int64_t{0}) == type) slot = i;
      return std::pair{sa::count_items(c, Json(type)), slot};
    });
  }
  // A token handed to the priest: whether he took it.
  bool hand_to_priest(std::int64_t type) {
    auto& s = lead->session();
    (void)s.poll_give_results();
    EXPECT_TRUE(s.talk(PRIEST));
    EXPECT_TRUE(s.give_gifts(PRIEST, {{lead_holds(type).second, 1}}));
    const auto r = test::first_polled(*lead, "the priest's answer", [&] { return s.poll_give_results(); });
    return r.result == proto::GIVE_ACCEPTED;
  }

  test::TempDir state;
  std::unique_ptr<DevServer> server;
  std::unique_ptr<headless::Player> lead, mate;
  std::int64_t lead_id = 0, mate_id = 0;
};

TEST_F(BondItems, TokensAtThePriestAndGiftsToAFriendAddFriendship) {
  lead = player("Bondlead", true);
  mate = player("Bondmate", true);
  lead_id = lead->character().id;
  mate_id = mate->character().id;
  server->core().call([&] { rules::friends::add(server->core().friends().store(), mate_id, lead_id); });
  ASSERT_TRUE(test::on_stored(*server, lead_id, [&](sa::CharacterStore& s, const std::string& who) {
    return sa::add_item(s, who, lead_id, BALL, 2).has_value() &&
           sa::add_item(s, who, lead_id, ROSE, 2).has_value() &&
           sa::add_item(s, who, lead_id, CANDY, 3).has_value();
  }));
  lead->walk({{1300, 960}}, 1.0);

  // The friend is not in the party yet: the priest takes nothing.
  EXPECT_FALSE(hand_to_priest(BALL));
  EXPECT_EQ(lead_holds(BALL).first, 2);
  EXPECT_EQ(points(), 0);

  test::form_party(*lead, *mate);
  if (testing::Test::HasFatalFailure()) return;
  struct Step {
    const char* what;
    std::int64_t type;
    bool married;
    bool taken;
    std::int64_t points;  // the pair's friendship after
  };
  const std::vector<Step> steps{
      {"a crystal ball for a friend", BALL, false, true, items::BOND_POINTS},
      {"a rose for a friend who is no spouse", ROSE, false, false, items::BOND_POINTS},
      {"a rose for the spouse", ROSE, true, true, 2 * items::BOND_POINTS},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    if (st.married)
      server->core().call([&] { rules::friends::marry(server->core().friends().store(), lead_id, mate_id); });
    const std::int64_t had = lead_holds(st.type).first;
    EXPECT_EQ(hand_to_priest(st.type), st.taken);
    EXPECT_EQ(lead_holds(st.type).first, had - (st.taken ? 1 : 0));
    EXPECT_EQ(points(), st.points);
  }

  // Two of the three sweets given to the friend.
  ASSERT_TRUE(lead->session().give_to_player(mate_id, 0, {{lead_holds(CANDY).second, 2}}));
  lead->wait_for("the sweets given", [&] { return lead_holds(CANDY).first == 1; });
  EXPECT_EQ(points(), 2 * items::BOND_POINTS + 2 * CANDY_POINTS);

  const std::int64_t kept = points();
  lead.reset();
  mate.reset();
  server.reset();
  start();
  EXPECT_EQ(points(), kept);
}

}  // namespace
}  // namespace ks2::devserver
