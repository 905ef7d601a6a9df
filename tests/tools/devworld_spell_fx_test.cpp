// The development world's spell-effect art through the client's effects, against golden
// images: a frame of the heal sparkle, a frame of the level-up burst, the goblin flashing
// Poison's green and greyed by Frailty, the dummy under Chaos's tinted art, and the
// firework show 3.3 s in.
#include <gtest/gtest.h>

#include <string>

#include "client/assets/decoders.h"
#include "client/gfx/surface.h"
#include "client/world/battle/status_art.h"
#include "client/world/battle/unit.h"
#include "client/world/shadow.h"
#include "client/world/spelleffect.h"
#include "client/world/statusfx.h"
#include "tests/support/golden.h"
#include "tests/support/temp_dir.h"
#include "tools/devkit/devworld_parts.h"

namespace ks2::test {
namespace {

namespace battle = client::world::battle;
namespace fx = client::world::spelleffect;
namespace gfx = client::gfx;
namespace detail = devkit::world::detail;
using client::world::statusfx::Status;

// Each test gets freshly generated art and a status table in its own temporary folder. State
// shared by the whole process is reset around it, because that state outlives the fixture object.
// The tests move an effect to a fixed time, draw it on a plain field and compare the pixels with a
// stored image.
class DevWorldSpellFx : public ::testing::Test {
 protected:
  DevWorldSpellFx() {
    detail::Members members;
    detail::spell_fx_members(members);
    detail::battle_members(members);
    detail::hud_members(members);
    for (const auto& [name, bytes] : members) dir.write(name, bytes);
    detail::Tables tables;
    detail::status_fx_table(tables);
    for (const auto& [name, text] : tables) dir.write(std::filesystem::path("data") / name, text);
    // The new path is set before the tint cache is dropped, so tints cached from an earlier table
    // cannot colour this test's units.
    client::world::statusfx::set_status_fx_path(dir / "data" / "status_fx.json");
    client::world::statusfx::testing::reset_tint_cache();
    client::world::shadow::testing::reset();
    fx::testing::reset();
  }
  ~DevWorldSpellFx() override {
    // The maker is reached by reference and outlives the fixture, so it is emptied here to keep
    // one test's install_status_art() from reaching the next.
    battle::status_art_maker() = {};
    client::world::statusfx::testing::reset_tint_cache();
    fx::testing::reset();
  }
  static gfx::Surface field(int w, int h) {
    gfx::Surface s = gfx::make_surface({w, h}, true);
    gfx::fill(s.get(), {30, 40, 60, 255});
    return s;
  }
  // Keep this declared before store: members are initialised in declaration order, and store's
  // initialiser calls dir.path(). Both exist before the constructor body writes any file.
  TempDir dir;
  client::assets::loader::AssetStore store{client::assets::vfs::ArtPath(dir.path()),
                                           client::assets::sheet_and_cursor_decoders()};
};

TEST_F(DevWorldSpellFx, HealAndLevelUpFramesMatchTheirGoldenImages) {
  struct Case {
    const char* golden;
    std::unique_ptr<fx::SpellEffect> effect;
    double t;
  };
  // The point (60, 110) is the middle of the 120-pixel field, 10 pixels above its foot.
  Case cases[] = {{"devworld_heal_frame", fx::heal(store, nullptr, 60, 110), 0.7},
                  {"devworld_level_up_frame", fx::level_up(store, 60, 110), 0.35}};
  for (Case& c : cases) {
    // A null effect ends the test, since the next lines dereference it.
    ASSERT_NE(c.effect, nullptr) << c.golden;
    EXPECT_FALSE(c.effect->frames.empty()) << c.golden;
    c.effect->update(c.t);
    gfx::Surface s = field(120, 120);
    c.effect->draw(s.get(), 0, 0);
    EXPECT_TRUE(matches_golden(s.get(), c.golden)) << c.golden;
  }
}

TEST_F(DevWorldSpellFx, TintedGreyAndArtFightersMatchTheirGoldenImages) {
  battle::install_status_art();
  struct Case {
    const char* golden;
    std::uint32_t file;
    Status status;
  };
  // The first two cases share the goblin sheet, so only the status can make their pictures differ.
  const Case cases[] = {
      {"devworld_unit_tinted", detail::GOBLIN_BATTLE_SHEET, client::world::statusfx::ST_POISON},
      {"devworld_unit_grey", detail::GOBLIN_BATTLE_SHEET, client::world::statusfx::ST_FRAILTY},
      {"devworld_unit_chaos_art", detail::DUMMY_BATTLE_SHEET, client::world::statusfx::ST_CHAOS}};
  for (const Case& c : cases) {
    client::net::session::FightMember m;
    m.id = 7;
    m.type = 1;
    m.slot = 10;
    m.file = c.file;
    battle::Unit u(store, m, {80, 150});
    u.status_on(c.status);
    u.update_fx(0.1);  // in a flash's coloured half
    gfx::Surface s = field(160, 170);
    // The effects are drawn in two passes, one before the body and one after it, so their order
    // decides what overlaps the fighter.
    u.draw_fx(s.get(), 0, true);
    u.draw(s.get(), 80, 150);
    u.draw_fx(s.get(), 0, false);
    EXPECT_TRUE(matches_golden(s.get(), c.golden)) << c.golden;
  }
}

TEST_F(DevWorldSpellFx, TheShowAtThreePointThreeSecondsMatchesItsGoldenImage) {
  fx::FireworkShow show(store, nullptr, 200, 330);
  // One step of 3.3 s from the start, with no smaller updates between.
  show.update(3.3);
  ASSERT_FALSE(show.finished());
  gfx::Surface s = field(400, 360);
  show.draw(s.get(), 0, 0);
  EXPECT_TRUE(matches_golden(s.get(), "devworld_show_3_3s"));
}

}  // namespace
}  // namespace ks2::test
