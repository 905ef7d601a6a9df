// The pet's pages on generated art: the resistance page's change key and rows, the growth
// page's texts, its figure and counts kept apart, and its following of the list, the skill
// page's hits, binding, pane and scrolling, and its golden image.
#include <gtest/gtest.h>

#include "client/gfx/surface.h"
#include "client/ui/fonts.h"
#include "client/ui/text.h"
#include "rules/pets/pets.h"
#include "tests/support/golden.h"
#include "tests/support/pet_art.h"
#include "tests/support/temp_dir.h"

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

// The Exp box's growth figure and its counts are never drawn over each other, in either
// lettering and whatever the pet took: the figure whole from the box's left, the counts
// whole against its right (in the classic lettering, whose cell holds neither pair at the
// body size, in the narrower face), at least FIGURE_GAP apart; on the drawn window no
// green pixel of the figure lies right of where the counts begin.
TEST(PetGrowthExp, TheFigureAndTheCountsNeverMeet) {
  using W = PetGrowthWindow;
  struct Case {
    const char* lettering;
    double growth;
    std::int64_t eyes, bones;
    bool as_the_part;  // both fit at the usual inset in the window's own face
  };
  const Case cases[] = {{"classic", 1.1, 0, 0, false}, {"classic", 12.345, 1, 4, false},
                        {"classic", 0.0, 1, 2, false}, {"modern", 1.1, 0, 0, true},
                        {"modern", 2.5, 1, 2, true},   {"modern", 12.345, 1, 4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lettering) + " " + std::to_string(c.growth));
    test::ScopedEnv lettering("KS2_UI_FONT", c.lettering);
    fonts::reset();
    text::reset();
    {
      test::PetRig rig;
      Pet pet = test_pet(3, "Hare");
      pet.growth = c.growth;
      pet.dragon_eyes = c.eyes;
      pet.dragon_bones = c.bones;
      rig.session->pets = {pet};
      auto& w = rig.open<W>("petgrowth");
      w.open_for(3);
      const auto t = w.texts();
      const W::ExpLayout at = w.exp_layout(t[0], t[1]);
      // Whole: each box holds its text at the layout's inset.
      EXPECT_GE(at.figure.w - 2 * at.pad, text::text_width(t[0]));
      {
        text::FaceScope face(at.counts_face);
        EXPECT_GE(at.counts.w - 2 * at.pad, text::text_width(t[1], text::SIZE_SMALL)) << at.counts_face;
      }
      // Apart, and inside the Exp box.
      EXPECT_LE(at.figure.right() - at.pad + W::FIGURE_GAP, at.counts.x + at.pad);
      EXPECT_EQ(at.figure.x, W::BOX_X);
      EXPECT_EQ(at.counts.right(), W::BOX_X + W::BOX_W);
      if (c.as_the_part) {
        EXPECT_EQ(at.pad, 5) << "where both fit, the usual inset and face";
        EXPECT_EQ(at.counts_face, "normal");
      }
      gfx::Surface s = gfx::make_surface({800, 600}, false);
      gfx::fill(s.get(), {0, 0, 0, 255});
      rig.wm->draw_windows(s.get());
      // The figure's ink (green, or green blended into the box: far more green than red) and
      // the counts' (dim, whose red the box and the green lack).
      const int top = w.rect.y + W::BOX_Y[0], left = w.rect.x + W::BOX_X;
      const gfx::Rgba box = gfx::pixel(s.get(), left + 1, top + 1);
      int green_right = -1, dim_left = 1 << 20;
      for (int y = top; y < top + W::BOX_H; ++y)
        for (int x = left; x < left + W::BOX_W; ++x) {
          const gfx::Rgba p = gfx::pixel(s.get(), x, y);
          if (p == box) continue;
          if (p.g > p.r + 60) green_right = std::max(green_right, x);
          if (p.r > box.r + 30) dim_left = std::min(dim_left, x);
        }
      EXPECT_GT(green_right, 0) << "the figure is drawn";
      EXPECT_LT(dim_left, left + W::BOX_W) << "the counts are drawn";
      EXPECT_LT(green_right, dim_left) << "no ink of the figure where the counts begin";
    }
    fonts::reset();
    text::reset();
  }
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
