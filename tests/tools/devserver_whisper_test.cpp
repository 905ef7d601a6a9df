// Whispers between two players on their own accounts over real connections, each side
// read back through the client's own session: the whisper reaches the receiver, the echo
// names it, and once the receiver refuses messages a whisper is answered with the "not
// online" System line and reaches nobody. (The whisper's rules: the request layer's tests.)
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/headless/player.h"
#include "core/text.h"
#include "rules/chat/chat.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_company.h"
#include "tests/tools/devserver_players.h"
#include "tests/tools/devserver_state.h"
#include "tools/devserver/server.h"
#include "tools/devserver/visitor.h"

namespace ks2::devserver {
namespace {

namespace headless = client::headless;
namespace chat = rules::chat;

std::string pm(std::string_view from, std::string_view text) {
  return std::to_string(chat::PM) + " " + std::string(from) + ": " + std::string(text);
}

std::string not_online(std::string_view name) {
  return std::to_string(chat::SYSTEM) +
         " System: " + core::text::replace_all(chat::NOT_ONLINE, "{name}", std::string(name));
}

// A player of its own account, in the world as its own new character `name`.
std::unique_ptr<headless::Player> own_player(const DevServer& server, const std::string& name) {
  return test::own_player(server, "whisper", name, 0, true, test::player_options(server).timeout);
}

bool shows(headless::Player& p, std::string_view line) {
  for (const auto& l : p.session().chat_lines) {
    if (std::to_string(l.channel) + " " + l.from_name + ": " + l.text == line) return true;
  }
  return false;
}

TEST(DevWhisper, TwoPlayersWhisperOverTheirConnectionsUntilOneRefusesMessages) {
  test::TempDir state;
  DevServer server(test::players_server(state.path()));
  auto ash = own_player(server, "Whisash");
  auto bo = own_player(server, "Whisbo");
  ASSERT_TRUE(ash->session().say(chat::PM, "psst", "Whisbo"));
  bo->wait_for("the whisper", [&] { return shows(*bo, pm("Whisash", "psst")); });
  // The echo names the one whispered to.
  ash->wait_for("the echo", [&] { return shows(*ash, pm("Whisbo", "psst")); });
  // The settings have no answer: the history asked behind them answers once they are kept.
  const auto asked = bo->session().friend_history_version;
  ASSERT_TRUE(bo->session().friend_settings(true, true));
  ASSERT_TRUE(bo->session().friend_history_request(VISITOR_ID));
  bo->wait_for("the history", [&] { return bo->session().friend_history_version != asked; });
  ash->pump_for(std::chrono::milliseconds(1600));  // past the chat's delay between two lines
  ASSERT_TRUE(ash->session().say(chat::PM, "again", "Whisbo"));
  ash->wait_for("the refusal", [&] { return shows(*ash, not_online("Whisbo")); });
  bo->pump_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(shows(*bo, pm("Whisash", "again")));
}

}  // namespace
}  // namespace ks2::devserver
