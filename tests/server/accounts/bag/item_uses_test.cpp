/*
 * Puts bag items to use through use_bag_item and checks the ItemUse handed back against the stored
 * character record. A test writes the bag entry and the fields it cares about straight into the
 * live record, makes the use, then reads the record again. That record outlives a table row, so
 * the loops rewrite what they measure before each use. Refusals are mostly compared with a copy of
 * the record taken just before, which catches a change to a field no row mentions. The last test
 * needs no account and only checks the sentence built from an ItemUse.
 */
#include "server/accounts/bag/item_uses.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "core/files.h"
#include "rules/events/levels.h"
#include "rules/events/table.h"
#include "rules/items/grants.h"
#include "rules/pets/crystals.h"
#include "rules/prison/sentence.h"
#include "server/accounts/pets/pets.h"
#include "tests/server/accounts/bag_fixture.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;
namespace items = rules::items;

constexpr std::int64_t HP_SOURCE = 49176;  // 999999 HP
constexpr std::int64_t VIT_GEM = 49000;    // 4 points of vit
constexpr std::int64_t VIT_MOONCAKE = 49067;
constexpr std::int64_t BLOODSTONE = 81005;

constexpr std::int64_t POTION = 7001;  // 150 HP
constexpr std::int64_t ELIXIR = 7002;  // 20 % of both bars
constexpr std::int64_t WING_SCROLL = 10000;
constexpr std::int64_t WINDSEEKER = 49156;  // 50 charges
constexpr std::int64_t MANES = 17010;       // hands a pet's spent points back
constexpr std::int64_t DIDORI_DAZ = 49197;  // a pet growth item
constexpr std::int64_t SAVED_STONE = 972;   // a Magical Stone holding a pair

// Adds two restoratives with known figures to the shared rig: a flat 150 HP for the potion and 20
// % for the elixir, which on bars of 1200 and 600 comes to 240 and 120. The base class is set up
// first and torn down last.
struct ItemUses : BagRig {
  void SetUp() override {
    BagRig::SetUp();
    Json potion = entry(POTION, "Red Potion");
    potion["restore"] = Json{{"hp", 150}};
    Json elixir = entry(ELIXIR, "Elixir");
    elixir["restore"] = Json{{"hp_pct", 20}, {"mp_pct", 20}};
    put_items("items.json", Json::array({potion, elixir}));
  }
  // The event table and the spots path are set through free functions and not through the rig, so
  // they are put back here; left alone, a later test could meet this one's hurricane.
  void TearDown() override {
    rules::events::testing::reset();
    rules::events::testing::set_spots_path(std::nullopt);
    BagRig::TearDown();
  }
  // Replaces whatever pets the character had with a single one. Its uid is 1, so a target of 1
  // finds it and a target of 9 finds none.
  void pet(std::int64_t hp) {
    live()["pets"] = Json::array(
        {Json{{"uid", 1}, {"name", "Pup"}, {"level", 1}, {"lifespan", 100}, {"hp", hp}, {"mp", 0}}});
  }
};

TEST_F(ItemUses, SpendsOnlyWhatDidSomething) {
  struct Case {
    const char* name;
    std::int64_t held;   // the type in slot 2
    std::int64_t named;  // the type the request names
    std::int64_t vit;    // vit points allocated
    // Empty when the use is accepted; the loop then expects one item fewer in the slot.
    std::optional<std::string_view> refusal;
    std::int64_t moved;
    std::int64_t hp_taken;
    // Rows that leave this out hand the item to the priest. It stands last so that it can be left
    // out; an explicit nullopt means a use straight from the bag.
    std::optional<std::int64_t> given_to = items::PRIEST_NPC;
  };
  // Of 10 points in vit a gem moves four and a Mooncake all 10, and both need the priest. The
  // Bloodstone also works from the bag. With no points allocated the use is refused, not accepted
  // with a result of 0.
  const std::vector<Case> cases{
      {"a Source tops the bar up", HP_SOURCE, HP_SOURCE, 0, std::nullopt, 0, 700, std::nullopt},
      {"a stat gem hands back four", VIT_GEM, VIT_GEM, 10, std::nullopt, 4, 0},
      {"a Mooncake hands back all", VIT_MOONCAKE, VIT_MOONCAKE, 10, std::nullopt, 10, 0},
      {"a stat gem used from the bag", VIT_GEM, VIT_GEM, 10, REFUSE_GIVE_TO_PRIEST, 0, 0, std::nullopt},
      {"a Mooncake handed to another NPC", VIT_MOONCAKE, VIT_MOONCAKE, 10, REFUSE_GIVE_TO_PRIEST, 0, 0,
       items::CARING_FEATHER_NPC},
      {"the Bloodstone hands back every point", BLOODSTONE, BLOODSTONE, 6, std::nullopt, 6, 0, std::nullopt},
      {"a stat gem with nothing allocated", VIT_GEM, VIT_GEM, 0, REFUSE_NO_POINTS, 0, 0},
      {"the Bloodstone with nothing allocated", BLOODSTONE, BLOODSTONE, 0, REFUSE_NO_POINTS, 0, 0},
      {"a slot that holds another item", RED, VIT_GEM, 10, REFUSE_SLOT_CHANGED, 0, 0},
      {"an item without such a use", RED, RED, 10, REFUSE_NO_USE, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Three of the item, so an accepted use leaves a count of 2 to read; spending a last item
    // would remove the slot's key.
    bag() = Json{{"2", Json{{"type", c.held}, {"qty", 3}}}};
    live()["allocated"] = Json{{"str", 0}, {"vit", c.vit}, {"dex", 0}, {"int", 0}};
    live()["hp"] = 500;  // 700 short of 1200
    // The Source row leaves 999999 - 700 = 999299 HP in reserve. Dropping it keeps that store out
    // of the rows that follow.
    live().erase("reserve");
    // A copy by value, taken after the setup: a reference would follow the change and compare
    // equal to itself.
    const Json before = live();
    const ItemUse got = use_bag_item(*rig, id, CHAR, 2, c.named, 0, std::nullopt, std::nullopt, c.given_to);
    EXPECT_EQ(got.refusal, c.refusal ? std::optional<std::string>(std::string(*c.refusal)) : std::nullopt);
    // Both figures are checked on refusals too, where the rows expect 0.
    EXPECT_EQ(got.moved, c.moved);
    EXPECT_EQ(got.hp, c.hp_taken);
    if (c.refusal) {
      EXPECT_EQ(live(), before);
    } else {
      EXPECT_EQ(bag()["2"]["qty"], 2);
      EXPECT_EQ(live()["hp"], 500 + c.hp_taken);
    }
  }
  // Slot 40 is empty, which has a refusal of its own, apart from the one for a slot that holds
  // another type.
  EXPECT_EQ(use_bag_item(*rig, id, CHAR, 40, HP_SOURCE).refusal, std::string(REFUSE_NOT_IN_BAG));
}

// The bar has room for 1200 - 1100 = 100, so the other 999899 HP of the Source go to the reserve.
// The reserve's cap keeps the full size of the Source, not what is left of it.
TEST_F(ItemUses, ASourceKeepsWhatTheBarsCannotTake) {
  bag() = Json{{"0", Json{{"type", HP_SOURCE}, {"qty", 1}}}};
  live()["hp"] = 1100;
  const ItemUse got = use_bag_item(*rig, id, CHAR, 0, HP_SOURCE);
  EXPECT_EQ(got.hp, 100);
  EXPECT_EQ(live()["reserve"]["hp"], 999899);
  EXPECT_EQ(live()["reserve"]["hp_cap"], 999999);
  // The stack held a single Source, so its entry is removed and not left behind with a count of 0.
  EXPECT_FALSE(bag().contains("0"));
}

TEST_F(ItemUses, ARestorativeLandsOnTheStoredBarsOrIsKept) {
  struct Case {
    const char* name;
    std::int64_t type;
    std::int64_t target;  // 0: the character; else the pet's uid
    std::int64_t hp;      // the character's stored bar before
    std::optional<std::string_view> refusal;
    // What reached the bars after clipping at their top: 150 offered at 1100 of 1200 lands 100.
    std::int64_t landed_hp, landed_mp;
  };
  // A level-10 character's bars are 1200 and 600; its level-1 pet's health 310.
  const std::vector<Case> cases{
      {"a potion raises the character", POTION, 0, 500, std::nullopt, 150, 0},
      {"a potion tops a nearly full bar up", POTION, 0, 1100, std::nullopt, 100, 0},
      {"a share of both bars", ELIXIR, 0, 500, std::nullopt, 240, 120},
      {"a potion on a full bar lands nothing and is spent", POTION, 0, 1200, std::nullopt, 0, 0},
      {"a potion for the pet", POTION, 1, 500, std::nullopt, 150, 0},
      {"a potion for a pet not held", POTION, 9, 500, REFUSE_NO_PET, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bag() = Json{{"2", Json{{"type", c.type}, {"qty", 3}}}};
    live()["hp"] = c.hp;
    // An empty bar leaves room for the elixir's whole 120.
    live()["mp"] = 0;
    // At 10 of 310 HP the pet can take the potion's 150 in full and ends at 160.
    pet(10);
    const Json before = live();
    const ItemUse got = use_bag_item(*rig, id, CHAR, 2, c.type, c.target);
    EXPECT_EQ(got.refusal, c.refusal ? std::optional<std::string>(std::string(*c.refusal)) : std::nullopt);
    if (c.refusal) {
      EXPECT_EQ(live(), before);
      continue;
    }
    EXPECT_EQ(got.hp, c.landed_hp);
    EXPECT_EQ(got.mp, c.landed_mp);
    // This holds for the full bar as well, where nothing landed: the potion is gone all the same.
    EXPECT_EQ(bag()["2"]["qty"], 2);
    if (c.target == 0) {
      // The result names a pet when a pet was the target. A use on the pet must also leave the
      // character's own bar where it was, which the other branch checks.
      EXPECT_FALSE(got.pet);
      EXPECT_EQ(live()["hp"], c.hp + c.landed_hp);
      EXPECT_EQ(live()["mp"], c.landed_mp);
    } else {
      EXPECT_EQ(got.pet, c.target);
      EXPECT_EQ(live()["hp"], c.hp);
      EXPECT_EQ(live()["pets"][0]["hp"], 10 + c.landed_hp);
    }
  }
}

TEST_F(ItemUses, AWingScrollMarksWhereItStandsThenCarriesBackAndIsSpent) {
  bag() = Json{{"0", Json{{"type", WING_SCROLL}, {"qty", 2}}}};
  // A blank scroll needs a place to remember. This call passes none, so it is refused, and both
  // scrolls must still be there for the next step.
  EXPECT_EQ(use_bag_item(*rig, id, CHAR, 0, WING_SCROLL).refusal, std::string(REFUSE_NO_MARK_HERE));
  const ItemUse marked = use_bag_item(*rig, id, CHAR, 0, WING_SCROLL, 0, Place{3, 100, 200});
  ASSERT_FALSE(marked.refusal);
  // One scroll of the two stands apart with the mark; the rest stays blank.
  EXPECT_EQ(marked.marked_slot, 1);
  EXPECT_EQ(bag()["0"]["qty"], 1);
  EXPECT_EQ(bag()["1"]["mark"], (Json{{"map", 3}, {"x", 100}, {"y", 200}}));
  // The character now stands on map 7, yet the scroll returns the place on map 3: a stored mark
  // wins over the place passed in. This use spends the marked scroll in slot 1 and leaves the
  // blank one in slot 0.
  const ItemUse back = use_bag_item(*rig, id, CHAR, 1, WING_SCROLL, 0, Place{7, 5, 5});
  ASSERT_FALSE(back.refusal);
  EXPECT_EQ(back.place, (Place{3, 100, 200}));
  EXPECT_FALSE(bag().contains("1"));
  EXPECT_EQ(bag()["0"]["qty"], 1);
}

TEST_F(ItemUses, AWindseekerCountsItsChargeOnTheEntry) {
  rules::events::testing::reset();
  // One hurricane with a single level, fought on map 20. The spots written next give that map two
  // places to arrive at, under the map's number padded to three digits.
  put_json("events.json", Json::parse(R"({"events": {"hurricane": {"id": 5, "levels": [
      {"n": 1, "map": 20, "fight": 1, "exp": 1}]}}})"));
  rules::events::testing::set_spots_path(
      put_json("hurricane_spots.json", Json::parse(R"({"020": [[300, 400], [500, 600]]})")));
  bag() = Json{{"4", Json{{"type", WINDSEEKER}, {"qty", 1}}}};
  // With one level numbered 1 and two spots on its map, target 102 below lands on the second spot,
  // [500, 600], while 107 and 901 lead nowhere and are refused.
  EXPECT_EQ(use_bag_item(*rig, id, CHAR, 4, WINDSEEKER, 107).refusal, std::string(REFUSE_NO_HURRICANE));
  EXPECT_EQ(use_bag_item(*rig, id, CHAR, 4, WINDSEEKER, 901).refusal, std::string(REFUSE_NO_HURRICANE));
  // A refused use must not start the count: the field is still absent after two refusals and
  // appears with the first charge spent.
  EXPECT_FALSE(bag()["4"].contains("used"));
  const ItemUse got = use_bag_item(*rig, id, CHAR, 4, WINDSEEKER, 102);
  ASSERT_FALSE(got.refusal);
  EXPECT_EQ(got.place, (Place{20, 500, 600}));
  // The 50 charges less this one. The entry stores charges used, not charges left, so an entry
  // without the field still has them all. The item itself stays, with its qty at 1, because
  // charges remain.
  EXPECT_EQ(got.charges_left, 49);
  EXPECT_FALSE(got.spent);
  EXPECT_EQ(bag()["4"]["used"], 1);
  EXPECT_EQ(bag()["4"]["qty"], 1);
}

// A prisoner leaves his cell by no Wing Scroll (marked or blank) and no Windseeker: each is
// refused with the prison's line, and the scroll, its mark and the charge are kept.
TEST_F(ItemUses, APrisonerIsCarriedOutByNoScrollNorWindseeker) {
  rules::events::testing::reset();
  // The same hurricane as in the Windseeker test. Target 102 is valid with it, so the refusal
  // cannot come from a missing hurricane.
  put_json("events.json", Json::parse(R"({"events": {"hurricane": {"id": 5, "levels": [
      {"n": 1, "map": 20, "fight": 1, "exp": 1}]}}})"));
  rules::events::testing::set_spots_path(
      put_json("hurricane_spots.json", Json::parse(R"({"020": [[300, 400], [500, 600]]})")));
  const struct {
    const char* what;
    Json entry;
    std::int64_t target;
  } cases[] = {
      {"a marked Wing Scroll",
       Json{{"type", WING_SCROLL}, {"qty", 1}, {"mark", Json{{"map", 3}, {"x", 100}, {"y", 200}}}}, 0},
      {"a blank Wing Scroll", Json{{"type", WING_SCROLL}, {"qty", 2}}, 0},
      {"a Windseeker", Json{{"type", WINDSEEKER}, {"qty", 1}}, 102},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::int64_t type = c.entry["type"].get<std::int64_t>();
    bag() = Json{{"4", c.entry}};
    // Written again for each row, because the end of the loop body lifts the sentence.
    live()["jail"] = Json{{"left", 600}, {"cell", 1}};
    const Json before = live();
    // The place is passed in each row, since a blank scroll without one has a different reason to
    // be refused and the row would no longer test the prison.
    const ItemUse got = use_bag_item(*rig, id, CHAR, 4, type, c.target, Place{68, 500, 500});
    EXPECT_EQ(got.refusal, std::string(rules::prison::NO_TELEPORT));
    EXPECT_FALSE(got.place);
    EXPECT_EQ(live(), before);
    // Served, the same use carries him.
    live().erase("jail");
    // Only the jail field differs from the refused call, so success here shows that nothing else
    // stood in the way. The bag needs no new setup because the refusal left the entry in place.
    // For the blank scroll, success means setting a mark, not a journey.
    EXPECT_FALSE(use_bag_item(*rig, id, CHAR, 4, type, c.target, Place{68, 500, 500}).refusal);
  }
}

TEST_F(ItemUses, APetItemWorksOnTheNamedPetAndIsSpentOnlyThen) {
  // The state a saved stone carries on its bag entry. The expected pet field is made from it with
  // the rules' own stone_of, so the row tests that the pair arrives and does not repeat how it is
  // laid out.
  const Json pair{{"grade", 5},
                  {"lines", Json::array({Json::array({"fire", 9}), Json::array({"crit", 12})})},
                  {"perfect", false}};
  struct Case {
    const char* name;
    Json held;         // the entry in slot 2
    std::int64_t uid;  // the pet the request names
    std::optional<std::string_view> refusal;
    // Left as an empty string in refused rows, which leave the loop before it is used as a key.
    const char* field;  // what the change wrote on the pet
    Json value;
  };
  // The reset adds the 6 points in str to the 4 unspent ones, giving 10. A saved stone without its
  // "stone" state is refused, though the item type is right.
  const std::vector<Case> cases{
      {"a reset stone hands the points back", Json{{"type", MANES}, {"qty", 2}}, 1, std::nullopt,
       "unspent_points", 10},
      {"a growth item raises the growth", Json{{"type", DIDORI_DAZ}, {"qty", 2}}, 1, std::nullopt,
       "growth_items", Json{{"eye", 1}}},
      {"a saved stone puts its pair on", Json{{"type", SAVED_STONE}, {"qty", 2}, {"stone", pair}}, 1,
       std::nullopt, "stones", Json::array({rules::petres::stone_of(pair, false)})},
      {"a reset stone for a pet not held",
       Json{{"type", MANES}, {"qty", 2}},
       9,
       REFUSE_NO_BATTLE_PET,
       "",
       {}},
      {"a saved stone holding nothing",
       Json{{"type", SAVED_STONE}, {"qty", 2}},
       1,
       rules::petres::REFUSE_EMPTY_STONE,
       "",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bag() = Json{{"2", c.held}};
    // Rebuilt for each row, because an accepted row changes the very points, growth items and
    // stones that the next one relies on.
    live()["pets"] = Json::array({Json{{"uid", 1},
                                       {"name", "Pup"},
                                       {"level", 1},
                                       {"allocated", Json{{"str", 6}, {"vit", 0}, {"dex", 0}, {"int", 0}}},
                                       {"unspent_points", 4},
                                       {"growth", 1.2},
                                       {"lifespan", 100},
                                       {"hp", 1},
                                       {"mp", 0}}});
    const Json before = live();
    const ItemUse got = use_bag_item(*rig, id, CHAR, 2, number_at(c.held, "type"), c.uid);
    EXPECT_EQ(got.refusal, c.refusal ? std::optional<std::string>(std::string(*c.refusal)) : std::nullopt);
    if (c.refusal) {
      EXPECT_EQ(live(), before);
      continue;
    }
    EXPECT_EQ(got.pet, c.uid);
    EXPECT_EQ(bag()["2"]["qty"], 1);
    EXPECT_EQ(live()["pets"][0][c.field], c.value);
    // The pet handed back must already carry the change, not its state from before the use.
    ASSERT_TRUE(got.pet_record);
    EXPECT_EQ((*got.pet_record)[c.field], c.value);
  }
}

// A plain grant from the bag: one item of the stack goes and its balance grows by the row's
// amount; a refused grant keeps the item and every balance.
TEST_F(ItemUses, APlainGrantAddsItsAmountAndSpendsOneItem) {
  struct Case {
    const char* name;
    std::int64_t type;
    // Chooses the balance a Dragon Medal pays into; 0 is no pick and is refused. The other items
    // pass 0.
    std::int64_t target;
    std::int64_t purse;     // the gold the character holds
    const char* balance;    // the stored balance the grant moves
    std::int64_t grows_by;  // what it grows by (0: refused)
    std::optional<std::string_view> refusal;
  };
  // A row of these tables pairs an item type with its amount. Reading both from the same row keeps
  // the test right if an amount changes.
  const std::int64_t tome = items::TOMES_OF_SKILL[0].first;
  const std::int64_t card = items::GOLD_CARDS[0].first;
  // The two cap rows lie one gold apart. From GOLD_CAP - amount + 1 the sum would be GOLD_CAP + 1,
  // so the card is refused outright and not paid in part. From GOLD_CAP - amount the purse ends
  // exactly at the cap, which is allowed.
  const std::vector<Case> cases{
      {"a Tome of Skill", tome, 0, 0, "talent", items::TOMES_OF_SKILL[0].second, std::nullopt},
      {"a Gold Card", card, 0, 5, "gold", items::GOLD_CARDS[0].second, std::nullopt},
      {"the jukebox", items::JUKEBOX, 0, 5, "gold", items::JUKEBOX_GOLD, std::nullopt},
      {"a Dragon Medal for Contribution", items::DRAGON_MEDAL, items::MEDAL_CONTRIBUTION, 0, "contribution",
       items::DRAGON_MEDAL_POINTS, std::nullopt},
      {"a Dragon Medal for Redeem Points", items::DRAGON_MEDAL, items::MEDAL_REDEEM, 0, "redeem_points",
       items::DRAGON_MEDAL_POINTS, std::nullopt},
      {"a Dragon Medal without a pick", items::DRAGON_MEDAL, 0, 0, "contribution", 0, REFUSE_MEDAL_PICK},
      {"a Gold Card past the purse's cap", card, 0, GOLD_CAP - items::GOLD_CARDS[0].second + 1, "gold", 0,
       REFUSE_GOLD_FULL},
      {"a Gold Card filling the purse to its cap", card, 0, GOLD_CAP - items::GOLD_CARDS[0].second, "gold",
       items::GOLD_CARDS[0].second, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bag() = Json{{"4", Json{{"type", c.type}, {"qty", 2}}}};
    live()["gold"] = c.purse;
    // These balances start above 0 so that a grant which overwrote its balance, when it should add
    // to it, would miss the expected sum.
    live()["talent"] = 7;
    live()["contribution"] = 30;
    live()["redeem_points"] = 40;
    const Json before = live();
    const ItemUse got = use_bag_item(*rig, id, CHAR, 4, c.type, c.target);
    if (c.refusal) {
      EXPECT_EQ(got.refusal, std::string(*c.refusal));
      EXPECT_EQ(live(), before);
      continue;
    }
    ASSERT_EQ(got.refusal, std::nullopt);
    EXPECT_EQ(live()[c.balance], before[c.balance].get<std::int64_t>() + c.grows_by);
    EXPECT_EQ(bag()["4"]["qty"], 1);
    // The record handed back has to show the state after the use, with the new balance and the
    // smaller stack together.
    ASSERT_TRUE(got.record);
    EXPECT_EQ(*got.record, live());
  }
}

// The three Titan Hearts pay their Contribution once, as a set: a use spends one of each. The
// Caring Feather pays only handed to its NPC; a refusal changes nothing.
TEST_F(ItemUses, TheTitanHeartsPayAsASetAndTheFeatherAtItsNpc) {
  const auto [h0, h1, h2] = items::TITAN_HEARTS;
  const auto stack = [](std::int64_t type, std::int64_t qty) { return Json{{"type", type}, {"qty", qty}}; };
  struct Case {
    const char* name;
    Json bag;
    std::int64_t type;  // the item used, from slot 4
    std::optional<std::int64_t> given_to;
    std::optional<std::string_view> refusal;
    std::int64_t grows_by;
    // Left null in refused rows, where the record from before the use is the yardstick.
    Json bag_after;
  };
  // In the paying row the heart named is the one in slot 4, yet slots 7 and 9 pay too: counts of
  // 2, 1 and 3 become 1, none and 2, and slot 7 disappears. The row with two kinds shows that five
  // of one heart do not make up for a missing one.
  const std::vector<Case> cases{
      {"one heart alone", Json{{"4", stack(h1, 2)}}, h1, std::nullopt, REFUSE_ALL_HEARTS, 0, {}},
      {"two of the three",
       Json{{"4", stack(h1, 1)}, {"9", stack(h0, 5)}},
       h1,
       std::nullopt,
       REFUSE_ALL_HEARTS,
       0,
       {}},
      {"all three: one of each spent, 1,000 once",
       Json{{"4", stack(h0, 2)}, {"7", stack(h2, 1)}, {"9", stack(h1, 3)}}, h0, std::nullopt, std::nullopt,
       items::TITAN_HEART_CONTRIBUTION, Json{{"4", stack(h0, 1)}, {"9", stack(h1, 2)}}},
      {"the feather from the bag",
       Json{{"4", stack(items::CARING_FEATHER, 1)}},
       items::CARING_FEATHER,
       std::nullopt,
       REFUSE_GIVE_FEATHER,
       0,
       {}},
      {"the feather handed to the priest",
       Json{{"4", stack(items::CARING_FEATHER, 1)}},
       items::CARING_FEATHER,
       items::PRIEST_NPC,
       REFUSE_GIVE_FEATHER,
       0,
       {}},
      {"the feather handed to its NPC", Json{{"4", stack(items::CARING_FEATHER, 1)}}, items::CARING_FEATHER,
       items::CARING_FEATHER_NPC, std::nullopt, items::CARING_FEATHER_CONTRIBUTION, Json::object()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bag() = c.bag;
    live()["contribution"] = 30;
    const Json before = live();
    const ItemUse got = use_bag_item(*rig, id, CHAR, 4, c.type, 0, std::nullopt, std::nullopt, c.given_to);
    EXPECT_EQ(got.refusal, c.refusal ? std::optional<std::string>(std::string(*c.refusal)) : std::nullopt);
    if (c.refusal) {
      EXPECT_EQ(live(), before);
      continue;
    }
    EXPECT_EQ(live()["contribution"], 30 + c.grows_by);
    // The result reports the gain alone, while the record holds the total of 30 plus that gain.
    EXPECT_EQ(got.contribution, c.grows_by);
    EXPECT_EQ(bag(), c.bag_after) << bag().dump();
  }
}

// A Tome of Knowledge's experience climbs through levels; at the level cap with the
// experience parked it adds nothing, and is kept.
TEST_F(ItemUses, ATomeOfKnowledgeGrowsTheCharacterUntilTheCap) {
  const auto [tome, amount] = items::TOMES_OF_KNOWLEDGE[0];
  bag() = Json{{"3", Json{{"type", tome}, {"qty", 1}}}};
  live()["exp"] = 0;
  const ItemUse got = use_bag_item(*rig, id, CHAR, 3, tome);
  ASSERT_EQ(got.refusal, std::nullopt);
  // The full amount is reported, although the climb used some of it up on the way through the
  // levels.
  EXPECT_EQ(got.exp, amount);
  EXPECT_TRUE(got.grown);
  EXPECT_GT(live()["level"].get<std::int64_t>(), 10);
  EXPECT_FALSE(bag().contains("3"));

  // Climb to the cap, then a Tome has nowhere to go.
  bag() = Json{{"3", Json{{"type", tome}, {"qty", 1}}}};
  // The results are dropped because only the end state matters; the copy to compare with is taken
  // after the last grant.
  for (int i = 0; i < 400; ++i) (void)grant_exp(*rig, id, CHAR, 1'000'000'000);
  const Json capped = live();
  EXPECT_EQ(use_bag_item(*rig, id, CHAR, 3, tome).refusal, std::string(REFUSE_EXP_FULL));
  EXPECT_EQ(live(), capped);
}

// A grant whose change cannot be written is put back and refused, the card kept; once the
// disk takes writes again the card pays.
TEST_F(ItemUses, AGrantThatCannotBeWrittenKeepsTheItem) {
  const auto [card, amount] = items::GOLD_CARDS[0];
  live()["gold"] = 5;
  bag() = Json{{"1", Json{{"type", card}, {"qty", 1}}}};
  // Stores the setup while writes still work, so the refusal below comes from the grant's own
  // write.
  rig->save(id);
  {
    // Writes under the rig's directory fail with ENOSPC while this object lives. The inner block
    // ends it before the retry, which needs a working disk.
    core::WriteFault full(rig.path().parent_path(), ENOSPC);
    EXPECT_EQ(use_bag_item(*rig, id, CHAR, 1, card).refusal, std::string(REFUSE_NOT_WRITTEN));
    // The change must be undone in memory as well: if the gold stayed raised while the card was
    // kept, the retry would pay a second time.
    EXPECT_EQ(live()["gold"], 5);
    EXPECT_EQ(bag()["1"]["type"], card);
  }
  EXPECT_EQ(use_bag_item(*rig, id, CHAR, 1, card).refusal, std::nullopt);
  // Paid once in total: the failed attempt left nothing behind in the sum.
  EXPECT_EQ(live()["gold"], 5 + amount);
  EXPECT_FALSE(bag().contains("1"));
}

// A hand-over at an NPC tells its giver what it gave: the feather's Contribution, a stat
// gem's points; a use that gave no figure has no line.
TEST(HandOverLine, SaysWhatTheHandOverGave) {
  // Each value built here sets a single field, and that field decides the wording of the line.
  ItemUse feather;
  feather.contribution = 500;
  ItemUse gem;
  gem.moved = 4;
  ItemUse one;
  // A single point checks the singular "1 point" against the "4 points" of the gem.
  one.moved = 1;
  ItemUse card;
  // Seven digits, to show the grouping: 1000000 is written as 1,000,000.
  card.gold = 1000000;
  const struct {
    std::string_view item;
    ItemUse use;
    std::optional<std::string> line;
  } cases[] = {
      {"Caring Feather", feather, "You hand over the Caring Feather: 500 Contribution."},
      {"Gem of Vitality", gem, "You hand over the Gem of Vitality: 4 points to spend again."},
      {"Mooncake of Vitality", one, "You hand over the Mooncake of Vitality: 1 point to spend again."},
      {"Gold Card", card, "You hand over the Gold Card: 1,000,000 gold."},
      {"Red Potion", ItemUse{}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(hand_over_line(c.item, c.use), c.line) << c.item;
}

}  // namespace
}  // namespace ks2::server::accounts
