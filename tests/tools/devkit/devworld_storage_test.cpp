// The development world's windows as the client draws them: the trade window with the
// partner's "Confirmed" and a gold figure, the equipment window's Vendor and Sort buttons
// lettered whole, the fight bag under its title, and the talk box
// over a field crowded with labels. Each is a golden image; the talk box is also checked
// to hide the field wholly where it stands.
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/assets/vfs.h"
#include "client/assets/zip.h"
#include "client/gfx/surface.h"
#include "client/net/session.h"
#include "client/shell/app.h"
#include "client/ui/dialog/box.h"
#include "client/ui/manager.h"
#include "client/ui/panels/bag/battle.h"
#include "client/ui/panels/exchange/trade.h"
#include "client/ui/text.h"
#include "tests/support/golden.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/panel_art.h"
#include "tests/support/probe_windows.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/walk_world.h"
#include "tools/devkit/devworld.h"

namespace ks2::test {
namespace {

namespace fs = std::filesystem;
namespace ns = client::net::session;
namespace world = devkit::world;
namespace vfs = client::assets::vfs;
using client::Point;

// The world's interface art, laid out as loose files for the client's asset store.
class DevWorldWindows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    art_ = new KitArt();
    // The world ctest's walk_world fixture wrote for the run, or, run alone, one written here.
    TempDir own;
    const std::optional<std::filesystem::path> shared = fixture_world();
    if (!shared) world::write_world(own.path(), {.marks = false});
    const std::filesystem::path& out = shared ? *shared : own.path();
    vfs::PackFS fs(out / "Data");
    const auto interface = client::assets::zip::ZipArchive::open(out / "Data" / "Interface.pak");
    for (const auto& e : interface->entries()) art_->write_raw(e.name, fs.read(vfs::key_of(e.name)));
  }
  static void TearDownTestSuite() {
    delete art_;
    art_ = nullptr;
  }
  DevWorldWindows() {
    client::ui::text::reset();
    client::world::dialog::testing::set_escape_held([] { return false; });
    app = make_kit_app(rig, *art_);
    rig.probe->session->real_session = &offline.s;
    offline.s.inventory = {{0, {7001, 5}}, {3, {7002, 2}}, {8, {7003, 1}}};
  }

  static inline KitArt* art_ = nullptr;
  ShellRig rig;
  std::unique_ptr<client::App> app;
  OfflineSession offline;
  PanelWorld panel_world;
};

TEST_F(DevWorldWindows, TheTradeWindowShowsEveryWord) {
  client::ui::Character me;
  me.id = 10;
  me.name = "Ash";
  client::ui::WindowManager wm(*app, me, &panel_world);
  ns::TradeState t;
  t.open = true;
  t.partner_id = 20;
  t.partner_name = "Wren";
  t.their_gold = 1234;
  t.their_items = {{7002, 1}};
  t.their_locked = true;
  t.their_confirmed = true;
  offline.s.trade = t;
  ++offline.s.trade_version;
  wm.update(0.0);
  wm.open("trade");
  auto& w = dynamic_cast<client::ui::panels::TradeWindow&>(*wm.get("trade"));
  wm.update(0.0);
  w._stage(3);
  w.gold = "150";
  client::gfx::Surface s = client::gfx::make_surface({800, 600}, false);
  wm.draw(s.get());
  EXPECT_TRUE(matches_golden(s.get(), "devworld_trade_window"));
}

TEST_F(DevWorldWindows, TheEquipmentWindowLettersVendorAndSortWhole) {
  client::ui::Character me;
  me.id = 10;
  me.name = "Ash";
  client::ui::WindowManager wm(*app, me, &panel_world);
  wm.open("inventory");
  wm.update(0.0);
  client::gfx::Surface s = client::gfx::make_surface({800, 600}, false);
  wm.draw(s.get());
  EXPECT_TRUE(matches_golden(s.get(), "devworld_equipment_window"));
}

TEST_F(DevWorldWindows, TheFightBagShowsItsTitle) {
  auto w = client::ui::make_window<client::ui::panels::BattleBagWindow>(*app, client::ui::Character{});
  w->actor = "Ash";
  w->on_open();
  client::gfx::Surface s = client::gfx::make_surface({800, 600}, false);
  w->draw(s.get());
  EXPECT_TRUE(matches_golden(s.get(), "devworld_battle_bag"));
}

// A field crowded with white names and a checker of colours.
client::gfx::Surface busy_field() {
  client::gfx::Surface s = client::gfx::make_surface({800, 600}, false);
  for (int y = 0; y < 600; y += 20)
    for (int x = 0; x < 800; x += 20) {
      SDL_Rect r{x, y, 20, 20};
      SDL_FillRect(s.get(), &r,
                   SDL_MapRGB(s->format, static_cast<std::uint8_t>(x / 4), static_cast<std::uint8_t>(y / 3),
                              ((x + y) / 20) % 2 ? 255 : 0));
    }
  for (int y = 10; y < 600; y += 24)
    for (int x = (y / 24 % 2) * 40; x < 800; x += 90) {
      SDL_Rect r{x, y, 60, 3};
      SDL_FillRect(s.get(), &r, SDL_MapRGB(s->format, 255, 255, 255));
    }
  return s;
}

TEST_F(DevWorldWindows, TheTalkBoxHidesTheFieldBehindIt) {
  const auto draw_over = [&](client::gfx::Surface field) {
    client::world::dialog::DialogWindow box(*app, client::world::dialog::Speaker{9001, "Elder Bram"},
                                            "The road east is long. Take bread and a lamp.",
                                            {"Tell me about the road.", "Goodbye."});
    box.draw(field.get());
    return std::pair{std::move(field), box.rect};
  };
  auto [busy, rect] = draw_over(busy_field());
  auto [plain, same] = draw_over(client::gfx::make_surface({800, 600}, false));
  ASSERT_GT(rect.w, 0);
  int through = 0;
  for (int y = rect.y; y < rect.y + rect.h; ++y)
    for (int x = rect.x; x < rect.x + rect.w; ++x) {
      const auto at = [&](SDL_Surface* s) {
        return *reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s->pixels) +
                                                       y * s->pitch + x * 4);
      };
      if (at(busy.get()) != at(plain.get())) ++through;
    }
  EXPECT_EQ(through, 0) << "pixels of the field show through the talk box";
  EXPECT_TRUE(matches_golden(busy.get(), "devworld_talk_box"));
}

}  // namespace
}  // namespace ks2::test
