// A Master's won fight beside its Disciple on the development server, two players on their
// own accounts: the pact made at the enlist officer, the two in one party win the guard's
// practice fight, and the fight counts for the Disciple on the Master's record (one fight,
// its points, the Master's Redeem Points), kept across a restart.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <optional>
#include <string>

#include "client/headless/player.h"
#include "rules/mentor/pact.h"
#include "server/accounts/character/growth.h"
#include "server/accounts/store/record.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_company.h"
#include "tools/devserver/core.h"
#include "tools/devserver/server.h"

namespace ks2::devserver {
namespace {

namespace mentor = rules::mentor;
namespace sa = server::accounts;
namespace ns = client::net::session;
using core::Json;

constexpr std::int64_t OFFICER = 9010;

void set_level(DevServer& server, std::int64_t id, std::int64_t level) {
  ServerCore& core = server.core();
  ASSERT_TRUE(core.call([&] {
    const auto hit = core.characters().find_character_by_id(Json(id));
    return hit && sa::admin_set_level(core.characters(), hit->identity, id, level);
  }));
}

TEST(DevMentorFight, AMastersWinBesideItsDiscipleCountsForItAndIsKept) {
  test::TempDir state;
  std::optional<DevServer> server;
  server.emplace(test::players_server(state.path()));
  auto master = test::own_player(*server, "mf", "Mentcor");
  auto newcomer = test::own_player(*server, "mf", "Mentdul");
  const std::int64_t m = master->character().id, d = newcomer->character().id;
  set_level(*server, m, mentor::MASTER_MIN_LEVEL);
  set_level(*server, d, 10);
  test::form_party(*master, *newcomer);
  if (testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(test::talk_seen(*server, *master, OFFICER));
  ASSERT_TRUE(master->session().request_enlist());
  EXPECT_EQ(
      test::first_polled(*master, "the enlist answer", [&] { return master->session().poll_enlist_acks(); }),
      (ns::EnlistAck{mentor::ENLIST_OK, {"Mentdul"}}));
  const std::int64_t points = sa::int_field(test::stored_record(*server, m), "redeem_points");
  // The pact opens the Master's own quest.
  EXPECT_EQ(core::member(core::member(test::stored_record(*server, m), "quests"),
                         std::to_string(mentor::MENTOR_QUEST))
                .value("state", ""),
            "active");

  auto master_fights = std::async(std::launch::async, [&] { return master->fight(test::PRACTICE_ASK); });
  EXPECT_TRUE(newcomer->fight_started(newcomer->wait_fight(client::net::session::FightKind::Start)).won());
  ASSERT_TRUE(master_fights.get().won());

  const auto counted = [&](const Json& record) {
    const Json& disciples = core::member(record, "disciples");
    ASSERT_TRUE(disciples.is_array() && disciples.size() == 1) << record.dump();
    EXPECT_EQ(sa::int_field(disciples[0], "id"), d);
    EXPECT_EQ(sa::int_field(disciples[0], "fights"), 1);
    EXPECT_EQ(sa::int_field(disciples[0], "points"), mentor::POINTS_PACT + mentor::POINTS_PER_FIGHT);
    EXPECT_EQ(sa::int_field(record, "redeem_points"), points + mentor::POINTS_PER_FIGHT);
  };
  master->wait_for("the fight counted", [&] {
    const Json record = test::stored_record(*server, m);
    const Json& disciples = core::member(record, "disciples");
    return disciples.is_array() && !disciples.empty() && sa::int_field(disciples[0], "fights") > 0;
  });
  counted(test::stored_record(*server, m));
  master->quit();
  newcomer->quit();
  master.reset();
  newcomer.reset();
  server.reset();
  server.emplace(test::players_server(state.path()));
  counted(test::stored_record(*server, m));
}

}  // namespace
}  // namespace ks2::devserver
