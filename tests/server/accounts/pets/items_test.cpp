/*
 * Uses items from bag slots on a pet and follows both sides of the trade: the change to the pet
 * and the item spent for it. The slot is checked first, then the pet is changed, then the bag is
 * asked to spend one, and a spend that fails takes the pet's change back. The fixture's bag
 * records the spends it is asked for, and its rolls object holds a crystal's drawn pair for the
 * character until it is saved. Scripted draws make the random results exact.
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
using U = std::uint64_t;

constexpr std::int64_t MANES = 17010, CURSES = 83025, LOYALTY = 40019, PHOENIX = 83030, SUPER = 180032,
                       EYE = 49197, SAVED = 972, CRYSTAL = 2005, POTION = 20001;

// The item catalog holds one crystal: 2005 "Magical Crystal 5".
struct PetItems : test_fixture::CrystalRig {
  // Slots are keyed by their number as text, and a slot that is gone reads as 0, so a test can
  // tell a spent item from a kept one without looking for the key first.
  std::int64_t qty(std::int64_t slot) {
    const std::string key = std::to_string(slot);
    return live()["inventory"].contains(key) ? int_field(live()["inventory"][key], "qty") : 0;
  }
};

// A use never spends an item the sender does not hold, nor one whose change was refused,
// and never reaches another character's pet: each is refused with the record unchanged
// and nothing saved.
TEST_F(PetItems, RefusedUsesKeepEverything) {
  give_pets({plain(1)});
  put_item(0, MANES);
  put_item(1, POTION, 5);
  put_item(2, CURSES);
  put_item(3, PHOENIX);
  put_item(4, LOYALTY);
  live()["inventory"]["6"] = Json{{"type", SAVED}, {"qty", 1}};  // a saved stone holding nothing
  rig->accounts()[other][0]["pets"] = Json::array({plain(9)});
  // At 10,000 a phoenix stone has nothing to give, which sets up the phoenix refusal below; the
  // pet's loyalty is full from the start for the same purpose.
  pet(0)["lifespan"] = 10000;
  const Json before = settled();
  struct Case {
    const char* what;
    std::function<std::optional<std::string>()> use;
    std::string refusal;
  };
  // The calls are stored as lambdas and run one by one in the loop, since the unchanged record and
  // the absent save have to be checked after each. A slot number of -1 answers like an empty slot,
  // and a loyalty stone does not pass for a reset stone although both are pet items.
  const std::vector<Case> cases = {
      {"another character's uid", [&] { return use_reset_stone(*rig, bag, id, 2, 9, 0).refusal; },
       "Set a pet to Battle first."},
      {"another identity's character", [&] { return use_reset_stone(*rig, bag, id, 3, 9, 0).refusal; },
       "No pet."},
      {"a slot holding another item", [&] { return use_reset_stone(*rig, bag, id, 2, 1, 1).refusal; },
       std::string(REFUSE_NOT_THAT_ITEM)},
      {"a loyalty stone as a reset stone", [&] { return use_reset_stone(*rig, bag, id, 2, 1, 4).refusal; },
       std::string(REFUSE_NOT_THAT_ITEM)},
      {"an empty slot", [&] { return use_reset_stone(*rig, bag, id, 2, 1, 5).refusal; },
       std::string(REFUSE_EMPTY_SLOT)},
      {"a slot past the bag", [&] { return use_growth_item(*rig, bag, id, 2, 1, -1).refusal; },
       std::string(REFUSE_EMPTY_SLOT)},
      {"curses on a pet without crystals", [&] { return use_reset_stone(*rig, bag, id, 2, 1, 2).refusal; },
       "Pup has no crystals to remove."},
      {"phoenix at 10,000", [&] { return use_lifespan_stone(*rig, bag, id, 2, 1, 3).refusal; },
       "Pup's life span is 10,000 already; the stone would be wasted."},
      {"loyalty already full", [&] { return use_loyalty_stone(*rig, bag, id, 2, 1, 4).refusal; },
       "Pup is fully loyal already."},
      {"a saved stone holding nothing", [&] { return use_saved_stone(*rig, bag, id, 2, 1, 6).refusal; },
       std::string(rules::petres::REFUSE_EMPTY_STONE)},
      {"a crystal roll from a potion", [&] { return roll_crystal(*rig, bag, rolls, id, 2, 1).refusal; },
       std::string(REFUSE_NOT_THAT_ITEM)},
  };
  test::LogCapture log;
  for (const Case& k : cases) {
    EXPECT_EQ(k.use(), k.refusal) << k.what;
    EXPECT_EQ(live(), before) << k.what;
    EXPECT_FALSE(rig->pending()) << k.what;
  }
  // The refusals come before the bag is asked for anything, and the potion leaves no pair held for
  // the character.
  EXPECT_TRUE(bag.calls.empty());
  EXPECT_EQ(rolls.held(2), nullptr);
  EXPECT_TRUE(log.contains("pet item use: char=2 slot 1 holds type 20001, not a pet_reset item -- refused"));
  EXPECT_TRUE(log.contains("pet item use: char=2 slot 5 is empty -- refused"));
}

TEST_F(PetItems, ASuccessSpendsOne) {
  // The reset gives back everything allocated on top of what was unspent: 10 + 20 + 0 + 5 + 3 =
  // 38.
  Json p = plain(1);
  p["allocated"] = Json{{"str", 10}, {"vit", 20}, {"dex", 0}, {"int", 5}};
  p["unspent_points"] = 3;
  p["loyalty"] = 40;
  p["lifespan"] = 9999;
  give_pets({p});
  put_item(0, MANES, 2);
  put_item(1, LOYALTY);
  put_item(2, PHOENIX);
  put_item(3, SUPER);
  put_item(4, EYE, 2);
  EXPECT_EQ((*use_reset_stone(*rig, bag, id, 2, 1, 0).pet)["unspent_points"], 38);
  EXPECT_EQ(qty(0), 1);
  EXPECT_EQ((*use_loyalty_stone(*rig, bag, id, 2, 1, 1).pet)["loyalty"], 100);
  EXPECT_EQ(qty(1), 0);
  // A phoenix stone adds 3,000 plus the draw: 9,999 + 3,000 + 0 = 12,999. That is still below the
  // 13,000 cap, so the figure shows the sum and not the cap.
  Scripted phoenix{U{0}};
  EXPECT_EQ(use_lifespan_stone(*rig, bag, id, 2, 1, 2, &phoenix).span, 12999);
  // The super stone sets the span to 12,000 plus the draw instead of adding to it, so a draw of
  // 1,000 gives 13,000.
  Scripted super{U{1000}};
  EXPECT_EQ(use_lifespan_stone(*rig, bag, id, 2, 1, 3, &super).span, 13000);
  EXPECT_EQ(use_growth_item(*rig, bag, id, 2, 1, 4).refusal, std::nullopt);
  EXPECT_EQ(use_growth_item(*rig, bag, id, 2, 1, 4).refusal, "Pup has taken every Didori Daz it can.");
  EXPECT_EQ(qty(4), 1);  // the second eye stays
  // Five spends for six uses: the refused second eye never reached the bag. The calls stand in the
  // order of use, which puts the super stone at index 3.
  ASSERT_EQ(bag.calls.size(), 5u);
  for (const auto& c : bag.calls) {
    EXPECT_TRUE(c.spent);
    EXPECT_EQ(c.count, 1);
  }
  EXPECT_EQ(bag.calls[3].type, SUPER);
}

TEST_F(PetItems, ASpendThatFailsUndoesTheChange) {
  Json p = plain(1);
  p["unspent_points"] = 3;
  p["allocated"] = Json{{"str", 10}, {"vit", 0}, {"dex", 0}, {"int", 0}};
  give_pets({p});
  put_item(0, MANES);
  const Json before = settled();
  // The bag now refuses the spend although the slot does hold the stone. The sender is told the
  // slot is empty, and the whole record, points and inventory alike, must equal the copy taken
  // before.
  bag.refuse_all = true;
  EXPECT_EQ(use_reset_stone(*rig, bag, id, 2, 1, 0).refusal, std::string(REFUSE_EMPTY_SLOT));
  EXPECT_EQ(live(), before);
}

// An item stored without its count is one item: it is used on the pet and spent.
TEST_F(PetItems, AnItemStoredWithoutACountIsUsedAndSpent) {
  Json p = plain(1);
  p["loyalty"] = 40;
  give_pets({p});
  live()["inventory"]["1"] = Json{{"type", LOYALTY}};
  EXPECT_EQ(use_loyalty_stone(*rig, bag, id, 2, 1, 1).refusal, std::nullopt);
  // Spending the last one removes the slot itself; it is not left behind with a count of 0.
  EXPECT_FALSE(live()["inventory"].contains("1"));
  ASSERT_EQ(bag.calls.size(), 1u);
  EXPECT_TRUE(bag.calls[0].spent);
}

TEST_F(PetItems, SavedStonesAndCrystals) {
  // This pet already carries a grade 5 stone marked as taken directly. That mark blocks another
  // grade 5 straight from a crystal, but not one that comes through a saved stone.
  Json took5 = plain(1);
  took5["stones"] = Json::array({rules::petres::stone_of(
      Json{{"grade", 5}, {"lines", Json::array({Json::array({"fire", 9}), Json::array({"crit", 12})})}},
      true)});
  give_pets({took5});
  const Json pair = Json{{"grade", 5},
                         {"lines", Json::array({Json::array({"fire", 9}), Json::array({"crit", 12})})},
                         {"perfect", false}};
  live()["inventory"]["7"] = Json{{"type", SAVED}, {"qty", 1}, {"stone", pair}};
  // A saved stone's pair is not held back by a grade taken directly.
  const PetAnswer a = use_saved_stone(*rig, bag, id, 2, 1, 7);
  // The pair joins as the second stone with direct false, so the mark tells the two ways in apart,
  // and the saved stone is used up.
  ASSERT_EQ(a.refusal, std::nullopt);
  EXPECT_EQ((*a.pet)["stones"][1]["direct"], false);
  EXPECT_EQ(qty(7), 0);
  // A crystal: the kind, the sample and the values drawn in order; the crystal spent and
  // the pair held by the server for this character.
  put_item(3, CRYSTAL, 2);
  // The two lines are drawn without repeats: the first from 13, the second from the 12 left, so
  // the same draw of 3 names another line. The values follow as 9 plus the draw, 0 giving fire 9
  // and 3 giving crit 12. Changing the order of the draws would change the pair.
  Scripted rng{0.6, U{3}, U{3}, U{0}, U{3}};
  const CrystalRolled r = roll_crystal(*rig, bag, rolls, id, 2, 3, &rng);
  ASSERT_EQ(r.refusal, std::nullopt);
  EXPECT_EQ(rng.calls(),
            (std::vector<std::string>{"random()", "below(13)", "below(12)", "below(4)", "below(4)"}));
  EXPECT_EQ((*r.pair)["lines"], (Json::array({Json::array({"fire", 9}), Json::array({"crit", 12})})));
  EXPECT_EQ(qty(3), 1);
  // The pair handed to the caller and the one the server keeps must be the same, because the later
  // add and save calls take no pair from the sender.
  ASSERT_NE(rolls.held(2), nullptr);
  EXPECT_EQ(*rolls.held(2), *r.pair);
  // The same grade straight off a crystal is refused; the pair stays held for a save.
  EXPECT_EQ(add_pet_stone(*rig, rolls, id, 2, 1).refusal,
            "Pup already took a Magical Crystal 5. Save it to a Magical Stone instead.");
  put_item(10, 971);
  // The refusal above did not drop the held pair. The save reports the slot of the item it was
  // written to and lets the pair go, so one roll cannot be saved twice.
  EXPECT_EQ(save_pet_stone(*rig, rolls, id, 2).slot, 10);
  EXPECT_EQ(save_pet_stone(*rig, rolls, id, 2).refusal, std::string(rules::petres::REFUSE_NOTHING));
}

}  // namespace
}  // namespace ks2::server::accounts
