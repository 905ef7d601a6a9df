/*
 * Checks use_label, which turns an item's type into the one-line text saying what using it does,
 * or into nothing when there is no such text. The wording rests on the item tables and on hooks
 * that tests install: who an NPC is and where they stand, the shapeshifting rules, and how an item
 * is displayed. One long table pairs items with their exact lines, and a second pass over it
 * checks that each effect kind has an item there or is listed as silent. The remaining tests
 * change one hook or table at a time and look at the lines that depend on it.
 */
#include "rules/items/card.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "rules/items/effects.h"
#include "tests/support/item_tables.h"

namespace ks2::rules::items {
namespace {

using core::Json;
using Line = std::optional<std::string>;

// Who stands where in the world the lines are asked in.
const std::map<std::int64_t, NpcWhere> PEOPLE{
    {306, {"Nell Roan", "Harrowgate"}},
    {294, {"Old Wyrm", "Amberfield"}},
    {462, {"Xmas Dodez", ""}},
    {320, {"Ruzero Duzezuz", "Amberfield Cathedral"}},
    {445, {"Messenger Quill", "Brightwater"}},
    {470, {"Zivove Revav", "Amberfield"}},
    {209, {"Master Dorn", "the Workshop"}},
};

// The NPC lookup and the shape rules are set through free functions and outlive a test object.
// Each test therefore starts with the lookup below and with no shape rules, whatever the one
// before it installed.
class CardTest : public test::ItemTablesTest {
 protected:
  void SetUp() override {
    test::ItemTablesTest::SetUp();
    // The lookup answers from PEOPLE and gives nothing for an id that is not there, so a line can
    // name only the people listed above. Xmas Dodez has an empty place, and his line in the table
    // shows the name without an "in".
    set_npc_lookup([](std::int64_t id) -> std::optional<NpcWhere> {
      const auto it = PEOPLE.find(id);
      return it == PEOPLE.end() ? std::nullopt : std::optional(it->second);
    });
  }
  void TearDown() override {
    // Both hooks are put back to empty before the base class takes its tables down. An override
    // made inside a test body needs no cleanup of its own.
    set_shape_rules({});
    set_npc_lookup({});
    test::ItemTablesTest::TearDown();
  }
};

// An empty line is an expectation too: it says that the item must have no text, which is not the
// same as an empty string.
struct Case {
  ItemType type;
  Line line;
};

// One item of every kind that has a line, as the shipped tables hold them.
const Case SHIPPED[] = {
    {21001, "Give it to a friend: +5 friendship"},
    {20000, "Keeps monsters up to 10 levels above you away for 30 minutes"},
    {30000, "For 30 minutes: lets you attack any player in the wild"},
    {83031, "Doubles the exp you earn from wild fights for 60 minutes"},
    {83029, "Doubles the talent you earn from fights for 60 minutes"},
    {49147, "Triples the exp you earn from wild fights for 60 minutes"},
    {180013, "Doubles the exp quests pay you for 60 minutes"},
    {83028, "Your party meets full packs of ten for 60 minutes"},
    {1000, "Gives your battle pet 1,000,000 exp"},
    {49036, "Gives you 100,000 exp"},
    {49041, "Gives you 200 Talent Points"},
    {49072, "Worth 2,000,000 gold"},
    {44627, "Gives exp and Talent Points by your level, and your battle pet 1% of a level"},
    {84045, "Redeem 20,000 Contribution or Redeem Points"},
    {49181, "Donates 15,000,000 gold to your guild"},
    {82008, "Sends your holiday wishes to the world and gives you 20,000 gold"},
    {975, "Use beside a crystal in a mine to dig it"},
    {49059, "With all three hearts: 1,000 Contribution points"},
    {21084, "Worth 500 Contribution points to Nell Roan in Harrowgate"},
    {49025, "Use it to feel where the nearest Star Orb lies; walk onto one to mount it"},
    {49053,
     "3 of 7 Star Orbs mounted. Use it to feel where the nearest Star Orb lies; walk onto one to mount "
     "it"},
    {49057, "All seven Star Orbs: take it to Old Wyrm in Amberfield for a wish"},
    {49190, "Lets you seal the Dragon 20 times today"},
    {21089, "Holds 600 stacks of gems and diamonds; open it to put them in or take them out"},
    {49196, "An extra inventory of 96 slots; open it to put things in or take them out"},
    {49176, "Holds 999,999 reserve HP that refills your bar after every fight"},
    {49177, "Holds 999,999 reserve MP that refills your bar after every fight"},
    {40003, "Lights a firework where you stand"},
    {49174, "Lights a firework where you stand. 3 charges"},
    {44100,
     "Opens with a Master Key for a random prize and a tiny chance at a rare pet egg; forced open without "
     "one, it "
     "seldom gives anything"},
    {49195, "Holds a piece of race gear, +1 to +10, of any race"},
    {379, "Opens with an Anti-Hypno +5 gem, which it spends"},
    {49180, "Opens a store wherever you stand. 30 charges"},
    {49156, "Carries you and your party to a Hurricane of your choosing. 50 charges"},
    {49080, "Carries you to the side of a player you name. 10 charges"},
    {49182, "Carries you to your spouse's side. It never runs out"},
    {40009, "Carries you to your spouse's side once"},
    {84033, "Carries you to your spouse's side. 11 charges"},
    {43001, "Spell MERRY CHRISTMAS with the pieces, then use one to put the map together"},
    {43011, "Use it for a Christmas gift"},
    {49116, "Bring one of each of the five to Xmas Dodez for a Christmas gift"},
    {49120, "An hour of Christmas luck for you and your friends online: more tokens and letters"},
    {49050,
     "Give it to Ruzero Duzezuz in Amberfield Cathedral with your lover in your party: +100 friendship"},
    {49058, "Give it to Ruzero Duzezuz in Amberfield Cathedral with a friend in your party: +100 friendship"},
    {981, "Open it to keep the gold sealed inside"},
    {21062, "Seal gold inside and give it away; whoever opens it keeps the gold"},
    {22001, "Give it to the Messenger in Brightwater to spread the rumour"},
    {990, "Bring all four to Zivove Revav in Amberfield to make the Honor Flag"},
    {994, "Offer it to Zivove Revav in Amberfield: 15 Deific points"},
    {38001, "Bring 3 to Master Dorn in the Workshop: 1 Common Carnelian for 10,000 gold"},
    {49000, "Give it to the Priestess in the Cathedral: 4 Stamina points back to unspent"},
    {591, "Opens into a random Constellation pet egg"},
    {593, "Opens into a random Saint pet egg"},
    {49197, "Adds 0.1 to your battle pet's growth (one a pet)"},
    {49198, "Adds 0.01 to your battle pet's growth (four a pet)"},
    {17001,
     "Puts your battle pet back to level 1, re-rolls its growth and clears its crystals, Didori Daz and "
     "Bones"},
    {84036, "Returns your battle pet's stat points to unspent"},
    {83030, "Adds 3,000 to 5,000 life span to your battle pet (under 10,000; 13,000 at most)"},
    {49199, "Restores your battle pet's life span to 12,000-13,000"},
    {40019, "Restores your battle pet's loyalty to 100"},
    {81005, "Returns every stat point you allocated to unspent"},
    {541, "Fills your battle pet's intimacy"},
    {972, "Puts its resistances on your battle pet"},
    {10000, "Marks where you stand; use again to return there (one return)"},
    {40000, "Returns you to Amberfield, beside the Nurse"},
    {49006, "Teleports you to Amberfield, Harrowgate, Brightwater or Smithy, beside the Nurse"},
    {49004, "Teleports you to Pine Hollow"},
    {49005, "Teleports you to Copperhill Mine"},
    {49007, "Teleports you to Pine Hollow or Copperhill Mine"},
    // No line: a lottery ticket, a sweep item, a reputation scroll, an item of no use.
    {55, std::nullopt},
    {962, std::nullopt},
    {180023, std::nullopt},
    {31014, std::nullopt},
    {424242, std::nullopt},
};

TEST_F(CardTest, OneItemOfEachKind) {
  // The comparison is between optionals, so a missing line and a wrong one both fail. The item
  // type is printed because the loop shares one source line for the whole table.
  for (const Case& c : SHIPPED) EXPECT_EQ(use_label(c.type), c.line) << c.type;
}

// A world whose tables lack the NPC names none of another world's.
TEST_F(CardTest, AnNpcTheWorldLacksIsNamedByWhatItDoes) {
  // This replaces the fixture's lookup with one that knows nobody; TearDown clears it again.
  set_npc_lookup([](std::int64_t) { return std::nullopt; });
  // With the lookup from the fixture, this item's line names Ruzero Duzezuz and the cathedral.
  // Without it, the name gives way to a description of the role and the place is dropped, while
  // the rest of the sentence stays the same.
  EXPECT_EQ(use_label(49050),
            "Give it to the NPC who takes it with your lover in your party: +100 friendship");
  // The Messenger is called by role even when the lookup knows the person, so here only the "in
  // Brightwater" part goes missing.
  EXPECT_EQ(use_label(22001), "Give it to the Messenger to spread the rumour");
}

// A kind added to EFFECT_KINDS fails this test until an item of that kind joins SHIPPED or the
// kind is listed as silent. This test looks only at which kinds occur; the wording is checked by
// OneItemOfEachKind.
TEST_F(CardTest, EveryKindWithALineIsCovered) {
  // The kinds with no row of their own fall through to the teleport table.
  const std::set<std::string_view> silent{
      EFFECT_NONE,       EFFECT_HEAL,          EFFECT_REPUTATION,      EFFECT_SHAPESHIFT, EFFECT_LOTTERY,
      EFFECT_SWEEP,      EFFECT_TELEPORT_MARK, EFFECT_TELEPORT_SCROLL, EFFECT_ROYAL_CARD, EFFECT_SHAPE_REDUCE,
      EFFECT_SHAPE_GIFT, EFFECT_PET_CRYSTAL,   EFFECT_UNPACK};
  std::set<std::string_view> covered;
  // The kind is read from the item tables and not written in the rows, so a row whose item changes
  // its effect stops covering the old kind.
  for (const Case& c : SHIPPED) covered.insert(use_effect(c.type)->effect);
  for (const EffectKind& k : EFFECT_KINDS) {
    if (!silent.contains(k.name)) {
      EXPECT_TRUE(covered.contains(k.name)) << k.name;
    }
  }
}

TEST_F(CardTest, DerivedKindsAndTheShapeRules) {
  // The second entry needs a "restore" field that entry() is not given here, so a lambda called on
  // the spot builds it and returns it into the list.
  put_items("items.json", Json::array({entry(2005, "Magical Crystal 5"), [] {
                                         Json e = entry(2010, "Small Potion");
                                         e["restore"] = {{"hp", 350}};
                                         return e;
                                       }()}));
  // The line says "a pair of resistances" without naming which ones or how strong.
  EXPECT_EQ(use_label(2005), "Rolls a pair of resistances for your battle pet");
  EXPECT_EQ(use_label(2010), std::nullopt);              // a restorative's line is its restore line
  EXPECT_EQ(use_label(REDUCTIVE_POTION), std::nullopt);  // no shapeshifting rules: no line
  // Two of the callbacks decide whether an item is a shapeshifting potion or gift, and the other
  // two supply the text. Item 2011 is not in the items put above, so its line can come only from
  // is_gift and gift_label.
  set_shape_rules({.is_potion = [](ItemType t) { return t == 2010; },
                   .is_gift = [](ItemType t) { return t == 2011; },
                   .reductive_label = [] { return std::string("Undoes one shape"); },
                   .gift_label = [](ItemType t) { return "Gift " + std::to_string(t); }});
  // The same item had no line a few steps earlier. Only the rules have changed since, so the text
  // is fetched at each call and not remembered from the first.
  EXPECT_EQ(use_label(REDUCTIVE_POTION), "Undoes one shape");
  EXPECT_EQ(use_label(2011), "Gift 2011");
  // Being recognised as a potion adds no line here, even with the rules in place. Only the gift
  // and the reductive potion take their text from them.
  EXPECT_EQ(use_label(2010), std::nullopt);  // a shapeshifting potion
}

// The lines that name items show them as the client's language does.
TEST_F(CardTest, PackLinesInEnglishAndWithATranslation) {
  // The names are put in the singular, because the line builds the plural itself. Big Diamond is
  // in the table as well, but the pack does not hold it and the line leaves it out.
  put_items("items.json",
            Json::array({entry(34046, "Ruby"), entry(34047, "Emerald"), entry(34048, "Moonstone"),
                         entry(34049, "Black Gem"), entry(38300, "Big Diamond")}));
  // The count of 10 calls for plurals, and they follow the spelling: Ruby becomes Rubies, while
  // Emerald and Black Gem just take an s.
  EXPECT_EQ(use_label(83004), "Holds 10 Rubies, 10 Emeralds, 10 Moonstones, 10 Black Gems");
  set_display([](ItemType, const EntryPtr& e) {
    // The entry arrives through a shared pointer, so the hook renames a copy. Changing the entry
    // itself would change the name for others who hold it.
    auto copy = std::make_shared<Entry>(*e);
    copy->name = "Joya " + e->name;
    return EntryPtr(copy);
  });
  // The plural is formed after the hook has run: it returns "Joya Ruby", and the line turns that
  // into "Joya Rubies".
  EXPECT_EQ(use_label(83004),
            "Holds 10 Joya Rubies, 10 Joya Emeralds, 10 Joya Moonstones, 10 Joya Black Gems");
  // This line takes no item name from the tables, so the display hook leaves it as it was.
  EXPECT_EQ(use_label(49000), "Give it to the Priestess in the Cathedral: 4 Stamina points back to unspent");
}

}  // namespace
}  // namespace ks2::rules::items
