// What an NPC hands over and what the entry tells of the timers, on the development server
// over a real connection: Herbalist Wren's page hands a Great Warden Draught and her whole
// gift with it (a Friendship Chocolate) once a character, into the stored bag, kept across a
// restart and never handed again; a claim she does not give changes nothing. At the entry
// into the world the timers push tells the timed effects still running from their stored ends.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/headless/player.h"
#include "rules/items/bond.h"
#include "rules/items/families.h"
#include "server/accounts/bag/counts.h"
#include "server/accounts/character/effects.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_company.h"
#include "tests/tools/devserver_players.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devkit/devworld_talk.h"
#include "tools/devserver/server.h"

namespace ks2::devserver {
namespace {

namespace headless = client::headless;
namespace sa = server::accounts;
using core::Json;

constexpr double PATIENCE = 60.0;
constexpr std::int64_t HERBALIST = devkit::world::HERBALIST_NPC;
constexpr std::int64_t DRAUGHT = devkit::world::detail::DEV_ITEM_FIRST + 21;
constexpr std::int64_t CHOCOLATE = rules::items::GIFT_POINTS[1].first;

struct DevNpcGifts : ::testing::Test {
  void start() { server = std::make_unique<DevServer>(test::players_server(state.path())); }
  std::unique_ptr<headless::Player> enter() {
    auto p = test::dev_player(*server, PATIENCE);
    id = p->character().id;
    return p;
  }
  std::int64_t held(std::int64_t type) {
    return test::on_stored(*server, id, [&](sa::CharacterStore& s, const std::string& who) {
      return sa::count_items(*s.record(who, id), Json(type));
    });
  }
  // Claims `qty` of `type` from the herbalist and waits until the server has judged it.
  void claim(headless::Player& p, std::int64_t type, std::int64_t qty) {
    ASSERT_TRUE(p.session().give_item(type, qty));
    // A request after it is answered only once the claim has been served.
    const auto seen = p.session().picks_version;
    ASSERT_TRUE(p.session().request_quests());
    p.wait_for("the quest table after the claim", [&] { return p.session().picks_version != seen; });
  }

  test::TempDir state;
  std::unique_ptr<DevServer> server;
  std::int64_t id = 0;
};

TEST_F(DevNpcGifts, TheHerbalistsGiftIsHandedOnceAndKeptAcrossARestart) {
  start();
  auto p = enter();
  p->walk({{1300, 960}}, 1.0);
  ASSERT_TRUE(test::talk_seen(*server, *p, HERBALIST));
  const struct Step {
    const char* what;
    std::int64_t type, qty;
    std::int64_t draughts, chocolates;  // held afterwards
  } steps[] = {
      {"a quantity she does not give", DRAUGHT, 5, 0, 0},
      {"the page's draught: her whole gift", DRAUGHT, 1, 1, 1},
      {"the choice's chocolate after it", CHOCOLATE, 1, 1, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    ASSERT_NO_FATAL_FAILURE(claim(*p, s.type, s.qty));
    EXPECT_EQ(held(DRAUGHT), s.draughts);
    EXPECT_EQ(held(CHOCOLATE), s.chocolates);
  }
  p.reset();
  server.reset();
  start();
  p = enter();
  p->walk({{1300, 960}}, 1.0);
  ASSERT_TRUE(test::talk_seen(*server, *p, HERBALIST));
  ASSERT_NO_FATAL_FAILURE(claim(*p, DRAUGHT, 1));
  EXPECT_EQ(held(DRAUGHT), 1) << "the gift is had once a character";
  EXPECT_EQ(test::stored_record(*server, id)["npc_gifts"], Json::array({HERBALIST}));
}

TEST_F(DevNpcGifts, TheEntryTellsTheTimersThatStillRun) {
  start();
  auto p = enter();
  const std::string field = "double_exp_until";
  ASSERT_TRUE(test::on_stored(*server, id, [&](sa::CharacterStore& s, const std::string& who) {
    return sa::grant_timed_effect(s, who, id, field, 1800).has_value();
  }));
  p.reset();
  server.reset();
  start();
  p = enter();
  p->wait_for("the timers at the entry", [&] { return p->session().effects_version > 0; });
  std::int64_t timer = 0;
  for (const rules::items::TimedEffect& t : rules::items::TIMED_EFFECTS)
    if (t.field == field) timer = t.id;
  ASSERT_TRUE(p->session().effects.contains(static_cast<std::uint32_t>(timer)));
}

}  // namespace
}  // namespace ks2::devserver
