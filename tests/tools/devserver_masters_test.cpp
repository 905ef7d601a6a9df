// The exp Masters on the development server over a real connection: each hands its hours
// of an exp timer out of the character's allowance for its day or week, told with the
// timers and a notice line, refuses once the period's hours are taken and is refused when
// the character talks to somebody else; the allowance and the timer are kept across a
// restart. A party's leader asks for the members in play on its map too, each from its own
// allowance.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/headless/player.h"
#include "rules/items/families.h"
#include "rules/items/trainers.h"
#include "server/accounts/character/effects.h"
#include "server/serve/handlers/families.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_company.h"
#include "tests/tools/devserver_players.h"
#include "tools/devserver/server.h"

namespace ks2::devserver {
namespace {

namespace headless = client::headless;
namespace items = rules::items;
using core::Json;

constexpr double PATIENCE = 60.0;
constexpr std::int64_t NURSE = 9005;

std::int64_t timer_id(std::string_view field) {
  for (const items::TimedEffect& t : items::TIMED_EFFECTS)
    if (t.field == field) return t.id;
  return 0;
}

struct ExpMasters : ::testing::Test {
  void SetUp() override { start(); }
  void TearDown() override {
    players.clear();
    server.reset();
  }
  void start() { server = std::make_unique<DevServer>(test::players_server(state.path())); }
  std::unique_ptr<headless::Player> dev_player() {
    auto p = test::dev_player(*server, PATIENCE);
    p->walk({{1300, 960}}, 1.0);
    return p;
  }
  // Hours asked of `npc` while talking to `talked`: the notice line the answer carries.
  static std::string ask(headless::Player& p, std::int64_t talked, std::int64_t npc, std::int64_t hours) {
    auto& s = p.session();
    (void)s.poll_equip_notices();
    EXPECT_TRUE(s.talk(talked));
    EXPECT_TRUE(s.dom_double(npc, hours));
    return test::first_polled(p, "the Master's answer", [&] { return s.poll_equip_notices(); });
  }
  // The stored record's Master allowance and timer end (0 when absent).
  std::pair<Json, double> stored(std::int64_t id, std::string_view field) {
    return test::on_stored(*server, id, [&](server::accounts::CharacterStore& chars, const std::string& who) {
      const Json* c = chars.record(who, id);
      const Json masters = c ? c->value("masters", Json::object()) : Json::object();
      const Json end = c ? c->value(std::string(field), Json(0)) : Json(0);
      return std::pair{masters, end.is_number() ? end.get<double>() : 0.0};
    });
  }
  double now() {
    return server->core().call([&] { return server->core().characters().now(); });
  }

  test::TempDir state;
  std::unique_ptr<DevServer> server;
  std::vector<std::unique_ptr<headless::Player>> players;
};

TEST_F(ExpMasters, EachMasterHandsItsPeriodsHoursOnceAndTheStoreKeepsThemAcrossARestart) {
  players.push_back(dev_player());
  headless::Player& p = *players.back();
  const std::int64_t id = p.character().id;
  struct Step {
    const items::Master& master;
    std::int64_t asked;
    std::int64_t granted;
    std::string line;  // a part of the notice line
  };
  const items::Master& daily = items::MASTERS[0];
  const items::Master& weekly = items::MASTERS[1];
  const std::vector<Step> steps{
      {daily, 5, 2, "grants you 2 hours of Double EXP"},
      {daily, 1, 0, "You have taken all of this day's Double EXP"},
      {weekly, 1, 1, "grants you 1 hour of Tri-EXP"},
      {weekly, 0, 0, "at least one hour"},
      {weekly, 5, 1, "grants you 1 hour of Tri-EXP"},
      {weekly, 2, 0, "this week's Tri-EXP"},
  };
  std::map<std::int64_t, std::int64_t> total;
  for (const Step& st : steps) {
    SCOPED_TRACE(std::string(st.master.name) + " asked " + std::to_string(st.asked));
    const std::uint64_t told = p.session().effects_version;
    EXPECT_NE(ask(p, st.master.npc, st.master.npc, st.asked).find(st.line), std::string::npos);
    EXPECT_GT(p.session().effects_version, told) << "the timers are told with every answer";
    total[st.master.npc] += st.granted;
    const auto [masters, end] = stored(id, st.master.effect);
    EXPECT_EQ(masters[std::to_string(st.master.npc)].value("used", 0), total[st.master.npc]);
    EXPECT_NEAR(end - now(), static_cast<double>(total[st.master.npc] * 3600), 120.0);
    const auto& timers = p.session().effects;
    const auto it = timers.find(static_cast<std::uint32_t>(timer_id(st.master.effect)));
    ASSERT_NE(it, timers.end());
    EXPECT_NEAR(it->second - p.session().clock(), static_cast<double>(total[st.master.npc] * 3600), 120.0);
  }

  // Asked while talking to the Nurse, or naming her while talking to the Master: refused,
  // nothing taken.
  const auto before = stored(id, daily.effect);
  EXPECT_EQ(ask(p, NURSE, daily.npc, 1), server::serve::NOT_WORKED_HERE);
  EXPECT_EQ(ask(p, daily.npc, NURSE, 1), server::serve::NOT_WORKED_HERE);
  EXPECT_EQ(stored(id, daily.effect), before);

  const auto weekly_before = stored(id, weekly.effect);
  players.clear();
  server.reset();
  start();
  EXPECT_EQ(stored(id, daily.effect), before);
  EXPECT_EQ(stored(id, weekly.effect), weekly_before);
}

TEST_F(ExpMasters, APartyLeadersHoursReachTheMembersOnItsMapEachFromItsOwnAllowance) {
  players.push_back(test::own_player(*server, "xm", "Xlead", 0, true, PATIENCE));
  players.push_back(test::own_player(*server, "xm", "Xmate", 0, true, PATIENCE));
  headless::Player& lead = *players[0];
  headless::Player& mate = *players[1];
  test::form_party(lead, mate);
  if (testing::Test::HasFatalFailure()) return;
  lead.walk({{1300, 960}}, 1.0);
  const items::Master& daily = items::MASTERS[0];

  (void)mate.session().poll_equip_notices();
  const std::uint64_t told = mate.session().effects_version;
  EXPECT_NE(ask(lead, daily.npc, daily.npc, 1).find("grants you 1 hour"), std::string::npos);
  const std::string line =
      test::first_polled(mate, "the member's line", [&] { return mate.session().poll_equip_notices(); });
  EXPECT_NE(line.find("grants you 1 hour of Double EXP"), std::string::npos);
  mate.wait_for("the member's timers", [&] { return mate.session().effects_version > told; });
  for (headless::Player* p : {&lead, &mate}) {
    const auto [masters, end] = stored(p->character().id, daily.effect);
    EXPECT_EQ(masters[std::to_string(daily.npc)].value("used", 0), 1) << p->character().name;
    EXPECT_NEAR(end - now(), 3600.0, 120.0);
  }

  // The member's own ask takes from its own allowance: one hour is left of it.
  EXPECT_NE(ask(mate, daily.npc, daily.npc, 5).find("grants you 1 hour"), std::string::npos);
  EXPECT_EQ(stored(mate.character().id, daily.effect).first[std::to_string(daily.npc)].value("used", 0), 2);
  EXPECT_EQ(stored(lead.character().id, daily.effect).first[std::to_string(daily.npc)].value("used", 0), 1);
}

}  // namespace
}  // namespace ks2::devserver
