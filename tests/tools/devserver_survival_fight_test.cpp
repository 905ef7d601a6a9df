// The Survival Test's rounds fought on the development server by headless players: a
// round won by orders moves the run on, a round fled ends the run with CODE_LOST for good
// (after a restart too), a milestone round and a claim doubled by a believed Survival
// rumour are announced to a second player in play, and a connection dropped mid-round
// leaves a run that follows the fight's end, never a stuck one.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "client/headless/player.h"
#include "core/json.h"
#include "rules/chat/chat.h"
#include "rules/rumors/rumors.h"
#include "rules/survival/survival.h"
#include "rules/survival/wire.h"
#include "server/accounts/character/survival.h"
#include "server/accounts/store/record.h"
#include "server/auth/accounts.h"
#include "server/combat/battle.h"
#include "server/combat/constants.h"
#include "server/world/fights.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tests/tools/devserver_rig.h"
#include "tests/tools/devserver_state.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devserver/server.h"

namespace ks2::test {
namespace {

namespace sa = server::accounts;
namespace sv = rules::survival;
using core::Json;

constexpr std::uint32_t PELL = devkit::world::detail::DEV_SURVIVAL_JUNIOR;
constexpr std::uint32_t HARROWGATE = 2;
constexpr std::int64_t BANK_AFTER_10 = 424106;  // the bank of a climb from round 1 through round 10

// The development character, level 50 with Reputation to claim, by the wardens of
// Harrowgate on `server`'s store; `more` adds to its record.
void ready(devserver::DevServer& server, const std::function<void(Json&)>& more = {}) {
  devserver::ServerCore& core = server.core();
  ASSERT_TRUE(devserver::place_dev_character(core, ZAREDIR, HARROWGATE, 800, 300));
  core.call([&] {
    const std::string id =
        server::auth::roster_key(*server::auth::get(core.accounts(), devserver::DEV_ACCOUNT));
    core.characters().edit(id, ZAREDIR, [&](Json& c) {
      c["level"] = 50;
      c["reputation"] = 100;
      if (more) more(c);
      return 0;
    });
  });
}

Json stored(devserver::ServerCore& core) {
  return core.call([&] { return core.characters().find_character_by_id(Json(ZAREDIR))->record; });
}

// The development character's player, in the world.
std::unique_ptr<headless::Player> zaredir(const devserver::DevServer& server) {
  headless::Options o = player_options(server);
  o.timeout = 40.0;
  auto p = std::make_unique<headless::Player>(o);
  p->connect();
  p->log_in();
  p->enter("ZarEdir");
  return p;
}

// A second player of an account of its own, in the world as its own new character.
std::unique_ptr<headless::Player> onlooker(const devserver::DevServer& server) {
  headless::Options o = player_options(server);
  o.account = "survwatch";
  o.email = "survwatch@example.com";
  o.password = "survwatch-password";
  o.timeout = 40.0;
  auto p = std::make_unique<headless::Player>(o);
  p->connect();
  p->register_account();
  p->log_in();
  p->enter("Survwatch");
  return p;
}

// Waits for the survival state `done` holds of.
sv::State wait_state(headless::Player& p, const std::string& what,
                     const std::function<bool(const sv::State&)>& done) {
  p.wait_for(what, [&] { return p.session().survival && done(*p.session().survival); });
  return *p.session().survival;
}

bool shows_system(headless::Player& p, const std::string& text) {
  for (const auto& l : p.session().chat_lines) {
    if (l.channel == rules::chat::SYSTEM && l.text == text) return true;
  }
  return false;
}

// Waits (in real time, the store's own) until the stored record holds of `done`.
bool stored_until(devserver::ServerCore& core, const std::function<bool(const Json&)>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  while (std::chrono::steady_clock::now() < until) {
    if (done(stored(core))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST(DevSurvivalFight, ARoundWonByOrdersMovesTheRunOnAndAFlightEndsItForGood) {
  TempDir state;
  {
    devserver::DevServer server(players_server(state.path()));
    ready(server);
    auto p = zaredir(server);
    ASSERT_TRUE(p->session().talk(PELL));
    ASSERT_TRUE(p->session().survival_request(sv::ACTION_START, PELL));
    const auto start = p->wait_fight(client::net::session::FightKind::Start);
    EXPECT_EQ(wait_state(*p, "the run begun", [](const sv::State&) { return true; }),
              (sv::State{1, 0, 0, 6000, 0, sv::CODE_OK}))
        << "the round is fought before the box";
    // The round is fought as a Survival round: the level gap runs in it.
    devserver::ServerCore& core = server.core();
    EXPECT_TRUE(core.call([&] {
      const auto fight = core.fights().fight_of(ZAREDIR);
      const server::combat::Battle* b = fight ? core.fights().battle(*fight) : nullptr;
      return b && b->marks().survival && !b->marks().quest_fight;
    }));
    const headless::FightOutcome won = p->fight_started(start);
    ASSERT_TRUE(won.won());
    EXPECT_EQ(wait_state(*p, "round 1 won", [](const sv::State& s) { return s.won == 1; }),
              (sv::State{1, 1, 6000, 9630, sv::FLAG_OFFER, sv::CODE_OK}));
    EXPECT_EQ(sa::int_field(stored(server.core())["survival_run"], "won"), 1);

    // Round 2 begun and fled: the run and its bank are gone.
    ASSERT_TRUE(p->session().survival_request(sv::ACTION_CONTINUE));
    p->wait_fight(client::net::session::FightKind::Start);
    p->session().send_fight_action({.cmd = server::combat::CMD_FLEE});
    p->wait_fight(client::net::session::FightKind::End);
    EXPECT_EQ(wait_state(*p, "the round lost", [](const sv::State& s) { return s.code == sv::CODE_LOST; }),
              (sv::State{0, 0, 0, 0, 0, sv::CODE_LOST}));
    EXPECT_FALSE(stored(server.core()).contains("survival_run"));
    // Nothing is left to go on with or to claim.
    ASSERT_TRUE(p->session().survival_request(sv::ACTION_CLAIM));
    wait_state(*p, "the claim refused", [](const sv::State& s) { return s.code == sv::CODE_NO_RUN; });
    p->quit();
  }
  devserver::DevServer again(players_server(state.path()));
  EXPECT_FALSE(stored(again.core()).contains("survival_run")) << "the loss is the store's";
  auto p = zaredir(again);
  p->pump_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(p->session().survival) << "no run is told at the entry";
  p->quit();
}

TEST(DevSurvivalFight, AMilestoneRoundAndADoubledClaimAreAnnouncedToAnotherPlayer) {
  TempDir state;
  devserver::DevServer server(players_server(state.path()));
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  ready(server, [&](Json& c) {
    c["survival_run"] = Json{{"start", 1}, {"won", 9}, {"full", false}};
    // The character's Survival rumour, believed and waiting to come true.
    c["rumors"] =
        Json{{std::to_string(rules::rumors::SURVIVAL_RUMOR),
              Json{{"spread", now}, {"heard", Json::array()}, {"believers", 5}, {"believed", true}}}};
  });
  auto watcher = onlooker(server);
  auto p = zaredir(server);
  wait_state(*p, "the run told at the entry", [](const sv::State& s) { return s.won == 9; });

  ASSERT_TRUE(p->session().survival_request(sv::ACTION_CONTINUE));
  const auto start = p->wait_fight(client::net::session::FightKind::Start);
  const std::string challenge = sv::challenge_line("ZarEdir", 10);
  watcher->wait_for("the challenge", [&] { return shows_system(*watcher, challenge); });
  ASSERT_TRUE(p->fight_started(start).won());
  wait_state(*p, "round 10 won", [](const sv::State& s) { return s.won == 10; });

  const std::int64_t gold = sa::int_field(stored(server.core()), "gold");
  ASSERT_TRUE(p->session().survival_request(sv::ACTION_CLAIM));
  wait_state(*p, "the claim", [](const sv::State& s) { return s.code == sv::CODE_CLAIMED; });
  const Json after = stored(server.core());
  EXPECT_EQ(sa::int_field(after, "gold"), gold + 2 * BANK_AFTER_10) << "the rumour doubles the purse";
  EXPECT_FALSE(after["rumors"].contains(std::to_string(rules::rumors::SURVIVAL_RUMOR))) << "and is spent";
  EXPECT_EQ(sa::int_field(after, "reputation"), 96);
  for (const std::string& line : {sv::win_line("ZarEdir", 10, BANK_AFTER_10), sv::rumor_line("ZarEdir")}) {
    watcher->wait_for(line, [&] { return shows_system(*watcher, line); });
  }
  p->quit();
  watcher->quit();
}

TEST(DevSurvivalFight, AConnectionDroppedMidRoundLeavesTheRunToTheFightsEnd) {
  TempDir state;
  devserver::DevServer server(players_server(state.path(), std::chrono::milliseconds(300)));
  ready(server);
  {
    auto p = zaredir(server);
    ASSERT_TRUE(p->session().talk(PELL));
    ASSERT_TRUE(p->session().survival_request(sv::ACTION_START, PELL));
    p->wait_fight(client::net::session::FightKind::Start);
    p->vanish();
  }
  // Fought on away on its standing attack, the round is won and the run goes on.
  ASSERT_TRUE(stored_until(server.core(), [](const Json& c) {
    const Json* run = sa::field(c, sa::SURVIVAL_RUN_FIELD);
    return run && sa::int_field(*run, "won") == 1;
  }));
  auto p = zaredir(server);
  EXPECT_EQ(wait_state(*p, "the run told at the entry", [](const sv::State& s) { return s.won == 1; }),
            (sv::State{1, 1, 6000, 9630, sv::FLAG_OFFER, sv::CODE_OK}));
  // The round is over: the run answers again.
  ASSERT_TRUE(p->session().survival_request(sv::ACTION_CONTINUE));
  p->wait_fight(client::net::session::FightKind::Start);
  p->quit();
}

}  // namespace
}  // namespace ks2::test
