// Players over real connections: one asks another to trade and cancels the ask as fast as
// he can send, again and again; the other hears of the asks at the chat's pace, not at the
// asker's speed, and the asker is told to wait.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <string>

#include "client/headless/player.h"
#include "rules/chat/chat.h"
#include "rules/trade.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_company.h"
#include "tests/tools/devserver_players.h"
#include "tools/devserver/server.h"

namespace ks2::devserver {
namespace {

TEST(DevServerTradeFlood, AsksAndCancelsReachTheOtherAtTheChatsPace) {
  test::TempDir state;
  DevServer server(test::players_server(state.path()));
  auto asker = test::own_player(server, "tf", "Tfasker");
  auto other = test::own_player(server, "tf", "Tfother");
  const std::uint32_t other_id = other->character().id;
  asker->wait_for("the other's arrival", [&] { return asker->session().players.contains(other_id); });
  std::size_t told = 0;  // the notices the other heard
  const auto count = [&] { told += other->session().poll_trade_notices().size(); };
  constexpr int FLOOD = 400;
  const auto begun = std::chrono::steady_clock::now();
  for (int i = 0; i < FLOOD; ++i) {
    ASSERT_TRUE(asker->session().trade_ask(other_id)) << i;
    ASSERT_TRUE(asker->session().trade_action(rules::trade::ACTION_CANCEL)) << i;
    asker->pump_for(std::chrono::milliseconds(0));
    if (i % 10 == 0) {
      other->pump_for(std::chrono::milliseconds(1));
      count();
    }
  }
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
  for (int i = 0; i < 50; ++i) {
    other->pump_for(std::chrono::milliseconds(10));
    asker->pump_for(std::chrono::milliseconds(0));
    count();
  }
  EXPECT_TRUE(other->connected());
  EXPECT_GE(told, 1u) << "the first ask is heard";
  // An ask and its cancel for each ask let through, each ask holding the next for two of the
  // chat's waits (its own line and its cancel's).
  EXPECT_LE(told, 2 * static_cast<std::size_t>(took / (2 * rules::chat::RATE_SECONDS) + 2))
      << FLOOD << " asks and cancels in " << took << " s";
}

}  // namespace
}  // namespace ks2::devserver
