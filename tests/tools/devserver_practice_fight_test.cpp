// The server library's staged fight (what the guard's show of every blow plays) fed its
// orders directly, read with the client session's own fight readers: the refusals of what
// the character cannot do, the orders of both rows played round by round, the staging of
// every kind of event, the first round's looks, the character's skills and one that
// reaches several enemies, and the pet's orders; and its ends by a win, a loss or a flight.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "client/net/session/consts.h"
#include "client/net/session/readers.h"
#include "core/bytes.h"
#include "rules/skills/row.h"
#include "server/combat/staged.h"
#include "tests/tools/devserver_rig.h"
#include "tools/devserver/guard.h"
#include "tools/devserver/shop.h"

namespace ks2::test {
namespace {

namespace ns = client::net::session;
namespace st = server::combat::staged;

// The staged fight the guard plays, its character casting the development class's skills.
st::StagedFight dev_fight(const st::Figures& me, st::Clock::time_point now, st::Clock::duration wait,
                          bool lose = false) {
  st::StagedFight fight(me, now, wait, lose);
  for (const devserver::DevSkill& s : devserver::dev_character_skills())
    fight.character_skills.push_back({s.id, s.rank, s.side, s.targets});
  return fight;
}

// The engine's side of the fight's items stood in for by a bag of one Great Potion stack
// in slot 4 (it gives 400 HP); `used` collects the slots the item turns used.
// The figures the fight is played with here: the character of class 2 (sheet 6) at `level`.
st::Figures practice_figures(std::uint32_t level) {
  const auto n = static_cast<std::int32_t>(level);
  return {.id = ZAREDIR,
          .name = "ZarEdir",
          .sheet = 6,
          .level = level,
          .max_hp = 60 + 12 * n,
          .max_mp = 30 + 6 * n,
          .atk = 10 + 3 * level,
          .spd = 10 + level};
}

void great_potion_in_slot_4(st::StagedFight& fight, std::vector<std::uint32_t>* used = nullptr) {
  namespace c = server::combat;
  fight.item_ok = [](const c::Order& o) {
    return (o[c::O_CMD] != c::CMD_ITEM || o[c::O_ITEM_SLOT] == 4) &&
           (o[c::O_PET_CMD] != c::CMD_ITEM || o[c::O_PET_ITEM_SLOT] == 4);
  };
  fight.use_item = [used](std::uint32_t row, const c::Order& o, std::int32_t hp) {
    const std::uint32_t slot = o[row == c::ROW_PET ? c::O_PET_ITEM_SLOT : c::O_ITEM_SLOT];
    if (used) used->push_back(slot);
    return std::optional(st::ItemUsed{400, hp + 400, core::Bytes{}});
  };
}

// The fight's orders, refusals, waits and ends, read with the session's own readers.
TEST(DevServerPlay, ThePracticeFightRefusesWhatTheCharacterCannotDoAndEndsOnAWinOrAFlight) {
  using devserver::Clock;
  const st::Figures me = practice_figures(12);
  const auto order = [](std::uint32_t cmd, std::uint32_t target, std::uint32_t pet_cmd = 0) {
    return u32s({cmd, target, pet_cmd, 0, 0, 0, 0, 0});
  };
  struct Refusal {
    const char* what;
    core::Bytes body;
    std::uint32_t reason, row;
  };
  const Refusal refusals[] = {
      {"an attack on no unit of the fight", order(1, 12345), ns::REFUSE_NO_TARGET, 0},
      {"a capture of the dummy", order(5, st::DUMMY_ID), ns::REFUSE_NO_TARGET, 0},
      {"a skill", order(6, st::DUMMY_ID), ns::REFUSE_UNKNOWN_SKILL, 0},
      {"an item", order(10, ZAREDIR), 5, 0},
      {"a pet's cast of no skill on its table", order(1, st::DUMMY_ID, 6), ns::REFUSE_UNKNOWN_SKILL, 1},
      {"the hare's bite on no unit of the fight", order(1, st::DUMMY_ID, 1), ns::REFUSE_NO_TARGET, 1},
  };
  auto now = Clock::now();
  st::StagedFight fight = dev_fight(me, now, std::chrono::seconds(1));
  // The fight opens with its start and a face over the character.
  const auto opening = fight.opening();
  ASSERT_EQ(opening.size(), 2u);
  EXPECT_EQ(opening[0].subop, ns::SUB_FIGHT_START);
  EXPECT_EQ(opening[1].subop, ns::SUB_FIGHT_FACE);
  EXPECT_EQ(opening[1].body, u32s({ZAREDIR, st::FACE}));
  for (const Refusal& r : refusals) {
    const auto out = fight.order(r.body, now);
    ASSERT_EQ(out.size(), 1u) << r.what;
    const auto refused = ns::parse_fight_refuse(out[0].body);
    ASSERT_TRUE(refused.has_value()) << r.what;
    EXPECT_EQ(refused->reason, r.reason) << r.what;
    EXPECT_EQ(refused->row, r.row) << r.what;
  }
  EXPECT_EQ(fight.round(), 1u);  // nothing of a refused order was spent

  // Round 1 by the wait running out (an attack); the order for round 2 stands for the
  // acknowledgement of round 1 and fells the dummy; the end follows its acknowledgement.
  ASSERT_EQ(fight.tick(now + std::chrono::seconds(1)).size(), 1u);
  now += std::chrono::seconds(1);
  // The second round opens with the character marked away, and the fresh hare joins.
  const auto second = fight.order(order(1, st::DUMMY_ID), now);
  ASSERT_EQ(second.size(), 3u);
  EXPECT_EQ(second[0].subop, ns::SUB_FIGHT_AWAY);
  EXPECT_EQ(second[0].body, u32s({ZAREDIR, 1}));
  EXPECT_EQ(second[1].subop, ns::SUB_FIGHT_JOIN);
  const ns::RoundFrame round = ns::parse_fight_round(second[2].body);
  EXPECT_EQ(round.round, 2u);
  EXPECT_EQ(round.events.at(0).tgt_hp, 0);
  // The script: a poison on and off, the hare recalled, the fresh one changed in.
  struct Beat {
    std::uint32_t src, tgt, cmd;
    std::uint16_t status;
  };
  const Beat beats[] = {{st::WISP_ID, ZAREDIR, 6, 1},
                        {ZAREDIR, ZAREDIR, 7, 1},
                        {st::HARE_ID, st::HARE_ID, 8, 0},
                        {ZAREDIR, st::FRESH_HARE_ID, 9, 0},
                        {st::FRESH_HARE_ID, st::GOBLIN_ID, 1, 0}};
  ASSERT_EQ(round.events.size(), 1 + std::size(beats));
  for (std::size_t i = 0; i < std::size(beats); ++i) {
    const auto& e = round.events[i + 1];
    EXPECT_EQ(std::tuple(e.src, e.tgt, e.cmd, e.status),
              std::tuple(beats[i].src, beats[i].tgt, beats[i].cmd, beats[i].status))
        << i;
  }
  EXPECT_TRUE(fight.ack(u32s({1}), now).empty());  // an old round's acknowledgement
  const auto end = fight.ack(u32s({2}), now);
  ASSERT_EQ(end.size(), 1u);
  EXPECT_EQ(ns::parse_fight_end(end[0].body).mode, 1u);
  EXPECT_TRUE(fight.over());
  EXPECT_FALSE(fight.due().has_value());
  EXPECT_TRUE(fight.order(order(1, st::DUMMY_ID), now).empty());

  // A fight played as a loss: the goblin fells the character in round 2.
  st::StagedFight loss = dev_fight(me, now, std::chrono::seconds(1), true);
  ASSERT_EQ(loss.tick(now + std::chrono::seconds(1)).size(), 1u);
  const auto felled = loss.order(order(1, st::DUMMY_ID), now + std::chrono::seconds(1));
  ASSERT_FALSE(felled.empty());
  const ns::RoundFrame last = ns::parse_fight_round(felled.back().body);
  EXPECT_EQ(last.events.back().tgt, ZAREDIR);
  EXPECT_EQ(last.events.back().tgt_hp, 0);
  const auto lost = loss.ack(u32s({2}), now + std::chrono::seconds(1));
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_EQ(ns::parse_fight_end(lost[0].body).mode, 2u);

  st::StagedFight flight = dev_fight(me, now, std::chrono::seconds(1));
  ASSERT_EQ(flight.order(order(3, 0), now).size(), 1u);
  const auto fled = flight.tick(now + std::chrono::seconds(1));  // the acknowledgement never came
  ASSERT_EQ(fled.size(), 1u);
  const ns::FightEnd e = ns::parse_fight_end(fled[0].body);
  EXPECT_EQ(e.mode, 3u);
  EXPECT_EQ(e.exp, 0u);
  EXPECT_EQ(e.gold, 0u);
}

// Each round plays both rows of the order, paused before the character and answered by
// the order again or by the acknowledgement of the paused segment.
TEST(DevServerPlay, ThePracticeFightPlaysTheOrdersItIsSent) {
  using devserver::Clock;
  const st::Figures me = practice_figures(12);
  const auto order = [](std::vector<std::uint32_t> fields) {
    fields.resize(8);
    fields.push_back(ns::FIGHT_PER_UNIT);
    core::ByteWriter w;
    for (std::uint32_t v : fields) w.u32(v);
    return w.take();
  };
  auto now = Clock::now();
  st::StagedFight fight = dev_fight(me, now, std::chrono::seconds(5));
  std::vector<std::uint32_t> used;  // the bag slots the item turns used
  great_potion_in_slot_4(fight, &used);

  // Round 1: a potion on the character from slot 4, the hare bites the goblin; the pause
  // on the character is answered by acknowledging its segment.
  const auto paused = fight.order(order({10, ZAREDIR, 1, st::GOBLIN_ID, 0, 0, 4}), now);
  ASSERT_EQ(paused.size(), 1u);
  const ns::RoundFrame pause = ns::parse_fight_round(paused[0].body);
  EXPECT_EQ(pause.unit, ZAREDIR);
  EXPECT_TRUE(pause.events.empty());
  EXPECT_TRUE(used.empty()) << "nothing is used before the round plays";
  const auto played = fight.ack(u32s({1, pause.seq}), now);
  ASSERT_EQ(played.size(), 2u);  // the bag after the potion, then the round
  EXPECT_EQ(played[0].subop, ns::SUB_INVENTORY);
  const ns::RoundFrame r1 = ns::parse_fight_round(played[1].body);
  EXPECT_EQ(r1.phase, ns::ROUND_DONE);
  ASSERT_EQ(r1.events.size(), 6u);  // the order, the hare's bite and its counter, the looks
  EXPECT_EQ(r1.events[0].cmd, 10u);
  EXPECT_EQ(r1.events[0].tgt, ZAREDIR);
  EXPECT_EQ(r1.events[1].src, st::HARE_ID);
  EXPECT_EQ(r1.events[1].tgt_hp, 23);
  EXPECT_EQ(std::tuple(r1.events[2].src, r1.events[2].tgt), std::tuple(st::GOBLIN_ID, st::HARE_ID))
      << "the goblin answers the bite";
  EXPECT_EQ(used, std::vector<std::uint32_t>{4});
  EXPECT_EQ(fight.ack(u32s({1}), now).size(), 1u);  // round 2 opens (the away mark)

  // Round 2: a defend, answered by the order sent again; a potion from a slot with none
  // is refused.
  const auto none = fight.order(order({10, ZAREDIR, 0, 0, 0, 0, 9}), now);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(ns::parse_fight_refuse(none[0].body)->reason, 5u);
  ASSERT_EQ(fight.order(order({2, ZAREDIR}), now).size(), 1u);
  const auto go = fight.order(order({2, ZAREDIR}), now);
  ASSERT_EQ(go.size(), 2u);  // the fresh hare joins, then the round
  EXPECT_EQ(go[0].subop, ns::SUB_FIGHT_JOIN);
  EXPECT_EQ(ns::parse_fight_round(go[1].body).events.at(0).cmd, 2u);
  const auto back = fight.ack(u32s({2}), now);  // round 3 opens: the character is back
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].subop, ns::SUB_FIGHT_AWAY);
  EXPECT_EQ(back[0].body, u32s({ZAREDIR, 0}));

  // Round 3: an escape ends the fight.
  fight.order(order({3, 0}), now);
  const auto fled = fight.order(order({3, 0}), now);
  ASSERT_EQ(fled.size(), 1u);
  const auto end = fight.ack(u32s({3}), now);
  ASSERT_EQ(end.size(), 1u);
  EXPECT_EQ(ns::parse_fight_end(end[0].body).mode, 3u);
}

TEST(DevServerPlay, TheFightOfEveryBlowStagesEveryKindOfEventInItsFirstRound) {
  using devserver::Clock;
  const st::Figures me = practice_figures(1);
  const auto attack = [](std::uint32_t target) { return u32s({1, target, 0, 0, 0, 0, 0, 0}); };
  auto now = Clock::now();
  st::StagedFight fight = dev_fight(me, now, std::chrono::seconds(5));
  fight.stage_every_blow();
  const auto r1 = fight.order(attack(st::DUMMY_ID), now);
  ASSERT_EQ(r1.size(), 1u);
  const auto events = ns::parse_fight_round(r1[0].body).events;
  std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>> got;
  // After the order's blow and the hare's strike on the goblin with its counter.
  for (std::size_t i = 3; i < events.size(); ++i) {
    got.emplace_back(events[i].src, events[i].cmd, events[i].flags, events[i].skill);
  }
  const std::uint32_t wisp = st::WISP_ID;
  const std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>> want{
      {ZAREDIR, 6, 0, 1},        {ZAREDIR, 6, 0, 4},
      {ZAREDIR, 6, 0, 5},        {ZAREDIR, 6, 0, 6},
      {ZAREDIR, 1, 1, 0},  // a miss
      {ZAREDIR, 1, 1u << 18, 1}, {ZAREDIR, 1, 1u << 18, 2},
      {ZAREDIR, 1, 1u << 18, 3}, {ZAREDIR, 1, 0, 0},
      {wisp, 1, 1u << 20, 0},                                      // a blow on the wisp and its counter
      {ZAREDIR, 10, 2048, 0},                                      // a healing item
      {wisp, 6, 1u << 14, 7},    {wisp, 6, (1u << 14) | 2048, 7},  // the wisp's drain
      {ZAREDIR, 5, 0, 0},        {ZAREDIR, 5, 32, 0},              // a capture: failed, then caught
      {ZAREDIR, 6, 256, 0},      {ZAREDIR, 6, 256, 0},
      {ZAREDIR, 6, 256, 0}};  // the looks
  EXPECT_EQ(got, want);
  for (const auto& e : events) {
    if (e.tgt == st::DUMMY_ID) {
      EXPECT_GE(e.tgt_hp, 1);
    }
  }
  fight.ack(u32s({1}), now);
  const auto r2 = fight.order(attack(st::DUMMY_ID), now);
  ASSERT_EQ(r2.size(), 2u);  // the fresh hare's join, then the round
  for (const auto& e : ns::parse_fight_round(r2[1].body).events) {
    EXPECT_NE(e.cmd, 5u) << "the staging plays once";
  }
  // A plain fight stages nothing.
  st::StagedFight plain = dev_fight(me, now, std::chrono::seconds(5));
  EXPECT_EQ(ns::parse_fight_round(plain.order(attack(st::DUMMY_ID), now)[0].body).events.size(), 6u);
}

// The first round ends with a status of each look on a fighter still standing: status art
// on the dummy, the grey on the goblin, the flash on the hare, each with the target's own
// hit points; a win the script ends alone names no level gained (its pay is the engine's
// settlement's), nor does a flight.
TEST(DevServerPlay, TheFirstRoundPutsEachLookOnAFighterAndAWinGainsNoLevelOfTheScripts) {
  using devserver::Clock;
  const st::Figures me = practice_figures(12);
  const auto attack = [](std::uint32_t target) { return u32s({1, target, 0, 0, 0, 0, 0, 0}); };
  const auto now = Clock::now();
  struct Case {
    const char* name;
    std::uint32_t target;  // the character's first blow
    std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint16_t, std::int32_t>> looks;
  };
  const std::uint32_t dummy = st::DUMMY_ID, goblin = st::GOBLIN_ID, hare = st::HARE_ID;
  const Case cases[] = {
      {"the dummy struck",
       dummy,
       {{ZAREDIR, dummy, st::LOOK_ART, st::DUMMY_HP - 23},
        {ZAREDIR, goblin, st::LOOK_GREY, 25 - 8},
        {ZAREDIR, hare, st::LOOK_FLASH, 30 - 5}}},
      // The character's blow and the hare's fell the goblin: the dummy and the unhurt hare
      // wear their looks.
      {"the goblin felled",
       goblin,
       {{ZAREDIR, dummy, st::LOOK_ART, st::DUMMY_HP}, {ZAREDIR, hare, st::LOOK_FLASH, 30}}},
  };
  for (const Case& c : cases) {
    st::StagedFight fight = dev_fight(me, now, std::chrono::seconds(5));
    const auto r1 = fight.order(attack(c.target), now);
    ASSERT_EQ(r1.size(), 1u) << c.name;
    std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint16_t, std::int32_t>> looks;
    for (const auto& e : ns::parse_fight_round(r1[0].body).events) {
      if (e.flags != 256) continue;
      EXPECT_EQ(std::pair(e.cmd, std::uint32_t{e.status_rounds}),
                std::pair(6u, std::uint32_t{st::LOOK_ROUNDS}));
      looks.emplace_back(e.src, e.tgt, e.status, e.tgt_hp);
    }
    EXPECT_EQ(looks, c.looks) << c.name;
  }
  // Round 2 puts on no look but the wisp's poison; the end names the level reached.
  st::StagedFight fight = dev_fight(me, now, std::chrono::seconds(5));
  fight.order(attack(dummy), now);
  fight.ack(u32s({1}), now);
  const auto r2 = fight.order(attack(dummy), now);
  for (const auto& e : ns::parse_fight_round(r2.back().body).events) {
    if (e.flags & 256u) {
      EXPECT_EQ(std::pair(e.src, e.status), std::pair(st::WISP_ID, std::uint16_t{1}));
    }
  }
  EXPECT_FALSE(fight.won());
  const auto end = fight.ack(u32s({2}), now);
  ASSERT_EQ(end.size(), 1u);
  EXPECT_TRUE(fight.won());
  const ns::FightEnd won = ns::parse_fight_end(end[0].body);
  EXPECT_EQ(std::tuple(won.mode, won.levels, won.level), std::tuple(1u, 0u, 12u));
  st::StagedFight flight = dev_fight(me, now, std::chrono::seconds(5));
  flight.order(u32s({3, 0}), now);
  const ns::FightEnd fled = ns::parse_fight_end(flight.tick(now + std::chrono::seconds(5)).at(0).body);
  EXPECT_EQ(std::tuple(fled.mode, fled.levels, fled.level), std::tuple(3u, 0u, 12u));
  EXPECT_FALSE(flight.won());
}

// The character's skills in the practice fight: a cast spends its MP and strikes the
// enemy or heals the ally picked; a cast the character cannot pay, or aimed at the wrong
// side, is refused and spends nothing.
TEST(DevServerPlay, ThePracticeFightPlaysTheCharactersSkills) {
  using devserver::Clock;
  const st::Figures me = practice_figures(1);  // 36 MP
  const auto cast = [](std::uint32_t skill, std::uint32_t target) {
    return u32s({6, target, 0, 0, skill, 0, 0, 0});
  };
  auto now = Clock::now();
  st::StagedFight fight = dev_fight(me, now, std::chrono::seconds(1));
  const auto refused = [&](core::Bytes body) {
    const auto out = fight.order(body, now);
    if (out.size() != 1) return std::uint32_t{0};
    const auto r = ns::parse_fight_refuse(out[0].body);
    return r ? r->reason : 0u;
  };
  EXPECT_EQ(refused(cast(2, st::DUMMY_ID)), ns::REFUSE_NO_TARGET) << "Mend on an enemy";
  EXPECT_EQ(refused(cast(1, ZAREDIR)), ns::REFUSE_NO_TARGET) << "Spark on oneself";
  EXPECT_EQ(refused(cast(99, st::DUMMY_ID)), ns::REFUSE_UNKNOWN_SKILL);
  // Spark on the dummy: 14 damage, the skill named on the event.
  const auto first = fight.order(cast(1, st::DUMMY_ID), now);
  ASSERT_FALSE(first.empty());
  const ns::RoundFrame r1 = ns::parse_fight_round(first.back().body);
  ASSERT_FALSE(r1.events.empty());
  EXPECT_EQ(std::tuple(r1.events[0].cmd, r1.events[0].skill, r1.events[0].damage, r1.events[0].tgt_hp),
            std::tuple(6u, 1u, 14, st::DUMMY_HP - 14));
  // Mend on the hare heals it; then 16 MP are left: Ward (20) is refused.
  now += std::chrono::seconds(1);
  const auto second = fight.order(cast(2, st::HARE_ID), now);
  const ns::RoundFrame r2 = ns::parse_fight_round(second.back().body);
  bool healed = false;
  for (const auto& e : r2.events) healed = healed || (e.cmd == 6 && e.skill == 2 && e.tgt == st::HARE_ID);
  EXPECT_TRUE(healed);
  now += std::chrono::seconds(1);
  fight.ack(u32s({2}), now);
  EXPECT_EQ(refused(cast(3, ZAREDIR)), ns::REFUSE_NO_MP);
}

// A skill that reaches several enemies strikes the one picked and then the other standing
// monsters, each an event of the one cast; its MP is spent once.
TEST(DevServerPlay, AMultiTargetSkillStrikesEveryEnemyItReaches) {
  using devserver::Clock;
  const st::Figures me = practice_figures(1);  // 36 MP
  auto now = Clock::now();
  st::StagedFight fight = dev_fight(me, now, std::chrono::seconds(1));
  const auto out = fight.order(u32s({6, st::GOBLIN_ID, 0, 0, 4, 0, 0, 0}), now);
  ASSERT_FALSE(out.empty());
  const ns::RoundFrame r = ns::parse_fight_round(out.back().body);
  std::vector<std::tuple<std::uint32_t, std::uint32_t, std::int32_t>> arc;
  for (const auto& e : r.events) {
    // The first round's closing cast of looks names no skill.
    if (e.src == ZAREDIR && e.cmd == 6 && e.skill != 0) arc.emplace_back(e.tgt, e.skill, e.damage);
  }
  EXPECT_THAT(arc, testing::ElementsAre(std::tuple(st::GOBLIN_ID, 4u, 8), std::tuple(st::DUMMY_ID, 4u, 8),
                                        std::tuple(st::WISP_ID, 4u, 8)));
  now += std::chrono::seconds(1);
  fight.ack(u32s({1}), now);
  // 16 MP are left: a second Arc (20) is refused.
  const auto again = fight.order(u32s({6, st::DUMMY_ID, 0, 0, 4, 0, 0, 0}), now);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(ns::parse_fight_refuse(again[0].body), (ns::FightRefusal{ns::REFUSE_NO_MP, 0, 6, 4}));
}

// The pet's row, order by order: what each plays (the pet's skill from its own table and
// its MP, a bottle, a recall, changes that bring the fox in, the hare back and the fox
// again, each joined by the pet it brings in) and what is refused, on the pet's row, with
// the game server's reasons, leaving the round open.
TEST(DevServerPlay, ThePracticeFightPlaysThePetsOrders) {
  using devserver::Clock;
  using st::FOX_ID;
  using st::HARE_ID;
  constexpr std::uint32_t DUMMY = st::DUMMY_ID;
  const st::Figures me = practice_figures(1);
  const auto order = [](std::uint32_t cmd, std::uint32_t target, std::uint32_t pet_cmd,
                        std::uint32_t pet_target, std::uint32_t pet_skill) {
    return u32s({cmd, target, pet_cmd, pet_target, 0, pet_skill, 0, 0});
  };
  struct Case {
    const char* what;
    core::Bytes body;
    std::optional<ns::FightRefusal> refused;
    // The pet row's events the round plays: (src, tgt, cmd, skill).
    std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>> played;
    // The pet the round's join brings onto the field before the change: (id, name).
    std::optional<std::tuple<std::uint32_t, std::string>> joins;
  };
  const std::vector<Case> cases{
      {"Ward is not on the hare's table", order(2, 0, 6, HARE_ID, 3), ns::FightRefusal{2, 1, 6, 3}, {}},
      {"Spark on the character", order(2, 0, 6, ZAREDIR, 1), ns::FightRefusal{3, 1, 6, 1}, {}},
      {"a pet cannot flee", order(2, 0, 3, 0, 0), ns::FightRefusal{4, 1, 3, 0}, {}},
      {"a bite on the character", order(2, 0, 1, ZAREDIR, 0), ns::FightRefusal{3, 1, 1, 0}, {}},
      {"a change to the hare already out", order(2, 0, 9, st::HARE_UID, 0), ns::FightRefusal{4, 1, 9, 0}, {}},
      {"a change to a pet not owned", order(2, 0, 9, 77, 0), ns::FightRefusal{4, 1, 9, 0}, {}},
      {"the hare's Spark: 10 of its 25 MP", order(2, 0, 6, DUMMY, 1), std::nullopt, {{HARE_ID, DUMMY, 6, 1}}},
      {"its Mend on the character", order(2, 0, 6, ZAREDIR, 2), std::nullopt, {{HARE_ID, ZAREDIR, 6, 2}}},
      {"5 MP left: Spark is refused", order(2, 0, 6, DUMMY, 1), ns::FightRefusal{1, 1, 6, 1}, {}},
      {"a bottle for the hare from an empty slot",
       u32s({2, 0, 10, HARE_ID, 0, 0, 0, 7}),
       ns::FightRefusal{5, 1, 10, 0},
       {}},
      {"one drink a round: the character's is refused",
       u32s({10, ZAREDIR, 10, HARE_ID, 0, 0, 4, 4}),
       ns::FightRefusal{5, 0, 10, 0},
       {}},
      {"the Great Potion for the hare",
       u32s({2, 0, 10, HARE_ID, 0, 0, 0, 4}),
       std::nullopt,
       {{HARE_ID, HARE_ID, 10, 0}}},
      {"the recall", order(2, 0, 8, 0, 0), std::nullopt, {{HARE_ID, HARE_ID, 8, 0}}},
      {"no pet out: no pet order", order(2, 0, 2, 0, 0), ns::FightRefusal{4, 1, 2, 0}, {}},
      {"the character brings the fox out",
       order(9, st::FOX_UID, 0, 0, 0),
       std::nullopt,
       {{ZAREDIR, FOX_ID, 9, 0}},
       std::tuple(FOX_ID, "Ember Fox")},
      {"the fox's Ward on itself", order(2, 0, 6, FOX_ID, 3), std::nullopt, {{FOX_ID, FOX_ID, 6, 3}}},
      {"the fox changed for the hare, who has been out",
       order(2, 0, 9, st::HARE_UID, 0),
       std::nullopt,
       {{FOX_ID, HARE_ID, 9, 0}},
       std::tuple(HARE_ID, "Meadow Hare")},
      {"the hare changed for the fox, who has been out",
       order(2, 0, 9, st::FOX_UID, 0),
       std::nullopt,
       {{HARE_ID, FOX_ID, 9, 0}},
       std::tuple(FOX_ID, "Ember Fox")},
  };
  auto now = Clock::now();
  st::StagedFight fight = dev_fight(me, now, std::chrono::seconds(1));
  great_potion_in_slot_4(fight);
  // The pets' tables as the store fields them: both know Spark, the hare Mend, the fox Ward.
  fight.pet_skills = [](std::uint32_t uid) {
    namespace sk = rules::skills;
    std::vector<st::Skill> rows{{1, 1, sk::SIDE_CODE_ENEMY}};
    if (uid == st::FOX_UID)
      rows.push_back({3, 2, sk::SIDE_CODE_SELF});
    else
      rows.push_back({2, 1, sk::SIDE_CODE_ALLY});
    return rows;
  };
  // The dummy stands through it: the hare's and the character's blows are light.
  for (const Case& c : cases) {
    const auto out = fight.order(c.body, now);
    ASSERT_FALSE(out.empty()) << c.what;
    if (c.refused) {
      ASSERT_EQ(out.size(), 1u) << c.what;
      EXPECT_EQ(out[0].subop, ns::SUB_FIGHT_REFUSE) << c.what;
      EXPECT_EQ(ns::parse_fight_refuse(out[0].body), c.refused) << c.what;
      continue;
    }
    ASSERT_EQ(out.back().subop, ns::SUB_FIGHT_ROUND) << c.what;
    std::optional<std::tuple<std::uint32_t, std::string>> joined;
    for (const auto& f : out) {
      if (f.subop != ns::SUB_FIGHT_JOIN) continue;
      const ns::FightMembers m = ns::parse_fight_members(f.body);
      ASSERT_EQ(m.members.size(), 1u) << c.what;
      EXPECT_EQ(std::tuple(m.members[0].slot, m.members[0].type), std::tuple(1u, ns::FIGHTER_PET)) << c.what;
      joined = std::tuple(m.members[0].id, m.members[0].name);
    }
    EXPECT_EQ(joined, c.joins) << c.what;
    const ns::RoundFrame r = ns::parse_fight_round(out.back().body);
    std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>> played;
    for (const auto& e : r.events) {
      const bool pet_row = e.src == HARE_ID || e.src == FOX_ID || e.cmd == 9;
      if (pet_row && e.cmd != 1) played.emplace_back(e.src, e.tgt, e.cmd, e.skill);
    }
    EXPECT_EQ(played, c.played) << c.what;
    now += std::chrono::seconds(1);
    fight.ack(u32s({fight.round()}), now);
  }
  EXPECT_FALSE(fight.over());
}

}  // namespace
}  // namespace ks2::test
