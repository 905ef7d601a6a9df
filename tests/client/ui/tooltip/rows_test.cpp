// An item card's rows as (text, colour) tables: an unknown type, gear (bonus colours,
// requirement rows, the level default), a quest item's treasure mark through the quest
// log, a teleport scroll's saved spot, a saved stone, and the price row's figure.
#include "client/ui/tooltip/rows.h"

#include <gtest/gtest.h>

#include "client/services.h"
#include "client/ui/text.h"
#include "tests/support/item_tables.h"

namespace ks2::client::ui::tooltip {
namespace {

using core::Json;

class MarkLog final : public QuestLogApi {
 public:
  std::optional<std::string> treasure_mark(std::int64_t item_type) const override {
    if (item_type == 3001) return std::string("Ridu (84,123)");
    return std::nullopt;
  }
};

class RowsTest : public test::ItemTablesTest {
 protected:
  void SetUp() override {
    test::ItemTablesTest::SetUp();
    text::reset();
    Json sword = entry(1101, "Iron Sword");
    sword["desc"] = "";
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
  EXPECT_EQ(lines_for(1101, 1200, nullptr, {}, nullptr, nullptr, nullptr, std::string("Service Rate")), sword);
  const std::vector<Row> boots{{"Boots", WHITE, {}},
                               {"Boots.", WHITE, {}},
                               {"Level Req: 7", WHITE, {}},
                               {"Class: Any race", WHITE, {}},
                               {"[Price: 0]", YELLOW, {}}};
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
  EXPECT_NE(std::find(with.begin(), with.end(), mark), with.end());
  const auto without = lines_for(3001, std::nullopt);
  EXPECT_EQ(std::find(without.begin(), without.end(), mark), without.end());
  const auto not_owned = lines_for(3002, std::nullopt, &log);
  for (const Row& r : not_owned) EXPECT_NE(r.text.rfind("Marks ", 0), 0u);
}

TEST_F(RowsTest, ASavedSpotAndASavedStone) {
  const auto spot = lines_for(2001, std::nullopt, nullptr, {}, nullptr, nullptr,
                              Json{{"map", 84}, {"x", 1350}, {"y", 990}});
  EXPECT_EQ(spot.back().text.rfind("Spot saved at ", 0), 0u);
  EXPECT_NE(spot.back().text.find(": (84, 123)"), std::string::npos);
  EXPECT_EQ(spot.back().colour, GREEN);
  const auto no_spot = lines_for(2001, std::nullopt, nullptr, {}, nullptr, nullptr, Json{{"map", 0}});
  for (const Row& r : no_spot) EXPECT_NE(r.text.rfind("Spot saved", 0), 0u);
  const auto empty_stone = lines_for(972, std::nullopt);
  EXPECT_EQ(empty_stone.back(), (Row{"Holds nothing", WHITE, {}}));
  const auto perfect = lines_for(972, std::nullopt, nullptr, {}, nullptr, Json{{"lines", Json::array()}, {"perfect", true}});
  EXPECT_EQ(perfect.back(), (Row{"Perfect", ORANGE, {}}));
  EXPECT_EQ(price_of(1101, std::nullopt), 20);  // twice the catalog value
  EXPECT_EQ(price_of(1101, 7), 7);
}

}  // namespace
}  // namespace ks2::client::ui::tooltip
