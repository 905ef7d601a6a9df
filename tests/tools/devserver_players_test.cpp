// Two players over real connections: what another player's request left for a player
// reaches it before the answer to a request it sends afterwards, as it was made. (The
// merge of the answers with the frames left waiting: the world's tests.)
#include "tests/tools/devserver_players.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "client/headless/player.h"
#include "rules/chat/chat.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_company.h"
#include "tools/devserver/server.h"

namespace ks2::devserver {
namespace {

namespace headless = client::headless;

// Where the Local line `text` of `from` stands among the lines `p` was shown (-1: not shown).
int shown_at(headless::Player& p, std::string_view from, std::string_view text) {
  int at = 0;
  for (const auto& l : p.session().chat_lines) {
    if (l.channel == rules::chat::LOCAL && l.from_name == from && l.text == text) return at;
    ++at;
  }
  return -1;
}

TEST(DevServerPlayers, ALineLeftForAPlayerBeforeItSpeaksReachesItBeforeItsOwnLine) {
  test::TempDir state;
  DevServer server(test::players_server(state.path()));
  auto ash = test::own_player(server, "order", "Orderash");
  auto bo = test::own_player(server, "order", "Orderbo");
  ASSERT_EQ(ash->map(), bo->map());
  const std::uint32_t bo_id = bo->character().id;
  ash->wait_for("Bo's arrival", [&] { return ash->session().players.contains(bo_id); });

  // Each round Bo speaks, and once its own line is back (the server has left Ash the line)
  // Ash speaks at once: Bo's line was made first, so Ash is shown it first, whether it
  // comes with Ash's next pass or with the answer to Ash's own line. The rounds keep to the
  // chat's pace.
  for (int round = 0; round < 3; ++round) {
    const std::string ping = "ping " + std::to_string(round), pong = "pong " + std::to_string(round);
    if (round > 0)
      bo->pump_for(std::chrono::milliseconds(static_cast<int>(rules::chat::RATE_SECONDS * 1000) + 100));
    ASSERT_TRUE(bo->session().say(rules::chat::LOCAL, ping));
    bo->wait_for("Bo's own line", [&] { return shown_at(*bo, "Orderbo", ping) >= 0; });
    ASSERT_TRUE(ash->session().say(rules::chat::LOCAL, pong));
    ash->wait_for("both lines", [&] {
      return shown_at(*ash, "Orderash", pong) >= 0 && shown_at(*ash, "Orderbo", ping) >= 0;
    });
    EXPECT_LT(shown_at(*ash, "Orderbo", ping), shown_at(*ash, "Orderash", pong)) << "round " << round;
  }
}

}  // namespace
}  // namespace ks2::devserver
