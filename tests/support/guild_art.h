// Stand-in art and pushes for the guild windows' tests: "system/MapMenu.MDA" with the
// guild window (frame 9, 376 x 440), the confirm box (19), the management window (37)
// and the rank ladder (42, both 450 x 455) with their wells and labels painted in;
// "system/MapButton.MDA" with Manage's hover and pressed frames (186, 187); and
// "system/Head.MDA" with eight faces. The pushes are built by the guild wire's own
// writers and fed to a session as the server would send them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "client/net/session.h"
#include "client/net/session/consts.h"
#include "client/ui/panels/guild/guild.h"
#include "rules/guilds/records.h"
#include "tests/support/screen_kit_art.h"
#include "tests/support/session_harness.h"
#include "tests/support/vexa_writer.h"
#include "tests/support/window_art.h"

namespace ks2::test::guild {

using client::ui::Rect;
using client::ui::panels::GuildManagementWindow;
using client::ui::panels::GuildManageWindow;
using client::ui::panels::GuildWindow;
using Member = rules::guilds::Member;

// The rank list's arrows in the rank ladder's art (they carry no action).
inline constexpr Rect RANK_UP{201, 377, 18, 18}, RANK_DOWN{201, 400, 18, 18};

inline void paint_rect(art::Grid& g, int w, Rect r, int index) {
  art::paint(g, w, r.x, r.y, r.w, r.h, index);
}

inline std::string guild_frame() {
  const int w = 376, h = 440;
  art::Grid g = art::box(w, h, 40, 200);
  art::paint(g, w, 2, 2, w - 4, 60, 90);
  for (const auto& f : GuildWindow::F) paint_rect(g, w, f.box, 12);
  paint_rect(g, w, GuildWindow::MESSAGE, 12);
  paint_rect(g, w, *GuildWindow::TRAITS.up, 150);
  paint_rect(g, w, *GuildWindow::TRAITS.down, 150);
  art::paint(g, w, 25, 407, 80, 22, 150);
  return art::block(w, h, g);
}

inline std::string management_frame() {
  const int w = 450, h = 455;
  art::Grid g = art::box(w, h, 40, 200);
  art::paint(g, w, 2, 2, w - 4, 26, 90);
  for (const Rect r :
       {GuildManagementWindow::NAME, GuildManagementWindow::LIST, GuildManagementWindow::APPROVAL})
    paint_rect(g, w, r, 12);
  for (const auto& f : GuildManagementWindow::F) paint_rect(g, w, f.box, 12);
  for (const auto& b : GuildManagementWindow::BUTTONS) paint_rect(g, w, b.box, 150);
  for (const Rect r : {*GuildManagementWindow::TRAITS.up, *GuildManagementWindow::TRAITS.down,
                       GuildManagementWindow::AUP, GuildManagementWindow::ADOWN})
    paint_rect(g, w, r, 150);
  return art::block(w, h, g);
}

inline std::string manage_frame() {
  const int w = 450, h = 455;
  art::Grid g = art::box(w, h, 40, 200);
  art::paint(g, w, 2, 2, w - 4, 26, 90);
  paint_rect(g, w, GuildManageWindow::LIST, 12);
  paint_rect(g, w, GuildManageWindow::RANKS, 12);
  for (const auto& b : GuildManageWindow::BUTTONS) paint_rect(g, w, b.box, 150);
  for (const Rect r : {*GuildManageWindow::TRAITS.up, *GuildManageWindow::TRAITS.down, RANK_UP, RANK_DOWN})
    paint_rect(g, w, r, 150);
  return art::block(w, h, g);
}

inline void write_guild_art(KitArt& art) {
  write_window_art(art);
  SheetWriter menu;
  for (int f = 0; f <= 42; ++f) {
    if (f == 9) {
      menu.add("guild", guild_frame());
    } else if (f == 19) {
      menu.add("confirm", art::block(298, 129, art::box(298, 129, 30, 200)));
    } else if (f == 37) {
      menu.add("management", management_frame());
    } else if (f == 42) {
      menu.add("guildmanage", manage_frame());
    } else {
      menu.add("pad" + std::to_string(f), art::block(8, 8, art::box(8, 8, 5, 6)));
    }
  }
  art.write_raw("system/MapMenu.MDA", menu.bytes());
  SheetWriter buttons;
  for (int f = 0; f < 186; ++f) buttons.add("b" + std::to_string(f), art::block(8, 8, art::box(8, 8, 5, 6)));
  buttons.add("hover", art::block(80, 22, art::box(80, 22, 60, 200)));
  buttons.add("pressed", art::block(80, 22, art::box(80, 22, 120, 200)));
  art.write_raw("system/MapButton.MDA", buttons.bytes());
  SheetWriter heads;
  for (int f = 0; f < 8; ++f)
    heads.add("face" + std::to_string(f), art::block(40, 40, art::box(40, 40, 20 + 25 * f, 7)));
  art.write_raw("system/Head.MDA", heads.bytes());
}

inline Member member(std::uint32_t id, std::string name, std::uint32_t rank = 6, std::uint32_t offline = 0) {
  Member m;
  m.id = id;
  m.name = std::move(name);
  m.rank = rank;
  m.level = 10 + id % 50;
  m.cls = id % 4;
  m.gender = id % 2;
  m.contribute = id * 1000;
  m.service = id * 37;
  m.offline = offline;
  return m;
}

// The guild state push: the character at `my_rank` in guild `id` (0: in no guild).
inline void push_state(client::net::Session& s, std::uint32_t id, std::uint32_t my_rank = 0,
                       std::vector<std::string> board = {}) {
  rules::guilds::GuildState g;
  g.id = id;
  g.my_rank = my_rank;
  if (id != 0) {
    g.name = "Amber Wardens";
    g.founder = "Tomlin";
    g.leader = "Tomlin";
    g.gold = 1200000;
    g.level = 3;
    g.exp = 50000;
    g.reputation = 2000;
    g.members = 4;
    g.war_exp = 1500;
    g.message = std::move(board);
  }
  namespace ns = client::net::session;
  s.update({frame(ns::OP_GUILD, ns::SUB_GUILD_STATE, rules::guilds::state_body(g))});
}

inline void push_roster(client::net::Session& s, std::uint32_t guild, std::vector<Member> members,
                        std::vector<Member> applicants = {},
                        const std::vector<std::pair<std::uint32_t, std::uint32_t>>& reborn = {}) {
  rules::guilds::Roster r;
  r.id = guild;
  r.members = std::move(members);
  r.applicants = std::move(applicants);
  namespace ns = client::net::session;
  s.update({frame(ns::OP_GUILD, ns::SUB_GUILD_ROSTER, rules::guilds::roster_body(r, reborn))});
}

// `n` Soldiers with ids from `first`.
inline std::vector<Member> soldiers(std::uint32_t first, int n) {
  std::vector<Member> out;
  for (int i = 0; i < n; ++i) {
    const auto id = first + static_cast<std::uint32_t>(i);
    out.push_back(member(id, "Soldier" + std::to_string(id)));
  }
  return out;
}

}  // namespace ks2::test::guild

#include <memory>

#include "client/shell/app.h"
#include "client/ui/manager.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/probe_windows.h"
#include "tests/support/shell_fakes.h"

namespace ks2::test::guild {

// An application on the guild art with a window manager, reading an offline session
// until a test hands it another.
struct GuildRig {
  GuildRig() {
    write_guild_art(art);
    app = make_kit_app(rig, art);
    use(offline.s);
    wm = std::make_unique<client::ui::WindowManager>(*app, client::ui::Character{});
  }
  void use(client::net::Session& s) {
    s.my_char_id = ME;
    rig.probe->session->real_session = &s;
  }
  template <class W>
  W& open(std::string_view key) {
    wm->open(key);
    return dynamic_cast<W&>(*wm->get(key));
  }
  // The interface point of a window-local point.
  static client::Point at(const client::ui::Window& w, int x, int y) { return {w.rect.x + x, w.rect.y + y}; }
  // A completed click at a window-local point.
  void click(const client::ui::Window& w, int x, int y) {
    wm->handle_event(press(at(w, x, y)));
    wm->handle_event(release(at(w, x, y)));
  }
  void click(const client::ui::Window& w, Rect box) { click(w, box.x + 3, box.y + 3); }

  static constexpr std::uint32_t ME = 501;
  KitArt art;
  ShellRig rig;
  std::unique_ptr<client::App> app;
  OfflineSession offline;
  std::unique_ptr<client::ui::WindowManager> wm;
};

}  // namespace ks2::test::guild
