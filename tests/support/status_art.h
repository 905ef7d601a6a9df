// Generated art and a small rig for the status windows' tests: the four frames of
// "system/MapMenu.MDA" (1 the status page, 19 the confirm box, 22 the title window, 44
// the resistance page) with their boxes and buttons painted in, and the button frames of
// "system/MapButton.MDA" the pages light; a window manager over an offline session whose
// fields the test sets.
#pragma once

#include <memory>
#include <string>

#include "client/net/session.h"
#include "client/shell/app.h"
#include "client/ui/manager.h"
#include "client/ui/panels/status/status.h"
#include "client/ui/toast.h"
#include "proto/messages.h"
#include "rules/guilds/records.h"
#include "rules/guilds/wire.h"
#include "rules/marriage/wire.h"
#include "rules/titles.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/probe_windows.h"
#include "tests/support/screen_kit_art.h"
#include "tests/support/shell_fakes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/titles_path.h"
#include "tests/support/window_art.h"

namespace ks2::test {

inline void write_status_art(KitArt& art) {
  using namespace art;
  using client::ui::Rect;
  namespace p = client::ui::panels;
  SheetWriter menu;
  const auto pad = [&](int i) { menu.add("pad" + std::to_string(i), block(8, 8, box(8, 8, 5, 6))); };
  pad(0);
  {
    const int w = 372, h = 450;
    Grid g = box(w, h, 40, 200);
    paint(g, w, 2, 2, w - 4, 30, 90);
    for (const auto& [key, r] : p::PlayerStatusWindow::F) paint(g, w, r.x, r.y, r.w, r.h, 12);
    for (int i = 0; i < 4; ++i) {
      const int y = p::PlayerStatusWindow::ATTR_Y0 + 26 * i;
      paint(g, w, 245, y, 49, 15, 12);
      paint(g, w, 301, y, 19, 19, 150);
      paint(g, w, 322, y, 19, 19, 110);
    }
    for (const Rect r : {Rect{233, 81, 100, 20}, Rect{67, 417, 100, 22}, Rect{200, 417, 110, 22}})
      paint(g, w, r.x, r.y, r.w, r.h, 170);
    paint(g, w, 336, 40, 24, 24, 250);
    menu.add("status", block(w, h, g));
  }
  for (int i = 2; i < 19; ++i) pad(i);
  {
    const int w = 298, h = 129;
    Grid g = box(w, h, 30, 200);
    paint(g, w, 57, 92, 56, 10, 170);
    paint(g, w, 181, 92, 45, 10, 170);
    menu.add("confirm", block(w, h, g));
  }
  pad(20);
  pad(21);
  {
    const int w = 263, h = 268;
    Grid g = box(w, h, 40, 200);
    paint(g, w, 18, 68, 162, 19, 12);
    paint(g, w, 15, 119, 165, 124, 20);
    paint(g, w, 187, 196, 20, 20, 150);
    paint(g, w, 187, 223, 20, 22, 150);
    paint(g, w, 189, 105, 60, 20, 170);
    paint(g, w, 189, 133, 60, 20, 170);
    menu.add("title", block(w, h, g));
  }
  for (int i = 23; i < 44; ++i) pad(i);
  {
    const int w = 361, h = 305;
    Grid g = box(w, h, 40, 200);
    for (const Rect r : p::ResistanceWindow::BOXES) {
      paint(g, w, r.x, r.y, r.w, r.h, 3);
      paint(g, w, r.x + 10, r.y + 10, 60, 8, 250);  // a baked label the page paints over
    }
    menu.add("resistance", block(w, h, g));
  }
  art.write_raw("system/MapMenu.MDA", menu.bytes());

  SheetWriter buttons;
  for (int i = 0; i < 184; ++i) {
    int w = 8, h = 8;
    if (i == 27 || i == 28 || i == 81 || i == 82) w = 60, h = 20;
    if (i == 63 || i == 64) w = 100, h = 20;
    if (i == 65 || i == 66) w = 110, h = 22;
    if (i == 182 || i == 183) w = 100, h = 22;
    buttons.add("b" + std::to_string(i), block(w, h, box(w, h, 60 + i % 100, 230)));
  }
  art.write_raw("system/MapButton.MDA", buttons.bytes());
}

// Ten titles: 1 to 8 plain ("Title 1" ...; 3 in tier 2's red), 9 a guild rank
// ("Captain") and 10 a spouse title ("Beloved").
inline constexpr std::string_view STATUS_TITLES = R"({"titles": [
  {"id": 1, "name": "Title 1"}, {"id": 2, "name": "Title 2"}, {"id": 3, "name": "Title 3", "tier": 2},
  {"id": 4, "name": "Title 4"}, {"id": 5, "name": "Title 5"}, {"id": 6, "name": "Title 6"},
  {"id": 7, "name": "Title 7"}, {"id": 8, "name": "Title 8"}, {"id": 9, "name": "Captain", "guild_rank": 1},
  {"id": 10, "name": "Beloved", "spouse": true}], "tier_colors": {"2": [230, 60, 60]}})";

// The server's guild state push for the session mirror: guild `id` (0: no guild) named
// `name`, its gods, the member's Major and Minor rows and donation balance.
inline void push_guild(OfflineSession& to, std::uint32_t id, std::string name,
                       std::vector<std::uint32_t> gods, std::optional<std::uint32_t> major,
                       std::optional<std::uint32_t> minor, std::uint64_t balance) {
  rules::guilds::GuildState g;
  g.id = id;
  g.my_rank = 1;
  g.name = std::move(name);
  g.gods = std::move(gods);
  g.god_losses = 0;
  g.god_cap = 6;
  g.major = major;
  g.minor = minor;
  g.balance = balance;
  g.service = 0;
  to.feed(rules::guilds::OP_GUILD, rules::guilds::SUB_GUILD_STATE, rules::guilds::state_body(g));
}

// The server's spouse push (id 0: unmarried).
inline void push_spouse(OfflineSession& to, std::uint32_t id, std::string_view name) {
  to.feed(proto::OP_WORLD, proto::SUB_SPOUSE, rules::marriage::spouse_body(id, name));
}

// A world with a notice box.
class StatusWorld final : public TestWorld {
 public:
  StatusWorld() : TestWorld({7, "Aria"}, {}) {}
  client::ui::Toast* toast() override { return &box; }
  client::ui::Toast box;
};

// A window manager over an offline session the test fills by hand, in a world with a
// notice box.
struct StatusRig {
  StatusRig() {
    dir.write("titles.json", std::string(STATUS_TITLES));
    rules::titles::testing::reset();
    write_window_art(art);
    write_status_art(art);
    app = make_kit_app(rig, art);
    rig.probe->session->real_session = &offline.s;
    character.name = "Aria";
    character.cls = 0;
    character.level = 10;
    wm = std::make_unique<client::ui::WindowManager>(*app, character, &world);
  }
  template <class T>
  T& open(std::string_view key) {
    wm->open(key);
    return dynamic_cast<T&>(*wm->get(key));
  }
  client::Point at(const client::ui::Window& w, int x, int y) const { return {w.rect.x + x, w.rect.y + y}; }
  std::vector<std::string>& played() { return effect_audio(*app).played; }

  ~StatusRig() { rules::titles::testing::reset(); }

  TempDir dir;
  TitlesAt titles_path{dir / "titles.json"};
  KitArt art;
  ShellRig rig;
  std::unique_ptr<client::App> app;
  OfflineSession offline;
  client::ui::Character character;
  StatusWorld world;
  std::unique_ptr<client::ui::WindowManager> wm;
};

}  // namespace ks2::test
