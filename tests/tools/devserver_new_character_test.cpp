// What a new account's first character bears on the development server, over TLS: the
// kit's materials (the crafting stock, the purse, the pets), but no trade, forging level
// or title it has not earned; a development account's character is the world's forger.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/headless/player.h"
#include "core/json.h"
#include "server/accounts/character/titles.h"
#include "server/accounts/crafting/forging.h"
#include "server/accounts/store/record.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tests/tools/devserver_rig.h"
#include "tools/devserver/play.h"
#include "tools/devserver/server.h"

namespace ks2::test {
namespace {

using core::Json;
namespace sa = server::accounts;

TEST(DevServerNewCharacter, ANewAccountsCharacterBearsOnlyWhatItEarned) {
  TempDir state;
  devserver::DevServer server(players_server(state.path()));
  auto p = own_player(server, "newcomer", "Nuvo", true);
  const std::int64_t id = p->character().id;
  ASSERT_TRUE(p->session().request_status());
  p->wait_for("the titles", [&] { return p->session().titles_version > 0; });
  EXPECT_TRUE(p->session().titles.empty());
  EXPECT_EQ(p->session().title, 0u) << "no title worn over the name";
  const Json c = stored_record(server, id);
  EXPECT_EQ(sa::forging_type_of(&c), "") << "no trade taken up";
  EXPECT_EQ(sa::int_field(c, "forging_exp"), 0);
  EXPECT_TRUE(sa::held_titles(c).empty());
  // The materials are its all the same: the crafting stock from the bag's second page.
  EXPECT_TRUE(c["inventory"].contains(std::to_string(devserver::DEV_CRAFTING_SLOT)));
  EXPECT_FALSE(c["pets"].empty());
  p->quit();

  // The development account's character is the world's weapon forger, with its titles.
  auto dev = dev_player(server, 60.0);
  const Json z = stored_record(server, ZAREDIR);
  EXPECT_EQ(sa::forging_type_of(&z), "weapon");
  EXPECT_EQ(sa::forging_level_of(&z), devserver::DEV_FORGING_LEVEL);
  EXPECT_FALSE(sa::held_titles(z).empty());
  dev->quit();
}

}  // namespace
}  // namespace ks2::test
