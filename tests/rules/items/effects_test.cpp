/*
 * Checks what using an item does, from the effect rows and the rules that derive a record when no
 * row is stored, through to the bytes of a sack's state. use_effect is the common entry point: a
 * fixed row comes back as the stored object, while a crystal or a restorative gets a new record
 * worked out from its name or its restore block, and the shape hooks can change the answer. The
 * shape, quest and gem hooks are shared by the whole process, so the fixtures whose tests set them
 * clear them in TearDown. The plain TEST cases write no files and set no hooks.
 */
#include "rules/items/effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "core/error.h"
#include "rules/items/bond.h"
#include "rules/items/chests.h"
#include "rules/items/containers.h"
#include "rules/items/crystals.h"
#include "rules/items/families.h"
#include "rules/items/grants.h"
#include "rules/items/named.h"
#include "rules/items/quest.h"
#include "rules/items/restore.h"
#include "rules/items/sacks.h"
#include "rules/items/trainers.h"
#include "tests/support/item_tables.h"

namespace ks2::rules::items {
namespace {

using core::Json;

class EffectsTest : public test::ItemTablesTest {
 protected:
  // The quest hook in QuestItems captures locals of its test by reference. Clearing the hooks here
  // as well covers a test that ends early, after which a lookup through the hook would reach
  // objects that are gone.
  void TearDown() override {
    set_shape_rules({});
    set_quest_defs(nullptr);
    test::ItemTablesTest::TearDown();
  }
  // Takes the entry by value and returns the changed copy, so calls can sit inside an array
  // literal. A key that exists is overwritten, as where a name is replaced below.
  static Json with(Json e, const char* key, Json v) {
    e[key] = std::move(v);
    return e;
  }
};

TEST_F(EffectsTest, EveryRowAgreesWithItsKind) {
  std::set<std::string_view> names;
  // insert reports false for a name already in the set, so two kinds that share a name fail here
  // and are named in the message.
  for (const EffectKind& k : EFFECT_KINDS) EXPECT_TRUE(names.insert(k.name).second) << k.name;
  EXPECT_EQ(names.size(), 63u);
  for (const auto& [type, effect] : USE_EFFECTS()) {
    ASSERT_TRUE(effect) << type;
    const EffectKind* kind = effect_kind(effect->effect);
    ASSERT_NE(kind, nullptr) << type << " " << effect->effect;
    // Each kind lists the amount forms it allows as bits, numbered by the variant's index. An
    // amount at index 2 tests bit 1 << 2, which is 4; if the kind's mask lacks that bit, the row
    // carries a form its effect does not accept.
    EXPECT_NE(kind->shapes & (ShapeMask{1} << effect->amount.index()), 0u)
        << type << " " << effect->effect << " carries amount form " << effect->amount.index();
    // The royal card is a timed effect, as TimedEffects checks, but no stored row may carry it.
    EXPECT_NE(effect->effect, EFFECT_ROYAL_CARD) << type;
  }
  // The terms add up to 335. Keeping one term per table means that a row added to a family changes
  // a single number here.
  EXPECT_EQ(USE_EFFECTS().size(), 76u + 2u + 29u + 16u + 6u + 15u + 16u + 1u + 11u + 5u + 113u + 10u + 1u +
                                      8u + 1u + 17u + 2u + 4u + 2u);  // the base table, then the families
}

TEST_F(EffectsTest, TableRows) {
  struct Case {
    ItemType type;
    UseEffect want;
  };
  // The form of the amount depends on the effect: a number, a text, a tier with exceptions, or
  // Nothing. The form is part of the comparison, so a row with Nothing does not equal one with the
  // number 0.
  const Case cases[] = {
      {593, {EFFECT_TIER_EGG, TierExcept{"saint", {"Golden Tiger", "Wind Pterosaur"}}}},
      {592, {EFFECT_TIER_EGG, std::string("deity")}},
      {1000, {EFFECT_PET_EXP, std::int64_t{1000000}}},
      {49166, {EFFECT_PET_EXP, std::int64_t{4000}}},
      {84036, {EFFECT_PET_RESET, std::string("manes")}},
      {49199, {EFFECT_PET_LIFESPAN, std::string("super")}},
      {541, {EFFECT_PET_INTIMACY, Nothing{}}},
      {180023, {EFFECT_REPUTATION, std::int64_t{50}}},
      {49197, {EFFECT_PET_GROWTH, std::string("eye")}},
      {81014, {EFFECT_PET_GROWTH, std::string("bone")}},
      {40019, {EFFECT_PET_LOYALTY, Nothing{}}},
      {81005, {EFFECT_STAT_RESET, Nothing{}}},
      {20000, {EFFECT_NO_ENCOUNTER, std::int64_t{1800}}},
      {30000, {EFFECT_ENCOUNTER_BOOST, std::int64_t{1800}}},
      {83031, {EFFECT_DOUBLE_EXP, std::int64_t{3600}}},
      {83029, {EFFECT_DOUBLE_TALENT, std::int64_t{3600}}},
      {49147, {EFFECT_TRIPLE_EXP, std::int64_t{3600}}},
      {180013, {EFFECT_QUEST_DOUBLE_EXP, std::int64_t{3600}}},
      {83028, {EFFECT_FULL_MOB, std::int64_t{3600}}},
      {10000, {EFFECT_TELEPORT_MARK, Nothing{}}},
      {82020, {EFFECT_TELEPORT_MARK, Nothing{}}},
      {40000, {EFFECT_TELEPORT_SCROLL, Nothing{}}},
      {49006, {EFFECT_TELEPORT_SCROLL, Nothing{}}},
      {31014, {EFFECT_NONE, Nothing{}}},  // the Super Dragon Stone has no use of its own
  };
  for (const auto& c : cases) EXPECT_EQ(*use_effect(c.type), c.want) << c.type;
  // std::get throws when the amount is not a list of names, so this line pins the form before the
  // length and the last name are checked.
  const auto peculiar = std::get<Names>(use_effect(PECULIAR_WHAMMY_EGG)->amount);
  ASSERT_EQ(peculiar.size(), 15u);
  EXPECT_EQ(peculiar.back(), "Stuffed Turkey");
  EXPECT_EQ(use_effect(541), use_effect(541));  // the stored row itself
}

TEST_F(EffectsTest, DerivedRecords) {
  put_items(
      "items.json",
      Json::array({entry(2005, "Magical Crystal 5"), entry(2006, "Magical Crystal 5"),
                   with(entry(2010, "Small Potion"), "restore", {{"hp", 350}, {"junk", 4}}),
                   with(entry(2011, "Dud Potion"), "restore", {{"hp", 0}, {"mp", -3}, {"hp_pct", false}}),
                   with(entry(2012, "Listed crystal"), "name", "Magical Crystal 2")}));
  EXPECT_EQ(*use_effect(2005), (UseEffect{EFFECT_PET_CRYSTAL, std::int64_t{5}}));
  EXPECT_EQ(*use_effect(2006), (UseEffect{EFFECT_PET_CRYSTAL, std::int64_t{5}}));
  EXPECT_EQ(*use_effect(972), (UseEffect{EFFECT_PET_STONE, Nothing{}}));
  EXPECT_EQ(*use_effect(973), (UseEffect{EFFECT_PET_STONE, Nothing{}}));
  EXPECT_EQ(*use_effect(REDUCTIVE_POTION), (UseEffect{EFFECT_SHAPE_REDUCE, Nothing{}}));
  // The unknown key junk is passed over. The four figures of the block stand in the order hp, mp,
  // hp_pct, mp_pct.
  EXPECT_EQ(*use_effect(2010), (UseEffect{EFFECT_HEAL, RestoreBlock{350, 0, 0, 0}}));
  // Zero, negative and false amounts restore nothing, so the item ends up with no effect rather
  // than with an empty heal.
  EXPECT_EQ(*use_effect(2011), (UseEffect{EFFECT_NONE, Nothing{}}));
  EXPECT_EQ(*use_effect(424242), (UseEffect{EFFECT_NONE, Nothing{}}));
  EXPECT_NE(use_effect(2010), use_effect(2010));  // equal, but new each time
  EXPECT_EQ(*use_effect(2010), *use_effect(2010));

  // With the hooks set, the same types change their kind. 2010 was a heal a moment ago and is now
  // a shapeshift, so the shape rules take precedence over the restore block. The amount is the
  // item's own type, which tells the effect which potion or gift was used.
  set_shape_rules({.is_potion = [](ItemType t) { return t == REDUCTIVE_POTION || t == 2010; },
                   .is_gift = [](ItemType t) { return t == 2011; }});
  EXPECT_EQ(*use_effect(REDUCTIVE_POTION), (UseEffect{EFFECT_SHAPESHIFT, REDUCTIVE_POTION}));
  EXPECT_EQ(*use_effect(2010), (UseEffect{EFFECT_SHAPESHIFT, std::int64_t{2010}}));
  EXPECT_EQ(*use_effect(2011), (UseEffect{EFFECT_SHAPE_GIFT, std::int64_t{2011}}));
  EXPECT_EQ(*use_effect(2005), (UseEffect{EFFECT_PET_CRYSTAL, std::int64_t{5}}));  // the crystal rule first
}

TEST_F(EffectsTest, CrystalGrades) {
  struct Case {
    const char* name;
    std::int64_t grade;
  };
  // The grade is the single digit from 1 to 9 that follows the exact words and one space. Other
  // case, a word in front, a trailing space, a second space or a second digit all give 0, which
  // stands for no crystal.
  const Case cases[] = {{"Magical Crystal 1", 1},   {"Magical Crystal 9", 9},  {"Magical Crystal 0", 0},
                        {"Magical Crystal 10", 0},  {"Magical Crystal", 0},    {"magical crystal 3", 0},
                        {"A Magical Crystal 3", 0}, {"Magical Crystal 3 ", 0}, {"Magical Crystal  3", 0}};
  Json rows = Json::array();
  for (std::size_t i = 0; i < std::size(cases); ++i)
    rows.push_back(entry(3000 + static_cast<int>(i), cases[i].name));
  put_items("items.json", rows);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(crystal_grade(3000 + static_cast<int>(i)), cases[i].grade) << cases[i].name;
  }

  // A translated client matches the catalog's own name.
  set_display([](ItemType, const EntryPtr& e) {
    auto copy = std::make_shared<Entry>(*e);
    copy->name = "Cristal " + e->name;
    return EntryPtr(copy);
  });
  // put_items replaces the file as a whole, so rows keeps growing instead of being started afresh,
  // and the earlier crystals stay in the table.
  rows.push_back(entry(3100, "Magical Crystal 4"));
  put_items("items.json", rows);
  EXPECT_EQ(crystal_grade(3100), 4);
  EXPECT_EQ(*use_effect(3100), (UseEffect{EFFECT_PET_CRYSTAL, std::int64_t{4}}));

  // An item that was no crystal when first asked becomes one when items.json is fixed.
  EXPECT_EQ(crystal_grade(3200), 0);
  rows.push_back(entry(3200, "Magical Crystal 7"));
  put_items("items.json", rows);
  EXPECT_EQ(crystal_grade(3200), 7);
}

TEST_F(EffectsTest, Parcels) {
  const EntryPtr letter = get(963);
  EXPECT_EQ(letter->name, "Sealed Letter");
  EXPECT_EQ(letter->desc, "A letter sealed with the guild's wax. A guild delivery.");
  EXPECT_EQ(icon(963), 107);
  EXPECT_EQ(get(977)->desc, "A scroll sealed for delivery.");
  std::size_t parcels = 0;
  // The lambda is generic, so the three tables need not share a type or a length, while parcels
  // goes on counting across them.
  auto check = [&](const auto& table) {
    for (const Parcel& p : table) {
      const EntryPtr e = get(p.type);
      EXPECT_TRUE(e->quest) << p.type;
      EXPECT_FALSE(e->stackable) << p.type;
      EXPECT_EQ(e->max_stack, 1) << p.type;
      EXPECT_EQ(e->value, 0u) << p.type;
      EXPECT_TRUE(is_quest_item(p.type)) << p.type;
      ++parcels;
    }
  };
  check(PARCELS);
  check(WEDNESDAY_PARCELS);
  check(DIRA_PARCELS);
  EXPECT_EQ(parcels, 22u);
}

TEST_F(EffectsTest, Restoratives) {
  // Each type shows one form of the block. Amounts are cut to whole numbers (12.9 gives 12),
  // numeric text is read ("7" gives 7), a null counts as missing and amounts of zero or less are
  // dropped. When nothing is left, there is no block at all.
  put_items("items.json",
            Json::array({with(entry(2001, "a"), "restore", {{"hp", 350}}),
                         with(entry(2002, "b"), "restore", {{"hp", 12.9}, {"mp_pct", "7"}, {"extra", 5}}),
                         with(entry(2003, "c"), "restore", {{"hp", -5}, {"mp", 0}}),
                         with(entry(2004, "d"), "restore", Json::object()),
                         with(entry(2005, "e"), "restore", {{"hp", "lots"}}),
                         with(entry(2006, "f"), "restore", {{"hp", 1e300}}),
                         with(entry(2007, "g"), "restore", {{"hp", Json::array({1})}}),
                         with(entry(2008, "h"), "restore", {{"hp", nullptr}, {"mp", "40"}}),
                         with(entry(2009, "i"), "restore", Json::array({{"hp", 5}})),
                         with(entry(2010, "j"), "restore",
                              {{"hp_pct", 4.611686018427388e18}, {"mp", 9e18}, {"mp_pct", 250}})}));
  EXPECT_EQ(restore(2001), (RestoreBlock{350, 0, 0, 0}));
  EXPECT_EQ(restore(2002), (RestoreBlock{12, 0, 0, 7}));
  EXPECT_EQ(restore(2003), std::nullopt);
  EXPECT_EQ(restore(2004), std::nullopt);
  EXPECT_EQ(restore(424242), std::nullopt);
  // Text that is no number, a figure far beyond 64 bits and an array throw instead of reading as
  // zero, so code that asks about imported rows has to expect ValueError.
  EXPECT_THROW(restore(2005), core::ValueError);
  EXPECT_THROW(restore(2006), core::ValueError);
  EXPECT_THROW(restore(2007), core::ValueError);
  EXPECT_EQ(restore(2008), (RestoreBlock{0, 40, 0, 0}));
  EXPECT_EQ(restore(2009), std::nullopt);  // not a block
  // A table's huge figures count for their bounds: the whole bar, the largest 32-bit bar.
  EXPECT_EQ(restore(2010), (RestoreBlock{0, RESTORE_POINTS_MAX, RESTORE_PERCENT_MAX, RESTORE_PERCENT_MAX}));

  struct Case {
    RestoreBlock block;
    const char* label;
  };
  // The label puts HP before MP and, within each, percent before points, and it skips zeros:
  // {1234567, 8, 5, 6} reads 5% HP, 1,234,567 HP, 6% MP, 8 MP. A block of zeros leaves the bare
  // verb; restore gives no block in that case, so the label is not asked for one.
  const Case cases[] = {
      {{0, 0, 60, 0}, "Restores 60% HP"},
      {{200, 200, 0, 0}, "Restores 200 HP and 200 MP"},
      {{1500, 0, 10, 0}, "Restores 10% HP and 1,500 HP"},
      {{0, 2500, 0, 0}, "Restores 2,500 MP"},
      {{1234567, 8, 5, 6}, "Restores 5% HP and 1,234,567 HP and 6% MP and 8 MP"},
      {{0, 0, 0, 0}, "Restores "},
  };
  for (const auto& c : cases) EXPECT_EQ(restore_label(c.block), c.label);
  EXPECT_EQ(grouped(0), "0");
  EXPECT_EQ(grouped(999), "999");
  EXPECT_EQ(grouped(1000), "1,000");
  // The sign stays outside the groups of three.
  EXPECT_EQ(grouped(-1234567), "-1,234,567");
}

TEST_F(EffectsTest, TimedEffects) {
  EXPECT_TRUE(is_timed_use(EFFECT_NO_ENCOUNTER));
  EXPECT_TRUE(is_timed_use(EFFECT_ROYAL_CARD));
  EXPECT_FALSE(is_timed_use(EFFECT_PET_EXP));
  EXPECT_EQ(timed_field(EFFECT_FULL_MOB), "full_mob_until");
  // The row at index 4 has id 5, so an id cannot be used as an index as it stands.
  EXPECT_EQ(TIMED_EFFECTS[4].id, 5);
  EXPECT_EQ(TIMED_EFFECTS[4].icon, 344);
  for (const auto& [kind, field] : TIMED_EFFECT_FIELDS) {
    EXPECT_NE(effect_kind(kind), nullptr) << kind;
    // Field names are the kind plus "_until". The trainers test further down relies on this when
    // it cuts the suffix off to get back to the kind.
    EXPECT_EQ(std::string(field), std::string(kind) + "_until");
  }
  // No replacement is itself a retired item. One step is therefore enough, and running the
  // conversion again changes nothing.
  for (const auto& [retired, kept] : RETIRED_ITEMS) EXPECT_FALSE(retired_to(kept)) << kept;
}

TEST_F(EffectsTest, RetiredEntries) {
  Json a = {{"type", 24}, {"qty", 5}};
  // The result counts units, not entries: a qty of 5 gives 5. An entry without a qty counts as one
  // unit, as b shows.
  EXPECT_EQ(retire_entry(a), 5);
  EXPECT_EQ(a, (Json{{"type", 20000}, {"qty", 5}}));
  EXPECT_EQ(retire_entry(a), 0);  // once is final

  Json b = {{"type", 84004}};
  EXPECT_EQ(retire_entry(b), 1);
  EXPECT_EQ(b["type"], 49176);

  // The sack itself is not retired, nor is the 49176 in slot 1, so neither adds to the total. The
  // 3 comes from slot 0 alone, where three units of 17 become 14001.
  Json c = {{"type", 21085},
            {"qty", 1},
            {"sack", {{"0", {{"type", 17}, {"qty", 3}}}, {"1", {{"type", 49176}, {"qty", 2}}}}}};
  EXPECT_EQ(retire_entry(c), 3);
  EXPECT_EQ(c["type"], 21085);
  EXPECT_EQ(c["sack"]["0"]["type"], 14001);
  EXPECT_EQ(c["sack"]["1"]["type"], 49176);

  // An entry that is not a map is passed over with 0, whereas a map whose type is no number
  // throws.
  Json not_map = Json::array({24});
  EXPECT_EQ(retire_entry(not_map), 0);
  Json bad = {{"type", "x"}};
  EXPECT_THROW(retire_entry(bad), core::ValueError);

  // Sacks nested past the limit are left alone, and the walk ends.
  Json deep = {{"type", 24}, {"qty", 1}};
  // The loop wraps the entry 50 times, which makes 51 levels of one unit each. The walk converts
  // the outermost entry and RETIRE_MAX_DEPTH levels beneath it, hence the + 1 in the expected
  // count.
  for (int i = 0; i < 50; ++i) deep = Json{{"type", 24}, {"qty", 1}, {"sack", {{"0", deep}}}};
  test::LogCapture log;
  EXPECT_EQ(retire_entry(deep), RETIRE_MAX_DEPTH + 1);
  EXPECT_TRUE(log.contains("more than"));
}

TEST_F(EffectsTest, EntriesWithState) {
  struct Case {
    Json entry;
    bool state;
  };
  // State is what an entry carries beyond type and qty, provided it is not empty: used 0 and an
  // empty held do not count, used 2 and a filled mark do.
  const Case cases[] = {
      {nullptr, false},
      {Json::object(), false},
      {{{"type", 5}, {"qty", 1}}, false},
      {{{"type", 5}, {"qty", 1}, {"used", 0}}, false},
      {{{"type", 5}, {"qty", 1}, {"used", 2}}, true},
      {{{"type", 5}, {"qty", 1}, {"held", Json::object()}}, false},
      {{{"type", 5}, {"qty", 1}, {"mark", {{"map", 3}}}}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(has_state(c.entry), c.state) << c.entry.dump();
}

TEST_F(EffectsTest, QuestItems) {
  // A quest of 0 reads as no mark, the same as leaving the key out.
  put_items("items.json", Json::array({with(entry(2001, "Marked"), "quest", true), entry(2002, "Plain"),
                                       with(entry(2003, "Unmarked"), "quest", 0)}));
  // In quest 1, 3001 counts, 3002 is left out because it is common and 3003 because its stage is
  // no collect stage; a list adds each of its members, number or text. Quests 2 to 4 hold
  // malformed parts: 3007 must still be found after null and "abc", and neither a number for
  // stages nor a text for a quest may stop the walk.
  auto defs = std::make_shared<const Json>(Json::parse(R"({
    "1": {"stages": [{"kind": "collect", "item": 3001},
                     {"kind": "collect", "item": 3002, "common": true},
                     {"kind": "talk", "item": 3003},
                     {"kind": "collect", "item": [3004, "3005", 3006]}]},
    "2": {"stages": [{"kind": "collect", "item": null}, {"kind": "collect", "item": "abc"},
                     {"kind": "collect", "item": 3007}, {"kind": "collect"}]},
    "3": {"stages": 5},
    "4": "not a quest"
  })"));
  int asked = 0;
  // The hook hands out the same shared table on each call, so the thirteen lookups below can share
  // one walk. asked counts calls to the hook, not walks.
  set_quest_defs([&] {
    ++asked;
    return defs;
  });
  struct Case {
    ItemType type;
    bool quest;
  };
  const Case cases[] = {{23003, true}, {547, true},   {2001, true},   {2003, false}, {2002, false},
                        {3001, true},  {3002, false}, {3003, false},  {3004, true},  {3005, true},
                        {3006, true},  {3007, true},  {424242, false}};
  test::LogCapture log;
  for (const auto& c : cases) EXPECT_EQ(is_quest_item(c.type), c.quest) << c.type;
  EXPECT_TRUE(log.contains("quest 2: a collect stage asks for null"));
  EXPECT_EQ(log.lines().size(), 2u);  // one walk per table, not per item
  EXPECT_TRUE(is_marked_quest_item(2001));
  // The mark is the entry's own flag. 3001 is a quest item through a stage alone, so it has none.
  EXPECT_FALSE(is_marked_quest_item(3001));
  EXPECT_GT(asked, 0);
  set_quest_defs(nullptr);
  // Clearing the hook takes effect at once: what was gathered from the old table must not linger.
  EXPECT_FALSE(is_quest_item(3001));
}

}  // namespace
}  // namespace ks2::rules::items

namespace ks2::rules::items {
namespace {

class NamedItemsTest : public test::ItemTablesTest {};

TEST_F(NamedItemsTest, EntriesAndCurse) {
  const auto necklace = curse(MYSTERIOUS_NECKLACE);
  ASSERT_TRUE(necklace);
  EXPECT_EQ(*necklace, (core::Json{{"exp", 10000}}));
  ASSERT_TRUE(get(MYSTERIOUS_NECKLACE)->equip);
  EXPECT_EQ(get(MYSTERIOUS_NECKLACE)->equip->slot, "necklace");
  EXPECT_TRUE(get(MYSTERIOUS_NECKLACE)->quest);
  core::Json empty_curse = entry(2001, "Empty");
  empty_curse["curse"] = core::Json::object();
  core::Json text_curse = entry(2002, "Text");
  text_curse["curse"] = "exp";
  put_items("items.json", core::Json::array({empty_curse, text_curse, entry(2003, "Plain")}));
  // A curse has to be a non-empty object. An empty one, a text, a missing key and an unknown type
  // all answer null, so a caller need not look inside to see whether there is a curse.
  for (ItemType t : {108, 2001, 2002, 2003, 424242}) EXPECT_EQ(curse(t), nullptr) << t;

  EXPECT_EQ(get(9453)->desc,
            "Transforms you into a Guild War Fighter. Sold at the Guild Shop once your guild has 1,000 Guild "
            "War EXP.");
  EXPECT_NE(get(9450)->desc.find("has 25 Guild"), std::string::npos);
  EXPECT_TRUE(in_set(BLANK_STONES, 84039));
  EXPECT_FALSE(in_set(SAVED_STONES, BLANK_STONE));
  EXPECT_EQ(*use_effect(BLANK_STONE), (UseEffect{EFFECT_NONE, Nothing{}}));
  // The two stones share a name, so the type, the icon and the stack size are what tell them
  // apart: blank ones stack to 99, a saved one does not stack with another.
  EXPECT_EQ(get(BLANK_STONE)->name, get(SAVED_STONE)->name);
  EXPECT_EQ(icon(BLANK_STONE), 551);
  EXPECT_EQ(icon(SAVED_STONE), 552);
  EXPECT_EQ(max_stack(BLANK_STONE), 99);
  EXPECT_EQ(max_stack(SAVED_STONE), 1);
  for (ItemType t : {TREASURE_MAP, DEFENDER_MAP, SEAL_CHART, BOOK_OF_ANCIENTS, CHARRED_HEART, HADES_RECEIPT,
                     SWORD_OF_THE_STARS, GRAVE_RELIC, MARAUDERS_MARK, SWEEPER}) {
    EXPECT_TRUE(get(t)->quest) << t;
    // An opening brace left in the text would mean a placeholder that was not filled in.
    EXPECT_EQ(get(t)->desc.find('{'), std::string::npos) << t;
  }
  EXPECT_EQ(get(SMALL_XMAS_FRUIT)->name, "Small Xmas Mystical Fruit");
  EXPECT_EQ(get(DRAGON_SCALE)->name, "Dragon Scale");  // the authored entry
  EXPECT_FALSE(CATALOG().contains(INFUSED_ROCK));      // only the imported table holds it
  EXPECT_EQ(DEIFIC_NPC, 470);
  EXPECT_EQ(get(DEITY_EGG)->name, "Holy Deity Egg");
}

}  // namespace
}  // namespace ks2::rules::items

namespace ks2::rules::items {
namespace {

TEST(GrantsTest, Rows) {
  struct Case {
    ItemType type;
    UseEffect want;
  };
  // A refund with a figure and one without are different amounts: 49191 gives back 4 vit, while
  // 49070 leaves the figure for dex open with nullopt, which is not the same as 0.
  const Case cases[] = {
      {55, {EFFECT_LOTTERY, Nothing{}}},
      {962, {EFFECT_SWEEP, Nothing{}}},
      {49040, {EFFECT_EXP, std::int64_t{1000000}}},
      {49046, {EFFECT_TALENT, std::int64_t{5000}}},
      {82018, {EFFECT_GOLD, std::int64_t{10000000}}},
      {44627, {EFFECT_DISPEL, Nothing{}}},
      {84045, {EFFECT_DRAGON_MEDAL, std::int64_t{20000}}},
      {180033, {EFFECT_HERO_MEDAL, std::int64_t{15000000}}},
      {82008, {EFFECT_JUKEBOX, std::int64_t{20000}}},
      {49060, {EFFECT_TITAN_HEART, std::int64_t{1000}}},
      {21084, {EFFECT_CARING_FEATHER, std::int64_t{500}}},
      {84044, {EFFECT_PET_RESET, std::string("star")}},
      {49191, {EFFECT_STAT_REFUND, StatRefund{"vit", 4}}},
      {49070, {EFFECT_STAT_REFUND, StatRefund{"dex", std::nullopt}}},
      {83017, {EFFECT_WINDSEEKER, std::int64_t{50}}},
      {49080, {EFFECT_TELEPORT_PLAYER, std::int64_t{10}}},
      {49182, {EFFECT_SPOUSE_RING, std::int64_t{0}}},
  };
  for (const auto& c : cases) EXPECT_EQ(*use_effect(c.type), c.want) << c.type;
  EXPECT_EQ(get(55)->name, "Revude Ticket");
  EXPECT_EQ(max_stack(55), 99);
  EXPECT_FALSE(CHARGES().contains(ENGAGEMENT_RING));
  // The target is the first figure times 100 plus the second: 3 and 12 give 312.
  EXPECT_EQ(windseeker_target(3, 12), 312);
  EXPECT_EQ(windseeker_target(3, 0), 300);
  EXPECT_EQ(HERO_MEDAL_GOLD / 1000000, 15);
}

TEST(ChestsTest, RowsAndCharges) {
  EXPECT_EQ(*use_effect(GODS_CHEST), (UseEffect{EFFECT_GODS_CHEST, Nothing{}}));
  EXPECT_EQ(*use_effect(84048), (UseEffect{EFFECT_GOLD_BOX, Nothing{}}));
  EXPECT_EQ(*use_effect(180007), (UseEffect{EFFECT_OPEN_SHOP, Nothing{}}));
  EXPECT_EQ(*use_effect(84029), (UseEffect{EFFECT_RESERVE, ReserveSource{"hp", 9999999}}));
  EXPECT_EQ(*use_effect(40004), (UseEffect{EFFECT_FIREWORKS, std::int64_t{286}}));
  // Copying into a std::map makes the comparison independent of the table's order, and a missing
  // or extra item fails as well as a wrong count. Where the effect row carries a figure too, the
  // two agree: 83017 has 50 in both places and 49080 has 10.
  const std::map<ItemType, std::int64_t> charges(CHARGES().begin(), CHARGES().end());
  EXPECT_EQ(charges, (std::map<ItemType, std::int64_t>{{49156, 50},
                                                       {82006, 50},
                                                       {83017, 50},
                                                       {49080, 10},
                                                       {83016, 10},
                                                       {49180, 30},
                                                       {180007, 30},
                                                       {49174, 3},
                                                       {180010, 3},
                                                       {82007, 3},
                                                       {84033, 11}}));
  // An egg is given either as a tier name or as an exact item type. std::get throws if the row
  // holds the other form, so these lines check the form along with the value.
  EXPECT_EQ(std::get<std::string_view>(CHEST_EGGS[0].what), "christmas");
  EXPECT_EQ(std::get<ItemType>(CHEST_EGGS[2].what), STUFFED_TURKEY_EGG);
  EXPECT_EQ(CONVENIENCE_PICKS.front().second, "Bank");
  // The path contains 286, the amount that the row of 40004 carries above.
  EXPECT_EQ(FIREWORK_SHEETS[1].second, "ani/skl286c.MDA");
}

TEST(GrantsTest, DispelTalent) {
  // Levels below 1 count as 1 and levels above 160 count as 160: -5 and 0 give the 100 of level 1,
  // and 500 gives the 16847 of level 160. 159 is listed to show that the curve still rises up to
  // the cap.
  const std::pair<std::int64_t, std::int64_t> cases[] = {
      {-5, 100},   {0, 100},    {1, 100},     {2, 103},     {10, 134},    {50, 485},    {80, 1277},
      {100, 2434}, {120, 4639}, {150, 12204}, {159, 16312}, {160, 16847}, {500, 16847},
  };
  for (auto [level, points] : cases) EXPECT_EQ(dispel_talent(level), points) << level;
}

}  // namespace
}  // namespace ks2::rules::items

namespace ks2::rules::items {
namespace {

class ContainersTest : public test::ItemTablesTest {};

TEST_F(ContainersTest, GrowthEggs) {
  EXPECT_EQ(get(9401)->name, "Pet Egg");
  EXPECT_EQ(get(9401)->desc, "Contains a Tri-Head Dragon at its highest growth rate");
  EXPECT_EQ(get(987)->desc, "Contains an Eyebasher");
  EXPECT_EQ(icon(987), PET_EGG_ICON);
  // This 108 is a species number, not the item type 108 that the catalog tests use.
  EXPECT_EQ(max_growth_species(9400), 108);
  EXPECT_EQ(max_growth_species(597), std::nullopt);
  EXPECT_EQ(max_growth_species(598), std::nullopt);
}

TEST_F(ContainersTest, Unpacks) {
  // A lone Stack comes back as a list of one, so callers deal with a single form. An empty list,
  // or an amount that holds no stacks, throws rather than unpacking nothing.
  EXPECT_EQ(unpack_stacks(Stack{38300, 10}), (Stacks{{38300, 10}}));
  EXPECT_EQ(unpack_stacks(use_effect(83004)->amount),
            (Stacks{{34046, 10}, {34047, 10}, {34048, 10}, {34049, 10}}));
  EXPECT_EQ(*use_effect(83006), (UseEffect{EFFECT_UNPACK, Stack{34050, 20}}));
  EXPECT_EQ(*use_effect(83007), (UseEffect{EFFECT_UNPACK, Stack{34050, 10}}));
  EXPECT_EQ(*use_effect(83002), (UseEffect{EFFECT_UNPACK, Stack{SEALED_BOX_KEY, 20}}));
  EXPECT_EQ(SEALED_BOX_KEY, 34054);
  EXPECT_THROW(unpack_stacks(Stacks{}), core::ValueError);
  EXPECT_THROW(unpack_stacks(std::int64_t{5}), core::ValueError);
  EXPECT_EQ(UNPACKS().size(), 16u);

  put_items("items.json", Json::array({entry(34046, "Ruby"), entry(38300, "Big Diamond"), entry(2001, "Key"),
                                       entry(2002, "Y"), entry(2003, "SKY"), entry(2004, "Potion of Fury")}));
  struct Case {
    ItemType type;
    std::int64_t n;
    const char* text;
  };
  // Only a count of exactly 1 is singular; 0 and -1 take the plural. A y after a consonant becomes
  // ies (Rubies), after a vowel it takes an s (Keys), and so does a capital Y (SKYs). In a name
  // with "of" the word before it is changed, so it reads Potions of Fury.
  const Case cases[] = {
      {34046, 10, "10 Rubies"},
      {38300, 1, "1 Big Diamond"},
      {38300, 0, "0 Big Diamonds"},
      {2001, 2, "2 Keys"},
      {2002, 3, "3 Ys"},
      {2003, 2, "2 SKYs"},
      {976, 10, "10 Bags of Big Diamonds"},
      {2004, -1, "-1 Potions of Fury"},
      {34046, 1, "1 Ruby"},
  };
  for (const auto& c : cases) EXPECT_EQ(counted(c.type, c.n), c.text);
}

TEST_F(ContainersTest, SealedBox) {
  EXPECT_EQ(*use_effect(SEALED_BOX), (UseEffect{EFFECT_SEALED_BOX, Nothing{}}));
  EXPECT_EQ(get(SEALED_BOX)->name, "Sealed Box");
  ASSERT_EQ(SEALED_BOX_LOOT.size(), 1u);
  const auto pools = SEALED_BOX_LOOT[0].pools;
  ASSERT_EQ(pools.size(), 17u);
  double total = 0;
  for (const LootPool& p : pools) total += p.weight;
  // Seven shares of SEALED_BOX_REST and the ten other weights must make up 1, so raising one
  // weight means lowering another. The tolerance is there because a sum of binary fractions need
  // not come out exact.
  EXPECT_NEAR(total, 1.0, 1e-9);
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(pools[i].weight, SEALED_BOX_REST);
  // These checks go by position, so a pool inserted further up moves the rows that 9, 13 and 15
  // refer to.
  EXPECT_EQ(pools[9].tier, "christmas");
  EXPECT_TRUE(pools[9].announce);
  EXPECT_EQ(pools[15].values.front(), BLUE_CHINCHILLA_EGG);
  EXPECT_EQ(pools[13].qty, 5);
}

TEST_F(ContainersTest, Combines) {
  EXPECT_EQ(*use_effect(22005), (UseEffect{EFFECT_RUMOR, NoAmount{}}));
  EXPECT_EQ(*use_effect(991), (UseEffect{EFFECT_HONOR_COMBINE, Nothing{}}));
  EXPECT_EQ(*use_effect(994), (UseEffect{EFFECT_HONOR_FLAG, std::int64_t{15}}));
  EXPECT_EQ(*use_effect(38054), (UseEffect{EFFECT_CARNELIAN_COMBINE, std::string("delicate")}));
  // The grade follows from the type number. 38113 is still delicate, and 38114, right after it,
  // has no grade.
  EXPECT_EQ(carnelian_grade(38001), "coarse");
  EXPECT_EQ(carnelian_grade(38053), "common");
  EXPECT_EQ(carnelian_grade(38113), "delicate");
  EXPECT_EQ(carnelian_grade(38114), std::nullopt);
  EXPECT_EQ(carnelian_grade(38155), std::nullopt);
  EXPECT_EQ(CARNELIAN_PERFECT.size(), 46u);
  EXPECT_EQ(CARNELIAN_COMBINES[2].gold, CARNELIAN_COMBINES[1].gold);
  EXPECT_EQ(CARNELIAN_COMBINES[0].gold, 10000);
  for (std::size_t n = 0; n < 4; ++n) {
    EXPECT_EQ(get(HONOR_FRAGMENTS[n])->name, "Honor Fragment " + std::to_string(n + 1));
    // Index 0 is Honor Fragment 1 with icon 69, and index 3 is Honor Fragment 4 with icon 72. The
    // flag's icon, 68, comes just before them.
    EXPECT_EQ(icon(HONOR_FRAGMENTS[n]), 69 + static_cast<std::int64_t>(n));
    EXPECT_EQ(max_stack(HONOR_FRAGMENTS[n]), 1);
    EXPECT_TRUE(is_quest_item(HONOR_FRAGMENTS[n]));
  }
  EXPECT_EQ(icon(HONOR_FLAG), 68);
}

}  // namespace
}  // namespace ks2::rules::items

namespace ks2::rules::items {
namespace {

class SacksTest : public test::ItemTablesTest {
 protected:
  // TablesAndTests first checks the sacks with no gem rule set, so a rule left behind by another
  // test would change its outcome.
  void TearDown() override {
    set_gem_rule(nullptr);
    test::ItemTablesTest::TearDown();
  }
};

TEST_F(SacksTest, TablesAndTests) {
  EXPECT_TRUE(is_sack(21085));
  EXPECT_TRUE(is_sack(49196));
  EXPECT_FALSE(is_sack(975));
  EXPECT_EQ(sack_capacity(21089), 600);
  EXPECT_EQ(sack_capacity(49187), 96);
  EXPECT_EQ(sack_capacity(975), 0);
  EXPECT_FALSE(sack_accepts(49196, 975));    // the Pickaxe is a quest item by its mark
  EXPECT_FALSE(sack_accepts(49196, 21085));  // a sack
  EXPECT_FALSE(sack_accepts(49196, 23003));  // a Soulstone
  // 2001 has no entry in this test and is still accepted: this sack turns items away for what they
  // are, not for being unknown.
  EXPECT_TRUE(sack_accepts(49196, 2001));
  EXPECT_FALSE(sack_accepts(975, 2001));
  // Until a rule is set nothing counts as a gem, so the gem sack refuses 34046, which lies within
  // the range given below.
  EXPECT_FALSE(sack_accepts(21085, 34046));  // no gem rule yet
  set_gem_rule([](ItemType t) { return t >= 34001 && t <= 34143; });
  EXPECT_TRUE(sack_accepts(21085, 34046));
  EXPECT_FALSE(sack_accepts(21085, 2001));
  EXPECT_EQ(*use_effect(21089), (UseEffect{EFFECT_SACK, std::int64_t{600}}));
  EXPECT_EQ(*use_effect(PICKAXE), (UseEffect{EFFECT_PICKAXE, Nothing{}}));
  EXPECT_EQ(get(PICKAXE)->name, "Pickaxe");
  EXPECT_EQ(icon(PICKAXE), 681);
  EXPECT_TRUE(get(PICKAXE)->quest);
}

TEST_F(SacksTest, Lines) {
  EXPECT_EQ(sack_line(SACK_OK), std::nullopt);
  EXPECT_EQ(sack_line(SACK_FULL), "The sack is full.");
  EXPECT_EQ(sack_line(SACK_NO_SPLIT), "Your bag has no room to set one sack apart.");
  // A code without a line of its own gets a general refusal instead of no line, which is kept for
  // SACK_OK.
  EXPECT_EQ(sack_line(9), "The sack refuses.");
}

TEST_F(SacksTest, StateBody) {
  core::ByteWriter head;
  // The head is four 32-bit words: the first three arguments in order, then the number of rows,
  // here 0.
  head.u32(12).u32(96).u32(0).u32(0);
  EXPECT_EQ(sack_body(12, 96, 0, Json::object()), head.take());
  const Json rows = {{"10", {{"type", 38001}, {"qty", 2}}}, {"2", {{"type", 38002}}}};
  core::ByteWriter want;
  // Rows go out by slot number, so 2 comes before 10 although "10" sorts first as text. Each row
  // is slot, type and qty, and a missing qty is written as 0, where retire_entry counts it as 1.
  // Four head words and two rows of three make 10 words, or 40 bytes.
  want.u32(30).u32(60).u32(3).u32(2).u32(2).u32(38002).u32(0).u32(10).u32(38001).u32(2);
  const core::Bytes body = sack_body(30, 60, 3, rows);
  EXPECT_EQ(body.size(), 40u);
  EXPECT_EQ(body, want.take());
  // A negative figure would wrap in an unsigned word, and a slot named "x" has no number to write,
  // so both are refused.
  EXPECT_THROW(sack_body(-1, 60, 0, Json::object()), core::ValueError);
  EXPECT_THROW(sack_body(1, 60, 0, Json{{"x", {{"type", 1}}}}), core::ValueError);
  EXPECT_THROW(sack_body(1, 60, 0, Json{{"1", {{"type", -1}}}}), core::ValueError);
  Json many = Json::object();
  // 6000 rows would need 16 + 6000 * 12 = 72016 bytes. The capacity passed below is 6000 as well,
  // so it is the size of the body that is refused, and it is refused whole, not cut short.
  for (int i = 0; i < 6000; ++i) many[std::to_string(i)] = Json{{"type", 1}, {"qty", 1}};
  EXPECT_THROW(sack_body(1, 6000, 0, many), core::ValueError);
}

TEST_F(SacksTest, BondGiftAndSeasonalItems) {
  struct Case {
    ItemType type;
    UseEffect want;
  };
  // Several rows differ in the amount alone: 84002 and 49058 both carry 100 points but not the
  // same flag, and 981 is a red packet like 21062 with "sealed" added. The letters reach up to
  // 43010, and 43011 is the map.
  const Case cases[] = {
      {49025, {EFFECT_TRACKER, std::int64_t{0}}},
      {49056, {EFFECT_TRACKER, std::int64_t{6}}},
      {49057, {EFFECT_DRAGON_WISH, std::int64_t{7}}},
      {49190, {EFFECT_SEAL_ROCK, std::int64_t{20}}},
      {40009, {EFFECT_SPOUSE_RING, std::int64_t{1}}},
      {84033, {EFFECT_SPOUSE_RING, std::int64_t{11}}},
      {84002, {EFFECT_BOND_ITEM, BondPoints{100, true}}},
      {49058, {EFFECT_BOND_ITEM, BondPoints{100, false}}},
      {21062, {EFFECT_RED_PACKET, Nothing{}}},
      {981, {EFFECT_RED_PACKET, std::string("sealed")}},
      {43001, {EFFECT_XMAS_LETTER, Nothing{}}},
      {43010, {EFFECT_XMAS_LETTER, Nothing{}}},
      {43011, {EFFECT_XMAS_MAP, Nothing{}}},
      {49121, {EFFECT_XMAS_TOKEN, Nothing{}}},
      {49120, {EFFECT_XMAS_GREETINGS, std::int64_t{3600}}},
      {21001, {EFFECT_NONE, Nothing{}}},
      {21006, {EFFECT_NONE, Nothing{}}},
  };
  for (const auto& c : cases) EXPECT_EQ(*use_effect(c.type), c.want) << c.type;
  EXPECT_EQ(get(981)->name, "Sealed Red Packet");
  EXPECT_FALSE(is_stackable(981));
  EXPECT_FALSE(CATALOG().contains(MARRIAGE_OATH));  // the marriage oath has no entry of its own
}

}  // namespace
}  // namespace ks2::rules::items

namespace ks2::rules::items {
namespace {

TEST(TrainersTest, IngotsMastersAndTheWeekendRule) {
  EXPECT_EQ(INGOT_BUY_MAX, 17179);
  // This is the largest purchase whose total still fits an unsigned 32-bit figure: 17179 ingots
  // fit, 17180 do not. A new price means working the limit out again.
  EXPECT_LE(INGOT_BUY_MAX * GOLD_INGOT_PRICE, 4294967295LL);
  EXPECT_GT((INGOT_BUY_MAX + 1) * GOLD_INGOT_PRICE, 4294967295LL);
  // MASTERS holds field names such as double_exp_until. Dropping the 6 characters of "_until"
  // gives the kind, which timed_field must know.
  for (const Master& m : MASTERS) EXPECT_TRUE(timed_field(m.effect.substr(0, m.effect.size() - 6))) << m.npc;
  EXPECT_NE(weekend_no_stack_line("double_exp_until")->find("x6"), std::string_view::npos);
  EXPECT_NE(weekend_no_stack_line("triple_exp_until")->find("x9"), std::string_view::npos);
  EXPECT_EQ(weekend_no_stack_line("double_talent_until"), std::nullopt);
  EXPECT_EQ(weekend_no_stack_line(""), std::nullopt);
  // The line is stored without a closing full stop, which matters to code that puts it into a
  // longer message.
  EXPECT_NE(weekend_no_stack_line("double_exp_until")->back(), '.');
  // The Masters' NPCs are exactly the keys of MASTERS, and none keeps the Ingot Exchange.
  ASSERT_EQ(DOUBLE_EXP_NPCS.size(), MASTERS.size());
  for (std::size_t i = 0; i < MASTERS.size(); ++i) {
    EXPECT_EQ(DOUBLE_EXP_NPCS[i], MASTERS[i].npc);
    EXPECT_EQ(std::ranges::count(INGOT_EXCHANGES, MASTERS[i].npc), 0);
  }
}

}  // namespace
}  // namespace ks2::rules::items
