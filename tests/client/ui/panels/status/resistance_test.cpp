// The resistance page: the change key and when the rules run, the shortened label, the
// rows that fit a box, the developer's rows and the golden image.
#include <gtest/gtest.h>

#include "client/gfx/surface.h"
#include "rules/gm.h"
#include "tests/support/golden.h"
#include "tests/support/status_art.h"

namespace ks2::client::ui::panels {
namespace {

class Resistance : public ::testing::Test {
 protected:
  ResistanceWindow& open() { return rig.open<ResistanceWindow>("resistance"); }
  test::StatusRig rig;
};

TEST_F(Resistance, TheChangeKeyDecidesWhenTheRulesRun) {
  ResistanceWindow& w = open();
  EXPECT_EQ(w.computed, 1);
  w.refresh();
  EXPECT_EQ(w.computed, 1);
  EXPECT_EQ(w.rows.first.size(), 13u);
  EXPECT_EQ(w.rows.second.size(), 10u);
  // Each input moves the key once; the blessing's figures count, not where they came from.
  net::session::Vitals v;
  v.level = 12;
  v.vit = 15;
  const std::pair<std::string, std::function<void()>> changes[] = {
      {"table", [&] { rig.offline.s.vitals = v; }},
      {"points", [&] { rig.offline.s.vitals->str = 20; }},
      {"worn", [&] { rig.offline.s.equipment["weapon"] = 1001; }},
      {"gems", [&] { ++rig.offline.s.sockets_version; }},
      {"holy", [&] { ++rig.offline.s.holy_version; }},
      {"shape", [&] { ++rig.offline.s.shape_version; }},
      // The server's guild state: the God of Mystery grants the Major (Dodge, 15 in full)
      // at 3,500,000 of 15,000,000.
      {"blessing", [&] { test::push_guild(rig.offline, 3, "Oakguard", {5}, 15, std::nullopt, 3'500'000); }},
  };
  int want = 1;
  for (const auto& [what, change] : changes) {
    change();
    w.refresh();
    w.refresh();
    EXPECT_EQ(w.computed, ++want) << what;
  }
  EXPECT_EQ(w.rows.first[1].value, "8%");  // Dodge: 5 + the blessing's 3
  // Opening again recomputes though nothing changed.
  w.refresh();
  rig.wm->open("resistance");
  EXPECT_EQ(w.computed, want + 1);
}

TEST_F(Resistance, LabelsRowsThatFitAndTheDeveloper) {
  EXPECT_EQ(ResistanceWindow::shown_label("Critical Rate/Dmg"), "Crit Rate/Dmg");
  EXPECT_EQ(ResistanceWindow::shown_label("Dodge"), "Dodge");
  EXPECT_EQ(ResistanceWindow::rows_that_fit(ResistanceWindow::BOXES[0]), 15);
  EXPECT_EQ(ResistanceWindow::rows_that_fit({0, 0, 10, 21}), 0);
  EXPECT_EQ(ResistanceWindow::rows_that_fit({0, 0, 10, 22}), 1);
  rig.offline.s.developer = true;
  rig.character.name = "vesper";
  ResistanceWindow w(*rig.app, rig.character);
  w.build();
  w.on_open();
  EXPECT_EQ(w.rows.first, rules::gm::resistance_rows().combat);
}

TEST_F(Resistance, GoldenImage) {
  ResistanceWindow& w = open();
  // More rows than fit: the sixteenth and later are not drawn over the frame.
  for (int i = 0; i < 7; ++i) w.rows.second.push_back({"Extra " + std::to_string(i), std::to_string(i)});
  w.rows.first[2].value.clear();
  auto key = w._inputs();
  w._rows_key = key;
  gfx::Surface s = gfx::make_surface({800, 600}, false);
  rig.wm->draw(s.get());
  EXPECT_TRUE(test::matches_golden(s.get(), "resistance_page"));
}

}  // namespace
}  // namespace ks2::client::ui::panels
