// The guild headquarters on the development server over a real connection: the head of
// Amberwatch takes the headquarters sweep at the Quester, passes the door in Harrowgate into
// the headquarters, chooses a Major blessing at the figure of its guild's god, sweeps both
// spots of the floor (one of them with the Sweeper from the bag), leaves by the porter and
// reports the sweep; a character of no guild is turned away at the door.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "client/headless/player.h"
#include "rules/guilds/blessings.h"
#include "rules/guilds/gods.h"
#include "rules/guilds/records.h"
#include "rules/guilds/store.h"
#include "rules/guilds/texts.h"
#include "rules/guilds/wire.h"
#include "rules/items/named.h"
#include "rules/quests/wire.h"
#include "rules/treasure.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/character/location.h"
#include "server/accounts/money/guild_desk.h"
#include "server/accounts/quests/log.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tools/devkit/devworld_talk.h"
#include "tools/devserver/characters.h"
#include "tools/devserver/guild.h"
#include "tools/devserver/server.h"

namespace ks2::devserver {
namespace {

using core::Json;
namespace guilds = rules::guilds;
namespace headless = client::headless;
namespace ns = client::net::session;
namespace sa = server::accounts;
namespace world = devkit::world;

// Seconds a step may wait for its answer.
constexpr double PATIENCE = 60.0;

struct Headquarters : ::testing::Test {
  void SetUp() override {
    server = std::make_unique<DevServer>(test::players_server(state.path()));
    hero = dev_characters(server->core()).front().id;
  }
  void TearDown() override {
    p.reset();
    server.reset();
  }
  // The development character in the world at (x, y) of `map`.
  void enter_at(std::int64_t map, std::int64_t x, std::int64_t y) {
    if (p) p->quit();
    p.reset();
    wait_out(hero);
    test::on_stored(*server, hero, [&](sa::CharacterStore& store, const std::string& who) {
      return sa::set_location(store, who, hero, map, x, y) != nullptr;
    });
    p = test::dev_player(*server, PATIENCE);
  }
  // The server lets a character's connection go before its next one comes in.
  void wait_out(std::int64_t id) {
    ServerCore& core = server->core();
    for (int i = 0; i < 2000 && core.call([&] { return core.players().in_play(id); }); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // One guild request after a talk with `npc`: its answer's text, "refused: " before a refusal.
  static std::string ask(headless::Player& player, std::int64_t npc, std::uint32_t action,
                         std::uint32_t arg = 0) {
    ns::Session& s = player.session();
    (void)s.poll_guild_results();
    EXPECT_TRUE(s.talk(npc));
    EXPECT_TRUE(s.guild_request(action, arg));
    std::string out;
    player.wait_for("the answer to guild request " + std::to_string(action), [&] {
      for (const auto& r : s.poll_guild_results())
        if (r.action == action) out = (r.code == guilds::OK ? "" : "refused: ") + r.text;
      return !out.empty();
    });
    return out;
  }
  Json record() { return test::stored_record(*server, hero); }
  Json sweep_entry() {
    Json r = record();
    const Json* e = sa::quest_entry(r, world::HQ_SWEEP_QUEST);
    return e ? *e : Json::object();
  }
  // Walks onto the spot the sweep's entry stands on now.
  void walk_to_sweep_spot() {
    const auto [x, y] = rules::treasure::spot_pixels(sweep_entry()["treasure"]);
    p->walk({{static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)}}, 2.0);
  }

  test::TempDir state;
  std::unique_ptr<DevServer> server;
  std::unique_ptr<headless::Player> p;
  std::int64_t hero = 0;
};

TEST_F(Headquarters, AMemberEntersBlessesSweepsAndLeaves) {
  // At the Quester in Amberfield: the sweep, and a Sweeper in the bag.
  enter_at(1, 1300, 960);
  ASSERT_TRUE(p->session().talk(world::QUESTER_NPC));
  ASSERT_TRUE(p->session().send_quest_action(world::HQ_SWEEP_QUEST, rules::quests::ACTION_ACCEPT));
  p->wait_for("the sweep taken", [&] { return sweep_entry().value("state", "") == "active"; });
  test::on_stored(*server, hero, [&](sa::CharacterStore& store, const std::string& who) {
    return sa::add_item(store, who, hero, rules::items::SWEEPER, 1, true).has_value();
  });

  // Through the door in Harrowgate to the headquarters' spawn.
  enter_at(2, world::HQ_DOOR_SPOT.x, world::HQ_DOOR_SPOT.y + 60);
  EXPECT_EQ(ask(*p, world::HQ_DOOR_NPC, guilds::ACTION_ENTER_HQ), "Done.");
  p->wait_for("the headquarters' spawn",
              [&] { return p->session().location && p->session().location->map == guilds::HQ_MAP; });
  EXPECT_EQ(p->session().location->x, guilds::HQ_SPAWN.x);
  EXPECT_EQ(record()["location"]["map"], guilds::HQ_MAP);

  // The figure of Amberwatch's first god takes the Major among its rows.
  const auto guild =
      server->core().call([&] { return server::accounts::guild_of_member(server->core().guilds(), hero); });
  ASSERT_TRUE(guild);
  const std::int64_t god =
      server->core().call([&] { return guilds::get(server->core().guilds(), *guild)->gods.front(); });
  const auto row = *guilds::row_index(guilds::GODS[static_cast<std::size_t>(god)].rows[0]);
  EXPECT_EQ(ask(*p, guilds::GODS[static_cast<std::size_t>(god)].hq_npc, guilds::ACTION_BLESS,
                (static_cast<std::uint32_t>(guilds::MAJOR) << 16) | static_cast<std::uint32_t>(row)),
            "Done.");
  const auto major = server->core().call([&] {
    const auto g = guilds::get(server->core().guilds(), *guild);
    const guilds::MemberEntry* m = g ? g->member(hero) : nullptr;
    return m ? m->major : std::nullopt;
  });
  EXPECT_EQ(major, static_cast<std::int64_t>(row));

  // The sweep: away from its spot it is named; on each spot it is left.
  const std::string elsewhere = ask(*p, world::HQ_PORTER_NPC, guilds::ACTION_SWEEP);
  if (elsewhere != std::string(guilds::SWEEP_NEXT)) {
    EXPECT_TRUE(elsewhere.starts_with("refused: Not here."));
  }
  if (sweep_entry().value("stage", 0) == 0) {
    walk_to_sweep_spot();
    EXPECT_EQ(ask(*p, world::HQ_PORTER_NPC, guilds::ACTION_SWEEP), std::string(guilds::SWEEP_NEXT));
  }
  walk_to_sweep_spot();
  const auto slot = [&] {
    for (const auto& [at, stack] : p->bag())
      if (stack.first == rules::items::SWEEPER) return at;
    ADD_FAILURE() << "no Sweeper in the bag";
    return 0U;
  }();
  (void)p->session().poll_guild_results();
  ASSERT_TRUE(p->session().use_item(slot));
  std::string swept;
  p->wait_for("the Sweeper's sweep", [&] {
    for (const auto& r : p->session().poll_guild_results())
      if (r.action == guilds::ACTION_SWEEP) swept = r.text;
    return !swept.empty();
  });
  EXPECT_EQ(swept, std::string(guilds::SWEEP_DONE));
  EXPECT_EQ(sweep_entry().value("stage", 0), 2);

  // The porter's way out, then the report at the Quester.
  p->walk({{static_cast<std::uint32_t>(guilds::HQ_SPAWN.x), static_cast<std::uint32_t>(guilds::HQ_SPAWN.y)}},
          2.0);
  ASSERT_TRUE(p->session().talk(world::HQ_PORTER_NPC));
  ASSERT_TRUE(p->session().request_teleport(guilds::HQ_EXIT.map, guilds::HQ_EXIT.x, guilds::HQ_EXIT.y));
  p->wait_for("the way out", [&] { return record()["location"]["map"] == guilds::HQ_EXIT.map; });
  enter_at(1, 1300, 960);
  ASSERT_TRUE(p->session().talk(world::QUESTER_NPC));
  ASSERT_TRUE(p->session().send_quest_action(world::HQ_SWEEP_QUEST, rules::quests::ACTION_ADVANCE, 0, 0));
  p->wait_for("the sweep reported", [&] { return sweep_entry().value("state", "") == "done"; });
}

TEST_F(Headquarters, TheDoorTurnsAwayOneOfNoGuild) {
  auto stranger = test::own_player(*server, "hqstranger", "Wanderling", true);
  const std::int64_t id = stranger->character().id;
  stranger->quit();
  stranger.reset();
  wait_out(id);
  test::on_stored(*server, id, [&](sa::CharacterStore& store, const std::string& who) {
    return sa::set_location(store, who, id, 2, world::HQ_DOOR_SPOT.x, world::HQ_DOOR_SPOT.y + 60) != nullptr;
  });
  stranger = test::own_player(*server, "hqstranger", "Wanderling", false);
  EXPECT_EQ(ask(*stranger, world::HQ_DOOR_NPC, guilds::ACTION_ENTER_HQ),
            "refused: " + std::string(guilds::REFUSE_HQ_MEMBERS));
  EXPECT_EQ(test::stored_record(*server, id)["location"]["map"], 2);
}

}  // namespace
}  // namespace ks2::devserver
