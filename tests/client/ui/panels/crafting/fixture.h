// The crafting windows' tests: generated window art, a small item table (race weapons of
// every line at levels 1 to 10, the Holy Blades of tiers 1 to 3, Carnelians on both sides
// of the pool bands, Big Diamonds, a Stone of Rainbow, the Super Dragon Stone, ores, a gem
// and a stardust), a session (offline, or connected to the scripted TLS server to keep
// what is sent) and a window manager over a world with a notice box.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/net/session.h"
#include "client/shell/app.h"
#include "client/ui/manager.h"
#include "core/bytes.h"
#include "rules/forging/rules.h"
#include "rules/forging/trade.h"
#include "rules/holy/rules.h"
#include "tests/support/item_tables.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/panel_art.h"
#include "tests/support/probe_windows.h"
#include "tests/support/request_recorder.h"
#include "tests/support/storage_art.h"
#include "tests/support/window_art.h"

namespace ks2::client::ui::panels::crafting {

using core::Json;

// Item types of the table.
inline std::int64_t sword(int level, int line = 0) {
  return 600 + (level - 1) * 8 + line;
}
inline std::int64_t blade(int tier, int line = 0) {
  return 9200 + (tier - 1) * 8 + line;
}
inline constexpr std::int64_t PLATE = 700;        // a race armor: takes gems
inline constexpr std::int64_t HOLY_PLATE = 9300;  // a Holy armor: gems only once struck
inline constexpr std::int64_t FLAME = 38100;      // Carnelian 100: rolls
inline constexpr std::int64_t FLAME2 = 38101;     // Carnelian 101: rolls
inline constexpr std::int64_t DELICATE = 38099;   // Carnelian 99: no band, rolls nothing
inline constexpr std::int64_t DIAMOND = 38300, DIAMOND2 = 49200, RAINBOW_STONE = 40020, DRAGON = 31014;
inline constexpr std::int64_t GEM = 34001, STARDUST = 21083, POTION = 20001;
inline std::int64_t ore(int level) {
  return 31001 + level;
}

inline std::uint32_t u(std::int64_t v) {
  return static_cast<std::uint32_t>(v);
}

// Little-endian u32 words.
inline core::Bytes words(std::initializer_list<std::uint32_t> ws) {
  core::ByteWriter b;
  for (auto v : ws) b.u32(v);
  return b.take();
}

class CraftingTest : public test::ItemTablesTest {
 protected:
  void SetUp() override {
    test::ItemTablesTest::SetUp();
    rules::holy::reset_cache();
    rules::forging::testing::reset();
    write_items();
    test::write_window_art(art);
    test::write_storage_art(art);
    app = test::make_kit_app(rig, art);
    use(offline.s);
  }
  void TearDown() override {
    wm.reset();
    app.reset();
    rules::holy::reset_cache();
    rules::forging::testing::reset();
    test::ItemTablesTest::TearDown();
  }

  void write_items() {
    const auto piece = [](std::int64_t id, const std::string& name, const std::string& slot, int line,
                          int icon, Json extra = Json::object()) {
      Json e = entry(id, name);
      e["stackable"] = false;
      e["max_stack"] = 1;
      e["icon"] = icon;
      e["equip"] = {{"slot", slot}};
      if (line >= 0) {
        e["equip"]["class"] = rules::forging::LINES[static_cast<std::size_t>(line)].first;
        e["equip"]["gender"] = rules::forging::LINES[static_cast<std::size_t>(line)].second;
      }
      for (auto& [k, v] : extra.items()) e[k] = v;
      return e;
    };
    Json gear = Json::array();
    for (int level = 1; level <= 10; ++level)
      for (int i = 0; i < 8; ++i)
        gear.push_back(piece(sword(level, i), "Sword +" + std::to_string(level), "weapon", i, 1));
    const char* tiers[] = {"I", "II", "III"};
    for (int t = 1; t <= 3; ++t)
      for (int i = 0; i < 8; ++i)
        gear.push_back(piece(blade(t, i), std::string("Holy Blade ") + tiers[t - 1], "weapon", i, 2,
                             {{"set", "holy"}, {"tier", t}}));
    gear.push_back(piece(PLATE, "Plate +1", "armor", 0, 1));
    gear.push_back(piece(HOLY_PLATE, "Holy Plate I", "armor", -1, 2, {{"set", "holy"}, {"tier", 1}}));
    put_items("gear.json", gear);
    Json items = Json::array();
    const auto item = [&items](std::int64_t id, const std::string& name, int icon) {
      Json e = entry(id, name);
      e["icon"] = icon;
      items.push_back(e);
    };
    item(FLAME, "Flame Carnelian", 3);
    item(FLAME2, "Flame Carnelian", 3);
    item(DELICATE, "Delicate Carnelian", 3);
    item(DIAMOND, "Big Diamond", 4);
    item(DIAMOND2, "Big Diamond", 4);
    item(RAINBOW_STONE, "Stone of Rainbow", 5);
    item(DRAGON, "Super Dragon Stone", 5);
    for (int level = 1; level <= 10; ++level) item(ore(level), "Ore " + std::to_string(level), 7);
    item(GEM, "Ruby", 6);
    item(STARDUST, "Stardust", 6);
    item(POTION, "Red Potion", 0);
    put_items("items.json", items);
  }

  void use(net::Session& s) {
    session = &s;
    rig.probe->session->real_session = &s;
    wm = std::make_unique<WindowManager>(*app, Character{}, &world);
  }
  template <class T>
  T& open(std::string_view key, const NpcService& service) {
    wm->open(key);
    auto& w = dynamic_cast<T&>(*wm->get(key));
    w.open_for(service);
    played().clear();
    return w;
  }
  std::vector<std::string>& played() { return test::effect_audio(*app).played; }
  void click(Point p, int button = 1) { test::click_at(*wm, p, button); }
  void confirm(const Window& w) { test::click_action(*wm, w, "confirm"); }
  // The frames the recorder kept, without the bag dumps.
  static std::vector<net::QKFrame> sent(test::RequestRecorder& rec) {
    std::vector<net::QKFrame> got;
    for (auto& f : rec.frames()) {
      if (f.key() != std::pair{net::session::OP_STATUS, net::session::SUB_INVENTORY})
        got.push_back(std::move(f));
    }
    return got;
  }

  test::KitArt art;
  test::ShellRig rig;
  std::unique_ptr<App> app;
  test::OfflineSession offline;
  test::PanelWorld world;
  net::Session* session = nullptr;
  std::unique_ptr<WindowManager> wm;
};

}  // namespace ks2::client::ui::panels::crafting
