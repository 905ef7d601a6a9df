// Reflects and mirrors, waking and revival, stances and guards, as worked cases with the
// events appended and the draws asked for.
#include <gtest/gtest.h>

#include "core/bytes.h"
#include "rules/skills/skills.h"
#include "tests/server/combat/battle_fixture.h"
#include "tests/support/combat_probe.h"

namespace ks2::server::combat::test {
namespace {

namespace sk = rules::skills;
using rules::rng::Scripted;
using Script = std::vector<Scripted::Value>;

// The id and the behaviour are separate arguments so a case can build a reflect under an id other
// than the two standard ones, as the cases with id 77 do. The magnitude is a percentage of the
// damage taken.
Status mirror(std::int64_t id, std::string_view behaviour, std::int64_t magnitude, std::int64_t skill = 30) {
  return Status{
      .id = id, .behaviour = std::string(behaviour), .rounds = 3, .magnitude = magnitude, .skill_id = skill};
}
// The two mirrors carry different skill ids, 30 and 31. The skill id is copied into the status-off
// event, so an event for the wrong mirror fails the comparison.
const Status PHYS = mirror(sk::ST_PHYS_REFLECT, sk::B_REFLECT_PHYS, 10);
const Status MAGIC = mirror(sk::ST_MAGIC_REFLECT, sk::B_REFLECT_MAGIC, 10, 31);
// Sleep and stun share one behaviour and differ by id. The guard cases rely on this: a sleeping
// ally can be warded and a stunned one cannot, so the behaviour alone cannot decide it.
const Status SLEEP{.id = sk::ST_SLEEP, .behaviour = std::string(sk::B_SUPPRESS), .rounds = 2, .skill_id = 12};
const Status STUN{.id = sk::ST_STUN, .behaviour = std::string(sk::B_SUPPRESS), .rounds = 2, .skill_id = 13};

struct Reactions : FieldTest {
  // Rebuilds the fight, so units prepared before this call are lost and each case must prepare its
  // own afterwards. The named units get 1000 HP to keep the sums plain, and the events are cleared
  // so the list compared holds just what the probed call appended.
  void start(Script script = {}) {
    build(std::move(script));
    for (Unit* u : {hero, pup, mate, wolf}) u->hp = u->max_hp = 1000;
    events.clear();
  }
  // The expected event for a status ending, with the unit as both actor and target. It reads the
  // unit's HP at the moment it is called, so build it after the call under test or it will carry
  // the HP from before the damage.
  Ev off(const Unit& u, const Status& s) const {
    return {u.id,
            u.id,
            CMD_STATUS,
            0,
            FLAG_STATUS_OFF,
            u.hp,
            static_cast<std::uint32_t>(s.skill_id),
            static_cast<std::uint16_t>(s.id),
            0};
  }
  // The expected event for damage thrown back at the wolf. Like off, it takes the HP left from the
  // live unit and must be called after the reflect has run. The extra flags are for a bounce that
  // kills.
  Ev bounce(std::int32_t back, std::uint32_t skill = 0, std::uint32_t extra = 0) const {
    return {hero->id, wolf->id, CMD_STATUS, back, FLAG_REFLECTED | extra, wolf->hp, skill, 0, 0};
  }
};

// ---- Reflects and mirrors (the wolf hits the hero, the hero bounces)

TEST_F(Reactions, AMirrorBouncesItsShareRoundedHalfToEvenAndIsSpent) {
  // The share is 10 percent, with halves going to the even number: 25 gives 2.5 and bounces 2, 35
  // gives 3.5 and bounces 4. A hit of 1 would give 0.1, but a bounce is at least 1.
  const std::pair<std::int64_t, std::int32_t> cases[] = {{1, 1}, {25, 2}, {35, 4}, {100, 10}};
  for (auto [damage, back] : cases) {
    start();
    hero->apply(PHYS);
    probe(*b)._reflect(*wolf, *hero, damage, "", 0, events);
    EXPECT_EQ(wolf->hp, 1000 - back);
    EXPECT_EQ(evs(events), (std::vector<Ev>{bounce(back), off(*hero, PHYS)})) << damage;
    EXPECT_FALSE(hero->has(sk::ST_PHYS_REFLECT));
    EXPECT_TRUE(rng->calls().empty());
  }
}

// Each case prepares the units, sends one reflect from the wolf's hit on the hero, then compares
// events, HP and draws used. The expected events are functions because unit ids and the HP left
// are known only once the fight is built and the call has run.
TEST_F(Reactions, ReflectCases) {
  struct Case {
    const char* name;
    void (*prep)(Reactions&);
    std::int64_t damage;
    std::string element;
    Script script;
    std::vector<Ev> (*want)(const Reactions&);
    std::int32_t wolf_hp;
  };
  const Case cases[] = {
      {"a hit of 0 bounces nothing and spends nothing",
       [](Reactions& t) { t.hero->apply(PHYS); },
       0,
       "",
       {},
       [](const Reactions&) { return std::vector<Ev>{}; },
       1000},
      {"a bounce past the thrower's HP downs it",
       [](Reactions& t) {
         t.hero->apply(PHYS);
         t.wolf->hp = 3;
       },
       100,
       "",
       {},
       [](const Reactions& t) {
         return std::vector<Ev>{t.bounce(10, 0, FLAG_DIED), t.off(*t.hero, PHYS)};
       },
       0},
      {"a thrower already down: no bounce, the mirror still spent",
       [](Reactions& t) {
         t.hero->apply(PHYS);
         t.wolf->hp = 0;
       },
       100,
       "",
       {},
       [](const Reactions& t) { return std::vector<Ev>{t.off(*t.hero, PHYS)}; },
       0},
      {"a thrower already down: worn figures still draw",
       [](Reactions& t) {
         // Worn figures are a chance and a share, both in percent: here 50 percent to bounce 10.
         // The draw of 0.1 would succeed, yet nothing is thrown because the wolf is down. The draw
         // must still be taken, or the scripted value would be left over.
         t.hero->reflect.physical = {50, 10};
         t.wolf->hp = 0;
       },
       100,
       "",
       {0.1},
       [](const Reactions&) { return std::vector<Ev>{}; },
       0},
      {"a mirror answers before worn figures, no draw",
       [](Reactions& t) {
         t.hero->apply(PHYS);
         // Worn figures that would surely fire for 50 make the order visible: the wolf loses 10,
         // so the mirror answered and the two did not add up.
         t.hero->reflect.physical = {100, 50};
       },
       100,
       "",
       {},
       [](const Reactions& t) {
         return std::vector<Ev>{t.bounce(10), t.off(*t.hero, PHYS)};
       },
       990},
      {"a mirror of magnitude 0 is none: worn figures roll, the status stays",
       [](Reactions& t) {
         t.hero->apply(mirror(sk::ST_PHYS_REFLECT, sk::B_REFLECT_PHYS, 0));
         t.hero->reflect.physical = {100, 20};
       },
       100,
       "",
       {0.99},
       [](const Reactions& t) { return std::vector<Ev>{t.bounce(20)}; },
       980},
      {"a worn roll that fails",
       [](Reactions& t) {
         // The draw must be strictly under the chance, so 0.3 against 30 percent fails.
         t.hero->reflect.physical = {30, 20};
       },
       100,
       "",
       {0.3},
       [](const Reactions&) { return std::vector<Ev>{}; },
       1000},
      {"worn rate 0 never draws",
       [](Reactions& t) {
         t.hero->reflect.physical = {0, 20};
       },
       100,
       "",
       {},
       [](const Reactions&) { return std::vector<Ev>{}; },
       1000},
      {"worn value 0 never draws",
       [](Reactions& t) {
         t.hero->reflect.physical = {100, 0};
       },
       100,
       "",
       {},
       [](const Reactions&) { return std::vector<Ev>{}; },
       1000},
      {"worn rate 150 always fires",
       [](Reactions& t) {
         // A chance over 100 still takes its draw, so the order of later draws does not depend on
         // how high the chance is. A fire cast reads the magic figures, and the bounce carries the
         // cast's skill id, 41.
         t.hero->reflect.magic = {150, 20};
       },
       100,
       "fire",
       {0.999},
       [](const Reactions& t) { return std::vector<Ev>{t.bounce(20, 41)}; },
       980},
      {"a physical mirror does not answer a fire cast",
       [](Reactions& t) { t.hero->apply(PHYS); },
       100,
       "fire",
       {},
       [](const Reactions&) { return std::vector<Ev>{}; },
       1000},
      {"a magic mirror does not answer a physical cast",
       [](Reactions& t) { t.hero->apply(MAGIC); },
       100,
       "physical",
       {},
       [](const Reactions&) { return std::vector<Ev>{}; },
       1000},
      {"two mirrors of one kind: the larger bounces, both are spent in order",
       [](Reactions& t) {
         t.hero->apply(PHYS);
         // This second mirror has an id of its own and is recognised by its behaviour. The larger
         // magnitude is used, not the sum: the wolf loses 30 and ends at 970, not 960.
         t.hero->apply(mirror(77, sk::B_REFLECT_PHYS, 30, 32));
       },
       100,
       "",
       {},
       [](const Reactions& t) {
         return std::vector<Ev>{t.bounce(30), t.off(*t.hero, PHYS),
                                t.off(*t.hero, mirror(77, sk::B_REFLECT_PHYS, 30, 32))};
       },
       970},
      {"a bounce wakes a sleeping thrower after the mirror goes",
       [](Reactions& t) {
         t.hero->apply(PHYS);
         // The order is bounce, mirror off, then sleep off, so the wake event already shows the
         // wolf at 990.
         t.wolf->apply(SLEEP);
       },
       100,
       "",
       {},
       [](const Reactions& t) {
         return std::vector<Ev>{t.bounce(10), t.off(*t.hero, PHYS), t.off(*t.wolf, SLEEP)};
       },
       990},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.script);
    // Preparation has to follow start, which replaces the fight and would discard it.
    c.prep(*this);
    // A plain swing has no element and skill 0; a cast has an element and a skill id.
    const std::uint32_t skill = c.element.empty() ? 0 : 41;
    probe(*b)._reflect(*wolf, *hero, c.damage, c.element, skill, events);
    EXPECT_EQ(evs(events), c.want(*this));
    EXPECT_EQ(wolf->hp, c.wolf_hp);
    // Catches a draw that should have been made and was not: any scripted value still waiting
    // fails the case.
    EXPECT_EQ(rng->left(), 0u);
  }
  // The magic mirror survives a swing untouched.
  start();
  hero->apply(MAGIC);
  probe(*b)._reflect(*wolf, *hero, 100, "", 0, events);
  EXPECT_TRUE(hero->has(sk::ST_MAGIC_REFLECT));
}

// What shatters the mirrors is the id of the status that lands. Poison, sleep and doom do it;
// protect, dodge and a reflect do not, so a fresh mirror does not break the one already up.
TEST_F(Reactions, ADebuffShattersBothMirrorsByTheirIds) {
  struct Case {
    std::int64_t landing;
    bool shatters;
  };
  const Case cases[] = {{sk::ST_POISON, true},   {sk::ST_SLEEP, true},  {sk::ST_DOOM, true},
                        {sk::ST_PROTECT, false}, {sk::ST_DODGE, false}, {sk::ST_PHYS_REFLECT, false}};
  const Status other = mirror(77, sk::B_REFLECT_PHYS, 30);
  for (const Case& c : cases) {
    start();
    // The magic mirror goes on first while the physical one is expected to leave first, so the
    // events follow the shatter's own fixed order and not the order of applying.
    hero->apply(MAGIC);
    hero->apply(PHYS);
    hero->apply(other);
    probe(*b)._shatter_mirrors(*hero, c.landing, events);
    const std::vector<Ev> want =
        c.shatters ? std::vector<Ev>{off(*hero, PHYS), off(*hero, MAGIC)} : std::vector<Ev>{};
    EXPECT_EQ(evs(events), want) << c.landing;
    EXPECT_TRUE(hero->has(77));  // a reflect under another id is spent by hits only
  }
}

// ---- Waking and revival

TEST_F(Reactions, OnlyALandedHitOnALivingSleeperWakesIt) {
  struct Case {
    const char* name;
    bool asleep;
    std::int32_t hp;
    std::int64_t damage;
    bool woken;
  };
  const Case cases[] = {{"a miss", true, 1000, 0, false},
                        {"one point", true, 1000, 1, true},
                        {"a hit that killed", true, 0, 50, false},
                        {"an awake unit", false, 1000, 50, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start();
    if (c.asleep) wolf->apply(SLEEP);
    wolf->hp = c.hp;
    probe(*b)._wake(*wolf, c.damage, events);
    EXPECT_EQ(evs(events), c.woken ? std::vector<Ev>{off(*wolf, SLEEP)} : std::vector<Ev>{});
    EXPECT_EQ(wolf->has(sk::ST_SLEEP), c.asleep && !c.woken);
  }
}

// Helpful statuses go with the harmful ones, each with its own event, in the order they were
// applied. A second call finds nothing to clear and must stay silent.
TEST_F(Reactions, ARevivedUnitComesBackClean) {
  start();
  const Status poison{.id = sk::ST_POISON, .behaviour = std::string(sk::B_DOT), .rounds = 3, .skill_id = 21};
  const Status protect{
      .id = sk::ST_PROTECT, .behaviour = std::string(sk::B_DEF), .rounds = 3, .skill_id = 22};
  const Status doom{.id = sk::ST_DOOM, .behaviour = std::string(sk::B_DOOM), .rounds = 3, .skill_id = 23};
  for (const Status& s : {poison, protect, doom}) hero->apply(s);
  probe(*b)._revived(*hero, events);
  EXPECT_EQ(evs(events), (std::vector<Ev>{off(*hero, poison), off(*hero, protect), off(*hero, doom)}));
  EXPECT_TRUE(hero->statuses().empty());
  events.clear();
  probe(*b)._revived(*hero, events);
  EXPECT_TRUE(events.empty());
}

// ---- Stances and guards

TEST_F(Reactions, DefendArmsAGuardOnlyForALiveUnstonedAlly) {
  struct Case {
    const char* name;
    // A function, because choosing the ward may also put it to sleep, stun it or kill it, and that
    // must happen after start has rebuilt the units.
    std::int64_t (*ward)(Reactions&);
    bool armed;
  };
  const Case cases[] = {
      {"another ally", [](Reactions& t) -> std::int64_t { return t.mate->id; }, true},
      {"a sleeping ally",
       [](Reactions& t) -> std::int64_t {
         t.mate->apply(SLEEP);
         return t.mate->id;
       },
       true},
      {"itself", [](Reactions& t) -> std::int64_t { return t.hero->id; }, false},
      {"an enemy", [](Reactions& t) -> std::int64_t { return t.wolf->id; }, false},
      {"a dead ally",
       [](Reactions& t) -> std::int64_t {
         t.mate->hp = 0;
         return t.mate->id;
       },
       false},
      {"a stunned ally",
       [](Reactions& t) -> std::int64_t {
         t.mate->apply(STUN);
         return t.mate->id;
       },
       false},
      {"an id nobody carries", [](Reactions&) -> std::int64_t { return 0x12345; }, false},
      {"id 0", [](Reactions&) -> std::int64_t { return 0; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start();
    // A stance left over from before, so that the checks below show it is dropped in every case,
    // including those where no guard is armed. An armed guard is held as the ward's id in
    // guarding, not as a status.
    hero->apply({.id = sk::ST_DEFEND, .behaviour = std::string(sk::B_STANCE)});
    const std::int64_t ward = c.ward(*this);
    probe(*b)._set_stance(*hero, CMD_DEFEND, ward);
    EXPECT_EQ(hero->guarding, c.armed ? mate->id : 0u);
    EXPECT_FALSE(hero->defending());
    EXPECT_FALSE(hero->dodging());
  }
}

TEST_F(Reactions, DodgeLastsUntilTheNextArming) {
  start();
  probe(*b)._set_stance(*hero, CMD_DODGE);
  ASSERT_NE(hero->find(sk::ST_DODGE), nullptr);
  EXPECT_EQ(*hero->find(sk::ST_DODGE),
            (Status{.id = sk::ST_DODGE, .behaviour = std::string(sk::B_STANCE), .rounds = 1}));
  // Seven rounds are planted so that arming again can be seen to replace the status with a fresh
  // one of 1 round, not to keep the longer count.
  hero->apply({.id = sk::ST_DODGE, .behaviour = std::string(sk::B_STANCE), .rounds = 7});
  probe(*b)._set_stance(*hero, CMD_DODGE);
  EXPECT_EQ(hero->find(sk::ST_DODGE)->rounds, 1);
  probe(*b)._set_stance(*hero, CMD_ATTACK, wolf->id);
  EXPECT_FALSE(hero->dodging());
  // Command 0 on a unit with no stance must do nothing, neither arming one nor needing one to
  // clear.
  probe(*b)._set_stance(*wolf, 0);
  EXPECT_FALSE(wolf->dodging());
  EXPECT_EQ(wolf->guarding, 0u);
}

TEST_F(Reactions, UnitsAreFoundByIdMembersSideFirst) {
  start();
  EXPECT_EQ(probe(*b)._unit_with_id(0), nullptr);
  EXPECT_EQ(probe(*b)._unit_with_id(0x12345), nullptr);
  EXPECT_EQ(probe(*b)._unit_with_id(wolf->id), wolf);
  wolf->hp = 0;
  EXPECT_EQ(probe(*b)._unit_with_id(wolf->id), wolf);  // down units too
  // Gives a monster an ally's id to force a clash. The members' side is searched first, so the
  // ally is the one found.
  probe(*b)._monsters()[1]->id = mate->id;
  EXPECT_EQ(probe(*b)._unit_with_id(mate->id), mate);
}

// A guard steps in only against the other side and is spent by doing so, its guarding going back
// to 0. A guard that cannot act is passed over without being spent: the sleeping pup keeps its
// ward and answers a later swing once awake.
TEST_F(Reactions, GuardsAnswerEnemySwingsInSideOrderOncePerArming) {
  start();
  probe(*b)._set_stance(*pup, CMD_DEFEND, hero->id);
  probe(*b)._set_stance(*mate, CMD_DEFEND, hero->id);
  EXPECT_EQ(probe(*b)._take_guard(*pup, *hero), nullptr);  // a confused ally's swing
  EXPECT_EQ(pup->guarding, hero->id);
  pup->apply(SLEEP);  // asleep at the swing: stays armed, the next guard steps in
  EXPECT_EQ(probe(*b)._take_guard(*wolf, *hero), mate);
  EXPECT_EQ(mate->guarding, 0u);
  EXPECT_EQ(probe(*b)._take_guard(*wolf, *hero), nullptr);
  pup->remove(sk::ST_SLEEP);
  EXPECT_EQ(probe(*b)._take_guard(*wolf, *hero), pup);
  EXPECT_EQ(probe(*b)._take_guard(*wolf, *hero), nullptr);
  // Mate guarded the hero but nobody guards mate, so warding does not work in both directions.
  EXPECT_EQ(probe(*b)._take_guard(*wolf, *mate), nullptr);
}

}  // namespace
}  // namespace ks2::server::combat::test
