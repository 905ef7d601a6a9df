/*
 * Holds the window registry to a hand-written table. The table's rows must be found in the
 * registry with the same class and flags, and a window manager must hand back a window for each
 * that reports the same values. Equal sizes and unique keys make the match run both ways, so
 * neither side can hold an entry the other lacks. A second test covers the misses, where an
 * unlisted name must give null from both lookups and open nothing.
 */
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

// Every window the registry lists: its key, its class, and whether it is modal and
// whether it has a close box.
struct Row {
  const char* key;
  const char* cls;
  bool modal, closable;
};
// Rows are looked up by key, so their order is free. No row is both modal and closable, yet the
// flags are not opposites: friendsend, worldmap and exit are neither.
constexpr Row ROWS[] = {
    {"status", "PlayerStatusWindow", false, true},
    {"pet", "PetStatusWindow", false, true},
    {"inventory", "EquipmentWindow", false, true},
    {"skill", "SkillWindow", false, true},
    {"skillhotkey", "SkillHotkeyWindow", true, false},
    {"quest", "QuestWindow", false, true},
    {"guild", "GuildWindow", false, true},
    {"management", "GuildManagementWindow", false, true},
    {"joinguild", "JoinGuildWindow", false, true},
    {"guildname", "GuildNameWindow", true, false},
    {"guildmanage", "GuildManageWindow", false, true},
    {"guilddonate", "GuildDonateWindow", true, false},
    {"redeemamount", "RedeemAmountWindow", true, false},
    {"sack", "SackWindow", false, true},
    {"vault", "VaultWindow", false, true},
    {"bankamount", "BankAmountWindow", true, false},
    {"bankpin", "BankPinWindow", true, false},
    {"settings", "SettingsWindow", false, true},
    {"friends", "ChatSystemWindow", false, true},
    {"friendsend", "FriendSendWindow", false, false},
    {"friendmail", "FriendMailWindow", false, true},
    {"friendinfo", "FriendInfoWindow", false, true},
    {"friendsearch", "FriendSearchWindow", false, true},
    {"historylog", "HistoryLogWindow", false, true},
    {"friendhistory", "FriendHistoryWindow", false, true},
    {"inbox", "InboxWindow", false, true},
    {"mail", "MailWindow", false, true},
    {"compose", "ComposeWindow", false, true},
    {"pleaseenter", "PleaseEnterWindow", true, false},
    {"mall", "ItemMallWindow", false, true},
    {"worldmap", "WorldMapWindow", false, false},
    {"exit", "ExitWindow", false, false},
    {"resistance", "ResistanceWindow", false, true},
    {"title", "TitleWindow", false, true},
    {"petskill", "PetSkillWindow", false, true},
    {"petresistance", "PetResistanceWindow", false, true},
    {"petgrowth", "PetGrowthWindow", false, true},
    {"holy", "HolyWindow", false, true},
    {"gearmaking", "GearMakingWindow", false, true},
    {"forge", "ForgeWindow", false, true},
    {"give", "GiveWindow", false, true},
    {"gems", "GemWindow", false, true},
    {"buy", "BuyWindow", false, true},
    {"sell", "SellWindow", false, true},
    {"confirm", "ConfirmWindow", true, false},
    {"party", "PartyWindow", false, true},
    {"trade", "TradeWindow", false, true},
    {"vendor", "VendorWindow", false, true},
    {"stall", "StallWindow", false, true},
    {"shopname", "ShopNameWindow", true, false},
    {"rename", "RenameWindow", true, false},
};

class WindowTypesTest : public ::testing::Test {
 protected:
  // Runs in the body, once art and rig are constructed.
  WindowTypesTest() { app = test::make_kit_app(rig, art); }
  test::KitArt art;
  test::ShellRig rig;
  // Declared last so that it is destroyed first, while the rig and art it was made from still
  // exist.
  std::unique_ptr<App> app;
};

TEST_F(WindowTypesTest, EveryKeyBuildsAWindowThatAgreesWithItsEntry) {
  const auto& types = window_types();
  // The row loop below walks ROWS alone, so without this check a window registered but not listed
  // here would go unnoticed.
  ASSERT_EQ(types.entries().size(), std::size(ROWS));
  std::set<std::string_view> keys, classes;
  for (const auto& e : types.entries()) {
    // insert gives false for a text already in the set; EXPECT lets the loop go on and report
    // every repeat.
    EXPECT_TRUE(keys.insert(e.key).second) << e.key << ": key listed twice";
    EXPECT_TRUE(classes.insert(e.class_name).second) << e.class_name << ": class under two keys";
  }
  WindowManager wm(*app, Character{});
  for (const Row& r : ROWS) {
    SCOPED_TRACE(r.key);
    const WindowType* t = types.find(r.key);
    // ASSERT, because t is dereferenced next; a miss ends the whole test, leaving later rows
    // unchecked.
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->class_name, r.cls);
    EXPECT_EQ(t->modal, r.modal);
    EXPECT_EQ(t->closable, r.closable);
    // Asked for without open, so a window must exist before it is first shown.
    Window* w = wm.get(r.key);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->key(), r.key);
    // The window's own traits are compared with the same row as the registry entry, so a change to
    // just one of them fails.
    EXPECT_EQ(w->traits().modal, r.modal);
    EXPECT_EQ(w->traits().closable, r.closable);
    EXPECT_EQ(w->manager, &wm);
  }
}

TEST_F(WindowTypesTest, KeysOutsideTheTableFindNothing) {
  const auto& types = window_types();
  EXPECT_EQ(types.find("battle_bag"), nullptr);
  EXPECT_EQ(types.find("window"), nullptr);
  EXPECT_EQ(types.find("bag"), nullptr);
  WindowManager wm(*app, Character{});
  EXPECT_EQ(wm.get("battle_bag"), nullptr);
  // An unknown key must be ignored, not fail; the manager is new, so nothing else could be open.
  wm.open("window");
  EXPECT_FALSE(wm.any_open());
}

}  // namespace
}  // namespace ks2::client::ui
