// The skill rows a player is sent on the development server, over TLS: the MP each row
// says a cast takes is what the fight charges for it, the bill on the bar the fight bills,
// for a character whose Intellect puts its bar over the reference bar.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/headless/player.h"
#include "core/json.h"
#include "rules/skills/skills.h"
#include "server/accounts/store/store.h"
#include "server/combat/battle.h"
#include "server/combat/constants.h"
#include "server/combat/units.h"
#include "server/world/fights.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tests/tools/devserver_rig.h"
#include "tools/devserver/server.h"

namespace ks2::test {
namespace {

using core::Json;

TEST(DevServerSkillBill, TheSkillRowsSayWhatTheFightCharges) {
  TempDir state;
  devserver::DevServer server(players_server(state.path()));
  on_stored(server, ZAREDIR, [](server::accounts::CharacterStore& store, const std::string& id) {
    return store.edit(id, ZAREDIR, [](Json& c) {
      c["level"] = 30;
      c["allocated"]["int"] = 60;
      return 0;
    });
  });
  auto p = dev_player(server, 60.0);
  ASSERT_TRUE(p->session().request_skills());
  p->wait_for("the skill table", [&] { return !p->session().skills.empty(); });
  ASSERT_TRUE(p->session().talk(PRACTICE_ASK.npc));
  ASSERT_TRUE(p->session().request_fight(PRACTICE_ASK.fight));
  p->wait_fight(client::net::session::FightKind::Start);
  devserver::ServerCore& core = server.core();
  const auto [billed, bar] = core.call([&] {
    const auto fight = core.fights().fight_of(ZAREDIR);
    const server::combat::Battle* b = fight ? core.fights().battle(*fight) : nullptr;
    const server::combat::Unit* u = b ? b->members().at(0)->unit : nullptr;
    return u ? std::pair<std::int64_t, std::int64_t>{u->bill_mp, u->max_mp}
             : std::pair<std::int64_t, std::int64_t>{};
  });
  ASSERT_GT(bar, 0);
  EXPECT_LT(billed, bar) << "its bar stands over the reference bar";
  for (const auto& row : p->session().skills)
    EXPECT_EQ(row.mp_cost, static_cast<std::uint32_t>(rules::skills::cast_cost(billed, row.level, row.rank)))
        << row.name;
  p->session().send_fight_action({.cmd = server::combat::CMD_FLEE});
  p->wait_fight(client::net::session::FightKind::End);
  p->quit();
}

}  // namespace
}  // namespace ks2::test
