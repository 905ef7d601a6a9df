// The Deific quest's rounds on the development server, as a headless player serves them:
// a round is left only at the NPC that leaves it (an errand at the Shrine Keeper, a
// fragment round at the Zivove Revav while the fragment is held, which stays), each round
// left is paid the round pay into the store, doubled for the day's first two, and the
// round the character stands in comes in the quest picks push.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "client/headless/player.h"
#include "rules/deific/rounds.h"
#include "rules/quests/wire.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/counts.h"
#include "server/accounts/character/growth.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tools/devserver/server.h"

namespace ks2::devserver {
namespace {

namespace headless = client::headless;
namespace ns = client::net::session;
namespace sa = server::accounts;
namespace qw = rules::quests;
using core::Json;

constexpr std::uint32_t DEIFIC = rules::deific::QUEST_ID;
constexpr std::int64_t ENVOY = 9051, KEEPER = 9052, FIRST_FRAGMENT = 990;
constexpr std::int64_t ROUND_CONTRIBUTION = 250, ROUND_TALENT = 500;

// The development character at level 20, in the world, its round kinds forced to `kinds`.
struct DevDeific : ::testing::Test {
  template <class F>
  auto on_store(F&& f) {
    return test::on_stored(*server, char_id, std::forward<F>(f));
  }
  // `wild`: walking the field meets engine fights.
  void start(const char* kinds, bool wild = false) {
    forced = std::make_unique<test::ScopedEnv>("KS2_DEIFIC_KINDS", kinds);
    rules::deific::testing::reset_forced_turn();
    Options options = test::players_server(state.path());
    options.wild_fights = wild;
    server = std::make_unique<DevServer>(options);
    opts = test::player_options(*server);
    opts.timeout = 60.0;
    p = std::make_unique<headless::Player>(opts);
    p->connect();
    p->log_in();
    char_id = p->enter().id;
    ASSERT_TRUE(on_store([&](sa::CharacterStore& s, const std::string& id) {
      return sa::admin_set_level(s, id, char_id, 20);
    }));
  }
  // Quits and comes back in standing at (`map`, `at`).
  void come_back_at(std::int64_t map, headless::Spot at) {
    p->quit();
    ASSERT_TRUE(test::set_down(*server, char_id, map, at));
    p = std::make_unique<headless::Player>(opts);
    p->connect();
    p->log_in();
    p->enter();
    ASSERT_EQ(p->map(), static_cast<std::uint32_t>(map));
  }
  std::int64_t figure(const char* key) {
    return on_store([&](sa::CharacterStore& s, const std::string& id) {
      return s.record(id, char_id)->value(key, std::int64_t{0});
    });
  }
  std::optional<ns::QuestEntry> entry() {
    const auto& log = p->session().quest_state;
    if (!log || !log->contains(DEIFIC)) return std::nullopt;
    return log->at(DEIFIC);
  }
  // Talks to `npc` and asks `action`; waits for the table that answers it.
  void act(std::int64_t npc, std::uint32_t action) {
    ns::Session& s = p->session();
    const auto seen = s.picks_version;
    ASSERT_TRUE(s.talk(npc));
    ASSERT_TRUE(s.send_quest_action(DEIFIC, action));
    p->wait_for("the quest table", [&] { return s.picks_version != seen; });
  }

  std::unique_ptr<test::ScopedEnv> forced;
  test::TempDir state;
  std::unique_ptr<DevServer> server;
  headless::Options opts;
  std::unique_ptr<headless::Player> p;
  std::int64_t char_id = 0;
};

TEST_F(DevDeific, ErrandRoundsAreLeftAtTheKeeperAndTheDaysFirstTwoPayDouble) {
  ASSERT_NO_FATAL_FAILURE(start("errand"));
  const std::int64_t contribution = figure("contribution"), talent = figure("talent");
  ASSERT_NO_FATAL_FAILURE(act(ENVOY, qw::ACTION_ACCEPT));
  ASSERT_TRUE(entry());
  EXPECT_EQ(entry()->stage, 0u);
  EXPECT_EQ(p->session().picks.at(DEIFIC).target, static_cast<std::uint32_t>(KEEPER));
  // The Envoy does not take an errand round.
  ASSERT_NO_FATAL_FAILURE(act(ENVOY, qw::ACTION_ADVANCE));
  EXPECT_EQ(entry()->stage, 0u);
  EXPECT_EQ(figure("contribution"), contribution);
  const struct {
    std::uint32_t stage;  // after the round
    std::int64_t paid;    // times the round pay, in all
  } rounds[] = {{1, 2}, {2, 4}, {3, 5}};
  for (const auto& r : rounds) {
    SCOPED_TRACE(r.stage);
    ASSERT_NO_FATAL_FAILURE(act(KEEPER, qw::ACTION_ADVANCE));
    EXPECT_EQ(entry()->stage, r.stage);
    EXPECT_EQ(figure("contribution"), contribution + r.paid * ROUND_CONTRIBUTION);
    EXPECT_EQ(figure("talent"), talent + r.paid * ROUND_TALENT);
  }
}

// A pet round sends the character to the Copperhill Mine's foxes: its pick names the mine's
// map, and the Envoy does not take it before a pet caught since.
TEST_F(DevDeific, APetRoundSendsTheCharacterToTheMinesFoxes) {
  ASSERT_NO_FATAL_FAILURE(start("pet"));
  ASSERT_NO_FATAL_FAILURE(act(ENVOY, qw::ACTION_ACCEPT));
  ASSERT_TRUE(entry());
  const auto& pick = p->session().picks.at(DEIFIC);
  EXPECT_EQ(pick.target, 2u);
  EXPECT_EQ(pick.suspects, (std::vector<std::uint32_t>{34, 0}));
  ASSERT_NO_FATAL_FAILURE(act(ENVOY, qw::ACTION_ADVANCE));
  EXPECT_EQ(entry()->stage, 0u);
}

TEST_F(DevDeific, AFragmentRoundIsLeftAtTheEnvoyWhileTheFragmentIsHeld) {
  ASSERT_NO_FATAL_FAILURE(start("fragment"));
  ASSERT_NO_FATAL_FAILURE(act(ENVOY, qw::ACTION_ACCEPT));
  const auto& pick = p->session().picks.at(DEIFIC);
  EXPECT_EQ(pick.target, 1u);
  EXPECT_EQ(pick.suspects, (std::vector<std::uint32_t>{test::FIELD_MAP, FIRST_FRAGMENT}));
  ASSERT_NO_FATAL_FAILURE(act(ENVOY, qw::ACTION_ADVANCE));
  EXPECT_EQ(entry()->stage, 0u);
  // The fragment a won fight on the start map would drop.
  ASSERT_TRUE(on_store([&](sa::CharacterStore& s, const std::string& id) {
    return sa::handed(sa::add_item(s, id, char_id, FIRST_FRAGMENT, 1, false));
  }));
  ASSERT_NO_FATAL_FAILURE(act(KEEPER, qw::ACTION_ADVANCE));
  EXPECT_EQ(entry()->stage, 0u);
  ASSERT_NO_FATAL_FAILURE(act(ENVOY, qw::ACTION_ADVANCE));
  EXPECT_EQ(entry()->stage, 1u);
  EXPECT_EQ(on_store([&](sa::CharacterStore& s, const std::string& id) {
              return sa::count_items(*s.record(id, char_id), Json(FIRST_FRAGMENT));
            }),
            1);
  // The next round asks for the next fragment.
  EXPECT_EQ(p->session().picks.at(DEIFIC).suspects,
            (std::vector<std::uint32_t>{test::FIELD_MAP, FIRST_FRAGMENT + 1}));
}

TEST_F(DevDeific, AWonWildFightOnTheRoundsMapDropsTheFragment) {
  const test::WildField field(test::FIELD_MAP);
  ASSERT_NO_FATAL_FAILURE(start("fragment", true));
  ASSERT_NO_FATAL_FAILURE(act(ENVOY, qw::ACTION_ACCEPT));
  const headless::Spot home = p->spot();
  const auto fragments = [&] {
    return on_store([&](sa::CharacterStore& s, const std::string& id) {
      return sa::count_items(*s.record(id, char_id), Json(FIRST_FRAGMENT));
    });
  };
  EXPECT_EQ(fragments(), 0);
  // Out on the fields beside the town and back until a fight is won.
  ASSERT_NO_FATAL_FAILURE(come_back_at(test::FIELD_MAP, test::FIELD_SPOT));
  const headless::Spot field_spot = test::FIELD_SPOT;
  bool won = false;
  for (int i = 0; i < 20 && !won; ++i) {
    for (const headless::FightOutcome& f : p->walk({{field_spot.x + 60, field_spot.y}, field_spot}))
      won = won || f.won();
  }
  ASSERT_TRUE(won);
  p->wait_for("the fragment in the store", [&] { return fragments() == 1; });
  ns::Session& s = p->session();
  p->wait_for("the drop told", [&] {
    return std::ranges::any_of(
        s.chat_lines, [](const auto& l) { return l.text == "A quest item drops: Honor Fragment 1."; });
  });
  ASSERT_NO_FATAL_FAILURE(come_back_at(1, home));
  ASSERT_NO_FATAL_FAILURE(act(ENVOY, qw::ACTION_ADVANCE));
  EXPECT_EQ(entry()->stage, 1u);
}

}  // namespace
}  // namespace ks2::devserver
