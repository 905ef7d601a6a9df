// The Holy draws against a scripted source: the roll window, ranges narrowed by windows,
// Neglect and Max ceilings and top odds, a fresh piece's lines, Melee lines, pairs and
// requirements, and the lines owed to older pieces.
#include "rules/holy/draws.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.h"
#include "rules/holy/lines.h"
#include "tests/rules/holy/fixture.h"

namespace ks2::rules::holy {
namespace {

using namespace test;

TEST_F(HolyTest, RollWindows) {
  const struct {
    std::vector<Int> numbers;
    Window window;
  } cases[] = {
      {{}, {0.0, 0.5}},
      {{99, 100, 105, 113}, {0.0, 0.5}},
      {{114, 120, 130, 150}, {0.35, 0.85}},
      {{114, 120, 160, 200}, {0.425, 0.925}},
      {{114, 160, 170, 200}, {0.4625, 0.9625}},
      {{160, 170, 180, 200}, {0.5, 1.0}},
      {{160, 160, 160}, {0.5, 1.0}},
      {{100, 160}, {0.425, 0.925}},
  };
  for (const auto& c : cases) {
    const Window w = roll_window(c.numbers);
    EXPECT_DOUBLE_EQ(w.first, c.window.first) << c.numbers.size();
    EXPECT_DOUBLE_EQ(w.second, c.window.second) << c.numbers.size();
  }
  // The exact comparison matters: this start lies a hair under 0.3875, so hp's offset is just
  // under 387.5 and rounds to 387, while the end's 887.5 rounds to 888.
  const Window one_high = roll_window(std::vector<Int>{114, 120, 130, 160});
  EXPECT_EQ(one_high.first, 0.38749999999999996);
  EXPECT_EQ(one_high.second, 0.8875);
  EXPECT_EQ(drawn_range("stat", "hp", one_high), (Range{1387, 1888}));
  EXPECT_EQ(drawn_range("res", "res_fire", one_high), (Range{13, 19}));
}

// Window ends are shares of the whole range, rounded to the nearest offset with halves going to
// the even one. For str, 20 to 25, the middle offset 2.5 becomes 2, so "low" ends at 22 and "high"
// starts there too.
TEST_F(HolyTest, RangesNarrowedByTheNamedWindows) {
  const struct {
    const char* category;
    const char* key;
    Range whole, low, perfect_low, high;
  } cases[] = {
      {"res", "res_fire", {8, 20}, {8, 14}, {12, 18}, {14, 20}},
      {"stat", "str", {20, 25}, {20, 22}, {22, 24}, {22, 25}},
      {"stat", "spd", {6, 12}, {6, 9}, {8, 11}, {9, 12}},
      {"atk", "atk", {1000, 2500}, {1000, 1750}, {1525, 2275}, {1750, 2500}},
      {"stat", "hp", {1000, 2000}, {1000, 1500}, {1350, 1850}, {1500, 2000}},
      {"buff", "combo_count", {1, 3}, {1, 2}, {2, 3}, {2, 3}},
      {"neglect", "fire", {2, 10}, {2, 6}, {5, 9}, {6, 10}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(drawn_range(c.category, c.key, {}), c.whole) << c.key;
    EXPECT_EQ(drawn_range(c.category, c.key, std::string("low")), c.low) << c.key;
    EXPECT_EQ(drawn_range(c.category, c.key, std::string("perfect_low")), c.perfect_low) << c.key;
    EXPECT_EQ(drawn_range(c.category, c.key, std::string("high")), c.high) << c.key;
  }
  // A name the rules do not know draws over the whole range; a reversed window gives one value.
  EXPECT_EQ(drawn_range("res", "res_fire", std::string("golden")), (Range{8, 20}));
  // 0.75 of the 12 steps from 8 gives 17 and 0.25 gives 11; the end lies below the start, so the
  // start is kept.
  EXPECT_EQ(drawn_range("res", "res_fire", Window{0.75, 0.25}), (Range{17, 17}));
}

// The file's "ranges" replaces the built-in table as a whole: stat has no entry and falls to
// "default", and with an empty table atk gets 8 to 20 instead of 1000 to 2500. combo_count stays
// under a ceiling of 3 whatever the file says.
TEST_F(HolyTest, ComboCountRangesAndReversedRanges) {
  put_rules({{"ranges", {{"combo_count", {1, 5}}, {"res", {18, 15}}, {"default", {5, 9}}}}});
  EXPECT_EQ(drawn_range("buff", "combo_count", {}), (Range{1, 3}));
  EXPECT_EQ(drawn_range("stat", "str", {}), (Range{5, 9}));
  // A reversed range takes its low end, drawing once.
  Scripted s{U{0}};
  EXPECT_EQ(drawn_value("res", "res_fire", {}, s), 18);
  EXPECT_EQ(s.calls(), std::vector<std::string>{"below(1)"});
  put_rules({{"ranges", {{"combo_count", {4, 6}}}}});
  EXPECT_EQ(drawn_range("buff", "combo_count", {}), (Range{3, 3}));
  put_rules({{"ranges", Json::object()}});
  EXPECT_EQ(drawn_range("atk", "atk", {}), (Range{8, 20}));
}

// random() decides the top value first, and below(n) then leaves it out: for 2 to 10, 0.05 gives
// 10, while 0.1 misses and below(8) picks from 2 to 9. A ceiling of 5 moves the top to 5. A
// ceiling of 1 leaves a single value, so random() is not asked.
TEST_F(HolyTest, NeglectValuesTakeTheTopAtItsOddsUnderTheCeiling) {
  const struct {
    std::optional<Int> cap;
    std::vector<Scripted::Value> script;
    Int value;
    std::vector<std::string> calls;
  } cases[] = {
      {std::nullopt, {0.05}, 10, {"random()"}},
      {std::nullopt, {0.1, U{0}}, 2, {"random()", "below(8)"}},
      {std::nullopt, {0.5, U{7}}, 9, {"random()", "below(8)"}},
      {5, {0.05}, 5, {"random()"}},
      {5, {0.3, U{2}}, 4, {"random()", "below(3)"}},
      {1, {U{0}}, 1, {"below(1)"}},
  };
  for (const auto& c : cases) {
    Scripted s(c.script);
    EXPECT_EQ(drawn_value("neglect", "fire", {}, s, c.cap), c.value);
    EXPECT_EQ(s.calls(), c.calls);
  }
  // The comparison is strict: at odds 0 even a draw of 0.0 misses, leaving 2 + 7 = 9, and at odds
  // 1 a draw of 0.999 hits.
  put_rules({{"neglect_top_odds", 0}});
  Scripted never{0.0, U{7}};
  EXPECT_EQ(drawn_value("max", "fire", {}, never), 9);
  put_rules({{"neglect_top_odds", 1}});
  Scripted always{0.999};
  EXPECT_EQ(drawn_value("max", "fire", {}, always), 10);
}

TEST_F(HolyTest, LinesTakeTheirKindAndRangeFromTheCategory) {
  Scripted s{U{0}, U{0}, 0.05};
  EXPECT_EQ(draw_line("dodge", "dodge", {}, s), Json::array({"b", "dodge", 8}));
  EXPECT_EQ(draw_line("hp", "hp", {}, s), Json::array({"b", "hp", 1000}));
  EXPECT_EQ(draw_line("max", "fire", {}, s), Json::array({"m", "fire", 10}));
  EXPECT_EQ(s.calls(), (std::vector<std::string>{"below(13)", "below(1001)", "random()"}));
}

// Each born line costs three draws in turn: category, key, value. The first line has six values,
// 13 to 18, so a 5 lands on 18; the second has seven, 14 to 20.
TEST_F(HolyTest, AFreshNecklaceDrawsItsBornLinesInOrder) {
  Scripted s{U{0}, U{3}, U{5}, U{0}, U{2}, U{6}};
  const auto doc = new_lines(NECKLACE, &s);
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(doc->dump(), R"({"base":[],"fixed":[["b","res_fire",18],["b","dex",20]],"rolled":[]})");
  EXPECT_EQ(s.calls(), (std::vector<std::string>{"below(1)", "below(10)", "below(6)", "below(1)", "below(4)",
                                                 "below(7)"}));
  EXPECT_EQ(new_lines(RACE_SWORD), std::nullopt);
  EXPECT_EQ(new_lines(HOLY_RING), std::nullopt);
}

TEST_F(HolyTest, AFreshWeaponWithItsRequirement) {
  // A born ceiling of 0 does not drop the neglect line: it stays with the value 0 and still takes
  // its value draw, so later draws keep their places.
  put_rules({{"fixed_neglect_max", 0}});
  // white str; born buff; born neglect (capped to 0); the stat it asks.
  Scripted s{U{0}, U{0}, U{3}, U{0}, U{1}, U{6}, U{0}, U{8}, U{0}, U{2}};
  const auto doc = new_lines(SWORD, &s);
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(doc->dump(), R"({"base":[["b","str",17]],"fixed":[["b","berserk_rate",18],["n","frailty",0]],)"
                         R"("rolled":[],"need":"dex"})");
  EXPECT_EQ(s.left(), 0u);
}

// No source is passed, so other draws vary and the checks touch what the rules fix. Dodge reaches
// 15 at tier 3 and stays there at tier 5.
TEST_F(HolyTest, BootsTakeTheirDodgeByTierAndArmorItsMelee) {
  const struct {
    ItemType item;
    Int dodge;
  } boots[] = {{BOOTS, 13}, {9013, 14}, {9023, 15}, {9033, 15}};
  for (const auto& b : boots)
    EXPECT_EQ((*new_lines(b.item))["base"],
              Json::parse(R"([["b","dodge",)" + std::to_string(b.dodge) + "]]"));
  const Json armor = *new_lines(ARMOR);
  EXPECT_EQ(armor["melee"], Json::parse(R"([["b","res_physical",18]])"));
  EXPECT_TRUE(armor["need"] == "vit" || armor["need"] == "dex");
  EXPECT_EQ(armor["fixed"][1][1], "vit");
}

// A reversed 18 to 15 gives 18 for the resistance, but for neglect that 18 is cut to the born
// ceiling of 8. Neglect without its own range takes 9 to 12 from "fixed_ranges" and is cut to 8 as
// well.
TEST_F(HolyTest, BornEntriesWithReversedOrCappedRanges) {
  put_rules({{"slots",
              {{"necklace",
                {{"born",
                  {{{"cats", {"res"}}, {"range", {18, 15}}},
                   {{"cats", {"neglect"}}, {"range", {18, 15}}},
                   {{"cats", {"neglect"}}},
                   {{"cats", {"buff"}}, {"keys", {"combo_count"}}, {"range", {10, 12}}},
                   {{"cats", {"max"}}}}}}}}},
             {"fixed_ranges", {{"neglect", {9, 12}}}}});
  for (int i = 0; i < 10; ++i) {
    const Json fixed = (*new_lines(NECKLACE))["fixed"];
    EXPECT_EQ(fixed[0][2], 18);
    EXPECT_EQ(fixed[1][2], 8);
    EXPECT_EQ(fixed[2][2], 8);
    EXPECT_GE(fixed[3][2].get<Int>(), 1);
    EXPECT_LE(fixed[3][2].get<Int>(), 3);
    // The file's "fixed_ranges" names no "max": the built-in [3, 8].
    EXPECT_GE(fixed[4][2].get<Int>(), 3);
    EXPECT_LE(fixed[4][2].get<Int>(), 8);
  }
}

// The first two numbers of the item's record are the ends; a third is ignored, and a reversed pair
// collapses to its first number.
TEST_F(HolyTest, MeleePairAndRequirement) {
  EXPECT_EQ(melee_range(ARMOR), (Range{18, 18}));
  EXPECT_EQ(melee_range(REVERSED_MELEE), (Range{20, 20}));
  EXPECT_EQ(melee_range(LONG_MELEE), (Range{15, 18}));
  EXPECT_EQ(melee_range(SWORD), std::nullopt);
  Scripted one{U{0}};
  EXPECT_EQ(draw_melee(ARMOR, &one), Json::parse(R"([["b","res_physical",18]])"));
  EXPECT_EQ(one.calls(), std::vector<std::string>{"below(1)"});

  // Index 3 of the diadem's keys is res_dark and index 0 is res_fire. The value 5 comes from the
  // record and costs no draw.
  Scripted pair{U{3}, U{0}};
  EXPECT_EQ(draw_pair(DIADEM, &pair), Json::parse(R"([["b","res_dark",5],["b","res_fire",5]])"));
  EXPECT_EQ(pair_spec(SWORD).has_value(), false);

  const struct {
    ItemType item;
    std::vector<std::string_view> choices;
  } needs[] = {{SWORD, {"str", "int", "dex"}}, {ARMOR, {"vit", "dex"}}, {NECKLACE, {}}, {RACE_SWORD, {}}};
  for (const auto& n : needs) EXPECT_EQ(need_choices(n.item), n.choices) << n.item;
  Scripted none{};
  EXPECT_EQ(draw_need(NECKLACE, &none), std::nullopt);

  // A stored stat counts even if the slot would not draw it, as int does for the armor. An unknown
  // one falls back to the stat the item record asks. The necklace's record asks for none, so its
  // stored int is ignored.
  const struct {
    ItemType item;
    Json lines;
    std::optional<std::string> need;
  } asked[] = {
      {RACE_HELM, nullptr, "str"},
      {HELMET, {{"need", "dex"}}, "dex"},
      {HELMET, {{"need", "luck"}}, "str"},
      {NECKLACE, {{"need", "int"}}, std::nullopt},
      {ARMOR, {{"holy", {{"need", "int"}}}}, "int"},
      {ARMOR, {{"holy", nullptr}}, "str"},
      {ARMOR, {{"need", "vit"}}, "vit"},
  };
  for (const auto& a : asked) EXPECT_EQ(need_of(a.item, a.lines), a.need) << a.lines.dump();
}

TEST_F(HolyTest, BirthLinesWhateverThePiece) {
  const Json helm = *birth_lines(RACE_HELM);
  EXPECT_EQ(helm.size(), 4u);
  EXPECT_EQ(helm["melee"][0][1], "res_physical");
  EXPECT_EQ(birth_lines(RACE_SWORD), std::nullopt);
  EXPECT_EQ((*birth_lines(DIADEM))["pair"].size(), 2u);
  EXPECT_EQ(birth_lines(HOLY_RING), std::nullopt);
  EXPECT_TRUE(birth_lines(SWORD)->contains("need"));

  Json entry{{"holy", {{"base", Json::array({Json::array({"b", "str", 3})})}, {"pair", Json::array()}}}};
  // The pair is replaced in place and its neighbours stay. An item without a pair loses the
  // member, and a bare entry gains no empty "holy".
  redraw_pair(DIADEM, entry);
  EXPECT_EQ(entry["holy"]["pair"].size(), 2u);
  EXPECT_EQ(entry["holy"]["base"].size(), 1u);
  redraw_pair(RACE_HELM, entry);
  EXPECT_FALSE(entry["holy"].contains("pair"));
  Json bare = Json::object();
  redraw_pair(RACE_HELM, bare);
  EXPECT_EQ(bare, Json::object());
}

TEST_F(HolyTest, LinesOwedToOlderPieces) {
  Json entry = Json::object();
  // True means that something was added. The second call finds the Melee line and does not draw it
  // again.
  EXPECT_TRUE(ensure_melee(RACE_HELM, entry));
  EXPECT_EQ(entry["holy"]["melee"].size(), 1u);
  EXPECT_FALSE(ensure_melee(RACE_HELM, entry));
  EXPECT_FALSE(ensure_melee(SWORD, entry));

  const struct {
    ItemType item;
    bool worn;
    std::vector<std::string> needs;  // empty: nothing set
  } owed[] = {
      {ARMOR, false, {"vit", "dex"}}, {ARMOR, true, {"str"}}, {SWORD, false, {"str"}},
      {SWORD, true, {"str"}},         {NECKLACE, false, {}},  {RACE_HELM, false, {}},
  };
  for (const auto& o : owed) {
    // luck counts as a missing requirement. A worn piece gets str, which its record asks. The
    // unworn sword gets str too, while the unworn armor gets one of its own choices, vit or dex.
    Json holder{{"holy", {{"need", "luck"}}}};
    EXPECT_EQ(ensure_need(o.item, holder, "holy", o.worn), !o.needs.empty()) << o.item;
    if (o.needs.empty()) continue;
    const std::string got = holder["holy"]["need"];
    EXPECT_NE(std::find(o.needs.begin(), o.needs.end(), got), o.needs.end()) << o.item << " " << got;
  }
  // The holder is keyed by slot name here. Its Melee line is present, so the missing requirement
  // alone makes the first pass true.
  Json worn{{"helmet", {{"melee", Json::parse(R"([["b","res_physical",19]])")}}}};
  EXPECT_TRUE(ensure_lines(HELMET, worn, "helmet", true));
  EXPECT_EQ(worn["helmet"]["need"], "str");
  EXPECT_FALSE(ensure_lines(HELMET, worn, "helmet", true));
  EXPECT_TRUE(owes_lines(RACE_HELM));
  EXPECT_TRUE(owes_lines(DIADEM));
  EXPECT_TRUE(owes_lines(SWORD));
  EXPECT_FALSE(owes_lines(NECKLACE));
  EXPECT_FALSE(owes_lines(RACE_SWORD));

  // Born lines for a Holy piece stored before them; an empty "fixed" is kept.
  Json old{{"base", Json::array()}, {"rolled", Json::array()}};
  EXPECT_TRUE(ensure_fixed(SWORD, old));
  EXPECT_FALSE(old["fixed"].empty());
  Json empty{{"fixed", Json::array()}};
  EXPECT_FALSE(ensure_fixed(SWORD, empty));
  EXPECT_TRUE(empty["fixed"].empty());
  // A null document is accepted when the item has no born lines to add; for the sword there is
  // nowhere to put them, so it throws.
  Json none;
  EXPECT_FALSE(ensure_fixed(RACE_SWORD, none));
  EXPECT_THROW(ensure_fixed(SWORD, none), core::ValueError);
}

}  // namespace
}  // namespace ks2::rules::holy
