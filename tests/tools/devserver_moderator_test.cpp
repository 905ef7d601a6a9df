// The development world's developer account over real connections: its gms.json makes
// `devgm` a developer account, whose roster holds the developer character; that character's
// guild commands on the chat line set Amberwatch's War EXP and its head's Service Rate, read
// back from the guild store after a restart, while the same lines from the development
// account's own character are said as ordinary lines.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "client/headless/player.h"
#include "rules/charnames.h"
#include "rules/chat/chat.h"
#include "rules/guilds/standing.h"
#include "rules/guilds/store.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devserver/guild.h"
#include "tools/devserver/server.h"

namespace ks2::devserver {
namespace {

namespace chat = rules::chat;
namespace guilds = rules::guilds;
namespace headless = client::headless;

// Says `line` on the World channel and waits for the System line that answers it, or for
// its own echo; answers that line's text.
std::string said(headless::Player& p, const std::string& line) {
  const std::size_t before = p.session().chat_lines.size();
  EXPECT_TRUE(p.session().say(chat::WORLD, line));
  std::string out;
  p.wait_for("the answer to " + line, [&] {
    std::size_t i = 0;
    for (const auto& l : p.session().chat_lines) {
      if (i++ < before) continue;
      if (l.channel == chat::SYSTEM || l.text == line) out = l.text;
    }
    return !out.empty();
  });
  return out;
}

TEST(DevModerator, TheDeveloperCharactersGuildCommandsHoldAcrossARestart) {
  test::TempDir state;
  std::optional<DevServer> server;
  server.emplace(test::players_server(state.path()));
  const std::string developer(rules::charnames::DEVELOPER_NAME);
  {
    // The development account's own character is no moderator: its slash line is said.
    auto plain = std::make_unique<headless::Player>(test::player_options(*server));
    plain->connect();
    plain->log_in();
    plain->enter();
    EXPECT_EQ(said(*plain, "/warexp " + std::string(DEV_GUILD_NAME) + " 5"),
              "/warexp " + std::string(DEV_GUILD_NAME) + " 5");
    plain->quit();
  }
  auto gm = test::own_player(*server, std::string(devkit::world::detail::DEV_GM_ACCOUNT), developer, true);
  EXPECT_EQ(gm->character().name, developer);
  const std::string guild(DEV_GUILD_NAME);
  const struct {
    std::string line, answer;
  } cases[] = {
      {"/warexp " + guild + " 750", guild + "'s War EXP is now 750."},
      {"/service ZarEdir 40", "ZarEdir's Service Rate in " + guild + " is now 40."},
      {"/service ZarEdir", "ZarEdir's Service Rate in " + guild + " is 40 (Guild Master, its founder)."},
      {"/warexp Nowhere", "There is no guild named Nowhere."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(said(*gm, c.line), c.answer);
  }
  gm->quit();
  gm.reset();
  server.reset();
  server.emplace(test::players_server(state.path()));
  ServerCore& core = server->core();
  core.call([&] {
    const auto g = guilds::by_name(core.guilds(), guild);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->war_exp, 750);
    EXPECT_EQ(guilds::service_balance(&*g, guilds::head_id(*g)), 40);
  });
}

}  // namespace
}  // namespace ks2::devserver
