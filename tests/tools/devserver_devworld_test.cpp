// The development world as a player meets it on the development server, over TLS with the
// client's own session: ZarEdir hunts in the Copperhill Mine, where a walk meets an Ember
// Fox that casts its Spark and falls to the capture net, and the miner's hunt takes the
// fox caught; a moderator's sentence sets ZarEdir down in a cell of the prison map, and the
// release sets it down in the prison's halls beside the cell.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/net/qkclient.h"
#include "client/net/session.h"
#include "client/net/session/consts.h"
#include "core/json.h"
#include "rules/prison/cells.h"
#include "server/accounts/character/location.h"
#include "server/accounts/character/sentences.h"
#include "server/accounts/quests/advance.h"
#include "server/accounts/quests/log.h"
#include "server/combat/constants.h"
#include "tests/support/session_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_env.h"
#include "tests/tools/devserver_players.h"
#include "tests/tools/devserver_state.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devkit/devworld_talk.h"
#include "tools/devserver/core.h"
#include "tools/devserver/roster.h"
#include "tools/devserver/server.h"

namespace ks2::test {
namespace {

namespace ns = client::net::session;
namespace combat = server::combat;
namespace dw = devkit::world;
using namespace std::chrono_literals;
using core::Json;

constexpr std::uint32_t ZAREDIR = 1001;

// The development server on the shared world, ZarEdir's session logged in and in play.
struct InPlay {
  IsolatedUser user;
  TempDir state;
  std::optional<devserver::DevServer> server;
  std::optional<client::net::QKClient> link;
  std::optional<ns::Session> session;
  std::string identity;

  // `before` runs on the stores before the log-in.
  explicit InPlay(const std::function<void(devserver::ServerCore&, const std::string&)>& before) {
    devserver::Options o{world(), state.path(), 0, std::chrono::milliseconds(3000)};
    o.iterations = TEST_ITERATIONS;
    o.visitor_after.reset();
    o.wild_fights = true;
    server.emplace(o);
    identity = server->core().call(
        [&] { return server->core().characters().find_character_by_id(Json(ZAREDIR))->identity; });
    before(server->core(), identity);
    link.emplace("127.0.0.1", server->port(), devserver::state_cert(state.path()).fingerprint);
    session.emplace(*link);
    EXPECT_TRUE(connect_session(*link, *session) && pump([&] { return session->can_login(); }));
    session->login(devserver::DEV_ACCOUNT, devserver::DEV_PASSWORD, false);
    EXPECT_TRUE(pump([&] { return session->state == ns::State::CHAR_LIST; }));
    for (const auto& c : session->characters) {
      if (c.id == ZAREDIR) session->select(c);
    }
    EXPECT_TRUE(pump([&] { return session->location.has_value(); }));
  }
  ~InPlay() { link->close(); }

  bool pump(const std::function<bool()>& done, std::chrono::milliseconds within = 10s) {
    return pump_session_until(*session, done, within);
  }
  template <class F>
  auto stored(F&& f) {
    return server->core().call([&] { return f(server->core().characters()); });
  }
};

TEST(DevWorldInPlay, AFoxOfTheMineCastsIsCaughtAndTheMinersHuntTakesIt) {
  InPlay p([](devserver::ServerCore& core, const std::string& identity) {
    core.call([&] {
      ASSERT_TRUE(server::accounts::set_location(core.characters(), identity, ZAREDIR, dw::COPPERHILL_MAP,
                                                 2400, 670));
      ASSERT_TRUE(server::accounts::accept_quest(core.characters(), identity, ZAREDIR, dw::DEV_HUNT_QUEST));
    });
  });
  ASSERT_EQ(p.session->location->map, static_cast<std::uint32_t>(dw::COPPERHILL_MAP));
  // West along the mine's lower road, 30 pixels a step, until a fight opens.
  std::vector<ns::FightEntry> got;
  for (int step = 1; step <= 40 && got.empty(); ++step) {
    p.session->report_position(ZAREDIR, 2400 - 30 * step, 670);
    (void)p.pump(
        [&] {
          for (auto& e : p.session->poll_fight_events()) got.push_back(std::move(e));
          return !got.empty();
        },
        150ms);
  }
  ASSERT_FALSE(got.empty()) << "no pack met in the mine";
  ASSERT_EQ(got.front().kind, ns::FightKind::Start);
  std::uint32_t fox = 0;
  for (const ns::FightMember& m : got.front().members.members) {
    if (m.slot >= 10) fox = m.id;
  }
  ASSERT_NE(fox, 0u);
  // Defended until the fox has cast, then the net; the battle pet only defends.
  bool cast = false, caught = false;
  std::string nets;  // each throw's flags, for a failure's message
  std::optional<ns::FightEnd> end;
  const auto order = [&] {
    p.session->send_fight_action({cast ? combat::CMD_CAPTURE : combat::CMD_DEFEND, cast ? fox : 0,
                                  combat::CMD_DEFEND, 0, 0, 0, 0, 0, 0});
  };
  order();
  ASSERT_TRUE(p.pump(
      [&] {
        for (auto& e : p.session->poll_fight_events()) {
          if (e.kind == ns::FightKind::End) end = e.end;
          if (e.kind != ns::FightKind::Round || end) continue;
          for (const ns::FightEvent& ev : e.round.events) {
            cast = cast || (ev.src == fox && ev.cmd == combat::CMD_SKILL);
            if (ev.cmd == combat::CMD_CAPTURE)
              nets += std::to_string(ev.tgt) + ":" + std::to_string(ev.flags) + " ";
            caught = caught ||
                     (ev.cmd == combat::CMD_CAPTURE && ev.tgt == fox && (ev.flags & combat::FLAG_CAPTURED));
          }
          p.session->send_fight_ack(e.round.round, std::nullopt);
          order();
        }
        return end.has_value();
      },
      60s));
  EXPECT_TRUE(cast) << "the fox never cast";
  ASSERT_TRUE(caught) << "the fox " << fox << " was never caught; the nets (target:flags): " << nets;
  // The catch is an Ember Fox on ZarEdir's page; the miner's hunt takes it.
  const auto foxes = [&] {
    return p.stored([&](server::accounts::CharacterStore& s) {
      int n = 0;
      for (const Json& pet : s.find_character(p.identity, ZAREDIR)->value("pets", Json::array()))
        n += pet.value("species", std::int64_t{0}) == dw::detail::DEV_MINE_FOX_SPECIES ? 1 : 0;
      return n;
    });
  };
  const int before = foxes();
  EXPECT_GE(before, 1);
  const auto advanced = p.stored([&](server::accounts::CharacterStore& s) {
    return server::accounts::advance_quest(s, p.identity, ZAREDIR, dw::DEV_HUNT_QUEST);
  });
  ASSERT_TRUE(advanced);
  EXPECT_EQ(*advanced, server::accounts::AdvanceOutcome::completed);
  EXPECT_EQ(foxes(), before - 1);
}

// Amberfield's streets meet no wild pack however far a player walks them; the fields beside
// the town, Pine Hollow, meet one within the longest walk their table draws between two.
TEST(DevWorldInPlay, AmberfieldsStreetsMeetNoWildPackAndItsFieldsDo) {
  IsolatedUser user;
  TempDir state;
  devserver::Options options = players_server(state.path());
  options.wild_fights = true;
  devserver::DevServer server(options);
  headless::Options o = player_options(server);
  o.timeout = 60.0;
  std::int64_t char_id = 0;
  {
    headless::Player p(o);
    p.connect();
    p.log_in();
    char_id = p.enter().id;
    ASSERT_EQ(p.map(), 1u);
    // Along the lane to the north road and up and down it past the NPCs: 3,900 pixels.
    EXPECT_TRUE(p.walk({{1200, 950}, {1200, 1850}, {1200, 950}, {1200, 1850}, {1200, 950}}).empty());
    p.quit();
  }
  ASSERT_TRUE(set_down(server, char_id, FIELD_MAP, FIELD_SPOT));
  headless::Player p(o);
  p.connect();
  p.log_in();
  p.enter();
  ASSERT_EQ(p.map(), static_cast<std::uint32_t>(FIELD_MAP));
  // Along the fields' road, west, east and west again, 4,800 pixels: stopped by a pack on
  // the way.
  (void)p.walk({{600, FIELD_SPOT.y}, FIELD_SPOT, {600, FIELD_SPOT.y}}, 1.0, true);
  EXPECT_EQ(p.wait_fight(client::net::session::FightKind::Start).kind, ns::FightKind::Start);
}

TEST(DevWorldInPlay, APrisonerIsSetDownInACellAndReleasedIntoTheHalls) {
  InPlay p([](devserver::ServerCore&, const std::string&) {});
  const std::vector<rules::prison::Cell> cells = rules::prison::cells();
  ASSERT_GE(cells.size(), 2u) << "the world's prison map has no cells";
  const rules::prison::Cell& cell = cells[1];
  ASSERT_TRUE(p.stored([&](server::accounts::CharacterStore& s) {
    return server::accounts::jail_character(s, p.identity, ZAREDIR, 600, cell.index, "test").has_value();
  }));
  const auto at = [&](std::pair<std::int64_t, std::int64_t> spot) {
    return p.pump([&] {
      const auto& l = p.session->location;
      return l && l->map == static_cast<std::uint32_t>(rules::prison::PRISON_MAP) &&
             l->x == static_cast<std::uint32_t>(spot.first) &&
             l->y == static_cast<std::uint32_t>(spot.second);
    });
  };
  ASSERT_TRUE(at(cell.spot)) << "not set down in cell " << cell.index;
  EXPECT_TRUE(rules::prison::in_cell(cell.index, rules::prison::PRISON_MAP,
                                     std::pair<double, double>(cell.spot.first, cell.spot.second)));
  ASSERT_TRUE(p.stored([&](server::accounts::CharacterStore& s) {
    return server::accounts::release_character(s, p.identity, ZAREDIR).has_value();
  }));
  ASSERT_TRUE(at(cell.out)) << "not let out beside cell " << cell.index;
  for (const rules::prison::Cell& c : cells) {
    EXPECT_FALSE(rules::prison::in_cell(c.index, rules::prison::PRISON_MAP,
                                        std::pair<double, double>(cell.out.first, cell.out.second)))
        << "the halls' spot lies in cell " << c.index;
  }
}

}  // namespace
}  // namespace ks2::test
