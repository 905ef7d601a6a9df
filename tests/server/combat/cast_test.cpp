// Casting as worked figures: the bill and the size, who a cast reaches, each kind's effect on
// one target with its caps, and the status path's refusal roll, durations and magnitudes,
// each with the draws it asks for.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "rules/skills/skills.h"
#include "tests/server/combat/battle_fixture.h"
#include "tests/support/combat_probe.h"

namespace ks2::server::combat::test {
namespace {

namespace sk = rules::skills;
using rules::rng::Scripted;
using Script = std::vector<Scripted::Value>;

// The skills the casts below use.
const char* const SKILLS = R"([
  {"id": 100, "kind": "damage", "rank": 1, "element": "fire"},
  {"id": 101, "kind": "damage", "rank": 2, "element": "Fire"},
  {"id": 102, "kind": "heal", "target": "ally", "fill": "low_hp", "rank": 2},
  {"id": 103, "kind": "cleanse", "target": "ally", "fill": "afflicted", "cleanses": 1, "rank": 4},
  {"id": 104, "kind": "drain", "rank": 1, "element": "dark"},
  {"id": 105, "kind": "disable", "status": {"id": 4, "behaviour": "suppress", "rounds": 2}},
  {"id": 106, "kind": "doom", "status": {"id": 11, "behaviour": "doom"}},
  {"id": 107, "kind": "debuff", "element": "Poison", "status": {"id": 1, "behaviour": "dot", "rounds": 3}},
  {"id": 108, "kind": "buff", "target": "self", "rank": 2, "status": {"id": 6, "behaviour": "atk_mod", "rounds": 2, "magnitude": 10}},
  {"id": 109, "kind": "debuff", "status": {"id": 2, "behaviour": "mp_drain", "rounds": 2}},
  {"id": 110, "kind": "debuff", "status": {"id": 5, "behaviour": "suppress", "rounds": 3}},
  {"id": 111, "kind": "buff", "target": "ally", "fill": "attack", "rank": 4, "status": {"id": 7, "behaviour": "def_mod", "rounds": 2, "magnitude": 20}},
  {"id": 112, "kind": "disable", "rank": 2, "status": {"id": 4, "behaviour": "suppress", "rounds": 2}},
  {"id": 113, "kind": "debuff"}
])";

// Two ways into a cast are used: _cast runs the whole of it, with the bill, the size and the
// targets, while apply() starts at the effect on one unit with a size the test picks. Both add
// their records to events, which are compared field by field.
struct Cast : FieldTest {
  Cast() { catalog.write(Json::parse(SKILLS)); }
  void start(Script script = {}) {
    build(std::move(script));
    // Bars of 10000 turn percentages into whole numbers, 4.75 % being 475, and equal levels keep
    // the level gap out of the figures unless a test sets one.
    for (Unit* u : {hero, pup, mate, wolf, bat}) {
      u->hp = u->max_hp = 10000;
      u->level = 10;
    }
    events.clear();
  }
  // This returns a copy, so a test may give the record an element or another field without
  // changing the catalog.
  static Json skill(std::int64_t id) { return *sk::get(id); }
  // No mana is paid and no side is checked here, so a test can put a buff on a monster or pass a
  // size no real caster would reach.
  void apply(Unit& caster, std::int64_t id, Unit& tgt, std::int64_t mag) {
    probe(*b)._apply_skill(caster, skill(id), tgt, mag, events);
  }
  // The target's HP is read when this is called, so build the expected event after the effect. It
  // fits only if nothing has changed that HP since the event was packed.
  static Ev hit(const Unit& src, const Unit& tgt, std::int32_t dmg, std::uint32_t flags, std::uint32_t skill,
                std::uint16_t status = 0, std::uint16_t rounds = 0) {
    return {src.id, tgt.id, CMD_SKILL, dmg, flags, tgt.hp, skill, status, rounds};
  }
  // A status that comes off is reported by its bearer to itself, under the skill that had put the
  // status there and not the one that removed it.
  static Ev off(const Unit& u, std::uint32_t skill, std::uint16_t status) {
    return {u.id, u.id, CMD_STATUS, 0, FLAG_STATUS_OFF, u.hp, skill, status, 0};
  }
};

// ---- The bill, the count and the size

TEST_F(Cast, ACharacterPaysTheBillBeforeAnyTargetAndIsStoppedWithoutIt) {
  start();
  hero->skills = {{101, 4}};
  hero->mp = hero->max_mp = 400;
  // All the mana figures are 400, so the bill and the size work from the same bar.
  hero->bill_mp = hero->spell_mp = 400;
  const std::int64_t bill = sk::cast_cost(400, 4, 2);
  // A bill of 0 would empty the second half of its meaning, since there would be no amount just
  // short of it.
  ASSERT_GT(bill, 0);
  probe(*b)._cast(*hero, skill(101), nullptr, events);
  EXPECT_EQ(hero->mp, 400 - bill);
  // Level and rank may allow more targets than there are monsters, so the count is held to the two
  // on the field.
  EXPECT_EQ(std::ssize(events), std::min<std::int64_t>(2, sk::targets_for(2, 4, skill(101))))
      << "both monsters";

  events.clear();
  // One point short is the edge: the cast stops, the mana stays, and the only record is the
  // caster's own event saying so.
  hero->mp = static_cast<std::int32_t>(bill - 1);
  wolf->hp = 10000;
  probe(*b)._cast(*hero, skill(101), wolf, events);
  EXPECT_EQ(hero->mp, bill - 1) << "nothing is spent";
  EXPECT_EQ(evs(events), (std::vector<Ev>{{hero->id, hero->id, CMD_STATUS, 0, FLAG_SUPPRESSED | FLAG_NO_MP,
                                           hero->hp, 101, 0, 0}}));
  EXPECT_EQ(wolf->hp, 10000);
  EXPECT_TRUE(rng->calls().empty());
}

TEST_F(Cast, AMonsterIsNeverBilledAndACastThatFindsNobodyLeavesOneBareEvent) {
  start();
  wolf->skills = {{100, 1}};
  wolf->mp = 0;
  // With the whole party at 0 HP there is nobody to aim at. The cast still leaves one event, the
  // wolf pointing at itself with no damage, and having no mana did not stop it.
  for (Unit* u : {hero, pup, mate}) u->hp = 0;
  probe(*b)._cast(*wolf, skill(100), nullptr, events);
  EXPECT_EQ(evs(events), (std::vector<Ev>{{wolf->id, wolf->id, CMD_SKILL, 0, 0, wolf->hp, 100, 0, 0}}));
  EXPECT_EQ(wolf->mp, 0);
}

// The expected size is rebuilt step by step beside the cast. Each step rounds to a whole number
// and keeps at least 1 before the next one starts, so merging two steps could move the result by a
// point.
TEST_F(Cast, TheSizeIsScaledByKindAndCaster) {
  struct Case {
    const char* name;
    Unit* Cast::*caster;
    double cast_scale;
    std::int64_t skill;
  };
  const Case cases[] = {
      {"a pet's damage takes only the damage scale", &Cast::pup, 1.0, 100},
      {"a monster at cast scale 1 takes only the damage scale", &Cast::wolf, 1.0, 100},
      {"a monster at cast scale 1.5 takes both", &Cast::wolf, 1.5, 100},
      {"a character takes its own scale and the record's factor", &Cast::hero, 1.0, 100},
      {"a heal is handed on unscaled", &Cast::pup, 1.0, 102},
  };
  for (const Case& c : cases) {
    start();
    Unit& caster = *(this->*c.caster);
    caster.skills = {{c.skill, 3}};
    caster.cast_scale = c.cast_scale;
    caster.mp = caster.max_mp = 1000;
    caster.spell_mp = caster.bill_mp = 1000;
    const bool monster = caster.type == TYPE_MONSTER;
    const std::int64_t rank = sk::rank_of(skill(c.skill));
    // A bar of 1000 and skill level 3 are the figures given to the caster above; the last argument
    // is true for characters and pets and false for monsters.
    std::int64_t mag = sk::magnitude(sk::mp_cost(1000, 3, rank), rank, 3, caster.level, !monster);
    if (c.skill == 100) {
      mag = std::max<std::int64_t>(1,
                                   static_cast<std::int64_t>(std::nearbyint(static_cast<double>(mag) * 0.3)));
      if (caster.type == TYPE_PLAYER) {
        // The character's two factors are multiplied in one after the other and rounded once,
        // after the second.
        mag = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::nearbyint(
                                            static_cast<double>(mag) * sk::player_damage_scale(caster.level) *
                                            sk::player_damage_factor(skill(100)))));
      }
      if (monster && c.cast_scale != 1.0) {
        // The 1.5 is the cast scale of the one case that gets here.
        mag = std::max<std::int64_t>(
            1, static_cast<std::int64_t>(std::nearbyint(static_cast<double>(mag) * 1.5)));
      }
    }
    // The heal needs a target on the caster's own side, the damage skill one on the other.
    Unit* target = c.skill == 102 ? (monster ? bat : mate) : (monster ? hero : wolf);
    // At 1 HP the target is also first in the low_hp fill.
    if (c.skill == 102) target->hp = 1;
    probe(*b)._cast(caster, skill(c.skill), target, events);
    ASSERT_FALSE(events.empty()) << c.name;
    // A heal's amount comes from the target's full bar and the skill's level, so the size worked
    // out above plays no part in it.
    const std::int64_t want = c.skill == 102 ? sk::heal_amount(10000, 3) : mag;
    EXPECT_EQ(ev(events[0]).damage, want) << c.name;
  }
}

TEST_F(Cast, ACharactersSizeTakesTheLevelsScaleThenTheRecordsFactor) {
  // Level 91, a factor of 1.1: 1750 x scale is 3575 and x 1.1 is 3932.5, which rounds to 3932;
  // the two factors multiplied first make 3932.50..01, which rounds up.
  const double scale = sk::player_damage_scale(91);
  // These two lines check the premise on this machine's doubles. If both products rounded alike,
  // the test below could not tell the two orders apart.
  ASSERT_EQ(std::nearbyint(1750.0 * scale * 1.1), 3932.0);
  ASSERT_EQ(std::nearbyint(1750.0 * (scale * 1.1)), 3933.0);

  catalog.write(Json::parse(R"([{"id": 114, "kind": "damage", "rank": 2, "element": "fire",
                                 "player_damage_factor": 1.1}])"));
  const Json fire = skill(114);
  ASSERT_EQ(sk::player_damage_factor(fire), 1.1);
  // A mana bar whose cast size parts the two orders.
  const auto size = [](std::int64_t bar) {
    // This repeats the steps of a cast up to the character's own factors: cost, magnitude, then
    // the 0.3 scale rounded with a floor of 1.
    const std::int64_t mag = sk::magnitude(sk::mp_cost(bar, 3, 2), 2, 3, 91, true);
    return std::max<std::int64_t>(1,
                                  static_cast<std::int64_t>(std::nearbyint(static_cast<double>(mag) * 0.3)));
  };
  // True when the two orders of multiplying give different whole numbers for this bar.
  const auto parts = [&](std::int64_t bar) {
    const double mag = static_cast<double>(size(bar));
    return std::nearbyint(mag * scale * 1.1) != std::nearbyint(mag * (scale * 1.1));
  };
  std::int64_t bar = 1000;
  while (bar < 200000 && !parts(bar)) ++bar;
  // The search stops at the first bar that parts the orders. Running into the limit would mean no
  // such bar was found, and the comparison would prove nothing.
  ASSERT_LT(bar, 200000);

  start();
  hero->level = 91;
  // Far above the 250000 a character's rank II cast can do, so the wolf stays standing.
  wolf->hp = wolf->max_hp = 100000000;
  hero->skills = {{114, 3}};
  hero->mp = hero->max_mp = static_cast<std::int32_t>(bar);
  hero->spell_mp = hero->bill_mp = static_cast<std::int32_t>(bar);
  probe(*b)._cast(*hero, fire, wolf, events);
  ASSERT_FALSE(events.empty());
  // The product runs from left to right: size, scale, factor. Brackets around the last two would
  // expect one of the results this test is there to tell apart.
  EXPECT_EQ(ev(events[0]).damage,
            static_cast<std::int64_t>(std::nearbyint(static_cast<double>(size(bar)) * scale * 1.1)))
      << "mana bar " << bar;
}

// Both hits come first, then the bounce, then the end of the mirror. The mirror had three rounds
// left, so it is the bounce that uses it up, not time.
TEST_F(Cast, ACastsOwnRecordsComeFirstWithTheFiguresOfTheirMoment) {
  start();
  mate->skills = {{101, 10}};
  mate->mp = mate->max_mp = 5000;
  mate->bill_mp = mate->spell_mp = 5000;
  wolf->apply(Status{.id = sk::ST_MAGIC_REFLECT,
                     .behaviour = std::string(sk::B_REFLECT_MAGIC),
                     .rounds = 3,
                     .magnitude = 50,
                     .skill_id = 31});
  probe(*b)._cast(*mate, skill(101), wolf, events);
  const std::vector<Ev> got = evs(events);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].cmd, CMD_SKILL);
  EXPECT_EQ(got[0].tgt, wolf->id);
  EXPECT_EQ(got[1].cmd, CMD_SKILL);
  EXPECT_EQ(got[1].tgt, bat->id);
  EXPECT_EQ(got[2].cmd, CMD_STATUS);
  EXPECT_EQ(got[2].flags, FLAG_REFLECTED);
  EXPECT_EQ(got[2].tgt, mate->id);
  EXPECT_EQ(got[3], off(*wolf, 31, sk::ST_MAGIC_REFLECT));
  // The first hit was packed before the bounce: its tgt_hp is the wolf's at that moment,
  // and the bounce's is the mate's after it.
  EXPECT_EQ(got[0].tgt_hp, wolf->hp);
  EXPECT_EQ(got[2].tgt_hp, mate->hp);
  EXPECT_LT(mate->hp, 10000);
}

// ---- Who a cast reaches

TEST_F(Cast, TargetFills) {
  // Primary and want are functions because the units they name exist only after start() and prep
  // have run.
  struct Case {
    const char* name;
    std::int64_t skill;
    std::int64_t count;
    void (*prep)(Cast&);
    Unit* (*primary)(Cast&);
    std::vector<Unit*> (*want)(Cast&);
  };
  const Case cases[] = {
      {"a self skill reaches the caster alone, even stunned", 108, 5,
       [](Cast& t) { t.hero->apply(Status{.id = sk::ST_STUN, .behaviour = "suppress", .rounds = 3}); },
       [](Cast& t) { return t.wolf; }, [](Cast& t) { return std::vector<Unit*>{t.hero}; }},
      {"count 1 keeps a valid named unit whatever the fill says", 100, 1, [](Cast& t) { t.bat->spd = 1; },
       [](Cast& t) { return t.bat; }, [](Cast& t) { return std::vector<Unit*>{t.bat}; }},
      {"an invalid named unit gives its slot to the fill", 100, 1, [](Cast& t) { t.wolf->spd = 1; },
       [](Cast& t) { return t.hero; }, [](Cast& t) { return std::vector<Unit*>{t.bat}; }},
      {"a heal takes a downed character first, then the lowest shares, ties in roster order", 102, 9,
       [](Cast& t) {
         // The downed mate leads. Hero and pup are both at 5000 of 10000, an equal share, so their
         // place in the roster decides.
         t.mate->hp = 0;
         t.pup->hp = 5000;
         t.hero->hp = 5000;
       },
       [](Cast&) -> Unit* { return nullptr; },
       [](Cast& t) {
         return std::vector<Unit*>{t.mate, t.hero, t.pup};
       }},
      {"a heal never lists a downed pet", 102, 9, [](Cast& t) { t.pup->hp = 0; },
       [](Cast&) -> Unit* { return nullptr; },
       [](Cast& t) {
         return std::vector<Unit*>{t.hero, t.mate};
       }},
      {"a buff never lists a downed character; attack fill highest first", 111, 9,
       [](Cast& t) {
         t.mate->hp = 0;
         // 500 beats the hero's 60, so the pet leads although the hero stands before it in the
         // roster. The mate is at 0 HP, which bars it from a buff but would not from a heal.
         t.pup->atk = 500;
       },
       [](Cast&) -> Unit* { return nullptr; },
       [](Cast& t) {
         return std::vector<Unit*>{t.pup, t.hero};
       }},
      {"an afflicted fill reaches only those carrying the status, fastest first", 103, 4,
       [](Cast& t) {
         // Skill 103 cleanses status 1, which is Poison. The pet does not carry it and is left
         // out, though the count of 4 has room for it.
         for (Unit* u : {t.hero, t.mate})
           u->apply(Status{.id = sk::ST_POISON, .behaviour = "dot", .rounds = 2});
         // 99 against the hero's 30 turns the roster order round, which shows that speed is what
         // sorts this fill.
         t.mate->spd = 99;
       },
       [](Cast&) -> Unit* { return nullptr; },
       [](Cast& t) {
         return std::vector<Unit*>{t.mate, t.hero};
       }},
      {"a damage skill passes a stunned named unit over", 100, 1,
       [](Cast& t) { t.bat->apply(Status{.id = sk::ST_STUN, .behaviour = "suppress", .rounds = 3}); },
       [](Cast& t) { return t.bat; }, [](Cast& t) { return std::vector<Unit*>{t.wolf}; }},
      {"a Stun reaches a stunned named unit", 105, 1,
       [](Cast& t) { t.bat->apply(Status{.id = sk::ST_STUN, .behaviour = "suppress", .rounds = 3}); },
       [](Cast& t) { return t.bat; }, [](Cast& t) { return std::vector<Unit*>{t.bat}; }},
      {"equal speeds keep the roster order", 100, 2, [](Cast&) {}, [](Cast&) -> Unit* { return nullptr; },
       [](Cast& t) {
         // Both monsters have speed 5, so the sort must be a stable one for the wolf to stay
         // first.
         return std::vector<Unit*>{t.wolf, t.bat};
       }},
      {"a count of 0 reaches nobody", 100, 0, [](Cast&) {}, [](Cast& t) { return t.wolf; },
       [](Cast&) { return std::vector<Unit*>{}; }},
  };
  for (const Case& c : cases) {
    start();
    c.prep(*this);
    // Only the list of targets is worked out; nothing is cast and nobody is changed. The order
    // counts as well as the members, since the hits follow it.
    EXPECT_EQ(probe(*b)._skill_targets(*hero, skill(c.skill), c.primary(*this), c.count), c.want(*this))
        << c.name;
  }
}

// ---- One target's effect

TEST_F(Cast, DamageCapsAndMax) {
  // The order of the steps shows in the figures. A size of 400000 is cut to 300000 and then raised
  // by Max 30, which is 1.6 times, to 480000; with Max first it would end at the cap of 300000.
  struct Case {
    const char* name;
    Unit* Cast::*caster;
    std::int64_t skill;
    std::int64_t mag;
    std::int64_t resist;
    std::int64_t max_points;
    std::int32_t want;
    std::uint32_t flags;
  };
  // The event's damage is a signed 32-bit field, so this is the largest hit it can carry. A size
  // of 2 to the 40th has to be held to it, or it would wrap.
  constexpr std::int32_t top = std::numeric_limits<std::int32_t>::max();
  const Case cases[] = {
      {"a character's rank I cast is capped at 300000", &Cast::hero, 100, 400000, 0, 0, 300000, 0},
      {"Max comes after the cap", &Cast::hero, 100, 400000, 0, 30, 480000, 0},
      {"a rank II cap is 250000", &Cast::hero, 101, 400000, 0, 0, 250000, 0},
      {"a pet's cast has no cap", &Cast::pup, 100, 400000, 0, 0, 400000, 0},
      {"a pet's cast with Max 30", &Cast::pup, 100, 400000, 0, 30, 640000, 0},
      {"a monster's huge cast is held to the event's field", &Cast::wolf, 100, std::int64_t{1} << 40, 0, 0,
       top, FLAG_DIED},
      {"100 resistance still takes 1", &Cast::pup, 100, 5000, 100, 0, 1, FLAG_RESISTED},
      {"-900 takes ten times", &Cast::pup, 100, 5000, -900, 0, 50000, FLAG_WEAK},
      {"half to even", &Cast::pup, 100, 5, 50, 0, 2, FLAG_RESISTED},
  };
  for (const Case& c : cases) {
    start();
    Unit& caster = *(this->*c.caster);
    Unit& tgt = caster.type == TYPE_MONSTER ? *hero : *wolf;
    // The bar is as long as the largest hit, so HP can be checked exactly; only the hit held to
    // that limit empties it and sets the died flag.
    tgt.hp = tgt.max_hp = top;
    // Resistance is in percent: 50 halves a 5 to 2.5, which rounds to the even 2; -900 makes 5000
    // ten times as large; and 100 still lets 1 through.
    if (c.resist != 0) tgt.resists = {{"fire", c.resist}};
    if (c.max_points != 0) caster.maxed = {{"fire", c.max_points}};
    apply(caster, c.skill, tgt, c.mag);
    EXPECT_EQ(tgt.hp, top - c.want) << c.name;
    EXPECT_EQ(evs(events),
              (std::vector<Ev>{hit(caster, tgt, c.want, c.flags, static_cast<std::uint32_t>(c.skill))}))
        << c.name;
  }
}

TEST_F(Cast, NeglectMeetsTheRawResistanceAndNeverDeepensAWeakness) {
  // Neglect is taken off before resistance is limited to 100. From 160, 50 leaves 110, which still
  // blocks all but 1; 70 leaves 90, so 100 of 1000 gets through. Limiting first would have left 50
  // and 30. The weakness of 20 stays as it is, 1200, whatever the neglect.
  const std::tuple<std::int64_t, std::int64_t, std::int32_t> cases[] = {
      {160, 50, 1}, {160, 70, 100}, {-20, 500, 1200}};
  for (auto [raw, neglect, want] : cases) {
    start();
    wolf->resists = {{"fire", raw}};
    pup->neglect = {{"fire", neglect}};
    apply(*pup, 100, *wolf, 1000);
    EXPECT_EQ(ev(events[0]).damage, want) << raw << " " << neglect;
  }
}

TEST_F(Cast, HealsCleansesAndDrains) {
  start();
  hero->hp = 0;
  hero->max_hp = 5000;
  // A heal on a downed character raises it and takes off what it fell with. The Poison came from
  // skill 7, and its ending is reported under that number.
  hero->apply(Status{.id = sk::ST_POISON, .behaviour = "dot", .rounds = 2, .skill_id = 7});
  pup->skills = {{102, 5}};
  // The size of 1 has no effect: the 2167 comes from the 5000-point bar and the skill's level 5.
  apply(*pup, 102, *hero, 1);
  EXPECT_EQ(hero->hp, 2167);
  EXPECT_EQ(evs(events),
            (std::vector<Ev>{hit(*pup, *hero, 2167, FLAG_HEAL, 102), off(*hero, 7, sk::ST_POISON)}));

  events.clear();
  // Unlike a potion, which reports 0 on a full bar, the heal reports its whole amount; the bar
  // itself does not go past its end.
  hero->hp = 5000;
  apply(*pup, 102, *hero, 1);
  EXPECT_EQ(evs(events), (std::vector<Ev>{hit(*pup, *hero, 2167, FLAG_HEAL, 102)}))
      << "the full amount at full HP";

  events.clear();
  // The heal already took the hero's Poison, and the mate has none yet. Both cleanses still give
  // an event naming status 1, but without the flag for a status that came off.
  apply(*pup, 103, *hero, 1);
  apply(*pup, 103, *mate, 1);
  mate->apply(Status{.id = sk::ST_POISON, .behaviour = "dot", .rounds = 2});
  apply(*pup, 103, *mate, 1);
  EXPECT_EQ(evs(events), (std::vector<Ev>{hit(*pup, *hero, 0, 0, 103, 1), hit(*pup, *mate, 0, 0, 103, 1),
                                          hit(*pup, *mate, 0, FLAG_STATUS_OFF, 103, 1)}));

  // A level 1 rank I drain takes 28.5 %: 285 of 1000 health, 28 of 100 mana (half to even).
  events.clear();
  // The shares are taken of what the target has now, not of its full bar, which is still 10000.
  wolf->hp = 1000;
  wolf->mp = 100;
  apply(*pup, 104, *wolf, 1);
  EXPECT_EQ(wolf->hp, 715);
  EXPECT_EQ(wolf->mp, 72);
  EXPECT_EQ(evs(events),
            (std::vector<Ev>{hit(*pup, *wolf, 285, 0, 104), hit(*pup, *wolf, 28, FLAG_MANA, 104)}));

  events.clear();
  // A drain is resisted under its own name here, while the record's element is dark. At 100 it
  // takes 1 HP and no mana, though the bat has 100 to lose.
  bat->resists = {{"drain", 100}};
  bat->mp = 100;
  apply(*pup, 104, *bat, 1);
  EXPECT_EQ(evs(events), (std::vector<Ev>{hit(*pup, *bat, 1, FLAG_RESISTED, 104)})) << "no mana event";

  events.clear();
  wolf->hp = 100;
  // With no mana to take there is no mana event. That differs from the mana bite of a status
  // skill, which reports its 0.
  wolf->mp = 0;
  pup->skills = {{104, 10}};
  apply(*pup, 104, *wolf, 1);
  EXPECT_EQ(evs(events), (std::vector<Ev>{hit(*pup, *wolf, 82, 0, 104)}));
  EXPECT_TRUE(rng->calls().empty());
}

// ---- The status path

TEST_F(Cast, DurationsAndSpareTurns) {
  // Stored is what the unit keeps and announced is what the event tells the players. A Stun's
  // event says one less than is kept; the Death fuse and the buff announce the stored figure.
  struct Case {
    const char* name;
    std::int64_t skill;
    std::int64_t level;
    std::pair<std::string, std::int64_t> resist;
    // The scripts are empty, so in these cases the status has to land without a draw, the
    // resistance of 50 to Death included.
    Script script;
    std::int64_t stored;
    std::uint16_t announced;
    std::uint32_t flags;
  };
  const Case cases[] = {
      {"a Stun of 2 is stored with 2 and announced with 1", 105, 1, {"", 0}, {}, 2, 1, 0},
      {"a Death fuse at level 10 is 3", 106, 10, {"", 0}, {}, 3, 3, 0},
      {"a weakness of -100 shortens the fuse", 106, 10, {"death", -100}, {}, 2, 2, FLAG_WEAK},
      {"a resistance of 50 lengthens it", 106, 10, {"death", 50}, {}, 4, 4, FLAG_RESISTED},
      {"a buff at level 4 holds 2 + 2", 108, 4, {"", 0}, {}, 4, 4, 0},
  };
  for (const Case& c : cases) {
    start(c.script);
    hero->skills = {{c.skill, c.level}};
    if (!c.resist.first.empty()) wolf->resists = {c.resist};
    // The level comes from the caster's own skill list set above: level 4 gives the buff its 2
    // rounds and 2 more.
    apply(*hero, c.skill, *wolf, 10);
    const Json block = sk::status_of(skill(c.skill));
    const std::int64_t id = block.value("id", 0);
    ASSERT_TRUE(wolf->has(id)) << c.name;
    EXPECT_EQ(wolf->find(id)->rounds, c.stored) << c.name;
    // The landing is the last event of the path; a bite or a status that comes off would be
    // reported before it.
    EXPECT_EQ(evs(events).back(),
              hit(*hero, *wolf, 0, c.flags | FLAG_STATUS_ON, static_cast<std::uint32_t>(c.skill),
                  static_cast<std::uint16_t>(id), c.announced))
        << c.name;
    EXPECT_EQ(rng->left(), 0u) << c.name;
  }
}

TEST_F(Cast, AStunAgainstResistanceAndWeakness) {
  // No element: the stun meets resistance only through a test that sets it directly.
  const std::tuple<std::int64_t, Script, std::int64_t, std::uint32_t> cases[] = {
      {50, {0.99}, 2, FLAG_RESISTED}, {-50, {}, 3, FLAG_WEAK}};
  for (const auto& [resist, script, stored, flag] : cases) {
    start(script);
    Json rec = skill(105);
    rec["element"] = "earth";
    hero->skills = {{105, 1}};
    wolf->resists = {{"earth", resist}};
    probe(*b)._apply_skill(*hero, rec, *wolf, 10, events);
    EXPECT_EQ(wolf->find(sk::ST_STUN)->rounds, stored) << resist;
    EXPECT_EQ(ev(events.back()).flags, flag | FLAG_STATUS_ON) << resist;
    // The announcement stays one below the stored rounds when a weakness has lengthened the hold.
    EXPECT_EQ(ev(events.back()).rounds, stored - 1) << resist;
  }
}

// The status is refused when the draw falls below the chance. At resistance 60 and level 5 the
// chance is 0.3188, so 0.318 is refused and 0.319 lands. In the wild a caster ten levels above
// brings it down to 0.1424, and a target ten above raises it to 0.4405; elsewhere levels do not
// count.
TEST_F(Cast, TheRefusalCurveDrawsOnlyWhenItCanRefuse) {
  struct Case {
    const char* name;
    std::int64_t resist;
    std::int64_t level;
    bool wild;
    std::int64_t caster_level, target_level;
    Script script;
    bool refused;
  };
  const Case cases[] = {
      {"60 at level 5 refuses below 0.3188", 60, 5, false, 10, 10, {0.318}, true},
      {"... and lands above it", 60, 5, false, 10, 10, {0.319}, false},
      {"a wild fight reads the caster 10 above: 0.1424", 60, 5, true, 20, 10, {0.142}, true},
      {"... 0.1425 lands", 60, 5, true, 20, 10, {0.1425}, false},
      {"outside the wild the gap does not move it", 60, 5, false, 20, 10, {0.318}, true},
      {"the target 10 above in the wild: 0.4405", 60, 5, true, 10, 20, {0.440}, true},
      {"30 at level 10 never refuses and draws nothing", 30, 10, false, 10, 10, {}, false},
      {"100 refuses every cast, still drawing", 100, 1, false, 10, 10, {0.999}, true},
  };
  for (const Case& c : cases) {
    start(c.script);
    // The flag belongs to the battle, and start() has just made a new one, so it is set for each
    // case.
    probe(*b).wild() = c.wild;
    Json rec = skill(110);
    // Skill 110 has no element of its own and would meet no resistance; the copy is given one that
    // the wolf resists.
    rec["element"] = "water";
    hero->skills = {{110, c.level}};
    hero->level = c.caster_level;
    wolf->level = c.target_level;
    wolf->resists = {{"water", c.resist}};
    probe(*b)._apply_skill(*hero, rec, *wolf, 10, events);
    EXPECT_EQ(wolf->has(sk::ST_SLEEP), !c.refused) << c.name;
    if (c.refused) {
      // A refusal still gives an event: it names the status that failed, with 0 rounds and without
      // the flag for a status that is on.
      EXPECT_EQ(evs(events), (std::vector<Ev>{hit(*hero, *wolf, 0, FLAG_RESISTED, 110, sk::ST_SLEEP)}))
          << c.name;
    }
    EXPECT_EQ(rng->left(), 0u) << c.name;
    // Together with the line above this pins the number of draws: the script was used up and
    // nothing more was asked for. One draw too many would shift the rest of a fight's sequence.
    EXPECT_EQ(rng->calls().size(), c.script.size()) << c.name;
  }
}

// The tick of a character's Poison is a share of the target's 10000 HP, and Max multiplies it:
// 1375 x 1.6 is 2200. Max 150 makes it 4 times, 5500, which is cut to the 30 % limit of 3000. A
// character bites for half the size; a monster bites for all of it and ticks for half.
TEST_F(Cast, PoisonTicksAndBites) {
  struct Case {
    const char* name;
    Unit* Cast::*caster;
    std::int64_t level;
    std::int64_t max_points;
    std::int64_t mag;
    std::int64_t tick;
    std::int32_t bite;
  };
  const Case cases[] = {
      {"a character's rank I Poison at level 1 ticks 4.75 %", &Cast::hero, 1, 0, 100, 475, 50},
      {"at level 10 it ticks 13.75 %", &Cast::hero, 10, 0, 100, 1375, 50},
      {"Max 30 makes it 1.6 times", &Cast::hero, 1, 30, 100, 760, 50},
      {"at level 10 with Max 30", &Cast::hero, 10, 30, 100, 2200, 50},
      {"never more than 30 %", &Cast::hero, 10, 150, 100, 3000, 50},
      {"a monster's bite is whole and its tick a share of the size", &Cast::bat, 1, 0, 100, 50, 100},
  };
  for (const Case& c : cases) {
    start();
    Unit& caster = *(this->*c.caster);
    Unit& tgt = caster.type == TYPE_MONSTER ? *mate : *wolf;
    caster.skills = {{107, c.level}};
    if (c.max_points != 0) caster.maxed = {{"Poison", c.max_points}};
    apply(caster, 107, tgt, c.mag);
    ASSERT_TRUE(tgt.has(sk::ST_POISON)) << c.name;
    EXPECT_EQ(tgt.find(sk::ST_POISON)->magnitude, c.tick) << c.name;
    EXPECT_EQ(ev(events[0]).damage, c.bite) << c.name;
    // Only the bite is taken when the Poison lands; the tick is stored on the status for later.
    EXPECT_EQ(tgt.hp, 10000 - c.bite) << c.name;
  }
}

TEST_F(Cast, ABiteThatDownsEndsThePathAndAManaBiteOnNothingStillShows) {
  start();
  // Half of 100 is a bite of 50, more than the 30 HP left. The event gives the full 50, the Poison
  // is not put on, and the Sleep is not lifted, as the path stops where the unit falls.
  wolf->hp = 30;
  wolf->apply(Status{.id = sk::ST_SLEEP, .behaviour = "suppress", .rounds = 3});
  apply(*hero, 107, *wolf, 100);
  EXPECT_EQ(evs(events), (std::vector<Ev>{hit(*hero, *wolf, 50, FLAG_DIED, 107)}));
  EXPECT_FALSE(wolf->has(sk::ST_POISON));
  EXPECT_TRUE(wolf->has(sk::ST_SLEEP)) << "no waking";

  events.clear();
  bat->mp = 0;
  // The bat has no mana to lose, so the bite shows 0, yet the status lands and keeps half the
  // size, 20, for its ticks.
  apply(*hero, 109, *bat, 40);
  EXPECT_EQ(evs(events)[0], hit(*hero, *bat, 0, FLAG_MANA, 109));
  EXPECT_EQ(bat->find(2)->magnitude, 20);
}

TEST_F(Cast, WhatALandingStatusClears) {
  start();
  const Status poison{.id = sk::ST_POISON, .behaviour = "dot", .rounds = 2, .magnitude = 5, .skill_id = 107};
  const Status enhance{.id = sk::ST_ENHANCE, .behaviour = "atk_mod", .rounds = 2, .skill_id = 40};
  const Status phys{.id = sk::ST_PHYS_REFLECT, .behaviour = "reflect_phys", .rounds = 2, .skill_id = 41};
  const Status held{.id = sk::ST_STUN, .behaviour = "suppress", .rounds = 5, .skill_id = 105};
  const Status dodge{.id = sk::ST_DODGE, .behaviour = "stance", .rounds = 1};
  // The order of applying is the order in the unit's list, and the statuses that come off are
  // reported in that order.
  for (const Status& s : {poison, enhance, phys, held, dodge}) wolf->apply(s);
  // A held unit can guard nobody, so the landing Stun must also end this.
  wolf->guarding = bat->id;
  apply(*hero, 105, *wolf, 10);
  EXPECT_EQ(wolf->guarding, 0u);
  // The skill would give 2 rounds, but 5 are left, so 5 stay. The event announces 4, one less than
  // is kept.
  EXPECT_EQ(wolf->find(sk::ST_STUN)->rounds, 5) << "a second Stun never shortens a hold";
  // What comes off is reported before what lands. The Dodge was put on by no skill and so carries
  // 0, and the Enhance is not in the list because a Stun leaves it alone.
  EXPECT_EQ(evs(events), (std::vector<Ev>{off(*wolf, 107, sk::ST_POISON), off(*wolf, 41, sk::ST_PHYS_REFLECT),
                                          off(*wolf, 0, sk::ST_DODGE),
                                          hit(*hero, *wolf, 0, FLAG_STATUS_ON, 105, sk::ST_STUN, 4)}));
  ASSERT_EQ(wolf->statuses().size(), 2u);
  EXPECT_EQ(wolf->statuses()[0].id, sk::ST_ENHANCE) << "a status replaced keeps its place";
  EXPECT_EQ(wolf->statuses()[1].id, sk::ST_STUN);

  // A Poison on a stunned, mirrored unit takes the Stun and the mirror; again, it refreshes.
  events.clear();
  bat->apply(held);
  bat->apply(phys);
  apply(*hero, 107, *bat, 10);
  // The second Poison finds the first still on and reports nothing as taken off, so exactly two
  // endings remain in the list.
  apply(*hero, 107, *bat, 10);
  std::vector<Ev> got = evs(events);
  // Bites and landings are dropped from the copy; only the statuses that came off are compared.
  std::erase_if(got, [](const Ev& e) { return e.cmd == CMD_SKILL; });
  // Packed after the first bite: they carry the HP of that moment, not the bat's now.
  const std::int32_t after_bite = 10000 - 5;
  EXPECT_EQ(got,
            (std::vector<Ev>{
                {bat->id, bat->id, CMD_STATUS, 0, FLAG_STATUS_OFF, after_bite, 105, sk::ST_STUN, 0},
                {bat->id, bat->id, CMD_STATUS, 0, FLAG_STATUS_OFF, after_bite, 41, sk::ST_PHYS_REFLECT, 0}}));
  // Two bites of 5 each, half the size of 10; the refresh bites again.
  EXPECT_EQ(bat->hp, 10000 - 10);

  events.clear();
  // The bat still carries its Poison, and the single event, the buff's own landing, shows that it
  // was left on.
  apply(*hero, 108, *bat, 10);
  EXPECT_EQ(evs(events).size(), 1u) << "a buff clears nothing";

  events.clear();
  apply(*hero, 113, *bat, 10);
  EXPECT_EQ(evs(events), (std::vector<Ev>{hit(*hero, *bat, 0, FLAG_STATUS_ON, 113, 0, 1)}))
      << "no block: status 0, behaviour stance";
  // A record without a status block is still stored, under id 0, so it can be found and counted
  // down like the others.
  EXPECT_EQ(bat->find(0)->behaviour, "stance");
}

}  // namespace
}  // namespace ks2::server::combat::test
