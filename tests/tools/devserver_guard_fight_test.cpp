// The guard's "Fight the dummy." on the development server, fought by the battle engine:
// a headless player asks it at the guard and meets the world's practice pack (the training
// dummy and two goblins), wins it with plain attacks, and the store holds what the
// engine's settlement paid, after a restart too; a potion used from the fight bag is the
// engine's item use, counted in the store; the guard's scripted fight is paid by the same
// settlement (no level past the cap, the HP its last round showed); asked of no NPC that
// offers it, or from out of the guard's reach, it starts nothing and changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/headless/player.h"
#include "client/net/session/readers.h"
#include "core/bytes.h"
#include "core/json.h"
#include "proto/fight.h"
#include "proto/requests/battle.h"
#include "rules/common/rng.h"
#include "rules/npcgate.h"
#include "rules/stats/stats.h"
#include "server/accounts/character/status_page.h"
#include "server/combat/staged.h"
#include "server/world/fights.h"
#include "server/world/staged_show.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tests/tools/devserver_rig.h"
#include "tests/tools/devserver_state.h"
#include "tools/devserver/guard.h"
#include "tools/devserver/server.h"

namespace ks2::test {
namespace {

namespace ns = client::net::session;

struct Kept {
  std::int64_t level = 0, exp = 0, gold = 0;
  friend bool operator==(const Kept&, const Kept&) = default;
};
Kept kept(devserver::ServerCore& core, std::uint32_t char_id) {
  return core.call([&] {
    const core::Json c = core.characters().find_character_by_id(core::Json(char_id))->record;
    return Kept{c.value("level", std::int64_t{0}), c.value("exp", std::int64_t{0}),
                c.value("gold", std::int64_t{0})};
  });
}

TEST(DevGuardFight, ThePracticePackIsFoughtByTheEngineAndItsPayKeptAcrossARestart) {
  TempDir state;
  std::uint32_t id = 0;
  Kept settled;
  headless::FightOutcome won;
  {
    devserver::DevServer server(players_server(state.path(), std::chrono::milliseconds(30000)));
    headless::Player p(player_options(server));
    p.connect();
    p.log_in();
    p.enter();
    id = p.character().id;
    const Kept before = kept(server.core(), id);
    p.session().talk(PRACTICE_ASK.npc);
    p.session().request_fight(PRACTICE_ASK.fight);
    const ns::FightEntry start = p.wait_fight(client::net::session::FightKind::Start);
    // The pack the world's table names: the dummy and two goblins, none of the script's.
    std::vector<std::string> pack;
    for (const ns::FightMember& m : start.members.members) {
      if (m.slot >= 10) pack.push_back(m.name);
      EXPECT_NE(m.id, server::combat::staged::DUMMY_ID);
    }
    std::ranges::sort(pack);
    EXPECT_EQ(pack, (std::vector<std::string>{"Goblin", "Goblin", "Training Dummy"}));
    won = p.fight_started(start);
    ASSERT_TRUE(won.won());
    EXPECT_EQ(won.refusals, 0u);
    EXPECT_GE(won.rounds, 1u);
    // The settlement's figures are the store's: its experience and gold, and the level
    // that experience reaches, with no level of the script's.
    settled = kept(server.core(), id);
    EXPECT_EQ(settled.gold, before.gold + won.end.gold);
    EXPECT_EQ(settled.level, static_cast<std::int64_t>(won.end.level));
    EXPECT_GT(won.end.exp, 0u);
    if (settled.level == before.level) {
      EXPECT_EQ(settled.exp, before.exp + won.end.exp);
    }
    EXPECT_EQ(won.end.levels == 0, settled.level == before.level);
    p.quit();
  }
  devserver::DevServer again(players_server(state.path()));
  EXPECT_EQ(kept(again.core(), id), settled);
  headless::Player back(player_options(again));
  back.connect();
  back.log_in();
  EXPECT_EQ(back.enter().level, static_cast<std::uint32_t>(settled.level));
}

// The stored count of what bag slot `slot` of the character holds (0 for nothing).
std::int64_t stored_qty(devserver::ServerCore& core, std::uint32_t char_id, std::uint32_t slot) {
  return core.call([&] {
    const core::Json c = core.characters().find_character_by_id(core::Json(char_id))->record;
    const core::Json& bag = core::member(c, "inventory");
    const core::Json& stack = core::member(bag, std::to_string(slot));
    return stack.is_object() ? stack.value("qty", std::int64_t{0}) : std::int64_t{0};
  });
}

// A potion used from the fight bag is an item order on the target the client named, in
// the engine's fight and in the scripted one: the round shows the character's item use on
// itself and the stored stack is one potion short.
class DevFightPotion : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(DevFightPotion, APotionFromTheFightBagIsAnItemUseTheStoreCounts) {
  TempDir state;
  devserver::DevServer server(players_server(state.path(), std::chrono::milliseconds(30000)));
  headless::Player p(player_options(server));
  p.connect();
  p.log_in();
  p.enter();
  const std::uint32_t id = p.character().id;
  constexpr std::uint32_t POTION_SLOT = 0;  // the development bag's red potions
  const std::int64_t before = stored_qty(server.core(), id, POTION_SLOT);
  ASSERT_GT(before, 0);
  p.session().talk(GUARD);
  p.session().request_fight(GetParam());
  p.wait_fight(client::net::session::FightKind::Start);
  p.session().send_fight_action({.cmd = proto::CMD_ITEM, .target_id = id, .item_slot = POTION_SLOT});
  const ns::FightEntry round = p.wait_fight(client::net::session::FightKind::Round);
  // The character's first act of the round is the order it filed: the item use on itself.
  const auto mine = std::ranges::find_if(round.round.events, [&](const auto& e) { return e.src == id; });
  ASSERT_NE(mine, round.round.events.end());
  EXPECT_EQ(std::pair(mine->cmd, mine->tgt), std::pair(proto::CMD_ITEM, id));
  EXPECT_EQ(stored_qty(server.core(), id, POTION_SLOT), before - 1);
}

INSTANTIATE_TEST_SUITE_P(TheEnginesAndTheScripted, DevFightPotion,
                         ::testing::Values(devserver::GUARD_FIGHT, devserver::STAGING_FIGHT));

// The guard's scripted fight (the one that shows every blow) is held by the fights registry
// and paid by the engine's settlement: a character at its level cap wins it and gains no
// level, in the end record and in the store.
TEST(DevGuardFight, TheScriptedFightWonAtTheLevelCapPaysNoLevel) {
  TempDir state;
  devserver::DevServer server(players_server(state.path(), std::chrono::milliseconds(30000)));
  const std::int64_t cap = rules::stats::level_cap(0);
  server.core().call([&] {
    auto& chars = server.core().characters();
    const auto found = chars.find_character_by_id(core::Json(ZAREDIR));
    ASSERT_TRUE(found);
    core::Json* c = chars.record(found->identity, core::Json(ZAREDIR));
    ASSERT_NE(c, nullptr);
    (*c)["level"] = cap;
    (*c)["reborn"] = 0;
    (*c)["exp"] = 0;
    chars.save(found->identity);
  });
  headless::Player p(player_options(server));
  p.connect();
  p.log_in();
  ASSERT_EQ(p.enter().level, static_cast<std::uint32_t>(cap));
  p.session().talk(GUARD);
  p.session().request_fight(devserver::STAGING_FIGHT);
  const ns::FightEntry start = p.wait_fight(client::net::session::FightKind::Start);
  // The show is the registry's fight, under the character, as every other fight is.
  EXPECT_TRUE(server.core().call([&] { return server.core().fights().fight_of(ZAREDIR).has_value(); }));
  const headless::FightOutcome won = p.fight_started(start);
  ASSERT_TRUE(won.won());
  EXPECT_EQ(won.end.levels, 0u);
  EXPECT_EQ(won.end.level, static_cast<std::uint32_t>(cap));
  EXPECT_EQ(kept(server.core(), ZAREDIR).level, cap);
}

TEST(DevGuardFight, AskedAwayFromTheGuardItStartsNothingAndChangesNothing) {
  TempDir state;
  // Out of the guard's reach (he stands at 1060, 1040), on the spawn's map.
  ASSERT_TRUE(place_before_start(state.path(), ZAREDIR, devserver::SPAWN_MAP,
                                 1060 + rules::npcgate::REACH_X + 200, 1040));
  devserver::DevServer server(players_server(state.path()));
  LogCapture log;
  headless::Player p(player_options(server));
  p.connect();
  p.log_in();
  p.enter();
  ASSERT_EQ(p.character().id, ZAREDIR);
  const Kept before = kept(server.core(), ZAREDIR);
  const std::string refused = "fight 1 refused: ";  // the request layer's gate, and why
  struct Ask {
    const char* what;
    std::uint32_t npc;  // talked to first; 0 for none
  };
  for (const Ask& a : {Ask{"no talk", 0}, Ask{"the elder, whose talk offers no fight", ELDER},
                       Ask{"the guard, out of reach", GUARD}}) {
    SCOPED_TRACE(a.what);
    log.clear();
    if (a.npc != 0) p.session().talk(a.npc);
    p.session().request_fight(PRACTICE_ASK.fight);
    p.wait_for(refused, [&] { return log.contains(refused); });
    EXPECT_FALSE(log.contains("dialogue fight 1 of character")) << "no fight started";
    EXPECT_EQ(kept(server.core(), ZAREDIR), before);
  }
  // A walk into the guard's reach and the same ask starts the fight.
  log.clear();
  p.walk({{1060, 1040}});
  p.session().talk(GUARD);
  p.session().request_fight(PRACTICE_ASK.fight);
  EXPECT_EQ(p.wait_fight(client::net::session::FightKind::Start).kind, ns::FightKind::Start);
}

// The show of every blow, held by the registry as the fight row holds it and fed its orders
// there, ends with the engine's settlement of the HP its last round showed: the store keeps
// that HP.
TEST(DevGuardFight, TheScriptedFightsEndStoresTheHpItsLastRoundShowed) {
  TempDir state;
  devserver::DevServer server(players_server(state.path(), std::chrono::milliseconds(30000)));
  devserver::ServerCore& core = server.core();
  const std::string identity =
      core.call([&] { return core.characters().find_character_by_id(core::Json(ZAREDIR))->identity; });
  const devserver::FightSeat seat{identity, ZAREDIR};
  // A character come in hurt: the show neither heals it nor shows it whole.
  constexpr std::int32_t HURT_HP = 90, LOW_MP = 12;
  core.call([&] {
    core::Json* c = core.characters().record(identity, ZAREDIR);
    (*c)["hp"] = HURT_HP;
    (*c)["mp"] = LOW_MP;
    core.characters().save(identity);
  });
  auto now = devserver::Clock::now();
  const server::world::ScriptedFight* show = nullptr;
  std::vector<server::world::Push> opening;
  const std::int64_t fight = core.call([&] {
    std::unique_ptr<server::world::ScriptedFight> script =
        devserver::staged_show(core, seat, now, std::chrono::seconds(5));
    show = script.get();
    server::world::FightTerms terms;
    terms.wild = false;
    terms.fight_id = devserver::GUARD_PACK;
    server::world::Fights::Started started =
        core.fights().start_scripted({identity, ZAREDIR}, std::move(script), std::move(terms), now);
    opening = std::move(started.opening);
    return started.id;
  });
  ASSERT_NE(show, nullptr);
  ASSERT_FALSE(opening.empty());
  const std::vector<ns::FightMember> members = ns::parse_fight_members(opening.front().body).members;
  const auto me = std::ranges::find(members, ZAREDIR, &ns::FightMember::id);
  ASSERT_NE(me, members.end());
  EXPECT_EQ(me->hp, HURT_HP);
  EXPECT_EQ(me->mp, LOW_MP);
  const auto order = [](std::uint32_t cmd, std::uint32_t target) {
    core::ByteWriter w;
    w.u32(cmd).u32(target);
    return proto::requests::read_fight_order(w.take()).value();
  };
  const auto decided = [&] { return core.call([&] { return show->over(); }); };
  const auto act = [&](std::uint32_t cmd, std::uint32_t target) {
    return core.call([&] {
      return core.fights()
          .order(fight, ZAREDIR, order(cmd, target), now)
          .value_or(std::vector<server::world::Push>{});
    });
  };
  const auto ack = [&] {
    core.call([&] {
      const std::int64_t round = core.fights().round(fight).value_or(0);
      core.fights().ack(fight, ZAREDIR, {.round = static_cast<std::uint32_t>(round), .segment = 0}, now);
    });
  };
  // The show starts the character at the HP the store holds, as every fight does.
  std::int32_t last_hp = core.call([&] {
    return server::world::stored_figures(core.characters(), ZAREDIR, "ZarEdir",
                                         *core.characters().record(identity, ZAREDIR))
        .hp.value_or(0);
  });
  const auto read_hp = [&](const std::vector<server::world::Push>& out) {
    ASSERT_FALSE(out.empty());
    for (const auto& e : ns::parse_fight_round(out.back().body).events)
      if (e.tgt == ZAREDIR) last_hp = e.tgt_hp;
  };
  for (int round = 1; round <= 2 && !decided(); ++round) {
    read_hp(act(proto::CMD_ATTACK, server::combat::staged::DUMMY_ID));
    now += std::chrono::seconds(1);
    ack();
  }
  if (!decided()) {
    read_hp(act(proto::CMD_FLEE, ZAREDIR));
    ack();
  }
  ASSERT_TRUE(decided());
  // The end goes out once the settlement's save holds.
  for (int i = 0; i < 6000 && core.call([&] { return core.fights().running(fight); }); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(core.call([&] { return core.fights().running(fight); }));
  const auto [hp, max_hp] = core.call([&] {
    const core::Json c = core.characters().find_character_by_id(core::Json(ZAREDIR))->record;
    return std::pair(c.value("hp", 0), server::accounts::fight_stats(core.characters(), c).max_hp);
  });
  EXPECT_EQ(hp, std::clamp(last_hp, 1, static_cast<std::int32_t>(max_hp)));
}

}  // namespace
}  // namespace ks2::test
