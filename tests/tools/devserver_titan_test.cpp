// The Vedor Ive played on the development server over a real connection: the head of
// Amberwatch asks the Quester for guild work (refused to give up what it does not hold, and
// to take a second quest while one is held), runs the Vedor Ive at its gate, reports it to
// the Quester, and the run stands on the week's Titan board, told to everyone in play; the
// board and the character's own best time are kept across a restart. A run by a character
// under the Titan's level is kept as its own best and not counted on the board. The gate's
// won fight counts its time on the run's entry. The hand-out and the give-up send the
// whole quest table.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "client/headless/player.h"
#include "rules/guilds/records.h"
#include "rules/guilds/store.h"
#include "rules/guilds/texts.h"
#include "rules/guilds/titan.h"
#include "rules/guilds/wire.h"
#include "rules/quests/wire.h"
#include "server/accounts/character/growth.h"
#include "server/accounts/quests/log.h"
#include "server/accounts/store/world_stores.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tools/devkit/devworld_talk.h"
#include "tools/devserver/guild.h"
#include "tools/devserver/server.h"

namespace ks2::devserver {
namespace {

namespace headless = client::headless;
namespace guilds = rules::guilds;
namespace ns = client::net::session;
namespace world = devkit::world;
using core::Json;

constexpr double PATIENCE = 60.0;

struct TitanRun : ::testing::Test {
  void SetUp() override { start(); }
  void TearDown() override {
    head.reset();
    server.reset();
  }
  void start() {
    server = std::make_unique<DevServer>(test::players_server(state.path()));
    server::accounts::place_war_stores(state.path());
  }
  std::unique_ptr<headless::Player> dev_player() {
    auto p = test::dev_player(*server, PATIENCE);
    // East of the spawn, in reach of the Quester and the Vedor Ive's gate.
    p->walk({{1300, 960}}, 1.0);
    return p;
  }
  void set_level(std::int64_t level) {
    test::on_stored(*server, head->character().id,
                    [&](server::accounts::CharacterStore& chars, const std::string& identity) {
                      return server::accounts::admin_set_level(chars, identity, head->character().id, level);
                    });
  }
  // One guild request at `npc`, its answer's text with "refused: " before a refusal.
  std::string ask(std::int64_t npc, std::uint32_t action) {
    ns::Session& s = head->session();
    (void)s.poll_guild_results();
    EXPECT_TRUE(s.talk(npc));
    EXPECT_TRUE(s.guild_request(action, 0));
    std::string out;
    head->wait_for("the answer to guild request " + std::to_string(action), [&] {
      for (const auto& r : s.poll_guild_results())
        if (r.action == action) out = (r.code == guilds::OK ? "" : "refused: ") + r.text;
      return !out.empty();
    });
    return out;
  }
  // The stored entry of the Vedor Ive ({} when none).
  Json entry() {
    return test::on_stored(*server, head->character().id,
                           [&](server::accounts::CharacterStore& chars, const std::string& identity) {
                             Json* c = chars.record(identity, head->character().id);
                             const Json* e =
                                 c ? server::accounts::quest_entry(*c, world::VEDOR_IVE_QUEST) : nullptr;
                             return e ? *e : Json::object();
                           });
  }
  // The run: the gate's fight won and its stage left, then the report at the Quester.
  void run() {
    const auto fought = head->fight(headless::FightAsk{static_cast<std::uint32_t>(world::VEDOR_IVE_NPC),
                                                       static_cast<std::uint32_t>(world::VEDOR_IVE_FIGHT)});
    ASSERT_TRUE(fought.won());
    ns::Session& s = head->session();
    ASSERT_TRUE(s.talk(world::VEDOR_IVE_NPC));
    ASSERT_TRUE(s.send_quest_action(world::VEDOR_IVE_QUEST, rules::quests::ACTION_ADVANCE,
                                    world::VEDOR_IVE_FIGHT, 0));
    head->wait_for("the gate's stage left", [&] { return entry().value("stage", 0) == 1; });
    ASSERT_TRUE(s.talk(world::QUESTER_NPC));
    ASSERT_TRUE(s.send_quest_action(world::VEDOR_IVE_QUEST, rules::quests::ACTION_ADVANCE, 0, 0));
    head->wait_for("the run reported", [&] { return entry().value("state", "") == "done"; });
  }
  Json board() {
    return server->core().call([&] { return guilds::titan_board(server->core().guilds()); });
  }
  bool heard(std::string_view part) {
    for (const auto& l : head->session().chat_lines)
      if (l.from_id == 0 && l.text.find(part) != std::string::npos) return true;
    return false;
  }

  test::TempDir state;
  std::unique_ptr<DevServer> server;
  std::unique_ptr<headless::Player> head;
};

TEST_F(TitanRun, TheQuesterHandsOutTheRunAndTheBoardKeepsItsBestAcrossARestart) {
  head = dev_player();
  head->wait_for("the head's guild", [&] { return head->session().is_guild_head(); });
  set_level(guilds::TITAN_LEVEL);
  EXPECT_EQ(ask(world::QUESTER_NPC, guilds::ACTION_QUEST_DROP),
            "refused: " + std::string(guilds::REFUSE_QUEST_NOT_HELD));
  EXPECT_EQ(ask(world::QUESTER_NPC, guilds::ACTION_QUEST_ASSIGN), "Done.");
  const Json handed = entry();
  EXPECT_EQ(handed.value("state", ""), "active");
  ASSERT_TRUE(handed.contains("started"));
  EXPECT_EQ(ask(world::QUESTER_NPC, guilds::ACTION_QUEST_ASSIGN),
            "refused: " + std::string(guilds::REFUSE_QUEST_HELD));

  ASSERT_NO_FATAL_FAILURE(run());
  const Json b = board();
  ASSERT_TRUE(b.contains("best")) << b.dump();
  const auto amberwatch =
      server->core().call([&] { return guilds::by_name(server->core().guilds(), DEV_GUILD_NAME); });
  ASSERT_TRUE(amberwatch);
  EXPECT_EQ(b["best"]["guild"], amberwatch->id);
  EXPECT_EQ(b["best"]["guild_name"], std::string(DEV_GUILD_NAME));
  ASSERT_EQ(b["best"]["members"].size(), 1u);
  EXPECT_EQ(b["best"]["members"][0][0], head->character().id);
  EXPECT_EQ(b["week"], guilds::week_key(server->core().loop().clock().now()));
  head->wait_for("the week's fastest run told", [&] {
    return heard("holds the week's fastest Vedor Ive") || heard("finished the Titan run");
  });

  // A second hand-out the same day starts a new run; a restart keeps the board and the
  // character's best time.
  EXPECT_EQ(ask(world::QUESTER_NPC, guilds::ACTION_QUEST_ASSIGN), "Done.");
  EXPECT_EQ(ask(world::QUESTER_NPC, guilds::ACTION_QUEST_DROP), "Done.");
  EXPECT_TRUE(entry().empty());
  const std::int64_t id = head->character().id;
  head.reset();
  server.reset();
  start();
  EXPECT_EQ(board(), b);
  const Json best = server->core().call([&] {
    const auto found = server->core().characters().find_character_by_id(Json(id));
    return found ? found->record.value("best_times", Json::object()) : Json::object();
  });
  EXPECT_TRUE(best.contains(std::to_string(world::VEDOR_IVE_QUEST))) << best.dump();
}

TEST_F(TitanRun, ARunUnderTheTitansLevelIsNotCounted) {
  head = dev_player();
  head->wait_for("the head's guild", [&] { return head->session().is_guild_head(); });
  set_level(guilds::TITAN_LEVEL - 1);
  EXPECT_EQ(ask(world::QUESTER_NPC, guilds::ACTION_QUEST_ASSIGN), "Done.");
  ASSERT_NO_FATAL_FAILURE(run());
  head->wait_for("the run's line", [&] { return heard("the Titan board counts the runs of level 80"); });
  EXPECT_FALSE(board().contains("best"));
}

// A won fight of the running guild quest counts its seconds and its lowest opponent level on
// the quest's entry, kept across a restart.
TEST_F(TitanRun, TheGatesWonFightCountsItsTimeOnTheRun) {
  head = dev_player();
  head->wait_for("the head's guild", [&] { return head->session().is_guild_head(); });
  set_level(guilds::TITAN_LEVEL);
  EXPECT_EQ(ask(world::QUESTER_NPC, guilds::ACTION_QUEST_ASSIGN), "Done.");
  EXPECT_FALSE(entry().contains("run_seconds"));
  const auto fought = head->fight(headless::FightAsk{static_cast<std::uint32_t>(world::VEDOR_IVE_NPC),
                                                     static_cast<std::uint32_t>(world::VEDOR_IVE_FIGHT)});
  ASSERT_TRUE(fought.won());
  head->wait_for("the fight's time on the run", [&] { return entry().contains("run_seconds"); });
  const Json noted = entry();
  // A fight of two quick rounds: well under a second.
  EXPECT_GE(noted["run_seconds"].get<double>(), 0.0);
  EXPECT_LT(noted["run_seconds"].get<double>(), PATIENCE);
  EXPECT_GE(noted["run_level"].get<std::int64_t>(), 1);
  const std::int64_t id = head->character().id;
  head.reset();
  server.reset();
  start();
  const Json kept = server->core().call([&] {
    auto found = server->core().characters().find_character_by_id(Json(id));
    const Json* e = found ? server::accounts::quest_entry(found->record, world::VEDOR_IVE_QUEST) : nullptr;
    return e ? *e : Json::object();
  });
  EXPECT_EQ(kept.value("run_seconds", 0.0), noted["run_seconds"].get<double>());
  EXPECT_EQ(kept.value("run_level", 0), noted["run_level"].get<std::int64_t>());
}

// The Quester's hand-out and the give-up each send the whole quest table: the snapshot, the
// picks and the treasure spots.
TEST_F(TitanRun, TheHandOutAndTheGiveUpSendTheWholeQuestTable) {
  head = dev_player();
  head->wait_for("the head's guild", [&] { return head->session().is_guild_head(); });
  set_level(guilds::TITAN_LEVEL);
  ns::Session& s = head->session();
  for (const std::uint32_t action : {guilds::ACTION_QUEST_ASSIGN, guilds::ACTION_QUEST_DROP}) {
    const auto picks = s.picks_version, treasure = s.treasure_version;
    EXPECT_EQ(ask(world::QUESTER_NPC, action), "Done.");
    head->wait_for("the picks and the treasure spots after guild request " + std::to_string(action),
                   [&] { return s.picks_version != picks && s.treasure_version != treasure; });
  }
}

}  // namespace
}  // namespace ks2::devserver
