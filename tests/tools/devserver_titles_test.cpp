// Titles decided by the server on the development server over real connections: the
// operator's cheater and uncheater commands set and lift a character's moderation mark with
// its Cheater title, on a running server and on a stopped one's folder; the developer
// character's /feat line reads and raises a character's feat counters, and the Beast Tamer title (three pets
// caught) is handed over as soon as the count earns it; a count the fights kept while nothing handed the
// title over is settled when the character next enters the world. Both are read back from the store after a
// restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "client/headless/player.h"
#include "core/json.h"
#include "rules/charnames.h"
#include "rules/chat/chat.h"
#include "server/accounts/character/titles.h"
#include "server/accounts/store/record.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devserver/admin.h"
#include "tools/devserver/roster.h"
#include "tools/devserver/server.h"

namespace ks2::devserver {
namespace {

// The developer account's password the server makes it with (own_player's for the name).
constexpr const char* DEV_GM_PASSWORD = "devgm-password";

namespace chat = rules::chat;
namespace headless = client::headless;
namespace sa = server::accounts;
using core::Json;

constexpr std::int64_t BEAST_TAMER = 7;  // the development titles' "three pets caught"
constexpr std::int64_t CHEATER = sa::CHEATER_TITLE;

// Says `line` on the World channel and waits for the System line that answers it.
std::string said(headless::Player& p, const std::string& line) {
  const std::size_t before = p.session().chat_lines.size();
  EXPECT_TRUE(p.session().say(chat::WORLD, line));
  std::string out;
  p.wait_for("the answer to " + line, [&] {
    for (std::size_t i = before; i < p.session().chat_lines.size(); ++i)
      if (p.session().chat_lines[i].channel == chat::SYSTEM) out = p.session().chat_lines[i].text;
    return !out.empty();
  });
  return out;
}

bool holds(const Json& record, std::int64_t title) {
  return std::ranges::count(sa::held_titles(record), title) == 1;
}

// `devserver admin <command> NAME --state DIR`: the exit code and what it printed.
std::pair<int, std::string> admin(const std::string& command, const std::string& name,
                                  const std::filesystem::path& state) {
  std::ostringstream out, err;
  const int code = run_admin({command, name, "--state", state.string()}, out, err);
  return {code, out.str() + err.str()};
}

TEST(DevTitles, TheOperatorsCheaterMarkIsWornAndLiftedAndKept) {
  test::TempDir state;
  std::optional<DevServer> server;
  server.emplace(test::players_server(state.path()));
  std::optional<StateLock> hold = StateLock::take(state.path());  // as the program holds it
  ASSERT_TRUE(hold);
  auto p = test::dev_player(*server, 60.0);
  const std::int64_t id = p->character().id;
  const std::string name = p->character().name;
  const std::string quoted = "character '" + name + "'";
  const auto stored = [&] { return test::stored_record(*server, id); };
  // On the running server: the player is told the title it now wears, and cannot take it off.
  EXPECT_EQ(admin("cheater", name, state.path()),
            std::make_pair(0, quoted + " is marked a Cheater and wears the title\n"));
  p->wait_for("the Cheater title worn", [&] { return p->session().title == CHEATER; });
  EXPECT_EQ(admin("cheater", name, state.path()),
            std::make_pair(0, quoted + " is marked a Cheater already\n"));
  EXPECT_EQ(admin("cheater", "Nobody", state.path()),
            std::make_pair(1, std::string("devserver admin: no character 'Nobody'\n")));
  EXPECT_FALSE(test::on_stored(*server, id, [&](sa::CharacterStore& s, const std::string& who) {
    return sa::wear_title(s, who, id, 0);
  }));
  p->quit();
  p.reset();
  server.reset();
  hold.reset();
  // On the stopped server's folder, then read back by the next server.
  EXPECT_EQ(admin("uncheater", name, state.path()),
            std::make_pair(0, quoted + " is no longer marked a Cheater\n"));
  EXPECT_EQ(admin("uncheater", name, state.path()), std::make_pair(0, quoted + " is not marked a Cheater\n"));
  server.emplace(test::players_server(state.path()));
  const Json record = stored();
  EXPECT_FALSE(sa::is_marked_cheater(record));
  EXPECT_FALSE(holds(record, CHEATER));
  EXPECT_NE(sa::worn_title(record), CHEATER);
}

TEST(DevTitles, TheModeratorsFeatLineHandsTheEarnedTitleOverAndItIsKept) {
  test::TempDir state;
  const test::ScopedEnv gm_password(GM_PASSWORD_ENV, DEV_GM_PASSWORD);
  std::optional<DevServer> server;
  server.emplace(test::players_server(state.path()));
  const std::string dev(rules::charnames::DEVELOPER_NAME);
  auto gm = test::own_player(*server, std::string(devkit::world::detail::DEV_GM_ACCOUNT), dev, false);
  const std::int64_t id = gm->character().id;
  const struct {
    std::string line, answer;
  } cases[] = {
      {"/feat " + dev, dev + " has no feats yet."},
      {"/feat " + dev + " pets_caught 2", "Feats of " + dev + ": pets_caught 2."},
      {"/feat " + dev + " pets_caught 1", "Feats of " + dev + ": pets_caught 3. Earns: Beast Tamer."},
      {"/feat " + dev + " pets_caught 0", "Usage: /feat Name [KEY N], N a whole number above 0."},
      {"/feat Nobody pets_caught 1", "Nobody is not online."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(said(*gm, c.line), c.answer);
  }
  gm->wait_for("the title told", [&] {
    return std::ranges::count(gm->session().titles, static_cast<std::uint32_t>(BEAST_TAMER)) == 1;
  });
  const bool bare = gm->session().title == BEAST_TAMER;
  gm->quit();
  gm.reset();
  server.reset();
  server.emplace(test::players_server(state.path()));
  const Json record = test::stored_record(*server, id);
  EXPECT_EQ(record["feats"].value("pets_caught", 0), 3);
  EXPECT_TRUE(holds(record, BEAST_TAMER));
  if (bare) {
    EXPECT_EQ(sa::worn_title(record), BEAST_TAMER) << "a bare character wears what it earns";
  }
}

TEST(DevTitles, ACountKeptWithoutItsTitleIsSettledAtTheNextEntry) {
  test::TempDir state;
  std::optional<DevServer> server;
  server.emplace(test::players_server(state.path()));
  auto p = test::dev_player(*server, 60.0);
  const std::int64_t id = p->character().id;
  const auto stored = [&] { return test::stored_record(*server, id); };
  // Three captures counted the way a fight's settlement counts them: no title yet.
  test::on_stored(*server, id, [&](sa::CharacterStore& s, const std::string& who) {
    return sa::note_feat(s, who, id, "pets_caught", 3);
  });
  EXPECT_FALSE(holds(stored(), BEAST_TAMER));
  p->quit();
  p = test::dev_player(*server, 60.0);
  p->wait_for("the title told", [&] {
    return std::ranges::count(p->session().titles, static_cast<std::uint32_t>(BEAST_TAMER)) == 1;
  });
  p->quit();
  p.reset();
  server.reset();
  server.emplace(test::players_server(state.path()));
  EXPECT_TRUE(holds(stored(), BEAST_TAMER));
}

}  // namespace
}  // namespace ks2::devserver
