// The Harvest Fair's Scarecrows on the development server, through the event rules and the
// battle engine: headless players on their own accounts see the three placed by the
// placement rules, one fights a Scarecrow to a win and is paid the event's rewards, and
// the Scarecrow is gone for the other player and after a restart; a click the rules do not
// allow starts no fight and changes nothing; a kept set that does not read is kept aside;
// the board refills a set as the event says. A party's low leader clicking a banded spawn
// fights the band of the party's highest level, and the win pays each its own band.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/headless/player.h"
#include "core/files.h"
#include "core/json.h"
#include "rules/npcgate.h"
#include "server/accounts/character/growth.h"
#include "server/world/spawns.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_company.h"
#include "tests/tools/devserver_players.h"
#include "tests/tools/devserver_state.h"
#include "tests/tools/walk_world.h"
#include "tools/devserver/server.h"

namespace ks2::devserver {
namespace {

using server::world::ClaimAnswer;
using server::world::EVENT_SPAWNS_FILE;
using server::world::EventSpawns;
using server::world::FIRST_SPAWN_ID;
using server::world::SPAWN_BUSY;
using server::world::SPAWN_ELSEWHERE;
using server::world::SPAWN_GONE;
using server::world::SPAWN_NO_EVENT;
using server::world::SPAWN_OUT_OF_REACH;
using server::world::SpawnClaim;
using server::world::StandingSpawn;

namespace headless = client::headless;
namespace fs = std::filesystem;

constexpr std::uint32_t FAIR = test::DEV_EVENT_ID;
constexpr std::uint32_t CRAB_PIT = 3;  // an event of the table without spawns

// A player of its own account, in the world as its own character `name` (registered the
// first time).
std::unique_ptr<headless::Player> fair_player(const DevServer& server, const std::string& name, bool fresh) {
  return test::own_player(server, "fair" + name, name, fresh);
}

// The fair's spawns the player was last told of, once it was told of `n` on the start map.
std::vector<client::net::session::SpawnRecord> fair_spawns(headless::Player& p, std::size_t n) {
  p.wait_for("the fair's spawns", [&] {
    const auto& s = p.session().event_spawns;
    return s && s->event == FAIR && s->map == SPAWN_MAP && s->spawns.size() == n;
  });
  return p.session().event_spawns->spawns;
}

bool stands(const std::vector<client::net::session::SpawnRecord>& spawns, std::uint32_t id) {
  for (const auto& s : spawns) {
    if (s.id == id) return true;
  }
  return false;
}

struct Purse {
  std::int64_t gold = 0, redeem_points = 0, exp = 0;
};
Purse stored_purse(ServerCore& core, std::uint32_t char_id) {
  return core.call([&] {
    const core::Json c = core.characters().find_character_by_id(core::Json(char_id))->record;
    return Purse{c.value("gold", std::int64_t{0}), c.value("redeem_points", std::int64_t{0}),
                 c.value("exp", std::int64_t{0}) + 1'000'000 * c.value("level", std::int64_t{0})};
  });
}

TEST(DevEventFight, AScarecrowFoughtToAWinIsPaidAndGoneForEveryoneAndAfterARestart) {
  test::TempDir state;
  std::uint32_t beaten = 0;
  {
    DevServer server(test::players_server(state.path()));
    auto ash = fair_player(server, "Fairash", true);
    auto bo = fair_player(server, "Fairbo", true);
    const auto spawns = fair_spawns(*ash, 3);
    for (const auto& s : spawns) {
      EXPECT_EQ(s.name, "Scarecrow");
      EXPECT_GE(s.x, 1380u);
      EXPECT_LE(s.x, 1720u);
      EXPECT_GE(s.y, 1280u);
      EXPECT_LE(s.y, 1350u);
    }
    EXPECT_EQ(fair_spawns(*bo, 3), spawns) << "one set for everyone";
    beaten = spawns[1].id;
    const Purse before = stored_purse(server.core(), ash->character().id);

    test::LogCapture log;
    ASSERT_TRUE(ash->session().event_fight(FAIR, beaten));
    const auto start = ash->wait_fight(client::net::session::FightKind::Start);
    // A second click while the fight runs starts nothing.
    const std::string busy = "spawn " + std::to_string(spawns[0].id) + " of event " + std::to_string(FAIR) +
                             " is refused: " + std::string(SPAWN_BUSY);
    ASSERT_TRUE(ash->session().event_fight(FAIR, spawns[0].id));
    ash->wait_for(busy, [&] { return log.contains(busy); });
    const headless::FightOutcome won = ash->fight_started(start);
    ASSERT_TRUE(won.won());
    const Purse after = stored_purse(server.core(), ash->character().id);
    EXPECT_EQ(after.redeem_points, before.redeem_points + 5) << "the event's Redeem Points";
    EXPECT_GE(after.gold, before.gold + 150) << "the event's gold";
    EXPECT_GT(after.exp, before.exp) << "the event's exp";

    const std::vector<StandingSpawn> on_board = server.core().call(
        [&] { return server.core().event_spawns().standing(test::DEV_EVENT_KEY, SPAWN_MAP); });
    ASSERT_EQ(on_board.size(), 2u);
    for (const StandingSpawn& s : on_board) EXPECT_NE(s.id, beaten) << "beaten: gone from the board";
    const auto left = fair_spawns(*bo, 2);
    EXPECT_FALSE(stands(left, beaten)) << "gone for the other player";
    EXPECT_EQ(fair_spawns(*ash, 2), left);
    ash->quit();
    bo->quit();
  }
  DevServer again(test::players_server(state.path()));
  auto bo = fair_player(again, "Fairbo", false);
  EXPECT_FALSE(stands(fair_spawns(*bo, 2), beaten)) << "kept across the restart";
}

TEST(DevEventFight, AClickTheRulesDoNotAllowStartsNoFightAndChangesNothing) {
  test::TempDir state;
  DevServer server(test::players_server(state.path()));
  test::LogCapture log;
  auto cy = fair_player(server, "Faircy", true);
  const auto spawns = fair_spawns(*cy, 3);
  const auto& spawn = spawns[0];
  const auto board_version = [&] { return server.core().event_spawns().version(); };
  const auto standing = [&] {
    return server.core().call(
        [&] { return server.core().event_spawns().standing(test::DEV_EVENT_KEY, SPAWN_MAP).size(); });
  };
  const std::uint64_t version = board_version();

  // Asked over the connection: answered with what stands, nothing claimed.
  struct Sent {
    const char* name;
    std::uint32_t event, spawn;
    std::string_view why;
  };
  for (const Sent& c : {Sent{"an unknown event", 99, spawn.id, SPAWN_NO_EVENT},
                        Sent{"an event without spawns", CRAB_PIT, spawn.id, SPAWN_NO_EVENT},
                        Sent{"a spawn that does not stand", FAIR, 9999, SPAWN_GONE}}) {
    SCOPED_TRACE(c.name);
    const std::string line = "spawn " + std::to_string(c.spawn) + " of event " + std::to_string(c.event) +
                             " is refused: " + std::string(c.why);
    const auto told = cy->session().spawns_version;
    ASSERT_TRUE(cy->session().event_fight(c.event, c.spawn));
    cy->wait_for(line, [&] { return log.contains(line) && cy->session().spawns_version != told; });
    EXPECT_EQ(cy->session().event_spawns->spawns, spawns);
  }
  EXPECT_EQ(standing(), 3u);
  EXPECT_EQ(board_version(), version);

  // Where the board holds the character: another map, out of reach either way, a spawn
  // another character has claimed.
  const std::int64_t x = spawn.x, y = spawn.y;
  struct Held {
    const char* name;
    std::int64_t map, x, y;
    std::string_view why;
  };
  for (const Held& c :
       {Held{"on another map", 2, x, y, SPAWN_ELSEWHERE},
        Held{"too far east", SPAWN_MAP, x + rules::npcgate::REACH_X + 1, y, SPAWN_OUT_OF_REACH},
        Held{"too far north", SPAWN_MAP, x, y - rules::npcgate::REACH_Y - 1, SPAWN_OUT_OF_REACH}}) {
    SCOPED_TRACE(c.name);
    const ClaimAnswer a = server.core().call([&] {
      return server.core().event_spawns().claim(FAIR, spawn.id, cy->character().id, 1, c.map, c.x, c.y);
    });
    ASSERT_TRUE(std::holds_alternative<std::string>(a));
    EXPECT_EQ(std::get<std::string>(a), c.why);
  }
  EXPECT_EQ(standing(), 3u);
  EXPECT_EQ(board_version(), version);
  const ClaimAnswer first = server.core().call(
      [&] { return server.core().event_spawns().claim(FAIR, spawn.id, 1, 1, SPAWN_MAP, x, y); });
  ASSERT_TRUE(std::holds_alternative<SpawnClaim>(first));
  const ClaimAnswer second = server.core().call([&] {
    return server.core().event_spawns().claim(FAIR, spawn.id, cy->character().id, 1, SPAWN_MAP, x, y);
  });
  ASSERT_TRUE(std::holds_alternative<std::string>(second));
  EXPECT_EQ(std::get<std::string>(second), SPAWN_GONE);
  server.core().call([&] { server.core().event_spawns().released(std::get<SpawnClaim>(first)); });
  EXPECT_EQ(standing(), 3u);
}

TEST(DevEventFight, AKeptSetThatDoesNotReadIsKeptAsideAndTheFairRollsAnew) {
  test::TempDir state;
  const fs::path kept = state.path() / std::string(EVENT_SPAWNS_FILE);
  core::write_atomic(kept, R"({"next_id": 7, "sets": {"harvest_fair": )");
  devserver::Options options = test::players_server(state.path());
  options.set_aside_damaged = true;  // the operator's option; without it the start stops
  EXPECT_THROW(DevServer{test::players_server(state.path())}, core::Error);
  DevServer server(options);
  std::vector<fs::path> aside;
  for (const auto& e : fs::directory_iterator(state.path())) {
    if (e.path().filename().string().starts_with(std::string(EVENT_SPAWNS_FILE) + ".bad-"))
      aside.push_back(e.path());
  }
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(core::read_file(aside[0]), R"({"next_id": 7, "sets": {"harvest_fair": )");
  auto dee = fair_player(server, "Fairdee", true);
  for (const auto& s : fair_spawns(*dee, 3)) EXPECT_GE(s.id, static_cast<std::uint32_t>(FIRST_SPAWN_ID));
  EXPECT_TRUE(core::parse_json(core::read_file(kept)).is_object()) << "the fresh set is kept";
}

// The board's refills as the event's keys say, on the start map of the served world: two
// spawns a set, each beaten in turn (its own spot, so always in reach).
TEST(DevEventFight, TheBoardRefillsASetAsTheEventSays) {
  struct Case {
    const char* name;
    core::Json keys;                   // merged into the event's entry
    std::vector<std::size_t> after;    // spawns standing after each win
    std::optional<std::size_t> later;  // standing a minute later
  };
  const core::Json towns = core::Json::array({core::Json{{"map", 1}, {"count", 2}}});
  const std::vector<Case> cases{
      {"a plain map rolls a fresh set at once", core::Json{{"spawn", {{"refill_seconds", 0}}}}, {1, 2}, 2},
      {"a plain map stands empty a while", core::Json{{"spawn", {{"refill_seconds", 30}}}}, {1, 0}, 2},
      {"a taken spawn is replaced", core::Json{{"spawn", {{"replace", true}}}}, {2, 2}, 2},
      {"a place stays empty to the next opening", core::Json{{"towns", towns}}, {1, 0}, 0},
      {"a place with a refill rolls afresh", core::Json{{"towns", towns}, {"town_refill", true}}, {1, 2}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    core::Json entry{{"id", 7},
                     {"map", 1},
                     {"anchor", "2026-01-01"},
                     {"every_days", 1},
                     {"times", {"0:00"}},
                     {"minutes", 1440},
                     {"spawn", {{"count", 2}, {"fight", 9201}}}};
    for (auto it = c.keys.begin(); it != c.keys.end(); ++it) {
      if (it.key() == "spawn") {
        entry["spawn"].update(it.value());
      } else {
        entry[it.key()] = it.value();
      }
    }
    const test::ScopedEnv events(
        "KS2_EVENTS_PATH",
        dir.write("events.json", core::dump_json(core::Json{{"events", {{"drill", entry}}}})).string());
    fs::create_directories(dir.path() / "state");
    DevServer server(test::players_server(dir.path() / "state"));
    EventSpawns board(dir.path() / "spawns.json");
    const double now = 1'800'000'000.0;
    std::vector<std::size_t> after;
    server.core().call([&] {
      (void)board.pushes(SPAWN_MAP, now);
      ASSERT_EQ(board.standing("drill", SPAWN_MAP).size(), 2u);
      for (std::size_t win = 0; win < c.after.size(); ++win) {
        const StandingSpawn s = board.standing("drill", SPAWN_MAP).front();
        const ClaimAnswer a = board.claim(7, s.id, 1, 1, SPAWN_MAP, s.x, s.y, now);
        ASSERT_TRUE(std::holds_alternative<SpawnClaim>(a));
        board.beaten(std::get<SpawnClaim>(a), now);
        after.push_back(board.standing("drill", SPAWN_MAP).size());
      }
      board.refresh(now + 60);
      if (c.later) {
        EXPECT_EQ(board.standing("drill", SPAWN_MAP).size(), *c.later);
      }
    });
    EXPECT_EQ(after, c.after);
  }
}

TEST(DevEventFight, APartysLowLeaderFightsTheBandOfItsHighestLevelAndEachIsPaidItsOwnBand) {
  constexpr std::uint32_t STARS = 9;
  constexpr int LOW_FIGHT = 9202, HIGH_FIGHT = 9201;  // the guard's practice pack, the Scarecrow
  const core::Json near_start{{"x0", 1380}, {"y0", 1280}, {"x1", 1720}, {"y1", 1350}};
  const core::Json stars{
      {"id", STARS},
      {"standing", true},
      {"respawn_minutes", 525600},
      {"map", 1},
      {"spawn", core::Json{{"name", "Voze Durirer"}}},
      {"towns", core::Json::array({core::Json{{"map", 1}, {"count", 1}, {"region", near_start}}})},
      {"bands",
       core::Json::array({core::Json{{"level", 1}, {"fight", LOW_FIGHT}, {"rewards", {{"gold", 40}}}},
                          core::Json{{"level", 30}, {"fight", HIGH_FIGHT}, {"rewards", {{"gold", 400}}}}})}};
  test::TempDir table;
  test::ScopedEnv events(
      "KS2_EVENTS_PATH",
      table.write("events.json", core::dump_json(core::Json{{"events", {{"stars", stars}}}})).string());
  test::TempDir state;
  DevServer server(test::players_server(state.path()));
  test::LogCapture log;
  auto lead = fair_player(server, "Starlo", true);
  auto high = fair_player(server, "Starhi", true);
  ServerCore& core = server.core();
  core.call([&] {
    const auto hit = core.characters().find_character_by_id(core::Json(high->character().id));
    ASSERT_TRUE(
        hit && server::accounts::admin_set_level(core.characters(), hit->identity, high->character().id, 40));
  });
  test::form_party(*lead, *high);
  if (testing::Test::HasFatalFailure()) return;
  std::vector<client::net::session::SpawnRecord> spawns;
  lead->wait_for("the stars' spawn", [&] {
    const auto it = lead->session().event_spawn_sets.find({STARS, SPAWN_MAP});
    if (it == lead->session().event_spawn_sets.end() || it->second.spawns.empty()) return false;
    spawns = it->second.spawns;
    return true;
  });
  const Purse low_before = stored_purse(core, lead->character().id);
  const Purse high_before = stored_purse(core, high->character().id);
  ASSERT_TRUE(lead->session().event_fight(STARS, spawns[0].id));
  auto high_fights = std::async(std::launch::async, [&] {
    return high->fight_started(high->wait_fight(client::net::session::FightKind::Start));
  });
  ASSERT_TRUE(lead->fight_started(lead->wait_fight(client::net::session::FightKind::Start)).won());
  ASSERT_TRUE(high_fights.get().won());
  EXPECT_TRUE(log.contains("taken for fight " + std::to_string(HIGH_FIGHT)))
      << "the party's highest level's band";
  lead->wait_for("both paid", [&] {
    return stored_purse(core, lead->character().id).gold >= low_before.gold + 40 &&
           stored_purse(core, high->character().id).gold >= high_before.gold + 400;
  });
  EXPECT_LT(stored_purse(core, lead->character().id).gold, low_before.gold + 400) << "the leader's own band";
}

}  // namespace
}  // namespace ks2::devserver
