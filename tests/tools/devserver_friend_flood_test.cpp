// Two players over real connections: one sends its friend a flood of friend messages while
// the friend reads nothing; the messages go at the chat's pace, each alone, so the friend
// stays connected and reads them afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "client/headless/player.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_company.h"
#include "tests/tools/devserver_players.h"
#include "tools/devserver/server.h"

namespace ks2::devserver {
namespace {

TEST(DevServerFriendFlood, AFriendMessageFloodLeavesTheReceiverConnected) {
  test::TempDir state;
  DevServer server(test::players_server(state.path()));
  auto ash = test::own_player(server, "flood", "Floodash");
  auto bo = test::own_player(server, "flood", "Floodbo");
  const std::uint32_t bo_id = bo->character().id;
  ash->wait_for("Bo's arrival", [&] { return ash->session().players.contains(bo_id); });
  ASSERT_TRUE(ash->session().friend_add(bo_id));
  ash->wait_for("Bo on the Buddy tab", [&] {
    const auto& tab = ash->session().friend_buddies;
    return std::ranges::any_of(tab, [&](const auto& f) { return f.id == bo_id; });
  });

  // Far more than the whole box, as fast as Ash can send them, with Bo reading nothing.
  constexpr int FLOOD = 2000;
  const std::string filler(100, 'x');
  for (int i = 0; i < FLOOD; ++i) {
    ASSERT_TRUE(ash->session().friend_send(bo_id, std::to_string(i) + " " + filler)) << i;
    if (i % 100 == 0) ash->pump_for(std::chrono::milliseconds(1));
  }
  ash->pump_for(std::chrono::milliseconds(500));

  // Bo reads now: still connected, and holding the first message that went.
  const auto first = [&] {
    return std::ranges::any_of(bo->session().friend_mail,
                               [](const auto& m) { return m.text.starts_with("0 "); });
  };
  bo->wait_for("the first message", first);
  bo->pump_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(bo->connected());
  EXPECT_TRUE(ash->connected());
  EXPECT_TRUE(first());
}

}  // namespace
}  // namespace ks2::devserver
