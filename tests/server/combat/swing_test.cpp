// The swing, the combo string, the level gap and Pierce as worked cases, with the draws
// each asks for; then whole attacks with their guard, string, Counter and reactions.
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

// The plain figures every case starts from: attack 100 at level 10 (defence 12 taken off
// each hit), Hit Rate 95, Critical 10 percent of 10 points, no Berserk, Combo, Pierce,
// Counter, Neglect, resistances, worn Dodge or reflects; 1000 of 1000 HP.
void plain(Unit& u) {
  // These overwrite what the Battle constructor worked out, so plain must run after the battle is
  // built and before a case makes its own changes.
  u.atk = 100;
  u.level = 10;
  u.hit_rate = 95;
  u.crit_rate = 10;
  u.crit_dmg = 10;
  u.berserk_rate = u.berserk_dmg = 0;
  u.combo_rate = u.combo_count = 0;
  u.pierce_rate = u.pierce_dmg = 0;
  u.counter_rate = u.counter_dmg = 0;
  u.neglect.clear();
  u.resists.clear();
  u.gear_dodge = 0;
  u.gear_defence = 0.0;
  u.reflect = {};
  u.hp = u.max_hp = 1000;
  // The ids are copied out first, because removing a status inside a loop over statuses() would
  // change the range being walked.
  std::vector<std::int64_t> ids;
  for (const Status& s : u.statuses()) ids.push_back(s.id);
  for (std::int64_t id : ids) u.remove(id);
}

std::uint32_t u32_at(const EventRecord& e, std::size_t at) {
  // Offsets are in bytes. As the swing cases read it, a record holds the source id at 0, the
  // target id at 4, the command at 8, the damage at 12, the flags at 16, the target's HP after the
  // hit at 20 and the place in the combo string at 24.
  return core::load_u32(e.data() + at);
}
std::vector<std::string> randoms(std::size_t n) {
  // The expected call log of n draws. Comparing it with rng.calls() checks the kind of each draw
  // as well as their number.
  return std::vector<std::string>(n, "random()");
}

struct Fight : BattleTest {
  BattleSetup setup(bool wild = false) {
    BattleSetup s;
    s.identity_hex = "aa";
    s.character = character(1);
    s.pet = pet_record(9);
    // Two monsters, so the battle still has a standing enemy when the first one dies.
    s.monsters = {monster(1), monster(2)};
    s.wild = wild;
    return s;
  }
};

// ---- One swing

struct SwingCase {
  const char* name;
  // Runs after plain() on both units, so a case states only what differs from the plain figures.
  void (*prep)(Unit& src, Unit& tgt);
  // A lone swing is hit 0 of 1. Within a combo string the hits count from 1, so 2 of 3 is the
  // second hit.
  std::int64_t hit, total;
  bool counter;
  Script script;
  // The damage the event reports, which is not cut to the HP the target had left: the last-HP case
  // reports 88 against 50.
  std::int64_t damage;
  std::uint32_t flags;
  // The hit plus 256 times the length of the string, or 0 for a lone swing and for a miss.
  std::uint32_t place;
  std::size_t draws;
};

void none(Unit&, Unit&) {}
const Status s_sleep{sk::ST_SLEEP, std::string(sk::B_SUPPRESS), 2};
const Status s_stun{sk::ST_STUN, std::string(sk::B_SUPPRESS), 2};
const Status s_dodge{sk::ST_DODGE, std::string(sk::B_STANCE), 1};
const Status s_defend{sk::ST_DEFEND, std::string(sk::B_STANCE), 1};

TEST_F(Fight, SwingWorkedCases) {
  // The draws come in a fixed order: to-hit, spread, Critical, then Pierce or Berserk where the
  // case calls for one. A spread draw of 0.5 leaves the attack at 100, and 0.0 leaves 85, so 85 -
  // 12 = 73. A to-hit draw below the miss chance ends the swing at once, with nothing more drawn.
  const SwingCase cases[] = {
      {"a plain hit: 100 less 12", none, 0, 1, false, {0.5, 0.5, 0.5}, 88, 0, 0, 3},
      {"the low end of the spread", none, 0, 1, false, {0.5, 0.0, 0.5}, 73, 0, 0, 3},
      {"a miss under the base Dodge of 5", none, 0, 1, false, {0.04}, 0, FLAG_MISS, 0, 1},
      {"just past the base Dodge", none, 0, 1, false, {0.05, 0.5, 0.5}, 88, 0, 0, 3},
      {"a Critical adds a quarter of max HP at 100 points: 25 at 10",
       none,
       0,
       1,
       false,
       {0.5, 0.5, 0.09},
       113,
       FLAG_CRIT,
       0,
       3},
      {"a Critical is not reduced by Melee",
       [](Unit&, Unit& t) {
         // The full 88 + 25 = 113 lands and FLAG_RESISTED stays off, although the same resistance
         // cuts a normal hit to 1 further down.
         t.resists = {{"physical", 100}};
       },
       0,
       1,
       false,
       {0.5, 0.5, 0.09},
       113,
       FLAG_CRIT,
       0,
       3},
      {"Critical Resistance 100 never crits, the draw still spent",
       [](Unit&, Unit& t) {
         // The draw of 0.0 would be a Critical at the plain 10 percent, so only the resistance can
         // stop it here.
         t.resists = {{"crit", 100}};
       },
       0,
       1,
       false,
       {0.5, 0.5, 0.0},
       88,
       0,
       0,
       3},
      {"Melee 50 halves the attack term",
       [](Unit&, Unit& t) {
         // Resistance comes before defence: 100 x 0.5 - 12 = 38. The other order would give 44.
         t.resists = {{"physical", 50}};
       },
       0,
       1,
       false,
       {0.5, 0.5, 0.5},
       38,
       FLAG_RESISTED,
       0,
       3},
      {"Melee 100 still takes 1",
       [](Unit&, Unit& t) {
         // The attack term falls to 0 and defence would take it below that, so the floor of 1
         // applies.
         t.resists = {{"physical", 100}};
       },
       0,
       1,
       false,
       {0.5, 0.5, 0.5},
       1,
       FLAG_RESISTED,
       0,
       3},
      {"a weakness of -50: half as much again",
       [](Unit&, Unit& t) {
         // A negative resistance raises the attack term: 100 x 1.5 - 12 = 138.
         t.resists = {{"physical", -50}};
       },
       0,
       1,
       false,
       {0.5, 0.5, 0.5},
       138,
       FLAG_WEAK,
       0,
       3},
      {"raw Melee 160 against 70 Neglect meets 90",
       [](Unit& s, Unit& t) {
         // Neglect comes off the raw figure, before any cap at 100: 160 - 70 = 90, so 1000 x 0.1 -
         // 12 = 88. Capping first would leave 30 and give 688.
         s.atk = 1000;
         t.resists = {{"physical", 160}};
         s.neglect = {{"physical", 70}};
       },
       0,
       1,
       false,
       {0.5, 0.5, 0.5},
       88,
       FLAG_RESISTED,
       0,
       3},
      {"raw Melee 160 against 50 Neglect is still immune",
       [](Unit& s, Unit& t) {
         // 160 - 50 = 110 is still at or over 100, so the hit is worth only the floor of 1, even
         // from an attack of 1000.
         s.atk = 1000;
         t.resists = {{"physical", 160}};
         s.neglect = {{"physical", 50}};
       },
       0,
       1,
       false,
       {0.5, 0.5, 0.5},
       1,
       FLAG_RESISTED,
       0,
       3},
      {"Pierce 20 at half Pierce Resistance takes 10 of Melee 50",
       [](Unit& s, Unit& t) {
         // Pierce Resistance 50 halves both figures: the chance goes from 100 to 50 percent, so
         // 0.49 lands, and the 20 points become 10. Melee 50 then counts as 40, and 100 x 0.6 - 12
         // = 48.
         t.resists = {{"physical", 50}, {"pierce", 50}};
         s.pierce_rate = 100;
         s.pierce_dmg = 20;
       },
       0,
       1,
       false,
       {0.5, 0.5, 0.5, 0.49},
       48,
       FLAG_RESISTED | FLAG_PIERCE,
       0,
       4},
      {"a Pierce roll that fails",
       [](Unit& s, Unit& t) {
         // The same figures with a draw of 0.5, which is not below the halved chance. Melee stays
         // at 50 and the damage at 38.
         t.resists = {{"physical", 50}, {"pierce", 50}};
         s.pierce_rate = 100;
         s.pierce_dmg = 20;
       },
       0,
       1,
       false,
       {0.5, 0.5, 0.5, 0.5},
       38,
       FLAG_RESISTED,
       0,
       4},
      {"a character's Berserk: 1 + 0.00127 x 30 x 30",
       [](Unit& s, Unit&) {
         // The factor is 1 + 0.00127 x 900 = 2.143, and 214.3 - 12 comes out as 202. The draw of
         // 0.19 is just under the 20 percent rate.
         s.berserk_rate = 20;
         s.berserk_dmg = 30;
       },
       0,
       1,
       false,
       {0.5, 0.5, 0.5, 0.19},
       202,
       FLAG_BERSERK,
       0,
       4},
      {"a monster's Berserk: 1 + 9 x 30 / 100",
       [](Unit& s, Unit&) {
         // Changing the type alone switches the formula, so the leader can stand in for a monster.
         // The factor is 3.7, and 370 - 12 = 358.
         s.type = TYPE_MONSTER;
         s.berserk_rate = 20;
         s.berserk_dmg = 30;
       },
       0,
       1,
       false,
       {0.5, 0.5, 0.5, 0.19},
       358,
       FLAG_BERSERK,
       0,
       4},
      {"a negative Berserk Rate spends a draw and never lands",
       [](Unit& s, Unit&) { s.berserk_rate = -5; },
       0,
       1,
       false,
       {0.5, 0.5, 0.5, 0.0},
       88,
       0,
       0,
       4},
      {"a sleeping target is never missed and draws no to-hit",
       [](Unit&, Unit& t) { t.apply(s_sleep); },
       0,
       1,
       false,
       {0.5, 0.5},
       88,
       0,
       0,
       2},
      {"a dodging target: 30 percent, flagged",
       [](Unit&, Unit& t) {
         // The stance sets FLAG_DODGED whether or not the swing lands. Here 0.29 is below 30
         // percent and misses; the next case draws 0.3 and hits with the flag still on.
         t.apply(s_dodge);
         t.gear_dodge = 100;
       },
       0,
       1,
       false,
       {0.29},
       0,
       FLAG_DODGED | FLAG_MISS,
       0,
       1},
      {"a dodging target hit, flagged all the same",
       [](Unit&, Unit& t) { t.apply(s_dodge); },
       0,
       1,
       false,
       {0.3, 0.5, 0.5},
       88,
       FLAG_DODGED,
       0,
       3},
      {"Hit Rate 160 against 105 Dodge misses 45 percent",
       [](Unit& s, Unit& t) {
         // The 105 is the base 5 plus the worn 100. A draw counts as a miss only when it is
         // strictly below the chance, so 0.44 misses here and 0.45 hits in the next case.
         s.hit_rate = 160;
         t.gear_dodge = 100;
       },
       0,
       1,
       false,
       {0.44},
       0,
       FLAG_MISS,
       0,
       1},
      {"Hit Rate 160 against 105 Dodge, the 46th percent",
       [](Unit& s, Unit& t) {
         s.hit_rate = 160;
         t.gear_dodge = 100;
       },
       0,
       1,
       false,
       {0.45, 0.5, 0.5},
       88,
       0,
       0,
       3},
      {"a defending target takes half, rounded half to even (44.5 to 44)",
       [](Unit& s, Unit& t) {
         // The half is taken after defence: (101 - 12) / 2 = 44.5. Rounding halves up would give
         // 45, so this case rules that out.
         s.atk = 101;
         t.apply(s_defend);
       },
       0,
       1,
       false,
       {0.5, 0.5, 0.5},
       44,
       FLAG_DEFENDED,
       0,
       3},
      {"a defending target takes half, rounded half to even (43.5 to 44)",
       [](Unit& s, Unit& t) {
         // (99 - 12) / 2 = 43.5 goes up to 44. Cutting the fraction would give 43, so the two
         // cases together pin the rounding.
         s.atk = 99;
         t.apply(s_defend);
       },
       0,
       1,
       false,
       {0.5, 0.5, 0.5},
       44,
       FLAG_DEFENDED,
       0,
       3},
      {"the second hit of three keeps five sixths and rolls no to-hit",
       none,
       2,
       3,
       false,
       {0.5, 0.5},
       73,
       FLAG_COMBO,
       2 + 3 * 256,
       2},
      {"the first hit of five rolls to hit",
       none,
       1,
       5,
       false,
       {0.5, 0.5, 0.5},
       88,
       FLAG_COMBO,
       1 + 5 * 256,
       3},
      {"the missed first hit of a string carries no place", none, 1, 5, false, {0.0}, 0, FLAG_MISS, 0, 1},
      {"a Counter adds its Counter Damage to the attack term",
       [](Unit& s, Unit&) { s.counter_dmg = 50; },
       0,
       1,
       true,
       {0.5, 0.5, 0.5},
       138,
       FLAG_COUNTER,
       0,
       3},
      {"the last HP: the target stops at 0",
       [](Unit&, Unit& t) { t.hp = 50; },
       0,
       1,
       false,
       {0.5, 0.5, 0.5},
       88,
       FLAG_DIED,
       0,
       3},
      {"a Critical whose attack is below defence lands its whole bonus",
       [](Unit& s, Unit&) { s.atk = 5; },
       0,
       1,
       false,
       {0.5, 0.5, 0.0},
       25,
       FLAG_CRIT,
       0,
       3},
      {"a character's berserk second hit stops at the cap x five sixths",
       [](Unit& s, Unit& t) {
         // Uncut, the factor of 13.7 would pass thirteen million. The result is five sixths of a
         // cap of 2000000, so the cap is applied before the combo share. The three draws are
         // spread, Critical and Berserk, since a second hit rolls no to-hit.
         s.atk = 1000000;
         s.berserk_rate = 100;
         s.berserk_dmg = 100;
         // High enough that the hit does not kill and add FLAG_DIED, yet still within the signed
         // 32 bits in which the event's HP is read.
         t.hp = t.max_hp = 2000000000;
       },
       2,
       2,
       false,
       {0.5, 0.5, 0.5},
       1666667,
       FLAG_BERSERK | FLAG_COMBO,
       2 + 2 * 256,
       3},
      {"a monster's berserk swing is not cut",
       [](Unit& s, Unit& t) {
         // The monster factor at 100 points is 10, so 10000000 - 12 lands whole, far over the cap
         // a character meets.
         s.type = TYPE_MONSTER;
         s.atk = 1000000;
         s.berserk_rate = 100;
         s.berserk_dmg = 100;
         t.hp = t.max_hp = 2000000000;
       },
       0,
       1,
       false,
       {0.5, 0.5, 0.5, 0.5},
       9999988,
       FLAG_BERSERK,
       0,
       4},
  };
  for (const SwingCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scripted rng(c.script);
    // Each case gets a new battle, so no status, HP or flag carries over from the one before.
    Battle b(services, rng, setup());
    Unit& src = b.player();
    Unit& tgt = *probe(b)._monsters()[0];
    plain(src);
    plain(tgt);
    c.prep(src, tgt);
    // Read after prep, because some cases set the target's HP themselves.
    const std::int64_t before = tgt.hp;
    const BattleSteps::Swing s = probe(b)._swing(src, tgt, c.hit, c.total, c.counter);
    EXPECT_EQ(s.damage, c.damage);
    EXPECT_EQ(s.landed, (c.flags & FLAG_MISS) == 0);
    // The HP stops at 0 even where the event reports more damage than the target had left.
    EXPECT_EQ(tgt.hp, std::max<std::int64_t>(0, before - c.damage));
    EXPECT_EQ(u32_at(s.event, 0), src.id);
    EXPECT_EQ(u32_at(s.event, 4), tgt.id);
    EXPECT_EQ(u32_at(s.event, 8), CMD_ATTACK);
    EXPECT_EQ(static_cast<std::int64_t>(u32_at(s.event, 12)), c.damage);
    EXPECT_EQ(u32_at(s.event, 16), c.flags);
    EXPECT_EQ(static_cast<std::int32_t>(u32_at(s.event, 20)), tgt.hp);
    EXPECT_EQ(u32_at(s.event, 24), c.place);
    // The log starts before the battle is built, so this also requires that the constructor draws
    // nothing.
    EXPECT_EQ(rng.calls(), randoms(c.draws));
    EXPECT_EQ(rng.left(), 0u);
  }
}

TEST_F(Fight, ComboStringsAndTheirRolls) {
  struct Case {
    std::int64_t count, rate;
    Script script;
    std::int64_t hits;
  };
  // One draw decides the whole string, all hits or just one. A count of 1 or a rate of 0 draws
  // nothing, while a rate of 150 still spends its draw. At 40 percent 0.39 gives three hits and
  // 0.4 gives one.
  const Case cases[] = {{1, 100, {}, 1},    {3, 0, {}, 1},     {3, 150, {0.99}, 3},
                        {3, 40, {0.39}, 3}, {3, 40, {0.4}, 1}, {9, 100, {0.0}, 7}};
  for (const Case& c : cases) {
    Scripted rng(c.script);
    Battle b(services, rng, setup());
    Unit& u = b.player();
    // The raw count passes through the stats rule first. The last case asks for 9 and ends with a
    // string of 7.
    u.combo_count = rules::stats::combo_count(c.count);
    u.combo_rate = c.rate;
    EXPECT_EQ(probe(b)._combo_hits(u), c.hits) << c.count << " " << c.rate;
    EXPECT_EQ(rng.left(), 0u);
  }
}

TEST_F(Fight, LevelGapsByFightAndPair) {
  struct Case {
    const char* name;
    bool wild, survival, pvp;
    int src, tgt;  // 0 the character, 1 its pet, 2 a monster
    std::int64_t src_level, tgt_level;
    double want;
  };
  // The gap is 0.01 a level either way, around a base of 1, or of 2 when the leader's side hits a
  // monster in a wild fight. So 20 against 10 gives 2 + 0.10 = 2.1, and a pet at 5 against 10
  // gives 2 - 0.05 = 1.95. In survival a monster's negative gap is held at 1.0.
  const Case cases[] = {
      {"neither wild nor survival", false, false, false, 0, 2, 20, 10, 1.0},
      {"a duel", true, false, true, 0, 2, 20, 10, 1.0},
      {"wild, the character over a monster", true, false, false, 0, 2, 20, 10, 2.1},
      {"wild, a pet under a monster", true, false, false, 1, 2, 5, 10, 1.95},
      {"wild, a monster's hit", true, false, false, 2, 0, 5, 10, 0.95},
      {"survival, a monster under its target is never shrunk", false, true, false, 2, 0, 5, 10, 1.0},
      {"survival, a monster over its target", false, true, false, 2, 1, 15, 10, 1.05},
      {"wild, a hit on one's own side", true, false, false, 0, 1, 12, 10, 1.02},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scripted rng{};
    Battle b(services, rng, setup(c.wild));
    b.mark({.survival = c.survival});
    // Set by hand, because this setup has no foes to make the battle a duel. The duel case is wild
    // as well, and still expects 1.0.
    probe(b).pvp() = c.pvp;
    // The order must match the src and tgt numbers of the cases.
    Unit* units[] = {&b.player(), b.pet(), probe(b)._monsters()[0]};
    units[c.src]->level = c.src_level;
    units[c.tgt]->level = c.tgt_level;
    EXPECT_DOUBLE_EQ(probe(b)._gap(*units[c.src], *units[c.tgt]), c.want);
  }
}

TEST_F(Fight, PierceRollsOnlyWhereThereIsMeleeToPierce) {
  struct Case {
    std::int64_t resist, rate, dmg, pierce_resist;
    Script script;
    std::int64_t want;
  };
  // The first four cases have no positive Melee, no rate or no damage, and must draw nothing. With
  // rate 30 and Pierce Resistance 50 the chance is 15 percent: 0.15 fails, 0.14 lands, and half of
  // 25 comes out as 12. Full Pierce Resistance still spends a draw, but not even 0.0 lands.
  const Case cases[] = {{0, 100, 20, 0, {}, 0},       {-50, 100, 20, 0, {}, 0},
                        {50, 0, 20, 0, {}, 0},        {50, 100, 0, 0, {}, 0},
                        {50, 100, 25, 0, {0.99}, 25}, {50, 30, 25, 50, {0.15}, 0},
                        {50, 30, 25, 50, {0.14}, 12}, {50, 100, 25, 100, {0.0}, 0}};
  for (const Case& c : cases) {
    Scripted rng(c.script);
    Battle b(services, rng, setup());
    Unit& s = b.player();
    Unit& t = *probe(b)._monsters()[0];
    s.pierce_rate = c.rate;
    s.pierce_dmg = c.dmg;
    // Only Pierce Resistance is read from the target here. The Melee to pierce is passed to
    // _pierce as an argument.
    t.resists = {{"pierce", c.pierce_resist}};
    EXPECT_EQ(probe(b)._pierce(s, t, c.resist), c.want) << c.resist << " " << c.rate << " " << c.dmg;
    EXPECT_EQ(rng.left(), 0u);
  }
}

// ---- Whole attacks

struct Attack : Fight {
  // Declared before the battle, so it is destroyed after it: the battle goes on drawing from this
  // source through a reference.
  std::unique_ptr<Scripted> rng_;
  std::unique_ptr<Battle> b;
  // These three point into the current battle, and each call of start() sets them anew. A pointer
  // kept from before the call would dangle.
  Unit* hero = nullptr;
  Unit* pup = nullptr;
  Unit* wolf = nullptr;
  Scripted& rng() { return *rng_; }
  void start(Script script) {
    // The old battle must go before the source it refers to is replaced.
    b.reset();
    rng_ = std::make_unique<Scripted>(std::move(script));
    b = std::make_unique<Battle>(services, *rng_, setup());
    hero = &b->player();
    pup = b->pet();
    wolf = probe(*b)._monsters()[0];
    for (Unit* u : {hero, pup, wolf, probe(*b)._monsters()[1]}) plain(*u);
  }
  static std::uint32_t cmd(const EventRecord& e) { return u32_at(e, 8); }
  static std::uint32_t flags(const EventRecord& e) { return u32_at(e, 16); }
};

TEST_F(Attack, AStringWhoseThirdHitKillsStopsThereAndReflectsEachHit) {
  // Combo roll; hits 1 (to-hit, spread, crit), 2 and 3 (spread, crit); no Counter (the
  // target is down); three worn-reflect draws, one per landed hit.
  start({0.0, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5});
  hero->combo_count = 5;
  hero->combo_rate = 100;
  // Each hit keeps five sixths of the one before, so the third is 88 x 25 / 36 = 61. Two hits
  // leave 200 - 161 = 39 HP, the third kills, and hits four and five are never rolled.
  wolf->hp = 200;  // 88 + 73 + 61 = 222
  // A Counter would be certain if the target still stood, so the script having no draw for one
  // shows that the dead do not roll.
  wolf->counter_rate = 100;
  // The chance in percent, then the share of the damage sent back.
  wolf->reflect.physical = {100, 10};
  std::vector<EventRecord> events;
  const EventRecord first = probe(*b)._attack_event(*hero, *wolf, &events);
  // Three swings first, then their three bounces: the reflections follow the whole string and are
  // not mixed in with the hits.
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(first, events[0]);
  for (std::uint32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(cmd(events[k]), CMD_ATTACK);
    // The place goes on naming a string of five, though it ended after three hits.
    EXPECT_EQ(u32_at(events[k], 24), (k + 1) + 5 * 256);
  }
  EXPECT_EQ(flags(events[2]), FLAG_COMBO | FLAG_DIED);
  // The bounces of 88, 73 and 61 at 10 percent.
  const std::uint32_t bounced[] = {9, 7, 6};
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(flags(events[3 + k]), FLAG_REFLECTED);
    EXPECT_EQ(u32_at(events[3 + k], 12), bounced[k]);
  }
  // 8.8, 7.3 and 6.1 round to 9, 7 and 6, which make 22.
  EXPECT_EQ(hero->hp, 1000 - 22);
  EXPECT_EQ(rng().left(), 0u);
}

TEST_F(Attack, AMissedFirstHitIsAPlainMissAndTheCounterStillRolls) {
  // Combo roll, the miss, the Counter roll, the Counter swing (to-hit, spread, crit).
  start({0.0, 0.0, 0.5, 0.5, 0.5});
  hero->combo_count = 3;
  hero->combo_rate = 100;
  wolf->counter_rate = 100;
  wolf->counter_dmg = 50;
  // Applied after start(), since plain() strips every status. _attack_event does not stop a
  // sleeping attacker, so the attack still goes ahead.
  hero->apply(s_sleep);
  std::vector<EventRecord> events;
  probe(*b)._attack_event(*hero, *wolf, &events);
  // The miss ends the string of three at once, leaving the miss, the Counter and the waking.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(flags(events[0]), FLAG_MISS);
  EXPECT_EQ(u32_at(events[0], 24), 0u);
  EXPECT_EQ(flags(events[1]), FLAG_COUNTER);
  EXPECT_EQ(u32_at(events[1], 0), wolf->id);
  // The Counter Damage joins the attack term before defence: 100 + 50 - 12 = 138.
  EXPECT_EQ(u32_at(events[1], 12), 138u);
  // The Counter woke the sleeping attacker (its sleep meant no to-hit draw for the Counter).
  EXPECT_EQ(cmd(events[2]), CMD_STATUS);
  EXPECT_EQ(flags(events[2]), FLAG_STATUS_OFF);
  EXPECT_FALSE(hero->has(sk::ST_SLEEP));
  EXPECT_EQ(wolf->hp, 1000);
  EXPECT_EQ(rng().calls(), randoms(5));
}

TEST_F(Attack, HeldTargetsAndOwnSideSwingsAreNeverCountered) {
  struct Case {
    const char* name;
    Status status;
    Script script;  // the swing's own draws: no to-hit at a sleeper
  };
  // The scripts hold no draw for a Counter, so despite the rate of 100 the roll itself must be
  // skipped, not merely lost.
  const Case cases[] = {{"asleep", s_sleep, {0.5, 0.5}}, {"stunned", s_stun, {0.5, 0.5, 0.5}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.script);
    wolf->counter_rate = 100;
    wolf->apply(c.status);
    std::vector<EventRecord> events;
    probe(*b)._attack_event(*hero, *wolf, &events);
    EXPECT_EQ(rng().left(), 0u);
    // Masked rather than compared whole, because the events may carry other flags, such as the one
    // for a status that ends.
    for (const EventRecord& e : events) EXPECT_EQ(flags(e) & FLAG_COUNTER, 0u);
  }
  // A confused character's swing at its own pet.
  start({0.5, 0.5, 0.5});
  pup->counter_rate = 100;
  EXPECT_FALSE(probe(*b)._counter(*hero, *pup));
  // The check on sides comes before the roll, so none of the three scripted draws is touched.
  EXPECT_EQ(rng().calls().size(), 0u);
}

TEST_F(Attack, AGuardTakesTheWholeAttack) {
  start({0.5, 0.5, 0.5});
  // A defend stance that names another unit makes the pet that unit's guard.
  probe(*b)._set_stance(*pup, CMD_DEFEND, hero->id);
  ASSERT_EQ(pup->guarding, hero->id);
  std::vector<EventRecord> events;
  probe(*b)._attack_event(*wolf, *hero, &events);
  // The guard stepping in is an event of its own, placed before the swing, which then names the
  // pet as its target.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(cmd(events[0]), CMD_DEFEND);
  EXPECT_EQ(flags(events[0]), FLAG_PROTECT);
  EXPECT_EQ(u32_at(events[0], 0), pup->id);
  EXPECT_EQ(u32_at(events[0], 4), hero->id);
  EXPECT_EQ(u32_at(events[1], 4), pup->id);
  EXPECT_EQ(hero->hp, 1000);
  // 100 - 60 = 40 in full: a guard does not get the half that a target defending itself gets.
  EXPECT_EQ(pup->hp, 1000 - 100 + 60);  // the pet's defence: 6 a level
  // One attack uses the guard up, so the next one would reach the character again.
  EXPECT_EQ(pup->guarding, 0u);
}

TEST_F(Attack, WithoutAListOneSwingAndNothingElse) {
  start({0.5, 0.5, 0.5});
  hero->combo_count = 3;
  hero->combo_rate = 100;
  wolf->counter_rate = 100;
  wolf->reflect.physical = {100, 50};
  // With no list to add events to, the combo roll, the Counter and the reflection are all left
  // out, though each is set up above. The three draws are the to-hit, spread and Critical of the
  // one swing.
  const EventRecord e = probe(*b)._attack_event(*hero, *wolf, nullptr);
  EXPECT_EQ(u32_at(e, 12), 88u);
  EXPECT_EQ(wolf->hp, 912);
  EXPECT_EQ(hero->hp, 1000);
  EXPECT_EQ(rng().left(), 0u);
}

TEST_F(Attack, AStringIntoAMirrorSpendsItOnTheFirstHitThenMeetsWornFigures) {
  // Combo roll; hit 1 (to-hit, spread, crit), hit 2 (spread, crit); the first hit's bounce
  // off the mirror draws nothing, the second's worn roll draws once.
  start({0.0, 0.5, 0.5, 0.5, 0.5, 0.5, 0.1});
  hero->combo_count = 2;
  hero->combo_rate = 100;
  wolf->apply({.id = rules::skills::ST_PHYS_REFLECT,
               .behaviour = std::string(sk::B_REFLECT_PHYS),
               .rounds = 3,
               .magnitude = 50});
  // The worn chance of 20 percent is met by the last draw, 0.1. It is rolled only for the second
  // hit, once the mirror is gone.
  wolf->reflect.physical = {20, 10};
  std::vector<EventRecord> events;
  probe(*b)._attack_event(*hero, *wolf, &events);
  // Two swings, the mirror's bounce, the mirror going off, and the worn bounce. The mirror answers
  // one hit, not the whole string.
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(flags(events[2]), FLAG_REFLECTED);
  EXPECT_EQ(u32_at(events[2], 12), 44u);  // half of 88
  EXPECT_EQ(flags(events[3]), FLAG_STATUS_OFF);
  EXPECT_EQ(flags(events[4]), FLAG_REFLECTED);
  EXPECT_EQ(u32_at(events[4], 12), 7u);  // a tenth of 73
  EXPECT_EQ(hero->hp, 1000 - 44 - 7);
  EXPECT_EQ(rng().left(), 0u);
}

}  // namespace
}  // namespace ks2::server::combat::test
