// Whole rounds from a small field: the opening, the turn order, the per-unit pauses and the
// frames byte for byte, a capture mid-round, a sleeper woken by a hit, an end reached
// mid-queue, and a ten-unit fight resolved to its end from scripted orders.
#include <gtest/gtest.h>

#include "core/error.h"
#include "rules/skills/skills.h"
#include "tests/server/combat/battle_fixture.h"
#include "tests/support/battle_services.h"
#include "tests/support/combat_probe.h"
#include "tests/support/fight_golden.h"
#include "tests/support/hex_bytes.h"

namespace ks2::server::combat::test {
namespace {

namespace sk = rules::skills;
namespace golden = ks2::test::fight_golden;
using ks2::test::hex_of;
using rules::rng::Scripted;
using Script = std::vector<Scripted::Value>;

// Three rounds outlast the single round most tests here run, so a unit given this is still
// suppressed at its turn and takes nothing from the script. One round would not do: a stun with
// one round left wears off in time for the unit to act.
const Status STUN3{.id = sk::ST_STUN, .behaviour = "suppress", .rounds = 3, .skill_id = 20};
// The skill id comes back in the event that reports the sleep ending, so it differs from the
// stun's to tell the two apart.
const Status SLEEP3{.id = sk::ST_SLEEP, .behaviour = "suppress", .rounds = 3, .skill_id = 21};
// A swing that lands: the dodge roll, the spread, the critical roll.
const Script LANDS{0.99, 0.5, 0.99};

// Takes the left script by value, so joining leaves the shared constant as it was. The draws are
// used up in the order joined: the first swing's three, then the second's.
Script operator+(Script a, const Script& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A frame read back: its events and the trailer.
struct Frame {
  std::uint32_t round = 0;
  std::vector<Ev> events;
  std::uint32_t phase = 0, unit = 0, seq = 0;
};
// Reads the body strictly in wire order: the round, an event count, that many fixed-size records,
// then the phase, the waiting unit and the sequence number. A frame without events is therefore 20
// bytes, 8 before the records and 12 after.
Frame frame(const core::Bytes& body) {
  core::ByteReader r(body);
  Frame f;
  f.round = r.u32();
  const std::uint32_t n = r.u32();
  for (std::uint32_t i = 0; i < n; ++i) {
    EventRecord e{};
    for (auto& byte : e) byte = r.u8();
    f.events.push_back(ev(e));
  }
  f.phase = r.u32();
  f.unit = r.u32();
  f.seq = r.u32();
  return f;
}

struct Rounds : FieldTest {
  // Builds the field afresh from the script, then levels the HP, which has to wait until the units
  // exist. With 1000 on all five, the HP field of an event can be written down in advance for a
  // unit that was not hit.
  void start(Script script = {}) {
    build(std::move(script));
    for (Unit* u : {hero, pup, mate, wolf, bat}) u->hp = u->max_hp = 1000;
  }
  // ASSERT_TRUE returns from this helper alone, so a refused order is reported as a failure but
  // the calling test still runs on.
  void file(std::int64_t id, Order o) { ASSERT_TRUE(b->file_action(id, o).filed); }
  // The event of a unit acting on itself, with no damage. It reads the unit's HP when called,
  // which is after the round has run, so it fits only a unit whose HP has not moved since the
  // event was packed. The sleeper test writes its 1000 out for that reason.
  static Ev self(const Unit& u, std::uint32_t cmd, std::uint32_t flags = 0) {
    return {u.id, u.id, cmd, 0, flags, u.hp, 0, 0, 0};
  }
};

// Drives one round by hand through three continue_round calls. Each returns the events since the
// last stop: first what was pending before the round, then the hero and the mate, then the pet and
// both monsters. The mate has no pause, so its turn runs on straight after the hero's.
TEST_F(Rounds, ASegmentedRoundPausesBeforeEachPerUnitUnit) {
  start();
  b->windows().seat(1, std::make_shared<ConnView>());
  // Queued before the round opens, so it belongs to no turn and must come out in the first frame,
  // ahead of the first unit's action.
  probe(*b).round_state().queue_event(
      BattleSteps::_event(*wolf, *wolf, CMD_STATUS, 0, FLAG_STATUS_ON, 20, sk::ST_STUN, 2));
  for (Unit* u : {wolf, bat}) u->apply(STUN3);
  // The order names the character's command and target, then the pet's. The trailing true puts
  // member 1 on per-unit pauses, so the hero and the pet are both waited for while member 2 is
  // not.
  ASSERT_TRUE(b->file_action(1, Order{CMD_DODGE, 0, CMD_DEFEND, hero->id}, true).filed);
  file(2, Order{CMD_DEFEND, hero->id});
  ASSERT_TRUE(b->ready());

  b->begin_round();
  EXPECT_EQ(*b->round_state().turn_queue(), (UnitList{hero, mate, pup, wolf, bat}))
      << "speed first, the party side on ties";
  // The stop comes before the hero acts, so this frame holds nothing of its turn. Only release
  // lets the next call play it.
  RoundStep s0 = b->continue_round();
  EXPECT_EQ(s0.waiting, hero);
  EXPECT_EQ(b->round_state().waiting(), hero);
  EXPECT_EQ(b->round_state().pause_seg(), 0);
  EXPECT_FALSE(b->round_state().go_ready());
  EXPECT_TRUE(b->in_round());
  b->release(hero);
  RoundStep s1 = b->continue_round();
  EXPECT_EQ(s1.waiting, pup);
  EXPECT_EQ(b->round_state().pause_seg(), 1);
  b->release(pup);
  // Nobody is left to wait for, so this call runs the queue out and closes the round. An end of 0
  // means that the fight itself goes on.
  RoundStep s2 = b->continue_round();
  EXPECT_EQ(s2.waiting, nullptr);
  EXPECT_EQ(s2.end, 0u);
  EXPECT_FALSE(b->in_round());

  const Frame f0 = frame(s0.frame), f1 = frame(s1.frame), f2 = frame(s2.frame);
  const Ev pending{wolf->id, wolf->id, CMD_STATUS, 0, FLAG_STATUS_ON, 1000, 20, sk::ST_STUN, 2};
  EXPECT_EQ(f0.events, std::vector<Ev>{pending});
  EXPECT_EQ(std::make_tuple(f0.round, f0.phase, f0.unit, f0.seq),
            std::make_tuple(1u, Battle::TURN_WAIT, hero->id, 0u));
  EXPECT_EQ(f1.events,
            (std::vector<Ev>{self(*hero, CMD_DODGE), {mate->id, hero->id, CMD_DEFEND, 0, 0, 1000, 0, 0, 0}}));
  EXPECT_EQ(std::make_tuple(f1.round, f1.phase, f1.unit, f1.seq),
            std::make_tuple(1u, Battle::TURN_WAIT, pup->id, 1u));
  EXPECT_EQ(f2.events, (std::vector<Ev>{{pup->id, hero->id, CMD_DEFEND, 0, 0, 1000, 0, 0, 0},
                                        self(*wolf, CMD_STATUS, FLAG_SUPPRESSED),
                                        self(*bat, CMD_STATUS, FLAG_SUPPRESSED)}));
  // A closing frame names unit 0, since nobody is waited for, and still counts on in the sequence:
  // 0, 1, then 2.
  EXPECT_EQ(std::make_tuple(f2.round, f2.phase, f2.unit, f2.seq),
            std::make_tuple(1u, Battle::TURN_DONE, 0u, 2u));
  EXPECT_EQ(hex_of(s0.frame), golden::ROUND_FRAME_0);
  EXPECT_EQ(hex_of(s1.frame), golden::ROUND_FRAME_1);
  EXPECT_EQ(hex_of(s2.frame), golden::ROUND_FRAME_2);
  // Stances and suppressed turns draw nothing, so the empty script is enough and the golden bytes
  // do not hang on any roll.
  EXPECT_TRUE(rng->calls().empty());
  EXPECT_TRUE(hero->dodging());
  EXPECT_EQ(mate->guarding, hero->id);

  // The next round: no pending events again, the latest orders stand, seq from 0.
  b->members()[0]->per_unit = false;
  // With per_unit off the round runs through in one call, so its one frame is both number 0 and
  // the closing one.
  const RoundStep next = b->resolve_orders();
  const Frame fn = frame(next.frame);
  EXPECT_EQ(std::make_tuple(fn.round, fn.seq, fn.phase), std::make_tuple(2u, 0u, Battle::TURN_DONE));
  EXPECT_EQ(fn.events.front(), self(*hero, CMD_DODGE));
}

// Asking again without a release neither plays the turn nor fails. The second answer is a new
// frame with its own sequence number, 1, and no events, so a caller can tell it from the first.
TEST_F(Rounds, APauseWithoutAReleaseComesBackToTheSameUnit) {
  start();
  b->windows().seat(1, std::make_shared<ConnView>());
  b->members()[0]->per_unit = true;
  b->begin_round();
  EXPECT_EQ(b->continue_round().waiting, hero);
  const RoundStep again = b->continue_round();
  EXPECT_EQ(again.waiting, hero);
  EXPECT_EQ(frame(again.frame).seq, 1u);
  EXPECT_TRUE(frame(again.frame).events.empty());
}

// Each case changes one thing in a field where the hero would be waited for. The changes are
// captureless lambdas held as function pointers, so they reach the battle through the fixture they
// are passed, which start has rebuilt by then.
TEST_F(Rounds, WhoIsPausedFor) {
  struct Case {
    const char* name;
    void (*prep)(Rounds&);
    bool paused;
  };
  const Case cases[] = {
      {"a per-unit member with a connection", [](Rounds&) {}, true},
      {"not per-unit", [](Rounds& t) { t.b->members()[0]->per_unit = false; }, false},
      {"away", [](Rounds& t) { t.b->members()[0]->away = true; }, false},
      {"no connection", [](Rounds& t) { t.b->windows().unseat(1); }, false},
      {"a stun that holds this turn too", [](Rounds& t) { t.hero->apply(STUN3); }, false},
      {"a stun that wears off now",
       [](Rounds& t) { t.hero->apply(Status{.id = sk::ST_STUN, .behaviour = "suppress", .rounds = 1}); },
       true},
  };
  for (const Case& c : cases) {
    start();
    b->windows().seat(1, std::make_shared<ConnView>());
    for (Unit* u : {wolf, bat}) u->apply(STUN3);
    file(1, Order{CMD_DODGE, 0, CMD_DODGE});
    file(2, Order{CMD_DODGE});
    b->members()[0]->per_unit = true;
    // Has to follow the seating and the per_unit flag, since some cases undo exactly those, and
    // come before begin_round, so that the change is in force when the round opens.
    c.prep(*this);
    b->begin_round();
    // Compares with the hero alone. Under the lasting stun the same member's pet can still be
    // waited for, and that counts as no pause for the hero.
    EXPECT_EQ(b->continue_round().waiting == hero, c.paused) << c.name;
    EXPECT_EQ(probe(*b)._pauses_for(wolf), nullptr) << c.name;
  }
}

// The call must fail both before the first round and after a round has closed. The try block
// repeats it because EXPECT_THROW checks the type of the error and not its text.
TEST_F(Rounds, ContinueWithNoRoundOpenFails) {
  start();
  EXPECT_THROW(b->continue_round(), core::Error);
  try {
    b->continue_round();
  } catch (const core::Error& e) {
    EXPECT_STREQ(e.what(), "continue_round with no round open");
  }
  for (Unit* u : {wolf, bat}) u->apply(STUN3);
  file(2, Order{CMD_DODGE});
  // This form takes the starter's orders as arguments, so only member 2 had to file one
  // beforehand.
  b->resolve_round(CMD_DODGE, 0, CMD_DODGE);
  EXPECT_THROW(b->continue_round(), core::Error);
}

TEST_F(Rounds, OrdersAreConsumedAndTheLatestStands) {
  start();
  for (Unit* u : {wolf, bat}) u->apply(STUN3);
  mate->hp = 0;  // passed over, so its default swing draws nothing
  file(1, Order{CMD_DODGE, 0, CMD_DODGE});
  const RoundStep r = b->resolve_orders();
  // Opening the round empties the filed order and keeps a copy as the latest one, which is what a
  // later round falls back on when nothing new is filed.
  EXPECT_FALSE(b->members()[0]->order);
  EXPECT_EQ(b->members()[0]->latest, (Order{CMD_DODGE, 0, CMD_DODGE}));
  ASSERT_NE(b->round_state().order_for(2), nullptr);
  EXPECT_EQ(*b->round_state().order_for(2), DEFAULT_ORDER) << "never filed: it attacks";
  EXPECT_EQ(frame(r.frame).seq, 0u);
  EXPECT_EQ(frame(r.frame).phase, Battle::TURN_DONE);
}

TEST_F(Rounds, AMemberThatFleesDuringAPauseIsPassedOver) {
  start();
  b->windows().seat(1, std::make_shared<ConnView>());
  for (Unit* u : {wolf, bat}) u->apply(STUN3);
  // Puts the mate ahead of the hero, so the first pause falls on it before any other unit has
  // acted.
  mate->spd = 99;
  file(1, Order{CMD_DODGE, 0, CMD_DODGE});
  // An attack on purpose: had the turn been played after the flight, the swing would have asked
  // for rolls and the check for no calls would fail.
  file(2, Order{CMD_ATTACK, wolf->id});
  b->members()[0]->per_unit = true;
  b->members()[1]->per_unit = true;
  b->windows().seat(2, std::make_shared<ConnView>());
  b->begin_round();
  ASSERT_EQ(b->continue_round().waiting, mate);
  (void)b->flee(*b->members()[1]);
  // No release comes first. A unit that stayed would be waited for again, as in the test of the
  // missing release, but one that fled no longer holds the queue up.
  const RoundStep s = b->continue_round();
  EXPECT_EQ(s.waiting, hero) << "the mate's turn is passed over, no swing drawn";
  EXPECT_TRUE(frame(s.frame).events.empty());
  EXPECT_TRUE(rng->calls().empty());
}

TEST_F(Rounds, ACharacterHealedBeforeItsPlaceTakesItsTurn) {
  catalog.write(Json::parse(R"([{"id": 102, "kind": "heal", "target": "ally", "fill": "low_hp"}])"));
  start();
  for (Unit* u : {wolf, bat}) u->apply(STUN3);
  hero->hp = 0;
  // The healer must come before the hero in the queue. The hero is at 0 HP when the round opens
  // yet keeps its place, and whether it can act is judged when that place is reached.
  mate->spd = 99;
  mate->skills = {{102, 10}};
  mate->mp = 1000;
  file(1, Order{CMD_DODGE, 0, CMD_DODGE});
  file(2, Order{CMD_SKILL, hero->id, 0, 0, 102});
  const Frame f = frame(b->resolve_orders().frame);
  ASSERT_GE(f.events.size(), 4u);
  EXPECT_EQ(f.events[0].flags, FLAG_HEAL);
  EXPECT_EQ(f.events[0].tgt, hero->id);
  EXPECT_EQ(f.events[1],
            (Ev{hero->id, hero->id, CMD_STATUS, 0, FLAG_STATUS_OFF, hero->hp, 0, sk::ST_DODGE, 0}))
      << "standing up clean takes the stance armed at the opening off";
  EXPECT_EQ(f.events[2], self(*hero, CMD_DODGE));
  EXPECT_TRUE(rng->calls().empty());
}

// A hook that catches whatever it is thrown at: the monster leaves the list.
struct Catcher final : TurnHooks {
  EventRecord capture(Battle& b, Unit& tgt, Member*, Unit& actor) const override {
    // Takes the pointer off the list of monsters and leaves the unit itself in being, so its id
    // and HP can still be read for the event below.
    std::erase(probe(b)._monsters(), &tgt);
    probe(b).captured().push_back(tgt.id);
    return BattleSteps::_event(actor, tgt, CMD_CAPTURE, 0, FLAG_CAPTURED);
  }
};

TEST_F(Rounds, ACaughtMonsterActsNoMore) {
  start();
  Catcher hooks;
  b->set_hooks(&hooks);
  // Only the bat is stunned. The wolf stays able to act, so a turn given to it after the capture
  // would show up as an extra event and as draws.
  bat->apply(STUN3);
  file(1, Order{CMD_CAPTURE, wolf->id, CMD_DODGE});
  file(2, Order{CMD_DODGE});
  const RoundStep r = b->resolve_orders();
  const Frame f = frame(r.frame);
  EXPECT_EQ(f.events, (std::vector<Ev>{{hero->id, wolf->id, CMD_CAPTURE, 0, FLAG_CAPTURED, 1000, 0, 0, 0},
                                       self(*mate, CMD_DODGE),
                                       self(*pup, CMD_DODGE),
                                       self(*bat, CMD_STATUS, FLAG_SUPPRESSED)}))
      << "the wolf never swings at the party it left";
  EXPECT_TRUE(rng->calls().empty());
  EXPECT_EQ(r.end, 0u);
}

TEST_F(Rounds, ASleeperWokenByAHitActsNextRound) {
  // One swing by the wolf: index 0 picks the hero, then come the spread and the critical roll.
  // There is one value fewer than in LANDS because the dodge roll is left out.
  start(Script{std::uint64_t{0}, 0.5, 0.99});
  hero->apply(SLEEP3);
  bat->apply(STUN3);
  file(1, Order{CMD_DODGE, 0, CMD_DODGE});
  file(2, Order{CMD_DODGE});
  // The wolf picks among the three standing party units: the hero; a sleeper is never missed.
  const Frame f = frame(b->resolve_orders().frame);
  // The hero suppressed, the mate and the pet dodging, the wolf's hit, the sleep coming off, the
  // bat suppressed. The hero's place had passed before it woke, so it gets no turn in this round.
  ASSERT_EQ(f.events.size(), 6u);
  EXPECT_EQ(f.events[0], (Ev{hero->id, hero->id, CMD_STATUS, 0, FLAG_SUPPRESSED, 1000, 0, 0, 0}))
      << "packed before the hit: the HP of that moment";
  EXPECT_EQ(f.events[3].src, wolf->id);
  EXPECT_EQ(f.events[3].tgt, hero->id);
  EXPECT_EQ(f.events[4],
            (Ev{hero->id, hero->id, CMD_STATUS, 0, FLAG_STATUS_OFF, hero->hp, 21, sk::ST_SLEEP, 0}));
  EXPECT_FALSE(hero->has(sk::ST_SLEEP));
  EXPECT_EQ(rng->left(), 0u);
  // The script is used up, so the wolf must not swing again. The hero now plays the dodge it filed
  // last round, since no new order came in.
  wolf->apply(STUN3);
  const Frame g = frame(b->resolve_orders().frame);
  EXPECT_EQ(g.events[0], self(*hero, CMD_DODGE));
}

TEST_F(Rounds, AnEndMidQueuePassesTheRestOver) {
  // Exactly two swings' worth of draws. Each target has 1 HP, so a hit that lands downs it, and a
  // third swing would find the script empty.
  start(LANDS + LANDS);
  wolf->hp = 1;
  bat->hp = 1;
  file(1, Order{CMD_ATTACK, wolf->id, CMD_ATTACK, bat->id});
  file(2, Order{CMD_ATTACK, bat->id});
  const RoundStep r = b->resolve_orders();
  const Frame f = frame(r.frame);
  EXPECT_EQ(r.end, END_VICTORY);
  ASSERT_EQ(f.events.size(), 2u) << "the hero downs the wolf, the mate the bat; the pet never acts";
  EXPECT_EQ(f.events[0].tgt, wolf->id);
  EXPECT_EQ(f.events[1].src, mate->id);
  // Masked, because the event may carry other flags beside the one for the death.
  EXPECT_EQ(f.events[1].flags & FLAG_DIED, FLAG_DIED);
  EXPECT_EQ(f.phase, Battle::TURN_DONE);
  EXPECT_FALSE(b->in_round());
  EXPECT_EQ(rng->left(), 0u);
}

TEST_F(Rounds, AUnitDownedAtItsTurnStartNeitherActsNorEnds) {
  start();
  bat->apply(STUN3);
  wolf->hp = 5;
  wolf->apply(Status{.id = sk::ST_POISON, .behaviour = "dot", .rounds = 3, .magnitude = 40, .skill_id = 7});
  // With one round left, a turn end would take it off. That it is still there afterwards shows the
  // wolf never reached one.
  wolf->apply(Status{.id = sk::ST_ENHANCE, .behaviour = "atk_mod", .rounds = 1, .skill_id = 8});
  file(1, Order{CMD_DODGE, 0, CMD_DODGE});
  file(2, Order{CMD_DODGE});
  const Frame f = frame(b->resolve_orders().frame);
  // The damage is the 5 HP the wolf had, not the 40 of the poison, and the status still reports
  // its 3 rounds.
  EXPECT_EQ(f.events[3], (Ev{wolf->id, wolf->id, CMD_STATUS, 5, FLAG_DIED, 0, 7, sk::ST_POISON, 3}));
  EXPECT_TRUE(wolf->has(sk::ST_ENHANCE)) << "no turn end";
  EXPECT_EQ(f.events.size(), 5u);
}

TEST_F(Rounds, APetThatDisobeysDropsItsStanceAndSwingsAtRandom) {
  // The disobedience roll, the pick of a living enemy, then a swing at a sleeper (no
  // dodge roll): the spread and the critical roll.
  start({0.0, std::uint64_t{1}, 0.5, 0.99});
  pup->loyalty = 0;
  wolf->apply(STUN3);
  bat->apply(SLEEP3);
  // The pet acts before the bat. A hit that merely woke it would leave it free to swing later in
  // the round and ask for draws the script lacks, so this one has to down it.
  bat->hp = 1;
  file(1, Order{CMD_DODGE, 0, CMD_DODGE});
  file(2, Order{CMD_DODGE});
  // The round is opened and run in two calls so that the stance can be seen in between: armed at
  // the opening, gone once the pet has disobeyed.
  b->begin_round();
  EXPECT_TRUE(pup->dodging());
  const Frame f = frame(b->continue_round().frame);
  EXPECT_EQ(f.events[2], self(*pup, CMD_STATUS, FLAG_DISOBEY));
  EXPECT_EQ(f.events[3].tgt, bat->id);
  EXPECT_FALSE(pup->dodging());
  EXPECT_EQ(rng->left(), 0u);
}

// Ten units, scripted orders, round after round until one side stands alone.
TEST(TenUnits, AFightResolvesToItsEnd) {
  ks2::test::SkillCatalog catalog;
  catalog.write(Json::parse(R"([{"id": 100, "kind": "damage", "rank": 2, "element": "fire"},
                               {"id": 101, "kind": "debuff", "status": {"id": 1, "behaviour": "dot", "rounds": 3}}])"));
  ks2::test::PlainBattleServices services;
  services.character.level = 20;
  services.character.max_hp = 2000;
  services.character.max_mp = 5000;
  services.character.atk = 120;
  services.character.spd = 30;
  services.pet.max_hp = 800;
  services.pet.atk = 80;
  services.pet.spd = 25;
  // A fixed seed, so the fight plays out the same way on each run and a failure can be repeated.
  rules::rng::Pcg64Source rng(5);
  BattleSetup s;
  s.identity_hex = "aa";
  s.character = character(1);
  s.pet = pet_record(11);
  s.others = {{"bb", character(2), pet_record(12)}};
  // Six monsters beside two characters and their two pets make the ten units.
  for (int i = 0; i < 6; ++i) {
    Json m = monster(7, 900);
    m["skills"] = Json::array({100, 101});
    m["skill_chance"] = 0.3;
    s.monsters.push_back(m);
  }
  Battle b(services, rng, s);
  for (const auto& m : b.members()) m->unit->skills = {{100, 5}};
  std::uint32_t end = 0;
  int rounds = 0;
  // The cap turns a fight that never ends into a failed check below instead of a test that hangs.
  while (end == 0 && rounds < 200) {
    ++rounds;
    // Member 1 casts skill 100 in every third round and attacks otherwise. Member 2's pet guards
    // the starter in odd rounds and attacks in even ones, so round 3 has both the skill and the
    // guard.
    probe(b).submit(1, Order{rounds % 3 == 0 ? CMD_SKILL : CMD_ATTACK, 0, CMD_ATTACK, 0, 100});
    probe(b).submit(2, Order{CMD_ATTACK, 0, rounds % 2 ? CMD_DEFEND : CMD_ATTACK, b.player().id});
    const RoundStep r = b.resolve_orders();
    end = r.end;
    for (Unit* u : b.allies()) ASSERT_GE(u->hp, 0);
    for (Unit* u : b.enemies()) ASSERT_TRUE(u->hp >= 0 && u->hp <= u->max_hp);
  }
  EXPECT_NE(end, 0u) << "after " << rounds << " rounds";
  // One resolve_orders call must advance the battle by exactly one round, the last one included.
  EXPECT_EQ(b.round(), rounds);
}

}  // namespace
}  // namespace ks2::server::combat::test
