// Players over real connections: one sends its friend a flood of friend messages while the
// friend reads nothing; the messages go at the chat's pace, each alone, so the friend stays
// connected and reads them afterwards. Five beside a sixth add and delete it as fast as they
// can send: the sixth is told of their adds at their pace, not at their senders' speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "client/headless/player.h"
#include "rules/chat/chat.h"
#include "rules/friends/lists.h"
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

TEST(DevServerFriendFlood, AddsAndDeletesReachTheOtherAtTheChatsPace) {
  test::TempDir state;
  DevServer server(test::players_server(state.path()));
  auto six = test::own_player(server, "floodsix", "Floodsix");
  const std::uint32_t six_id = six->character().id;
  std::vector<std::unique_ptr<client::headless::Player>> senders;
  for (const char c : std::string("abcde")) {
    senders.push_back(test::own_player(server, std::string("flood") + c, std::string("Floods") + c));
    senders.back()->wait_for("the sixth's arrival",
                             [&] { return senders.back()->session().players.contains(six_id); });
  }
  std::size_t told = 0;  // the adds the sixth was told of
  const auto count = [&] {
    for (const auto& n : six->session().poll_friend_notices())
      told += n.code == rules::friends::ADDED_YOU ? 1 : 0;
  };
  constexpr int FLOOD = 100;
  const auto begun = std::chrono::steady_clock::now();
  for (int i = 0; i < FLOOD; ++i) {
    for (auto& s : senders) {
      ASSERT_TRUE(s->session().friend_add(six_id));
      ASSERT_TRUE(s->session().friend_remove(six_id));
      s->pump_for(std::chrono::milliseconds(0));
    }
    six->pump_for(std::chrono::milliseconds(1));
    count();
  }
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
  for (int i = 0; i < 50; ++i) {
    six->pump_for(std::chrono::milliseconds(10));
    count();
  }
  EXPECT_TRUE(six->connected());
  EXPECT_GE(told, senders.size()) << "each sender's first add is told";
  EXPECT_LE(told, senders.size() * static_cast<std::size_t>(took / rules::chat::RATE_SECONDS + 2))
      << FLOOD << " adds of each sender in " << took << " s";
}

}  // namespace
}  // namespace ks2::devserver
