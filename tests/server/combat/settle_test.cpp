// Settlement as whole fights against the in-memory store: victory, defeat, flight, a
// fled member, a duel and a guild war, their store writes in order and their FightEnd
// bytes (held against the shared golden bodies the client's reader reads back); a second
// call, a store failing on one member and the retry, a crash before and after the save.
#include <gtest/gtest.h>

#include "core/bytes.h"
#include "rules/pets/pets.h"
#include "rules/pets/stats.h"
#include "rules/stats/stats.h"
#include "tests/server/combat/battle_fixture.h"
#include "tests/support/battle_store.h"
#include "tests/support/combat_probe.h"
#include "tests/support/fight_golden.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::combat::test {
namespace {

using Calls = std::vector<std::string>;
using Bodies = std::map<std::int64_t, core::Bytes>;

// Sixteen fields of four bytes in the order of the body, which is where the 64 bytes come from.
// The tests fill it by position, so moving a field here means changing every expected value with
// it.
struct End {
  std::uint32_t mode, exp, levels, level;
  std::int32_t hp, mp;
  std::uint32_t unspent;
  std::uint32_t pet_uid, pet_exp, pet_levels, pet_level;
  std::int32_t pet_hp, pet_mp;
  std::uint32_t lifespan, gold, talent;
  friend bool operator==(const End&, const End&) = default;
};
// The reads must run in field order. The comma operator guarantees that from left to right. The
// size check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
End read_end(const core::Bytes& b) {
  EXPECT_EQ(b.size(), 64u);
  core::ByteReader r(b);
  End e{};
  e.mode = r.u32(), e.exp = r.u32(), e.levels = r.u32(), e.level = r.u32(), e.hp = r.i32(), e.mp = r.i32();
  e.unspent = r.u32(), e.pet_uid = r.u32(), e.pet_exp = r.u32(), e.pet_levels = r.u32(),
  e.pet_level = r.u32();
  e.pet_hp = r.i32(), e.pet_mp = r.i32(), e.lifespan = r.u32(), e.gold = r.u32(), e.talent = r.u32();
  return e;
}

// The battle is declared last, so it is destroyed before the generator and the store it works
// with.
struct Settle : BattleTest {
  ks2::test::MemoryBattleStore store;
  std::unique_ptr<rules::rng::Scripted> rng;
  std::unique_ptr<Battle> b;
  Settle() { services.store_ = &store; }

  // Characters 1 (pet 9), 2 and 3 against three monsters worth 100, 120 and 80, or a duel
  // of 1 and 2 against 4.
  void build(bool duel = false, std::vector<rules::rng::Scripted::Value> script = {}) {
    // The old battle goes first, because it was built on the generator that the next line
    // replaces.
    b.reset();
    rng = std::make_unique<rules::rng::Scripted>(std::move(script));
    BattleSetup s;
    s.identity_hex = "aa";
    s.character = character(1);
    s.pet = pet_record(9);
    s.others = {{"bb", character(2, "Mate"), std::nullopt}};
    if (duel) {
      s.foes = {{"dd", character(4, "Foe"), std::nullopt}};
    } else {
      s.others.push_back({"cc", character(3, "Third"), std::nullopt});
      s.monsters = {monster(1), monster(2), monster(3)};
    }
    b = std::make_unique<Battle>(services, *rng, s);
    if (!duel) {
      // The fraction is there on purpose: 80.9 counts as 80, so the party's sum is 100 + 120 + 80
      // = 300.
      probe(*b).enemy_defs() = {Json{{"exp", 100}}, Json{{"exp", 120}}, Json{{"exp", 80.9}}};
    }
    // Puts the stored records back to their starting point at every build, so whatever an earlier
    // settlement wrote to them is gone. The list of store calls is not cleared here.
    for (std::int64_t id : {1, 2, 3, 4}) {
      store.characters[id] = Json{{"id", id},      {"name", id == 1 ? "Hero" : "Other"},
                                  {"level", 10},   {"hp", 400},
                                  {"mp", 60},      {"unspent_points", 3},
                                  {"max_hp", 500}, {"max_mp", 100}};
    }
    Json pet = pet_record(9);
    pet["lifespan"] = 20, pet["hp"] = 250, pet["mp"] = 30, pet["max_hp"] = 300;
    store.pets[1][9] = pet;
    // The fight's bars differ from the stored ones, 200 against 400 HP and 40 against 60 MP, and
    // the pet's do as well. An expected value thus shows which of the two was reported.
    for (Member* m : b->fighters()) m->unit->hp = 200, m->unit->mp = 40;
    b->pet()->hp = 120, b->pet()->mp = 10;
  }
  // Runs finish_all and completes its save.
  Battle::Settled settle(std::uint32_t mode) {
    // Stays empty until the callback runs, so the two checks around complete_save pin the moment
    // the result is handed out.
    std::optional<Battle::Settled> got;
    b->finish_all(mode, [&](Battle::Settled s) { got = std::move(s); });
    EXPECT_FALSE(got) << "nothing is handed out before the save is on disk";
    store.complete_save();
    EXPECT_TRUE(got);
    // A failed EXPECT does not stop the helper, so a missing result is answered with an empty one
    // instead of being dereferenced.
    return got ? std::move(*got) : Battle::Settled{};
  }
};

TEST_F(Settle, AWonFightAgainstMonstersPaysEveryMemberTheWholePayout) {
  build();
  // A fixed figure: no curve, the same to every member; the pet takes its share of it.
  probe(*b).fixed_exp() = 300;
  ks2::test::LogCapture log;
  const Battle::Settled s = settle(END_VICTORY);
  ASSERT_EQ(s.bodies.size(), 3u);
  // The pet gets 300 x 1.25 = 375. HP and MP are those the fight left, the lifespan drops from 20
  // to 19, and the zeros at the end are gold and talent.
  EXPECT_EQ(read_end(s.bodies.at(1)),
            (End{END_VICTORY, 300, 0, 10, 200, 40, 3, 9, 375, 0, 5, 120, 10, 19, 0, 0}));
  EXPECT_EQ(read_end(s.bodies.at(2)), (End{END_VICTORY, 300, 0, 10, 200, 40, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(ks2::test::hex_of(s.bodies.at(1)), ks2::test::fight_golden::FIGHT_END_VICTORY);
  // Each member is written in full before the next: exp, then vitals, then the pet. One save
  // closes the whole settlement, not one per member.
  EXPECT_EQ(store.calls, (Calls{"grant_exp 1 300", "set_vitals 1 200 40", "grant_pet_exp 1 9 375",
                                "set_pet_vitals 1 9 120 10", "spend_pet_lifespan 1 9",
                                "grant_pet_intimacy 1 9 5", "grant_exp 2 300", "set_vitals 2 200 40",
                                "grant_exp 3 300", "set_vitals 3 200 40", "save"}));
  EXPECT_EQ(probe(*b).party_exp(), 300) << "each monster once, its exp cut to a whole number";
  EXPECT_TRUE(log.contains("fight exp: Hero (id=1) lv 10 rb 0 fight 0: pack of 3, 300 raw exp, curve"));
  EXPECT_TRUE(log.contains("-> char 300, pet 375 (uid 9)"));
}

TEST_F(Settle, WildGoldTheTokenALevelUpAndADownMember) {
  // A single draw, for the gold roll of the third member. The two above the band get a fixed 300
  // gold without one.
  build(false, {std::uint64_t{500}});
  probe(*b).wild() = true;
  probe(*b).exp_band() = Json{{"floor", 1}, {"ceiling", 9}};  // every character is above it: the token
  b->members()[1]->unit->hp = 0;                              // down: gold but no exp, HP 1
  b->members()[2]->unit->level = 5;                           // inside: the gold roll
  store.characters[1]["exp"] = 990;                           // 40 more is a level
  store.characters[3]["level"] = 5;
  store.characters[3]["exp"] = 0;
  const Battle::Settled s = settle(END_VICTORY);
  const End hero = read_end(s.bodies.at(1));
  EXPECT_EQ(hero.exp, 40u);
  EXPECT_EQ(hero.levels, 1u);
  EXPECT_EQ(hero.level, 11u);
  EXPECT_EQ(hero.hp, 500) << "a level-up's refilled bars, not the fight's";
  EXPECT_EQ(hero.gold, 300u);
  // The pet, inside the band, is paid off the party's 300 on the wild curve.
  const Json pet = pet_record(9);
  // 375 is the party's 300 with the pet's share of 1.25. The expected figure is cut to a whole
  // number after each factor, because one cut at the end could come out a point higher.
  double won = 375.0 * rules::stats::exp_scale(5, rules::pets::reborn_of(pet));
  won = static_cast<double>(static_cast<std::int64_t>(won));
  // On the wild curve the factor is 2 instead of 1.25, so the share already in the figure is
  // divided out first. The arguments are the pet's level, 5, and its owner's, 10.
  if (rules::pets::wild_exp_applies(5, 10)) {
    won =
        static_cast<double>(static_cast<std::int64_t>(won * 2.0 / 1.25 * rules::pets::wild_catch_up(5, 10)));
  }
  EXPECT_EQ(hero.pet_exp, static_cast<std::uint32_t>(won));
  const End down = read_end(s.bodies.at(2));
  EXPECT_EQ(down.exp, 0u);
  EXPECT_EQ(down.hp, 1);
  EXPECT_EQ(down.gold, 300u);
  EXPECT_EQ(read_end(s.bodies.at(3)).gold, 3000u);
  EXPECT_EQ(rng->left(), 0u);
}

TEST_F(Settle, DefeatFlightAndAFledMember) {
  struct Case {
    const char* name;
    std::uint32_t mode;
    std::int32_t hp;
    const char* golden;
  };
  const Case cases[] = {
      {"a defeat: HP 1, the MP the fight left", END_DEFEAT, 1, ks2::test::fight_golden::FIGHT_END_DEFEAT},
      {"a flight: the fight's HP", END_FLED, 200, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // build leaves the recorded calls alone, so without this the second case would also see those
    // of the first.
    store.calls.clear();
    build();
    b->members()[1]->fled = true;
    // A pet that fell: its death is written as a call of its own after the other pet writes, and
    // it is reported and stored at 1 HP rather than 0.
    b->pet()->deaths = 1;
    b->pet()->hp = 0;
    const Battle::Settled s = settle(c.mode);
    EXPECT_EQ(s.bodies.size(), 2u);
    EXPECT_FALSE(s.bodies.contains(2)) << "a member that fled has no entry";
    const End hero = read_end(s.bodies.at(1));
    EXPECT_EQ(hero, (End{c.mode, 0, 0, 10, c.hp, 40, 3, 9, 0, 0, 5, 1, 10, 19, 0, 0}));
    if (c.golden) {
      EXPECT_EQ(ks2::test::hex_of(s.bodies.at(1)), c.golden);
    }
    // No exp is granted to anyone, but the pet still loses a day of lifespan and gains its
    // intimacy, as after a victory. Member 2, who fled, has no writes at all.
    EXPECT_EQ(store.calls, (Calls{"set_vitals 1 " + std::to_string(c.hp) + " 40", "set_pet_vitals 1 9 1 10",
                                  "spend_pet_lifespan 1 9", "grant_pet_intimacy 1 9 5", "pet_died 1 9 1",
                                  "set_vitals 3 " + std::to_string(c.hp) + " 40", "save"}));
  }
}

TEST_F(Settle, DuelsAndGuildWars) {
  // A duel writes nothing and reports the stored bars; each side sees its own outcome.
  build(true);
  Battle::Settled s = settle(END_VICTORY);
  // 400 and 60 are the stored bars, not the fight's 200 and 40, and the pet's lifespan stays at
  // 20. A save is still asked for, so the result waits for it as it does in other fights.
  EXPECT_EQ(read_end(s.bodies.at(1)),
            (End{END_VICTORY, 0, 0, 10, 400, 60, 3, 9, 0, 0, 5, 250, 30, 20, 0, 0}));
  EXPECT_EQ(ks2::test::hex_of(s.bodies.at(1)), ks2::test::fight_golden::FIGHT_END_DUEL);
  EXPECT_EQ(read_end(s.bodies.at(4)).mode, END_DEFEAT);
  EXPECT_EQ(store.calls, (Calls{"save"}));
  // A guild war: the loser at 1 HP, every pet settled as lost, no exp, gold or talent.
  store.calls.clear();
  build(true);
  // An empty object is enough to turn the duel into a war. The mark has to be set before the
  // settlement, which then writes vitals and pets where a plain duel writes none.
  b->mark({.war = Json::object()});
  s = settle(END_DEFEAT);
  // The mode is the starter's, so the other side reads a victory. The losers keep the MP of the
  // fight and drop to 1 HP, while the winner keeps its 200.
  EXPECT_EQ(read_end(s.bodies.at(1)), (End{END_DEFEAT, 0, 0, 10, 1, 40, 3, 9, 0, 0, 5, 120, 10, 19, 0, 0}));
  EXPECT_EQ(read_end(s.bodies.at(4)), (End{END_VICTORY, 0, 0, 10, 200, 40, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(store.calls,
            (Calls{"set_vitals 1 1 40", "set_pet_vitals 1 9 120 10", "spend_pet_lifespan 1 9",
                   "grant_pet_intimacy 1 9 5", "set_vitals 2 1 40", "set_vitals 4 200 40", "save"}));
  // A fled mode stays fled on both sides.
  build(true);
  s = settle(END_FLED);
  EXPECT_EQ(read_end(s.bodies.at(4)).mode, END_FLED);
}

TEST_F(Settle, ASecondCallPaysNobodyAgain) {
  build();
  probe(*b).fixed_exp() = 300;
  const Battle::Settled first = settle(END_VICTORY);
  const Calls paid = store.calls;
  const Battle::Settled again = settle(END_VICTORY);
  // The bodies are kept from the first call and not worked out again from the store, whose figures
  // have changed since.
  EXPECT_EQ(again.bodies, first.bodies) << "the same bodies, handed out again";
  Calls want = paid;
  want.push_back("save");
  EXPECT_EQ(store.calls, want) << "only a save";
  EXPECT_EQ(store.characters[1]["exp"], 300);
}

TEST_F(Settle, AStoreFailingOnTheThirdMemberThenARetry) {
  build();
  probe(*b).fixed_exp() = 300;
  // The failure stays with one member: the two before it are paid and get their bodies, and the
  // third is listed as unpaid with its settled flag still off.
  store.fail_on = 3;
  const Battle::Settled s = settle(END_VICTORY);
  EXPECT_EQ(s.unpaid, (std::vector<std::int64_t>{3}));
  EXPECT_EQ(s.bodies.size(), 2u);
  EXPECT_FALSE(store.characters[3].contains("exp")) << "nothing of the failed member's pay is written";
  EXPECT_FALSE(b->members()[2]->settled);
  store.fail_on.reset();
  store.calls.clear();
  // The retry goes by those flags. It writes only the third member's pay, yet returns all three
  // bodies, including the two kept from the first call.
  const Battle::Settled retry = settle(END_VICTORY);
  EXPECT_TRUE(retry.unpaid.empty());
  EXPECT_EQ(retry.bodies.size(), 3u);
  EXPECT_EQ(store.calls, (Calls{"grant_exp 3 300", "set_vitals 3 200 40", "save"}));
  for (std::int64_t id : {1, 2, 3}) EXPECT_EQ(store.characters[id]["exp"], 300) << id;
}

TEST_F(Settle, AKillBeforeTheSaveLosesTheWholePayAfterItKeepsItAll) {
  build();
  probe(*b).fixed_exp() = 300;
  bool sent = false;
  b->finish_all(END_VICTORY, [&](Battle::Settled) { sent = true; });
  // Drops what was written since the last completed save. The callback has not run either, so no
  // player was told of a pay that is now gone.
  store.crash();  // before the write is on disk
  EXPECT_FALSE(sent);
  for (std::int64_t id : {1, 2, 3}) EXPECT_FALSE(store.characters[id].contains("exp")) << "none of the pay";
  EXPECT_FALSE(store.pets[1][9].contains("intimacy"));
  // A new battle and fresh records, so the second half does not depend on what the crash left
  // behind. The store's count of saves runs on, which is why it ends at 2.
  build();
  probe(*b).fixed_exp() = 300;
  b->finish_all(END_VICTORY, [&](Battle::Settled) { sent = true; });
  store.complete_save();
  EXPECT_TRUE(sent);
  store.crash();  // after it
  for (std::int64_t id : {1, 2, 3}) EXPECT_EQ(store.characters[id]["exp"], 300) << "all of the pay";
  EXPECT_EQ(store.pets[1][9]["intimacy"], 5);
  EXPECT_EQ(store.saves_asked, 2);
}

TEST_F(Settle, AFailedSaveHandsOutNothing) {
  build();
  std::optional<Battle::Settled> got;
  b->finish_all(END_DEFEAT, [&](Battle::Settled s) { got = std::move(s); });
  // The callback runs for a failed save as well. The caller has to look at the error, since an
  // empty set of bodies comes with it and not an exception.
  store.complete_save("disk full");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->error, "disk full");
  EXPECT_TRUE(got->bodies.empty());
}

TEST_F(Settle, FinishAnswersTheStarterOrNothingWhenItFled) {
  build();
  // Two layers: the outer one says whether the callback has run, the inner one whether there is a
  // body. A starter who fled gets a call with an empty body, not silence.
  std::optional<std::optional<core::Bytes>> got;
  b->finish(END_DEFEAT, [&](std::optional<core::Bytes> body) { got = std::move(body); });
  store.complete_save();
  ASSERT_TRUE(got && *got);
  EXPECT_EQ(read_end(**got).mode, END_DEFEAT);
  build();
  b->leader().fled = true;
  got.reset();
  b->finish(END_DEFEAT, [&](std::optional<core::Bytes> body) { got = std::move(body); });
  store.complete_save();
  ASSERT_TRUE(got);
  EXPECT_FALSE(*got);
}

TEST_F(Settle, AMemberLeavingMidFightIsPaidOnceAndHandedItsEndAfterTheSave) {
  build();
  Member& mate = *b->members()[1];
  std::optional<core::Bytes> got;
  b->finish_one(mate, END_FLED, [&](std::optional<core::Bytes> body) { got = std::move(body); });
  EXPECT_FALSE(got) << "not before the save";
  store.complete_save();
  ASSERT_TRUE(got);
  EXPECT_EQ(read_end(*got).mode, END_FLED);
  // Marked as fled, the member is passed over by the settlement of the others. The calls are
  // cleared as well, so the list below holds only what came after its own pay.
  mate.fled = true;
  store.calls.clear();
  settle(END_DEFEAT);
  EXPECT_EQ(store.calls, (Calls{"set_vitals 1 1 40", "set_pet_vitals 1 9 120 10", "spend_pet_lifespan 1 9",
                                "grant_pet_intimacy 1 9 5", "set_vitals 3 1 40", "save"}))
      << "the one who left is not paid again";
}

TEST_F(Settle, SumsSaturate) {
  build();
  // 1e15 fits the 64-bit sum but not the 32-bit field of the body, so the report stops at
  // 4294967295 while the store holds the total at its own cap.
  probe(*b).fixed_exp() = 1e15;
  store.characters[1]["gold"] = ks2::test::MemoryBattleStore::GOLD_CAP - 10;
  const Battle::Settled s = settle(END_VICTORY);
  const End hero = read_end(s.bodies.at(1));
  EXPECT_EQ(hero.exp, 0xFFFFFFFFu) << "held to the field, never wrapped";
  EXPECT_EQ(store.characters[1]["exp"], ks2::test::MemoryBattleStore::EXP_CAP);
  // Each figure fits a signed 64-bit number, whose limit is about 9.22e18, but their sum of 1.8e19
  // does not.
  probe(*b).enemy_defs() = {Json{{"exp", 9.0e18}}, Json{{"exp", 9.0e18}}};
  EXPECT_EQ(probe(*b).party_exp(), std::numeric_limits<std::int64_t>::max());
}

}  // namespace
}  // namespace ks2::server::combat::test
