// A pet's fight figures, its resist map and its resistance page, worked from species
// entries, stones on the pet and the Defiler's picks.
#include "rules/pets/fight.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/error.h"
#include "rules/common/data_dir.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::pets {
namespace {

Json j(const char* text) {
  return core::parse_json(text);
}

// A pet carrying one stone per line given.
Json with_stones(std::initializer_list<std::pair<const char*, Int>> lines, Int reborn = 0) {
  // Each pair becomes a stone of its own, so a repeated key gives two stones whose values must be
  // summed, and the number of pairs is the number of stones that the Crystals row counts.
  Json stones = Json::array();
  for (const auto& [key, value] : lines)
    stones.push_back(Json{{"grade", 3}, {"lines", Json::array({Json::array({key, value})})}});
  return Json{{"stones", stones}, {"reborn", reborn}};
}

// The constructor body runs once dir_ and env_ exist, so the petres cache is dropped only after
// the environment variable and the data directory are in place. The destructor body runs before
// those members are destroyed. Dropping the cache at both ends keeps one test's table from
// reaching the next.
class PetFight : public ::testing::Test {
 protected:
  PetFight() : env_("KS2_PETRES_PATH", std::nullopt) {
    data_dir::set(dir_.path());
    petres::reset_cache();
  }
  ~PetFight() override {
    // The bonus callback outlives the test that sets it, so it is cleared here or later tests
    // would count its lines.
    set_defiler_bonus(nullptr);
    data_dir::reset();
    petres::reset_cache();
  }
  test::TempDir dir_;
  test::ScopedEnv env_;
};

// With no species and no pet, the figures are hit rate 95 and critical rate and damage 10 each;
// the other fields keep their defaults.
TEST_F(PetFight, NothingGivesTheBaseFiguresAndAnEmptyResistMap) {
  const FightFigures f = swing_figures(nullptr);
  FightFigures want;
  want.hit_rate = 95;
  want.crit_rate = 10;
  want.crit_dmg = 10;
  EXPECT_EQ(f, want);
  EXPECT_TRUE(pet_resists(nullptr).empty());
  const ResistancePage page = resistance_rows(nullptr);
  std::vector<std::string> values;
  for (const PageRow& row : page.combat) values.push_back(row.value);
  // The second value is the Dodge row, which shows 5% with no gear dodge at all, because the page
  // adds 5 of its own. There are thirteen values here, as the Crystals row appears only when a pet
  // is given.
  EXPECT_EQ(values, (std::vector<std::string>{"95%", "5%", "0", "0% 0", "10% 10", "0%", "0% 0", "0% 0",
                                              "0% 0", "0", "0% 0", "0% 0", "0%"}));
  EXPECT_EQ(page.combat[0].label, "Hit Rate");
  EXPECT_EQ(page.combat[12].label, "Death Resist");
  ASSERT_EQ(page.elements.size(), 10u);
  EXPECT_EQ(page.elements[0], (PageRow{"Dark Resistance", "0"}));
  EXPECT_EQ(page.elements[1], (PageRow{"Flash Resistance", "0"}));
  EXPECT_EQ(page.elements[8], (PageRow{"Hypnotize Resistance", "0"}));
}

// Each case runs swing_figures on one species entry and one pet, then checks a single number
// picked out by the case's lambda, so a failure points at one rule.
TEST_F(PetFight, WorkedFigures) {
  struct Case {
    const char* what;
    const char* spec;
    Json pet;
    std::function<Int(const FightFigures&)> figure;
    Int want;
  };
  // A species hit rate takes the place of the base 95 (0 + 7 = 7), while a species critical rate
  // adds to the base: 10 + 80 + 18 = 108, held at 90. The combo count sums to 5 + 4 + 3 = 12 and
  // is held at 7. Species entries and stone lines use different keys for the same figure,
  // critical_rate against crit_rate, so a line key in the species block leaves 10 and 95
  // untouched.
  const Case cases[] = {
      {"a species hit rate of 0 replaces the base", R"({"combat": {"hit_rate": 0}})",
       with_stones({{"hit", 7}}), [](const FightFigures& f) { return f.hit_rate; }, 7},
      {"the hit rate is never capped", R"({"combat": {"hit_rate": 100}})", with_stones({{"hit", 18}}),
       [](const FightFigures& f) { return f.hit_rate; }, 118},
      {"the gear dodge is never capped", R"({"combat": {"dodge_rate": 90}})", with_stones({{"dodge", 18}}),
       [](const FightFigures& f) { return f.gear_dodge; }, 108},
      {"critical rate: base, species and line, capped", R"({"combat": {"critical_rate": 80}})",
       with_stones({{"crit_rate", 18}}), [](const FightFigures& f) { return f.crit_rate; }, 90},
      {"the combo count holds at 7", R"({"combat": {"combo_hit": 5}})",
       with_stones({{"combo_count", 4}, {"combo_count", 3}}),
       [](const FightFigures& f) { return f.combo_count; }, 7},
      {"a negative combo count reads 0", R"({"combat": {"combo_hit": -3}})", nullptr,
       [](const FightFigures& f) { return f.combo_count; }, 0},
      {"a real figure truncates", R"({"combat": {"counter_rate": 12.9}})", nullptr,
       [](const FightFigures& f) { return f.counter_rate; }, 12},
      {"a negative real truncates toward zero", R"({"combat": {"pierce_damage": -3.7}})", nullptr,
       [](const FightFigures& f) { return f.pierce_dmg; }, -3},
      {"a negative sum stays negative", R"({"combat": {"berserk_rate": -5}})", nullptr,
       [](const FightFigures& f) { return f.berserk_rate; }, -5},
      {"the melee reflect rate is capped", R"({"combat": {"melee_reflect": 95}})", nullptr,
       [](const FightFigures& f) { return f.reflect_physical.first; }, 90},
      {"the magic reflect damage adds its line", R"({"combat": {"magic_reflect_damage": 20}})", nullptr,
       [](const FightFigures& f) { return f.reflect_magic.second; }, 20},
      {"a line key in the species block counts for nothing",
       R"({"combat": {"crit_rate": 50, "berserk_dmg": 9, "hit": 3, "dodge": 4}})", nullptr,
       [](const FightFigures& f) { return f.crit_rate + f.berserk_dmg + f.hit_rate + f.gear_dodge; },
       10 + 95},
      {"a resistance line never reaches the figures", "{}", with_stones({{"crit", 15}}),
       [](const FightFigures& f) { return f.crit_rate; }, 10},
  };
  for (const Case& c : cases) {
    const Json spec = j(c.spec);
    // A null Json stands for having no pet and goes in as a null pointer; passing its address
    // would hand over a record instead.
    EXPECT_EQ(c.figure(swing_figures(&spec, c.pet.is_null() ? nullptr : &c.pet)), c.want) << c.what;
  }
}

// The callback's lines are merged with those of the stones by key, and the merged list feeds the
// figures, the resist map and the page alike.
TEST_F(PetFight, TheDefilersPicksAddToTheStonesLines) {
  set_defiler_bonus([](const Json* pet) -> Lines {
    if (pet == nullptr) return {};
    return {{"melee_reflect_rate", 30}, {"pierce", 12}, {"crit_rate", 5}};
  });
  const Json pet = with_stones({{"crit_rate", 4}});
  // The stone's 4 and the callback's 5 meet under crit_rate as 9, which keeps the stone's place at
  // the front; keys new to the list follow it.
  EXPECT_EQ(_extras(&pet), (Lines{{"crit_rate", 9}, {"melee_reflect_rate", 30}, {"pierce", 12}}));
  EXPECT_TRUE(_extras(nullptr).empty());
  const FightFigures f = swing_figures(nullptr, &pet);
  // The base 10 plus the merged 9.
  EXPECT_EQ(f.crit_rate, 19);
  EXPECT_EQ(f.reflect_physical, (std::pair<Int, Int>{30, 0}));
  // Pierce Resist reaches the resist map and its row, though the species has no pierce.
  EXPECT_EQ(pet_resists(nullptr, &pet), (Lines{{"pierce", 12}}));
  EXPECT_EQ(resistance_rows(nullptr, &pet).combat[9], (PageRow{"Pierce Resist", "12"}));
}

// The cap of 90 holds for a species figure on its own, but the floor of -900 applies only once a
// line adds to that key: -950 alone stays, while -950 + 15 = -935 becomes -900. A key that both
// sides hold keeps its species place, as chaos does with 1 + 2 = 3.
TEST_F(PetFight, ResistMaps) {
  struct Case {
    const char* what;
    const char* spec;
    Json pet;
    Lines want;
  };
  const Case cases[] = {
      {"held at 100, then capped at 90",
       R"({"resist": {"fire": 80}})",
       with_stones({{"fire", 15}, {"fire", 15}}),
       {{"fire", 90}}},
      {"a species figure alone is capped", R"({"resist": {"fire": 120}})", nullptr, {{"fire", 90}}},
      {"a species figure alone is never raised", R"({"resist": {"dark": -950}})", nullptr, {{"dark", -950}}},
      {"a line raises it to the floor",
       R"({"resist": {"dark": -950}})",
       with_stones({{"dark", 15}}),
       {{"dark", -900}}},
      {"species order first, then the lines' new keys in their order",
       R"({"resist": {"water": 5, "chaos": 1}})",
       with_stones({{"stun", 3}, {"chaos", 2}, {"death", 4}}),
       {{"water", 5}, {"chaos", 3}, {"stun", 3}, {"death", 4}}},
      {"combat lines never reach it", "{}", with_stones({{"crit_rate", 18}, {"crit", 6}}), {{"crit", 6}}},
  };
  for (const Case& c : cases) {
    const Json spec = j(c.spec);
    EXPECT_EQ(pet_resists(&spec, c.pet.is_null() ? nullptr : &c.pet), c.want) << c.what;
  }
}

TEST_F(PetFight, ThePageRows) {
  const Json spec = j(R"({"combat": {"dodge_rate": 10, "melee_reflect": 95, "critical_rate": 80},
                          "resist": {"drain": 7, "crit": 4, "death": 3, "water": -20}})");
  const Json pet = with_stones({{"dodge", 18}});
  const ResistancePage page = resistance_rows(&spec, &pet);
  // Thirteen fixed rows, with Crystals added at the end because a pet is given.
  ASSERT_EQ(page.combat.size(), 14u);
  // 10 from the species, 18 from the stone and the page's own 5.
  EXPECT_EQ(page.combat[1], (PageRow{"Dodge", "33%"}));
  EXPECT_EQ(page.combat[2], (PageRow{"Drain Resistance", "7"}));
  // Base 10 plus the species' 80 lands exactly on the cap of 90; the damage stays at its base 10.
  EXPECT_EQ(page.combat[4], (PageRow{"Critical Rate/Dmg", "90% 10"}));
  EXPECT_EQ(page.combat[5], (PageRow{"Crit Resist", "4%"}));
  EXPECT_EQ(page.combat[11], (PageRow{"Melee Reflect", "90% 0"}));
  EXPECT_EQ(page.combat[12], (PageRow{"Death Resist", "3%"}));
  EXPECT_EQ(page.combat[13], (PageRow{"Crystals", "1/6"}));
  // The water key is shown under the label Ice Resistance, and a negative figure is printed as it
  // is.
  EXPECT_EQ(page.elements[2], (PageRow{"Ice Resistance", "-20"}));
  // An empty record counts as a pet; the count may pass the cap.
  const Json empty = Json::object();
  EXPECT_EQ(resistance_rows(nullptr, &empty).combat.back(), (PageRow{"Crystals", "0/6"}));
  // Eight stones on a pet reborn once: rebirth raises the second number from 6 to 7, and the first
  // is the plain count of stones.
  Json eight = with_stones({{"fire", 1},
                            {"fire", 1},
                            {"fire", 1},
                            {"fire", 1},
                            {"fire", 1},
                            {"fire", 1},
                            {"fire", 1},
                            {"fire", 1}},
                           1);
  EXPECT_EQ(resistance_rows(nullptr, &eight).combat.back(), (PageRow{"Crystals", "8/7"}));
}

TEST_F(PetFight, DataErrorsThrowButGiveNothingToShowToADrawingCaller) {
  // The first two entries have a block of the wrong type, the next two a value that is not a
  // number. In the third, the text under critical_rate is the fault, since crit_rate is not read
  // from a species. The last is the largest signed 64-bit value, so the sum overflows once a stone
  // adds to it.
  const char* bad[] = {
      R"({"combat": [1, 2]})",
      R"({"resist": "fire"})",
      R"({"combat": {"crit_rate": 1, "critical_rate": "lots"}})",
      R"({"resist": {"fire": {"a": 1}}})",
      R"({"combat": {"combo_rate": 9223372036854775807}})",
  };
  for (const char* text : bad) {
    const Json spec = j(text);
    // This stone's 5 is what carries the last entry's combo_rate past the 64-bit range.
    const Json pet = with_stones({{"combo_rate", 5}});
    EXPECT_THROW(resistance_rows(&spec, &pet), core::ValueError) << text;
    // shown_rows takes the same input and turns the error into an empty optional, so a caller that
    // draws the page needs no handler.
    EXPECT_EQ(shown_rows(&spec, &pet), std::nullopt) << text;
  }
  const Json good = j(R"({"resist": {"fire": 12}})");
  ASSERT_TRUE(shown_rows(&good).has_value());
  EXPECT_EQ(shown_rows(&good)->elements[3], (PageRow{"Fire Resistance", "12"}));
}

}  // namespace
}  // namespace ks2::rules::pets
