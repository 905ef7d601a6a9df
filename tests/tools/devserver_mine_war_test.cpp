// The Mine War played on the development server over a real connection: with the war's
// opening running (the development calendar's entry, here open all day), the war begins,
// the head of Amberwatch goes into the Copperhill Mine, brings one of its Miners down and
// is told the kill it counted for its guild; the war's scores are kept across a restart.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/headless/player.h"
#include "core/files.h"
#include "core/json.h"
#include "rules/guilds/records.h"
#include "rules/guilds/store.h"
#include "rules/mines/table.h"
#include "rules/mines/war.h"
#include "server/accounts/store/world_stores.h"
#include "server/world/mine_doors.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tests/tools/devserver_state.h"
#include "tools/devkit/devworld_talk.h"
#include "tools/devserver/guild.h"
#include "tools/devserver/server.h"

namespace ks2::devserver {
namespace {

namespace headless = client::headless;
namespace mn = rules::mines;
namespace world = devkit::world;
using core::Json;

constexpr double PATIENCE = 60.0;
constexpr double PACE = 1.0;

// The development world's events with the Mine War open all day.
std::string all_day_war() {
  Json doc = core::parse_json(core::read_file(test::world() / "data" / "events.json"));
  Json& war = doc["events"][std::string(mn::WAR_EVENT)];
  EXPECT_TRUE(war.is_object()) << "the development calendar holds the Mine War";
  war["times"] = Json::array({"0:00"});
  war["minutes"] = 1440;
  return doc.dump();
}

TEST(DevMineWar, AMinerBroughtDownCountsForTheGuildAndIsKeptAcrossARestart) {
  test::TempDir tables, state;
  core::write_atomic(tables.path() / "events.json", all_day_war());
  test::ScopedEnv events("KS2_EVENTS_PATH", (tables.path() / "events.json").string());
  struct Forget {
    ~Forget() { mn::reload_war(); }
  } forget;
  auto server = std::make_unique<DevServer>(test::players_server(state.path()));
  server::accounts::place_war_stores(state.path());
  const auto war_event =
      core::parse_json(all_day_war())["events"][std::string(mn::WAR_EVENT)]["id"].get<std::int64_t>();
  auto p = test::dev_player(*server, PATIENCE);
  p->wait_for("the head's guild", [&] { return p->session().is_guild_head(); });
  p->wait_for("the Mine War begun",
              [&] { return server->core().call([] { return server::world::mine_war_live(); }); });

  const mn::Mine& mine = *mn::by_map(world::COPPERHILL_MAP);
  p->walk({{1300, 1200}}, PACE);
  ASSERT_TRUE(p->session().talk(mine.npc));
  ASSERT_TRUE(
      p->session().request_teleport(mine.map, static_cast<double>(mine.x), static_cast<double>(mine.y)));
  p->wait_for("the mine", [&] { return p->session().location && p->session().location->map == mine.map; });
  const std::pair<std::uint32_t, std::uint32_t> key{static_cast<std::uint32_t>(war_event),
                                                    static_cast<std::uint32_t>(mine.map)};
  p->wait_for("the Miners", [&] {
    const auto it = p->session().event_spawn_sets.find(key);
    return it != p->session().event_spawn_sets.end() && !it->second.spawns.empty();
  });
  const auto miner = p->session().event_spawn_sets.at(key).spawns.front();
  EXPECT_EQ(miner.name, "Miner");
  ASSERT_TRUE(p->session().event_fight(static_cast<std::uint32_t>(war_event), miner.id));
  ASSERT_TRUE(p->fight_started(p->wait_fight(client::net::session::FightKind::Start)).won());
  const std::string told = "Mine War: a kill for #G" + std::string(DEV_GUILD_NAME) + "#E (1 so far).";
  p->wait_for("the kill's notice", [&] {
    for (const auto& l : p->session().chat_lines)
      if (l.from_id == 0 && l.text == told) return true;
    return false;
  });

  // The war's scores are the war's store's, kept across a restart.
  const auto amberwatch =
      server->core().call([&] { return rules::guilds::by_name(server->core().guilds(), DEV_GUILD_NAME); });
  ASSERT_TRUE(amberwatch);
  p.reset();
  server.reset();
  mn::reload_war();
  server = std::make_unique<DevServer>(test::players_server(state.path()));
  server::accounts::place_war_stores(state.path());
  const Json scores = mn::war_store().read([](const Json& d) {
    const Json& live = core::member(d, "live");
    return live.is_object() ? live.value("scores", Json::object()) : Json::object();
  });
  const Json entry = scores.value(std::to_string(amberwatch->id), Json::object());
  EXPECT_EQ(entry.value("kills", 0), 1) << scores.dump();
  EXPECT_EQ(entry.value("name", ""), DEV_GUILD_NAME);
}

}  // namespace
}  // namespace ks2::devserver
