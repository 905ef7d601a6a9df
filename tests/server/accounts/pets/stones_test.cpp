/*
 * Drives the stone operations on stored pets: resets, saving a rolled crystal pair into a blank
 * stone, adding the pair to a pet, and keeping an unpicked pair on the character. Pairs wait in a
 * CrystalRolls under the character id until a save, an add or a drop takes them, so the tests
 * follow both the stored record and what is still held. Refusals are checked for their text and
 * for what they leave in place. Scripted draws make the rolled results exact.
 */
#include <gtest/gtest.h>

#include "rules/common/filewatch.h"
#include "rules/common/rng.h"
#include "rules/items/catalog.h"
#include "rules/pets/crystals.h"
#include "server/accounts/pets/pets.h"
#include "tests/server/accounts/pets_fixture.h"

namespace ks2::server::accounts {
namespace {

using rules::rng::Scripted;
using PetStones = test_fixture::PetRig;

// The two lines stay the same whatever the grade, so tests tell pairs apart by grade, by the name
// built from it and by the perfect flag.
Json pair_of(std::int64_t grade, bool perfect = false) {
  return Json{{"grade", grade},
              {"name", "Magical Crystal " + std::to_string(grade)},
              {"lines", Json::array({Json::array({"fire", 5}), Json::array({"water", 3})})},
              {"perfect", perfect}};
}
// The direct flag matters to the grade rule: a stone added directly blocks a second of its grade,
// while one marked false does not.
Json stones(int n, std::int64_t grade = 1, bool direct = true) {
  Json out = Json::array();
  for (int i = 0; i < n; ++i) out.push_back(rules::petres::stone_of(pair_of(grade), direct));
  return out;
}

TEST_F(PetStones, ResetStonesFollowTheirRow) {
  struct Case {
    std::string kind;
    std::int64_t level, reborn;
    // The draws handed to the reset, in order. A row with none must not roll, and the check on
    // what is left proves that a given draw was used.
    std::vector<Scripted::Value> script;
    std::int64_t want_level, want_unspent;
    double want_growth;
    std::size_t want_stones;
    bool counts_cleared;
  };
  // Each pet: allocated 10/20/0/5, 3 unspent, growth 1.25, two stones, one Didori Daz.
  const std::vector<Case> cases = {
      {"manes", 30, 0, {}, 30, 38, 1.25, 2, false},
      {"moon", 30, 1, {0.5}, 30, 38, 1.3, 0, true},  // 1.2 rolled, plus 0.1 a rebirth
      {"dreams", 80, 2, {0.0}, 1, 350, 1.3, 0, true},
      {"star", 60, 0, {}, 1, 4, 1.25, 2, false},
      {"curses", 30, 0, {}, 30, 3, 1.25, 0, false},
  };
  // The allocated points sum to 35, so a refund at an unchanged level gives 3 + 35 = 38. For
  // "dreams", a draw of 0.0 takes the bottom of the Imp's range, 1.1, and two rebirths add 0.2,
  // giving 1.3.
  for (const Case& k : cases) {
    Json p = plain(1);
    p["level"] = k.level;
    p["exp"] = 77;
    p["reborn"] = k.reborn;
    p["allocated"] = Json{{"str", 10}, {"vit", 20}, {"dex", 0}, {"int", 5}};
    p["unspent_points"] = 3;
    p["growth"] = 1.25;
    p["growth_remap"] = "2026-10-21";
    p["stones"] = stones(2);
    p["growth_items"] = Json{{"eye", 1}};
    give_pets({p});
    Scripted rng(k.script);
    const PetAnswer a = reset_pet(*rig, id, 2, 1, k.kind, &rng);
    ASSERT_FALSE(a.refusal) << k.kind;
    const Json& r = *a.pet;
    EXPECT_EQ(r["level"], k.want_level) << k.kind;
    EXPECT_EQ(r["exp"], k.want_level == 1 ? 0 : 77) << k.kind;
    EXPECT_EQ(r["unspent_points"], k.want_unspent) << k.kind;
    EXPECT_DOUBLE_EQ(r["growth"].get<double>(), k.want_growth) << k.kind;
    // The remap tag changes only together with a new growth roll; a reset that leaves growth at
    // 1.25 must keep the old value.
    EXPECT_EQ(r["growth_remap"], k.want_growth == 1.25 ? "2026-10-21" : rules::pets::GROWTH_REMAP_TAG)
        << k.kind;
    EXPECT_EQ(r["stones"].size(), k.want_stones) << k.kind;
    EXPECT_EQ(r["growth_items"].empty(), k.counts_cleared) << k.kind;
    EXPECT_EQ(r["hp"], 300 + 10 * k.want_level) << k.kind;  // the bars refill
    EXPECT_EQ(rng.left(), 0u) << k.kind;
    // An unspent count still at 3 marks the row that refunds nothing ("curses"), so its allocation
    // is not expected to be zeroed.
    if (k.want_unspent != 3) {
      EXPECT_EQ(r["allocated"], (Json{{"str", 0}, {"vit", 0}, {"dex", 0}, {"int", 0}}));
    }
  }
}

TEST_F(PetStones, ResetRefusals) {
  Json lost = plain(2);
  lost["species"] = 77;
  give_pets({plain(1), lost});
  // Taken after the pets are given and before the first request, so the lookups' own back-fill and
  // saves cannot be mistaken for an effect of a refusal.
  const Json before = settled();
  EXPECT_EQ(reset_pet(*rig, id, 2, 1, "curses").refusal, "Pup has no crystals to remove.");
  EXPECT_EQ(reset_pet(*rig, id, 2, 1, "sun").refusal, "That does nothing for a pet.");
  EXPECT_EQ(reset_pet(*rig, id, 2, 9, "moon").refusal, "Set a pet to Battle first.");
  EXPECT_EQ(reset_pet(*rig, id, 9, 1, "moon").refusal, "No pet.");
  EXPECT_EQ(live(), before);
  EXPECT_FALSE(rig->pending());
  // A species the table does not hold rolls on the default: a fixed 1.0.
  Scripted rng{0.7};
  // The draw of 0.7 has no influence here, since a fixed growth has no range to roll in.
  EXPECT_DOUBLE_EQ((*reset_pet(*rig, id, 2, 2, "moon", &rng).pet)["growth"].get<double>(), 1.0);
}

TEST_F(PetStones, BlankStonesAndSaving) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::int64_t, std::int64_t>> blanks;  // slot, qty
    std::int64_t filled_to;  // slots 0 up to this (not included) hold something else first
    std::optional<std::int64_t> want_slot;
    std::optional<std::string> refusal;
    std::vector<std::pair<std::int64_t, std::int64_t>> after;  // blank slot, qty left
  };
  // A single blank is replaced where it lies, which is why a full bag still works. A stack gives
  // up one blank and needs a free slot for the filled stone: with slots 0 to 7 taken, it lands in
  // 8 and 4 blanks remain.
  const std::vector<Case> cases = {
      {"lowest slot", {{3, 2}, {1, 1}}, 0, 1, std::nullopt, {{3, 2}}},
      {"one blank, full bag", {{5, 1}}, 96, 5, std::nullopt, {}},
      {"a stack, one slot free", {{0, 5}}, 8, 8, std::nullopt, {{0, 4}}},
      {"a stack, no room", {{0, 5}}, 96, std::nullopt, "Your bag is full.", {{0, 5}}},
      {"a count of 0 is passed over", {{0, 0}, {4, 1}}, 0, 4, std::nullopt, {{0, 0}}},
      {"no blank", {}, 0, std::nullopt, "You have no blank Magical Stone.", {}},
  };
  for (const Case& k : cases) {
    live()["inventory"] = Json::object();
    for (std::int64_t s = 0; s < k.filled_to; ++s) put_item(s, 20001);
    // Blanks go in after the filler because they may share a slot with it; the other way round,
    // the filler would overwrite them.
    for (auto [slot, qty] : k.blanks) put_item(slot, 971, qty);
    // Held anew for each row, since a successful save uses the pair up.
    rolls.hold(2, pair_of(4));
    const StoneSaved r = save_pet_stone(*rig, rolls, id, 2);
    EXPECT_EQ(r.refusal, k.refusal) << k.what;
    EXPECT_EQ(r.slot, k.want_slot) << k.what;
    for (auto [slot, qty] : k.after)
      EXPECT_EQ(live()["inventory"][std::to_string(slot)]["qty"], qty) << k.what;
    EXPECT_EQ(rolls.held(2) == nullptr, !k.refusal) << k.what;  // used up only when saved
    if (k.want_slot) {
      const Json& e = live()["inventory"][std::to_string(*k.want_slot)];
      EXPECT_EQ(e, (Json{{"type", 972}, {"qty", 1}, {"stone", rules::petres::stone_of(pair_of(4))}}))
          << k.what;
      // A saved stone carries no such flag, unlike one added straight to a pet.
      EXPECT_FALSE(e["stone"].contains("direct"));
    }
  }
  live()["inventory"] = Json::object();
  // A second blank type, with a perfect pair of grade 9, ends as 973 where the rows above gave
  // 972.
  put_item(2, 84039);
  rolls.hold(2, pair_of(9, true));
  EXPECT_EQ(save_pet_stone(*rig, rolls, id, 2).slot, 2);
  EXPECT_EQ(live()["inventory"]["2"]["type"], 973);
  // With a fresh blank in the bag, the refusal can only come from the pair being gone.
  put_item(3, 971);
  EXPECT_EQ(save_pet_stone(*rig, rolls, id, 2).refusal,
            std::string(rules::petres::REFUSE_NOTHING));  // once only
  EXPECT_EQ(live()["inventory"]["3"]["type"], 971);
}

TEST_F(PetStones, AddingAHeldPair) {
  Json full = plain(1);
  full["stones"] = stones(6);
  Json reborn = plain(2);
  reborn["reborn"] = 3;
  // Eight stones of grade 1 that were not added directly, so a held pair of grade 1 is still
  // accepted as the ninth. The first pet, without rebirths, is already full at six.
  reborn["stones"] = stones(8, 1, false);
  Json took9 = plain(3);
  took9["stones"] = stones(1, 9);
  give_pets({full, reborn, took9});
  // Grade 1 would also clash with the full pet's own direct stones, so the text shows which check
  // runs first.
  rolls.hold(2, pair_of(1));
  EXPECT_EQ(add_pet_stone(*rig, rolls, id, 2, 1).refusal,
            "Pup holds all the crystals it can.");  // before the grade
  // A refused add must leave the pair held, as the next call relies on the same one.
  ASSERT_NE(rolls.held(2), nullptr);
  EXPECT_EQ(add_pet_stone(*rig, rolls, id, 2, 2).refusal, std::nullopt);  // the ninth
  // The index counts from 0, so this is the pet with uid 2.
  EXPECT_EQ(pet(1)["stones"].size(), 9u);
  EXPECT_EQ(pet(1)["stones"][8]["direct"], true);
  EXPECT_EQ(add_pet_stone(*rig, rolls, id, 2, 2).refusal, std::string(rules::petres::REFUSE_NOTHING));
  EXPECT_EQ(pet(1)["stones"].size(), 9u);
  rolls.hold(2, pair_of(9));
  EXPECT_EQ(add_pet_stone(*rig, rolls, id, 2, 3).refusal,
            "Pup already took a Magical Crystal 9. Save it to a Magical Stone instead.");
  EXPECT_EQ(add_pet_stone(*rig, rolls, id, 2, 7).refusal, std::string(rules::petres::REFUSE_NO_PET));
  // True here proves that neither the grade refusal nor the missing pet used up the pair.
  EXPECT_TRUE(rolls.drop(2));
  EXPECT_FALSE(rolls.drop(2));
  EXPECT_EQ(add_pet_stone(*rig, rolls, id, 2, 3).refusal, std::string(rules::petres::REFUSE_NOTHING));
  // A pair held for one character is no other's.
  rolls.hold(2, pair_of(2));
  // The other character gets a pet with the same uid, so the refusal is about the pair and not the
  // pet.
  rig->accounts()[other][0]["pets"] = Json::array({plain(1)});
  EXPECT_EQ(add_pet_stone(*rig, rolls, other, 3, 1).refusal, std::string(rules::petres::REFUSE_NOTHING));
  // Character 2 does hold a pair, but it does not belong to this identity, so no pet is found.
  EXPECT_EQ(add_pet_stone(*rig, rolls, other, 2, 1).refusal, std::string(rules::petres::REFUSE_NO_PET));
}

// A roll not yet picked outlives the connection that rolled it: a fresh CrystalRolls (the
// next connection's) takes up the pair the stored character keeps, the pick uses it and
// clears it; a pair thrown away is gone from the record too.
// The item catalog holds one crystal: 2005 "Magical Crystal 5".
struct KeptRolls : test_fixture::CrystalRig {};

TEST_F(KeptRolls, AnUnpickedRollIsKeptOnTheStoredCharacter) {
  constexpr std::int64_t CRYSTAL = 2005;
  give_pets({plain(1)});
  put_item(3, CRYSTAL, 2);
  Scripted rng{0.6, std::uint64_t{3}, std::uint64_t{3}, std::uint64_t{0}, std::uint64_t{3}};
  const CrystalRolled r = roll_kept_crystal(*rig, bag, rolls, id, 2, 3, &rng);
  ASSERT_TRUE(r.pair) << r.refusal.value_or("");
  EXPECT_EQ(live()[std::string(CRYSTAL_ROLL_FIELD)], *r.pair);
  // Starts with nothing in memory, so a pair found through it must come from the stored record.
  CrystalRolls next;
  const Json* waiting = waiting_crystal_roll(*rig, next, id, 2);
  ASSERT_NE(waiting, nullptr);
  EXPECT_EQ(*waiting, *r.pair);
  EXPECT_EQ(waiting_crystal_roll(*rig, next, other, 3), nullptr);  // no other character's
  EXPECT_EQ(add_pet_stone(*rig, next, id, 2, 1).refusal, std::nullopt);
  EXPECT_EQ(pet(0)["stones"].back(), rules::petres::stone_of(*r.pair, true));
  EXPECT_FALSE(live().contains(std::string(CRYSTAL_ROLL_FIELD)));
  // Fresh again, to show that the pick cleared the stored pair and not just the one held in
  // `next`.
  CrystalRolls after;
  EXPECT_EQ(add_pet_stone(*rig, after, id, 2, 1).refusal, std::string(rules::petres::REFUSE_NOTHING));
  // Thrown away: neither the held nor the stored pair comes back.
  put_item(4, CRYSTAL, 1);
  Scripted again{0.6, std::uint64_t{3}, std::uint64_t{3}, std::uint64_t{0}, std::uint64_t{3}};
  ASSERT_TRUE(roll_kept_crystal(*rig, bag, after, id, 2, 4, &again).pair);
  // Dropped through the object that rolled it, so the held and the stored pair both have to go;
  // `last` then looks at the record alone.
  EXPECT_TRUE(drop_crystal_roll(*rig, after, id, 2));
  CrystalRolls last;
  EXPECT_EQ(waiting_crystal_roll(*rig, last, id, 2), nullptr);
  EXPECT_FALSE(drop_crystal_roll(*rig, last, id, 2));
}

}  // namespace
}  // namespace ks2::server::accounts
