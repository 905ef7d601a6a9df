#include "client/ui/window_types.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "client/gfx/surface.h"
#include "client/ui/manager.h"
#include "tests/support/golden.h"
#include "tests/support/probe_windows.h"
#include "tests/support/window_art.h"

namespace ks2::client::ui {
namespace {

class WindowTypesTest : public ::testing::Test {
 protected:
  WindowTypesTest() { app = test::make_kit_app(rig, art); }
  test::KitArt art;
  test::ShellRig rig;
  std::unique_ptr<App> app;
};

TEST_F(WindowTypesTest, EveryKeyBuildsAWindowThatAgreesWithItsEntry) {
  const auto& types = window_types();
  EXPECT_EQ(types.entries().size(), 52u);
  std::set<std::string_view> keys, classes;
  WindowManager wm(*app, Character{});
  for (const auto& e : types.entries()) {
    SCOPED_TRACE(std::string(e.key));
    EXPECT_TRUE(keys.insert(e.key).second) << "key listed twice";
    EXPECT_TRUE(classes.insert(e.class_name).second) << "class under two keys";
    Window* w = wm.get(e.key);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->key(), e.key);
    EXPECT_EQ(w->traits().modal, e.modal);
    EXPECT_EQ(w->traits().closable, e.closable);
    EXPECT_EQ(w->manager, &wm);
    if (e.placeholder) {
      const auto* stand_in = dynamic_cast<PlaceholderWindow*>(w);
      EXPECT_EQ(stand_in->class_name(), e.class_name);
      // The player reads what the window is, never the class behind it.
      EXPECT_NE(stand_in->player_name(), "This window") << "no player's words for it";
      EXPECT_EQ(stand_in->player_name().find("Window"), std::string_view::npos);
    }
  }
}

TEST_F(WindowTypesTest, LookupsOfTheTable) {
  const auto& types = window_types();
  struct Case {
    const char* key;
    const char* cls;
    bool modal, closable;
  };
  const Case cases[] = {
      {"gems", "GemWindow", false, true},          {"friends", "ChatSystemWindow", false, true},
      {"inventory", "EquipmentWindow", false, true}, {"mall", "ItemMallWindow", false, true},
      {"management", "GuildManagementWindow", false, true},
      {"guildmanage", "GuildManageWindow", false, true},
      {"historylog", "HistoryLogWindow", false, true}, {"friendhistory", "FriendHistoryWindow", false, true},
      {"confirm", "ConfirmWindow", true, false},   {"bankpin", "BankPinWindow", true, false},
      {"exit", "ExitWindow", false, false},        {"worldmap", "WorldMapWindow", false, false},
      {"friendsend", "FriendSendWindow", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const WindowType* t = types.find(c.key);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->class_name, c.cls);
    EXPECT_EQ(t->modal, c.modal);
    EXPECT_EQ(t->closable, c.closable);
  }
  EXPECT_EQ(types.find("battle_bag"), nullptr);
  EXPECT_EQ(types.find("window"), nullptr);
  WindowManager wm(*app, Character{});
  EXPECT_EQ(wm.get("battle_bag"), nullptr);
  wm.open("window");
  EXPECT_FALSE(wm.any_open());
}

// A registry of stand-ins, one for each key given, as the table stands a window not built.
WindowTypes stand_ins(std::initializer_list<WindowType> entries) {
  std::vector<WindowType> out;
  for (WindowType t : entries) {
    t.placeholder = true;
    t.make = [t](App& a, const Character& c) -> std::unique_ptr<Window> {
      auto w = std::make_unique<PlaceholderWindow>(a, c, t);
      w->build();
      return w;
    };
    out.push_back(t);
  }
  return WindowTypes(std::move(out));
}

TEST_F(WindowTypesTest, APlaceholderSaysItIsNotBuiltAndNeverTrapsThePlayer) {
  const WindowTypes types = stand_ins({{"historylog", "HistoryLogWindow", false, true, {}, true},
                                       {"pleaseenter", "PleaseEnterWindow", true, false, {}, true}});
  WindowManager wm(*app, Character{}, nullptr, types);
  wm.pointer = [] { return Point{0, 0}; };
  wm.open("historylog");
  Window* w = wm.get("historylog");
  EXPECT_EQ(w->rect, (Rect{300, 240, FALLBACK_W, FALLBACK_H}));
  auto layer = gfx::make_surface({800, 600}, true);
  wm.draw(layer.get());
  EXPECT_TRUE(test::matches_golden(layer.get(), "window_placeholder"));
  // A click on it takes it down.
  EXPECT_TRUE(wm.handle_event(test::press({400, 300})));
  EXPECT_TRUE(wm.handle_event(test::release({400, 300})));
  EXPECT_FALSE(wm.is_open("historylog"));
  // A modal stand-in (not closable, right press ignored) goes on a click anywhere.
  wm.open("pleaseenter");
  EXPECT_TRUE(wm.handle_event(test::press({10, 10}, 3)));
  EXPECT_TRUE(wm.is_open("pleaseenter"));
  EXPECT_TRUE(wm.handle_event(test::press({10, 10})));
  EXPECT_TRUE(wm.handle_event(test::release({10, 10})));
  EXPECT_FALSE(wm.is_open("pleaseenter"));
}

}  // namespace
}  // namespace ks2::client::ui
