// Cover masks on a walk grid: sidecars read and refused, runs, the brush, the writer's
// layout and atomic save; the shading rule with its cache; the per-entity fade.
#include "client/world/cover.h"

#include <gtest/gtest.h>

#include "client/gfx/surface.h"
#include "core/files.h"
#include "rules/common/data_dir.h"
#include "tests/support/temp_dir.h"

namespace ks2::client::world::cover {
namespace {

using rules::walkmap::WalkMap;

// Every test here measures against this grid: 20 columns by 12 rows of cells 16 wide and 8 high,
// 240 cells in all, with every walk value 0. Changing a default shifts the expected counts and has
// to be matched in HEAD.
WalkMap grid(int cols = 20, int rows = 12) {
  return WalkMap(16, 8, cols, rows, std::vector<std::uint16_t>(static_cast<std::size_t>(cols * rows), 0));
}

class CoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // load_cover, cover_path and a save without a path all resolve through the data directory, so
    // it points at the temporary one before any of them runs.
    rules::data_dir::set(dir_.path());
    testing::reset();
  }
  void TearDown() override {
    testing::reset();
    rules::data_dir::reset();
  }
  // Each call overwrites the same Map001.json before loading it, so a test can run many texts in
  // turn and only the latest is read.
  CoverMask load_text(const std::string& text, const WalkMap& walk = grid()) {
    dir_.write("cover/Map001.json", text);
    return load_cover("Map001", walk);
  }
  test::TempDir dir_;
};

// The grid fields alone, without braces, so that each test can append its own spans. They have to
// agree with grid(), since a sidecar for another cell size is refused.
constexpr const char* HEAD = R"("cell_w": 16, "cell_h": 8, "cols": 20, "rows": 12)";

TEST_F(CoverTest, SidecarsOnTheirGrid) {
  EXPECT_EQ(cover_path("Map001"), dir_ / "cover" / "Map001.json");
  // No sidecar: blank, nothing said.
  test::LogCapture log;
  EXPECT_EQ(load_cover("Map001", grid()).count(), 0u);
  EXPECT_TRUE(log.lines().empty());

  // Neither the other map name nor version 2 causes a refusal; only the grid has to match. Span
  // ends are inclusive and fractions are dropped: 5 to 7 gives three cells and 9 to 9.7 gives cell
  // 9 alone, four in all.
  CoverMask m = load_text(std::string("{") + HEAD +
                          R"(, "version": 2, "map": "Other", "spans": {"3": [[5, 7], [9, 9.7]]}})");
  EXPECT_EQ(m.count(), 4u);
  EXPECT_TRUE(m.get(5, 3) && m.get(7, 3) && m.get(9, 3));
  EXPECT_FALSE(m.get(8, 3));

  struct Case {
    const char* spans;
    std::size_t count;
  };
  // A reversed span is empty, and the rest is clipped to the grid: -2 to 1 leaves columns 0 and 1,
  // rows 12 and -1 fall outside 0 to 11, and an end beyond 32 bits still stops at column 19,
  // giving 20 cells.
  for (Case c : {Case{R"({"3": [[5, 2]]})", 0}, Case{R"({"3": [[-2, 1]]})", 2},
                 Case{R"({"12": [[0, 3]]})", 0}, Case{R"({"-1": [[0, 3]]})", 0},
                 Case{R"({"3": [[0, 4000000000]]})", 20}, Case{"null", 0}, Case{"{}", 0}}) {
    EXPECT_EQ(load_text(std::string("{") + HEAD + R"(, "spans": )" + c.spans + "}").count(), c.count)
        << c.spans;
  }
}

TEST_F(CoverTest, BrokenOrForeignSidecarsAreLoggedAndGiveNoCover) {
  test::LogCapture log;
  // In order: a different cell height, a missing row count, text that is not JSON, bytes that are
  // not UTF-8, a list at the top, a row key that is no number, a span with one end, an end that is
  // a string, and spans given as a list.
  const std::vector<std::string> bad = {
      R"({"cell_w": 16, "cell_h": 16, "cols": 20, "rows": 12, "spans": {"1": [[0, 1]]}})",
      R"({"cell_w": 16, "cell_h": 8, "cols": 20, "spans": {"1": [[0, 1]]}})",
      "not json",
      "\xff\xfe{}",
      "[1, 2]",
      std::string("{") + HEAD + R"(, "spans": {"x": [[0, 1]]}})",
      std::string("{") + HEAD + R"(, "spans": {"1": [[0]]}})",
      std::string("{") + HEAD + R"(, "spans": {"1": [["a", 2]]}})",
      std::string("{") + HEAD + R"(, "spans": [1]})",
  };
  for (const std::string& text : bad) {
    // Cleared for each text, so a message left by an earlier one cannot satisfy the check.
    log.clear();
    EXPECT_EQ(load_text(text).count(), 0u) << text;
    EXPECT_TRUE(log.contains("Map001.json", "ks2.cover")) << text;
  }
}

TEST_F(CoverTest, CellsSetAndSpans) {
  CoverMask m = empty_mask("Map001", grid());
  // The results fit a pixel cut towards zero and then divided rounding down: -0.5 becomes 0 and
  // stays in column 0, -1.5 becomes -1 and lands in column -1, and -17 lands in column -2.
  EXPECT_EQ(m.cell_of(-0.5, 3), (rules::walkmap::Cell{0, 0}));
  EXPECT_EQ(m.cell_of(-1.5, 3), (rules::walkmap::Cell{-1, 0}));
  EXPECT_EQ(m.cell_of(-17, 0), (rules::walkmap::Cell{-2, 0}));
  EXPECT_FALSE(m.set(-1, 0, true));
  EXPECT_FALSE(m.get(-1, 0));
  for (int c : {2, 3, 4, 7}) EXPECT_TRUE(m.set(c, 5, true));
  // set reports whether the cell changed, so repeating a value returns false, as does a cell off
  // the grid.
  EXPECT_FALSE(m.set(7, 5, true));
  EXPECT_EQ(m.spans(), core::parse_json(R"({"5": [[2, 4], [7, 7]]})"));
  EXPECT_TRUE(m.covered(3 * 16 + 1, 5 * 8 + 1));
}

TEST_F(CoverTest, TheBrush) {
  CoverMask m = empty_mask("Map001", grid());
  const double px = 5 * 16 + 3, py = 6 * 8 + 2;
  EXPECT_EQ(m.paint(px, py, 0, true), 1u);
  EXPECT_EQ(m.paint(px, py, 0, true), 0u);
  EXPECT_EQ(m.paint(px, py, 0, false), 1u);
  // Cells are twice as wide as they are high, so size 1 reaches one column sideways but two rows
  // up and down: five cells in column 5 plus one on each side make 7. The count covers only cells
  // that changed, and the erase just before left none set.
  EXPECT_EQ(m.paint(px, py, 1, true), 7u);
  for (int r = 4; r <= 8; ++r) EXPECT_TRUE(m.get(5, r)) << r;
  EXPECT_TRUE(m.get(4, 6) && m.get(6, 6));
  EXPECT_FALSE(m.get(4, 5) || m.get(6, 7));
  EXPECT_EQ(m.paint(px, py, -3, true), 0u);
  // A brush far larger than the grid (or far off it) is cut to the grid before the loop.
  EXPECT_EQ(m.paint(px, py, 4000000000LL, true), 240u - 7u);
  EXPECT_EQ(m.paint(-1e12, 1e12, 3, false), 0u);
}

TEST_F(CoverTest, SavesAtomicallyInItsLayoutAndReadsBack) {
  CoverMask m = empty_mask("Map\xc3\xa9", grid());
  for (int c : {2, 3, 4, 7}) m.set(c, 5, true);
  m.set(0, 11, true);
  fs::path written = m.save(dir_ / "cover" / "Map001.json");
  EXPECT_EQ(written, dir_ / "cover" / "Map001.json");
  const std::string text = core::read_file(written);
  EXPECT_EQ(
      text,
      "{\n \"version\": 1,\n \"map\": \"Map\\u00e9\",\n \"cell_w\": 16,\n \"cell_h\": 8,\n \"cols\": 20,\n"
      " \"rows\": 12,\n \"spans\": {\n  \"5\": [\n   [\n    2,\n    4\n   ],\n   [\n    7,\n    7\n   ]\n  "
      "],\n"
      "  \"11\": [\n   [\n    0,\n    0\n   ]\n  ]\n }\n}\n");
  CoverMask back = load_cover("Map001", grid());
  EXPECT_EQ(back.spans(), m.spans());
  EXPECT_EQ(back.count(), 5u);
  // No temporary file is left beside it.
  std::size_t files = 0;
  for (auto& e : fs::directory_iterator(dir_ / "cover")) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);
}

TEST_F(CoverTest, AnUnreadableSidecarIsSetAsideNotOverwritten) {
  test::LogCapture log;
  dir_.write("cover/Map001.json", "{ hand-painted but broken");
  CoverMask m = load_cover("Map001", grid());
  m.set(1, 1, true);
  // Saving without a path writes to the place the mask was loaded from. By the time it returns,
  // the broken text must stand under the new name and the fresh mask under the old one.
  m.save();
  EXPECT_EQ(core::read_file(dir_ / "cover" / "Map001.json.unreadable-1"), "{ hand-painted but broken");
  EXPECT_EQ(load_cover("Map001", grid()).count(), 1u);
  EXPECT_TRUE(log.contains("kept as", "ks2.cover"));
}

gfx::Surface white(int w = 4, int h = 4) {
  auto s = gfx::make_surface({w, h}, true);
  gfx::fill(s.get(), {255, 255, 255, 255});
  return s;
}

TEST_F(CoverTest, ShadingLooksAndFactors) {
  auto frame = white();
  EXPECT_EQ(shade(frame.get(), 0.0).get(), frame.get());
  EXPECT_EQ(shade(frame.get(), -1.0).get(), frame.get());
  EXPECT_EQ(gfx::pixel(shade(frame.get(), 1.0).get(), 1, 1), (gfx::Rgba{153, 153, 153, 140}));
  // Halves round to the even number. Full cover takes the colour factor from 255 to 153, so level
  // 0.25 gives 229.5 and rounds to 230, while 0.75 gives 178.5 and rounds to 178. Alpha at 0.5 is
  // 197.5, hence 198.
  EXPECT_EQ(shade_factors(0.25).first, 230);
  EXPECT_EQ(shade_factors(0.75).first, 178);
  EXPECT_EQ(shade_factors(0.5), (std::pair{204, 198}));
  EXPECT_EQ(cycle_look(), "translucent");
  // The same frame at the same level must now look different, so a copy shaded under the previous
  // look may not be served again.
  EXPECT_EQ(gfx::pixel(shade(frame.get(), 1.0).get(), 1, 1), (gfx::Rgba{255, 255, 255, 140}));
  EXPECT_EQ(cycle_look(), "darkened");
  EXPECT_EQ(gfx::pixel(shade(frame.get(), 1.0).get(), 1, 1), (gfx::Rgba{153, 153, 153, 255}));
  EXPECT_EQ(cycle_look(), "both");
  // The source is untouched.
  EXPECT_EQ(gfx::pixel(frame.get(), 1, 1), (gfx::Rgba{255, 255, 255, 255}));
}

TEST_F(CoverTest, OnlyFullCoverIsCached) {
  auto frame = white();
  auto a = shade(frame.get(), 1.0), b = shade(frame.get(), 1.5);
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(testing::shaded_count(), 1u);
  // Both copies live until the end of the statement, so different addresses prove two separate
  // surfaces.
  EXPECT_NE(shade(frame.get(), 0.5).get(), shade(frame.get(), 0.5).get());
  auto other = white();
  EXPECT_NE(shade(other.get(), 1.0, false).get(), shade(other.get(), 1.0, false).get());
  EXPECT_EQ(testing::shaded_count(), 1u);
  // The cache holds its frame: freeing ours leaves the entry's key pointing at a live one.
  SDL_Surface* raw = frame.get();
  frame.reset();
  // This read depends on the cache's hold on the frame, so it has to come before the reset below.
  EXPECT_EQ(raw->refcount, 1);
  testing::reset();
  // Full, the least recently used copy goes; a frame let go takes its copy with it.
  std::vector<gfx::Surface> frames;
  for (std::size_t i = 0; i < SHADED_MAX; ++i) {
    frames.push_back(white(1, 1));
    shade(frames.back().get(), 1.0);
  }
  EXPECT_EQ(testing::shaded_count(), SHADED_MAX);
  // Shading the oldest frame again makes it the most recently used, so the next new frame pushes
  // out the second one instead. Holding the copy in first also keeps its address from being
  // reused, which makes the pointer comparisons below meaningful.
  const auto first = shade(frames.front().get(), 1.0);
  auto one_more = white(1, 1);
  shade(one_more.get(), 1.0);
  EXPECT_EQ(testing::shaded_count(), SHADED_MAX);
  EXPECT_EQ(shade(frames.front().get(), 1.0).get(), first.get());
  frames.pop_back();
  shade(white(1, 1).get(), 1.0, false);
  auto last = white(1, 1);
  shade(last.get(), 1.0);
  EXPECT_EQ(testing::shaded_count(), SHADED_MAX);  // the let-go frame's copy made room
  EXPECT_EQ(shade(frames.front().get(), 1.0).get(), first.get());
}

TEST_F(CoverTest, FadesPerEntity) {
  CoverMask m = empty_mask("Map001", grid());
  m.set(5, 5, true);
  CoverLayer layer(m);
  auto walker = std::make_shared<int>(1), standing = std::make_shared<int>(2);
  const double in_x = 5 * 16 + 8, in_y = 5 * 8 + 4, out_x = 8, out_y = 4;
  // Never ticked: a known entity stays where it is.
  EXPECT_EQ(layer.level(walker, out_x, out_y), 0.0);
  EXPECT_EQ(layer.level(walker, in_x, in_y), 0.0);
  // First seen under cover: full at once.
  EXPECT_EQ(layer.level(standing, in_x, in_y), 1.0);
  // level is not a plain read: each call moves the entity one step towards its target, and tick
  // sets the size of that step. Here 0.0625 seconds gives 0.25, a full fade in a quarter of a
  // second. These values are exact in binary, so the lists can be compared for equality.
  layer.tick(0.0625);
  std::vector<double> up, down;
  for (int k = 0; k < 4; ++k) up.push_back(layer.level(walker, in_x, in_y));
  for (int k = 0; k < 4; ++k) down.push_back(layer.level(walker, out_x, out_y));
  EXPECT_EQ(up, (std::vector<double>{0.25, 0.5, 0.75, 1.0}));
  EXPECT_EQ(down, (std::vector<double>{0.75, 0.5, 0.25, 0.0}));
  // The entry goes with its entity.
  EXPECT_EQ(layer.tracked(), 2u);
  // The layer does not keep an entity alive; the tick after its last owner lets go drops the
  // entry.
  standing.reset();
  layer.tick(0.1);
  EXPECT_EQ(layer.tracked(), 1u);
  // No mask: never covered.
  CoverLayer none;
  EXPECT_EQ(none.level(walker, in_x, in_y), 0.0);
}

}  // namespace
}  // namespace ks2::client::world::cover
