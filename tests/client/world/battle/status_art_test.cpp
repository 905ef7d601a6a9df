// The status art behind the fighters' seam: a sheet that cannot be read shows nothing
// (the fight goes on), a readable one gives looping art, and the flash colour is the
// statusfx module's.
#include "client/world/battle/status_art.h"

#include <gtest/gtest.h>

#include "client/assets/decoders.h"
#include "client/world/battle/unit.h"
#include "client/world/spelleffect.h"
#include "client/world/statusfx.h"
#include "tests/support/battle_art.h"
#include "tests/support/temp_dir.h"

namespace ks2::client::world::battle {
namespace {

class StatusArtTest : public ::testing::Test {
 protected:
  StatusArtTest() {
    statusfx::testing::reset_tint_cache();
    statusfx::set_status_fx_path(dir / "none.json");
    spelleffect::testing::reset();
    install_status_art();
  }
  ~StatusArtTest() override {
    status_art_maker() = {};
    statusfx::testing::reset_tint_cache();
  }
  test::TempDir dir;
  assets::loader::AssetStore store{assets::vfs::ArtPath(dir.path()), assets::sheet_and_cursor_decoders()};
};

TEST_F(StatusArtTest, MissingSheetShowsNothingAndReadableOneLoops) {
  const auto& maker = status_art_maker();
  ASSERT_TRUE(maker.art);
  EXPECT_EQ(maker.art(store, ST_SLEEP, 40, 1.0), nullptr);
  EXPECT_EQ(maker.art(store, ST_SLEEP, 40, 1.0), nullptr);  // logged once, still nothing
  dir.write("ani/Skl003.MDA", test::solid_sheet(3, 6, 6));
  auto art = maker.art(store, ST_SLEEP, 40, 1.0);
  ASSERT_NE(art, nullptr);
  EXPECT_FALSE(art->empty());
  EXPECT_EQ(maker.art(store, rules::skills::ST_POISON, 40, 1.0), nullptr);  // a flash, not art
}

TEST_F(StatusArtTest, FlashColourIsTheModules) {
  const auto& colour = status_art_maker().flash_colour;
  ASSERT_TRUE(colour);
  EXPECT_EQ(colour({rules::skills::ST_POISON}, 0.1), (Rgb{70, 210, 60}));
  EXPECT_EQ(colour({rules::skills::ST_POISON}, 0.3), std::nullopt);
}

}  // namespace
}  // namespace ks2::client::world::battle
