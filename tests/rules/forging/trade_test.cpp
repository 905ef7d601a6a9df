// The forger's trade over a small gear table: rank titles, craft levels, the craft index
// and its rebuild, race lines, Holy tiers, the price list and the refusal texts.
#include "rules/forging/trade.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "core/files.h"
#include "rules/forging/costs.h"
#include "rules/forging/refusals.h"
#include "rules/titles.h"
#include "tests/support/item_tables.h"

namespace ks2::rules::forging {
namespace {

using core::Json;
using Ids = std::vector<Int>;

// Puts a gear table with both good and misleading pieces in place before each test. The forging
// and the title state are both reset, as the tests change the files behind each of them.
class TradeTest : public test::ItemTablesTest {
 protected:
  void SetUp() override {
    test::ItemTablesTest::SetUp();
    testing::reset();
    titles::testing::reset();
    write_gear();
    put_items("items.json",
              Json::array({entry(31014, "Super Dragon Stone"), entry(31002, "Small Iron Ore")}));
  }
  void TearDown() override {
    testing::reset();
    titles::testing::reset();
    test::ItemTablesTest::TearDown();
  }
  // Builds one gear entry. Without a line the class and gender keys are left out altogether, which
  // is how a piece for no single race line looks. Keys in extra are written last and replace any
  // of the same name.
  static Json piece(Int id, const std::string& name, const std::string& slot, std::optional<Line> line,
                    Json extra = Json::object()) {
    Json e = entry(id, name);
    e["equip"] = {{"slot", slot}};
    if (line) {
      e["equip"]["class"] = line->first;
      e["equip"]["gender"] = line->second;
    }
    for (auto& [k, v] : extra.items()) e[k] = v;
    return e;
  }
  // Rewrites the whole gear table, with the extra pieces after the standard ones. Ids follow the
  // line order, so 600 + i, 610 + i, 9200 + i and 9210 + i share LINES[i]; 605 is class 2, gender
  // 1. The tests below name these ids directly, so a change here moves their expected lists.
  void write_gear(Json more = Json::array()) {
    Json gear = Json::array();
    // The +4 weapons listed backwards, so the index must sort them.
    for (int i = 7; i >= 0; --i) gear.push_back(piece(600 + i, "Sword +4", "weapon", LINES[i]));
    for (int i = 0; i < 8; ++i) gear.push_back(piece(610 + i, "Plate +10", "armor", LINES[i]));
    gear.push_back(piece(620, "Plate +9", "armor", LINES[0]));
    gear.push_back(piece(621, "Sword +10", "weapon", LINES[0]));
    gear.push_back(piece(622, "Helm +10", "helmet", LINES[0]));
    // Names that come close to a plus level but must not give one: +0, no space before the plus,
    // nothing before it, a level above 10, and a letter after the number.
    gear.push_back(piece(623, "Helm +0", "helmet", LINES[0]));
    gear.push_back(piece(624, "Helm+3", "helmet", LINES[0]));
    gear.push_back(piece(625, "+3", "helmet", LINES[0]));
    gear.push_back(piece(626, "Sword +11", "weapon", LINES[0]));
    gear.push_back(piece(627, "Sword +3a", "weapon", LINES[0]));
    // The name is a valid +7, but the piece has no race line, so it gets no craft level.
    gear.push_back(piece(930, "Sword +7", "weapon", std::nullopt));
    for (int i = 0; i < 8; ++i)
      gear.push_back(piece(9200 + i, "Holy Blade I", "weapon", LINES[i], {{"set", "holy"}, {"tier", 1}}));
    for (int i = 7; i >= 0; --i)
      gear.push_back(piece(9210 + i, "Holy Blade II", "weapon", LINES[i], {{"set", "holy"}, {"tier", 2}}));
    gear.push_back(piece(9220, "Holy Plate II", "armor", LINES[0], {{"set", "holy"}, {"tier", 2}}));
    gear.push_back(piece(9221, "Holy Plate I", "armor", LINES[0], {{"set", "holy"}, {"tier", 1}}));
    gear.push_back(piece(9222, "Holy Plate III", "armor", LINES[0], {{"set", "holy"}, {"tier", 3}}));
    // Holy pieces with a tier below 1, above 3 and missing.
    gear.push_back(piece(9230, "Holy Odd", "weapon", LINES[0], {{"set", "holy"}, {"tier", 0}}));
    gear.push_back(piece(9231, "Holy Odd", "weapon", LINES[0], {{"set", "holy"}, {"tier", 4}}));
    gear.push_back(piece(9232, "Holy Odd", "weapon", LINES[0], {{"set", "holy"}}));
    gear.push_back(piece(9240, "Mauve Necklace I", "necklace", std::nullopt, {{"set", "holy"}, {"tier", 1}}));
    // The higher id comes first, so the upgrade pool has to sort. The azure piece has the same
    // slot and tier and differs in name alone, so it tests that a pool goes by name.
    gear.push_back(
        piece(9243, "Mauve Necklace II", "necklace", std::nullopt, {{"set", "holy"}, {"tier", 2}}));
    gear.push_back(
        piece(9241, "Mauve Necklace II", "necklace", std::nullopt, {{"set", "holy"}, {"tier", 2}}));
    gear.push_back(
        piece(9242, "Azure Necklace II", "necklace", std::nullopt, {{"set", "holy"}, {"tier", 2}}));
    for (const Json& e : more) gear.push_back(e);
    put_items("gear.json", gear);
  }
};

// Readers on other threads while the gear and rules files change: every answer is one
// of the tables' whole answers, never a mix.
TEST_F(TradeTest, CachesAreReadFromAnyThread) {
  std::atomic<bool> stop{false};
  std::atomic<int> odd{0};
  std::vector<std::jthread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      while (!stop) {
        const auto weapons = craftable("weapon", 4);
        // The two saved gear tables hold eight and nine +4 weapons. Any other size would come from
        // an index seen half built.
        if (weapons.size() != 8 && weapons.size() != 9) ++odd;
        const Int level = level_for_exp(600);
        // 600 gives level 2 under the ladder of 500 and under the defaults, and level 3 under 500
        // and 600.
        if (level != 2 && level != 3) ++odd;
      }
    });
  }
  // Saved whole (as an editor that saves through a rename does), each save a later stamp.
  auto save = [&, n = 1000](const std::string& name, const Json& doc) mutable {
    const auto path = dir / "data" / name;
    core::write_atomic(path, doc.dump(), {.sync = false});
    // The stamps start about 1000 seconds ahead and grow by a second per save. Saves that follow
    // within one tick of the file clock would otherwise share a stamp and could pass for an
    // unchanged file.
    std::filesystem::last_write_time(
        path, std::filesystem::file_time_type::clock::now() + std::chrono::seconds(++n));
  };
  Json nine = core::Json::parse(core::read_file(dir / "data" / "gear.json"));
  const Json eight = nine;
  nine["items"].push_back(piece(640, "Sword +4", "weapon", Line{2, 1}));
  for (int i = 0; i < 20; ++i) {
    save("gear.json", i % 2 ? nine : eight);
    save("forging.json", Json{{"levels", i % 2 ? Json{500, 600} : Json{500}}});
  }
  // The flag must be set before the clear: destroying a jthread joins it, and these loops watch
  // the flag, not the thread's stop token. After the join the count of odd answers is final.
  stop = true;
  readers.clear();
  EXPECT_EQ(odd, 0);
}

TEST_F(TradeTest, RankNamesAndTitles) {
  // Levels are held to 1 to 13, so 0 reads as 1 and 40 as 13. A type outside the trades, such as
  // ring, is named by its own word with a capital.
  const struct {
    const char* type;
    Int level;
    const char* name;
  } cases[] = {{"weapon", 6, "Weapon Forging Master 6"},   {"boots", 1, "Shoe Durarar Adiduradaz 1"},
               {"armor", 5, "Armor Durarar Adiduradaz 5"}, {"helmet", 11, "Holy Helm Forging God 11"},
               {"armor", 0, "Armor Durarar Adiduradaz 1"}, {"armor", 40, "Holy Armor Forging God 13"},
               {"ring", 2, "Ring Durarar Adiduradaz 2"}};
  for (const auto& c : cases) EXPECT_EQ(rank_name(c.type, c.level), c.name) << c.type << c.level;
  EXPECT_FALSE(is_type("Weapon"));
  EXPECT_TRUE(is_type("boots"));
  // Each word gets its capital in place, and the double space is kept.
  EXPECT_EQ(label("mauve  necklace"), "Mauve  Necklace");
  EXPECT_EQ(label(""), "");
  put_json("forging.json", {{"ranks", Json::array()}});
  // With no rank titles the name falls back to the trade, "Forging" and the level.
  EXPECT_EQ(rank_name("weapon", 6), "Weapon Forging 6");

  EXPECT_EQ(title_id("weapon", 13), 0) << "no titles file";
  put_json("titles.json",
           {{"titles",
             {{{"id", 1}, {"name", "Wanderer"}},
              {{"id", 40}, {"name", "Smith"}, {"forging", {{"type", "weapon"}, {"level", 13}}}},
              {{"id", 41}, {"name", "Helm"}, {"forging", {{"type", "helmet"}}}},
              {{"id", 42}, {"name", "Odd"}, {"forging", 3}},
              // A second entry of one rank, of a higher id, written first: the file's order stands.
              {{"id", 60}, {"name", "Armorer"}, {"forging", {{"type", "armor"}, {"level", 2}}}},
              {{"id", 50}, {"name", "Armorer too"}, {"forging", {{"type", "armor"}, {"level", 2}}}}}}});
  // The lookup above already ran with no titles file, so the titles are invalidated before the new
  // file is asked for.
  titles::invalidate();
  // 99 is held to 13, the level of title 40. Level 12 has no title of its own and doesn't borrow
  // one.
  EXPECT_EQ(title_id("weapon", 99), 40);
  EXPECT_EQ(title_id("weapon", 12), 0);
  EXPECT_EQ(title_id("armor", 2), 60);
  // Title 41 names a type without a level and still counts as a forging title. Title 42, whose
  // forging value is no object, does not.
  EXPECT_EQ(forging_title_ids(), (std::set<Int>{40, 41, 50, 60}));
}

TEST_F(TradeTest, CraftLevels) {
  using At = std::optional<std::pair<std::string, Int>>;
  // A plus level is the craft level itself, and a Holy tier adds 10, so tier 2 armor is level 12.
  // The necklace has a valid tier but belongs to none of the trades.
  const struct {
    Int id;
    At at;
  } cases[] = {{600, At{{"weapon", 4}}}, {622, At{{"helmet", 10}}}, {623, std::nullopt},
               {624, std::nullopt},      {625, std::nullopt},       {626, std::nullopt},
               {627, std::nullopt},      {930, std::nullopt},       {9220, At{{"armor", 12}}},
               {9230, std::nullopt},     {9231, std::nullopt},      {9232, std::nullopt},
               {9240, std::nullopt},     {55555, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(craft_level_of(c.id), c.at) << c.id;
}

TEST_F(TradeTest, CraftableAndLines) {
  EXPECT_EQ(craftable("weapon", 4), (Ids{600, 601, 602, 603, 604, 605, 606, 607}));
  EXPECT_EQ(craftable("weapon", 4, Line{2, 1}), (Ids{605}));
  EXPECT_TRUE(craftable("ring", 4).empty());
  EXPECT_TRUE(craftable("weapon", 0).empty());
  // Stock runs from the highest craft level down, with ids rising inside a level: tier 2, tier 1,
  // the +10 plates, then the +9. Piece 9222 is level 13 and stays out of a level 12 stock.
  EXPECT_EQ(line_stock("armor", 12), (Ids{9220, 9221, 610, 611, 612, 613, 614, 615, 616, 617, 620}));
  EXPECT_EQ(line_stock("armor", 1), craftable("armor", 1));
  const auto first = craft_index();
  EXPECT_EQ(craft_index(), first) << "no rescan while the gear table stands";
  // 605 is now in the table twice, but the answer lists it once.
  write_gear(Json::array(
      {piece(605, "Sword +4", "weapon", Line{2, 1}), piece(640, "Sword +4", "weapon", Line{2, 1})}));
  EXPECT_NE(craft_index(), first);
  EXPECT_EQ(craftable("weapon", 4, Line{2, 1}), (Ids{605, 640})) << "two of one line: the smaller id first";

  // Colons and spaces separate the two numbers, a comma doesn't, and a third part is ignored. The
  // class must be 0 to 3 and the gender 0 or 1. A list may hold its numbers as text, but a bare
  // number is no line.
  const struct {
    Json raw;
    std::optional<Line> line;
  } lines[] = {{"2:1", Line{2, 1}},
               {"2 1", Line{2, 1}},
               {" 2 : 1 ", Line{2, 1}},
               {Json::array({2, 1}), Line{2, 1}},
               {Json::array({"3", "0"}), Line{3, 0}},
               {"2:1:9", Line{2, 1}},
               {"4:0", std::nullopt},
               {"2", std::nullopt},
               {"", std::nullopt},
               {nullptr, std::nullopt},
               {"a:1", std::nullopt},
               {"2,1", std::nullopt},
               {5, std::nullopt},
               {"0:2", std::nullopt},
               {"-1:0", std::nullopt}};
  for (const auto& c : lines) EXPECT_EQ(parse_line(c.raw), c.line) << c.raw.dump();
  // An unknown gender drops its word cleanly, while an unknown class leaves an empty word and so a
  // double space.
  const struct {
    const char* type;
    Line line;
    const char* text;
  } labels[] = {{"armor", {2, 0}, "Male Mage Armor"},    {"boots", {3, 1}, "Female Rode Shoes"},
                {"weapon", {0, 5}, "Human Weapon"},      {"weapon", {7, 0}, "Male  Weapon"},
                {"ring", {1, 1}, "Female Centaur Ring"}, {"helmet", {1, 0}, "Male Centaur Helm"},
                {"boots", {0, 1}, "Female Human Shoes"}};
  for (const auto& c : labels) EXPECT_EQ(line_label(c.type, c.line), c.text);
  EXPECT_EQ(line_of(605), (Line{2, 1}));
  EXPECT_EQ(line_of(9240), std::nullopt);
}

TEST_F(TradeTest, HolyTiers) {
  // The highest tier open to a forger is the level less 10.
  EXPECT_TRUE(holy_tier_allowed(11, 1));
  EXPECT_FALSE(holy_tier_allowed(11, 2));
  EXPECT_TRUE(holy_tier_allowed(13, 3));
  // A Mauve piece is open to a trade it doesn't belong to. So is an id the gear table doesn't
  // hold, so a yes here doesn't prove that the piece exists.
  EXPECT_TRUE(trade_allows("weapon", 9240));
  EXPECT_FALSE(trade_allows("weapon", 9220));
  EXPECT_FALSE(trade_allows("", 600));
  EXPECT_TRUE(trade_allows("armor", 55555));
  EXPECT_EQ(holy_tier_of(600), 0);
  // The tier is given as the table has it, even 4, which craft_level_of refuses. Check the range
  // before using it as a level.
  EXPECT_EQ(holy_tier_of(9231), 4);
  EXPECT_EQ(holy_tier_of(9220), 2);
}

TEST_F(TradeTest, Prices) {
  // A cost is the count of stones or ores, their item id, the diamonds and the gold. Levels under
  // 1 pay as level 1, from 11 the Holy price applies, and past 13 the cost is empty apart from its
  // item id.
  const struct {
    Int level;
    Cost cost;
  } crafts[] = {{0, {1, 31002, 0, 25000}},    {-3, {1, 31002, 0, 25000}},   {10, {1, 31011, 0, 700000}},
                {11, {2, 31012, 0, 2000000}}, {12, {2, 31013, 0, 2000000}}, {13, {2, 31014, 0, 2000000}},
                {14, {0, 31014, 0, 0}}};
  for (const auto& c : crafts) EXPECT_EQ(craft_cost(c.level), c.cost) << c.level;
  // The plain gold table ends at 10, so 12 takes the 700000 of level 10 and not the Holy price
  // above.
  EXPECT_EQ(craft_gold(12), 700000);
  EXPECT_EQ(reforge_cost(), (Cost{1, 31014, 0, 1000000}));
  EXPECT_EQ(upgrade_cost(2), (Cost{1, 31014, 1, 2000000}));
  EXPECT_EQ(upgrade_cost(3), (Cost{2, 31014, 1, 2000000}));
  // Upgrades lead to tier 2 or 3, so tier 1 has no price.
  EXPECT_EQ(upgrade_cost(1), (Cost{0, 31014, 0, 0}));
  EXPECT_EQ(cost_label(upgrade_cost(2)), "1 Super Dragon Stone + 1 Big Diamond + 2,000,000 gold");
  EXPECT_EQ(cost_label(upgrade_cost(3)), "2 Super Dragon Stones + 1 Big Diamond + 2,000,000 gold");
  EXPECT_EQ(cost_label(reforge_cost()), "1 Super Dragon Stone + 1,000,000 gold");
  EXPECT_EQ(cost_label(Cost{0, 0, 2, 0}), "2 Big Diamonds");
  // Counts of items are written without commas and gold with them.
  EXPECT_EQ(cost_label(Cost{1000, 31002, 0, 0}), "1000 Small Iron Ores");
  EXPECT_EQ(cost_label(Cost{0, 0, 0, 1234567}), "1,234,567 gold");
  EXPECT_EQ(cost_label(Cost{}), "nothing");
  // An item id of 0 is read as the Holy stone when the count isn't 0.
  EXPECT_EQ(cost_label(Cost{1, 0, 0, 0}), "1 Super Dragon Stone");

  put_json("forging.json", {{"craft_gold", {{"3", 1000}}},
                            {"holy_craft", {{"1", Json::object()}}},
                            {"holy_upgrade", {{"2", {{"stones", -4}, {"gold", 5.9}}}}}});
  EXPECT_EQ(craft_gold(3), 1000);
  EXPECT_EQ(craft_gold(4), 60000);
  // An empty entry leaves the Holy craft at its usual price. An entry with fields differs: in the
  // upgrade below, the diamonds left out become 0 and not the default 1, the -4 stones become 0,
  // and 5.9 gold is cut to 5.
  EXPECT_EQ(holy_craft_cost(1), (Cost{2, 31012, 0, 2000000}));
  EXPECT_EQ(upgrade_cost(2), (Cost{0, 31014, 0, 5}));
  put_json("forging.json", {{"craft_gold", {{"3", nullptr}, {"4", 0}}}});
  // A null price is 0 gold, not a return to the default.
  EXPECT_EQ(craft_gold(3), 0);
  EXPECT_EQ(craft_gold(4), 0);
}

TEST_F(TradeTest, ReforgeAndUpgradePool) {
  EXPECT_TRUE(reforges("armor", 613));
  // 620 is a +9, 621 is a +10 of another trade, and 9221 is Holy already.
  EXPECT_FALSE(reforges("armor", 620));
  EXPECT_FALSE(reforges("armor", 621));
  EXPECT_FALSE(reforges("armor", 9221));
  EXPECT_FALSE(reforges("", 613));
  EXPECT_EQ(upgrade_level(2), 12);
  EXPECT_EQ(upgrade_level(1), 11);
  // The pool is the next tier of the same name over the eight race lines, so an upgrade isn't tied
  // to the line of the piece given.
  EXPECT_EQ(upgrade_pool(9205), (Ids{9210, 9211, 9212, 9213, 9214, 9215, 9216, 9217}));
  EXPECT_EQ(upgrade_pool(9240), (Ids{9241, 9243}));
  // The top tier, a Holy piece without a tier, a plain piece and an unknown id have nothing to
  // rise to.
  for (Int id : {9222, 9232, 600, 55555}) EXPECT_TRUE(upgrade_pool(id).empty()) << id;
}

TEST_F(TradeTest, RefusalTexts) {
  EXPECT_EQ(refuse_level("weapon", 3), "A Weapon Durarar Adiduradaz 3 crafts pieces up to level 3.");
  EXPECT_EQ(refuse_trade("boots"), "A Shoe Forger works only Shoe pieces and Mauves.");
  EXPECT_EQ(refuse_trade("ring"), "A Ring Forger works only Ring pieces and Mauves.");
  EXPECT_EQ(refuse_upgrade(2), "Only a Holy Forging God 12 may raise a piece to tier 2.");
  EXPECT_EQ(refuse_upgrade(3), "Only a Holy Forging God 13 may raise a piece to tier 3.");
  EXPECT_EQ(refuse_reforge(), "Only a Holy Forging God 11 may reforge a +10 into a Holy piece.");
  EXPECT_EQ(refuse_holy(1), "Only a Holy Forging God 11 may roll a tier 1 Holy piece.");
  // The level is the tier plus 10 with no check of the range, so tier 0 names level 10.
  EXPECT_EQ(refuse_holy(0), "Only a Holy Forging God 10 may roll a tier 0 Holy piece.");
  EXPECT_EQ(refuse_cost(Cost{}), "Bring nothing.");
  EXPECT_EQ(refuse_cost(holy_craft_cost(3)), "Bring 2 Super Dragon Stones + 2,000,000 gold.");
  EXPECT_EQ(refuse_ore(1), "Bring a Small Iron Ore.");
  put_json("forging.json", {{"ores_per_craft", 3}});
  // The ore keeps its singular name here, unlike in cost_label. With a count of 1 the text says
  // "a" in place of the number.
  EXPECT_EQ(refuse_ore(1), "Bring 3 Small Iron Ore.");
}

}  // namespace
}  // namespace ks2::rules::forging
