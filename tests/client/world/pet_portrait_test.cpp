// The pet portrait's world art: the south-east stand group read off sheets whose stand
// groups are filed in chosen orders and counts, and the installed art building a sprite
// that plays the south-east group.
#include "client/world/pet_portrait.h"

#include <gtest/gtest.h>

#include "client/assets/decoders.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_sheet.h"

namespace ks2::client::world::pet_portrait {
namespace {

// A sheet of `groups` stand groups of two frames; group g's frames are 4 x (10 + g). The
// directory names each group's facing: commands[g] is the facing of group g (-1: none).
std::string sheet(int groups, const std::vector<int>& facings) {
  test::WorldSheet w;
  std::vector<int> firsts;
  for (int g = 0; g < groups; ++g) {
    firsts.push_back(
        w.frame("g" + std::string(1, static_cast<char>('a' + g)) + "_0", test::picture(4, 10 + g, 2, 9 + g)));
    w.frame("g" + std::string(1, static_cast<char>('a' + g)) + "_2", test::picture(4, 10 + g, 2, 9 + g));
  }
  for (std::size_t g = 0; g < facings.size(); ++g)
    if (facings[g] >= 0) w.command_on(facings[g], firsts[g]);
  return w.bytes();
}

TEST(PetPortrait, SouthEastGroupInChosenOrders) {
  test::TempDir dir;
  assets::loader::AssetStore store{assets::vfs::ArtPath(dir.path()), assets::sheet_and_cursor_decoders()};
  struct Case {
    int groups;
    std::vector<int> facings;  // facing of each storage group (NE 0, SW 1, NW 2, SE 3)
    int want;
  };
  const Case cases[] = {
      {4, {0, 1, 2, 3}, 3},  // stored NE, SW, NW, SE
      {4, {0, 1, 3, 2}, 2},  // stored NE, SW, SE, NW
      {4, {3, 2, 1, 0}, 0},  // stored SE first
      {4, {}, 3},            // no directory: storage order
      {1, {}, 0},            // one group
      {3, {0, 1, 3}, 2},     // three: the last
  };
  std::int64_t file = 400;
  for (const Case& c : cases) {
    dir.write(npc::world_sheet(file), sheet(c.groups, c.facings));
    EXPECT_EQ(se_group(store, file), c.want) << c.groups << " groups, case " << file;
    ++file;
  }
  EXPECT_ANY_THROW(se_group(store, 999));
}

}  // namespace
}  // namespace ks2::client::world::pet_portrait
