// The Holy rules table and its file, the wire-index tables, slot rules, the keys of a
// category, tiers, and the kinds of Holy items.
#include "rules/holy/rules.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "rules/holy/draws.h"
#include "rules/holy/lines.h"
#include "tests/rules/holy/fixture.h"

namespace ks2::rules::holy {
namespace {

using core::Json;
using namespace test;

// A key's position in LINE_KEYS is the number that a line carries in the lines push: "str" goes
// out as 5 and "fire" as 45. The whole list is spelled out so that a key inserted or moved in the
// middle, which would shift the index of those after it, fails here.
TEST(HolyTables, LineKeysKeepTheirWireIndices) {
  const std::vector<std::string_view> expected{"atk",
                                               "def",
                                               "spd",
                                               "hp",
                                               "mp",
                                               "str",
                                               "vit",
                                               "dex",
                                               "int",
                                               "dodge",
                                               "hit",
                                               "berserk_rate",
                                               "berserk_dmg",
                                               "res_dark",
                                               "res_light",
                                               "res_water",
                                               "res_fire",
                                               "res_physical",
                                               "res_poison",
                                               "res_chaos",
                                               "res_stun",
                                               "res_sleep",
                                               "res_frailty",
                                               "crit_rate",
                                               "crit_dmg",
                                               "combo_rate",
                                               "combo_count",
                                               "counter_rate",
                                               "counter_dmg",
                                               "pierce_rate",
                                               "pierce_dmg",
                                               "death",
                                               "drain",
                                               "hp_pct",
                                               "mp_pct",
                                               "atk_pct",
                                               "spd_pct",
                                               "crit",
                                               "magic_reflect_rate",
                                               "magic_reflect_dmg",
                                               "phys_reflect_rate",
                                               "phys_reflect_dmg",
                                               "dark",
                                               "light",
                                               "water",
                                               "fire",
                                               "physical",
                                               "poison",
                                               "chaos",
                                               "stun",
                                               "sleep",
                                               "frailty"};
  EXPECT_EQ(std::vector<std::string_view>(LINE_KEYS.begin(), LINE_KEYS.end()), expected);
  // Two families share their element names: the res_ keys stand at 13 to 22 and the bare ones at
  // 42 to 51 in the same order, so "res_physical" at 17 and "physical" at 46 are 29 apart. Mixing
  // them up gives a valid index with another meaning.
  EXPECT_EQ(key_index("res_physical"), 17u);
  EXPECT_EQ(key_index("physical"), 46u);
  EXPECT_EQ(key_index("str"), 5u);
  EXPECT_EQ(key_index("fire"), 45u);
  // An unknown key gives no index at all rather than 0, which would read as "atk".
  EXPECT_EQ(key_index("luck"), std::nullopt);
  EXPECT_EQ(KIND_CODES[2], "m");
  // This table counts from 0, while the need code in a push counts from 1 and keeps 0 for no need.
  // So "vit" at position 1 here is sent as 2.
  EXPECT_EQ(NEED_CODES[1], "vit");
  EXPECT_EQ(res_keys().front(), "res_dark");
  EXPECT_EQ(res_keys().size(), 10u);
  EXPECT_TRUE(is_holy_answer(13));
  EXPECT_FALSE(is_holy_answer(4));
  // The sentence shows a stat by its display name, "Agility" for "dex", and leaves the key out of
  // the text.
  EXPECT_EQ(clean_line("dex", "Holy Helmet", 40),
            "The Holy Helmet is clean: its base lines are drawn anew, and it requires 40 Agility.");
  // A key that is no stat gives no sentence instead of one with a gap in it.
  EXPECT_EQ(clean_line("luck", "Holy Helmet", 40), std::nullopt);
}

// The comparison takes in the whole table by value, so a loader that changed even one field while
// finding no file would fail here.
TEST_F(HolyTest, WithoutAFileTheBuiltInRulesHold) {
  EXPECT_EQ(*rules(), Rules::defaults());
  EXPECT_EQ(rules()->slot("helmet")->max_lines, 1);
  EXPECT_EQ(rules()->pools.size(), 5u);
}

// Replacement works by top-level key and does not merge inside one. Naming only "weapon" under
// "slots" therefore drops the other built-in slots, while "pools" and "high_from", which the file
// leaves out, keep their built-in values.
TEST_F(HolyTest, TheFileReplacesTopLevelKeysWhole) {
  // The "_note" entry is there to show that a key which is no rule does not stop the others from
  // loading.
  put_rules({{"_note", "tuned"},
             {"perfect_from", 120},
             {"slots", {{"weapon", {{"rolled", {{"buff"}}}}}}},
             {"ranges", {{"default", {5, 9}}, {"res", Json::array()}}}});
  // One table is held for the checks that follow, so they all look at the same load of the file.
  const auto r = rules();
  EXPECT_EQ(r->perfect_from, 120);
  EXPECT_EQ(r->high_from, 160);
  EXPECT_EQ(r->pools, Rules::defaults().pools);
  EXPECT_EQ(r->slots.size(), 1u);
  EXPECT_EQ(slot_rules(*rules(), NECKLACE), std::nullopt);
  ASSERT_TRUE(slot_rules(*rules(), SWORD).has_value());
  EXPECT_EQ(slot_rules(*rules(), SWORD)->second->rolled, (std::vector<std::vector<std::string>>{{"buff"}}));
  // "atk" falls back to the file's default; an empty entry counts as missing.
  EXPECT_EQ(drawn_range("atk", "atk", {}), (Range{5, 9}));
  EXPECT_EQ(drawn_range("res", "res_fire", {}), (Range{5, 9}));
  // The file's default is 5 to 9, yet "combo_count" still draws exactly 3. Its range does not come
  // from the default, unlike that of "atk" above.
  EXPECT_EQ(drawn_range("buff", "combo_count", {}), (Range{3, 3}));
}

// The file is followed through broken, good and gone, with rules() called after each change and no
// reload asked for. A table that was remembered from an earlier step would show up as the wrong
// perfect_from.
TEST_F(HolyTest, ABrokenFileGivesTheBuiltInRulesUntilItIsFixed) {
  // The text stops after the colon, so it does not parse as JSON.
  put("holy.json", "{\"perfect_from\": ");
  EXPECT_EQ(*rules(), Rules::defaults());
  put_rules({{"perfect_from", 130}});
  EXPECT_EQ(rules()->perfect_from, 130);
  remove("holy.json");
  // Removing the file brings back the built-in 114; the 130 from the last good file does not
  // linger.
  EXPECT_EQ(rules()->perfect_from, 114);
}

// Bad values are dropped at the smallest level that can stand alone. A single number falls back to
// the built-in one, while a list or map keeps its good entries and loses the bad ones, without
// refilling from the built-in table.
TEST_F(HolyTest, ValuesOfTheWrongShapeKeepTheBuiltInOnes) {
  // Each key mixes its own kinds of damage: text for a number, a window of three values, numbers
  // far out of range, a list for a number and a pool whose "keys" is 7. Only "high", "hp" and
  // "Low" are well formed.
  put_rules({{"neglect_max", "lots"},
             {"quality", {{"low", {0.1, 0.2, 0.3}}, {"high", {0.6, 0.9}}, {"odd", {0, 1e300}}}},
             {"ranges", {{"res", {0, 1e12}}, {"atk", {"a", 2}}, {"hp", {1, 2}}}},
             {"max_per_point", Json::array()},
             {"pools",
              {{{"name", "Odd"}, {"from", 1}, {"to", 5}, {"keys", 7}},
               {{"name", "Low"}, {"from", 1}, {"to", 9}}}}});
  const auto r = rules();
  EXPECT_EQ(r->neglect_max, 10);
  EXPECT_EQ(r->max_per_point, 2.0);
  EXPECT_EQ(r->quality.size(), 1u);  // the three-value window and the absurd one are left out
  EXPECT_EQ(r->ranges.size(), 1u);   // so are a range past a line's i32 and one that does not read
  // The "low" window was dropped for having three values, so 100 does not get 0.1 to 0.2 from it
  // but the window 0 to 0.5.
  EXPECT_EQ(roll_window(std::vector<Int>{100}), (Window{0.0, 0.5}));
  // "Odd" goes because its keys are not a list. "Low" names no keys at all and stays, so leaving
  // them out is allowed.
  ASSERT_EQ(r->pools.size(), 1u);
  EXPECT_EQ(r->pools[0].name, "Low");
}

// A category with no keys leaves its entry or position out, so nothing ever fails to draw.
TEST_F(HolyTest, ACategoryWithoutKeysIsLeftOutAndDrawsNeverFail) {
  // For a weapon, "crit", "luck" and "nothing" have no keys. Of the four rolled positions, the
  // first has only such a category, the second pairs "buff" with one and is dropped whole, and the
  // third is empty. Only the last is left.
  put_rules(
      {{"slots",
        {{"weapon",
          {{"white", {{{"cats", {"crit"}}}, {{"cats", {"stat"}}, {"range", {14, 17}}}}},
           {"born", {{{"cats", {"luck"}}, {"keys", {"str"}}, {"range", {1, 2}}}, {{"cats", {"nothing"}}}}},
           {"rolled", {{"crit"}, {"buff", "luck"}, Json::array(), {"buff"}}}}}}}});
  // The slot's rules are copied out, so the checks do not depend on how long the table returned by
  // rules() lives.
  const SlotRules spec = *slot_rules(*rules(), SWORD)->second;
  EXPECT_EQ(spec.white.size(), 1u);
  EXPECT_EQ(spec.born.size(), 1u);  // an entry that names its keys draws whatever its category
  EXPECT_EQ(spec.rolled, (std::vector<std::vector<std::string>>{{"buff"}}));
  // Draws are random, so they are repeated. Each round must give one base line, for the single
  // white entry left, and one rolled line, for the single position left.
  for (int i = 0; i < 20; ++i) {
    const auto doc = new_lines(SWORD);
    // ASSERT ends the test here, since the next line would otherwise dereference an empty
    // optional.
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ((*doc)["base"].size(), 1u);
    const auto rolled = reroll(SWORD, std::vector<Int>{114});
    ASSERT_TRUE(rolled.has_value());
    EXPECT_EQ(rolled->size(), 1u);
  }
}

// Some categories depend on the slot and some do not. "buff" has 7 keys on a weapon and 12 on a
// necklace, while "stat" and "res" give their full lists even for slot rules with nothing filled
// in.
TEST_F(HolyTest, KeysOfACategory) {
  const SlotRules& weapon = *Rules::defaults().slot("weapon");
  const SlotRules& necklace = *Rules::defaults().slot("necklace");
  // These are the bare element names without "physical", nine in all, whereas the "res" category
  // has ten because it does include the physical one.
  const std::vector<std::string> elements{"dark",  "light", "water", "fire",   "poison",
                                          "chaos", "stun",  "sleep", "frailty"};
  EXPECT_EQ(keys_of("neglect", necklace), elements);
  EXPECT_EQ(keys_of("max", weapon), elements);
  // "hp" is a category and a key at once, so it stands for itself alone.
  EXPECT_EQ(keys_of("hp", weapon), (std::vector<std::string>{"hp"}));
  // "crit" is a known line key, but as a weapon category it offers nothing to draw, which is why
  // the loader leaves such entries out.
  EXPECT_TRUE(keys_of("crit", weapon).empty());
  EXPECT_EQ(keys_of("buff", weapon).size(), 7u);
  EXPECT_EQ(keys_of("buff", necklace).size(), 12u);
  SlotRules bare;
  EXPECT_EQ(keys_of("stat", bare), (std::vector<std::string>{"str", "vit", "dex", "int"}));
  EXPECT_EQ(keys_of("res", bare).size(), 10u);
}

TEST_F(HolyTest, SlotRulesAndTiers) {
  EXPECT_EQ(slot_rules(*rules(), SWORD)->first, "weapon");
  EXPECT_EQ(slot_rules(*rules(), RACE_SWORD)->first,
            "weapon");  // slot rules do not ask whether the piece is Holy
  // Having slot rules and being Holy are separate questions: HOLY_RING counts as Holy in the next
  // test but has no slot rules, and RACE_SWORD is the other way round. Callers that need both must
  // ask both.
  EXPECT_EQ(slot_rules(*rules(), HOLY_RING), std::nullopt);
  EXPECT_EQ(slot_rules(*rules(), NOT_GEAR), std::nullopt);
  EXPECT_EQ(slot_rules(*rules(), 38114), std::nullopt);
  // The carnelian 38114 is no gear, yet it gets tier 1 and not 0, so tier_of needs no check before
  // its result is used.
  const struct {
    ItemType item;
    Int tier;
  } tiers[] = {{BOOTS, 1}, {9013, 2}, {9023, 3}, {9033, 5}, {38114, 1}, {123456, 1}};
  for (const auto& t : tiers) EXPECT_EQ(tier_of(t.item), t.tier) << t.item;
}

TEST_F(HolyTest, KindsOfHolyItems) {
  EXPECT_TRUE(is_holy(SWORD));
  EXPECT_TRUE(is_holy(HOLY_RING));
  EXPECT_FALSE(is_holy(NOT_GEAR));
  EXPECT_FALSE(is_holy(RACE_SWORD));
  // The number is the item id less 38000, so 38160 gives 160. Ids outside the carnelian range,
  // such as 38050 and 38201, give 0, which doubles as "no carnelian". The rows sit on the edges:
  // 114 is the first perfect number tested and 160 the first high one, while 99 is a carnelian
  // that no band holds.
  const struct {
    ItemType item;
    Int number;
    bool perfect;
    bool high;
    const char* band;
  } carnelians[] = {
      {38000, 0, false, false, nullptr},   {38201, 0, false, false, nullptr},
      {38050, 0, false, false, nullptr},   {38099, 99, false, false, nullptr},
      {38114, 114, true, false, "Flame"},  {38160, 160, true, true, "Mind"},
      {38200, 200, true, true, "Steel"},   {38100, 100, false, false, "Flame"},
      {38120, 120, true, false, "Shadow"},
  };
  for (const auto& c : carnelians) {
    EXPECT_EQ(is_carnelian(c.item), c.number != 0) << c.item;
    EXPECT_EQ(carnelian_number(c.item), c.number) << c.item;
    EXPECT_EQ(is_perfect(c.number), c.perfect) << c.item;
    EXPECT_EQ(is_high(c.number), c.high) << c.item;
    const auto band = pool_for(c.number);
    // A null band in the table becomes an empty optional, since building a string from a null
    // pointer is undefined. It then compares equal to the result for a number without a pool.
    EXPECT_EQ(band ? band->name : std::nullopt, c.band ? std::optional<std::string>(c.band) : std::nullopt)
        << c.item;
  }
  EXPECT_TRUE(is_big_diamond(38300));
  EXPECT_TRUE(is_big_diamond(49200));
  // Big diamonds are single ids and not a range, so the next id up does not count.
  EXPECT_FALSE(is_big_diamond(38301));
  EXPECT_TRUE(is_rainbow_stone(40020));
  EXPECT_FALSE(is_rainbow_stone(40021));

  // The two thresholds are independent. Lowering high_from to 100 makes 105 high, while
  // perfect_from stays at the built-in 114 and leaves 105 short of perfect.
  put_rules({{"high_from", 100}, {"pools", {{{"name", "Open"}, {"from", 1}}}}});
  EXPECT_TRUE(is_high(105));
  EXPECT_FALSE(is_perfect(105));
  EXPECT_EQ(pool_for(3), std::nullopt);  // a band without "to" holds no number
}

// Readers on other threads see the old table or the new one whole while the file moves.
TEST_F(HolyTest, TheRulesMayBeReadFromAnyThread) {
  // The readers capture these two by reference. They are declared before the vector of threads so
  // that they are destroyed after it, even if the test is left early.
  std::atomic<bool> stop{false};
  std::atomic<int> odd{0};
  std::vector<std::jthread> readers;
  for (int i = 0; i < 3; ++i) {
    readers.emplace_back([&] {
      while (!stop) {
        const auto r = rules();
        // 114 is allowed because a reader may run before the first file is written. After that the
        // file alternates between 121 and 122, and any other number would be a value that was
        // never in force.
        if (r->perfect_from != 114 && r->perfect_from != 121 && r->perfect_from != 122) ++odd;
      }
    });
  }
  for (int i = 0; i < 20; ++i) put_rules({{"perfect_from", 121 + i % 2}});
  // The flag must be set before clear(), because clearing joins the threads and they loop until
  // they see it. In the other order the test would hang. Once they are joined, the count is final.
  stop = true;
  readers.clear();
  EXPECT_EQ(odd, 0);
}

}  // namespace
}  // namespace ks2::rules::holy
