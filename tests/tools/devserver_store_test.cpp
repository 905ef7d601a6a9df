// The development server's stores across a restart, against the client's own session over
// TLS on 127.0.0.1: a character's level, gold and place and where it stood are kept, a
// deleted character stays gone, and the older saves are read once into the stores and kept
// aside.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "client/net/session.h"
#include "client/net/session/consts.h"
#include "core/files.h"
#include "core/json.h"
#include "server/auth/accounts.h"
#include "server/auth/passwords.h"
#include "tests/tools/devserver_rig.h"

namespace ks2::test {
namespace {

namespace fs = std::filesystem;
namespace ns = client::net::session;
using devserver::DevServer;
namespace auth = server::auth;

TEST(DevServer, ARestartedServerKeepsWhereTheCharacterStood) {
  Env env;
  {
    // The client lives only inside this block, so it is destroyed before the second start below,
    // which runs on the same Env and so on the same state folder.
    Client c(env.start());
    ASSERT_TRUE(c.connect());
    ASSERT_TRUE(c.enter_roster());
    ASSERT_TRUE(c.select(ZAREDIR));
    c.send_u32s(ns::OP_WORLD, ns::SUB_LOCATION_SAVE, {1, 960, 1000});  // a step from the entry
    c.send_u32s(ns::OP_WORLD, ns::SUB_LOCATION_REQUEST, {});
    // A location still held from the entry would end the wait at once, so it is cleared and the
    // wait ends only on one received afterwards.
    c.session.location.reset();
    ASSERT_TRUE(c.pump_until([&] { return c.session.location.has_value(); }));
    EXPECT_EQ(*c.session.location, (ns::Location{1, 960, 1000}));
  }
  Client c(env.start());
  ASSERT_TRUE(c.connect());
  ASSERT_TRUE(c.enter_roster());
  EXPECT_EQ(c.select(ZAREDIR), (ns::Location{1, 960, 1000}));
  // Character 1002 was never moved, so it still enters at 900, 950: the saved place belongs to one
  // character and not to the whole account.
  EXPECT_EQ(c.select(1002), (ns::Location{1, 900, 950}));
}

TEST(DevServer, DeletesTheSpareCharacterInPlay) {
  Env env;
  constexpr std::uint32_t SPARE = 1003;
  {
    Client c(env.start());
    ASSERT_TRUE(c.connect());
    ASSERT_TRUE(c.enter_roster());
    ASSERT_TRUE(c.select(SPARE));
    ASSERT_TRUE(c.session.talk(9012));    // the sage, whose page erases the character
    c.session.delete_character(ZAREDIR);  // not the one in play
    ASSERT_TRUE(c.pump_until([&] { return c.session.deleted.has_value(); }));
    // An empty optional does not equal false, so this passes only on an answer that refused.
    EXPECT_EQ(c.session.deleted, false);
    c.session.delete_character(SPARE);
    // The refusal above leaves a value in place, so has_value() would hold at once here; the wait
    // has to be for true itself.
    ASSERT_TRUE(c.pump_until([&] { return c.session.deleted == true; }));
  }
  Client c(env.start());
  ASSERT_TRUE(c.connect());
  ASSERT_TRUE(c.enter_roster());
  // A fresh roster has three characters, so two are left once the spare one is gone.
  ASSERT_EQ(c.session.characters.size(), 2u);
  EXPECT_EQ(c.session.characters[0].id, ZAREDIR);
}

TEST(DevServer, ARestartedServerKeepsTheCharactersLevelGoldAndPlace) {
  Env env;
  {
    DevServer& server = env.start();
    // What a settled fight writes to the store, the client is told.
    server.core().call([&] {
      const std::string key = auth::roster_key(*auth::get(server.core().accounts(), devserver::DEV_ACCOUNT));
      server.core().characters().edit(key, ZAREDIR, [](core::Json& c) {
        c["level"] = 20;
        c["gold"] = 777;
        c["exp"] = 345;
        return true;
      });
    });
    // Connects after the edit, so that the roster and the entry already show level 20 and 777
    // gold.
    Client c(server);
    ASSERT_TRUE(c.connect());
    ASSERT_TRUE(c.enter_roster());
    EXPECT_EQ(c.session.characters[0].level, 20);
    ASSERT_EQ(c.select(ZAREDIR), (ns::Location{1, 900, 950}));
    ASSERT_TRUE(c.pump_until([&] { return c.session.gold == 777; }));
    c.send_u32s(ns::OP_WORLD, ns::SUB_LOCATION_SAVE, {1, 960, 1000});
    // Nothing waits for the saved location itself; the status asked after it on the same
    // connection gives the wait below an answer to end on before the block closes.
    c.session.request_status();
    ASSERT_TRUE(c.pump_until([&] { return c.session.vitals.has_value(); }));
    EXPECT_EQ(c.session.vitals->level, 20u);
    EXPECT_EQ(c.session.vitals->exp, 345u);
  }
  Client c(env.start());
  ASSERT_TRUE(c.connect());
  ASSERT_TRUE(c.enter_roster());
  ASSERT_EQ(c.session.characters.size(), 3u);
  EXPECT_EQ(c.session.characters[0].level, 20);
  // The first run entered at 900, 950, so 960, 1000 can only come from the location saved before
  // the restart.
  EXPECT_EQ(c.select(ZAREDIR), (ns::Location{1, 960, 1000}));
  ASSERT_TRUE(c.pump_until([&] { return c.session.gold == 777; }));
  c.session.request_status();
  ASSERT_TRUE(c.pump_until([&] { return c.session.vitals.has_value(); }));
  EXPECT_EQ(c.session.vitals->level, 20u);
}

TEST(DevServer, TheOlderSavesAreReadOnceIntoTheStoresAndKeptAside) {
  Env env;
  // Written before the first start, so that the server finds it when it comes up.
  core::write_atomic(env.state.path() / "saves.json",
                     R"({"heroes": [{"id": 1001, "name": "Oldhand", "cls": 1, "gender": 0, "level": 7,
                                     "map": 1, "x": 1000, "y": 1000}], "tokens": []})");
  {
    Client c(env.start());
    ASSERT_TRUE(c.connect());
    ASSERT_TRUE(c.enter_roster());
    // One character and not the usual three: the older save takes the place of the fresh roster.
    ASSERT_EQ(c.session.characters.size(), 1u);
    EXPECT_EQ(c.session.characters[0].name, "Oldhand");
    EXPECT_EQ(c.session.characters[0].level, 7);
    EXPECT_EQ(c.select(1001), (ns::Location{1, 1000, 1000}));
  }
  EXPECT_FALSE(fs::exists(env.state.path() / "saves.json"));
  EXPECT_TRUE(fs::exists(env.state.path() / "saves.json.migrated"));
  // A new character takes an id past the older ones.
  Client c(env.start());
  ASSERT_TRUE(c.connect());
  ASSERT_TRUE(c.enter_roster());
  c.session.create_character("Brannoc", 1, 1);
  c.session.request_char_list();
  // Oldhand and the new character make two; had the second start read the older save in again as
  // another character, the list would not settle at two.
  ASSERT_TRUE(c.pump_until([&] { return c.session.characters.size() == 2; }));
  EXPECT_GT(c.session.characters[1].id, 1001u);
}

}  // namespace
}  // namespace ks2::test
