// A pet out in a fight on the development server, over TLS: its release is refused while
// the fight runs, so the fight's end pays with the pet still on the page; once the fight is
// over the same release goes through.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "client/headless/player.h"
#include "core/json.h"
#include "proto/codes.h"
#include "server/accounts/pets/pets.h"
#include "server/accounts/store/record.h"
#include "server/combat/constants.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tests/tools/devserver_rig.h"
#include "tools/devserver/server.h"

namespace ks2::test {
namespace {

using core::Json;

bool on_page(devserver::DevServer& server, std::int64_t uid) {
  Json c = stored_record(server, ZAREDIR);
  return server::accounts::find_pet(c, uid) != nullptr;
}

TEST(DevServerPetFight, APetOutInAFightIsNotReleasedUntilTheFightIsOver) {
  TempDir state;
  devserver::DevServer server(players_server(state.path()));
  auto p = dev_player(server, 60.0);
  p->wait_for("the pet table", [&] { return !p->session().pets.empty(); });
  const Json before = stored_record(server, ZAREDIR);
  const Json* out = server::accounts::field(before, "active_pet");
  ASSERT_TRUE(out && out->is_number_integer()) << "the development character fights with a pet";
  const auto uid = out->get<std::int64_t>();

  ASSERT_TRUE(p->session().talk(PRACTICE_ASK.npc));
  ASSERT_TRUE(p->session().request_fight(PRACTICE_ASK.fight));
  p->wait_fight(client::net::session::FightKind::Start);
  ASSERT_TRUE(p->session().pet_command(static_cast<std::uint32_t>(uid), proto::PET_CMD_RELEASE));
  p->session().send_fight_action({.cmd = server::combat::CMD_FLEE});
  p->wait_fight(client::net::session::FightKind::End);
  EXPECT_TRUE(on_page(server, uid)) << "kept through the fight";

  ASSERT_TRUE(p->session().pet_command(static_cast<std::uint32_t>(uid), proto::PET_CMD_RELEASE));
  p->wait_for("the release", [&] { return !on_page(server, uid); });
  p->quit();
}

}  // namespace
}  // namespace ks2::test
