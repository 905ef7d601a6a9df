// Three players on their own accounts over real connections, each side read back through
// the client's own session: a local line reaches the one beside the sender and not the one
// on another map, a whisper reaches its target alone (its echo naming it), and a party line
// reaches the sender's party member wherever it stands and nobody outside the party. (The
// party is put on the server's record of the players in play here; the chat's own rules:
// the world and request layer tests.)
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/headless/player.h"
#include "rules/chat/chat.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_company.h"
#include "tests/tools/devserver_players.h"
#include "tests/tools/devserver_state.h"
#include "tools/devserver/server.h"

namespace ks2::devserver {
namespace {

namespace chat = rules::chat;
namespace headless = client::headless;

std::string shown(std::uint32_t channel, std::string_view from, std::string_view text) {
  return std::to_string(channel) + " " + std::string(from) + ": " + std::string(text);
}

bool shows(headless::Player& p, std::string_view line) {
  for (const auto& l : p.session().chat_lines) {
    if (shown(l.channel, l.from_name, l.text) == line) return true;
  }
  return false;
}

// Whether `p` holds any line whose text is `text`.
bool heard(headless::Player& p, std::string_view text) {
  for (const auto& l : p.session().chat_lines)
    if (l.text == text) return true;
  return false;
}

TEST(DevChat, LocalWhisperAndPartyLinesReachWhomTheyShouldAndNobodyElse) {
  test::TempDir state;
  DevServer server(test::players_server(state.path()));
  auto ash = test::own_player(server, "chat", "Chatash", 0, true, test::player_options(server).timeout);
  auto bo = test::own_player(server, "chat", "Chatbo", 0, true, test::player_options(server).timeout);
  auto cy = test::own_player(server, "chat", "Chatcy", 0, true, test::player_options(server).timeout);
  const std::int64_t a = ash->character().id, c = cy->character().id;
  // Ash and Cy in one party; Cy away on another map.
  ServerCore& core = server.core();
  core.call([&] {
    core.players().find(a)->party = 77;
    core.players().find(c)->party = 77;
    server::world::Player* far = core.players().find(c);
    core.players().move(c, {far->spot.map + 1, far->spot.x, far->spot.y}, far->moved_at);
  });

  ASSERT_TRUE(ash->session().say(chat::LOCAL, "near"));
  bo->wait_for("the local line", [&] { return shows(*bo, shown(chat::LOCAL, "Chatash", "near")); });

  ash->pump_for(std::chrono::milliseconds(1600));  // past the chat's delay between two lines
  ASSERT_TRUE(ash->session().say(chat::PM, "psst", "Chatbo"));
  bo->wait_for("the whisper", [&] { return shows(*bo, shown(chat::PM, "Chatash", "psst")); });
  ash->wait_for("the echo", [&] { return shows(*ash, shown(chat::PM, "Chatbo", "psst")); });

  ash->pump_for(std::chrono::milliseconds(1600));
  ASSERT_TRUE(ash->session().say(chat::PARTY, "team"));
  cy->wait_for("the party line", [&] { return shows(*cy, shown(chat::PARTY, "Chatash", "team")); });
  ash->wait_for("its own party line", [&] { return shows(*ash, shown(chat::PARTY, "Chatash", "team")); });

  bo->pump_for(std::chrono::milliseconds(500));
  cy->pump_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(heard(*bo, "team")) << "a party line reached one outside the party";
  EXPECT_FALSE(heard(*cy, "near")) << "a local line reached another map";
  EXPECT_FALSE(heard(*cy, "psst")) << "a whisper reached another";
}

}  // namespace
}  // namespace ks2::devserver
