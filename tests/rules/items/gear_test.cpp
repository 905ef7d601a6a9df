// Equipment bonuses, the Armor of Dreams ladder and the bag's sort order.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "rules/items/bonus.h"
#include "rules/items/effects.h"
#include "rules/items/named.h"
#include "rules/items/sort.h"
#include "rules/items/upgrade.h"
#include "rules/pets/pets.h"
#include "tests/support/item_tables.h"

namespace ks2::rules::items {
namespace {

using core::Json;

// Fixture for the tests that need item tables. Its helpers build gear entries and turn a bonus map
// into a plain key list, so that a comparison covers the order of the keys as well as their
// presence.
class GearTest : public test::ItemTablesTest {
 protected:
  // The shape rules and the pet cache outlive a single test, so both are cleared here. Otherwise
  // the potion rule and the egg row of the sort test would still answer in a later one.
  void TearDown() override {
    set_shape_rules({});
    pets::reset_cache();
    test::ItemTablesTest::TearDown();
  }
  static Json piece(std::int64_t id, const std::string& name, Json equip, Json extra = Json::object()) {
    Json e = entry(id, name);
    e["equip"] = std::move(equip);
    // Extra keys land at the top level of the entry, beside equip and not inside it. That is where
    // the sort test puts tier and quest.
    for (auto& [k, v] : extra.items()) e[k] = v;
    return e;
  }
  static std::vector<std::string> keys(const stats::BonusMap& m) {
    std::vector<std::string> out;
    for (const auto& [k, v] : m) out.push_back(k);
    return out;
  }
  static std::vector<std::string> bonus_key_names() {
    std::vector<std::string> out;
    for (const BonusKey& k : BONUS_KEYS) out.emplace_back(k.key);
    return out;
  }
};

// ---- equipment bonuses

TEST(BonusLabel, Lines) {
  // The sign is written for zero too, and only keys marked as percent get the percent sign. A key
  // outside the table, such as "luck", is shown under its own name.
  const struct {
    const char* key;
    std::int64_t amount;
    const char* line;
  } cases[] = {
      {"spd", 200, "+200 Speed"},   {"dodge", 15, "+15% Dodge Rate"},
      {"dex", 100, "+100 Agility"}, {"res_chaos", 10, "+10 Chaos Resistance"},
      {"atk", 0, "+0 Attack"},      {"atk", -5, "-5 Attack"},
      {"hp_pct", 5, "+5% Health"},  {"res_fire", 12, "+12 Fire Resistance"},
      {"luck", 3, "+3 luck"},       {"phys_reflect_rate", 7, "+7% Physical Reflect Rate"},
  };
  for (const auto& c : cases) EXPECT_EQ(bonus_label(c.key, c.amount), c.line) << c.key;
  // Pins the number of percent keys, so a flag changed or added in BONUS_KEYS has to be matched
  // here.
  EXPECT_EQ(std::count_if(BONUS_KEYS.begin(), BONUS_KEYS.end(), [](const BonusKey& k) { return k.percent; }),
            14);
}

TEST_F(GearTest, BonusSumInKeyOrder) {
  put_items("gear.json", Json::array({
                             piece(900, "Blade", {{"slot", "weapon"}, {"bonus", {{"atk", 10}, {"luck", 9}}}}),
                             piece(901, "Ring", {{"slot", "ring"}, {"bonus", {{"atk", 10}, {"dodge", 3}}}}),
                         }));
  // No equipment still yields every bonus key at 0, in table order, so callers can list the map
  // without checking for gaps. Null and an empty object must give the same result.
  const stats::BonusMap empty = equip_bonus(nullptr);
  EXPECT_EQ(keys(empty), bonus_key_names());
  for (const auto& [k, v] : empty) EXPECT_EQ(v, 0) << k;
  EXPECT_EQ(equip_bonus(Json::object()), empty);

  // Neither 65535 nor 424242 has a row in this gear.json, so both add nothing. The two worn pieces
  // give atk 10 + 10 = 20, and the blade's luck is dropped.
  const stats::BonusMap sum =
      equip_bonus({{"weapon", 900}, {"ring", 901}, {"boots", 65535}, {"helmet", 424242}});
  EXPECT_EQ(keys(sum), bonus_key_names()) << "a piece's key outside the bonus keys is ignored";
  EXPECT_EQ(stats::bonus_value(sum, "atk"), 20);
  EXPECT_EQ(stats::bonus_value(sum, "dodge"), 3);
}

TEST_F(GearTest, GemAndHolySums) {
  put_items("gear.json", Json::array({piece(900, "Blade", {{"slot", "weapon"}, {"bonus", {{"atk", 10}}}})}));
  int gem_calls = 0;
  int holy_calls = 0;
  set_gem_rules({.socket_bonus = [&](const Json& sockets, const Json& worn, const Json&) {
    ++gem_calls;
    EXPECT_EQ(worn["weapon"], 900);
    EXPECT_TRUE(sockets.contains("weapon"));
    return Json{{"atk", 5}, {"res_fire", 2.9}, {"glow", 4}, {"hit", "lots"}};
  }});
  set_holy_bonus([&](const Json&) {
    ++holy_calls;
    return Json{{"atk", 1}, {"spd", nullptr}};
  });
  const Json worn = {{"weapon", 900}};
  // Empty objects and omitted arguments must behave alike, and neither may reach the hooks.
  equip_bonus(worn, Json::object(), Json::object());
  equip_bonus(worn);
  EXPECT_EQ(gem_calls, 0) << "no sockets: the gem rules are not asked";
  EXPECT_EQ(holy_calls, 0);

  test::LogCapture log;
  // All three sources add up: atk is 10 from the blade, 5 from the gems and 1 from the Holy Set,
  // so 16. The fraction 2.9 is cut to 2 and not rounded. The text and the null each leave their
  // key at 0 and log a line, without spoiling the other keys.
  const stats::BonusMap sum = equip_bonus(worn, {{"weapon", {34001}}}, {{"armor", {{"lines", 1}}}});
  EXPECT_EQ(stats::bonus_value(sum, "atk"), 16);
  EXPECT_EQ(stats::bonus_value(sum, "res_fire"), 2);
  EXPECT_EQ(stats::bonus_value(sum, "hit"), 0);
  EXPECT_EQ(stats::bonus_value(sum, "spd"), 0);
  std::vector<std::string> want = bonus_key_names();
  want.emplace_back("glow");  // a key the gem sum brings follows the bonus keys
  EXPECT_EQ(keys(sum), want);
  EXPECT_TRUE(log.contains("the gem sum's hit is not a number (lots); skipped", "ks2.items"));
  EXPECT_TRUE(log.contains("the Holy Set sum's spd is not a number", "ks2.items"));
}

// ---- the Armor of Dreams ladder

TEST(AodPlus, Names) {
  // A plus counts only as a closing mark: a space, a plus sign and digits up to the end, with a
  // name before it. "A +2x +4" therefore gives 4, while "+3a" gives 0. A number too large to hold
  // also gives 0 instead of a wrapped value.
  const struct {
    const char* name;
    std::int64_t plus;
  } cases[] = {
      {"Heavenly Armor +3", 3},
      {"Heavenly Armor", 0},
      {"Heavenly Armor +", 0},
      {"Heavenly Armor +3a", 0},
      {" +3", 0},
      {"A +1 +2", 2},
      {"A +2x +4", 4},
      {"A+3", 0},
      {"A +-3", 0},
      {"A +0", 0},
      {"A +99999999999999999999", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(plus_of_name(c.name), c.plus) << c.name;
  EXPECT_EQ(aod_upgrade_odds(1), 0.8);
  EXPECT_EQ(aod_upgrade_odds(4), 0.2);
  // Odds exist only for a plus that can still rise, so 0 and the top plus have none.
  EXPECT_EQ(aod_upgrade_odds(0), std::nullopt);
  EXPECT_EQ(aod_upgrade_odds(AOD_MAX_PLUS), std::nullopt);
}

// The next rung is found by name: the same base name with a plus one higher, among gear entries
// only. For 950 that skips 951, which is not gear, and takes 957 because it stands before 952. 0
// means there is no next rung. 953 gets 0 although a +6 piece exists, so the ladder ends at +5.
TEST_F(GearTest, UpgradeRungs) {
  const Json armor = {{"slot", "armor"}};
  put_items("gear.json", Json::array({
                             piece(950, "Heavenly Armor +3", armor),
                             entry(951, "Heavenly Armor +4"),  // not gear: passed over
                             piece(957, "Heavenly Armor +4", armor),
                             piece(952, "Heavenly Armor +4", armor),
                             piece(953, "Heavenly Armor +5", armor),
                             piece(954, "Heavenly Armor +6", armor),
                             piece(955, "Lone Helm +1", {{"slot", "helmet"}}),
                             piece(956, "Plain Boots", {{"slot", "boots"}}),
                         }));
  put_items("items.json", Json::array({piece(3000, "Lone Helm +2", {{"slot", "helmet"}})}));
  const struct {
    ItemType type;
    std::int64_t plus;
    ItemType next;
  } cases[] = {
      {950, 3, 957},  // the first gear entry of that name in the table's order
      {957, 4, 953}, {953, 5, 0},    {954, 6, 0}, {955, 1, 0},  // the imported table is not searched
      {956, 0, 0},   {424242, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(aod_plus(c.type), c.plus) << c.type;
    EXPECT_EQ(aod_next(c.type), c.next) << c.type;
  }
  // A translated client shows other names; the ladder is read from the catalog's own.
  set_display([](ItemType, const EntryPtr& e) {
    // Changes a copy, so the catalog's own entry keeps its name. The shown name of 950 becomes
    // "Armadura 17", which has no plus mark: reading it would give 0 instead of 3.
    auto copy = std::make_shared<Entry>(*e);
    copy->name = "Armadura " + std::to_string(copy->name.size());
    return EntryPtr(copy);
  });
  EXPECT_EQ(aod_plus(950), 3);
  EXPECT_EQ(aod_next(950), 957);
}

// ---- the bag's sort order

TEST_F(GearTest, SortGroupsAndKeys) {
  // 902, 903 and 904 share slot and level, so only the plus can part them. 903 has it in its name
  // and 904 in its tier field. 907 is a weapon marked as a quest item, and the mark must win over
  // the gear group.
  put_items("gear.json", Json::array({
                             piece(900, "Blade", {{"slot", "weapon"}, {"level", 80}}),
                             piece(901, "Helm", {{"slot", "helmet"}, {"level", 10}}),
                             piece(902, "Blade II", {{"slot", "weapon"}, {"level", 40}}),
                             piece(903, "Blade II +2", {{"slot", "weapon"}, {"level", 40}}),
                             piece(904, "Blade II", {{"slot", "weapon"}, {"level", 40}}, {{"tier", 1}}),
                             piece(905, "Cape", {{"slot", "cape"}}),
                             piece(906, "Ring", {{"slot", "ring"}, {"level", 99}}),
                             piece(907, "Relic Blade", {{"slot", "weapon"}}, {{"quest", true}}),
                         }));
  put_items("items.json",
            Json::array({[] {
                           Json e = entry(3000, "Small Potion");
                           e["restore"] = {{"hp", 350}};
                           return e;
                         }(),
                         entry(3001, "Shape Potion"), entry(3002, "Ruby"), entry(3003, "Diamond"),
                         entry(3004, "Stardust"), entry(3005, "Odd Egg"), entry(3006, "Trinket")}));
  put_json("pets.json", Json{{"pets", Json::array({{{"id", 1}, {"egg", 3005}}})}});
  // 3001 has no restore field, so it is a potion only through this hook, while 3000 is one by its
  // own healing. In the same way the egg 3005 becomes a pet item only through the pets.json row
  // above.
  set_shape_rules({.is_potion = [](ItemType t) { return t == 3001; }});
  set_gem_rules({.gem_info = [](ItemType t) -> std::optional<GemInfo> {
                   if (t == 3002) return GemInfo{"gem", 9, 5};
                   if (t == 3003) return GemInfo{"diamond", 0, 1};
                   return std::nullopt;
                 },
                 .is_stardust = [](ItemType t) { return t == 3004; }});

  const struct {
    ItemType type;
    std::string_view group;
  } groups[] = {
      {900, "gear"},        {907, "quest"}, {3000, "potion"}, {3001, "potion"},
      {3002, "gem"},        {3003, "gem"},  {3004, "gem"},    {541, "pet"},
      {BLANK_STONE, "pet"}, {3005, "pet"},  {3006, "other"},  {424242, "other"},
  };
  for (const auto& g : groups) {
    EXPECT_EQ(sort_group(g.type), g.group) << g.type;
    // The key's rank is the group's place in SORT_GROUPS.
    EXPECT_EQ(SORT_GROUPS[static_cast<std::size_t>(sort_key(g.type).rank)], g.group) << g.type;
  }

  // A key compares group rank, then three group-specific numbers, then item type, then the negated
  // quantity. For gear the three are slot, level and plus: 903 in a stack of 4 gives slot 0, level
  // 40, plus 2 and -4. Without a quantity the stack counts as 1.
  EXPECT_EQ(sort_key(900), (SortKey{0, {0, 80, 0}, 900, -1}));
  EXPECT_EQ(sort_key(903, 4), (SortKey{0, {0, 40, 2}, 903, -4}));
  EXPECT_EQ(sort_key(904), (SortKey{0, {0, 40, 1}, 904, -1}));
  EXPECT_EQ(sort_key(905), (SortKey{0, {7, 0, 0}, 905, -1}));
  EXPECT_EQ(sort_key(3004), (SortKey{2, {2, 0, 0}, 3004, -1}));
  EXPECT_EQ(sort_key(3006, 3), (SortKey{4, {}, 3006, -3}));

  // A full order: gear by slot, level, plus; healing first; gems, diamonds, stardust;
  // pets; others; quest items last; one type's bigger stack first.
  std::vector<std::pair<ItemType, std::int64_t>> bag{
      {907, 1}, {3006, 1}, {424242, 1}, {3004, 1}, {3003, 1}, {3002, 1}, {3001, 1}, {3000, 5}, {3000, 20},
      {541, 1}, {905, 1},  {906, 1},    {901, 1},  {900, 1},  {904, 1},  {903, 1},  {902, 1},
  };
  // std::sort does not keep the order of equal elements, so the expected list is exact only
  // because no two rows here share a key. The two stacks of 3000 differ in quantity, and -20 sorts
  // before -5.
  std::sort(bag.begin(), bag.end(), [](const auto& a, const auto& b) {
    return sort_key(a.first, a.second) < sort_key(b.first, b.second);
  });
  // The weapons run 902, 904, 903 by plus 0, 1, 2 at level 40, then 900 at level 80. Slot is
  // compared before level, which is why the level 10 helmet precedes the level 99 ring.
  const std::vector<std::pair<ItemType, std::int64_t>> want{
      {902, 1},  {904, 1},  {903, 1},  {900, 1},  {901, 1}, {906, 1},  {905, 1},    {3000, 20}, {3000, 5},
      {3001, 1}, {3002, 1}, {3003, 1}, {3004, 1}, {541, 1}, {3006, 1}, {424242, 1}, {907, 1},
  };
  EXPECT_EQ(bag, want);
}

}  // namespace
}  // namespace ks2::rules::items
