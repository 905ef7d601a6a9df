// The battle's selection rules, each as a table of cases.
#include "client/world/battle/selection.h"

#include <gtest/gtest.h>

#include "tests/client/world/battle/battle_fixture.h"

namespace ks2::client::world::battle {
namespace {

using namespace test_fixture;
namespace sel = selection;

class SelectionTest : public BattleFixture {};

// The digit height falls back to 20 for an empty list and is otherwise the larger one, 22 over 18.
// The head has a floor that moves with that height: 10 is pushed to 102 with no digits and to 104
// with the 22-high one, while 150 is already past the floor and stays.
TEST_F(SelectionTest, NumberFloor) {
  gfx::Surface a = gfx::make_surface({5, 18}, true);
  gfx::Surface b = gfx::make_surface({5, 22}, true);
  EXPECT_EQ(sel::tallest_digit({}), 20);
  EXPECT_EQ(sel::tallest_digit({a.get(), b.get()}), 22);
  EXPECT_EQ(sel::number_head(10, {}), 102);
  EXPECT_EQ(sel::number_head(150, {}), 150);
  EXPECT_EQ(sel::number_head(10, {a.get(), b.get()}), 104);
}

// Our pet's id 0x10005 is 65541 in decimal and leaves 5 in its low 16 bits, hence the key
// `pet:5:u65541`. The id 0x20005 leaves 5 as well, so both pets answer to one key and the lookup
// has to settle on ours while it lives.
TEST_F(SelectionTest, WardFromKey) {
  auto s = scene({fighter(ME, 0, 0, HERO_SHEET), fighter(0x10005, 1, 2, PET_SHEET),
                  fighter(44, 2, 0, HERO_SHEET), fighter(0x20005, 3, 2, PET_SHEET)});
  probe(*s).party_units()[1]->name = "u65541";  // a friend's pet with our pet's low bits and name
  const auto allies = probe(*s).allies();
  struct Case {
    std::string key;
    Unit* want;
  };
  // The name is compared with its case, the number must be present and purely digits, and a key
  // that lacks its name finds nothing.
  const Case cases[] = {
      {"pet:5:u65541", probe(*s).pet()},
      {"pet:5:U65541", nullptr},
      {"pet::u65541", nullptr},
      {"pet:5x:u65541", nullptr},
      {"pet:6:u65541", nullptr},
      {"ward:5:u65541", nullptr},
      {"pet:5", nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(sel::ward_from_key(c.key, allies), c.want) << c.key;
  probe(*s).pet()->dead = true;
  EXPECT_EQ(sel::ward_from_key("pet:5:u65541", allies), probe(*s).party_units()[1])
      << "a dead pet never matches";
}

TEST_F(SelectionTest, PetsAndPickerRows) {
  rules::pets::Pet active;
  rules::pets::Pet retired;
  retired.flags = rules::pets::FLAG_RETIRED;
  EXPECT_FALSE(sel::has_pets(nullptr));
  const std::vector<rules::pets::Pet> none, all_retired{retired, retired}, one{retired, active};
  EXPECT_FALSE(sel::has_pets(&none));
  EXPECT_FALSE(sel::has_pets(&all_retired));
  EXPECT_TRUE(sel::has_pets(&one));
  // The first of equal entries wins, so 7 gives row 1. A missing value and an empty list both give
  // row 0, which alone is therefore no sign of a match.
  EXPECT_EQ(sel::change_picker_row({4, 7, 7}, 7), 1u);
  EXPECT_EQ(sel::change_picker_row({4, 7}, 9), 0u);
  EXPECT_EQ(sel::change_picker_row({}, 0), 0u);
}

TEST_F(SelectionTest, RunTargets) {
  auto s = scene();
  const sel::UnitLookup by_id = [&](std::int64_t id) { return probe(*s)._unit_by_id(id); };
  EXPECT_EQ(sel::run_target({hit(ME, 4242, 1)}, by_id), nullptr);
  // Ids without a unit are passed over, then the first one found, 901, wins and the later 900 is
  // ignored.
  EXPECT_EQ(sel::run_target({hit(ME, 4242, 1), hit(ME, 4243, 1), hit(ME, 901, 1), hit(ME, 900, 1)}, by_id),
            probe(*s).enemies()[1]);
  // Our own fighter and the unknown id drop out, but a target hit twice is kept twice, in hit
  // order.
  const auto targets = sel::pet_targets(
      {hit(MY_PET, 900, 1), hit(MY_PET, ME, 1), hit(MY_PET, 4242, 1), hit(MY_PET, 900, 1)}, by_id);
  EXPECT_EQ(targets, (std::vector<Unit*>{probe(*s).enemies()[0], probe(*s).enemies()[0]}));
}

TEST(Selection, Figures) {
  EXPECT_DOUBLE_EQ(sel::hits_middle({}, 889), 444.5);
  EXPECT_DOUBLE_EQ(sel::hits_middle({{1, 0}, {2, 5}}, 800), 1.5);
  rules::skills::SkillRow a, b, c;
  a.id = 3;
  b.id = 7;
  b.mp_cost = 10;
  c.id = 7;
  c.mp_cost = 20;
  const std::vector<rules::skills::SkillRow> rows{a, b, c};
  ASSERT_NE(sel::pet_skill_row(rows, 7), nullptr);
  EXPECT_EQ(sel::pet_skill_row(rows, 7)->mp_cost, 10u);
  EXPECT_EQ(sel::pet_skill_row(rows, 8), nullptr);
  struct Tint {
    std::vector<double> tint;
    double strength, dim;
    Rgb want;
  };
  // Each channel is multiplied by strength and dim, held to 0..255 and cut down, not rounded: 30 *
  // 0.5 * 0.5 = 7.5 gives 7. A fourth value is ignored, and a product that overflows to infinity
  // still ends at 255.
  const Tint tints[] = {
      {{255, 100, 0}, 2.0, 1.0, {255, 200, 0}},
      {{254.9, 10, 10, 99}, 1.0, 1.0, {254, 10, 10}},
      {{100, -50, 30}, 0.5, 0.5, {25, 0, 7}},
      {{1e308, 1e308, 0}, 1e10, 1.0, {255, 255, 0}},
  };
  for (const Tint& t : tints) EXPECT_EQ(sel::scaled_tint(t.tint, t.strength, t.dim), t.want) << t.tint[0];
  const auto width = [](std::string_view t) { return static_cast<int>(t.size()) * 7; };
  EXPECT_EQ(sel::runs_width(std::vector<BannerRun>{}, width), 0);
  EXPECT_EQ(sel::runs_width(std::vector<BannerRun>{{"ab", {}}, {"cde", {}}}, width), 35);
  struct Light {
    double light;
    double total_light() const { return light; }
  };
  std::vector<std::unique_ptr<Light>> lights;
  EXPECT_DOUBLE_EQ(sel::total_light(lights), 0.0);
  lights.push_back(std::make_unique<Light>(Light{1.5}));
  lights.push_back(std::make_unique<Light>(Light{2.0}));
  EXPECT_DOUBLE_EQ(sel::total_light(lights), 3.5);
}

}  // namespace
}  // namespace ks2::client::world::battle
