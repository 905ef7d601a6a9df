// A member's units built from the stored records: cells, ids, bars, the fourteen
// resistances, the developer's figures, the pet's unit; members' and watchers' state.
#include <gtest/gtest.h>

#include "core/error.h"
#include "tests/server/combat/battle_fixture.h"
#include "tests/support/combat_probe.h"

namespace ks2::server::combat::test {
namespace {

using Resist = std::vector<std::pair<std::string, std::int64_t>>;

// Adds nothing to the shared fixture; it gives these tests their own suite name while they still
// reach its services.
struct Members : BattleTest {};

TEST_F(Members, CellsAndIdsOfCharactersAndPets) {
  struct Case {
    std::int64_t index, side, uid;
    std::int64_t char_slot, pet_slot;
    std::uint32_t pet_id;
  };
  // A pet's id is 0x8F in the top byte, then the member's index plus 8 for side 1, then the low 16
  // bits of the uid. Index 2 on side 1 gives 2 + 8 = 0x0A, so uid 7 becomes 0x8F0A0007. The seat
  // byte keeps two pets with the same low bits apart, as in the second and third rows.
  const Case cases[] = {
      {0, 0, 0x12345, 0, 1, 0x8F002345u}, {1, 0, 7, 3, 5, 0x8F010007u},   {2, 1, 7, 12, 14, 0x8F0A0007u},
      {3, 0, 0xFFFF, 7, 9, 0x8F03FFFFu},  {4, 1, 1, 16, 18, 0x8F0C0001u},
  };
  for (const Case& c : cases) {
    auto m = BattleSteps::_build_member(services, "ab", character(77), pet_record(c.uid), c.index, c.side);
    SCOPED_TRACE(c.index);
    EXPECT_EQ(m->unit->slot, c.char_slot);
    EXPECT_EQ(m->unit->id, 77u);
    ASSERT_NE(m->pet, nullptr);
    EXPECT_EQ(m->pet->slot, c.pet_slot);
    EXPECT_EQ(m->pet->id, c.pet_id);
    EXPECT_EQ(m->pet->type, TYPE_PET);
    EXPECT_EQ(m->side, FieldSide{c.side});
    ASSERT_EQ(m->fought.size(), 1u);
    // The unit id keeps only 16 bits of the uid (0x12345 becomes 0x2345), so the fought entry
    // carries the full uid to lead back to the stored pet.
    EXPECT_EQ(m->fought[0].uid, c.uid);
    EXPECT_EQ(m->fought[0].unit, m->pet);
  }
  // Index 5 and side 2 are each one past the end: indexes 0 to 4 and sides 0 and 1 are the ones
  // that build above.
  EXPECT_THROW(BattleSteps::_build_member(services, "ab", character(77), std::nullopt, 5, 0),
               core::ValueError);
  EXPECT_THROW(BattleSteps::_build_member(services, "ab", character(77), std::nullopt, 0, 2),
               core::ValueError);
}

TEST_F(Members, BarsEnterCappedOrFull) {
  CharStats s;
  s.max_hp = 4200;
  s.max_mp = 300;
  s.mp_floor = 280;
  services.stats[1] = s;
  struct Case {
    Json hp;
    std::int32_t want;
    bool fallen;
  };
  // Stored health is capped at the maximum (5000 becomes 4200) and fractions are cut, not rounded
  // (17.9 becomes 17). A stored 0 is kept and enters fallen, so it must not be confused with a
  // missing value, which means full.
  const Case cases[] = {{5000, 4200, false}, {nullptr, 4200, false}, {0, 0, true}, {17.9, 17, false}};
  for (const Case& c : cases) {
    Json rec = character(1);
    // The null row leaves the key out of the record altogether, so it covers an absent hp and not
    // a JSON null.
    if (!c.hp.is_null()) rec["hp"] = c.hp;
    auto m = BattleSteps::_build_member(services, "ab", rec, std::nullopt, 0);
    EXPECT_EQ(m->unit->hp, c.want);
    EXPECT_EQ(m->unit->fallen, c.fallen);
    // The spell figure is the maximum less the floor: 300 - 280 = 20.
    EXPECT_EQ(m->unit->spell_mp, 20);
    EXPECT_EQ(m->pet, nullptr);
    EXPECT_FALSE(m->pet_def.has_value());
  }
  // The spell figure never drops below 1 here, whether the floor equals the maximum (300 - 300),
  // passes it (300 - 999) or both are zero.
  for (auto [max_mp, floor, want] : {std::tuple{300, 300.0, 1}, {300, 999.0, 1}, {0, 0.0, 1}}) {
    CharStats t;
    t.max_mp = max_mp;
    t.mp_floor = floor;
    services.stats[1] = t;
    EXPECT_EQ(BattleSteps::_build_member(services, "ab", character(1), std::nullopt, 0)->unit->spell_mp,
              want);
  }
  // A bar that does not fit the fight's 32-bit field is refused at build.
  CharStats huge;
  huge.max_hp = std::int64_t{1} << 40;
  services.stats[1] = huge;
  EXPECT_THROW(BattleSteps::_build_member(services, "ab", character(1), std::nullopt, 0), core::ValueError);
  // A character id of 2^33 doesn't fit the 32-bit unit id and is refused, unlike a pet's uid,
  // which is cut to 16 bits.
  EXPECT_THROW(BattleSteps::_build_member(services, "ab", character(std::int64_t{1} << 33), std::nullopt, 0),
               core::ValueError);
}

TEST_F(Members, TheFourteenResistancesAndTheWornFigures) {
  CharStats s;
  s.level = 10;
  s.def = 100;
  s.gear = {{"res_fire", 30},
            {"res_dark", 200},
            {"drain", 12.7},
            {"crit", 30},
            {"res_crit", 20},
            {"res_pierce", 200},
            {"hit", 7},
            {"dodge", 4},
            {"crit_rate", 5.9},
            {"crit_dmg", 3},
            {"combo_count", 9},
            {"counter_rate", 11},
            {"phys_reflect_rate", 5},
            {"melee_reflect_rate", 2},
            {"magic_reflect_dmg", 40}};
  services.stats[1] = s;
  auto m = BattleSteps::_build_member(services, "ab", character(1), std::nullopt, 0);
  // The list is compared in order, so moving a resistance fails even when the values are right.
  // Dark stops at 160 while pierce keeps its 200, and crit is the sum of two worn figures, 30 + 20
  // = 50. Resistances that nothing worn touches are still listed, at 0.
  const Resist want{{"dark", 160}, {"light", 0}, {"water", 0}, {"fire", 30},   {"physical", 0},
                    {"poison", 0}, {"chaos", 0}, {"stun", 0},  {"sleep", 0},   {"frailty", 0},
                    {"drain", 12}, {"death", 0}, {"crit", 50}, {"pierce", 200}};
  EXPECT_EQ(m->unit->resists, want);
  EXPECT_EQ(m->char_resists, want);
  const Unit& u = *m->unit;
  // Worn figures are added to a base and lose their fractions: 95 + 7 = 102 to hit, and 10 + 5
  // from a worn 5.9 = 15 for the critical rate. The combo count stops at 7 although 9 is worn.
  EXPECT_EQ(u.hit_rate, 102);
  EXPECT_EQ(u.gear_dodge, 4);
  EXPECT_EQ(u.crit_rate, 15);
  EXPECT_EQ(u.crit_dmg, 13);
  EXPECT_EQ(u.combo_count, 7);
  EXPECT_EQ(u.counter_rate, 11);
  // The two physical rates, general and melee, are added: 5 + 2 = 7. Each pair holds the rate
  // first and the damage second.
  EXPECT_EQ(u.reflect.physical, (rules::stats::ReflectPair{7, 0}));
  EXPECT_EQ(u.reflect.magic, (rules::stats::ReflectPair{0, 40}));
  EXPECT_DOUBLE_EQ(u.defence(), 42.0);
  EXPECT_EQ(u.file, 7);
  EXPECT_EQ(u.loyalty, 100);

  // The cap applies to the sum and not to each part: 100 + 100 = 200 comes out as 160.
  s.gear = {{"crit", 100}, {"res_crit", 100}};
  services.stats[1] = s;
  EXPECT_EQ(figure(BattleSteps::_build_member(services, "ab", character(1), std::nullopt, 0)->unit->resists,
                   "crit"),
            160);
}

TEST_F(Members, TheDevelopersFiguresReplaceTheBuiltOnes) {
  CharStats s;
  s.gear = {{"res_fire", 30}, {"crit_rate", 10}, {"hit", 7}, {"combo_count", 2}};
  services.stats[1] = s;
  Json rec = character(1);
  // The flag replaces figures after the normal build instead of adding to them, so the gear above
  // is there to show what gets lost: fire 30 becomes 150, and the combo count of 2 becomes 7.
  rec["gm"] = true;
  auto m = BattleSteps::_build_member(services, "ab", rec, pet_record(3), 0);
  for (const auto& [key, value] : m->unit->resists) EXPECT_EQ(value, 150) << key;
  // The loop above would pass on an empty list, so the count has to be checked as well.
  EXPECT_EQ(m->unit->resists.size(), 14u);
  const Unit& u = *m->unit;
  EXPECT_EQ(u.crit_rate, 100);  // not 110
  EXPECT_EQ(u.crit_dmg, 100);
  EXPECT_EQ(u.berserk_rate, 100);
  EXPECT_EQ(u.combo_rate, 100);
  EXPECT_EQ(u.combo_count, 7);
  EXPECT_EQ(u.counter_dmg, 100);
  EXPECT_EQ(u.hit_rate, 102);  // kept
  EXPECT_EQ(u.file, 159);
  // Its pet is built like any other.
  EXPECT_EQ(m->pet->crit_rate, rules::stats::CRIT_RATE);
}

TEST_F(Members, APetsUnitComesFromItsOwnRecordAndSpecies) {
  rules::pets::PetStats ps;
  ps.max_hp = 300;
  ps.max_mp = 80;
  ps.mp_floor = 70;
  ps.atk = 44;
  ps.spd = 21;
  services.pets[9] = ps;
  // The sheet and the resistances come from the species entry, while health, magic, loyalty and
  // name come from the pet's own record.
  services.kinds[1] = {{"id", 1}, {"file", 42}, {"resist", {{"water", 25}}}};
  Json rec = pet_record(9);
  rec["hp"] = 999;
  rec["mp"] = 10;
  rec["loyalty"] = 59;
  // Set far from the loyalty of 59, so reading the wrong key would show.
  rec["intimacy"] = 1;
  auto m = BattleSteps::_build_member(services, "ab", character(1), rec, 1);
  const Unit& p = *m->pet;
  EXPECT_EQ(p.name, "Pup");
  // The stored 999 is capped at the pet's maximum of 300, as a character's health is.
  EXPECT_EQ(p.hp, 300);
  EXPECT_EQ(p.mp, 10);
  EXPECT_EQ(p.level, 5);
  EXPECT_EQ(p.file, 42);
  // Worked out as 80 - 70 from the pet's own stats; that it equals the stored mp of 10 is a
  // coincidence of these numbers.
  EXPECT_EQ(p.spell_mp, 10);
  EXPECT_EQ(p.loyalty, 59);
  EXPECT_EQ(figure(p.resists, "water"), 25);
  EXPECT_EQ(figure(p.resists, "fire", -1), -1);  // never its owner's
  EXPECT_DOUBLE_EQ(p.defence(), 30.0);

  // A species the pet rules do not know: sheet 0, still fights; a record without a name.
  Json stray = {{"uid", 4}, {"species", 99}};
  auto n = BattleSteps::_build_member(services, "ab", character(1), stray, 0);
  EXPECT_EQ(n->pet->file, 0);
  EXPECT_EQ(n->pet->name, "Pet");
  EXPECT_EQ(n->pet->level, 1);
  // A missing species or name has a fallback, but a missing uid is refused, as nothing could then
  // tie the unit to its stored pet.
  EXPECT_THROW(BattleSteps::_build_member(services, "ab", character(1), Json{{"name", "x"}}, 0),
               core::ValueError);
}

TEST_F(Members, StandingActiveAndOut) {
  auto m = BattleSteps::_build_member(services, "ab", character(1), pet_record(3), 0);
  EXPECT_EQ(m->acked, 0);
  // The second number starts at -1, so that segment 0 isn't taken for one already played.
  EXPECT_EQ(m->seg_played, (std::pair<std::int64_t, std::int64_t>{0, -1}));
  EXPECT_EQ(m->rumor_left, -1);
  EXPECT_FALSE(m->order || m->latest);
  m->unit->hp = 0;
  // One unit with health is enough: the pet alone keeps its member standing and active.
  EXPECT_TRUE(m->standing() && m->active());
  m->pet->hp = 0;
  // Being down is not being out. With both units at 0 the member is neither standing nor active,
  // yet out() stays false until it has fled.
  EXPECT_FALSE(m->standing() || m->active() || m->out());
  m->unit->hp = 5;
  m->fled = true;
  EXPECT_TRUE(m->out());
  // Health of 5 would keep the member standing, but having fled overrides that for active().
  EXPECT_FALSE(m->active());
  EXPECT_EQ(m->units().size(), 2u);
  m->recall_pet();
  EXPECT_EQ(m->units(), UnitList{m->unit});
  EXPECT_EQ(m->fought.size(), 1u);  // a recalled pet stays fought
  EXPECT_THROW(BattleSteps::_build_member(services, "ab", Json{{"name", "x"}, {"class", 0}}, std::nullopt, 0),
               core::ValueError);

  // A pet record without a pet unit, or the reverse, fields nothing fought.
  auto lone_unit = [] {
    // Hands over a fresh unit on each call, because Member takes ownership of what it is given.
    UnitOptions o;
    o.id = 1;
    return std::make_unique<Unit>(o);
  };
  Member record_only("ab", character(1), lone_unit(), pet_record(3), nullptr);
  EXPECT_TRUE(record_only.fought.empty());
  EXPECT_EQ(record_only.units().size(), 1u);
  // A fought entry pairs a uid with a unit, so it needs both halves. The unit without a record
  // still takes its place in units(), which is why the count is 2.
  Member unit_only("ab", character(1), lone_unit(), std::nullopt, lone_unit());
  EXPECT_TRUE(unit_only.fought.empty());
  EXPECT_EQ(unit_only.units().size(), 2u);
}

TEST_F(Members, WatchersReadTheirRecord) {
  auto conn = std::make_shared<ConnView>();
  Watcher w(conn, "cd", Json{{"id", 5}}, 12);
  EXPECT_EQ(w.char_id, 5);
  EXPECT_EQ(w.name, "");
  EXPECT_EQ(w.reborn, 0);
  EXPECT_EQ(w.acked, 0);
  EXPECT_EQ(w.seg_played.second, -1);
  // An id stored as text is converted to a number, while a record with no id at all is refused
  // below.
  Watcher v(conn, "cd", Json{{"id", "6"}, {"name", "Ann"}, {"reborn", 2}}, 3);
  EXPECT_EQ(v.char_id, 6);
  EXPECT_EQ(v.name, "Ann");
  EXPECT_EQ(v.reborn, 2);
  EXPECT_THROW(Watcher(conn, "cd", Json{{"name", "x"}}, 1), core::ValueError);
}

}  // namespace
}  // namespace ks2::server::combat::test
