// The development world carries the music every one of its zones names: the field's
// track, the fights' track and the winter track of a winter map, so that entering a zone
// or a fight finds its track.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "client/assets/vfs.h"
#include "rules/common/seasonal.h"
#include "rules/maps/zones.h"
#include "tests/tools/devserver_state.h"
#include "tools/devkit/devworld.h"

namespace ks2::test {
namespace {

namespace vfs = client::assets::vfs;

TEST(DevWorldMusic, EveryTrackAZoneNamesIsInTheSoundPack) {
  vfs::PackFS packs(world() / "Data");
  std::vector<std::string> tracks{std::string(rules::seasonal::WINTER_MUSIC)};
  for (const auto& z : devkit::world::zones()) {
    for (const std::optional<std::string>& key :
         {rules::zones::music_for_map(z.stem), rules::zones::battle_music_for_map(z.stem)}) {
      if (key) tracks.push_back(*key);
    }
  }
  for (const std::string& key : tracks) {
    const std::string member = "music/" + key + ".mp3";
    ASSERT_TRUE(packs.files().contains(vfs::key_of(member))) << member;
    EXPECT_FALSE(packs.read(vfs::key_of(member)).empty()) << member;
  }
}

}  // namespace
}  // namespace ks2::test
