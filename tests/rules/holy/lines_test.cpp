// Reading a piece's lines: lines_of and the sequences read from it, the orange order of
// every slot, the Carnelian reroll against a scripted source, the Stone of Rainbow, the
// card labels, and the worn lines folded into combat figures.
#include "rules/holy/lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/holy/install.h"
#include "rules/items/bonus.h"
#include "tests/rules/holy/fixture.h"

namespace ks2::rules::holy {
namespace {

using namespace test;

// Each value is the line's position, 0 to n - 1, so a test can see where a rolled line ended up.
Json rolled_of(std::size_t n) {
  Json out = Json::array();
  for (std::size_t i = 0; i < n; ++i) out.push_back(Json::array({"b", "str", static_cast<Int>(i)}));
  return out;
}

std::string pattern(const std::vector<OrangeLine>& block) {
  std::string out;
  for (const OrangeLine& o : block) out += o.born ? 'B' : 'R';
  return out;
}

// The second born line follows two rolled lines on most slots here and one on boots. With too few
// rolled lines the born ones close up: one gives BRB, none gives BB. The ring has no slot rules,
// so its rolled lines come first.
TEST_F(HolyTest, TheOrangeOrderOfEverySlot) {
  const Json born = Json::parse(R"([["b","res_fire",15],["b","vit",17]])");
  const struct {
    ItemType item;
    std::size_t rolled;
    const char* order;
  } cases[] = {
      {NECKLACE, 6, "BRRBRRRR"}, {SWORD, 6, "BRRBRRRR"}, {ARMOR, 6, "BRRBRRRR"},
      {HELMET, 6, "BRRBRRRR"},   {BOOTS, 4, "BRBRRR"},   {SWORD, 0, "BB"},
      {BOOTS, 0, "BB"},          {SWORD, 1, "BRB"},      {HOLY_RING, 3, "RRRBB"},
  };
  for (const auto& c : cases) {
    const Json doc{{"fixed", born}, {"rolled", rolled_of(c.rolled)}};
    EXPECT_EQ(pattern(orange_block(doc, c.item)), c.order) << c.item << " " << c.rolled;
  }
  const Json doc{{"holy", {{"fixed", born}, {"rolled", rolled_of(2)}}}};
  Json lines = Json::array();
  for (const OrangeLine& o : orange_block(doc, BOOTS)) lines.push_back(o.line);
  EXPECT_EQ(lines.dump(), R"([["b","res_fire",15],["b","str",0],["b","vit",17],["b","str",1]])");
  EXPECT_EQ(orange_lines(doc, BOOTS), lines);
}

TEST_F(HolyTest, AWeaponRollsFromItsBandInOrder) {
  const std::vector<Int> flame{100, 105, 110, 113};
  Scripted s{U{0}, U{0}, U{1}, U{6}, U{0}, 0.05, U{3}, 0.5, U{0}, U{4}, U{1}, U{1}, U{0}};
  const auto lines = reroll(SWORD, flame, &s);
  ASSERT_TRUE(lines.has_value());
  EXPECT_EQ(lines->dump(), R"([["b","crit_rate",8],["b","crit_dmg",14],["n","water",6],["m","fire",2],)"
                           R"(["b","str",21],["b","atk",1000]])");
  EXPECT_EQ(s.calls(), (std::vector<std::string>{"below(2)", "below(7)", "below(2)", "below(7)", "below(6)",
                                                 "random()", "below(6)", "random()", "below(4)", "below(6)",
                                                 "below(3)", "below(2)", "below(751)"}));
  // A Perfect number opens every band: all seven of the weapon's buffs are candidates.
  Scripted perfect{U{0}};
  // The script holds one value, so the second draw throws; the first is already recorded and can
  // be checked.
  EXPECT_THROW(reroll(SWORD, std::vector<Int>{114}, &perfect), std::logic_error);
  EXPECT_EQ(perfect.calls().front(), "below(7)");
}

TEST_F(HolyTest, AnArmorRollsOneMaxLineAndFallsBackToItsStats) {
  // After the Max line the remaining three positions give stats, and a stat may repeat: vit comes
  // twice, and the last draw, 2, puts it at 22, the top of the low range 20 to 22.
  Scripted s{U{1}, U{0}, U{0}, U{6}, U{1}, 0.05, U{0}, U{0}, U{0}, U{0}, U{1}, U{0}, U{0}, U{0}, U{2}};
  const auto lines = reroll(ARMOR, std::vector<Int>{100, 100, 100, 100}, &s);
  ASSERT_TRUE(lines.has_value());
  EXPECT_EQ(lines->dump(), R"([["b","res_fire",8],["b","res_water",14],["m","fire",6],["b","vit",20],)"
                           R"(["b","hp",1000],["b","vit",22]])");
  EXPECT_EQ(s.left(), 0u);
  // A kept Max line spends the limit before the roll starts.
  const Json keep = Json::parse(R"([["m","dark",4]])");
  // The kept line counts against the limit but is not part of the result, so an "m" here would be
  // a second Max line. Repeating the unscripted roll gives one a chance to show.
  for (int i = 0; i < 20; ++i) {
    const Json lines = reroll(ARMOR, std::vector<Int>{100}, nullptr, &keep).value();
    for (const Json& l : lines) EXPECT_NE(l[0], "m");
  }
}

// Each refusal must come before the first draw: numbers all under 100, no numbers, a slot without
// rules, an id missing from the table, and a rules file without pools.
TEST_F(HolyTest, RollsThatCannotBeMadeDrawNothing) {
  Scripted none{};
  EXPECT_EQ(reroll(SWORD, std::vector<Int>{99, 50, 1, 0}, &none), std::nullopt);
  EXPECT_EQ(reroll(SWORD, std::vector<Int>{}, &none), std::nullopt);
  EXPECT_EQ(reroll(HOLY_RING, std::vector<Int>{150}, &none), std::nullopt);
  EXPECT_EQ(reroll(RACE_SWORD + 10000, std::vector<Int>{150}, &none), std::nullopt);
  EXPECT_TRUE(none.calls().empty());
  put_rules({{"pools", Json::array()}});
  EXPECT_EQ(reroll(SWORD, std::vector<Int>{150, 200}, &none), std::nullopt);
}

TEST_F(HolyTest, DistinctElementsAndAnOnlyMaxPosition) {
  // A "rolled" list has one entry for each line, naming the categories it may come from: one line
  // for the weapon, two for the armor.
  put_rules(Json::parse(R"({"distinct_elements": true, "slots": {
      "weapon": {"rolled": [["neglect", "max", "stat", "atk"]]},
      "armor": {"rolled": [["max"], ["max"]], "max_lines": 0}}})"));
  const Json keep = Json::parse(R"([["n","fire",8]])");
  Scripted s{U{0}, 0.05};
  EXPECT_EQ(reroll(SWORD, std::vector<Int>{100}, &s, &keep)->dump(), R"([["n","water",6]])");
  // Neglect fire is taken; the file's weapon names no stat keys, so str and dex both stand.
  EXPECT_EQ(s.calls().front(), "below(6)");
  // The limit is spent, yet a position that takes only Max still draws one.
  const Json only_max = reroll(ARMOR, std::vector<Int>{100}).value();
  ASSERT_EQ(only_max.size(), 2u);
  for (const Json& l : only_max) EXPECT_EQ(l[0], "m");
}

// The lower of the slot's ceiling and the general 10 holds, so 30 changes nothing and 6 does.
TEST_F(HolyTest, SlotCeilings) {
  EXPECT_EQ(slot_neglect_cap(nullptr), 10);
  SlotRules spec;
  spec.neglect_max = 30;
  EXPECT_EQ(slot_neglect_cap(&spec), 10);
  spec.neglect_max = 6;
  EXPECT_EQ(slot_neglect_cap(&spec), 6);
}

TEST_F(HolyTest, OlderStoredPiecesBroughtUnderTheCurrentRules) {
  Json necklace =
      Json::parse(R"({"fixed": [["n","fire",10]], "rolled": [["n","water",24],["m","fire",10]]})");
  EXPECT_TRUE(cap_rolled(NECKLACE, necklace));
  EXPECT_EQ(necklace["rolled"].dump(), R"([["n","water",10],["m","fire",10]])");
  EXPECT_FALSE(cap_rolled(NECKLACE, necklace));
  EXPECT_EQ(necklace["fixed"].dump(), R"([["n","fire",10]])") << "born lines are not the rolled ceiling's";

  Json born =
      Json::parse(R"({"fixed": [["n","fire",10],["b","crit_rate",16]], "rolled": [["m","dark",10]]})");
  // Born neglect has a lower ceiling, 8. The buff at 16 is not touched, and the rolled Max of 10
  // is left to cap_rolled.
  EXPECT_TRUE(cap_fixed(born));
  EXPECT_EQ(born.dump(), R"({"fixed":[["n","fire",8],["b","crit_rate",16]],"rolled":[["m","dark",10]]})");
  EXPECT_FALSE(cap_fixed(born));

  Json weapon = Json::parse(
      R"({"base": [["b","str",15]], "fixed": [["b","crit_rate",14]], "rolled": [["b","hit",12],["n","fire",24]]})");
  // A weapon may not keep hit as a rolled line, so another buff is drawn in its place, and the
  // neglect of 24 is cut to 10.
  const std::vector<std::string> told = reshape_weapon(SWORD, weapon);
  ASSERT_EQ(told.size(), 2u);
  EXPECT_TRUE(told[0].starts_with("rolled +12% Hit Rate -> ")) << told[0];
  // The new buff is random, so the expected text is built from the line now stored.
  EXPECT_EQ(told[0], "rolled +12% Hit Rate -> " + line_label(weapon["rolled"][0]));
  EXPECT_EQ(told[1], "rolled Neglect / Max capped at 10");
  EXPECT_EQ(weapon["rolled"][0][0], "b");
  EXPECT_NE(weapon["rolled"][0][1], "hit");
  EXPECT_NE(weapon["rolled"][0][1], "dodge");
  EXPECT_EQ(weapon["rolled"][1].dump(), R"(["n","fire",10])");
  EXPECT_EQ(weapon["base"].dump(), R"([["b","str",15]])");
  EXPECT_EQ(weapon["fixed"].dump(), R"([["b","crit_rate",14]])");
  // The replacement must itself be a line the weapon may roll, or a repeated pass would keep
  // changing the piece.
  EXPECT_TRUE(reshape_weapon(SWORD, weapon).empty()) << "a second pass finds nothing";
  Json nothing;
  Json empty = Json::object();
  EXPECT_TRUE(reshape_weapon(SWORD, nothing).empty());
  EXPECT_TRUE(reshape_weapon(SWORD, empty).empty());
  EXPECT_TRUE(reshape_weapon(NECKLACE, necklace).empty());
}

TEST_F(HolyTest, ReadersOfAPiece) {
  const Json helmet =
      Json::parse(R"({"holy":{"base":[],"fixed":[["b","res_fire",15]],"rolled":[["m","dark",4]],)"
                  R"("melee":[["b","res_physical",19]],"need":"dex","pair":[],"rainbow":false}})");
  // lines_of steps into "holy" and leaves out an empty pair and a false rainbow. Comparing the
  // whole text also fixes the order of the members.
  EXPECT_EQ(lines_of(helmet).dump(), R"({"base":[],"fixed":[["b","res_fire",15]],"rolled":[["m","dark",4]],)"
                                     R"("melee":[["b","res_physical",19]],"need":"dex"})");
  // base, fixed and rolled are present even for null, so readers can rely on them. A value of the
  // wrong type becomes an empty list, and an unknown requirement is dropped.
  const struct {
    Json entry;
    const char* doc;
  } cases[] = {
      {nullptr, R"({"base":[],"fixed":[],"rolled":[]})"},
      {Json{{"holy", nullptr}}, R"({"base":[],"fixed":[],"rolled":[]})"},
      {Json{{"need", "luck"}, {"rainbow", true}}, R"({"base":[],"fixed":[],"rolled":[],"rainbow":true})"},
      {Json{{"base", "oops"}, {"pair", Json::parse(R"([["b","res_fire",5]])")}},
       R"({"base":[],"fixed":[],"rolled":[],"pair":[["b","res_fire",5]]})"},
  };
  for (const auto& c : cases) EXPECT_EQ(lines_of(c.entry).dump(), c.doc) << c.entry.dump();
  // The copy shares nothing with the entry.
  Json copy = lines_of(helmet);
  copy["melee"][0][2] = 1;
  EXPECT_EQ(helmet["holy"]["melee"][0][2], 19);

  EXPECT_EQ(all_lines(helmet).dump(), R"([["b","res_physical",19],["b","res_fire",15],["m","dark",4]])");
  // Base, born and rolled lines go and the mark is set, but Melee and the requirement stay.
  // Applying it twice gives the same document.
  EXPECT_EQ(
      rainbow_lines(helmet).dump(),
      R"({"base":[],"fixed":[],"rolled":[],"rainbow":true,"melee":[["b","res_physical",19]],"need":"dex"})");
  EXPECT_EQ(rainbow_lines(rainbow_lines(helmet)), rainbow_lines(helmet));
  EXPECT_EQ(rainbow_lines(Json::object()).dump(), R"({"base":[],"fixed":[],"rolled":[],"rainbow":true})");
  EXPECT_TRUE(rainbowed(Json{{"holy", {{"rainbow", true}}}}));
  EXPECT_TRUE(rainbowed(Json{{"rainbow", true}}));
  EXPECT_FALSE(rainbowed(helmet));
  EXPECT_FALSE(rainbowed(nullptr));
}

TEST_F(HolyTest, CardLabels) {
  const struct {
    const char* line;
    const char* label;
  } lines[] = {
      {R"(["n","sleep",10])", "Neglect Hypnotize 10"},
      {R"(["m","physical",8])", "Max Melee 8"},
      {R"(["n","Fire",3])", "Neglect Fire 3"},
      {R"(["n","water",24])", "Neglect Ice 24"},
      {R"(["b","res_physical",18])", "+18 Melee Resistance"},
      {R"(["b","crit_rate",15])", "+15% Critical Rate"},
      {R"(["b","crit_dmg",15])", "+15 Critical Damage"},
      {R"(["b","combo_count",2])", "+2 Combo Count"},
      {R"(["b","atk",0])", "+0 Attack"},
      {R"(["b","str",-5])", "-5 Strength"},
      {R"(["b","luck",3])", "+3 luck"},
      {R"(["b","hit","12"])", "+12% Hit Rate"},
      {R"(["b","spd",7.9])", "+7 Speed"},
      {R"(["x","dodge",15])", "+15% Dodge Rate"},
      {R"(["m","dark",-2])", "Max Dark -2"},
  };
  // Some card names differ from their keys: sleep reads Hypnotize and water reads Ice. An unknown
  // key is shown as it stands, and the unknown kind "x" reads like "b". A number given as text
  // counts, and a fraction is cut: 7.9 gives 7.
  for (const auto& l : lines) EXPECT_EQ(line_label(Json::parse(l.line)), l.label) << l.line;
  for (const char* bad : {R"(["b","str"])", R"(["b","str","x"])", "7"}) {
    EXPECT_THROW(line_label(Json::parse(bad)), core::ValueError) << bad;
  }

  // The number is the item id less 38000, and the cases sit on both sides of the edges at 100 and
  // 114. The sword's id lies outside that span and counts as 0.
  const struct {
    ItemType item;
    const char* label;
  } carnelians[] = {
      {38099, "Carnelian 99: rolls nothing"},
      {38100, "Carnelian 100: rolls Flame lines, low"},
      {38113, "Carnelian 113: rolls Flame lines, low"},
      {38114, "Carnelian 114: rolls any line, 160 and up roll higher"},
      {38159, "Carnelian 159: rolls any line, 160 and up roll higher"},
      {38200, "Carnelian 200: rolls any line, 160 and up roll higher"},
      {SWORD, "Carnelian 0: rolls nothing"},
  };
  for (const auto& c : carnelians) EXPECT_EQ(carnelian_label(c.item), c.label) << c.item;
  // This pool has bounds but no name, so the label shows a question mark.
  put_rules({{"pools", {{{"from", 100}, {"to", 110}}}}});
  EXPECT_EQ(carnelian_label(38100), "Carnelian 100: rolls ? lines, low");

  const std::string diamond =
      "Cleans a Holy piece: the rolled lines go, the base lines and the stat requirement are drawn anew. A "
      "tier "
      "upgrade at the Holy Enchanter takes one (1 Super Dragon Stone + 1 Big Diamond + 2,000,000 gold to a "
      "+2, "
      "2 Super Dragon Stones + 1 Big Diamond + 2,000,000 gold to a +3)";
  EXPECT_EQ(big_diamond_label(38300), diamond);
  EXPECT_EQ(big_diamond_label(1), diamond);
  // The price function is shared state, asked here for tiers 2 and 3. It is cleared at the end so
  // that later tests in the run do not see these prices.
  set_upgrade_cost_label([](Int tier) { return "price " + std::to_string(tier); });
  EXPECT_NE(big_diamond_label(38300).find("(price 2 to a +2, price 3 to a +3)"), std::string::npos);
  set_upgrade_cost_label({});
}

TEST_F(HolyTest, WornLinesInCombatFigures) {
  const Json worn = Json::parse(R"({
    "armor": {"base": [], "fixed": [["b","res_fire",15],["n","fire",5]], "rolled": [["b","luck",9],["m","fire",6]],
              "melee": [["b","res_physical",19]]},
    "weapon": {"holy": {"base": [["b","str",15]], "fixed": [["n","fire",8],["b","res_fire","3"]],
               "rolled": [["b","res_fire"],["x","atk",1],["b","atk","lots"],["n","dark",7.5]]}},
    "ring": 12
  })");
  // res_fire is 15 plus the text "3", so 18. Lines that cannot be counted are passed over: an
  // unknown key, a missing value, the kind "x", the text "lots", and the slot holding 12. Neglect
  // is summed apart: fire is 5 + 8 = 13, and dark's 7.5 is cut to 7.
  EXPECT_EQ(bonus_of(worn).dump(), R"({"res_physical":19,"res_fire":18,"str":15})");
  EXPECT_EQ(neglect_of(worn).dump(), R"({"fire":13,"dark":7})");
  EXPECT_EQ(max_of(worn).dump(), R"({"fire":6})");
  for (const Json& nothing : {Json(), Json::object(), Json::array()}) {
    EXPECT_TRUE(bonus_of(nothing).empty());
    EXPECT_TRUE(neglect_of(nothing).empty());
  }

  const struct {
    Int raw, neglect, result;
  } resist[] = {{160, 60, 100}, {160, 61, 99}, {130, 30, 100}, {130, 50, 80}, {40, 55, 0},
                {120, 0, 100},  {80, 0, 80},   {0, 30, 0},     {-30, 50, -30}};
  // Neglect is taken off before the cap of 100: 130 less 50 gives 80, where capping first would
  // give 50. The result stops at 0, but a resistance already below 0 stays as it is.
  for (const auto& r : resist)
    EXPECT_EQ(after_neglect(r.raw, r.neglect), r.result) << r.raw << " " << r.neglect;
  EXPECT_EQ(neglected(50, 0), 50);
  EXPECT_EQ(neglected(50, -5), 50);
  EXPECT_EQ(neglected(50, 80), 0);
  EXPECT_EQ(neglected(-40, 10), -40);
  // A point is worth two percent by default, so 30 give 1.6; at 3 a point, 10 give 1.3. A negative
  // sum lowers the multiplier.
  EXPECT_EQ(max_multiplier(0), 1.0);
  EXPECT_EQ(max_multiplier(30), 1.6);
  EXPECT_LT(max_multiplier(-10), 1.0);
  put_rules({{"max_per_point", 3}});
  EXPECT_EQ(max_multiplier(10), 1.3);
}

// Installed, the worn lines count in the item rules' one equipment sum.
TEST_F(HolyTest, TheEquipmentSumCountsTheWornLines) {
  install();
  const Json worn_holy = Json::parse(R"({"armor": {"base": [], "fixed": [["b","res_fire",15],["n","fire",5]],
                                                  "rolled": [], "melee": [["b","res_physical",19]]}})");
  const stats::BonusMap sum = items::equip_bonus(Json{{"armor", ARMOR}}, nullptr, worn_holy);
  // Both hooks outlive the test, so they are cleared once the sum is taken; left in place, they
  // would change equipment sums in later tests.
  items::set_holy_bonus({});
  items::set_holy_lines_reader({});
  EXPECT_EQ(stats::bonus_int(sum, "res_fire"), 15);
  EXPECT_EQ(stats::bonus_int(sum, "res_physical"), 19);
  // The neglect line's key is plain fire, and it must not enter the sum beside the resistance.
  EXPECT_EQ(stats::bonus_int(sum, "fire"), 0);
}

}  // namespace
}  // namespace ks2::rules::holy
