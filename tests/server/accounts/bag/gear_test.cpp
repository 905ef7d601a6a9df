/*
 * Checks what wearing a piece does to a character's record: the stats it yields, the gate it must
 * pass, and the moves between bag and worn set. Each test edits the live record by hand, calls the
 * equip or unequip functions by account, character and slot, then reads the same record back. A
 * worn piece is spread over the equipment, sockets and holy maps under its slot name, while in the
 * bag its gems and holy lines sit inside the entry, so most swap checks look at both sides.
 */
#include "server/accounts/bag/gear.h"

#include <gtest/gtest.h>

#include "rules/pets/stats.h"
#include "tests/server/accounts/bag_fixture.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;

constexpr std::int64_t AGILE_RING = 9501;   // ring, +100 Agility, +40 Strength
constexpr std::int64_t STRONG_RING = 9502;  // ring, asks 60 Strength
constexpr std::int64_t CURSED = 9503;       // necklace, curse 10000 exp
constexpr std::int64_t RODE_CURSED = 9504;  // necklace for the Rode only, cursed
constexpr std::int64_t ARMOR = 9505;        // armor (the rig's bars: +100 health)
constexpr std::int64_t SWORD_A = 9506;      // weapon

// Adds a small item table to the rig. The base SetUp has to run first, since put_items and live()
// work on what it prepares.
struct Gear : BagRig {
  void SetUp() override {
    BagRig::SetUp();
    auto piece = [](std::int64_t id, const char* name, Json equip) {
      Json e = ks2::test::ItemTablesTest::entry(id, name);
      // The table calls these pieces unstackable, but the tests write stacks of three straight
      // into the bag, so equipping has to cope with a quantity above one.
      e["stackable"] = false;
      e["max_stack"] = 1;
      e["equip"] = std::move(equip);
      return e;
    };
    Json cursed = piece(CURSED, "Mysterious Necklace", {{"slot", "necklace"}});
    cursed["curse"] = Json{{"exp", 10000}};
    Json rode = piece(RODE_CURSED, "Rode Charm", {{"slot", "necklace"}, {"class", 3}});
    rode["curse"] = Json{{"exp", 10000}};
    put_items("gear.json",
              Json::array({
                  piece(AGILE_RING, "Agile Ring", {{"slot", "ring"}, {"bonus", {{"dex", 100}, {"str", 40}}}}),
                  piece(STRONG_RING, "Strong Ring", {{"slot", "ring"}, {"str", 60}}),
                  cursed,
                  rode,
                  piece(ARMOR, "Plain Armor", {{"slot", "armor"}}),
                  piece(SWORD_A, "Plain Sword", {{"slot", "weapon"}}),
              }));
    live()["exp"] = 3000;
  }
  Json one(std::int64_t type, std::int64_t qty = 1) { return Json{{"type", type}, {"qty", qty}}; }
};

TEST_F(Gear, DerivedStats) {
  const Json& c = live();
  // The baseline comes straight from the rules with an empty bonus map, so equality below means
  // that nothing extra was added.
  const auto plainly =
      rules::stats::compute_stats(0, 10, 0, rules::pets::allocation_of(c["allocated"]), {}, 0);
  const auto s = char_stats(*rig, c);
  EXPECT_EQ(s.max_hp, plainly.max_hp);
  EXPECT_EQ(s.atk, plainly.atk);

  Json gm = c;
  // The gm flag replaces health, mana, attack and speed with fixed figures, while defence keeps
  // its computed value.
  gm["gm"] = true;
  const auto g = derived_stats(gm);
  EXPECT_EQ(g.max_hp, 1000000);
  EXPECT_EQ(g.max_mp, 1000000);
  EXPECT_EQ(g.atk, 1000000);
  EXPECT_EQ(g.spd, 50000);
  EXPECT_EQ(g.def, plainly.def);

  Json blessed = c;
  const auto b = derived_stats(blessed, [](const Json&) { return rules::stats::BonusMap{{"hp", 77}}; });
  EXPECT_EQ(b.max_hp, plainly.max_hp + 77);
}

TEST_F(Gear, TheStoresBarsReadTheDerivedStats) {
  Json c = live();
  c["equipment"] = Json{{"ring", AGILE_RING}};
  const Blessing blessing = [](const Json&) { return rules::stats::BonusMap{{"hp", 50}}; };
  // Just the blessing is supplied; the char_stats that with_defaults fills in must carry it, so
  // its health matches derived_stats called with the same blessing.
  const Services s = with_defaults({.guild_blessing = blessing});
  EXPECT_EQ(s.char_stats(c).max_hp, derived_stats(c, blessing).max_hp);
  EXPECT_EQ(default_char_stats(c).max_mp, derived_stats(c).max_mp);
  EXPECT_GT(derived_stats(c).spd, derived_stats(live()).spd);  // the ring's Agility counts
}

TEST_F(Gear, GateTotals) {
  Json c = live();
  c["level"] = 0;
  // Level 0 is treated as level 1 in the totals.
  Json one_level = c;
  one_level["level"] = 1;
  EXPECT_EQ(stat_points_of(c), stat_points_of(one_level));
  c = live();
  const auto bare = stat_points_of(c);
  c["equipment"] = Json{{"ring", AGILE_RING}};
  const Json worn = c["equipment"];
  EXPECT_EQ(stat_points_of(c).at("dex"), bare.at("dex") + 100);
  EXPECT_EQ(stat_points_of(c).at("str"), bare.at("str") + 40);
  EXPECT_EQ(strength_of(c), bare.at("str") + 40);
  // Naming a slot leaves its piece out of the sum, so without the ring the totals fall back to the
  // bare ones. An unworn slot changes nothing, and the record itself must keep the ring.
  EXPECT_EQ(stat_points_of(c, "ring"), bare);
  EXPECT_EQ(stat_points_of(c, "boots"), stat_points_of(c));
  EXPECT_EQ(c["equipment"], worn);
}

TEST_F(Gear, WearAndSwapOnStacksOfOneAndThree) {
  struct Case {
    const char* name;
    std::int64_t stack;
    bool worn_before;
    std::int64_t free_slots;  // besides the slots the case uses
    std::optional<std::string_view> refusal;
    Json slot0_after;  // null: empty
    std::optional<std::int64_t> old_piece_at;
  };
  // A single piece vacates its own slot, so the old ring can take slot 0 even in a full bag. A
  // stack of three keeps slot 0 with 2 left, so the old ring needs another free slot: slot 1 when
  // there is room, a refusal when there is none.
  const std::vector<Case> cases{
      {"one piece onto an empty doll", 1, false, 10, std::nullopt, nullptr, std::nullopt},
      {"one of three onto an empty doll", 3, false, 10, std::nullopt, Json{{"type", AGILE_RING}, {"qty", 2}},
       std::nullopt},
      {"one piece swaps in place in a full bag", 1, true, 0, std::nullopt,
       Json{{"type", STRONG_RING}, {"qty", 1}, {"gems", {34001}}}, 0},
      {"one of three swaps out to a free slot", 3, true, 10, std::nullopt,
       Json{{"type", AGILE_RING}, {"qty", 2}}, 1},
      {"one of three cannot swap into a full bag", 3, true, 0, REFUSE_BAG_FULL,
       Json{{"type", AGILE_RING}, {"qty", 3}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All rows share one record, so what the previous row wore is cleared first.
    Json& me = live();
    me.erase("equipment");
    me.erase("sockets");
    me.erase("holy");
    bag() = Json::object();
    // With 10 free slots, 85 fillers from slot 11 up leave 1 to 10 open; with 0, 95 fillers from
    // slot 1 close the bag. Slot 0 is set by the next line.
    fill(96 - 1 - c.free_slots, 1 + c.free_slots);
    bag()["0"] = Json{{"type", AGILE_RING}, {"qty", c.stack}};
    if (c.worn_before) {
      live()["equipment"] = Json{{"ring", STRONG_RING}};
      live()["sockets"] = Json{{"ring", {34001}}};
    }
    const Json before = live();
    const auto saves0 = saves();
    const Outcome got = equip_from_slot(*rig, id, CHAR, 0);
    ASSERT_TRUE(got.record);
    EXPECT_EQ(got.refusal, c.refusal ? std::optional<std::string>(*c.refusal) : std::nullopt);
    // A refusal must come before any change: the record stays equal to its copy and no save is
    // made.
    if (c.refusal) {
      EXPECT_EQ(live(), before);
      EXPECT_EQ(saves(), saves0);
      continue;
    }
    EXPECT_EQ(saves() - saves0, 1u);
    EXPECT_EQ(live()["equipment"]["ring"], AGILE_RING);
    // The Agile Ring came without gems, so the old ring's socket entry has to go, or the new ring
    // would appear to hold 34001.
    EXPECT_FALSE(live()["sockets"].contains("ring"));
    if (c.slot0_after.is_null()) {
      EXPECT_FALSE(bag().contains("0"));
    } else {
      EXPECT_EQ(bag()["0"], c.slot0_after);
    }
    if (c.old_piece_at) {
      EXPECT_EQ(bag()[std::to_string(*c.old_piece_at)],
                (Json{{"type", STRONG_RING}, {"qty", 1}, {"gems", {34001}}}));
    }
  }
}

TEST_F(Gear, GemsAndLinesTravelWithThePiece) {
  // Both swords have the same type, so their gems and holy lines are what tells them apart after
  // the swap.
  bag()["0"] = Json{{"type", SWORD_A}, {"qty", 1}, {"gems", {34001, 34002}}, {"holy", {{"lines", {1}}}}};
  live()["equipment"] = Json{{"weapon", SWORD_A}};
  live()["sockets"] = Json{{"weapon", {34005}}};
  ASSERT_FALSE(equip_from_slot(*rig, id, CHAR, 0).refusal);
  EXPECT_EQ(live()["sockets"]["weapon"], Json::array({34001, 34002}));
  EXPECT_EQ(live()["holy"]["weapon"], (Json{{"lines", {1}}}));
  EXPECT_EQ(bag()["0"], (Json{{"type", SWORD_A}, {"qty", 1}, {"gems", {34005}}}));
  EXPECT_EQ(sockets_for(*rig, id, CHAR).at("weapon"), Json::array({34001, 34002}));
  EXPECT_EQ(holy_for(*rig, id, CHAR).size(), 1u);

  // A piece without gems over a gemmed one leaves no socket entry.
  bag()["0"] = one(SWORD_A);
  ASSERT_FALSE(equip_from_slot(*rig, id, CHAR, 0).refusal);
  EXPECT_FALSE(live()["sockets"].contains("weapon"));
  EXPECT_FALSE(live()["holy"].contains("weapon"));
  EXPECT_EQ(bag()["0"]["gems"], Json::array({34001, 34002}));

  const Unequipped off = unequip(*rig, id, CHAR, "weapon");
  EXPECT_FALSE(off.refusal);
  // Slot 0 still holds the gemmed sword, so the piece taken off lands in slot 1, as a bare entry
  // without gems or holy keys.
  EXPECT_EQ(off.bag_slot, 1);
  EXPECT_EQ(bag()["1"], one(SWORD_A));
  EXPECT_TRUE(sockets_for(*rig, id, CHAR).empty());
  EXPECT_TRUE(equipment_for(*rig, id, CHAR).empty());
  EXPECT_TRUE(equipment_for(*rig, id, 99).empty());
}

TEST_F(Gear, CurseOnStacksOfOneAndThree) {
  for (std::int64_t stack : {1, 3}) {
    SCOPED_TRACE(stack);
    // The first pass leaves exp at 0, so it is set again for the second. The curse asks 10000 but
    // only 3000 is there: exp stops at 0 and the level stays. One piece is used up without being
    // worn, so a stack of three keeps 2.
    live()["exp"] = 3000;
    live()["level"] = 10;
    bag()["2"] = one(CURSED, stack);
    test::LogCapture log;
    const Outcome got = equip_from_slot(*rig, id, CHAR, 2);
    EXPECT_FALSE(got.refusal);
    EXPECT_EQ(live()["exp"], 0);
    EXPECT_EQ(live()["level"], 10);
    EXPECT_FALSE(live().contains("equipment") && live()["equipment"].contains("necklace"));
    if (stack == 1) {
      EXPECT_FALSE(bag().contains("2"));
    } else {
      EXPECT_EQ(bag()["2"], one(CURSED, 2));
    }
    EXPECT_TRUE(
        log.contains("equip_from_slot: id=2 put on cursed item 9503 -- 3000 exp struck off, the piece gone"));
  }
  // A cursed piece the character may not wear stays in the bag.
  bag()["3"] = one(RODE_CURSED);
  live()["exp"] = 500;
  // The class gate is tested before the curse, so a refused piece costs no exp.
  EXPECT_EQ(equip_from_slot(*rig, id, CHAR, 3).refusal, "Rode only");
  EXPECT_EQ(live()["exp"], 500);
  EXPECT_EQ(bag()["3"], one(RODE_CURSED));
}

TEST_F(Gear, TheGateCountsThePieceBeingReplaced) {
  // Strength 10 (level) + 40 from the worn Agile Ring; the Strong Ring asks 60.
  live()["allocated"] = Json{{"str", 15}};
  live()["equipment"] = Json{{"ring", AGILE_RING}};
  bag()["0"] = one(STRONG_RING);
  // Strength is 10 + 15 + 40 = 65 while the Agile Ring is on, enough for 60 even though that ring
  // is the one coming off. With the equipment emptied below it is 25, and the same piece is
  // refused.
  EXPECT_FALSE(equip_from_slot(*rig, id, CHAR, 0).refusal);
  // The swap left the Agile Ring in slot 0, so a Strong Ring is put there again.
  bag()["0"] = one(STRONG_RING);
  live()["equipment"] = Json::object();
  EXPECT_EQ(equip_from_slot(*rig, id, CHAR, 0).refusal, "requires 60 Strength");
  EXPECT_EQ(equip_from_slot(*rig, id, CHAR, 40).refusal, REFUSE_EMPTY_SLOT);
  EXPECT_EQ(equip_from_slot(*rig, id, 99, 0).refusal, "no character");
}

TEST_F(Gear, TakingOffLowersTheBars) {
  bag()["0"] = one(ARMOR);
  live()["hp"] = 1200;
  ASSERT_FALSE(equip_from_slot(*rig, id, CHAR, 0).refusal);
  EXPECT_EQ(live()["hp"], 1200);  // putting on never raises
  // The armor lifts the health limit from 1200 to 1300, so this fills the bar; taking the armor
  // off must cut it back to 1200.
  live()["hp"] = 1300;
  EXPECT_EQ(unequip(*rig, id, CHAR, "armor").bag_slot, 0);
  EXPECT_EQ(live()["hp"], 1200);

  EXPECT_EQ(unequip(*rig, id, CHAR, "armor").refusal, REFUSE_NOTHING_WORN);
  live()["equipment"] = Json{{"armor", ARMOR}};
  // With no slot to receive it, the armor has to stay worn.
  fill(96);
  const Unequipped full = unequip(*rig, id, CHAR, "armor");
  EXPECT_EQ(full.refusal, REFUSE_BAG_FULL);
  EXPECT_EQ(live()["equipment"]["armor"], ARMOR);
  EXPECT_EQ(unequip(*rig, id, 99, "armor").refusal, "no character");
}

TEST_F(Gear, ClampAndStrike) {
  struct Case {
    Json hp;
    Json expect;
  };
  // Health is held between 0 and the limit of 1200, and decimal text becomes a number. A missing
  // mp is not created.
  for (const Case& c : std::vector<Case>{{-5, 0}, {5000, 1200}, {"700", 700}}) {
    Json r = live();
    r["hp"] = c.hp;
    r.erase("mp");
    _clamp_vitals(*rig, r);
    EXPECT_EQ(r["hp"], c.expect);
    EXPECT_FALSE(r.contains("mp"));
  }
  struct Strike {
    Json exp;
    std::int64_t amount;
    std::int64_t struck;
    std::int64_t left;
  };
  // The amount struck is capped by the exp present: 10000 against 3000 takes 3000. A negative
  // amount takes nothing, and missing or negative exp counts as 0 and is written back as 0.
  for (const Strike& s : std::vector<Strike>{{3000, 10000, 3000, 0},
                                             {5000, 200, 200, 4800},
                                             {50, -3, 0, 50},
                                             {nullptr, 10, 0, 0},
                                             {-7, 10, 0, 0}}) {
    Json r = Json::object();
    if (!s.exp.is_null()) r["exp"] = s.exp;
    EXPECT_EQ(strike_exp(r, s.amount), s.struck);
    EXPECT_EQ(r["exp"], s.left);
  }
}

}  // namespace
}  // namespace ks2::server::accounts
