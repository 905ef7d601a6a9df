// The status art behind the fighters' seam: a sheet that cannot be read shows nothing
// (the fight goes on), a readable one gives looping art, and the flash colour is the
// statusfx module's.
#include "client/world/battle/status_art.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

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

// Every look a status puts on a fighter is the one the status-art tables give it, and a
// fighter wears exactly that look; every buff shows as art or a flash.
TEST_F(StatusArtTest, FightersWearTheLooksOfTheTables) {
  status_art_maker() = {};  // no art is drawn: only which look each status takes
  for (Status s = 0; s <= 20; ++s) {
    EXPECT_EQ(has_status_art(s), statusfx::STATUS_ART().contains(s)) << s;
    EXPECT_EQ(status_flashes(s), statusfx::FLASH().contains(s)) << s;
    EXPECT_EQ(status_greys(s), std::count(statusfx::GREY.begin(), statusfx::GREY.end(), s) == 1) << s;
    EXPECT_EQ(status_art_under(s), std::count(statusfx::UNDER.begin(), statusfx::UNDER.end(), s) == 1) << s;
    net::session::FightMember m;
    m.id = 7;
    m.file = 999999;  // no sheet: the placeholder figure
    Unit u(store, m, {100, 100});
    u.status_on(s);
    EXPECT_EQ(u.flashing == std::vector<Status>{s}, statusfx::FLASH().contains(s)) << s;
    EXPECT_EQ(u.greyed.contains(s), status_greys(s)) << s;
  }
  for (Status b : BUFF_STATUSES) EXPECT_TRUE(has_status_art(b) || status_flashes(b)) << b;
}

// The ring stands in for a buff that shows neither art nor a flash: as the tables stand
// every buff shows one, so no ally wears the ring; a buff of the ring's set would.
TEST(BuffRing, OnlyABuffWithoutArtOrFlashWearsTheRing) {
  EXPECT_TRUE(RING_STATUSES().empty());
  EXPECT_EQ(&RING_STATUSES(), &RING_STATUSES());  // worked out once
  const std::vector<Status> ring{rules::skills::ST_HASTE};
  const struct {
    std::set<Status> buffs;
    bool ringed;
  } cases[] = {
      {{}, false},
      {{rules::skills::ST_PROTECT}, false},
      {{rules::skills::ST_PROTECT, rules::skills::ST_HASTE}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wears_ring(c.buffs, ring), c.ringed) << c.buffs.size();
    EXPECT_FALSE(wears_ring(c.buffs));
  }
}

}  // namespace
}  // namespace ks2::client::world::battle
