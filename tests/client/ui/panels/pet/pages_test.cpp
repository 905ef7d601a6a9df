// The pet's pages on generated art: the resistance page's change key and rows, the growth
// page's texts and following of the list, the skill page's hits, binding, pane and
// scrolling, and its golden image.
#include <gtest/gtest.h>

#include "client/gfx/surface.h"
#include "rules/pets/pets.h"
#include "tests/support/golden.h"
#include "tests/support/pet_art.h"

namespace ks2::client::ui::panels {
namespace {

namespace ns = net::session;
using test::press;
using test::test_pet;

class PetPages : public ::testing::Test {
 protected:
  ns::Session& s() { return *rig.session; }
  test::PetRig rig;
};

TEST_F(PetPages, ResistanceFollowsItsPetByTheKey) {
  Pet fox = test_pet(1, "Fox", 2);
  s().pets = {fox, test_pet(2, "Hare")};
  auto& w = rig.open<PetResistanceWindow>("petresistance");
  EXPECT_TRUE(w.rows.first.empty());  // before open_for
  w.open_for(1);
  ASSERT_EQ(w.rows.first.size(), 14u);
  EXPECT_EQ(w.rows.first.back(), (statmod::ResistanceRow{"Crystals", "0/6"}));
  ASSERT_EQ(w.rows.second.size(), 10u);
  EXPECT_EQ(w.rows.second[3], (statmod::ResistanceRow{"Fire Resistance", "25"}));
  EXPECT_EQ(w.rows.second[2], (statmod::ResistanceRow{"Ice Resistance", "-10"}));
  // What enters the key: species, stones, rebirths and picks; the level does not.
  struct Case {
    std::string what;
    std::function<void(Pet&)> change;
    bool recompute;
  };
  const Case cases[] = {
      {"level", [](Pet& p) { p.level = 40; }, false},
      {"loyalty", [](Pet& p) { p.loyalty = 1; }, false},
      {"reborn", [](Pet& p) { p.reborn = 1; }, true},
      {"stones",
       [](Pet& p) {
         p.stones.push_back(core::Json{{"grade", 1}, {"lines", core::Json::array()}});
       },
       true},
      {"picks",
       [](Pet& p) {
         p.defiled = core::Json{{"major", core::Json{{"row", "a"}}}};
       },
       true},
      {"species", [](Pet& p) { p.species = 1; }, true},
  };
  for (const Case& c : cases) {
    const int before = w.computed;
    c.change(s().pets[0]);
    w.refresh();
    EXPECT_EQ(w.computed - before, c.recompute ? 1 : 0) << c.what;
  }
  // Another pet selected behind it changes nothing; the pet leaving empties both columns.
  s().pets.erase(s().pets.begin());
  w.refresh();
  EXPECT_TRUE(w.rows.first.empty());
  EXPECT_TRUE(w.rows.second.empty());
}

TEST_F(PetPages, GrowthTexts) {
  Pet hare = test_pet(3, "Hare");
  hare.growth = 1.2;
  hare.dragon_eyes = 1;
  hare.dragon_bones = 2;
  s().pets = {hare, test_pet(4, "Fox", 2)};
  auto& w = rig.open<PetGrowthWindow>("petgrowth");
  EXPECT_EQ(w.rect.x, 509);
  EXPECT_EQ(w.rect.y, 409);
  EXPECT_EQ(w.texts(), (std::vector<std::string>{"No pet."}));
  w.open_for(3);
  const auto t = w.texts();
  ASSERT_EQ(t.size(), 10u);
  EXPECT_EQ(t[0], "Growth 1.200");
  EXPECT_EQ(t[1], "Eye 1/1  Bone 2/4");
  // The hare's vit rate 2 is the table's highest: 21 marks; its str rate 1 of the fox's 4.
  EXPECT_EQ(t[2], std::string(21, '+'));
  EXPECT_EQ(t[3], "2");
  EXPECT_EQ(t[6], std::string(5, '+'));  // 1 / 4 x 21 = 5.25
  // A click on another row of the Pet status window re-points it while it is open.
  auto& pet = rig.open<PetStatusWindow>("pet");
  rig.wm->open("petgrowth");
  rig.wm->handle_event(press(rig.at(pet, 40, 105)));
  EXPECT_EQ(w.uid, 4u);
  // An unknown species: one mark and 0 each.
  s().pets[1].species = 99;
  EXPECT_EQ(w.texts()[2], "+");
  EXPECT_EQ(w.texts()[3], "0");
}

ns::PetSkills table(std::uint32_t uid, int rows) {
  ns::PetSkills t;
  t.uid = uid;
  t.level = 3;
  t.cap = 7;
  t.reborn = 1;
  for (int i = 0; i < rows; ++i) {
    ns::SkillRow r;
    r.id = static_cast<std::uint32_t>(100 + i);
    r.name = "Skill" + std::to_string(i);
    r.rank = 1 + i % 4;
    r.level = 3;
    r.mp_cost = 10;
    r.targets = 1;
    t.rows.push_back(r);
  }
  return t;
}

TEST_F(PetPages, SkillRowsBindingAndThePane) {
  Pet p = test_pet(7, "Sword Spider");
  p.loyalty = 80;
  s().pets = {p};
  s().pet_skills = {{7, table(7, 8)}};
  auto& w = rig.open<PetSkillWindow>("petskill");
  EXPECT_EQ(w.rect.x, 535);
  w.open_for(7);
  EXPECT_EQ(w.scroll_extent(), (std::pair{8, 6}));
  const std::pair<Point, std::optional<int>> hits[] = {{{20, 74}, std::nullopt},
                                                       {{20, 75}, 0},
                                                       {{241, 182}, 5},
                                                       {{242, 80}, std::nullopt},
                                                       {{20, 183}, std::nullopt}};
  for (const auto& [pos, want] : hits) EXPECT_EQ(w._row_at(pos), want) << pos.x << "," << pos.y;
  // The pane before a pick, then a left pick, then right-clicks that bind and unbind.
  auto lines = w.desc_lines(std::nullopt, 0);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].first, "Sword Spider   Reborn 1   Loyalty 80/100");
  EXPECT_EQ(lines[1].first, "Skill level 3 of 7");
  EXPECT_EQ(lines[2].first, "Select a skill.");
  rig.click(w, 30, 80);
  EXPECT_EQ(w.selected, 0);
  EXPECT_EQ(s().pet_bound_skill, 0u);
  rig.wm->handle_event(press(rig.at(w, 30, 98), 3));
  EXPECT_EQ(s().pet_bound_skill, 101u);
  EXPECT_TRUE(rig.wm->is_open("petskill"));
  lines = w.desc_lines(w.selected_row(), s().pet_bound_skill);
  EXPECT_EQ(lines.back(), (std::pair<std::string, Colour>{"Bound to Alt+2", text::GREEN}));
  rig.wm->handle_event(press(rig.at(w, 30, 98), 3));
  EXPECT_EQ(s().pet_bound_skill, 0u);
  // A right-click off the rows closes the page.
  rig.wm->handle_event(press(rig.at(w, 30, 250), 3));
  rig.wm->update(0.0);
  EXPECT_FALSE(rig.wm->is_open("petskill"));
  // The pet gone: "No pet." while the last table still fills the list.
  s().pets.clear();
  EXPECT_EQ(w.desc_lines(std::nullopt, 0)[0].first, "No pet.");
  EXPECT_EQ(w.rows().size(), 8u);
}

TEST_F(PetPages, SkillPageGoldenImage) {
  Pet p = test_pet(7, "Sword Spider");
  p.loyalty = 80;
  s().pets = {p};
  s().pet_skills = {{7, table(7, 4)}};
  s().pet_bound_skill = 102;
  auto& w = rig.open<PetSkillWindow>("petskill");
  w.open_for(7);
  rig.click(w, 30, 98);
  gfx::Surface screen = gfx::make_surface({800, 600}, false);
  rig.wm->draw(screen.get());
  EXPECT_TRUE(test::matches_golden(screen.get(), "pet_skill_window"));
}

}  // namespace
}  // namespace ks2::client::ui::panels
