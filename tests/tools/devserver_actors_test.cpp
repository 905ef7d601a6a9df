// The development world's scripted characters over real TLS connections: Sable, Marlo and
// Recruit Ada, and Tamsin and Grub of the friend lists, are stored as the server starts, so
// that a player's new character named as one of them is refused as a name in use, both
// before the world's character has first appeared to anyone and after (Marlo's stall stood,
// Sable walked in beside a player).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>

#include "client/headless/player.h"
#include "rules/charnames.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tools/devserver/market.h"
#include "tools/devserver/server.h"

namespace ks2::test {
namespace {

// A player of `account` (registered first when `fresh`) asks for a character of each
// scripted character's name, a log-in each: each is refused as a name in use.
void expect_names_taken(devserver::DevServer& server, const std::string& account, bool fresh,
                        const char* when) {
  for (const char* name : {"Sable", "Marlo", "Recruit Ada", "recruit_ada", "tamsin", "Grub"}) {
    headless::Player p(own_account_options(server, account, 20.0));
    p.connect();
    if (std::exchange(fresh, false)) p.register_account();
    p.log_in();
    try {
      p.enter(std::string(name));
      ADD_FAILURE() << name << " was made " << when;
    } catch (const headless::PlayerError& e) {
      EXPECT_NE(std::string(e.what()).find(rules::charnames::TAKEN_LINE), std::string::npos)
          << name << " " << when << ": " << e.what();
    }
    p.quit();
  }
}

TEST(DevActors, AScriptedCharactersNameIsRefusedBeforeAndAfterItAppears) {
  TempDir state;
  devserver::Options o = players_server(state.path());
  o.visitor_after = std::chrono::milliseconds(0);  // Sable walks in as a player enters
  devserver::DevServer server(o);
  expect_names_taken(server, "firstcomer", true, "before anyone entered");

  // The development account's character enters: Marlo's stall stands beside it.
  auto dev = dev_player(server, 20.0);
  devserver::ServerCore& core = server.core();
  EXPECT_TRUE(core.call([&] { return core.players().stall(devserver::STALL_KEEPER_ID) != nullptr; }));
  expect_names_taken(server, "latecomer", true, "after a player entered");
  expect_names_taken(server, "firstcomer", false, "at a second log-in");
  dev->quit();
}

}  // namespace
}  // namespace ks2::test
