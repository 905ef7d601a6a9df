// The Settings window in the real program under a virtual X server: the toolbar's monitor
// opens it, and its Help and Discuss say in the notice box (and the log) where their pages
// are, the window staying open.
#include "client/ui/panels/system.h"
#include "tests/tools/devserver_walk.h"

namespace ks2::test {
namespace {

// The world; the monitor (at (745, 572)); Help (window-local (240, 375)); Discuss
// (window-local (50, 414)); Escape closes the window. Pictures: the window, after Help,
// after Discuss.
TEST(DevServerRun, TheSettingsWindowsHelpAndDiscussSayWhereTheirPagesAre) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  DevWalk walk;
  walk.visitor = false;
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  walk.run(binary, ENTER + R"SH(shot 3.0
xdotool mousemove --window "$wid" 745 572 click 1
shot 1.0
xdotool mousemove --window "$wid" 444 434 click 1
shot 0.5
xdotool mousemove --window "$wid" 254 473 click 1
shot 0.5
xdotool key Escape
sleep 0.5
)SH",
           "devserver-settings.1");
  EXPECT_EQ(walk.status, 0) << walk.out;
  using client::ui::panels::SettingsWindow;
  for (const std::string_view line : {SettingsWindow::HELP_LINE, SettingsWindow::DISCUSS_LINE}) {
    EXPECT_NE(walk.out.find(std::string(line)), std::string::npos) << line << "\n" << walk.out;
  }
  ASSERT_EQ(walk.pics.size(), 4u) << walk.out;
  for (const auto& p : walk.pics) ASSERT_TRUE(p);
  // The notice box shows over the field after each press.
  EXPECT_GT(lattice_differences(walk.pics[2].get(), walk.pics[1].get()), 0);
}

}  // namespace
}  // namespace ks2::test
