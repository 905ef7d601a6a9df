// Rumours told to players already in the world on the development server, two players on
// their own accounts over TLS: a scroll given to the Messenger reaches the other player's
// list at once, and a listener's belief reaches the spreader's own rumours (its believers
// and the count still needed) without either of them asking.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "client/headless/player.h"
#include "rules/rumors/rumors.h"
#include "server/accounts/bag.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_company.h"
#include "tools/devserver/server.h"

namespace ks2::test {
namespace {

namespace rumor = rules::rumors;

constexpr std::uint32_t MESSENGER = rumor::MESSENGER_NPC;
constexpr std::uint32_t GOSSIP = 154;  // a listener of the start map
constexpr std::uint32_t SCROLL = rumor::SURVIVAL_RUMOR;
constexpr std::int64_t START_MAP = 1;

TEST(DevServerRumorPush, APlayerInTheWorldIsToldOfARumourAsItChanges) {
  // Two believers, so that one belief leaves the rumour standing with one more needed.
  const ScopedEnv two{"KS2_RUMOR_BELIEVERS", "2"};
  rumor::testing::reset();
  TempDir state;
  devserver::DevServer server(players_server(state.path()));
  std::int64_t a = 0, b = 0;
  {
    auto spreader = own_player(server, "rp", "Spreada");
    auto listener = own_player(server, "rp", "Listenb");
    a = spreader->character().id;
    b = listener->character().id;
    spreader->quit();
    listener->quit();
  }
  // The spreader by the Messenger with a scroll, the listener by a gossip.
  ASSERT_TRUE(set_down(server, a, START_MAP, {1750, 1060}));
  ASSERT_TRUE(set_down(server, b, START_MAP, {1140, 1140}));
  ASSERT_TRUE(on_stored(server, a, [&](server::accounts::CharacterStore& store, const std::string& id) {
    return server::accounts::add_item(store, id, a, SCROLL, 1).has_value();
  }));
  auto spreader = own_player(server, "rp", "Spreada", 0, false);
  auto listener = own_player(server, "rp", "Listenb", 0, false);

  ASSERT_TRUE(talk_seen(server, *spreader, MESSENGER));
  std::optional<std::uint32_t> slot;
  for (const auto& [at, stack] : spreader->bag())
    if (stack.first == SCROLL) slot = at;
  ASSERT_TRUE(slot);
  ASSERT_TRUE(spreader->session().use_item(*slot, MESSENGER));
  const rumor::Hearable told{static_cast<std::uint32_t>(a), SCROLL, "Spreada"};
  listener->wait_for("the rumour spread", [&] {
    const auto& heard = listener->session().rumors;
    return std::ranges::find(heard, told) != heard.end();
  });

  ASSERT_TRUE(talk_seen(server, *listener, GOSSIP));
  ASSERT_TRUE(listener->session().vote_rumor(a, SCROLL, true, GOSSIP));
  const rumor::Mine now{SCROLL, 1, 1};
  spreader->wait_for("the belief counted", [&] {
    const auto& mine = spreader->session().my_rumors;
    return mine.size() == 1 && mine[0] == now;
  });
  spreader->quit();
  listener->quit();
  rumor::testing::reset();
}

}  // namespace
}  // namespace ks2::test
