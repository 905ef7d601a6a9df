// Stand-in art for the friends and mail windows (made here, never taken from an install):
// "system/MapMenu.MDA" with the friends panel (0, 175 x 420), the history log (3, 445 x
// 332), the message reader (10, 334 x 318), the Send box (11, 435 x 120), the search (13,
// 335 x 279), the Status check (14, 353 x 295), the Please Enter box (36, 435 x 120) and
// the inbox, composer and letter (48, 49, 50, each 289 x 415), each with its fields and
// labels painted as plain boxes; "system/MapButton.MDA" with the panel's tabs (12 to 20)
// and the gold, experience and envelope icons (163 to 165); a 16-frame "system/Head.MDA"
// of 56 x 56 portraits; and "system/Item.MDA" with 32 x 32 icons up to 130. Every other
// frame is an 8 x 8 pad. Written into a KitArt folder over any earlier sheets.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/net/session.h"
#include "client/shell/app.h"
#include "client/ui/manager.h"
#include "client/ui/panels/world_asks.h"
#include "client/ui/toast.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/probe_windows.h"
#include "tests/support/screen_kit_art.h"
#include "tests/support/shell_fakes.h"

namespace ks2::test {

void write_friend_art(KitArt& art);

// A world with a notice box that records the add-friend mode's entries.
class FriendWorld final : public TestWorld, public client::ui::WorldAsks {
 public:
  FriendWorld() : TestWorld({}, {}) {}
  client::ui::Toast* toast() override { return &notices; }
  bool ask_mall_currency(std::int64_t, std::int64_t) override { return false; }
  bool confirm_quit_quest(std::int64_t, const std::string&) override { return false; }
  void msg_skill_level(const std::string&, std::int64_t, std::int64_t) override {}
  bool enter_friend_mode() override {
    ++friend_modes;
    return true;
  }

  client::ui::Toast notices;
  int friend_modes = 0;
};

// The fixture of the friends and mail windows' tests: the generated art, an application
// on the shell rig, an offline session (use() puts another in its place) and a window
// manager over a FriendWorld.
class FriendRig : public ::testing::Test {
 protected:
  FriendRig();
  void use(client::net::Session& s);
  template <class T>
  T& get(std::string_view key) {
    return dynamic_cast<T&>(*wm->get(key));
  }
  template <class T>
  T& open(std::string_view key) {
    wm->open(key);
    return get<T>(key);
  }
  // A point 2 pixels inside the window-local box.
  static client::Point at(const client::ui::Window& w, client::ui::Rect box) {
    return {w.rect.x + box.x + 2, w.rect.y + box.y + 2};
  }
  void click(client::Point p, int button = 1);
  void draw();

  KitArt art;
  ShellRig rig;
  std::unique_ptr<client::App> app;
  OfflineSession offline;
  client::net::Session* session = nullptr;
  FriendWorld world;
  std::unique_ptr<client::ui::WindowManager> wm;
};

}  // namespace ks2::test
