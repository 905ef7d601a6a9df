// One unit's turn as worked cases: the status clock at the start and the end of a turn,
// a character's or a pet's row order, the nudge, and a monster's choice between a skill and
// a swing, each with the events appended and the draws asked for.
#include <gtest/gtest.h>

#include "rules/skills/skills.h"
#include "tests/server/combat/battle_fixture.h"
#include "tests/support/combat_probe.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::combat::test {
namespace {

namespace sk = rules::skills;
using rules::rng::Scripted;
using Script = std::vector<Scripted::Value>;

// The fixture's whole skill catalog: two enemy skills and a heal that fills its targets by lowest
// hp share. Id 999 is left out on purpose, as the cases use it for a skill the catalog lacks.
const char* const SKILLS = R"([
  {"id": 100, "kind": "damage", "rank": 1, "element": "fire"},
  {"id": 101, "kind": "damage", "rank": 1, "element": "ice"},
  {"id": 102, "kind": "heal", "target": "ally", "fill": "low_hp"}
])";

// Builds a status by field name. The skill id travels into the events, so each constant below that
// can raise an event has one to be recognised by.
Status st(std::int64_t id, std::string_view behaviour, std::int64_t rounds, std::int64_t magnitude = 0,
          std::int64_t skill = 50) {
  return Status{.id = id,
                .behaviour = std::string(behaviour),
                .rounds = rounds,
                .magnitude = magnitude,
                .skill_id = skill};
}
const Status POISON = st(sk::ST_POISON, sk::B_DOT, 3, 40, 51);
// The magnitude of 999 is there to show that it does not set the amount: a drain takes a quarter
// of max_mp, whatever the status carries.
const Status DRAIN = st(sk::ST_FRAILTY, sk::B_MP_DRAIN, 3, 999, 52);
const Status SLEEP = st(sk::ST_SLEEP, sk::B_SUPPRESS, 3, 0, 53);
const Status STUN1 = st(sk::ST_STUN, sk::B_SUPPRESS, 1, 0, 54);
const Status STUN2 = st(sk::ST_STUN, sk::B_SUPPRESS, 2, 0, 54);
const Status DOOM1 = st(sk::ST_DOOM, sk::B_DOOM, 1, 0, 55);
const Status DOOM3 = st(sk::ST_DOOM, sk::B_DOOM, 3, 0, 55);
const Status BUFF2 = st(sk::ST_ENHANCE, sk::B_ATK, 2, 10, 56);
const Status DODGE = st(sk::ST_DODGE, sk::B_STANCE, 1, 0, 0);

// Writes the catalog once, then lets each case build a new battle with start(). All five units get
// 1000 hp, so a single hit or tick does not bring one down unless the case lowers its hp first.
struct Turns : FieldTest {
  Turns() { catalog.write(Json::parse(SKILLS)); }
  void start(Script script = {}) {
    build(std::move(script));
    for (Unit* u : {hero, pup, mate, wolf, bat}) u->hp = u->max_hp = 1000;
  }
  // The event expected when a status acts on its bearer: the unit is both actor and target. dmg
  // holds hp lost or, with FLAG_MANA, mp lost; hp is the value after the tick, given by hand.
  static Ev tick(const Unit& u, std::int32_t dmg, std::uint32_t flags, const Status& s, std::int64_t rounds,
                 std::int32_t hp) {
    return {u.id,
            u.id,
            CMD_STATUS,
            dmg,
            flags,
            hp,
            static_cast<std::uint32_t>(s.skill_id),
            static_cast<std::uint16_t>(s.id),
            static_cast<std::uint16_t>(rounds)};
  }
  // The event expected when a status comes off. It reads u.hp at the moment of the call, so it
  // fits only if the hp has not changed since the event was appended.
  static Ev off(const Unit& u, const Status& s, std::uint32_t extra = 0) {
    return {u.id,
            u.id,
            CMD_STATUS,
            0,
            FLAG_STATUS_OFF | extra,
            u.hp,
            static_cast<std::uint32_t>(s.skill_id),
            static_cast<std::uint16_t>(s.id),
            0};
  }
};

// ---- The clock

TEST_F(Turns, TurnStart) {
  // One status set and what the start of a turn must do with it. want is a function rather than a
  // list because the unit ids exist only after start() has built the battle, and because off()
  // must read the hp left by the turn.
  struct Case {
    const char* name;
    std::vector<Status> on;
    std::int32_t hp, mp, max_mp;
    bool countdowns;
    std::vector<Ev> (*want)(const Turns&);
    std::int32_t hp_after, mp_after;
  };
  // The amounts follow two rules. A poison takes its magnitude, at least 1 and at most the hp
  // left: 40 on 25 hp takes 25. A drain takes a quarter of max_mp rounded down, at least 1 and at
  // most the mp left: 90 gives 22, so 50 mp becomes 28; 3 gives 0, raised to 1, so 3 mp becomes 2.
  // With no mp left the event still appears, with amount 0.
  const Case cases[] = {
      {"a poison of 40 on 25 HP takes 25 and nothing after it fires",
       {POISON, DRAIN},
       25,
       50,
       90,
       true,
       [](const Turns& t) { return std::vector<Ev>{tick(*t.wolf, 25, FLAG_DIED, POISON, 3, 0)}; },
       0,
       50},
      {"a poison of 0 still takes 1",
       {st(1, sk::B_DOT, 2, 0, 51)},
       100,
       0,
       0,
       false,
       [](const Turns& t) { return std::vector<Ev>{tick(*t.wolf, 1, 0, st(1, sk::B_DOT, 2, 0, 51), 2, 99)}; },
       99,
       0},
      {"a tick wakes a sleeper",
       {SLEEP, POISON},
       100,
       0,
       0,
       false,
       [](const Turns& t) {
         // The wake-up follows the tick, so both events show 60 hp.
         return std::vector<Ev>{tick(*t.wolf, 40, 0, POISON, 3, 60), off(*t.wolf, SLEEP)};
       },
       60,
       0},
      {"mana drain takes a quarter of 90: 22",
       {DRAIN},
       100,
       50,
       90,
       false,
       [](const Turns& t) { return std::vector<Ev>{tick(*t.wolf, 22, FLAG_MANA, DRAIN, 3, 100)}; },
       100,
       28},
      {"... no more than there is",
       {DRAIN},
       100,
       10,
       90,
       false,
       [](const Turns& t) { return std::vector<Ev>{tick(*t.wolf, 10, FLAG_MANA, DRAIN, 3, 100)}; },
       100,
       0},
      {"... and shows at 0",
       {DRAIN},
       100,
       0,
       90,
       false,
       [](const Turns& t) { return std::vector<Ev>{tick(*t.wolf, 0, FLAG_MANA, DRAIN, 3, 100)}; },
       100,
       0},
      {"... at least 1 of 3",
       {DRAIN},
       100,
       3,
       3,
       false,
       [](const Turns& t) { return std::vector<Ev>{tick(*t.wolf, 1, FLAG_MANA, DRAIN, 3, 100)}; },
       100,
       2},
      {"a stunned unit's poison and drain do not fire",
       {STUN2, POISON, DRAIN},
       100,
       50,
       90,
       false,
       [](const Turns&) { return std::vector<Ev>{}; },
       100,
       50},
      {"a fuse with 1 left kills",
       {DOOM1},
       700,
       0,
       0,
       true,
       [](const Turns& t) {
         // A fuse reports 0 damage even though it takes the unit from 700 hp to 0; the death is
         // told by the flags and the hp field alone.
         return std::vector<Ev>{tick(*t.wolf, 0, FLAG_DIED | FLAG_STATUS_OFF, DOOM1, 0, 0)};
       },
       0,
       0},
      {"a fuse with 3 left counts",
       {DOOM3},
       700,
       0,
       0,
       false,
       [](const Turns& t) { return std::vector<Ev>{tick(*t.wolf, 0, 0, DOOM3, 2, 700)}; },
       700,
       0},
      {"a Stun with 1 left comes off first and frees the poison",
       {POISON, STUN1},
       100,
       0,
       0,
       false,
       [](const Turns& t) {
         // Written out instead of calling off(), because the Stun comes off before the poison
         // ticks. Its event must carry 100 hp, while off() would read the 60 left after the tick.
         return std::vector<Ev>{{t.wolf->id, t.wolf->id, CMD_STATUS, 0, FLAG_STATUS_OFF, 100, 54, 4, 0},
                                tick(*t.wolf, 40, 0, POISON, 3, 60)};
       },
       60,
       0},
      {"a Stun with 2 left holds, its countdown reported",
       {STUN2},
       100,
       0,
       0,
       true,
       [](const Turns& t) { return std::vector<Ev>{tick(*t.wolf, 0, FLAG_COUNTDOWN, STUN2, 1, 100)}; },
       100,
       0},
      {"without countdowns nothing is reported",
       {STUN2, BUFF2},
       100,
       0,
       0,
       false,
       [](const Turns&) { return std::vector<Ev>{}; },
       100,
       0},
      {"a poison, a fuse and a stance report no countdown",
       {st(1, sk::B_DOT, 2, 5, 51), DOOM3, DODGE},
       100,
       0,
       0,
       true,
       [](const Turns& t) {
         // The poison acts first, so the fuse's event already shows 95 hp. Both raise their own
         // event with the rounds in it, so a countdown would only repeat them, and the stance
         // stays silent.
         return std::vector<Ev>{tick(*t.wolf, 5, 0, st(1, sk::B_DOT, 2, 5, 51), 2, 95),
                                tick(*t.wolf, 0, 0, DOOM3, 2, 95)};
       },
       95,
       0},
      {"a buff's countdown",
       {BUFF2},
       100,
       0,
       0,
       true,
       [](const Turns& t) { return std::vector<Ev>{tick(*t.wolf, 0, FLAG_COUNTDOWN, BUFF2, 2, 100)}; },
       100,
       0},
  };
  for (const Case& c : cases) {
    start();
    // Countdown events are an option of the battle and have to be set again for each case, since
    // start() has just replaced the battle. A disable's countdown shows the rounds after this
    // turn's count (2 becomes 1), a buff's shows them untouched (2), because buffs are counted at
    // the end of the turn.
    b->mark({.countdowns = c.countdowns});
    for (const Status& s : c.on) wolf->apply(s);
    wolf->hp = c.hp;
    wolf->mp = c.mp;
    wolf->max_mp = c.max_mp;
    // Run after hp, mp and max_mp are set, since poison and drain work from the values the unit
    // has at that moment.
    probe(*b)._turn_start(*wolf, events);
    EXPECT_EQ(evs(events), c.want(*this)) << c.name;
    EXPECT_EQ(wolf->hp, c.hp_after) << c.name;
    EXPECT_EQ(wolf->mp, c.mp_after) << c.name;
    EXPECT_TRUE(rng->calls().empty()) << c.name;
  }
}

// Each status is counted at one end of the turn only. Disables and fuses are counted at the start,
// as the cases above show; counting them here too would make them run out twice as fast. A stance
// is counted at neither place.
TEST_F(Turns, TurnEndCountsEverythingButStancesFusesAndDisables) {
  start();
  for (const Status& s : {BUFF2, POISON, DODGE, DOOM3, STUN2}) wolf->apply(s);
  wolf->apply(st(sk::ST_STUN, sk::B_SUPPRESS, 2, 0, 54));
  probe(*b)._turn_end(*wolf, events);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(wolf->find(sk::ST_ENHANCE)->rounds, 1);
  EXPECT_EQ(wolf->find(sk::ST_POISON)->rounds, 2);
  EXPECT_EQ(wolf->find(sk::ST_DODGE)->rounds, 1);
  EXPECT_EQ(wolf->find(sk::ST_DOOM)->rounds, 3);
  EXPECT_EQ(wolf->find(sk::ST_STUN)->rounds, 2);
  // The second count takes the buff from 1 to 0 and removes it, the only event of both calls. The
  // poison goes from 2 to 1 and stays, now first in the list.
  probe(*b)._turn_end(*wolf, events);
  EXPECT_EQ(evs(events), (std::vector<Ev>{off(*wolf, BUFF2)}));
  EXPECT_EQ(wolf->statuses().front().id, sk::ST_POISON) << "the others keep their places";
}

// ---- A character's or a pet's row

TEST_F(Turns, StancesAndPetManagement) {
  start();
  // The defend event names the unit in guarding as its target. Both 0 and an id that matches
  // nobody on the field fall back to the defender itself, so the event never points at an absent
  // unit.
  hero->guarding = mate->id;
  probe(*b)._ally_turn(*hero, CMD_DEFEND, mate->id, 0, 0, events);
  mate->guarding = 0;
  probe(*b)._ally_turn(*mate, CMD_DEFEND, 0, 0, 0, events);
  pup->guarding = 0x7777;  // nobody on the field
  probe(*b)._ally_turn(*pup, CMD_DEFEND, 0, 0, 0, events);
  probe(*b)._ally_turn(*pup, CMD_DODGE, 0, 0, 0, events);
  probe(*b)._ally_turn(*hero, CMD_RECALL, 0, 0, 0, events);
  EXPECT_EQ(evs(events), (std::vector<Ev>{{hero->id, mate->id, CMD_DEFEND, 0, 0, 1000, 0, 0, 0},
                                          {mate->id, mate->id, CMD_DEFEND, 0, 0, 1000, 0, 0, 0},
                                          {pup->id, pup->id, CMD_DEFEND, 0, 0, 1000, 0, 0, 0},
                                          {pup->id, pup->id, CMD_DODGE, 0, 0, 1000, 0, 0, 0}}))
      << "a recall from the character's row is spent with no event";
  EXPECT_TRUE(rng->calls().empty());
}

// The stand-in hooks record what reached them.
struct Recorder final : TurnHooks {
  // Mutable because the hooks are const methods, yet each has to note its call.
  mutable std::vector<std::string> calls;
  // The answer use_item gives. True means the item was used and the turn is spent; false makes the
  // row fall through to a swing.
  bool usable = false;
  bool use_item(Battle&, Unit& u, Member&, std::int64_t slot, std::uint32_t target,
                std::vector<EventRecord>&) const override {
    calls.push_back("item " + u.name + " " + std::to_string(slot) + " " + std::to_string(target));
    return usable;
  }
  void recall_pet(Battle&, Member& m, std::vector<EventRecord>&) const override {
    calls.push_back("recall " + std::to_string(m.char_id));
  }
  void change_pet(Battle&, Member& m, Unit& actor, std::uint32_t row, std::uint32_t uid,
                  std::vector<EventRecord>&) const override {
    calls.push_back("change " + std::to_string(m.char_id) + " " + actor.name + " " + std::to_string(row) +
                    " " + std::to_string(uid));
  }
  // Unlike the other hooks, this one returns its event and leaves it to the turn to append it. The
  // member may be null, which is recorded as character 0.
  EventRecord capture(Battle&, Unit& tgt, Member* m, Unit& actor) const override {
    calls.push_back("capture " + tgt.name + " " + std::to_string(m ? m->char_id : 0) + " " + actor.name);
    return BattleSteps::_event(actor, tgt, CMD_CAPTURE, 0, FLAG_CAPTURED);
  }
};

// Shows which argument reaches which hook. For CMD_CHANGE the target holds the uid of the pet to
// bring in, and the row passed on is 0 for the character and 1 for the pet. For CMD_ITEM the last
// argument is the bag slot.
TEST_F(Turns, TheHookedTurns) {
  start();
  Recorder hooks;
  b->set_hooks(&hooks);
  probe(*b)._ally_turn(*pup, CMD_RECALL, 0, 0, 0, events);
  probe(*b)._ally_turn(*pup, CMD_CHANGE, 77, 0, 0, events);
  probe(*b)._ally_turn(*hero, CMD_CHANGE, 78, 0, 0, events);
  hooks.usable = true;
  probe(*b)._ally_turn(*hero, CMD_ITEM, mate->id, 0, 0, events, 4);
  // Called with no target and with bat as the fallback, to prove that a capture ignores the
  // fallback. It is also the only one of these turns that leaves an event, as the other recorders
  // append none.
  probe(*b)._ally_turn(*hero, CMD_CAPTURE, 0, 0, bat->id, events);
  EXPECT_EQ(hooks.calls,
            (std::vector<std::string>{"recall 1", "change 1 Pup 1 77", "change 1 Hero 0 78",
                                      "item Hero 4 " + std::to_string(mate->id), "capture Wolf 1 Hero"}))
      << "a capture takes the first enemy, not the fallback";
  EXPECT_EQ(evs(events),
            (std::vector<Ev>{{hero->id, wolf->id, CMD_CAPTURE, 0, FLAG_CAPTURED, 1000, 0, 0, 0}}));
  EXPECT_TRUE(rng->calls().empty());
}

// Rows that cannot be carried out as ordered must still end in one plain attack. With no target
// named the swing goes to the fallback, bat; with an ally named, that id matches no enemy and the
// swing goes to the first one, wolf.
TEST_F(Turns, RowsThatSwing) {
  // A swing that lands on the first enemy: the dodge roll, the spread, the critical roll.
  const Script landed{0.99, 0.5, 0.99};
  // Ids are not known until start() has run, so target is a code (1 the hero, 2 the mate, 0 none)
  // and want a pointer to a fixture member; both are resolved inside the loop.
  struct Case {
    const char* name;
    std::uint32_t cmd, target, skill, fallback;
    bool pvp;
    void (*prep)(Turns&);
    Unit* Turns::*want;
  };
  const Case cases[] = {
      {"an unusable item without a target swings at the fallback", CMD_ITEM, 0, 0, 0, false, [](Turns&) {},
       &Turns::bat},
      {"an item's ally target is not an enemy: the first one", CMD_ITEM, 2, 0, 0, false, [](Turns&) {},
       &Turns::wolf},
      {"a skill it does not have swings at the fallback", CMD_SKILL, 0, 100, 0, false,
       [](Turns& t) {
         t.hero->skills = {{101, 1}};
       },
       &Turns::bat},
      {"a skill the catalog lacks swings", CMD_SKILL, 0, 999, 0, false,
       [](Turns& t) {
         t.hero->skills = {{999, 1}};
       },
       &Turns::bat},
      {"a capture in a duel is a swing at the fallback", CMD_CAPTURE, 0, 0, 0, true, [](Turns&) {},
       &Turns::bat},
      {"attacking oneself swings", CMD_ATTACK, 1, 0, 0, false, [](Turns&) {}, &Turns::wolf},
      {"attacking a stunned ally swings", CMD_ATTACK, 2, 0, 0, false, [](Turns& t) { t.mate->apply(STUN2); },
       &Turns::wolf},
      {"command 0 never nudges", 0, 2, 0, 0, false, [](Turns&) {}, &Turns::wolf},
      {"flee and status rows swing at the fallback", CMD_FLEE, 0, 0, 0, false, [](Turns&) {}, &Turns::bat},
      {"an unlisted command swings", 99, 0, 0, 0, false, [](Turns&) {}, &Turns::bat},
  };
  // Declared outside the loop so that it gathers the lines of every case; the two warnings are
  // looked for once at the end.
  ks2::test::LogCapture log;
  for (const Case& c : cases) {
    start(landed);
    probe(*b).pvp() = c.pvp;
    c.prep(*this);
    const std::uint32_t target = c.target == 1 ? hero->id : c.target == 2 ? mate->id : 0;
    probe(*b)._ally_turn(*hero, c.cmd, target, c.skill, bat->id, events, 3);
    ASSERT_EQ(events.size(), 1u) << c.name;
    EXPECT_EQ(ev(events[0]).tgt, (this->*c.want)->id) << c.name;
    EXPECT_EQ(ev(events[0]).cmd, CMD_ATTACK) << c.name;
    // All three values are used up, so the row went through a full swing, with no draw spent on
    // the order that failed.
    EXPECT_EQ(rng->left(), 0u) << c.name;
  }
  EXPECT_TRUE(log.contains("bag slot 3 no longer holds a restorative for 'Hero'; swinging", "ks2.combat"));
  EXPECT_TRUE(log.contains("skill 999 vanished mid-fight for 'Hero'; swinging", "ks2.combat"));
}

// The target of a skill row depends on the skill. An enemy skill without a target uses the
// fallback, while an ally skill takes the named ally even at 0 hp.
TEST_F(Turns, ASkillRowCastsOnItsPrimary) {
  start();
  hero->skills = {{100, 1}, {102, 1}};
  // Both pools are raised so that the cost cannot stop either cast.
  hero->mp = 1000;
  hero->bill_mp = 1000;
  bat->hp = 1000;
  probe(*b)._ally_turn(*hero, CMD_SKILL, 0, 100, bat->id, events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(ev(events[0]).tgt, bat->id) << "the fallback names the enemy";
  events.clear();
  mate->hp = 0;
  probe(*b)._ally_turn(*hero, CMD_SKILL, mate->id, 102, 0, events);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(ev(events[0]).tgt, mate->id) << "a heal may name a downed character";
  EXPECT_TRUE(rng->calls().empty());
}

// Confusion replaces the skill row with a swing at a random unit. The candidates are pup, mate,
// wolf and bat, so the draw is below(4), and index 0 gives pup, an ally. The other three values
// feed the swing.
TEST_F(Turns, AConfusedUnitSwingsAtRandomButStillDefends) {
  const Status chaos = st(sk::ST_CHAOS, sk::B_CONFUSE, 3);
  start({std::uint64_t{0}, 0.99, 0.5, 0.99});
  hero->apply(chaos);
  probe(*b)._ally_turn(*hero, CMD_SKILL, wolf->id, 100, 0, events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(ev(events[0]).tgt, pup->id) << "the pick over everyone standing but itself";
  EXPECT_EQ(rng->calls().front(), "below(4)");
  events.clear();
  // The script is spent by now, so a defend that asked for a draw would have nothing to read.
  probe(*b)._ally_turn(*hero, CMD_DEFEND, 0, 0, 0, events);
  EXPECT_EQ(ev(events[0]).cmd, CMD_DEFEND);
}

// An attack on a sleeping ally is a nudge: it wakes the ally for 1 hp but never takes the last
// one, so 500 becomes 499, 2 becomes 1 and 1 stays 1 with a reported damage of 0. No dodge, spread
// or critical roll is made, so it cannot miss.
TEST_F(Turns, TheNudge) {
  const std::tuple<std::int32_t, std::int32_t, std::int32_t> cases[] = {{1, 0, 1}, {2, 1, 1}, {500, 1, 499}};
  for (auto [hp, hurt, after] : cases) {
    start();
    pup->apply(SLEEP);
    pup->hp = hp;
    probe(*b)._ally_turn(*hero, CMD_ATTACK, pup->id, 0, 0, events);
    EXPECT_EQ(pup->hp, after);
    EXPECT_EQ(evs(events),
              (std::vector<Ev>{{hero->id, pup->id, CMD_ATTACK, hurt, 0, after, 0, 0, 0}, off(*pup, SLEEP)}))
        << hp;
    EXPECT_TRUE(rng->calls().empty());
  }
}

// ---- A monster's turn

TEST_F(Turns, AMonsterChoosesASkillOrASwing) {
  struct Case {
    const char* name;
    SkillLevels skills;
    std::optional<SkillWeights> weights;
    double chance;
    Script script;
    std::optional<std::int64_t> want;
  };
  // A skill missing from the weights counts as 1. With {100: 3} the total is 4: 0.74 x 4 = 2.96 is
  // under 3 and picks 100, 0.76 x 4 = 3.04 is over and picks 101. Negative weights are raised to
  // 0, so {100: -5} leaves 101 as the only choice, even at 0.01. When the total is 0 the same draw
  // is spread evenly: 0.6 x 2 = 1.2 gives index 1, skill 101.
  const Case cases[] = {
      {"no skills: no roll", {}, std::nullopt, 1.0, {}, std::nullopt},
      {"0.49 against 0.5 casts", {{100, 1}}, std::nullopt, 0.5, {0.49, std::uint64_t{0}}, 100},
      {"0.5 against 0.5 swings", {{100, 1}}, std::nullopt, 0.5, {0.5}, std::nullopt},
      {"an unknown skill alone: the roll, then a swing", {{999, 1}}, std::nullopt, 1.0, {0.0}, std::nullopt},
      {"even pick without weights", {{100, 1}, {101, 1}}, std::nullopt, 1.0, {0.0, std::uint64_t{1}}, 101},
      {"weights {A: 3} pick A below 3/4",
       {{100, 1}, {101, 1}},
       SkillWeights{{100, 3.0}},
       1.0,
       {0.0, 0.74},
       100},
      {"... and B above", {{100, 1}, {101, 1}}, SkillWeights{{100, 3.0}}, 1.0, {0.0, 0.76}, 101},
      {"weights adding up to nothing pick evenly",
       {{100, 1}, {101, 1}},
       SkillWeights{{100, 0.0}, {101, -3.0}},
       1.0,
       {0.0, 0.6},
       101},
      {"a negative weight counts as 0",
       {{100, 1}, {101, 1}},
       SkillWeights{{100, -5.0}},
       1.0,
       {0.0, 0.01},
       101},
  };
  for (const Case& c : cases) {
    start(c.script);
    wolf->skills = c.skills;
    wolf->skill_weights = c.weights;
    wolf->skill_chance = c.chance;
    const auto got = probe(*b)._monster_skill(*wolf);
    EXPECT_EQ(got ? std::optional<std::int64_t>(got->value("id", 0)) : std::nullopt, c.want) << c.name;
    EXPECT_LE(rng->left(), 1u) << c.name;
  }
}

TEST_F(Turns, WeightsThatAddUpToNothingAreWarnedOfOncePerMonster) {
  ks2::test::LogCapture log;
  // Three pairs, each a chance roll and a pick. The even spread over two skills turns 0.1 into
  // index 0 and 0.9 into index 1, which are the two ids expected from wolf.
  start({0.0, 0.1, 0.0, 0.9, 0.0, 0.5});
  for (Unit* u : {wolf, bat}) {
    u->skills = {{100, 1}, {101, 1}};
    u->skill_weights = SkillWeights{{100, 0.0}, {101, 0.0}};
    u->skill_chance = 1.0;
  }
  EXPECT_EQ(probe(*b)._monster_skill(*wolf)->value("id", 0), 100);
  EXPECT_EQ(probe(*b)._monster_skill(*wolf)->value("id", 0), 101);
  EXPECT_NE(probe(*b)._monster_skill(*bat), nullptr);
  std::size_t warned = 0;
  for (const auto& line : log.lines()) {
    if (line.logger == "ks2.combat" && line.level == "warning" &&
        line.text.find("add up to nothing") != std::string::npos) {
      ++warned;
    }
  }
  // Wolf picks twice and bat once, so a warning per pick would give 3 and a single one per battle
  // would give 1.
  EXPECT_EQ(warned, 2u) << "one line per monster, however often it picks";
  EXPECT_EQ(rng->left(), 0u);
}

TEST_F(Turns, AnEnemySkillNeedsAStandingFoeAndAnAllySkillHasNoPrimary) {
  // Only the chance roll is scripted: with no foe standing the enemy skill drops out before a
  // skill is drawn.
  start({0.0});
  wolf->skills = {{100, 1}};
  wolf->skill_chance = 1.0;
  for (Unit* u : {hero, pup, mate}) u->hp = 0;
  EXPECT_EQ(probe(*b)._monster_skill(*wolf), nullptr);

  start({0.0, std::uint64_t{0}});
  wolf->skills = {{102, 1}};
  wolf->skill_chance = 1.0;
  // Wolf has 10 of 1000 hp and bat is full, so the heal's fill by lowest share must start with
  // wolf.
  wolf->hp = 10;
  probe(*b)._monster_turn(*wolf, events);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(ev(events[0]).flags, FLAG_HEAL);
  EXPECT_EQ(ev(events[0]).tgt, wolf->id) << "the fill takes the lowest share";
  // The below(1) is the choice among wolf's single skill. A primary target would have needed a
  // further draw.
  EXPECT_EQ(rng->calls(), (std::vector<std::string>{"random()", "below(1)"}))
      << "no primary picked for an ally skill";
}

// The stunned hero is left out, so the candidates are pup and mate, and index 1 of below(2) is
// mate.
TEST_F(Turns, AMonsterSwingsAtARandomUnstunnedPartyUnit) {
  start({std::uint64_t{1}, 0.99, 0.5, 0.99});
  hero->apply(STUN2);
  probe(*b)._monster_turn(*wolf, events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(ev(events[0]).tgt, mate->id);
  EXPECT_EQ(rng->calls().front(), "below(2)");

  // Confusion widens the choice to everyone but wolf: hero, pup, mate, bat, with index 3 being
  // bat. A skill chance of 1.0 would make any unconfused turn start with random(), so below(4) as
  // the first call proves that the skill roll is skipped.
  start({std::uint64_t{3}, 0.99, 0.5, 0.99});
  wolf->apply(st(sk::ST_CHAOS, sk::B_CONFUSE, 2));
  wolf->skills = {{100, 1}};
  wolf->skill_chance = 1.0;
  probe(*b)._monster_turn(*wolf, events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(ev(events[0]).tgt, bat->id) << "a confused monster never casts and may hit its own side";
  EXPECT_EQ(rng->calls().front(), "below(4)");
}

}  // namespace
}  // namespace ks2::server::combat::test
