// A player over a real connection sends refused slash commands as fast as it can, the
// development world's moderator commands and the developer's alike: the log holds a line a
// minute for that player, not a line a refusal.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "client/headless/player.h"
#include "rules/chat/chat.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_company.h"
#include "tests/tools/devserver_players.h"
#include "tools/devserver/server.h"

namespace ks2::devserver {
namespace {

TEST(DevServerRefusalLines, RefusedSlashCommandsWriteALineAMinuteAPlayer) {
  test::TempDir state;
  test::LogCapture log;
  DevServer server(test::players_server(state.path()));
  // Each player floods refused lines of one kind; its lines are summed apart from the other's.
  struct Case {
    const char* name;
    const char* typed;
    const char* logged;
  };
  const std::vector<Case> cases{
      {"Refuserone", "/item 21060 1", "refused: no developer character"},
      {"Refusertwo", "/resetpin Oak", "is no moderator: its command"},
  };
  constexpr int FLOOD = 300;
  for (const Case& c : cases) {
    auto p = test::own_player(server, "rl", c.name);
    for (int i = 0; i < FLOOD; ++i) {
      ASSERT_TRUE(p->session().say(rules::chat::LOCAL, c.typed)) << c.typed << " " << i;
      if (i % 20 == 0) p->pump_for(std::chrono::milliseconds(1));
    }
    p->pump_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(p->connected()) << c.name;
    std::size_t lines = 0;
    for (const auto& l : log.lines()) lines += l.text.find(c.logged) != std::string::npos ? 1 : 0;
    EXPECT_EQ(lines, 1u) << c.typed << ": " << FLOOD << " refusals";
  }
}

}  // namespace
}  // namespace ks2::devserver
