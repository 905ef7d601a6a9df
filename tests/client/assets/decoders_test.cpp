/*
 * Checks that the sheet and cursor decoders work when plugged into the asset store, and that
 * registering them fills the process-wide decoder slots. One test packs a sheet built in memory
 * and a cursor, then reads both back through a store given the decoders directly. The other goes
 * through the global set, which it saves first and puts back at the end.
 */
#include "client/assets/decoders.h"

#include <gtest/gtest.h>

#include "client/assets/vexa/vexa.h"
#include "tests/support/cursor_writer.h"
#include "tests/support/pack_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vexa_writer.h"

namespace ks2::client::assets {
namespace {

// A 3 x 3 panel of colour 1 around one key pixel at alpha 127.
std::string panel_sheet() {
  std::string pal = test::test_palette();
  test::set_entry(pal, 1, 200, 100, 50);
  std::vector<test::Pixel> grid(9, std::pair<std::uint8_t, std::uint8_t>(1, 255));
  // Index 4 is x 1, y 1 (1 * 3 + 1), so colour 1 surrounds the key pixel on all sides.
  grid[4] = std::pair<std::uint8_t, std::uint8_t>(0, 127);
  test::BlockSpec b;
  b.width = 3;
  b.height = 3;
  b.anchor_x = 1;
  b.anchor_y = 2;
  b.palette = pal;
  b.stream = test::encode_stream(3, 3, grid);
  return test::SheetWriter().add("panel", test::image_block(b)).group("Main", "panel").bytes();
}

// The pitch is in bytes, so it is divided by 4 to step whole rows of 32-bit pixels.
Uint32 pixel(SDL_Surface* s, int x, int y) {
  return static_cast<const Uint32*>(s->pixels)[y * (s->pitch / 4) + x];
}

TEST(Decoders, TheStoreDecodesSheetsAndCursorsThroughThem) {
  const std::string sheet = panel_sheet();
  test::CurSpec cur;
  cur.pixels = {{1, 2, 3, 255}, {4, 5, 6, 255}, {7, 8, 9, 255}, {10, 11, 12, 255}};
  cur.hot_x = 1;
  // From a pack, so reads go through the pack namespace's nodes and buffers.
  test::TempDir dir;
  test::PackWriter()
      .add("system/Panel.MDA", sheet)
      .add("npc/Panel.MDA", sheet)
      .add("system/mouse0.ani", test::acon_bytes({test::cur_bytes(cur)}))
      .write(dir / "Interface.pak");
  auto fs = std::make_shared<vfs::PackFS>(dir.path());
  loader::AssetStore store(vfs::ArtPath(vfs::PackNode(fs)), sheet_and_cursor_decoders());

  // Interface sheets shade their enclosed key pixels; sprites keep them transparent.
  auto [ui, anchor] = store.frame_anchored("system/panel.mda", 0);
  ASSERT_NE(ui, nullptr);
  EXPECT_EQ(ui->w, 3);
  EXPECT_EQ(anchor, (std::pair{1, 2}));
  // Half of the panel colour (200, 100, 50), at full alpha.
  EXPECT_EQ(pixel(ui, 1, 1), 0xFF643219u);  // (100, 50, 25, 255) as ARGB
  SDL_Surface* sprite = store.frame("npc/Panel.MDA", 0);
  EXPECT_EQ(pixel(sprite, 1, 1) >> 24, 0u);

  const auto& c = store.cursor("system/MOUSE0.ani");
  ASSERT_EQ(c.surfaces.size(), 1u);
  EXPECT_EQ(c.hotspot, (std::pair{1, 0}));
}

TEST(Decoders, RegisteringInstallsThem) {
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): a snapshot, restored after registering
  const loader::Decoders saved = loader::decoders();
  register_decoders();
  ASSERT_TRUE(loader::decoders().open_sheet);
  ASSERT_TRUE(loader::decoders().load_ani);
  auto sheet = loader::decoders().open_sheet(vfs::Buffer(panel_sheet()), true);
  EXPECT_EQ(sheet->frame_count(), 1u);
  loader::set_decoders(saved);
}

}  // namespace
}  // namespace ks2::client::assets
