/*
 * Pins how the shop and mall tables become stock lists and prices, and what is left when a table
 * is partly or wholly unusable. The fixtures first fill the item catalog, because a row is kept
 * only while the catalog knows its type. Each test writes a table and asks for a shop, a price or
 * a tab, and some rewrite a file midway to see the next call follow it. Unreadable content empties
 * the table, whereas deleting the shop file leaves the last one in service.
 */
#include "rules/items/shops.h"

#include <gtest/gtest.h>

#include "rules/items/mall.h"
#include "tests/support/item_tables.h"

namespace ks2::rules::items {
namespace {

using core::Json;

// Item types the tests' catalog knows: 2001 to 2040, each valued at its last two digits.
Json known_items() {
  Json rows = Json::array();
  for (int t = 2001; t <= 2040; ++t)
    rows.push_back(test::ItemTablesTest::entry(t, "Item " + std::to_string(t), t % 100));
  return rows;
}

// The id is passed as Json so that a test can write it as a number or as text. Extra keys are set
// last and would replace id or items if they used those names.
Json shop_json(Json id, Json rows, Json extra = Json::object()) {
  Json s = {{"id", std::move(id)}, {"items", std::move(rows)}};
  for (const auto& [k, v] : extra.items()) s[k] = v;
  return s;
}

class ShopsTest : public test::ItemTablesTest {
 protected:
  void SetUp() override {
    test::ItemTablesTest::SetUp();
    put_items("items.json", known_items());
  }
  void put_shops(Json shops) { put_json("shops.json", Json{{"shops", std::move(shops)}}); }
};

// Loose values are accepted: a text type is read as a number, a price below 0 becomes 0, and a
// missing price is twice the item's value, so 2035 costs 70. The ids "7" and 7 name the same shop,
// and the later record replaces the earlier one whole, its war flag included.
TEST_F(ShopsTest, Records) {
  put_shops(Json::array(
      {shop_json(1,
                 Json::array(
                     {{{"type", 2001}, {"price", 40}}, {{"type", 2035}}, {{"type", "2002"}, {"price", -5}}}),
                 {{"name", "Arms"}, {"event", false}}),
       shop_json("7", Json::array(), {{"name", 12}, {"event", "xmas"}, {"war", 1}}),
       shop_json(7, Json::array({{{"type", 2003}, {"price", 5}}}), {{"war", ""}})}));
  const auto one = shop(1);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->name, "Arms");
  EXPECT_EQ(one->event, "");
  EXPECT_FALSE(one->war);
  EXPECT_EQ(one->items, (std::vector<StockRow>{{2001, 40}, {2035, 70}, {2002, 0}}));
  const auto seven = shop(7);
  ASSERT_TRUE(seven);
  EXPECT_EQ(seven->items, (std::vector<StockRow>{{2003, 5}}));  // the later shop 7
  EXPECT_FALSE(seven->war);
  EXPECT_EQ(shop(8), nullptr);
  EXPECT_EQ(shops(), shops());  // the identical map while nothing changes
}

TEST_F(ShopsTest, SellPrice) {
  put_shops(Json::array({
      shop_json(1, Json::array({{{"type", 2001}, {"price", 40}},
                                {{"type", 2002}, {"price", 250}},
                                {{"type", 2004}, {"price", 0}}})),
      shop_json(2, Json::array({{{"type", 2001}, {"price", 150}}})),
      shop_json(3, Json::array({{{"type", 2003}, {"price", 5}}}), {{"war", true}}),
  }));
  struct Case {
    ItemType type;
    std::int64_t price;
  };
  // 100 is both the ceiling and the answer for an item no shop lists, so 2002 at 250 gives 100.
  // The 150 in shop 2 does not raise the 40 that shop 1 asks for 2001. A war shop does not count,
  // which leaves 2003 at 100 despite its price of 5, while a listed price of 0 is kept.
  const Case cases[] = {{2001, 40}, {2002, 100}, {2003, 100}, {2004, 0}, {2005, 100}, {424242, 100}};
  for (const auto& c : cases) EXPECT_EQ(sell_price(c.type), c.price) << c.type;
}

TEST_F(ShopsTest, GridAndUnknownRows) {
  // Opened before the first lookup, because the table is read, and its notices logged, when a shop
  // is asked for.
  test::LogCapture log;
  Json thirty = Json::array();
  for (int t = 2001; t <= 2030; ++t) thirty.push_back({{"type", t}, {"price", 10}});
  Json with_unknown = Json::array();
  // 23 rows, of which 2031 to 2040 are known and 13 are not. That is below the 24 the grid holds,
  // so this shop must log unknown items but no grid notice.
  for (int t = 2031; t <= 2053; ++t) with_unknown.push_back({{"type", t}, {"price", 10}});  // 2041+ unknown
  put_shops(Json::array({shop_json(1, thirty), shop_json("2", with_unknown)}));
  EXPECT_EQ(shop(1)->items.size(), 24u);
  EXPECT_TRUE(log.contains("data/shops.json: shop 1 lists 30 items, the grid shows 24"));
  EXPECT_EQ(sell_price(2026), 100);  // listed only past the 24th row
  EXPECT_EQ(sell_price(2024), 10);
  EXPECT_EQ(shop(2)->items.size(), 10u);
  // Either spelling of the id will do, as the file writes it as text and the notice may show it
  // raw or as a number.
  EXPECT_TRUE(log.contains("data/shops.json: shop \"2\" sells unknown item 2041") ||
              log.contains("data/shops.json: shop 2 sells unknown item 2041"));
  EXPECT_FALSE(log.contains("shop 2 lists"));
}

TEST_F(ShopsTest, FixingTheCatalogBringsTheRowsBack) {
  put_shops(Json::array(
      {shop_json(1, Json::array({{{"type", 3001}, {"price", 9}}, {{"type", 2001}, {"price", 8}}}))}));
  // The unknown row is left out and its price is not used either, so 3001 sells at the default
  // 100.
  EXPECT_EQ(shop(1)->items, (std::vector<StockRow>{{2001, 8}}));
  EXPECT_EQ(sell_price(3001), 100);
  Json items = known_items();
  items.push_back(entry(3001, "Late"));
  // Only the catalog changes here, not shops.json. The built shop table therefore has to be
  // renewed when either file changes, and the returning row takes its old place before 2001.
  put_items("items.json", items);
  EXPECT_EQ(shop(1)->items, (std::vector<StockRow>{{3001, 9}, {2001, 8}}));
  EXPECT_EQ(sell_price(3001), 9);
}

TEST_F(ShopsTest, BrokenAndMissingFiles) {
  // The map is empty but not null before any file exists, so callers may dereference it.
  EXPECT_TRUE(shops()->empty());  // never read
  put_shops(Json::array({shop_json(1, Json::array({{{"type", 2001}, {"price", 40}}}))}));
  ASSERT_TRUE(shop(1));
  remove("shops.json");
  EXPECT_TRUE(shop(1));  // the last table keeps serving
  // Each text has one fault: a missing type or id, a value of the wrong kind, a wrong container or
  // a cut file. Unlike an unknown item, which costs one row, any of these discards the whole
  // table.
  const char* broken[] = {
      R"({"shops": [{"id": 1, "items": [{"price": 3}]}]})",
      R"({"shops": [{"items": []}]})",
      R"({"shops": [{"id": "one"}]})",
      R"({"shops": [{"id": 1, "items": [{"type": 2001, "price": "x"}]}]})",
      R"({"shops": {"id": 1}})",
      R"({"shops": [{"id": 1, "items": 5}]})",
      R"([1])",
      R"({"shops": [)",
  };
  for (const char* text : broken) {
    // A fresh capture for each text, so the notice of an earlier one cannot satisfy the check.
    test::LogCapture log;
    put("shops.json", text);
    EXPECT_TRUE(shops()->empty()) << text;
    EXPECT_EQ(shop(1), nullptr) << text;
    EXPECT_TRUE(log.contains("data/shops.json unreadable")) << text;
  }
  // A price the stock body cannot carry drops that row only.
  put_shops(Json::array(
      {shop_json(1, Json::array({{{"type", 2001}, {"price", 4294967296LL}}, {{"type", 2002}}}))}));
  // 4294967296 is one more than an unsigned 32-bit number can hold, so that row goes. 2002 has no
  // price and costs twice its value of 2, which is 4.
  EXPECT_EQ(shop(1)->items, (std::vector<StockRow>{{2002, 4}}));
}

// Builds on ShopsTest for its catalog, since mall rows too are kept only for known items.
class MallTest : public ShopsTest {
 protected:
  void put_mall(Json tabs) { put_json("mall.json", Json{{"tabs", std::move(tabs)}}); }
};

TEST_F(MallTest, TabsAndRows) {
  EXPECT_TRUE(mall_stock().empty());
  put_mall(
      {{"potion", Json::array({{{"type", 2001}, {"gold", 5}},
                               {{"type", 2002}},
                               {{"type", 2003}, {"gold", -10}, {"soon", "yes"}}})},
       {"new", Json::array({{{"type", 2004}, {"gold", "7"}, {"soon", 0}}, {{"type", 2004}, {"gold", 9}}})},
       {"sale", Json::array({{{"type", 2005}}})}});
  const MallPtr m = mall();
  EXPECT_EQ(m, mall());
  // Tab 1 is "potion", so a tab's number does not follow its place in the file. Missing or
  // negative gold becomes 0, and soon takes any truthy value, such as "yes".
  EXPECT_EQ((*m)[1], (std::vector<MallRow>{{2001, 5, false}, {2002, 0, false}, {2003, 0, true}}));
  EXPECT_EQ(mall_stock(1).front(), (std::pair<ItemType, MallRow>{2001, {2001, 5, false}}));
  EXPECT_EQ(mall_stock(1), mall_stock("potion"));
  EXPECT_TRUE(mall_stock("rent").empty());
  EXPECT_TRUE(mall_stock("sale").empty());  // no such tab
  // Without an argument the stock is that of tab 0, "new", and a type listed twice there keeps
  // both rows.
  EXPECT_EQ(mall_stock().size(), 2u);
  // Tab numbers outside the range give an empty answer and not an error, for the list and the
  // single row alike.
  for (std::int64_t tab : {-1, 5, 1000}) {
    EXPECT_TRUE(mall_stock(tab).empty()) << tab;
    EXPECT_EQ(mall_row(tab, 2001), std::nullopt) << tab;
  }
  EXPECT_EQ(mall_row(0, 2004), (MallRow{2004, 7, false}));  // the first of the two
  EXPECT_EQ(mall_row(0, 2001), std::nullopt);
  // The row's price applies to gold only; asked for silver, the same row gives 0.
  EXPECT_EQ(mall_price({2004, 7, false}, MALL_GOLD), 7);
  EXPECT_EQ(mall_price({2004, 7, false}, MALL_SILVER), 0);
  EXPECT_EQ(mall_price({2004, 0, false}, MALL_GOLD), 0);
}

TEST_F(MallTest, UnknownItemsAndBrokenFiles) {
  {
    test::LogCapture log;
    // The unknown item is dropped before its gold is looked at. Had "bad" been read, it would have
    // counted as a broken file and emptied the other tabs as well.
    put_mall({{"rent", Json::array({{{"type", 3001}, {"gold", "bad"}}, {{"type", 2001}}})},
              {"new", Json::array({{{"type", 2002}}})}});
    EXPECT_EQ(mall_stock("rent").size(), 1u);
    EXPECT_TRUE(log.contains("data/mall.json: rent lists unknown item 3001"));
    EXPECT_EQ(mall_stock("new").size(), 1u);
  }
  // One bad row is enough to empty all five tabs: in the first text "new" and "potion" are well
  // formed, yet nothing of them is kept.
  const char* broken[] = {
      R"({"tabs": {"new": [{"type": 2001}], "potion": [{"type": 2001}], "others": [{"gold": 1}]}})",
      R"({"tabs": {"new": [{"type": 2001, "gold": 1.5}]}})",
      R"({"tabs": {"new": {"type": 2001}}})",
      R"({"tabs": [1]})",
      R"([{"tabs": {}}])",
      R"({"tabs": )",
  };
  for (const char* text : broken) {
    test::LogCapture log;
    put("mall.json", text);
    for (std::int64_t t = 0; t < 5; ++t) EXPECT_TRUE(mall_stock(t).empty()) << text;
    EXPECT_TRUE(log.contains("data/mall.json unreadable (")) << text;
    EXPECT_TRUE(log.contains("-- the Item Mall is empty")) << text;
  }
  // A tabs value of 0 also leaves the mall without stock.
  put("mall.json", R"({"tabs": 0})");
  EXPECT_TRUE(mall_stock().empty());
  remove("mall.json");
  EXPECT_TRUE(mall_stock().empty());  // the last read (empty) keeps serving
}

TEST_F(MallTest, MallFollowsTheCatalogEdit) {
  put_mall({{"new", Json::array({{{"type", 3001}, {"gold", 3}}})}});
  // The row exists in mall.json, but its item is not in the catalog yet. Adding the item below
  // must bring it back without the mall file being written again.
  EXPECT_TRUE(mall_stock().empty());
  Json items = known_items();
  items.push_back(entry(3001, "Late"));
  put_items("items.json", items);
  EXPECT_EQ(mall_stock().size(), 1u);
}

}  // namespace
}  // namespace ks2::rules::items
