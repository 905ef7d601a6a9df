/*
 * Builds tiny scripts in memory and empty-looking art folders on disk, then checks how a skill's
 * files are found and how their layers are laid out. File names are resolved through an index that
 * outlives a single call, so the tests reset it whenever they switch folders. Layout runs in
 * steps: layer positions give a centre and one place per slot, nearby slots are grouped into
 * cells, and each cell becomes a copy whose layers are stored as offsets from the cell's own
 * anchor.
 */
#include "client/world/battle/skill_effect_files.h"

#include <gtest/gtest.h>

#include "tests/support/ani_writer.h"
#include "tests/support/temp_dir.h"

namespace ks2::client::world::battle::skill_fx {
namespace {

// A script of one sheet whose frames hold the given layers (order, x, y, depth).
struct L {
  // A depth lifts the layer: it is taken off y, so y 230 with depth 20 sits at 210.
  int order, x, y, depth = 0;
};
AniFile script(const std::vector<std::vector<L>>& frames, std::pair<int, int> anchor = {810, 635}) {
  test::AniSpec spec;
  spec.sheets = {{"a.MDA", 1}};
  for (const auto& f : frames) {
    test::AniFrameSpec fs{.x = anchor.first, .y = anchor.second};
    for (const L& l : f)
      fs.layers.push_back({.sheet_id = 1, .order = l.order, .x = l.x, .y = l.y, .depth = l.depth});
    spec.maxlayers = std::max<std::int32_t>(spec.maxlayers, static_cast<std::int32_t>(f.size()));
    spec.frames.push_back(fs);
  }
  return AniFile(test::ani_bytes(spec));
}

TEST(SkillEffectFiles, NamesComeFromTheFoldersOwnSpelling) {
  struct Case {
    std::vector<std::string> files;
    std::int64_t bank;
    bool rightward;
    std::optional<std::string> script, sheet;
  };
  // The side asked for is preferred, but a lone file serves both directions. Case is ignored in
  // the search and kept in the result. Zero padding is accepted for a sheet, where the unpadded
  // name wins if both exist, but `skl005r.ani` is not taken as the script of bank 5.
  const Case cases[] = {
      {{"skl250L.ani"}, 250, true, "ani/skl250L.ani", std::nullopt},
      {{"skl250L.ani"}, 250, false, "ani/skl250L.ani", std::nullopt},
      {{"skl202l.ANI", "SKL202R.Ani"}, 202, false, "ani/skl202l.ANI", std::nullopt},
      {{"skl202l.ANI", "SKL202R.Ani"}, 202, true, "ani/SKL202R.Ani", std::nullopt},
      {{"skl005r.ani", "skl005.mda"}, 5, true, std::nullopt, "ani/skl005.mda"},
      {{"Skl231.MDA"}, 231, true, std::nullopt, "ani/Skl231.MDA"},
      {{"skl001.MDA", "skl1.mda"}, 1, true, std::nullopt, "ani/skl1.mda"},
      {{"skl240R.ani"}, 240, true, "ani/skl240R.ani", std::nullopt},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    for (const auto& f : c.files) dir.write("ani/" + f, "x");
    // Each case has a folder of its own, so the listing kept from the case before must go first.
    testing::reset_index();
    const assets::vfs::ArtPath install(dir.path());
    EXPECT_EQ(script_name(c.bank, c.rightward, install), c.script) << c.files.front();
    EXPECT_EQ(sheet_name(c.bank, install), c.sheet) << c.files.front();
  }
  // The index is kept for the run: a file added later is not seen, an unlisted folder
  // finds nothing.
  test::TempDir dir;
  testing::reset_index();
  EXPECT_FALSE(sheet_name(7, assets::vfs::ArtPath(dir.path())));
  dir.write("ani/skl7.mda", "x");
  EXPECT_EQ(sheet_name(7, assets::vfs::ArtPath(dir.path())), "ani/skl7.mda")
      << "an unlisted folder is tried again";
  dir.write("ani/skl8.mda", "x");
  EXPECT_FALSE(sheet_name(8, assets::vfs::ArtPath(dir.path())));
  testing::reset_index();
}

TEST(SkillEffectFiles, CentreIsTheMiddleOfTheLayerBox) {
  // The box spans x 437 to 727, so its middle is 582 whatever the script's anchor. In y the depth
  // counts: 700 - 80 = 620, and at a depth factor of 2, 700 - 160 = 540. Without any layer the
  // centre falls back to the anchor.
  const AniFile spread = script({{{1, 437, 700, 80}}, {{1, 437, 700, 80}}, {{2, 727, 700, 80}}});
  EXPECT_EQ(centre(spread).x, 582.0);
  EXPECT_EQ(centre(spread).y, 620.0);
  EXPECT_EQ(centre(spread, 2.0).y, 540.0);
  EXPECT_EQ(cell_groups(spread).slots.at(1).y, 620.0) << "slots take the depth as authored";
  const AniFile empty = script({{}, {}}, {11, 22});
  EXPECT_EQ(centre(empty), (FxPoint{11.0, 22.0}));
  EXPECT_TRUE(cell_groups(empty).cells.empty());
  EXPECT_TRUE(instances(empty).empty());
}

TEST(SkillEffectFiles, CellsGroupAroundTheirFirstSlotEarliestFirst) {
  using Cells = std::vector<std::vector<std::int32_t>>;
  struct Case {
    const char* what;
    std::vector<std::vector<L>> frames;
    Cells cells;
  };
  // The limit of 40 holds for x and y separately, as (40, 40) still joins though it is about 57
  // away in a straight line. Slot 3 at x 60 is near slot 2 but is measured from slot 1, which
  // opened the cell, so it splits off. Order follows the first frame drawn, not the slot number.
  const Case cases[] = {
      {"three pixels apart", {{{3, 522, 730}, {4, 522, 733}}}, {{3, 4}}},
      {"40 apart joins", {{{1, 0, 0}, {2, 40, 40}}}, {{1, 2}}},
      {"41 apart splits", {{{1, 0, 0}, {2, 41, 0}}}, {{1}, {2}}},
      {"no chaining", {{{1, 0, 0}, {2, 30, 0}, {3, 60, 0}}}, {{1, 2}, {3}}},
      {"earliest first", {{}, {}, {}, {}, {{7, 0, 0}}, {}, {}, {}, {}, {{2, 200, 0}}}, {{7}, {2}}},
  };
  for (const Case& c : cases) EXPECT_EQ(cell_groups(script(c.frames)).cells, c.cells) << c.what;
}

TEST(SkillEffectFiles, CopiesPlaceLayersAroundTheCellsAnchor) {
  // Slots 1 and 2 sit at (100, 200) and (110, 210), so their cell's anchor is (105, 205). In frame
  // 3 slot 2 is at y 230 - 20 = 210, which gives it the offset (5, 5); slot 1 in frame 1 gets dx
  // -5.
  const AniFile ani = script({{{5, 900, 900}}, {{1, 100, 200}, {2, 110, 210}}, {}, {{2, 110, 230, 20}}});
  const auto copies = instances(ani);
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[0].begin()->first, 0) << "the cell of slot 5 starts first";
  const CellCopy& pair = copies[1];
  EXPECT_EQ(pair.count(2), 0u) << "a frame without the cell has no entry";
  ASSERT_EQ(pair.at(3).size(), 1u);
  EXPECT_EQ(pair.at(3)[0].dx, 5.0);
  EXPECT_EQ(pair.at(3)[0].dy, 5.0);
  EXPECT_EQ(pair.at(1)[0].dx, -5.0);
}

}  // namespace
}  // namespace ks2::client::world::battle::skill_fx
