// The frame settings and layout constants of the friends and mail windows, and of the
// built Settings and Exit windows, as the system windows fix them.
#include "client/ui/panels/friends.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "client/ui/panels/guild/guild.h"
#include "client/ui/panels/mail.h"
#include "client/ui/panels/prompts.h"
#include "client/ui/panels/system.h"
#include "client/ui/window_types.h"

namespace ks2::client::ui::panels {
namespace {

// Compares positions from the layouts with fixed interface coordinates, so a change to the code
// that computes them cannot move a window unnoticed. A failure prints the expected coordinates,
// which identify the row.
TEST(SystemLayouts, ComputedPlacesOnTheInterface) {
  const std::pair<Point, Point> places[] = {
      {GuildNameWindow::TRAITS.pos, {260, 247}},     {ExitWindow::TRAITS.pos, {237, 173}},
      {FriendSendLayout::TRAITS.pos, {182, 230}},    {HistoryLogLayout::TRAITS.pos, {177, 110}},
      {FriendHistoryLayout::TRAITS.pos, {177, 130}}, {InboxLayout::TRAITS.pos, {491, 90}},
      {MailLayout::TRAITS.pos, {198, 90}},           {PleaseEnterLayout::TRAITS.pos, {182, 240}},
  };
  for (const auto& [got, want] : places) EXPECT_EQ(got, want) << want.x << "," << want.y;
}

TEST(SystemLayouts, TheRegistryAgreesWithEveryLayoutsKeyAndFlags) {
  // The modal and closable flags exist both in the layout and in the window registry. A change on
  // one side has to be made on the other, and a new layout is checked only once it is in this
  // list.
  const WindowTraits traits[] = {
      GuildWindowLayout::TRAITS,   GuildManagementLayout::TRAITS, GuildManageLayout::TRAITS,
      ChatSystemLayout::TRAITS,    FriendSendLayout::TRAITS,      FriendMailLayout::TRAITS,
      FriendInfoLayout::TRAITS,    FriendSearchLayout::TRAITS,    HistoryLogLayout::TRAITS,
      FriendHistoryLayout::TRAITS, InboxLayout::TRAITS,           MailLayout::TRAITS,
      ComposeLayout::TRAITS,       PleaseEnterLayout::TRAITS};
  for (const WindowTraits& t : traits) {
    const WindowType* e = window_types().find(t.key);
    // A missing key ends the test here, before the null entry is read, so the layouts after it go
    // unchecked in that run.
    ASSERT_NE(e, nullptr) << t.key;
    EXPECT_EQ(e->modal, t.modal) << t.key;
    EXPECT_EQ(e->closable, t.closable) << t.key;
  }
}

TEST(SystemLayouts, SharedBoxesAndCopiedSettings) {
  // The two guild management layouts share one position, so they have to be moved together.
  EXPECT_EQ(GuildManageLayout::TRAITS.pos, GuildManagementLayout::TRAITS.pos);
  EXPECT_EQ(GuildManageLayout::TRAITS.frame, 42);
  EXPECT_EQ(ChatSystemLayout::UP, (Rect{101, 382, 24, 24}));
  // The down arrow starts at 101 + 24 + 2 = 127, which leaves two pixels between the two boxes.
  EXPECT_EQ(ChatSystemLayout::DOWN, (Rect{127, 382, 24, 24}));
  EXPECT_EQ(FriendHistoryLayout::TRAITS.close, (Rect{405, 10, 28, 27}));
  EXPECT_EQ(FriendHistoryLayout::TRAITS.up, HistoryLogLayout::TRAITS.up);
  EXPECT_EQ(FriendHistoryLayout::REPLY_ART, (Rect{256, 272, 54, 22}));
  EXPECT_TRUE(ComposeLayout::TRAITS.content_right);
  // The Settings window: 14 checks, the rows at 173 and 203 with a left check only, 11
  // ticked by default.
  const auto& checks = SettingsWindow::CHECKS;
  EXPECT_EQ(checks.size(), 14u);
  // Counting one check at each height shows that the right column is empty there, and the search
  // then confirms that the one found stands in the left column.
  for (const int y : {173, 203}) {
    EXPECT_EQ(std::count_if(checks.begin(), checks.end(), [&](const auto& c) { return c.y == y; }), 1);
    EXPECT_EQ(std::find_if(checks.begin(), checks.end(), [&](const auto& c) { return c.y == y; })->x,
              rules::install::settings::LEFT_X);
  }
  // Eleven of the 14 start ticked, so three start off. A new check changes the total above and, if
  // ticked by default, this number as well.
  EXPECT_EQ(std::count_if(checks.begin(), checks.end(),
                          [](const auto& c) { return SettingsWindow::is_default(c.key); }),
            11);
  EXPECT_EQ(SettingsWindow::TRAITS.pos, (Point{204, 59}));
  EXPECT_EQ(SettingsWindow::TRAITS.close, (Rect{332, 29, 32, 32}));
  EXPECT_EQ(SettingsWindow::TRAITS.drag_h, 65);
  EXPECT_EQ(ExitWindow::TRAITS.drag_h, 58);
  // The Exit window has no close control, so its traits must say so.
  EXPECT_FALSE(ExitWindow::TRAITS.closable);
  EXPECT_EQ(ExitWindow::BUTTONS[0].anchor, (Point{14, 64}));
  EXPECT_EQ(ExitWindow::BUTTONS[3].pressed_frame, 11);
}

}  // namespace
}  // namespace ks2::client::ui::panels
