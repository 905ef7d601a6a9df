// Grumbleroot's fight on the development server, asked at Grumbleroot by a headless player
// over TLS and fought by the battle engine: while its spreader's rumour of him is believed,
// a win pays double experience (the settlement's timers read x2), the player is told how
// many doubled wins are left, and the store keeps the count, after a restart too. A rumour
// still waiting for believers doubles nothing and is left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "client/headless/player.h"
#include "core/json.h"
#include "proto/fight.h"
#include "rules/rumors/rumors.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tests/tools/devserver_rig.h"
#include "tests/tools/devserver_state.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devserver/server.h"

namespace ks2::test {
namespace {

namespace rumor = rules::rumors;
namespace dw = devkit::world::detail;
using core::Json;

constexpr std::uint32_t BOSS_X = 1850, BOSS_Y = 1260;  // where Grumbleroot stands

// The character's stored rumour of Grumbleroot (null when it holds none).
Json boss_rumour(devserver::DevServer& server) {
  return on_stored(server, ZAREDIR, [](auto& store, const std::string& identity) {
    const Json* c = store.record(identity, ZAREDIR);
    const Json& held = core::member(core::member(*c, "rumors"), std::to_string(dw::DEV_BOSS_RUMOR_SCROLL));
    return held;
  });
}

TEST(DevServerRumorFight, ABelievedRumourOfTheFightDoublesItsWinAndCountsItDown) {
  ASSERT_EQ(rumor::for_fight(dw::DEV_BOSS_FIGHT), dw::DEV_BOSS_RUMOR_SCROLL);
  struct Case {
    const char* what;
    bool believed;
    const char* timers;  // the settlement's multiplier as its log line shows it
    Json after;          // the stored record once the fight is won
  };
  const Case cases[] = {
      {"believed", true, "x2 timers",
       Json{{"spread", 1},
            {"heard", Json::array()},
            {"believers", 5},
            {"believed", true},
            {"fights_left", 9}}},
      {"still waiting for believers", false, "x1 timers", Json()},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TempDir state;
    ASSERT_TRUE(place_before_start(state.path(), ZAREDIR, devserver::SPAWN_MAP, BOSS_X, BOSS_Y));
    {
      devserver::DevServer server(players_server(state.path(), std::chrono::milliseconds(30000)));
      const double now = server.core().call([&] { return server.core().characters().now(); });
      const Json given{{"spread", k.believed ? 1 : static_cast<std::int64_t>(now)},
                       {"heard", Json::array()},
                       {"believers", k.believed ? 5 : 0},
                       {"believed", k.believed}};
      on_stored(server, ZAREDIR, [&](auto& store, const std::string& identity) {
        return store.edit(identity, ZAREDIR, [&](Json& c) {
          c["rumors"] = Json{{std::to_string(dw::DEV_BOSS_RUMOR_SCROLL), given}};
          return 0;
        });
      });
      LogCapture log;
      headless::Player p(player_options(server));
      p.connect();
      p.log_in();
      ASSERT_EQ(p.enter().id, ZAREDIR);
      p.session().talk(dw::DEV_BOSS_NPC);
      p.session().request_fight(dw::DEV_BOSS_FIGHT);
      const headless::FightOutcome won =
          p.fight_started(p.wait_fight(client::net::session::FightKind::Start));
      ASSERT_TRUE(won.won());
      EXPECT_TRUE(log.contains(k.timers)) << "the settlement's experience";
      const std::string told = rumor::fights_left_line(dw::DEV_BOSS_RUMOR_SCROLL, 9);
      const auto said = [&] {
        return std::ranges::any_of(p.session().chat_lines, [&](const auto& l) { return l.text == told; });
      };
      if (k.believed) p.wait_for("the rumour's line", said);
      EXPECT_EQ(said(), k.believed);
      EXPECT_EQ(boss_rumour(server), k.believed ? k.after : given);
      p.quit();
    }
    if (k.believed) {
      devserver::DevServer again(players_server(state.path()));
      EXPECT_EQ(boss_rumour(again), k.after) << "kept across a restart";
    }
  }
}

// Grumbleroot's drills, asked at Grumbleroot by a headless player: each fight starts, its
// monsters standing in the cells the fight's form gives them (the other side's slots are
// 10 to 19).
TEST(DevServerRumorFight, GrumblerootsDrillsStartWithTheirCells) {
  const std::set<std::uint32_t> all{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  const struct {
    const char* what;
    std::uint32_t fight;
    std::set<std::uint32_t> cells;
  } cases[] = {
      {"two rows, the chief behind", dw::DEV_ROWS_CHIEF_FIGHT, all},
      {"two rows", dw::DEV_ROWS_FIGHT, all},
      {"four drawn", dw::DEV_DRAWN_FIGHT, {0, 1, 2, 3}},
      {"the dummy and one goblin, a cell between", dw::DEV_GAPPED_FIGHT, {0, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir state;
    ASSERT_TRUE(place_before_start(state.path(), ZAREDIR, devserver::SPAWN_MAP, BOSS_X, BOSS_Y));
    devserver::DevServer server(players_server(state.path()));
    headless::Player p(player_options(server));
    p.connect();
    p.log_in();
    ASSERT_EQ(p.enter().id, ZAREDIR);
    p.session().talk(dw::DEV_BOSS_NPC);
    p.session().request_fight(c.fight);
    const client::net::session::FightEntry start = p.wait_fight(client::net::session::FightKind::Start);
    std::set<std::uint32_t> cells;
    for (const auto& m : start.members.members)
      if (m.type == proto::FIGHTER_MONSTER) cells.insert(m.slot - 10);
    EXPECT_EQ(cells, c.cells);
    p.quit();
  }
}

}  // namespace
}  // namespace ks2::test
