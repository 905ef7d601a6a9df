// Rumours told to players already in the world on the development server, two players on
// their own accounts over TLS: a scroll given to the Messenger reaches the other player's
// list at once, and a listener's belief reaches the spreader's own rumours (its believers
// and the count still needed) without either of them asking; and a rumour whose hour ends
// while both stand idle is struck by the server's own clock, its spreader told it died
// down and both pushed their lists without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/headless/player.h"
#include "core/json.h"
#include "rules/rumors/rumors.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/store/record.h"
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

// Two players on their own accounts, back in the world: the spreader by the Messenger, to
// whom it gave a Rumor Scroll, and the listener by a gossip, told the rumour. Two believers,
// so that one belief leaves the rumour standing with one more needed.
struct DevServerRumorPush : ::testing::Test {
  void SetUp() override {
    rumor::testing::reset();
    server.emplace(players_server(state.path()));
    std::int64_t b = 0;
    {
      auto s = own_player(*server, "rp", "Spreada");
      auto l = own_player(*server, "rp", "Listenb");
      a = s->character().id;
      b = l->character().id;
      s->quit();
      l->quit();
    }
    ASSERT_TRUE(set_down(*server, a, START_MAP, {1750, 1060}));
    ASSERT_TRUE(set_down(*server, b, START_MAP, {1140, 1140}));
    ASSERT_TRUE(on_stored(*server, a, [&](server::accounts::CharacterStore& store, const std::string& id) {
      return server::accounts::add_item(store, id, a, SCROLL, 1).has_value();
    }));
    spreader = own_player(*server, "rp", "Spreada", 0, false);
    listener = own_player(*server, "rp", "Listenb", 0, false);
    ASSERT_TRUE(talk_seen(*server, *spreader, MESSENGER));
    std::optional<std::uint32_t> slot;
    for (const auto& [at, stack] : spreader->bag())
      if (stack.first == SCROLL) slot = at;
    ASSERT_TRUE(slot);
    ASSERT_TRUE(spreader->session().use_item(*slot, MESSENGER));
    listener->wait_for("the rumour spread", [&] { return hears(); });
  }
  void TearDown() override {
    if (!HasFailure()) {
      spreader->quit();
      listener->quit();
    }
    rumor::testing::reset();
  }
  // The listener's list holds the spreader's rumour.
  bool hears() {
    const rumor::Hearable told{static_cast<std::uint32_t>(a), SCROLL, "Spreada"};
    const auto& heard = listener->session().rumors;
    return std::ranges::find(heard, told) != heard.end();
  }

  const ScopedEnv two{"KS2_RUMOR_BELIEVERS", "2"};
  TempDir state;
  std::optional<devserver::DevServer> server;
  std::int64_t a = 0;
  std::unique_ptr<headless::Player> spreader, listener;
};

TEST_F(DevServerRumorPush, APlayerInTheWorldIsToldOfARumourAsItChanges) {
  ASSERT_TRUE(talk_seen(*server, *listener, GOSSIP));
  ASSERT_TRUE(listener->session().vote_rumor(a, SCROLL, true, GOSSIP));
  const rumor::Mine now{SCROLL, 1, 1};
  spreader->wait_for("the belief counted", [&] {
    const auto& mine = spreader->session().my_rumors;
    return mine.size() == 1 && mine[0] == now;
  });
}

TEST_F(DevServerRumorPush, ARumourWhoseHourEndsWhileNobodyActsIsStruckAndToldToBoth) {
  spreader->wait_for("its own rumour", [&] { return spreader->session().my_rumors.size() == 1; });
  std::vector<std::uint32_t> codes = spreader->session().poll_rumor_codes();
  // The rumour was given an hour ago, save two seconds: its hour ends while both stand idle.
  ASSERT_TRUE(on_stored(*server, a, [&](server::accounts::CharacterStore& store, const std::string& id) {
    core::Json* c = store.record(id, a);
    const auto spread = static_cast<std::int64_t>(std::time(nullptr)) - rumor::SPREAD_SECONDS + 2;
    (*c)["rumors"][std::to_string(SCROLL)]["spread"] = spread;
    store.rumor_watch().due = 0;  // the rumours' watch learns of the edit made behind it
    store.save(id);
    return true;
  }));
  spreader->wait_for("the rumour died down", [&] {
    for (const std::uint32_t code : spreader->session().poll_rumor_codes()) codes.push_back(code);
    return spreader->session().my_rumors.empty() &&
           std::ranges::find(codes, rumor::CODE_EXPIRED) != codes.end();
  });
  listener->wait_for("the rumour gone from the list", [&] { return !hears(); });
  EXPECT_FALSE(stored_record(*server, a)["rumors"].contains(std::to_string(SCROLL)));
}

}  // namespace
}  // namespace ks2::test
