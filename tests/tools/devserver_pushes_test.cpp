// What the development server pushes a player as it plays, over TLS into the client's own
// session: the reserve and the Vault at the entry, the reserve again after a Source is used
// and after a fight, and a Vault piece's seated gems and Holy lines opened at the teller.
#include <gtest/gtest.h>

#include <memory>

#include "client/net/session/consts.h"
#include "rules/bank.h"
#include "rules/items/chests.h"
#include "server/accounts/bag/bag.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tools/devserver/characters.h"
#include "tools/devserver/server.h"

namespace ks2::devserver {
namespace {

namespace rb = rules::bank;
using core::Json;

constexpr std::uint32_t ZAREDIR = 1001;
constexpr std::int64_t TELLER = 216;
constexpr std::uint32_t VAULT_SLOT = 70;
constexpr std::int64_t SOURCE = rules::items::SOURCES[0].type;  // HP into the reserve

// The reserve the HUD's bars read; the Vault's gems and Holy lines its cards read; the
// reserve after a Source and after the guard's practice fight.
TEST(DevServerPushes, APlayerIsToldItsReserveAndItsVaultsPieces) {
  test::TempDir state;
  DevServer server(test::players_server(state.path()));
  // Between the teller and the guard, in reach of both.
  ASSERT_TRUE(place_dev_character(server.core(), ZAREDIR, 1, 940, 1050));
  {
    // The first entry (the starting kit handed) tells the reserve and the Vault as they stand.
    auto first = test::dev_player(server, 15.0);
    first->wait_for("the entry's reserve and Vault", [&] {
      return first->session().reserve.has_value() && first->session().bank.has_value();
    });
    EXPECT_EQ(*first->session().reserve, (proto::Reserve{0, 0, 0, 0}));
    first->quit();
  }
  test::on_stored(server, ZAREDIR, [](server::accounts::CharacterStore& store, const std::string& identity) {
    Json& c = *store.record(identity, ZAREDIR);
    c["reserve"] = Json{{"hp", 5000}, {"hp_cap", 5000}, {"mp", 0}, {"mp_cap", 0}};
    c["bank"]["items"][std::to_string(VAULT_SLOT)] =
        Json{{"type", 30001}, {"qty", 1}, {"gems", {11, 12}}, {"holy", {{"base", {{"b", "str", 9}}}}}};
    store.save(identity);
    return server::accounts::add_item(store, identity, ZAREDIR, SOURCE, 1).has_value();
  });
  auto p = test::dev_player(server, 15.0);
  auto& s = p->session();
  p->wait_for("the stored reserve", [&] { return s.reserve && s.reserve->hp == 5000; });
  EXPECT_EQ(s.reserve->hp_cap, 5000u);

  // The Source: the reserve grows by its 999999 HP (what the bar took from it at once aside).
  std::optional<std::uint32_t> slot;
  for (const auto& [at, stack] : p->bag())
    if (stack.first == SOURCE) slot = at;
  ASSERT_TRUE(slot);
  ASSERT_TRUE(s.use_item(*slot));
  p->wait_for("the reserve after the Source", [&] { return s.reserve->hp_cap == 5000u + 999999u; });

  // The Vault opened at the teller: its piece's gems and lines ride the state push.
  ASSERT_TRUE(s.talk(TELLER));
  ASSERT_TRUE(s.bank_request(rb::ACTION_UNLOCK, TELLER));
  p->wait_for("the open Vault", [&] { return s.bank && s.bank->open; });
  EXPECT_EQ(s.bank->gems[VAULT_SLOT], (std::vector<std::uint32_t>{11, 12}));
  ASSERT_TRUE(s.bank->holy.contains(VAULT_SLOT));
  EXPECT_EQ(s.bank->holy[VAULT_SLOT]["base"].dump(), R"([["b","str",9]])");
  s.bank_request(rb::ACTION_CLOSE);

  // The fight's settlement tops the bars up from the reserve, and says what it left.
  s.reserve.reset();
  p->fight(test::PRACTICE_ASK);
  p->wait_for("the reserve after the fight", [&] { return s.reserve.has_value(); });
  p->quit();
}

}  // namespace
}  // namespace ks2::devserver
