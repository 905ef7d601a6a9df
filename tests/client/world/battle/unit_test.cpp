// The battle unit: side, facing and cross from the fight member, and the looks its
// statuses put on it through the status-art seam.
#include "client/world/battle/unit.h"

#include <gtest/gtest.h>

#include "client/assets/decoders.h"
#include "client/world/shadow.h"
#include "tests/support/battle_art.h"
#include "tests/support/temp_dir.h"

namespace ks2::client::world::battle {
namespace {

using net::session::FightMember;

// Status art that records its calls; `empty` art is dropped by the unit.
struct Art : StatusArt {
  // The log is borrowed from the fixture, so an art must not be updated or drawn after the fixture
  // is gone.
  Art(Status s, bool e, std::vector<std::string>* log) : status(s), is_empty(e), calls(log) {}
  bool empty() const override { return is_empty; }
  void update(double dt) override { calls->push_back("update " + std::to_string(status)); }
  void draw(SDL_Surface*, int x, int y) override {
    calls->push_back("draw " + std::to_string(status) + " at " + std::to_string(x) + "," + std::to_string(y));
  }
  Status status;
  bool is_empty;
  std::vector<std::string>* calls;
};

class UnitTest : public ::testing::Test {
 protected:
  // The members are built before this body runs, so `dir` already exists when the sheets are
  // written. The resets drop shadows and reports left by earlier tests, and the maker is replaced
  // last with two lambdas: one builds recording art, the other picks the flash colour.
  UnitTest() {
    for (std::int64_t f : {3, 101, 203, 250}) test::write_fighter(dir.path(), f);
    shadow::testing::reset();
    testing::reset_unit_reports();
    status_art_maker() = {
        [this](assets::loader::AssetStore&, Status s, int, double) -> std::unique_ptr<StatusArt> {
          // Counted before the art is judged, so art the unit drops for being empty still adds
          // one.
          ++made;
          return std::make_unique<Art>(s, s == ST_SLEEP, &calls);
        },
        [](const std::vector<Status>& flashing, double t) -> std::optional<Rgb> {
          // The last flashing status goes into the red channel, which lets a test tell which one
          // was chosen. From 0.5 s on there is no colour.
          return t < 0.5 ? std::optional(Rgb{static_cast<int>(flashing.back()), 0, 0}) : std::nullopt;
        }};
  }
  // The maker is global and its first lambda holds `this`; left in place, it would reach into a
  // destroyed fixture from the next test.
  ~UnitTest() override { status_art_maker() = {}; }
  // Builds a unit with id 7 standing at (100, 200); the defaults give an unmarked fighter of speed
  // 1.
  Unit make(std::uint32_t type, std::uint32_t slot, std::uint32_t file, std::uint32_t marks = 0,
            std::uint32_t speed = 1) {
    FightMember m;
    m.id = 7;
    m.type = type;
    m.slot = slot;
    m.file = file;
    m.marks = marks;
    m.speed = speed;
    return Unit(store, m, {100, 200});
  }

  // Must stay above `store`, which is built from its path; members are built in the order they are
  // declared.
  test::TempDir dir;
  assets::loader::AssetStore store{assets::vfs::ArtPath(dir.path()), assets::sheet_and_cursor_decoders()};
  std::vector<std::string> calls;
  int made = 0;
};

TEST_F(UnitTest, SideFacingAndCross) {
  struct Case {
    const char* what;
    std::uint32_t type, slot, file, marks;
    int side, facing;
    bool foe, ally, cross;
  };
  // Sheet side follows the type, not the place in the fight: the duel's opponent in slot 10 has
  // side 0 like our own character, yet faces 3 like the monsters. Marks of 1 cross a monster and
  // marks of 2 do not, while a character gets the cross from its sheet, 250 against 3.
  const Case cases[] = {
      {"a monster", 1, 10, 101, 0, 1, 3, false, false, false},
      {"a marked monster", 1, 10, 101, 1, 1, 3, false, false, true},
      {"a monster marked otherwise", 1, 10, 101, 2, 1, 3, false, false, false},
      {"our pet", 2, 1, 203, 0, 0, 1, false, true, false},
      {"our character", 0, 0, 3, 0, 0, 2, false, true, false},
      {"a character on another sheet", 0, 0, 250, 0, 0, 1, false, true, true},
      {"a duel's opponent", 0, 10, 3, 0, 0, 3, true, false, false},
  };
  for (const Case& c : cases) {
    Unit u = make(c.type, c.slot, c.file, c.marks);
    ASSERT_TRUE(u.sprite) << c.what;
    EXPECT_EQ(u.sprite->side, c.side) << c.what;
    EXPECT_EQ(u.sprite->facing, c.facing) << c.what;
    EXPECT_EQ(u.foe, c.foe) << c.what;
    EXPECT_EQ(u.is_ally(), c.ally) << c.what;
    EXPECT_EQ(u.cross_down, c.cross) << c.what;
  }
  // A speed of 0 is raised to 1; other values pass through, as 9 does.
  EXPECT_EQ(make(1, 10, 101, 0, 0).speed, 1);
  EXPECT_EQ(make(1, 10, 101, 0, 9).speed, 9);
  Unit u = make(1, 10, 101);
  EXPECT_EQ(u.home, (Point{100, 200}));
  EXPECT_DOUBLE_EQ(u.pos[0], 100.0);
}

// One unit goes through the whole test, so each step starts from the looks the earlier ones left,
// and `made` counts across all of them.
TEST_F(UnitTest, StatusLooks) {
  Unit u = make(1, 10, 101);
  // Frailty greys and adds nothing else.
  u.status_on(rules::skills::ST_FRAILTY);
  EXPECT_TRUE(u.grey());
  EXPECT_TRUE(u.fx.empty());
  EXPECT_TRUE(u.flashing.empty());
  // A flash twice is one entry, its clock restarted each time.
  u.update_fx(0.7);
  u.status_on(ST_POISON);
  u.update_fx(0.2);
  u.status_on(ST_POISON);
  EXPECT_EQ(u.flashing, (std::vector<Status>{ST_POISON}));
  EXPECT_DOUBLE_EQ(u.status_t, 0.0);
  EXPECT_EQ(u.flash_colour(), (Rgb{static_cast<int>(ST_POISON), 0, 0}));
  // The clock stands at 0 after the second Poison, so 0.6 s passes the fake's 0.5 s limit and the
  // colour goes, though the status is still worn.
  u.update_fx(0.6);
  EXPECT_FALSE(u.flash_colour());
  // Art: empty art is dropped; art worn again is replaced; Stun's art stones the fighter.
  u.status_on(ST_SLEEP);
  EXPECT_TRUE(u.fx.empty());
  u.status_on(ST_STUN);
  u.status_on(ST_ENHANCE);
  u.status_on(ST_STUN);
  ASSERT_EQ(u.fx.size(), 2u);
  // Sleep, Stun, Enhance and Stun again each asked for art, four calls in all; two pieces remain
  // because Sleep's was empty and the second Stun replaced the first.
  EXPECT_EQ(made, 4);
  EXPECT_TRUE(u.stoned());
  calls.clear();
  // The camera offset is taken from x, 100 - 30 = 70. The flag chooses the layer, so each of the
  // two arts is drawn in just one of these calls.
  u.draw_fx(nullptr, 30, true);
  EXPECT_EQ(calls, (std::vector<std::string>{"draw 6 at 70,200"}));
  calls.clear();
  u.draw_fx(nullptr, 0, false);
  EXPECT_EQ(calls, (std::vector<std::string>{"draw 4 at 100,200"}));
  // Off, and all off; the buffs stay.
  u.buffs.insert(ST_HASTE);
  u.status_off(ST_POISON);
  EXPECT_TRUE(u.flashing.empty());
  u.clear_statuses();
  EXPECT_TRUE(u.fx.empty());
  EXPECT_FALSE(u.grey());
  EXPECT_FALSE(u.stoned());
  EXPECT_EQ(u.buffs.size(), 1u);
}

TEST_F(UnitTest, WithoutTheStatusArtModuleNothingShows) {
  // Undoes the fixture's maker before any status is put on; the unit then has to cope with empty
  // functions. Stun does not stone here because no art was made for it.
  status_art_maker() = {};
  Unit u = make(1, 10, 101);
  u.status_on(ST_STUN);
  u.status_on(ST_POISON);
  EXPECT_TRUE(u.fx.empty());
  EXPECT_FALSE(u.stoned());
  EXPECT_FALSE(u.flash_colour());
}

}  // namespace
}  // namespace ks2::client::world::battle
