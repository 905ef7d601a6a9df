// The development world's battle sheets through the battle sprite: every sheet resolves its
// six banks in four facings to the animation each names on its frames, its sounds are
// found, and a contact sheet of every bank's first frame matches its golden image.
#include <gtest/gtest.h>

#include <string>

#include "client/assets/decoders.h"
#include "client/assets/vexa/vexa.h"
#include "client/gfx/surface.h"
#include "client/world/battle/animspeed.h"
#include "client/world/battle/battleaudio.h"
#include "client/world/battle/scene.h"
#include "client/world/battle/sprite.h"
#include "client/world/npc.h"
#include "client/world/shadow.h"
#include "tests/support/golden.h"
#include "tests/support/temp_dir.h"
#include "tools/devkit/devworld_parts.h"

namespace ks2::test {
namespace {

namespace battle = client::world::battle;
namespace detail = devkit::world::detail;

// Each sheet's side and the animation code its six banks show (stance, attack, cast, item,
// hurt, down); a player's hurt and down are one frame each of a pose group.
struct Expect {
  int file;
  int side;
  std::array<const char*, 6> codes;
  bool player;
};
const std::array<std::string_view, 4> FACINGS{"ne", "sw", "nw", "se"};

TEST(DevWorldBattle, SheetsResolveEveryBankInEveryFacing) {
  battle::animspeed::testing::reset();
  battle::battleaudio::testing::reset();
  client::world::shadow::testing::reset();
  TempDir dir;
  detail::Members members;
  detail::battle_members(members);
  detail::Tables tables;
  detail::battle_audio_table(tables);
  for (const auto& [name, bytes] : members) dir.write(name, bytes);
  for (const auto& [name, text] : tables) dir.write(std::filesystem::path("data") / name, text);
  ScopedEnv data{"KS2_DATA_DIR", (dir / "data").string()};
  ScopedEnv speeds{"KS2_ANIM_SPEED_PATH", (dir / "none.json").string()};
  client::assets::loader::AssetStore store{client::assets::vfs::ArtPath(dir.path()),
                                           client::assets::sheet_and_cursor_decoders()};

  std::vector<Expect> sheets;
  for (int f = 1; f <= 8; ++f) sheets.push_back({f, 0, {"St", "At", "Ma", "It", "Hu", "Dn"}, true});
  sheets.push_back({detail::PET_HARE, 0, {"St", "At", "Ma", "Ma", "Hu", "Hu"}, false});
  sheets.push_back({detail::DUMMY_BATTLE_SHEET, 1, {"St", "At", "Ma", "Ma", "Hu", "Dn"}, false});
  sheets.push_back({detail::GOBLIN_BATTLE_SHEET, 1, {"St", "At", "Ma", "Ma", "Hu", "Hu"}, false});

  constexpr int CW = 56;
  constexpr int CH = 80;
  auto contact = client::gfx::make_surface({6 * CW, static_cast<int>(sheets.size()) * 4 * CH}, false);
  client::gfx::fill(contact.get(), {60, 70, 60, 255});
  int row = 0;
  for (const Expect& e : sheets) {
    const auto& mda = client::world::npc::sheet(store, battle::battle_sheet(e.file));
    for (int facing = 0; facing < 4; ++facing, ++row) {
      battle::BattleSprite s(store, e.file, e.side, facing);
      const std::array<battle::Bank, 6> banks{s.stance, s.attack, s.cast, s.item, s.hurt, s.down};
      const std::array<const char*, 6> poses{"stance", "attack", "cast", "item", "hurt", "down"};
      for (std::size_t b = 0; b < 6; ++b) {
        const std::string label = mda.frames.at(static_cast<std::size_t>(banks[b].start)).label;
        const bool pose_frame = e.player && b >= 4;
        const std::string want = std::string(e.codes[b]) +
                                 (pose_frame ? "" : std::string(FACINGS[static_cast<std::size_t>(facing)]));
        EXPECT_EQ(label.substr(0, want.size()), want)
            << "sheet " << e.file << " facing " << facing << " " << poses[b];
        if (pose_frame) {
          EXPECT_EQ(banks[b].count, 1);
        }
        s.set_pose(poses[b]);
        s.draw(contact.get(), static_cast<int>(b) * CW + 28, row * CH + 77);
      }
      EXPECT_FALSE(s.attack_wavs.empty()) << "sheet " << e.file;
      EXPECT_EQ(s.bound, e.player || e.file == detail::DUMMY_BATTLE_SHEET) << "sheet " << e.file;
    }
  }
  EXPECT_TRUE(matches_golden(contact.get(), "devworld_battle_sheets"));
}

// The countdown's digits keep their ink exact through the interface mapping, so the
// battle repaints each stroke as its green to cyan-blue ramp.
TEST(DevWorldBattle, TheCountdownDigitsTakeTheirRamp) {
  TempDir dir;
  detail::Members members;
  detail::fight_art_members(members);
  for (const auto& [name, bytes] : members) dir.write(name, bytes);
  client::assets::loader::AssetStore store{client::assets::vfs::ArtPath(dir.path()),
                                           client::assets::sheet_and_cursor_decoders()};
  for (int i = 0; i < 10; ++i) {
    SDL_Surface* frame = store.frame("system/number2.MDA", i, client::assets::vexa::UI_HUE_ROTATION);
    ASSERT_TRUE(frame) << i;
    const auto digit = battle::countdown_digit(frame);
    int top = 0, bottom = 0;
    for (int y = 0; y < digit->h; ++y) {
      for (int x = 0; x < digit->w; ++x) {
        const client::gfx::Rgba c = client::gfx::pixel(digit.get(), x, y);
        top += c.r == battle::COUNT_TOP.r && c.g == battle::COUNT_TOP.g && c.b == battle::COUNT_TOP.b;
        bottom +=
            c.r == battle::COUNT_BOTTOM.r && c.g == battle::COUNT_BOTTOM.g && c.b == battle::COUNT_BOTTOM.b;
      }
    }
    EXPECT_GT(top, 0) << "digit " << i;
    EXPECT_GT(bottom, 0) << "digit " << i;
  }
}

}  // namespace
}  // namespace ks2::test
