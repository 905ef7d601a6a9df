// The Survival Test's claim of a party on the development server, two players on their own
// accounts over TLS: the leader's claim pays the member on its map as it pays the leader,
// each from its own Reputation, and the member's purse is told to it in play.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "client/headless/player.h"
#include "rules/survival/survival.h"
#include "rules/survival/wire.h"
#include "server/accounts/character/growth.h"
#include "server/accounts/character/survival.h"
#include "server/accounts/store/record.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_company.h"
#include "tools/devserver/core.h"
#include "tools/devserver/server.h"

namespace ks2::devserver {
namespace {

namespace sa = server::accounts;
namespace sv = rules::survival;
using core::Json;

// The stored record of `id` changed by `f` on the server's loop.
void edit(DevServer& server, std::int64_t id, const std::function<void(Json&)>& f) {
  ServerCore& core = server.core();
  ASSERT_TRUE(core.call([&] {
    const auto hit = core.characters().find_character_by_id(Json(id));
    if (!hit) return false;
    core.characters().edit(hit->identity, id, [&](Json& c) {
      f(c);
      return 0;
    });
    return true;
  }));
}

TEST(DevSurvivalParty, TheLeadersClaimPaysTheMemberOnItsMap) {
  test::TempDir state;
  std::optional<DevServer> server;
  server.emplace(test::players_server(state.path()));
  auto lead = test::own_player(*server, "sv", "Survlead");
  auto mate = test::own_player(*server, "sv", "Survmate");
  const std::int64_t l = lead->character().id, m = mate->character().id;
  for (const std::int64_t id : {l, m})
    edit(*server, id, [](Json& c) {
      c["level"] = sv::MIN_LEVEL;
      c["reputation"] = 20;
    });
  edit(*server, l, [](Json& c) {
    c[std::string(sa::SURVIVAL_RUN_FIELD)] = Json{{"start", 1}, {"won", 5}, {"full", false}};
  });
  test::form_party(*lead, *mate);
  if (testing::Test::HasFatalFailure()) return;
  const std::int64_t lead_gold = sa::int_field(test::stored_record(*server, l), "gold");
  const std::int64_t mate_gold = sa::int_field(test::stored_record(*server, m), "gold");

  ASSERT_TRUE(lead->session().survival_request(sv::ACTION_CLAIM));
  const sv::State claimed =
      test::first_polled(*lead, "the claim's state", [&] { return lead->session().poll_survival(); });
  EXPECT_EQ(claimed.code, sv::CODE_CLAIMED);
  const std::int64_t paid = sa::int_field(test::stored_record(*server, l), "gold") - lead_gold;
  EXPECT_GT(paid, 0);
  // The member's purse, as the server tells it in play.
  mate->wait_for("the member's pay",
                 [&] { return static_cast<std::int64_t>(mate->session().gold) == mate_gold + paid; });
  const Json member = test::stored_record(*server, m);
  EXPECT_EQ(sa::int_field(member, "gold"), mate_gold + paid);
  EXPECT_EQ(sa::int_field(member, "reputation"), 20 - sv::reputation_cost(5));
  EXPECT_FALSE(member.contains(std::string(sa::SURVIVAL_RUN_FIELD)));
  lead->quit();
  mate->quit();
}

}  // namespace
}  // namespace ks2::devserver
