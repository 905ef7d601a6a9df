// An item card's rows as (text, colour) tables: an unknown type, gear (bonus colours,
// requirement rows, the level default), a quest item's treasure mark through the quest
// log, a teleport scroll's saved spot, a saved stone, the price row's figure; gear with
// seated gems and Holy lines (drawn, undrawn, struck by a Stone of Rainbow), and a
// greyed plain card's rows.
#include "client/ui/tooltip/rows.h"

#include <gtest/gtest.h>

#include "client/shell/services.h"
#include "client/ui/text.h"
#include "rules/gems/table.h"
#include "rules/holy/rules.h"
#include "tests/support/item_tables.h"

namespace ks2::client::ui::tooltip {

namespace {

// Rows as one line each, text and colour, so that a table that differs reads.
std::string said(const std::vector<Row>& rows) {
  // A row's third field is not printed, so tables compared through this text can differ there
  // without failing.
  std::string out;
  for (const Row& r : rows) {
    out += r.text + " (" + std::to_string(r.colour.r) + "," + std::to_string(r.colour.g) + "," +
           std::to_string(r.colour.b) + ")\n";
  }
  return out;
}

using core::Json;

// Knows a spot for type 3001 alone. Any other type gets std::nullopt, which lets a test tell "a
// log without this item" from "no log at all".
class MarkLog final : public QuestLogApi {
 public:
  std::optional<std::string> treasure_mark(std::int64_t item_type) const override {
    if (item_type == 3001) return std::string("Ridu (84,123)");
    return std::nullopt;
  }
};

class RowsTest : public test::ItemTablesTest {
 protected:
  // The base class sets up first, because put_items below writes the item tables that lines_for
  // then reads.
  void SetUp() override {
    test::ItemTablesTest::SetUp();
    text::reset();
    Json sword = entry(1101, "Iron Sword");
    // An empty description still leaves one blank row under the name. Boots keeps the text entry()
    // gives it, which shows as "Boots.".
    sword["desc"] = "";
    // No "level" key here, so the card falls back to "Level Req: 1"; the boots set 7 and show that
    // instead.
    sword["equip"] = {{"slot", "weapon"}, {"bonus", {{"atk", 12}, {"spd", 200}}}, {"str", 30}};
    Json boots = entry(1102, "Boots");
    boots["equip"] = {{"slot", "boots"}, {"level", 7}};
    Json map = entry(3001, "Old Map");
    map["quest"] = true;
    Json other = entry(3002, "Note");
    other["quest"] = true;
    Json two_lines = entry(2001, "Tonic");
    two_lines["desc"] = "First line.\nSecond line.";
    put_items("items.json", Json::array({sword, boots, map, other, two_lines, entry(972, "Magical Stone")}));
  }
  void TearDown() override {
    text::reset();
    test::ItemTablesTest::TearDown();
  }
};

TEST_F(RowsTest, CardRowsAsTables) {
  // An id found in no table gives a fixed name and a blank row instead of an error.
  const std::vector<Row> unknown{{"Unknown Item", WHITE, {}}, {"", WHITE, {}}};
  EXPECT_EQ(lines_for(424242, std::nullopt), unknown);
  std::vector<Row> priced = unknown;
  priced.push_back({"[Price: 1,234,567]", YELLOW, {}});
  EXPECT_EQ(lines_for(424242, 1234567), priced);

  const std::vector<Row> sword{
      {"Iron Sword", WHITE, {}},      {"", WHITE, {}},
      {"+12 Attack", GREEN, {}},      {"+200 Speed", GREEN, {}},
      {"Level Req: 1", WHITE, {}},    {"Strength Req: 30", WHITE, {}},
      {"Class: Any race", WHITE, {}}, {"[Price: 1,200 Service Rate]", YELLOW, {}},
  };
  // The last argument is written after the figure inside the brackets. Sword rows keep a fixed
  // order: bonuses, level, strength, class, then price.
  EXPECT_EQ(lines_for(1101, 1200, nullptr, {}, nullptr, nullptr, nullptr, std::string("Service Rate")),
            sword);
  const std::vector<Row> boots{{"Boots", WHITE, {}},
                               {"Boots.", WHITE, {}},
                               {"Level Req: 7", WHITE, {}},
                               {"Class: Any race", WHITE, {}},
                               {"[Price: 0]", YELLOW, {}}};
  // A price of 0 still gets its row, while std::nullopt leaves the row out. An empty unit adds no
  // trailing space.
  EXPECT_EQ(lines_for(1102, 0, nullptr, {}, nullptr, nullptr, nullptr, std::string()), boots);
  // Two paragraphs give two description rows.
  const auto tonic = lines_for(2001, std::nullopt);
  ASSERT_GE(tonic.size(), 3u);
  EXPECT_EQ(tonic[1].text, "First line.");
  EXPECT_EQ(tonic[2].text, "Second line.");
}

TEST_F(RowsTest, QuestItemsMarkTheirSpotOnlyWithALog) {
  const MarkLog log;
  const Row mark{"Marks Ridu (84,123)", GREEN, {}};
  const auto with = lines_for(3001, std::nullopt, &log);
  // Searched for anywhere in the card instead of at a fixed index, so other rows may come and go
  // around it.
  EXPECT_NE(std::find(with.begin(), with.end(), mark), with.end());
  const auto without = lines_for(3001, std::nullopt);
  EXPECT_EQ(std::find(without.begin(), without.end(), mark), without.end());
  const auto not_owned = lines_for(3002, std::nullopt, &log);
  // rfind with position 0 can match only at the start of the text, so a result other than 0 means
  // the row does not begin with "Marks ".
  for (const Row& r : not_owned) EXPECT_NE(r.text.rfind("Marks ", 0), 0u);
}

TEST_F(RowsTest, ASavedSpotAndASavedStone) {
  // The row shows converted coordinates, not the saved ones: the y of 990 is printed as 123. Only
  // the start of the text and the coordinates are checked, so the place name is left open.
  const auto spot = lines_for(2001, std::nullopt, nullptr, {}, nullptr, nullptr,
                              Json{{"map", 84}, {"x", 1350}, {"y", 990}});
  EXPECT_EQ(spot.back().text.rfind("Spot saved at ", 0), 0u);
  EXPECT_NE(spot.back().text.find(": (84, 123)"), std::string::npos);
  EXPECT_EQ(spot.back().colour, GREEN);
  // Map 0 counts as no saved spot, so the row is absent even though a record was passed.
  const auto no_spot = lines_for(2001, std::nullopt, nullptr, {}, nullptr, nullptr, Json{{"map", 0}});
  for (const Row& r : no_spot) EXPECT_NE(r.text.rfind("Spot saved", 0), 0u);
  const auto empty_stone = lines_for(972, std::nullopt);
  EXPECT_EQ(empty_stone.back(), (Row{"Holds nothing", WHITE, {}}));
  // With the perfect flag set, the last row is "Perfect" even though the list of lines is empty; a
  // stone with no record at all says "Holds nothing".
  const auto perfect =
      lines_for(972, std::nullopt, nullptr, {}, nullptr, Json{{"lines", Json::array()}, {"perfect", true}});
  EXPECT_EQ(perfect.back(), (Row{"Perfect", ORANGE, {}}));
  // Without a price given the figure is derived, here 20 from a catalog value of 10. A given price
  // is returned unchanged, as the 7 below shows.
  EXPECT_EQ(price_of(1101, std::nullopt), 20);  // twice the catalog value
  EXPECT_EQ(price_of(1101, 7), 7);
}

// Gear with its gems and Holy lines, one table row per piece as a window hands it over.
class GearRowsTest : public test::ItemTablesTest {
 protected:
  static constexpr std::int64_t HELMET = 700, DREAM_ARMOR = 9100, HOLY_ARMOR = 9004, BLACK_GEM_3 = 34027,
                                FIRE_GEM = 34060;
  void SetUp() override {
    test::ItemTablesTest::SetUp();
    text::reset();
    // The gem and Holy rules hold state between calls, so both are reset before this test's tables
    // are written; otherwise figures read for another test could carry over.
    rules::gems::testing::reset();
    rules::holy::reset_cache();
    const auto piece = [](std::int64_t id, const std::string& name, Json equip, Json extra) {
      Json e = entry(id, name);
      e["desc"] = "";
      e["stackable"] = false;
      e["max_stack"] = 1;
      e["equip"] = std::move(equip);
      // Extra keys are copied last, so they replace any default set above. The Holy armour gets
      // its "set" and "melee" range this way.
      for (auto& [k, v] : extra.items()) e[k] = v;
      return e;
    };
    put_items("gear.json",
              Json::array(
                  {piece(HELMET, "Iron Helm", {{"slot", "helmet"}, {"bonus", {{"def", 8}}}}, Json::object()),
                   piece(DREAM_ARMOR, "Dream Mail", {{"slot", "armor"}}, Json::object()),
                   piece(HOLY_ARMOR, "Holy Armor", {{"slot", "armor"}, {"str", 40}, {"bonus", {{"def", 30}}}},
                         {{"set", "holy"}, {"melee", {18, 18}}})}));
    put_items("items.json", Json::array({entry(BLACK_GEM_3, "Black Gem"), entry(FIRE_GEM, "Red Gem")}));
  }
  void TearDown() override {
    // Undoes SetUp in reverse, with the base class last, so the rules drop what they read before
    // the tables themselves are torn down.
    rules::holy::reset_cache();
    rules::gems::testing::reset();
    text::reset();
    test::ItemTablesTest::TearDown();
  }
};

TEST_F(GearRowsTest, SeatedGemsAndHolyLinesAsTables) {
  // Each line is a kind, a stat and an amount. Kind "b" prints as a plain bonus, "m" as "Max" and
  // "n" as "Neglect", so ["n","water",24] reads "Neglect Ice 24". The drawn melee line replaces
  // the catalog's "+18~18" range with "+18", and "need" narrows "Stamina or Agility" to "Agility".
  const Json drawn = Json::parse(R"({"melee":[["b","res_physical",18]],"base":[["b","res_fire",5]],)"
                                 R"("fixed":[["b","vit",17]],"rolled":[["m","dark",4],["n","water",24]],)"
                                 R"("need":"dex","rainbow":true})");
  // Carries the rainbow mark but no drawn melee line and no "need", so the card keeps the
  // catalog's range and the requirement naming both stats.
  const Json undrawn_need = Json::parse(R"({"fixed":[],"rolled":[],"rainbow":true})");
  const std::string black = rules::gems::figure_label(BLACK_GEM_3);
  const std::string fire = rules::gems::figure_label(FIRE_GEM);
  // The expected gem rows are built from these labels. An empty one would let a blank row pass as
  // a gem.
  ASSERT_FALSE(black.empty());
  ASSERT_FALSE(fire.empty());
  const Row name_helm{"Iron Helm", WHITE, {}}, name_holy{"Holy Armor", WHITE, {}}, blank{"", WHITE, {}},
      level{"Level Req: 1", WHITE, {}}, any{"Class: Any race", WHITE, {}},
      slots{"Enhancement Slots", YELLOW, {}};
  // A 0 in the seated list is an empty socket and gives no row: {0, black, 0, fire} yields the
  // heading and two gem rows in socket order. On a Holy piece gems show only when its lines carry
  // the rainbow mark; with the mark and no gem, one row says it takes gems. Holy catalog bonuses
  // are white where ordinary ones are green.
  const struct {
    const char* what;
    std::int64_t item;
    std::vector<std::int64_t> seated;
    // A nullptr here becomes a JSON null, meaning the piece has no Holy lines yet.
    Json holy;
    std::vector<Row> rows;
  } cases[] = {
      {"ordinary gear, empty sockets: no gem rows",
       HELMET,
       {0, 0},
       nullptr,
       {name_helm, blank, {"+8 Defence", GREEN, {}}, level, any}},
      {"ordinary gear, gems seated between empty sockets",
       HELMET,
       {0, BLACK_GEM_3, 0, FIRE_GEM},
       nullptr,
       {name_helm,
        blank,
        {"+8 Defence", GREEN, {}},
        level,
        any,
        slots,
        {black, YELLOW, {}},
        {fire, YELLOW, {}}}},
      {"an Armor of Dreams piece shows no gems",
       DREAM_ARMOR,
       {BLACK_GEM_3},
       nullptr,
       {{"Dream Mail", WHITE, {}}, blank, level, any}},
      {"a Holy piece without its lines",
       HOLY_ARMOR,
       {BLACK_GEM_3},
       nullptr,
       {name_holy,
        blank,
        {"+30 Defence", WHITE, {}},
        {"+18~18 Melee Resistance", WHITE, {}},
        level,
        {"Stamina or Agility Req: 40", WHITE, {}},
        any}},
      {"a struck Holy piece with no gem",
       HOLY_ARMOR,
       {0},
       undrawn_need,
       {name_holy,
        blank,
        {"+30 Defence", WHITE, {}},
        {"+18~18 Melee Resistance", WHITE, {}},
        level,
        {"Stamina or Agility Req: 40", WHITE, {}},
        any,
        {"Takes gems (Stone of Rainbow)", YELLOW, {}}}},
      {"a Holy piece with drawn, born and rolled lines and a gem",
       HOLY_ARMOR,
       {0, BLACK_GEM_3},
       drawn,
       {name_holy,
        blank,
        {"+30 Defence", WHITE, {}},
        {"+18 Melee Resistance", BLUE, {}},
        {"+5 Fire Resistance", BLUE, {}},
        {"+17 Stamina", BLUE, {}},
        {"Max Dark 4", ORANGE, {}},
        {"Neglect Ice 24", ORANGE, {}},
        level,
        {"Agility Req: 40", WHITE, {}},
        any,
        slots,
        {black, YELLOW, {}}}},
  };
  for (const auto& c : cases) {
    // Compared as text so that a failure prints both whole tables line by line, with the case's
    // name after them.
    EXPECT_EQ(said(lines_for(c.item, std::nullopt, nullptr, c.seated, c.holy)), said(c.rows)) << c.what;
  }
  // A bag entry carrying the lines under "holy" reads as the lines themselves.
  EXPECT_EQ(said(lines_for(HOLY_ARMOR, std::nullopt, nullptr, {0, BLACK_GEM_3}, Json{{"holy", drawn}})),
            said(cases[5].rows));
}

// A greyed plain card keeps its rows and only its icon turns grey.
TEST(PlainRows, AGreyedCardSaysTheSame) {
  // The first two cards differ in the greyed flag and the second text. Both expect white rows, so
  // greying must not reach the text colour. The third shows that empty texts still give two blank
  // rows, which keeps the row count fixed.
  const struct {
    PlainTip tip;
    std::vector<Row> rows;
  } cases[] = {
      {{"system/Item.MDA", 3, false, "1,200 Gold", "Sent with the letter"},
       {{"1,200 Gold", WHITE, {}}, {"Sent with the letter", WHITE, {}}}},
      {{"system/Item.MDA", 3, true, "1,200 Gold", "Already taken"},
       {{"1,200 Gold", WHITE, {}}, {"Already taken", WHITE, {}}}},
      {{"", 0, true, "", ""}, {{"", WHITE, {}}, {"", WHITE, {}}}},
  };
  for (const auto& c : cases) EXPECT_EQ(plain_rows(c.tip), c.rows) << c.tip.name << " " << c.tip.greyed;
}

}  // namespace
}  // namespace ks2::client::ui::tooltip
