// A scene given another scene's interface art: every frame is its own copy of the frame a
// scene that reads the art has (the portrait its own character's), the fonts are shared,
// and the copies outlive the scene they came from. A scene opened without the entry
// dissolve takes orders at once.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/assets/decoders.h"
#include "client/world/battle/scene.h"
#include "tests/support/battle_art.h"
#include "tests/support/battle_probe.h"
#include "tests/support/temp_dir.h"

namespace ks2::client::world::battle {
namespace {

using net::session::FightMember;

constexpr std::int64_t ME = 77;

FightMember fighter(std::uint32_t id, std::uint32_t slot, std::uint32_t type, std::uint32_t file) {
  FightMember m;
  m.id = id;
  m.slot = slot;
  m.type = type;
  m.file = file;
  m.hp = m.max_hp = 10;
  m.name = "u" + std::to_string(id);
  return m;
}

// The sheet numbers 3 and 101 have to be the ones the fixture writes with write_fighter, or the
// units would have no art to load.
const std::vector<FightMember> MEMBERS{fighter(ME, 0, 0, 3), fighter(900, 10, 1, 101)};

// Every interface frame of a scene, named.
std::vector<std::pair<std::string, SDL_Surface*>> art_of(const BattleScene& s) {
  // The surfaces are borrowed from the scene, so the list is good only while that scene lives. The
  // names serve the failure messages; the comparison goes by index.
  std::vector<std::pair<std::string, SDL_Surface*>> out{
      {"bar", s.art().bar.get()},
      {"hp_fill", s.art().hp_fill.get()},
      {"mp_fill", s.art().mp_fill.get()},
      {"charge_fill", s.art().charge_fill.get()},
      {"auto_hover", s.art().auto_hover.get()},
      {"underlay", s.art().underlay.get()},
      {"awaiting", s.art().awaiting_sprite.get()},
      {"danger", s.art().danger_sprite.get()},
      {"instakill", s.art().instakill_sprite.get()},
      {"cross", s.art().cross_sprite.get()},
      {"portrait", s.art().portrait.get()},
      {"miss", s.art().miss_sprite.get()},
      {"full", s.art().full_sprite.get()},
      {"combo", s.art().combo_sprite.get()},
  };
  for (const auto* frames : {&s.art().quick_pot_frames, &s.art().hover_frames, &s.art().pet_hover_frames})
    for (const auto& [key, f] : *frames) out.emplace_back("frames " + key, f.get());
  for (const auto* set :
       {&s.art().digits, &s.art().count_digits, &s.art().turn_digits, &s.art().combo_digits})
    for (const auto& f : *set) out.emplace_back("digit", f.get());
  for (const auto* set : {&s.art().hit_frames, &s.art().crescents, &s.art().lock_ring, &s.art().web_frames})
    for (const auto& a : *set)
      out.emplace_back("anchored " + std::to_string(a.ax) + "," + std::to_string(a.ay), a.surface.get());
  return out;
}

class ArtTest : public ::testing::Test {
 protected:
  // The store is a member and so already exists when this body writes the art into its folder.
  ArtTest() {
    test::write_battle_interface(dir.path());
    test::write_fighter(dir.path(), 3);
    test::write_fighter(dir.path(), 101);
  }
  BattleHost host() {
    BattleHost h;
    h.assets = &store;
    h.field_size = gfx::Size{800, 600};
    h.ui_scale = 1.0;
    return h;
  }
  std::unique_ptr<BattleScene> scene(const BattleHost& h, screens::PlayCharacter ch) {
    return std::make_unique<BattleScene>(h, ch, 0, MEMBERS, world.get());
  }

  // Declared first because the store is built from its path, and so that the folder is destroyed
  // after the store.
  test::TempDir dir;
  assets::loader::AssetStore store{assets::vfs::ArtPath(dir.path()), assets::sheet_and_cursor_decoders()};
  // Scenes get this as a bare pointer, so the fixture has to keep it alive for as long as they
  // draw.
  gfx::Surface world = gfx::make_surface({800, 600}, false);
};

// `copied` takes its art from `first`, while `read` has the same character as `copied` but loads
// for itself. Comparing those two shows both that the pixels match and that the portrait is not
// the one of `first`.
TEST_F(ArtTest, AnotherScenesArtIsCopiedFrameForFrame) {
  auto first = scene(host(), {.id = ME, .cls = 0, .gender = 0});
  BattleHost h = host();
  h.art_from = first.get();
  auto copied = scene(h, {.id = ME, .cls = 1, .gender = 1});
  auto read = scene(host(), {.id = ME, .cls = 1, .gender = 1});
  EXPECT_EQ(copied->art().font, first->art().font);
  EXPECT_EQ(copied->art().font_banner, first->art().font_banner);
  // Once `first` is gone these pointers may only be compared as addresses and never followed. The
  // copies were made while it lived, so a matching address would mean a shared frame.
  const auto from = art_of(*first);
  first.reset();

  const auto got = art_of(*copied);
  const auto want = art_of(*read);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    ASSERT_TRUE(got[i].second) << got[i].first;
    EXPECT_NE(got[i].second, from[i].second) << got[i].first << ": the other scene's own frame";
    EXPECT_TRUE(gfx::same_pixels(got[i].second, want[i].second)) << got[i].first;
  }
  EXPECT_EQ(copied->art().web_wav, read->art().web_wav);
  // The copies stand on their own: the scene draws with the first one gone.
  gfx::Surface out = gfx::make_surface({800, 600}, false);
  // A frame still owned by the first scene would be read here after it was freed.
  copied->draw(out.get());
}

TEST_F(ArtTest, WithoutTheEntryDissolveTheCountdownRunsAtOnce) {
  BattleHost h = host();
  h.entry_dissolve = false;
  auto s = scene(h, {.id = ME});
  EXPECT_FALSE(probe(*s).wipe());
  EXPECT_TRUE(probe(*s).taking_orders());
  // The whole second comes off the countdown in the very first update, so no part of it is spent
  // on an entry effect.
  s->update(1.0);
  EXPECT_DOUBLE_EQ(s->orders().countdown(), COUNTDOWN_START - 1.0);
}

}  // namespace
}  // namespace ks2::client::world::battle
