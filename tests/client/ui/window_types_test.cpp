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
  EXPECT_EQ(types.entries().size(), 51u);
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
      {"gems", "GemWindow", false, true},
      {"friends", "ChatSystemWindow", false, true},
      {"inventory", "EquipmentWindow", false, true},
      {"mall", "ItemMallWindow", false, true},
      {"management", "GuildManagementWindow", false, true},
      {"guildmanage", "GuildManageWindow", false, true},
      {"historylog", "HistoryLogWindow", false, true},
      {"friendhistory", "FriendHistoryWindow", false, true},
      {"confirm", "ConfirmWindow", true, false},
      {"bankpin", "BankPinWindow", true, false},
      {"exit", "ExitWindow", false, false},
      {"worldmap", "WorldMapWindow", false, false},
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
  EXPECT_EQ(types.find("bag"), nullptr);
  WindowManager wm(*app, Character{});
  EXPECT_EQ(wm.get("battle_bag"), nullptr);
  wm.open("window");
  EXPECT_FALSE(wm.any_open());
}

}  // namespace
}  // namespace ks2::client::ui
