// A Guild War match played on the development server's battleground by players of their
// own accounts over real connections: the head of Amberwatch and the head of a second
// guild meet in the Finals (two guilds registered: every earlier round is byes), a third
// player in play without a guild watches the System lines. The pairing line an hour
// before, the entry into each team's prep area, the arena's gates at the battle's start,
// a capture at the enemy's statue carried home to score, both sides seeing the score, the
// match settled when its battle time ends with the result line reaching the watcher, the
// fighters sent home, and the result and the champion kept across a restart. The loser of
// a duel on the battleground falls: sent home and kept out for the re-entry wait.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/headless/player.h"
#include "core/files.h"
#include "rules/guilds/membership.h"
#include "rules/guilds/record.h"
#include "rules/guilds/records.h"
#include "rules/guilds/wire.h"
#include "rules/guildwar/arena.h"
#include "rules/guildwar/bracket.h"
#include "rules/guildwar/calendar.h"
#include "rules/guildwar/scoring.h"
#include "rules/guildwar/store.h"
#include "rules/mines/war.h"
#include "server/accounts/character/growth.h"
#include "server/accounts/store/world_stores.h"
#include "server/world/guild_war.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tools/devkit/devworld_talk.h"
#include "tools/devserver/guild.h"
#include "tools/devserver/server.h"

namespace ks2::devserver {
namespace {

namespace headless = client::headless;
namespace guilds = rules::guilds;
namespace war = rules::guildwar;
namespace ns = client::net::session;
namespace world = devkit::world;
using core::Json;

// A war week of standard time all through.
constexpr std::string_view WEEK = "2026-01-09";
constexpr std::string_view RIVALS = "Red Lanterns";
// Amberfield, a short walk east of the spawn: in reach of the battleground's keeper.
constexpr headless::Spot BY_THE_KEEPER{1300, 960};
// What the players wait for at most, on a loaded machine.
constexpr double PATIENCE = 60.0;
// The world screen's own pace, well inside what the movement rules take.
constexpr double PACE = 1.0;

struct WarMatch : ::testing::Test {
  void SetUp() override {
    war::reset_clock();
    // The arena is read afresh from the served world's battleground.
    war::reset_arena();
    at(times.reg_open + 60);
    start();
  }
  void TearDown() override {
    players_gone();
    server.reset();
    war::reload();
    rules::mines::reload_war();
    war::reset_clock();
  }
  void start() {
    server = std::make_unique<DevServer>(test::players_server(state.path()));
    server::accounts::place_war_stores(state.path());
  }
  void players_gone() {
    head.reset();
    rival.reset();
    watcher.reset();
  }
  // The war's present moment.
  void at(double epoch) { core::write_atomic(clock_file, fmt::format("{:.3f}\n", epoch)); }

  // A player of the development account (no account named), or of its own account,
  // registered first unless `known`.
  std::unique_ptr<headless::Player> player(const std::string& account, const std::optional<std::string>& name,
                                           bool known = false) {
    headless::Options o = test::player_options(*server);
    o.timeout = PATIENCE;
    if (!account.empty()) {
      o.account = account;
      o.email = account + "@example.com";
      o.password = account + "-password";
    }
    auto p = std::make_unique<headless::Player>(o);
    p->connect();
    if (!account.empty() && !known) p->register_account();
    p->log_in();
    p->enter(name);
    return p;
  }
  // The rival's character founds a guild of its own, as its head.
  void found_rivals() {
    const std::int64_t id = rival->character().id;
    ServerCore& core = server->core();
    ASSERT_TRUE(core.call([&] {
      const auto found = core.characters().find_character_by_id(Json(id));
      if (!found) return false;
      server::accounts::admin_set_level(core.characters(), found->identity, id, guilds::FOUND_LEVEL);
      server::accounts::grant_gold(core.characters(), found->identity, id, guilds::FOUND_GOLD);
      rules::rng::Pcg64Source rng(3);
      const auto me = guilds::character_of(*core.characters().record(found->identity, id));
      return guilds::found(core.guilds(), me, RIVALS, rng).ok();
    }));
  }
  std::optional<guilds::Guild> guild_named(std::string_view name) {
    return server->core().call([&] { return guilds::by_name(server->core().guilds(), name); });
  }

  // Sends one guild request after a talk to `npc` and waits for its answer's text, with
  // "refused: " before a refusal.
  static std::string answer(headless::Player& p, std::int64_t npc, std::uint32_t action,
                            std::int64_t arg = 0) {
    ns::Session& s = p.session();
    (void)s.poll_guild_results();
    EXPECT_TRUE(s.talk(npc));
    EXPECT_TRUE(s.guild_request(action, arg));
    std::string out;
    p.wait_for("the answer to guild request " + std::to_string(action), [&] {
      for (const auto& r : s.poll_guild_results()) {
        if (r.action == action) out = (r.code == guilds::OK ? "" : "refused: ") + r.text;
      }
      return !out.empty();
    });
    return out;
  }
  // Whether the player's chat holds a System line from the server with that text.
  static bool heard(headless::Player& p, std::string_view text) {
    for (const auto& l : p.session().chat_lines) {
      if (l.from_id == 0 && l.text == text) return true;
    }
    return false;
  }
  static std::uint32_t map_of(headless::Player& p) {
    return p.session().location ? p.session().location->map : 0;
  }
  // Walks to a statue's foot, where the world screen walks a player it sends closer.
  static void walk_to_statue(headless::Player& p, std::int64_t team) {
    const auto spot = *war::for_team(world::STATUE_SPOTS, team);
    p.walk({{static_cast<std::uint32_t>(spot.x), static_cast<std::uint32_t>(spot.y + 24)}}, PACE);
  }
  static std::string click_statue(headless::Player& p, std::int64_t team) {
    return answer(p, *war::for_team(war::STATUE_NPC, team), guilds::ACTION_WAR_STATUE, team);
  }

  test::TempDir state;
  test::TempDir clock_dir;
  std::filesystem::path clock_file = clock_dir.path() / "clock";
  test::ScopedEnv clock_env{"KS2_GUILD_WAR_CLOCK", clock_file.string()};
  war::Times times = war::times(WEEK);
  std::unique_ptr<DevServer> server;
  std::unique_ptr<headless::Player> head, rival, watcher;
};

TEST_F(WarMatch, ACaptureScoresForBothToSeeAndTheMatchSettlesAtItsEnd) {
  head = player("", std::nullopt);
  head->wait_for("the head's guild", [&] { return head->session().is_guild_head(); });
  rival = player("warrival", "Rivalbo");
  watcher = player("warwatch", "Watchbo");
  ASSERT_NO_FATAL_FAILURE(found_rivals());
  const auto amberwatch = guild_named(DEV_GUILD_NAME), lanterns = guild_named(RIVALS);
  ASSERT_TRUE(amberwatch && lanterns);
  ASSERT_TRUE(war::register_guild(*amberwatch).first);
  ASSERT_TRUE(war::register_guild(*lanterns).first);
  const auto& finals = times.rounds[3];

  // An hour before the Finals their pairing is told to everyone in play.
  at(finals.announce + 5);
  const std::string paired[] = {war::pairing_line(3, DEV_GUILD_NAME, RIVALS),
                                war::pairing_line(3, RIVALS, DEV_GUILD_NAME)};
  ASSERT_TRUE(paired[0].starts_with("Finals: "));
  watcher->wait_for("the Finals' pairing line",
                    [&] { return heard(*watcher, paired[0]) || heard(*watcher, paired[1]); });

  // In the Finals' preparation both heads enter through the keeper: each stands in its
  // team's prep area, its war state the Finals' preparation at 0:0.
  at(finals.start + 10);
  headless::Player* const fighters[] = {head.get(), rival.get()};
  std::uint32_t teams[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    headless::Player& p = *fighters[k];
    p.walk({BY_THE_KEEPER}, PACE);
    EXPECT_EQ(answer(p, war::BATTLEGROUND_NPC, guilds::ACTION_WAR_ENTER), "Done.");
    p.wait_for("the prep area", [&] { return map_of(p) == war::WAR_MAP && p.session().war; });
    const auto& s = *p.session().war;
    EXPECT_EQ(s.phase, war::PHASE_PREP);
    EXPECT_EQ(s.round, 3u);
    EXPECT_EQ(s.own, 0u);
    EXPECT_EQ(s.own_name, k == 0 ? DEV_GUILD_NAME : RIVALS);
    teams[k] = s.team;
    const auto spawn = *war::for_team(war::PREP_SPAWN, s.team);
    EXPECT_EQ(p.session().location->x, static_cast<std::uint32_t>(spawn.x));
    EXPECT_FALSE(war::in_arena(std::pair{spawn.x, spawn.y}));
  }
  ASSERT_EQ(teams[0] + teams[1], war::BLUE + war::RED);
  const std::uint32_t mine = teams[0], theirs = teams[1];
  EXPECT_EQ(answer(*head, *war::for_team(war::HERALD_NPC, mine), guilds::ACTION_WAR_ARENA),
            "refused: " + std::string(war::REFUSE_GATES));

  // The battle begins: each is told so without asking, and its herald lets it in.
  at(finals.battle + 10);
  for (int k = 0; k < 2; ++k) {
    headless::Player& p = *fighters[k];
    p.wait_for("the battle's state",
               [&] { return p.session().war && p.session().war->phase == war::PHASE_BATTLE; });
    EXPECT_EQ(answer(p, *war::for_team(war::HERALD_NPC, teams[k]), guilds::ACTION_WAR_ARENA), "Done.");
    const auto spawn = *war::for_team(war::ARENA_SPAWN, teams[k]);
    p.wait_for("the arena", [&] { return p.session().location->y == static_cast<std::uint32_t>(spawn.y); });
  }
  // A statue out of reach, one's own without a point, and the enemy's before the capture
  // is done are no point.
  EXPECT_EQ(click_statue(*rival, mine), "refused: " + std::string(server::world::STATUE_FAR));
  walk_to_statue(*head, theirs);
  EXPECT_EQ(click_statue(*head, theirs), "The capture takes 10 seconds: click the statue again then.");
  at(finals.battle + 14);
  EXPECT_EQ(click_statue(*head, theirs), "The capture is done in 6 seconds.");
  at(finals.battle + 21);
  EXPECT_EQ(click_statue(*head, theirs), "Point captured: bring it to your statue.");
  head->wait_for("the point carried", [&] { return head->session().war->carrying; });
  EXPECT_EQ(click_statue(*head, theirs), "refused: " + std::string(war::REFUSE_CARRYING));
  // Carried home, it scores: both sides see it, each from its own side.
  walk_to_statue(*head, mine);
  EXPECT_EQ(click_statue(*head, mine), "Your guild scores a point.");
  head->wait_for("the own point",
                 [&] { return head->session().war->own == 1 && !head->session().war->carrying; });
  rival->wait_for("the other side's point", [&] { return rival->session().war->other == 1; });
  EXPECT_EQ(rival->session().war->own, 0u);
  EXPECT_EQ(click_statue(*head, mine), "refused: " + std::string(war::REFUSE_OWN_STATUE));

  // The battle time ends: the match is settled 1:0 for Amberwatch without a request, the
  // result told to the watcher, and both fighters leave the war for town.
  at(finals.end + 1);
  const std::string result = war::result_line(Json{{"blue", amberwatch->id},
                                                   {"red", lanterns->id},
                                                   {"blue_name", DEV_GUILD_NAME},
                                                   {"red_name", RIVALS},
                                                   {"score", Json::array({1, 0})},
                                                   {"winner", amberwatch->id}});
  ASSERT_NE(result.find("1:0"), std::string::npos);
  watcher->wait_for("the result line", [&] { return heard(*watcher, result); });
  for (headless::Player* p : fighters) {
    p->wait_for("the way home and the result line", [&] {
      return !p->session().war && map_of(*p) == static_cast<std::uint32_t>(war::HOME.map) &&
             heard(*p, result);
    });
  }

  // A restart keeps the Finals' points, their winner and the champion it crowned.
  players_gone();
  server.reset();
  war::reload();
  start();
  const Json d = war::doc(finals.end + 2);
  ASSERT_EQ(d["rounds"].size(), 4u);
  const Json& m = d["rounds"][3][0];
  EXPECT_EQ(m["score"], mine == war::BLUE ? Json::array({1, 0}) : Json::array({0, 1}));
  EXPECT_EQ(m["first"], mine == war::BLUE ? "blue" : "red");
  EXPECT_EQ(m["winner"], amberwatch->id);
  EXPECT_EQ(m["loser"], lanterns->id);
  ASSERT_TRUE(war::champion());
  EXPECT_EQ(war::champion()->guild, amberwatch->id);
  // The result is told once: a player back in play hears no second line.
  watcher = player("warwatch", "Watchbo", true);
  watcher->pump_for(std::chrono::milliseconds(2500));
  EXPECT_FALSE(heard(*watcher, result));
}

// A fighter who loses a duel on the battleground falls in the war: out of it, sent home, and
// let in again, at the keeper of the home town, only REENTRY_SECONDS after its fall, also
// after a restart.
TEST_F(WarMatch, TheLoserOfADuelOnTheBattlegroundFallsAndWaitsToEnterAgain) {
  head = player("", std::nullopt);
  head->wait_for("the head's guild", [&] { return head->session().is_guild_head(); });
  rival = player("warrival", "Rivalbo");
  ASSERT_NO_FATAL_FAILURE(found_rivals());
  ASSERT_TRUE(war::register_guild(*guild_named(DEV_GUILD_NAME)).first);
  ASSERT_TRUE(war::register_guild(*guild_named(RIVALS)).first);
  const auto& finals = times.rounds[3];
  at(finals.start + 10);
  headless::Player* const fighters[] = {head.get(), rival.get()};
  std::uint32_t teams[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    headless::Player& p = *fighters[k];
    p.walk({BY_THE_KEEPER}, PACE);
    ASSERT_EQ(answer(p, war::BATTLEGROUND_NPC, guilds::ACTION_WAR_ENTER), "Done.");
    p.wait_for("the prep area", [&] { return map_of(p) == war::WAR_MAP && p.session().war; });
    teams[k] = p.session().war->team;
  }
  const double fell_at = finals.battle + 10;
  at(fell_at);
  for (int k = 0; k < 2; ++k) {
    headless::Player& p = *fighters[k];
    p.wait_for("the battle's state",
               [&] { return p.session().war && p.session().war->phase == war::PHASE_BATTLE; });
    ASSERT_EQ(answer(p, *war::for_team(war::HERALD_NPC, teams[k]), guilds::ACTION_WAR_ARENA), "Done.");
    const auto spawn = *war::for_team(war::ARENA_SPAWN, teams[k]);
    p.wait_for("the arena", [&] { return p.session().location->y == static_cast<std::uint32_t>(spawn.y); });
    // Each at its own statue, in reach of the other.
    walk_to_statue(p, teams[k]);
  }
  ASSERT_TRUE(head->session().challenge(static_cast<std::uint32_t>(rival->character().id)));
  const auto [head_end, rival_end] = test::both_fight(*head, *rival);
  ASSERT_NE(head_end.won(), rival_end.won()) << "one side wins the duel";
  const bool head_fell = rival_end.won();
  headless::Player& fallen = head_fell ? *head : *rival;
  headless::Player& standing = head_fell ? *rival : *head;
  fallen.wait_for("the way home", [&] {
    return !fallen.session().war && map_of(fallen) == static_cast<std::uint32_t>(war::HOME.map);
  });
  EXPECT_TRUE(standing.session().war);
  EXPECT_EQ(map_of(standing), static_cast<std::uint32_t>(war::WAR_MAP));
  std::string wait(war::REFUSE_REENTRY);
  wait.replace(wait.find("{left}"), 6, war::left_text(war::REENTRY_SECONDS));
  // Sent to the home town's spot, the fallen fighter asks the keeper who stands there.
  EXPECT_EQ(fallen.session().location->x, static_cast<std::uint32_t>(war::HOME.x));
  EXPECT_EQ(fallen.session().location->y, static_cast<std::uint32_t>(war::HOME.y));
  EXPECT_EQ(answer(fallen, world::HOME_KEEPER_NPC, guilds::ACTION_WAR_ENTER), "refused: " + wait);

  // The fall is the war's store's: after a restart the wait still holds, and once it is
  // over the fallen fighter goes in again.
  players_gone();
  server.reset();
  war::reload();
  start();
  auto back = head_fell ? player("", std::nullopt) : player("warrival", "Rivalbo", true);
  EXPECT_EQ(answer(*back, world::HOME_KEEPER_NPC, guilds::ACTION_WAR_ENTER), "refused: " + wait);
  at(fell_at + war::REENTRY_SECONDS + 1);
  EXPECT_EQ(answer(*back, world::HOME_KEEPER_NPC, guilds::ACTION_WAR_ENTER), "Done.");
}

}  // namespace
}  // namespace ks2::devserver
