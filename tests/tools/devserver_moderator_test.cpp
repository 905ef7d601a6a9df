// The development world's developer account over real connections: its gms.json makes
// `devgm` a developer account, whose roster holds the developer character; that character's
// guild commands on the chat line set Amberwatch's War EXP and its head's Service Rate, read
// back from the guild store after a restart, while the same lines from the development
// account's own character are refused, never said (its /testwar is an ordinary line, said);
// the developer character's /testwar seats it on
// the Guild War's test battleground; its other world commands are answered to it alone.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "client/headless/player.h"
#include "rules/charnames.h"
#include "rules/chat/chat.h"
#include "rules/gm.h"
#include "rules/guilds/standing.h"
#include "rules/guilds/store.h"
#include "rules/guilds/wire.h"
#include "rules/guildwar/arena.h"
#include "server/accounts/store/services.h"
#include "server/world/guild_war.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tests/tools/devserver_state.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devserver/characters.h"
#include "tools/devserver/guild.h"
#include "tools/devserver/roster.h"
#include "tools/devserver/server.h"

namespace ks2::devserver {
namespace {

// The developer account's password the server makes it with (own_player's for the name).
constexpr const char* DEV_GM_PASSWORD = "devgm-password";

namespace chat = rules::chat;
namespace guilds = rules::guilds;
namespace headless = client::headless;
namespace war = rules::guildwar;

// Says `line` on `channel` and waits for the System line that answers it, or for its own
// echo; answers that line's text.
std::string said(headless::Player& p, const std::string& line, std::uint32_t channel = chat::WORLD) {
  const std::size_t before = p.session().chat_lines.size();
  EXPECT_TRUE(p.session().say(channel, line));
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

// Over real connections: no stranger registers a name gms.json lists, in any case; the
// developer account is the one the server made at its start with the configured password.
TEST(DevModerator, AStrangerRegistersNoListedNameAndTheServerMakesTheDeveloperAccount) {
  test::TempDir state;
  const test::ScopedEnv gm_password(GM_PASSWORD_ENV, DEV_GM_PASSWORD);
  DevServer server(test::players_server(state.path()));
  for (const std::string name : {"devgm", "DevGM", "DEVGM", "vesper"}) {
    headless::Player stranger(test::own_account_options(server, name, 20.0));
    stranger.connect();
    EXPECT_THROW(stranger.register_account(), std::exception) << name;
  }
  headless::Options o = test::own_account_options(server, "devgm", 20.0);
  o.password = DEV_GM_PASSWORD;
  headless::Player gm(o);
  gm.connect();
  gm.log_in();
  EXPECT_EQ(gm.enter().name, std::string(rules::charnames::DEVELOPER_NAME));
  gm.quit();
}

TEST(DevModerator, TheDeveloperCharactersGuildCommandsHoldAcrossARestart) {
  test::TempDir state;
  const test::ScopedEnv gm_password(GM_PASSWORD_ENV, DEV_GM_PASSWORD);
  std::optional<DevServer> server;
  server.emplace(test::players_server(state.path()));
  const std::string developer(rules::charnames::DEVELOPER_NAME);
  {
    // The development account's own character is no moderator: its command lines are
    // refused with the line naming them, never said.
    auto plain = std::make_unique<headless::Player>(test::player_options(*server));
    plain->connect();
    plain->log_in();
    plain->enter();
    EXPECT_EQ(said(*plain, "/warexp " + std::string(DEV_GUILD_NAME) + " 5"),
              "Only a Game Moderator can use /warexp.");
    // /testwar is none of the moderator commands' verbs: an ordinary line here.
    EXPECT_EQ(said(*plain, "/testwar", chat::LOCAL), "/testwar");
    plain->quit();
  }
  auto gm = test::own_player(*server, std::string(devkit::world::detail::DEV_GM_ACCOUNT), developer, false);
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

// The developer character's /testwar seats it on the Guild War's test battleground at an
// hour of no war, at Blue Test's prep area; Blue's herald leads it home again.
TEST(DevModerator, TheDeveloperCharacterStandsOnTheTestBattlegroundAndItsHeraldLeadsHome) {
  test::TempDir state;
  const test::ScopedEnv gm_password(GM_PASSWORD_ENV, DEV_GM_PASSWORD);
  DevServer server(test::players_server(state.path()));
  auto gm = test::own_player(server, std::string(devkit::world::detail::DEV_GM_ACCOUNT),
                             std::string(rules::charnames::DEVELOPER_NAME), false);
  // The war's own line of a week without a war may come first.
  ASSERT_TRUE(gm->session().say(chat::WORLD, "/testwar"));
  gm->wait_for("the seat's line", [&] {
    for (const auto& l : gm->session().chat_lines)
      if (l.channel == chat::SYSTEM && l.text == "You stand on the test battleground for Blue Test.")
        return true;
    return false;
  });
  const auto on_map = [&](std::uint32_t map) {
    return gm->session().location && gm->session().location->map == map;
  };
  gm->wait_for("the battleground", [&] { return on_map(war::WAR_MAP); });
  (void)gm->session().poll_guild_results();
  ASSERT_TRUE(gm->session().talk(*war::for_team(war::HERALD_NPC, war::BLUE)));
  ASSERT_TRUE(gm->session().guild_request(guilds::ACTION_WAR_LEAVE, 0));
  gm->wait_for("the way home", [&] { return on_map(static_cast<std::uint32_t>(war::HOME.map)); });
}

// The developer character's /check, /event, /hurricanes and /spirits on Local are answered
// to it alone on System lines, never said: neither it nor the other player in play gets the
// line itself.
TEST(DevModerator, TheDeveloperCharactersWorldCommandsAreAnsweredToItAlone) {
  test::TempDir state;
  const test::ScopedEnv gm_password(GM_PASSWORD_ENV, DEV_GM_PASSWORD);
  DevServer server(test::players_server(state.path()));
  auto plain = std::make_unique<headless::Player>(test::player_options(server));
  plain->connect();
  plain->log_in();
  const std::string name = plain->enter().name;
  auto gm = test::own_player(server, std::string(devkit::world::detail::DEV_GM_ACCOUNT),
                             std::string(rules::charnames::DEVELOPER_NAME), false);
  const auto starts = [](const std::string& text, std::string_view head) { return text.starts_with(head); };
  EXPECT_EQ(said(*gm, "/check " + name, chat::LOCAL),
            "No activity check is kept on this server: " + name + " cannot be checked.");
  const std::string events = said(*gm, "/event", chat::LOCAL);
  EXPECT_TRUE(events.find(": open") != std::string::npos || events.find(": closed") != std::string::npos)
      << events;
  EXPECT_EQ(said(*gm, "/event open nowhere", chat::LOCAL), "No event is named nowhere.");
  EXPECT_TRUE(starts(said(*gm, "/hurricanes", chat::LOCAL), "Hurricane "));
  EXPECT_EQ(said(*gm, "/spirits", chat::LOCAL), "No lair floors keep Spirits in this world.");
  // Whatever reached the other player by the time its own line comes back.
  EXPECT_EQ(said(*plain, "ready"), "ready");
  for (const auto& l : plain->session().chat_lines) EXPECT_FALSE(l.text.starts_with("/")) << l.text;
  for (const auto& l : gm->session().chat_lines)
    if (l.text.starts_with("/")) ADD_FAILURE() << "said aloud: " << l.text;
}

// However many items the developer character gives itself in a minute, each grant leaves
// its line in the log, naming the character.
TEST(DevModerator, EveryItemTheDeveloperCharacterGivesItselfLeavesItsLine) {
  test::TempDir state;
  const test::ScopedEnv gm_password(GM_PASSWORD_ENV, DEV_GM_PASSWORD);
  DevServer server(test::players_server(state.path()));
  auto gm = test::own_player(server, std::string(devkit::world::detail::DEV_GM_ACCOUNT),
                             std::string(rules::charnames::DEVELOPER_NAME), false);
  test::LogCapture log;
  constexpr std::size_t GRANTS = 60;
  for (std::size_t i = 0; i < GRANTS; ++i)
    ASSERT_EQ(said(*gm, "/item 7001 1", chat::LOCAL), "Item 7001 x1 is in the bag.") << i;
  std::size_t lines = 0;
  for (const auto& l : log.lines())
    lines += l.text.starts_with("ADMIN item 7001 x1 (of 1 asked) given to character ") ? 1 : 0;
  EXPECT_EQ(lines, GRANTS);
}

// A stranger's character from an old state folder: on the development account (no developer
// account), named as gms.json's moderators' list names the developer character and marked
// with a truthy developer's mark and the developer's bars. At the start the mark is cleared
// and the bars go back to its own, both logged; in play its command lines are refused as
// any player's, never served.
TEST(DevModerator, AStrangersListedAndMarkedCharacterFromAnOldFolderHasNoRights) {
  test::TempDir state;
  test::LogCapture log;
  std::optional<DevServer> server;
  server.emplace(test::players_server(state.path()));
  const std::string other = test::dev_player(*server, 15.0)->character().name;
  server.reset();
  const std::string developer(rules::charnames::DEVELOPER_NAME);
  std::string identity;
  {
    ServerCore core(test::test_core(state.path()));
    identity = dev_identity(core);
    core.call([&] {
      core::Json& roster = core.characters().accounts()[identity];
      ASSERT_GE(roster.size(), 2u);
      core::Json& c = roster.back();
      c["name"] = developer;
      c["gm"] = "yes";
      c["hp"] = rules::gm::STATS.max_hp;
      c["mp"] = rules::gm::STATS.max_mp;
      core.characters().save(identity);
    });
  }
  server.emplace(test::players_server(state.path()));
  EXPECT_TRUE(log.contains("held the developer's mark on no developer account: cleared"));
  EXPECT_TRUE(log.contains("is named in the moderators' list on no developer account: no rights given"));
  ServerCore& core = server->core();
  core.call([&] {
    const core::Json roster = core.characters().characters_for(identity);
    for (const core::Json& c : roster) {
      if (c.value("name", "") != developer) continue;
      EXPECT_FALSE(c.contains("gm"));
      const server::accounts::Maxima own = core.characters().services().char_stats(c);
      EXPECT_EQ(c.value("hp", std::int64_t{0}), own.max_hp);
      EXPECT_EQ(c.value("mp", std::int64_t{0}), own.max_mp);
    }
  });
  headless::Options o = test::player_options(*server);
  auto stranger = std::make_unique<headless::Player>(o);
  stranger->connect();
  stranger->log_in();
  EXPECT_EQ(stranger->enter(developer).name, developer);
  EXPECT_EQ(said(*stranger, "/mute " + other, chat::LOCAL), "Only a Game Moderator can use /mute.");
  EXPECT_EQ(said(*stranger, "/resetpin " + other, chat::LOCAL), "Only a Game Moderator can use /resetpin.");
}

}  // namespace
}  // namespace ks2::devserver
